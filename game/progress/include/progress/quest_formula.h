#pragma once
// Evaluation of quest formula texts: numbers, + - * /, ^ (right-associative),
// parentheses and unary minus. A name left in the text reads as 0.
//
// Hostile or corrupted texts are bounded before the parser sees them: a text
// longer than kMaxFormulaLength characters or with parentheses nested deeper
// than kMaxFormulaDepth is rejected like a syntax error. The same length bound
// stops the counter replacement of a formula as soon as the text outgrows it
// (each replacement can multiply the length).
#include <cstddef>
#include <string>
#include <string_view>

namespace game {

inline constexpr std::size_t kMaxFormulaLength = 4096;
inline constexpr int kMaxFormulaDepth = 32;

struct FormulaResult {
  int value = 0;  // truncated toward zero; 0 on error
  bool error = false;
  std::string message;  // the parser's (or the bound's) message when error
};

// Evaluates a text with the shared parser. Results are remembered per text:
// every name reads 0, so equal texts always give equal results.
FormulaResult evaluateFormulaText(const std::string& text);

// The debug line written for a formula that does not evaluate.
std::string formulaErrorLine(std::string_view text, std::string_view message);

// Converts a parser value to a 32-bit integer by truncating toward zero;
// NaN reads as 0 and values out of range saturate.
int truncateToInt(double v);

// Replaces every occurrence of key in text by replacement, scanning left to
// right without rescanning inserted text. An empty key changes nothing.
// Returns false when key does not occur.
bool replaceAll(std::string& text, std::string_view key, std::string_view replacement);

}  // namespace game
