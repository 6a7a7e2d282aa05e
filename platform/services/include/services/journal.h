#pragma once
// What the game sent to an outside service, one JSON object per line.
//
// Each stand-in keeps one journal. Every call it receives and every callback
// it delivers is recorded as {"frame", "time", "call", ...fields}: "frame" and
// "time" are the world's frame count and unscaled seconds. With a save folder
// set (see settings.h) the lines are appended to "<service>.jsonl" there, so
// a person can read what the game did; the last entries are also kept in
// memory for tests.
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace svc {

class EventJournal {
 public:
  // Entries kept in memory; older ones are only in the file.
  static constexpr std::size_t kMemoryLimit = 4096;

  explicit EventJournal(std::string service);

  void record(std::string_view call, nlohmann::json fields = nlohmann::json::object());

  const std::string& service() const { return service_; }
  const std::deque<nlohmann::json>& entries() const { return entries_; }
  // The "call" of every entry in memory, oldest first.
  std::vector<std::string> calls() const;
  // Entries in memory whose "call" is call.
  std::vector<nlohmann::json> entriesOf(std::string_view call) const;
  // The file written to; empty when no save folder is set.
  const std::filesystem::path& file() const { return path_; }

 private:
  std::string service_;
  std::filesystem::path path_;
  std::ofstream out_;
  bool failed_ = false;
  std::deque<nlohmann::json> entries_;
};

}  // namespace svc
