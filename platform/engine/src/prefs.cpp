#include "engine/prefs.h"

#include <bit>
#include <cstring>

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

class Store final : public Prefs {
 public:
  // `path` empty: values live in memory only. `path` set and `file` null: the
  // file could not be opened for writing; `values` were read from it, and
  // each flush tries again to open it and write what changed since.
  Store(std::string path, std::unique_ptr<SqliteFile> file, ValueMap values, std::string openError = {})
      : path_(std::move(path)), file_(std::move(file)), values_(std::move(values)), lastError_(std::move(openError)) {}

  ~Store() override { flush(); }

  int getInt(std::string_view key, int def) const override { return get<int>(key, def); }
  float getFloat(std::string_view key, float def) const override { return get<float>(key, def); }
  std::string getString(std::string_view key, std::string_view def) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(def);
    const auto* s = std::get_if<std::string>(&it->second);
    return s ? *s : std::string(def);
  }

  void setInt(std::string_view key, int value) override { set(key, value); }
  void setFloat(std::string_view key, float value) override { set(key, value); }
  void setString(std::string_view key, std::string_view value) override { set(key, std::string(value)); }

  bool hasKey(std::string_view key) const override { return values_.contains(key); }

  void deleteKey(std::string_view key) override {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    if (pending_.cleared) {
      // The wipe already removes it from the file.
      if (auto p = pending_.keys.find(key); p != pending_.keys.end()) pending_.keys.erase(p);
    } else {
      pending_.keys.insert_or_assign(std::string(key), std::nullopt);
    }
  }

  void deleteAll() override {
    values_.clear();
    pending_.keys.clear();
    pending_.cleared = true;
  }

  bool dirty() const override { return !pending_.empty() || rewriteAll_; }
  std::string saveProblem() const override { return lastError_; }

  void flush() override {
    if (!dirty()) return;
    if (path_.empty()) {
      pending_ = {};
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
    bool ok;
    if (rewriteAll_) {
      Changes all{.cleared = true, .keys = {}};
      for (const auto& [key, value] : values_) all.keys.emplace(key, value);
      ok = file_->write(all, error);
    } else {
      ok = file_->write(pending_, error);
    }
    if (!ok) return failed(fmt::format("Cannot write preferences to {}: {}", path_, error));

    if (!lastError_.empty()) log::info("Preferences written to {} again", path_);
    lastError_.clear();
    pending_ = {};
    rewriteAll_ = false;
  }

 private:
  template <class T>
  T get(std::string_view key, T def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const T* v = std::get_if<T>(&it->second);
    return v ? *v : def;
  }

  void set(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it != values_.end()) {
      if (sameValue(it->second, value)) return;
      it->second = value;
      pending_.keys.insert_or_assign(it->first, std::move(value));
    } else {
      std::string k(key);
      pending_.keys.insert_or_assign(k, value);
      values_.emplace(std::move(k), std::move(value));
    }
  }

  // A failing disk fails every frame: the line is logged when the failure
  // starts or changes, not once per frame. Changes stay pending.
  void failed(std::string line) {
    if (line == lastError_) return;
    lastError_ = line;
    log::error("{}; {} changes kept for the next flush", line, pendingCount());
  }

  size_t pendingCount() const { return rewriteAll_ ? values_.size() : pending_.keys.size(); }

  std::string path_;
  std::unique_ptr<SqliteFile> file_;
  ValueMap values_;
  Changes pending_;
  bool rewriteAll_ = false;  // the file lost our values: the next write carries all of them
  std::string lastError_;
};

}  // namespace

std::unique_ptr<Prefs> Prefs::inMemory() { return std::make_unique<Store>("", nullptr, ValueMap{}); }

std::unique_ptr<Prefs> Prefs::openFile(const std::string& path) {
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
