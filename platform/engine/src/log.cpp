#include "engine/log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

namespace eng::log {
namespace {

struct State {
  std::shared_ptr<spdlog::logger> console;
  std::shared_ptr<spdlog::logger> file;
  bool consoleOn = true;
  bool captureOn = true;
  // Lines may come from another thread (the preference store's writer).
  std::mutex linesMutex;
  std::vector<LogLine> lines;
};

State& state() {
  static State s;
  static std::once_flag made;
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
  if (s.file) s.file->log(toSpd(level), text);
}

void openFile(const std::string& path, std::size_t maxBytes, std::size_t keptFiles) {
  State& s = state();
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    s.file.reset();
    write(LogLevel::Error, fmt::format("Cannot open log file {}: it is a symbolic link", path));
    return;
  }
  try {
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, maxBytes, keptFiles, false);
    s.file = std::make_shared<spdlog::logger>("isleforge-file", sink);
    s.file->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    s.file->flush_on(spdlog::level::info);
  } catch (const spdlog::spdlog_ex& e) {
    s.file.reset();
    write(LogLevel::Error, fmt::format("Cannot open log file {}: {}", path, e.what()));
  }
}

void closeFile() { state().file.reset(); }
void setConsole(bool on) { state().consoleOn = on; }
void setCapture(bool on) { state().captureOn = on; }
const std::vector<LogLine>& captured() { return state().lines; }
void clearCaptured() {
  std::lock_guard lock(state().linesMutex);
  state().lines.clear();
}

std::vector<std::string> capturedTexts() {
  std::lock_guard lock(state().linesMutex);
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
  return std::any_of(ls.begin(), ls.end(), [&](const LogLine& l) { return l.text == text; });
}

}  // namespace eng::log
