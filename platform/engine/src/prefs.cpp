#include "engine/prefs.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/log.h"
#include "prefs_sqlite.h"

namespace eng {
namespace {

using prefs_detail::Changes;
using prefs_detail::SqliteFile;
using prefs_detail::Value;
using prefs_detail::ValueMap;

// Same type and same bits: NaN equals itself and -0 differs from 0, so
// writing back what was read is not a change and a sign flip is.
bool sameValue(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const float* f = std::get_if<float>(&a))
    return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  return a == b;
}

// Changes on their way from the store to its writer thread: the last state
// of each key changed since the writer took the previous handoff. Slots stay
// when taken (inactive), so that a value handed over every frame is copied
// into room it already has.
struct Handoff {
  struct Slot {
    bool active = false;
    bool erase = false;
    Value value;
  };
  bool cleared = false;  // everything was deleted before the active slots
  std::map<std::string, Slot, std::less<>> slots;

  void clear() {
    cleared = false;
    for (auto& [key, slot] : slots) slot.active = false;
  }
  bool empty() const {
    if (cleared) return false;
    for (const auto& [key, slot] : slots)
      if (slot.active) return false;
    return true;
  }
  Slot& at(std::string_view key) {
    auto it = slots.find(key);
    if (it == slots.end()) it = slots.emplace(std::string(key), Slot{}).first;
    it->second.active = true;
    return it->second;
  }
};

void copyInto(Value& to, const Value& from) {
  if (auto* s = std::get_if<std::string>(&to); s && std::holds_alternative<std::string>(from))
    s->assign(std::get<std::string>(from));
  else
    to = from;
}

class Store final : public Prefs {
 public:
  // `path` empty: values live in memory only. `path` set and `file` null: the
  // file could not be opened for writing; `values` were read from it, and
  // each flush tries again to open it and write what changed since.
  Store(std::string path, std::unique_ptr<SqliteFile> file, ValueMap values, std::string openError = {})
      : path_(std::move(path)), file_(std::move(file)), lastError_(std::move(openError)) {
    for (auto& [key, value] : values) values_.emplace_hint(values_.end(), key, Entry{std::move(value), false});
  }

  ~Store() override { flush(); }

  int getInt(std::string_view key, int def) const override { return get<int>(key, def); }
  float getFloat(std::string_view key, float def) const override { return get<float>(key, def); }
  std::string getString(std::string_view key, std::string_view def) const override {
    takeOwed(key);
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(def);
    const auto* s = std::get_if<std::string>(&it->second.value);
    return s ? *s : std::string(def);
  }

  void setInt(std::string_view key, int value) override { setNumber(key, value); }
  void setFloat(std::string_view key, float value) override { setNumber(key, value); }
  // An unchanged text costs a comparison; a changed one is copied over the
  // stored one, whose room is reused.
  void setString(std::string_view key, std::string_view value) override {
    auto it = values_.find(key);
    if (it == values_.end()) return insert(key, std::string(value));
    Value& v = it->second.value;
    if (auto* s = std::get_if<std::string>(&v)) {
      if (*s == value) return;
      s->assign(value);
    } else {
      v = std::string(value);
    }
    markPending(it);
  }

  bool hasKey(std::string_view key) const override {
    takeOwed(key);
    return values_.contains(key);
  }

  void deleteKey(std::string_view key) override {
    // A text still owed for the key is dropped with it.
    for (Source& s : sources_)
      if (s.owed && s.key == key) {
        s.owed = false;
        --owed_;
      }
    auto it = values_.find(key);
    if (it == values_.end()) return;
    if (it->second.pending) std::erase(pendingSets_, it);
    values_.erase(it);
    // After a wipe the key is gone from the file anyway.
    if (!cleared_) pendingDeletes_.emplace_back(key);
  }

  void deleteAll() override {
    for (Source& s : sources_) s.owed = false;
    owed_ = 0;
    values_.clear();
    pendingSets_.clear();
    pendingDeletes_.clear();
    cleared_ = true;
  }

  void setStringSource(std::string_view key, std::function<std::string_view()> source) override {
    removeStringSource(key);
    sources_.push_back({std::string(key), std::move(source), false});
  }

  void sourceChanged(std::string_view key) override {
    for (Source& s : sources_)
      if (s.key == key && !s.owed) {
        s.owed = true;
        ++owed_;
      }
  }

  void removeStringSource(std::string_view key) override {
    takeOwed(key);
    std::erase_if(sources_, [&](const Source& s) { return s.key == key; });
  }

  std::string saveProblem() const override { return lastError_; }

  bool dirty() const override {
    return owed_ > 0 || cleared_ || !pendingSets_.empty() || !pendingDeletes_.empty() || rewriteAll_;
  }

  void flush() override {
    if (!dirty()) return;
    takeOwed();
    if (path_.empty()) {
      clearPending();
      return;
    }
    if (file_ && !file_->stillAtPath()) {
      // Writes would go to a file nobody can open again; start a new file
      // at the path that holds every value, not only the changed ones.
      log::error("Preferences file {} was removed or replaced while open; writing every value to a new file", path_);
      file_.reset();
      rewriteAll_ = true;
    }
    std::string error;
    if (!file_) {
      // Either the file was lost (rewriteAll_: whatever is at the path now
      // is replaced by our values) or it never opened for writing (what is
      // in it is what was read, and the pending changes go on top).
      ValueMap ignored;
      file_ = SqliteFile::open(path_, ignored, error);
      if (!file_) return failed(fmt::format("Cannot open preferences file {}: {}", path_, error));
    }
    // The batch refers to the records themselves and is kept for its room,
    // so a flush of a few changed values takes no heap.
    batch_.keys.clear();
    if (rewriteAll_) {
      batch_.cleared = true;
      for (const auto& [key, entry] : values_) batch_.keys.push_back({key, &entry.value});
    } else {
      batch_.cleared = cleared_;
      for (const std::string& key : pendingDeletes_) batch_.keys.push_back({key, nullptr});
      for (const auto& it : pendingSets_) batch_.keys.push_back({it->first, &it->second.value});
    }
    const bool ok = file_->write(batch_, error);
    batch_.keys.clear();
    if (!ok) return failed(fmt::format("Cannot write preferences to {}: {}", path_, error));

    if (!lastError_.empty()) log::info("Preferences written to {} again", path_);
    lastError_.clear();
    clearPending();
    rewriteAll_ = false;
  }

  // Asks every source that owes its text for it now, so that what a flush
  // would write no longer depends on the owners' code.
  void takeOwedTexts() { takeOwed(); }

  // Moves what the next flush would write into `h` (on top of what it holds)
  // and forgets it here, as a successful flush does.
  void handOff(Handoff& h) {
    takeOwed();
    if (cleared_) {
      h.clear();
      h.cleared = true;
    }
    for (const std::string& key : pendingDeletes_) h.at(key).erase = true;
    for (const auto& it : pendingSets_) {
      Handoff::Slot& slot = h.at(it->first);
      slot.erase = false;
      copyInto(slot.value, it->second.value);
    }
    clearPending();
  }

  // Takes a handoff over as changes of its own (then flushed as usual).
  void apply(const Handoff& h) {
    if (h.cleared) deleteAll();
    for (const auto& [key, slot] : h.slots) {
      if (!slot.active) continue;
      if (slot.erase)
        deleteKey(key);
      else if (const int* i = std::get_if<int>(&slot.value))
        setInt(key, *i);
      else if (const float* f = std::get_if<float>(&slot.value))
        setFloat(key, *f);
      else
        setString(key, std::get<std::string>(slot.value));
    }
  }

  ValueMap copyValues() const {
    ValueMap out;
    for (const auto& [key, entry] : values_) out.emplace_hint(out.end(), key, entry.value);
    return out;
  }

 private:
  struct Entry {
    Value value;
    bool pending = false;  // changed since the last flush (listed in pendingSets_)
  };
  using Entries = std::map<std::string, Entry, std::less<>>;

  struct Source {
    std::string key;
    std::function<std::string_view()> text;
    bool owed = false;  // changed since its text was last taken
  };

  // Takes the texts owed for `key` (all keys when empty). Reading a key is
  // const to callers; the text it owes is the value it already has.
  void takeOwed(std::string_view key = {}) const {
    if (owed_ == 0) return;
    auto* self = const_cast<Store*>(this);
    for (Source& s : self->sources_) {
      if (!s.owed || (!key.empty() && s.key != key)) continue;
      s.owed = false;
      --self->owed_;
      self->setString(s.key, s.text());
    }
  }

  template <class T>
  T get(std::string_view key, T def) const {
    takeOwed(key);
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const T* v = std::get_if<T>(&it->second.value);
    return v ? *v : def;
  }

  template <class T>
  void setNumber(std::string_view key, T value) {
    auto it = values_.find(key);
    if (it == values_.end()) return insert(key, Value(value));
    if (sameValue(it->second.value, Value(value))) return;
    it->second.value = value;
    markPending(it);
  }

  void insert(std::string_view key, Value value) {
    auto [it, added] = values_.emplace(std::string(key), Entry{std::move(value), false});
    markPending(it);
  }

  void markPending(Entries::iterator it) {
    if (it->second.pending) return;
    it->second.pending = true;
    pendingSets_.push_back(it);
  }

  void clearPending() {
    for (const auto& it : pendingSets_) it->second.pending = false;
    pendingSets_.clear();
    pendingDeletes_.clear();
    cleared_ = false;
  }

  // A failing disk fails every frame: the line is logged when the failure
  // starts or changes, not once per frame. Changes stay pending.
  void failed(std::string line) {
    if (line == lastError_) return;
    lastError_ = line;
    log::error("{}; {} changes kept for the next flush", line, pendingCount());
  }

  size_t pendingCount() const { return rewriteAll_ ? values_.size() : pendingSets_.size() + pendingDeletes_.size(); }

  std::string path_;
  std::unique_ptr<SqliteFile> file_;
  Entries values_;
  // What the next flush writes: a wipe first, the keys deleted since the
  // last flush, then the keys set (each once, with its current value).
  bool cleared_ = false;
  std::vector<std::string> pendingDeletes_;
  std::vector<Entries::iterator> pendingSets_;
  Changes batch_;
  std::vector<Source> sources_;
  std::size_t owed_ = 0;     // sources whose text is owed
  bool rewriteAll_ = false;  // the file lost our values: the next write carries all of them
  std::string lastError_;
};

// A file store written by a thread of its own. Game code reads and writes
// `front_`, a store in memory; each flush hands its changes to the writer,
// which takes them over into `back_`, the store on the file, and flushes
// that. Only the writer touches `back_` once the thread runs.
class WrittenBehind final : public Prefs {
 public:
  explicit WrittenBehind(std::unique_ptr<Store> back)
      : front_("", nullptr, back->copyValues()), back_(std::move(back)), problem_(back_->saveProblem()) {
    writer_ = std::thread([this] { run(); });
  }

  ~WrittenBehind() override {
    flush();
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
  }

  int getInt(std::string_view key, int def) const override { return front_.getInt(key, def); }
  float getFloat(std::string_view key, float def) const override { return front_.getFloat(key, def); }
  std::string getString(std::string_view key, std::string_view def) const override {
    return front_.getString(key, def);
  }
  void setInt(std::string_view key, int value) override { front_.setInt(key, value); }
  void setFloat(std::string_view key, float value) override { front_.setFloat(key, value); }
  void setString(std::string_view key, std::string_view value) override { front_.setString(key, value); }
  bool hasKey(std::string_view key) const override { return front_.hasKey(key); }
  void deleteKey(std::string_view key) override { front_.deleteKey(key); }
  void deleteAll() override { front_.deleteAll(); }
  void setStringSource(std::string_view key, std::function<std::string_view()> source) override {
    front_.setStringSource(key, std::move(source));
  }
  void sourceChanged(std::string_view key) override { front_.sourceChanged(key); }
  void removeStringSource(std::string_view key) override { front_.removeStringSource(key); }

  // Also while the file holds less than was handed over: every frame then
  // hands over (maybe nothing) and the writer tries again.
  bool dirty() const override {
    if (front_.dirty()) return true;
    std::lock_guard lock(mutex_);
    return handed_ != written_ || backDirty_;
  }

  std::string saveProblem() const override {
    std::lock_guard lock(mutex_);
    return problem_;
  }

  void flushInBackground() override { handOver(); }

  void flush() override {
    if (!dirty()) return;
    const std::uint64_t ticket = handOver();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return written_ >= ticket; });
  }

 private:
  std::uint64_t handOver() {
    // The owners' code runs before the lock is taken: a source may well ask
    // the store something (whether it is dirty, why it cannot save).
    front_.takeOwedTexts();
    std::uint64_t ticket;
    {
      std::lock_guard lock(mutex_);
      front_.handOff(inbox_);
      ticket = ++handed_;
    }
    wake_.notify_one();
    return ticket;
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || taken_ != handed_; });
      if (taken_ == handed_) return;  // stopping, and everything is written
      const std::uint64_t ticket = handed_;
      std::swap(inbox_, work_);
      taken_ = ticket;
      lock.unlock();
      back_->apply(work_);
      work_.clear();
      back_->flush();
      std::string problem = back_->saveProblem();
      const bool backDirty = back_->dirty();
      lock.lock();
      problem_ = std::move(problem);
      backDirty_ = backDirty;
      written_ = ticket;
      done_.notify_all();
    }
  }

  Store front_;
  std::unique_ptr<Store> back_;
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable wake_, done_;
  Handoff inbox_, work_;  // work_: the writer's own while it writes
  std::uint64_t handed_ = 0, taken_ = 0, written_ = 0;
  bool backDirty_ = false, stop_ = false;
  std::string problem_;
  std::thread writer_;
};

std::unique_ptr<Store> openStore(const std::string& path) {
  ValueMap values;
  std::string error;
  auto file = SqliteFile::open(path, values, error);
  if (file) return std::make_unique<Store>(path, std::move(file), std::move(values));
  // Cannot write (a full disk, a read-only folder): play on what is there
  // and write once it can be written. Only when the values cannot even be
  // read is the file left alone, so it is never replaced by less than it had.
  ValueMap read;
  prefs_detail::Outcome o = SqliteFile::read(path, read);
  if (o.verdict == prefs_detail::Verdict::Ours || o.verdict == prefs_detail::Verdict::Fresh) {
    std::string line = fmt::format("Cannot open preferences file {}: {}", path, error);
    log::error("{}; playing on the {} values read from it, and saving once it can be written", line, read.size());
    return std::make_unique<Store>(path, nullptr, std::move(read), std::move(line));
  }
  log::error("Cannot open preferences file {}: {}; it cannot be read either ({}); values are kept in memory only", path,
             error, o.reason);
  return std::make_unique<Store>("", nullptr, ValueMap{});
}

}  // namespace

std::unique_ptr<Prefs> Prefs::inMemory() { return std::make_unique<Store>("", nullptr, ValueMap{}); }

std::unique_ptr<Prefs> Prefs::openFile(const std::string& path) { return openStore(path); }

std::unique_ptr<Prefs> Prefs::openFileWrittenBehind(const std::string& path) {
  return std::make_unique<WrittenBehind>(openStore(path));
}

namespace {
// The value under `key` with its type. The interface returns the default for
// another type than the stored one: a value that comes back the same under
// two different defaults is of that type.
std::optional<Value> storedValue(const Prefs& store, std::string_view key) {
  if (!store.hasKey(key)) return std::nullopt;
  constexpr std::string_view kA = "\x01keepAside-a", kB = "\x01keepAside-b";
  if (std::string s = store.getString(key, kA); s == store.getString(key, kB)) return Value(std::move(s));
  if (int i = store.getInt(key, 1); i == store.getInt(key, 2)) return Value(i);
  return Value(store.getFloat(key, 0.f));
}
}  // namespace

std::string keepAside(Prefs& store, std::string_view key, std::string_view backupKey) {
  const std::optional<Value> value = storedValue(store, key);
  if (!value) return {};
  std::string backup(backupKey);
  for (int n = 2; n < 1000; ++n) {
    const std::optional<Value> earlier = storedValue(store, backup);
    if (!earlier) break;
    // Kept already (the same unreadable value seen at an earlier start).
    if (sameValue(*earlier, *value)) return backup;
    backup = fmt::format("{}-{}", backupKey, n);
  }
  if (const auto* s = std::get_if<std::string>(&*value))
    store.setString(backup, *s);
  else if (const int* i = std::get_if<int>(&*value))
    store.setInt(backup, *i);
  else
    store.setFloat(backup, std::get<float>(*value));
  return backup;
}

}  // namespace eng
