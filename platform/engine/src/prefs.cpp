#include "engine/prefs.h"

#include <bit>
#include <cstring>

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
  // `path` empty: values live in memory only.
  Store(std::string path, std::unique_ptr<SqliteFile> file, ValueMap values)
      : path_(std::move(path)), file_(std::move(file)), values_(std::move(values)) {}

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
      ValueMap ignored;  // whatever is at the path now is replaced by our values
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
  if (!file) {
    log::error("Cannot open preferences file {}: {}; values are kept in memory only", path, error);
    return std::make_unique<Store>("", nullptr, ValueMap{});
  }
  return std::make_unique<Store>(path, std::move(file), std::move(values));
}

}  // namespace eng
