/*
 * Checks a JSON text's size and nesting depth in one pass without recursion, returning a message
 * for the first limit exceeded or an empty string.
 */
#include "engine/json_limits.h"

#include <fmt/format.h>

namespace eng {

JsonLimits& defaultJsonLimits() {
  static JsonLimits limits;
  return limits;
}

std::string jsonLimitError(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.maxBytes)
    return fmt::format("the text is {} bytes, more than the {} a JSON text may have", text.size(), limits.maxBytes);
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limits.maxDepth)
        return fmt::format("arrays and objects nest deeper than {} levels (at byte {})", limits.maxDepth, i);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket at depth 0 never gets here, where it would wrap the unsigned
      // counter. Bracket kinds are not matched.
      --depth;
    }
  }
  return {};
}

}  // namespace eng
