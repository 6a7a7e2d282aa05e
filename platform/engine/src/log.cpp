/*
 * Sends each log line to an in-memory capture, the console on stderr and an optional rotating
 * file. All functions share one state object made on first use, with atomic switches for capture
 * and console. The file logger can be replaced while other threads write: a writer takes its own
 * shared pointer, so the old logger lives until that write is done.
 */
#include "engine/log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

namespace eng::log {
namespace {

// Lines may come from another thread (the preference store's writer) while
// the program switches the outputs, so every switch is guarded.
struct State {
  std::shared_ptr<spdlog::logger> console;
  std::mutex fileMutex;  // guards `file`, not the writing (the sink has its own lock)
  std::shared_ptr<spdlog::logger> file;
  std::atomic<bool> consoleOn = true;
  std::atomic<bool> captureOn = true;
  std::mutex linesMutex;
  std::vector<LogLine> lines;
};

std::shared_ptr<spdlog::logger> fileLogger(State& s) {
  std::lock_guard lock(s.fileMutex);
  return s.file;
}

void setFileLogger(State& s, std::shared_ptr<spdlog::logger> logger) {
  std::lock_guard lock(s.fileMutex);
  s.file = std::move(logger);
}

State& state() {
  static State s;
  static std::once_flag made;
  // Concurrent first callers wait here, so none sees the state before its console logger exists.
  std::call_once(made, [] {
    s.console = std::make_shared<spdlog::logger>("isleforge", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    s.console->set_pattern("%^[%l]%$ %v");
  });
  return s;
}

spdlog::level::level_enum toSpd(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

fmt::memory_buffer& detail::lineBuffer() {
  // One buffer per thread lets threads format without a lock and reuse the memory. Uses on the
  // same thread share it.
  thread_local fmt::memory_buffer buffer;
  return buffer;
}

void write(LogLevel level, std::string_view text) {
  State& s = state();
  if (s.captureOn) {
    std::lock_guard lock(s.linesMutex);
    s.lines.push_back({level, std::string(text)});
  }
  if (s.consoleOn) s.console->log(toSpd(level), text);
  // The file mutex is held just while the pointer is copied, not during the write.
  if (const auto file = fileLogger(s)) file->log(toSpd(level), text);
}

void openFile(const std::string& path, std::size_t maxBytes, std::size_t keptFiles) {
  State& s = state();
  std::error_code ec;
  // With the error code overload a missing file does not throw; it counts as no link and is
  // created below.
  if (std::filesystem::is_symlink(path, ec)) {
    // The old file is dropped before the error is written, so the message goes to the capture and
    // console, not to the previous file.
    setFileLogger(s, nullptr);
    write(LogLevel::Error, fmt::format("Cannot open log file {}: it is a symbolic link", path));
    return;
  }
  try {
    // The final false means no rotation on opening, so an existing file is continued. It rotates
    // once maxBytes would be exceeded, keeping up to keptFiles older ones.
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, maxBytes, keptFiles, false);
    auto logger = std::make_shared<spdlog::logger>("isleforge-file", sink);
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    // Info is the lowest level written here, so each line is flushed and survives a crash of the
    // program.
    logger->flush_on(spdlog::level::info);
    setFileLogger(s, std::move(logger));
  } catch (const spdlog::spdlog_ex& e) {
    setFileLogger(s, nullptr);
    write(LogLevel::Error, fmt::format("Cannot open log file {}: {}", path, e.what()));
  }
}

void closeFile() { setFileLogger(state(), nullptr); }
void setConsole(bool on) { state().consoleOn = on; }
void setCapture(bool on) { state().captureOn = on; }
const std::vector<LogLine>& captured() { return state().lines; }
void clearCaptured() {
  std::lock_guard lock(state().linesMutex);
  state().lines.clear();
}

std::vector<std::string> capturedTexts() {
  std::lock_guard lock(state().linesMutex);
  // Texts are copied under the lock, so the result stays valid when lines are added or cleared
  // later.
  std::vector<std::string> out;
  for (const auto& l : state().lines) out.push_back(l.text);
  return out;
}

std::vector<std::string> capturedTexts(LogLevel level) {
  std::lock_guard lock(state().linesMutex);
  std::vector<std::string> out;
  for (const auto& l : state().lines)
    if (l.level == level) out.push_back(l.text);
  return out;
}

bool contains(std::string_view text) {
  std::lock_guard lock(state().linesMutex);
  const auto& ls = state().lines;
  // Matches a whole line, not a part of one: "saved" does not find "game saved".
  return std::any_of(ls.begin(), ls.end(), [&](const LogLine& l) { return l.text == text; });
}

}  // namespace eng::log
