/*
 * Evaluates formula text to an int with one muParser instance shared by all callers, and remembers
 * results by their exact text. evaluateFormulaText looks there first; on a miss the bounds are
 * checked, the parser runs, and its double is cut to an int. Formula errors come back as a
 * FormulaResult with error set, not as an exception, and are remembered too. The shared state has
 * no lock, so calls must not overlap between threads.
 */
#include "progress/quest_formula.h"

#include <muParser.h>

#include <climits>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace game {
namespace {

struct SharedParser {
  mu::Parser parser;
  std::unordered_map<std::string, FormulaResult> results;
  // One slot per name of the text being evaluated, each 0 until the text
  // assigns it ("Leak = 41"); the parser keeps pointers into it, and every
  // evaluation starts with none, so no formula sees another's assignment.
  std::deque<double> names;
  SharedParser() { parser.SetVarFactory(&newName, this); }

  // A deque's push_back leaves existing elements in place, so the pointers already given to the
  // parser stay valid; a vector could move them.
  static double* newName(const char*, void* self) {
    auto& names = static_cast<SharedParser*>(self)->names;
    names.push_back(0.0);
    return &names.back();
  }
};

SharedParser& shared() {
  static SharedParser p;
  return p;
}

constexpr std::size_t kMaxRememberedTexts = 8192;

// Checks the bounds before parsing; a message when the text is refused.
std::string checkBounds(const std::string& text) {
  if (text.size() > kMaxFormulaLength)
    return "formula too long (" + std::to_string(text.size()) + " characters, limit " +
           std::to_string(kMaxFormulaLength) + ")";
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(' && ++depth > kMaxFormulaDepth)
      return "parentheses nested deeper than " + std::to_string(kMaxFormulaDepth) + " at position " + std::to_string(i);
    // A stray ')' does not take the depth below 0; judging the syntax is left to the parser.
    if (text[i] == ')' && depth > 0) --depth;
  }
  return {};
}

FormulaResult evaluateUncached(const std::string& text) {
  FormulaResult r;
  if (std::string refused = checkBounds(text); !refused.empty()) {
    r.error = true;
    r.message = std::move(refused);
    return r;
  }
  SharedParser& p = shared();
  // The parser's variables go first, because they point into names.
  p.parser.ClearVar();
  p.names.clear();
  try {
    p.parser.SetExpr(text);
    r.value = truncateToInt(p.parser.Eval());
  } catch (const mu::ParserError& e) {
    r.error = true;
    r.value = 0;
    r.message = e.GetMsg();
  }
  return r;
}

}  // namespace

int truncateToInt(double v) {
  if (std::isnan(v)) return 0;
  // Tested before the cast, since casting a double outside int's range is undefined: 1e12 gives
  // INT_MAX, -3.9 gives -3.
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);  // truncates toward zero
}

FormulaResult evaluateFormulaText(const std::string& text) {
  SharedParser& p = shared();
  if (auto it = p.results.find(text); it != p.results.end()) return it->second;
  FormulaResult r = evaluateUncached(text);
  if (p.results.size() >= kMaxRememberedTexts) p.results.clear();
  p.results.emplace(text, r);
  return r;
}

std::string formulaErrorLine(std::string_view text, std::string_view message) {
  std::string line(text);
  line += " ParseNumber ParseException: ";
  line += message;
  return line;
}

bool replaceAll(std::string& text, std::string_view key, std::string_view replacement) {
  // An empty key matches at every position and the search would never advance.
  if (key.empty()) return false;
  std::size_t at = text.find(key);
  if (at == std::string::npos) return false;
  std::string out;
  out.reserve(text.size() + replacement.size());
  std::size_t from = 0;
  while (at != std::string::npos) {
    out.append(text, from, at - from);
    out.append(replacement);
    // Continues behind the match in the old text, so a replacement containing the key is not
    // replaced again.
    from = at + key.size();
    at = text.find(key, from);
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
  return true;
}

}  // namespace game
