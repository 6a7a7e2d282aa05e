#pragma once
// Engine log: info, warning and error lines through spdlog.
//
// Lines go to the console, to a file in the save folder once one is opened,
// and to an in-memory capture that tests read back exactly (message text only,
// without time stamps or level decoration).
#include <fmt/format.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

namespace log {

void write(LogLevel level, std::string_view text);

inline void info(std::string_view text) { write(LogLevel::Info, text); }
inline void warn(std::string_view text) { write(LogLevel::Warning, text); }
inline void error(std::string_view text) { write(LogLevel::Error, text); }

namespace detail {
// The text of a formatted line is built here, one buffer per thread kept
// for the program's life, so logging a short line takes no heap.
fmt::memory_buffer& lineBuffer();
template <class... A>
void writeFormatted(LogLevel level, fmt::format_string<A...> f, A&&... a) {
  fmt::memory_buffer& buf = lineBuffer();
  buf.clear();
  fmt::format_to(std::back_inserter(buf), f, std::forward<A>(a)...);
  write(level, std::string_view(buf.data(), buf.size()));
}
}  // namespace detail

template <class... A>
void info(fmt::format_string<A...> f, A&&... a) {
  detail::writeFormatted(LogLevel::Info, f, std::forward<A>(a)...);
}
template <class... A>
void warn(fmt::format_string<A...> f, A&&... a) {
  detail::writeFormatted(LogLevel::Warning, f, std::forward<A>(a)...);
}
template <class... A>
void error(fmt::format_string<A...> f, A&&... a) {
  detail::writeFormatted(LogLevel::Error, f, std::forward<A>(a)...);
}

// Opens (appends to) a log file; lines from then on are also written there.
// When the file grows past `maxBytes` it is renamed to <path>.1 (the older
// ones to .2 ...) and a new one is started; `keptFiles` old files are kept,
// so the log never takes more than about (keptFiles + 1) * maxBytes. A path
// that is a symbolic link is refused (reported), so the game never writes
// through one into another place.
void openFile(const std::string& path, std::size_t maxBytes = std::size_t{1} << 20, std::size_t keptFiles = 3);
void closeFile();
// Console output is on by default; tests and benchmarks switch it off.
void setConsole(bool on);
// Capture is on by default (tests); a long-running game switches it off so
// memory does not grow with play time.
void setCapture(bool on);

// The capture keeps every line since the last clear. The reference is for a
// program that logs from one thread only (a store written behind logs from its
// writer); the functions below copy under a lock.
const std::vector<LogLine>& captured();
void clearCaptured();
// Texts of captured lines, optionally only those of one level.
std::vector<std::string> capturedTexts();
std::vector<std::string> capturedTexts(LogLevel level);
bool contains(std::string_view text);

}  // namespace log
}  // namespace eng
