#pragma once
// The SQLite side of the preference store: opening and checking a file,
// moving an unusable one aside, loading it, and writing a batch of changes in
// one transaction. The in-memory side and the public API are in prefs.cpp.
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng::prefs_detail {

using Value = std::variant<int, float, std::string>;
using ValueMap = std::map<std::string, Value, std::less<>>;

// One key of a flush: set to a value, or deleted (no value). Both refer to
// the store's own records for the length of the write.
struct Change {
  std::string_view key;
  const Value* value = nullptr;
};

// What a flush must write: an optional wipe of every row first, then each
// change in order (a key deleted and set again is deleted, then set).
struct Changes {
  bool cleared = false;
  std::vector<Change> keys;

  bool empty() const { return !cleared && keys.empty(); }
};

// How a file at the store's path turned out on opening.
enum class Verdict {
  Ours,      // a preference store of our format, now open
  Fresh,     // missing, empty, or an empty database: ours to set up
  Unusable,  // another program's file or a damaged one: to be moved aside
  Failed,    // cannot be used right now (permissions, locks, I/O): left alone
};

struct Outcome {
  Verdict verdict;
  std::string reason;
};

class SqliteFile {
 public:
  // Opens or creates the store at `path` and loads every value into `out`.
  // A file that is not a store or is damaged is moved aside (logged) and a
  // fresh one is created in its place. Returns null with `error` set when the
  // file cannot be used at all; the file is then left untouched.
  static std::unique_ptr<SqliteFile> open(const std::string& path, ValueMap& out, std::string& error);
  // Reads every value of the store at `path` into `out` without writing a
  // byte (for when it cannot be opened for writing, e.g. on a full disk).
  // Ours: read (when SQLite cannot set up its shared memory file either, the
  // database file alone is read, so changes still only in its write-ahead
  // log are missing); Fresh: there is no store yet; otherwise what failed.
  static Outcome read(const std::string& path, ValueMap& out);
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  // Applies `changes` in one transaction. On failure everything is rolled
  // back, `error` holds SQLite's message and false is returned.
  bool write(const Changes& changes, std::string& error);

  // False once the file at our path is gone or is another file: SQLite keeps
  // writing to the unlinked file without complaint, so writes would be lost.
  bool stillAtPath() const;

 private:
  SqliteFile() = default;
  // Opens the connection, checks the file, sets it up when fresh and loads it.
  Outcome connect(ValueMap& out);
  Outcome load(ValueMap& out);
  // Prepares the statements (which checks the table) and reads every value.
  Outcome prepareAndLoad(ValueMap& out);

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* clear_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace eng::prefs_detail
