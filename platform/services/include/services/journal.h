#pragma once
// What the game sent to an outside service, one JSON object per line.
//
// Each stand-in keeps one journal. Every call it receives and every callback
// it delivers is recorded as {"frame", "time", "call", ...fields}: "frame" and
// "time" are the world's frame count and unscaled seconds. With a save folder
// set (see settings.h) the lines are appended to "<service>.jsonl" there, so
// a person can read what the game did; the last entries are also kept in
// memory for tests.
//
// Recording takes no heap once the journal is warm: the line is written into
// a buffer kept across calls, and the entries in memory live in one block of
// text reserved when the first one is recorded. Fields are given as a list
// of names and plain values (no JSON object is built); anything richer is
// passed as a JSON value, or as a whole object through recordJson().
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace svc {

// One field of a journal entry: a name and a value, both only referred to,
// for the length of the record() call that takes it.
class JournalField {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Int, Unsigned, Float, Text, Json };

  JournalField() = default;
  JournalField(std::string_view key, std::nullptr_t) : key_(key), kind_(Kind::Null) {}
  JournalField(std::string_view key, const char* text) : key_(key), kind_(Kind::Text), text_(text) {}
  JournalField(std::string_view key, const std::string& text) : key_(key), kind_(Kind::Text), text_(text) {}
  JournalField(std::string_view key, std::string_view text) : key_(key), kind_(Kind::Text), text_(text) {}
  template <class T>
  requires std::is_arithmetic_v<T> JournalField(std::string_view key, T value) : key_(key) {
    if constexpr (std::same_as<T, bool>) {
      kind_ = Kind::Bool;
      int_ = value ? 1 : 0;
    } else if constexpr (std::is_floating_point_v<T>) {
      kind_ = Kind::Float;
      float_ = static_cast<double>(value);
    } else if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Int;
      int_ = static_cast<std::int64_t>(value);
    } else {
      kind_ = Kind::Unsigned;
      unsigned_ = static_cast<std::uint64_t>(value);
    }
  }
  JournalField(std::string_view key, const nlohmann::json& value) : key_(key), kind_(Kind::Json), json_(&value) {}

  std::string_view key() const { return key_; }
  // Appends the value as JSON text.
  void appendValue(std::string& out) const;

 private:
  std::string_view key_;
  Kind kind_ = Kind::Null;
  union {
    std::int64_t int_ = 0;
    std::uint64_t unsigned_;
    double float_;
  };
  std::string_view text_;
  const nlohmann::json* json_ = nullptr;
};

class EventJournal {
 public:
  // Entries kept in memory (at most this many, and as many as fit in
  // kMemoryBytes of text); older ones are only in the file.
  static constexpr std::size_t kMemoryLimit = 4096;
  static constexpr std::size_t kMemoryBytes = std::size_t{1} << 20;

  explicit EventJournal(std::string service);

  void record(std::string_view call, std::initializer_list<JournalField> fields = {});
  // The same with the fields of a JSON object (anything else records none).
  void recordJson(std::string_view call, const nlohmann::json& fields);

  const std::string& service() const { return service_; }
  // The entries in memory, oldest first, read back from their lines.
  std::vector<nlohmann::json> entries() const;
  // The "call" of every entry in memory, oldest first.
  std::vector<std::string> calls() const;
  // Entries in memory whose "call" is call.
  std::vector<nlohmann::json> entriesOf(std::string_view call) const;
  // The file written to; empty when no save folder is set.
  const std::filesystem::path& file() const { return path_; }

 private:
  struct Span {
    std::uint32_t offset = 0, length = 0;
  };
  // Writes the entry's line (without its newline) into line_.
  void compose(std::string_view call, const JournalField* fields, std::size_t count);
  void commit();
  void keep(std::string_view line);
  std::string_view entry(std::size_t i) const;

  std::string service_;
  std::filesystem::path path_;
  std::ofstream out_;
  bool failed_ = false;
  std::string line_;  // the line being written, kept for its capacity
  // The entries in memory: a ring of spans over a ring of text.
  std::unique_ptr<char[]> text_;
  std::unique_ptr<Span[]> spans_;
  std::size_t first_ = 0, count_ = 0, writeAt_ = 0;
};

}  // namespace svc
