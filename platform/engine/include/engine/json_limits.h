#pragma once
// Bounds for every JSON text the game reads (scenes, templates, data assets,
// stored values, the services settings, remote values). The JSON library
// parses without recursion, but copying, comparing, writing and reading a
// value into fields recurse once per nesting level, so a deeply nested text
// (hand-edited, corrupted or hostile) would exhaust the stack far from where
// it was read. A text is checked before it is parsed; nothing is built from
// one beyond the limits.
//
//   std::string error;
//   eng::Json j;
//   if (!eng::parseJsonBounded(text, j, error)) log::error("{}: {}", file, error);
#include <cstddef>
#include <string>
#include <string_view>

namespace eng {

struct JsonLimits {
  // Arrays and objects inside one another; the bundled content stays far
  // below (a scene's object tree is about a dozen levels, two per object).
  std::size_t maxDepth = 128;
  // The whole text, in bytes; the largest bundled file is about 100 KB and
  // the largest stored value (the quest counters) a few hundred KB.
  std::size_t maxBytes = std::size_t{8} << 20;
};

// The limits every reader of the game uses: the figures above. Only a fuzzing
// program lowers the size, so that inputs of fuzzing size reach it.
JsonLimits& defaultJsonLimits();

// Scans `text` without building anything (linear, no recursion). Returns ""
// when it is within the limits, else what it exceeds and where, e.g.
// "arrays and objects nest deeper than 128 levels (at byte 4012)". Text that
// is not JSON at all passes: the parser reports it.
std::string jsonLimitError(std::string_view text, const JsonLimits& limits = defaultJsonLimits());

// Parses `text` into `out` (any nlohmann JSON type) after the limit check.
// Every failure, a syntax error or another one (a number such as 1e400 that
// no double holds), returns false with `error` set; nothing throws.
template <class J>
bool parseJsonBounded(std::string_view text, J& out, std::string& error,
                      const JsonLimits& limits = defaultJsonLimits()) {
  error = jsonLimitError(text, limits);
  if (!error.empty()) return false;
  try {
    out = J::parse(text);
    return true;
  } catch (const typename J::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace eng
