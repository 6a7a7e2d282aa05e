#include "services/journal.h"

#include <filesystem>

#include "engine/log.h"
#include "engine/world.h"
#include "services/settings.h"

namespace svc {

EventJournal::EventJournal(std::string service) : service_(std::move(service)) {
  if (!saveFolder().empty()) path_ = saveFolder() / (service_ + ".jsonl");
}

void EventJournal::record(std::string_view call, nlohmann::json fields) {
  nlohmann::json entry = nlohmann::json::object();
  if (eng::World* w = eng::World::current()) {
    entry["frame"] = w->time().frameCount;
    entry["time"] = w->time().unscaledTime;
    entry["wall"] = w->clock().unixSeconds();
  }
  entry["call"] = call;
  if (fields.is_object())
    for (auto& [k, v] : fields.items()) entry[k] = std::move(v);

  if (!path_.empty() && !failed_) {
    std::error_code ec;
    // Never written through a symbolic link: it could point anywhere.
    if (!out_.is_open() && !std::filesystem::is_symlink(path_, ec)) out_.open(path_, std::ios::app);
    if (out_) {
      // Replacement of invalid UTF-8 keeps one bad string from losing the line.
      out_ << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
      out_.flush();
    }
    if (!out_) {
      failed_ = true;
      eng::log::error("[SERVICES] Cannot write the {} journal to {}: its events are kept in memory only", service_,
                      path_.string());
    }
  }
  entries_.push_back(std::move(entry));
  if (entries_.size() > kMemoryLimit) entries_.pop_front();
}

std::vector<std::string> EventJournal::calls() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.value("call", ""));
  return out;
}

std::vector<nlohmann::json> EventJournal::entriesOf(std::string_view call) const {
  std::vector<nlohmann::json> out;
  for (const auto& e : entries_)
    if (e.value("call", "") == call) out.push_back(e);
  return out;
}

}  // namespace svc
