#include "prefs_sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "engine/log.h"
#include "engine/prefs.h"

namespace eng::prefs_detail {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT, WITHOUT ROWID";
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

bool isDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string message(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

Outcome failure(sqlite3* db, int rc, std::string_view what = {}) {
  std::string text = what.empty() ? message(db) : fmt::format("{}: {}", what, message(db));
  return {isDamage(rc) ? Verdict::Unusable : Verdict::Failed, text};
}

// Finalizes on scope exit.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

int prepare(sqlite3* db, const char* sql, sqlite3_stmt** out) {
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
}

// Runs a statement that yields one integer (a pragma or a count).
int queryInt(sqlite3* db, const char* sql, int& value) {
  Stmt st;
  int rc = prepare(db, sql, &st.s);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st.s);
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
  value = sqlite3_column_int(st.s, 0);
  return SQLITE_OK;
}

// Reads the header fields and checks the pages; touches nothing.
Outcome inspect(sqlite3* db) {
  int appId = 0, version = 0, objects = 0;
  int rc = queryInt(db, "PRAGMA application_id", appId);
  if (rc == SQLITE_OK) rc = queryInt(db, "PRAGMA user_version", version);
  if (rc == SQLITE_OK) rc = queryInt(db, "SELECT count(*) FROM sqlite_schema", objects);
  if (rc != SQLITE_OK) return failure(db, rc);

  // A crash while the file was first set up leaves exactly this: the setup
  // runs in one transaction.
  if (appId == 0 && version == 0 && objects == 0) return {Verdict::Fresh, {}};
  if (appId != Prefs::kFileApplicationId)
    return {Verdict::Unusable, fmt::format("not a preference store: application id {:#x}, {} schema objects",
                                           static_cast<unsigned>(appId), objects)};
  if (version != Prefs::kFileFormatVersion)
    return {Verdict::Unusable,
            fmt::format("unknown format version {} (this build reads {})", version, Prefs::kFileFormatVersion)};

  Stmt check;
  rc = prepare(db, "PRAGMA quick_check(1)", &check.s);
  if (rc == SQLITE_OK) rc = sqlite3_step(check.s);
  if (rc != SQLITE_ROW) return failure(db, rc);
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0));
  std::string result = text ? text : "";
  if (result != "ok") return {Verdict::Unusable, "damaged: " + result};
  return {Verdict::Ours, {}};
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

Outcome createSchema(sqlite3* db) {
  int rc = exec(db, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = exec(db, kCreateTable);
  if (rc == SQLITE_OK) rc = exec(db, fmt::format("PRAGMA application_id = {}", Prefs::kFileApplicationId).c_str());
  if (rc == SQLITE_OK) rc = exec(db, fmt::format("PRAGMA user_version = {}", Prefs::kFileFormatVersion).c_str());
  if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
  if (rc == SQLITE_OK) return {Verdict::Ours, {}};
  Outcome out = failure(db, rc);
  if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
  return out;
}

// Write-ahead logging keeps every commit atomic and readable after a crash at
// any moment, and NORMAL syncing only at checkpoints keeps a flush cheap.
void tune(sqlite3* db, const std::string& path) {
  Stmt st;
  std::string mode;
  if (prepare(db, "PRAGMA journal_mode = WAL", &st.s) == SQLITE_OK && sqlite3_step(st.s) == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    mode = text ? text : "";
  }
  if (mode != "wal")
    log::warn("Preferences file {} cannot use write-ahead logging (journal mode \"{}\": {})", path, mode, message(db));
  exec(db, "PRAGMA synchronous = NORMAL");
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing an existing file.
int renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return 0;
    int err = errno;
    ::unlink(to.c_str());
    errno = err;
    return -1;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return -1;
  if (exists(to)) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(from.c_str(), to.c_str());
}

// Moves the file and its SQLite side files to `<path>.corrupt-<n>` with the
// first n that names none of them yet. The side files keep SQLite's naming,
// so the moved database still opens with its own log.
bool moveAside(const std::string& path, std::string& movedTo, std::string& error) {
  for (int n = 1; n < 100000; ++n) {
    std::string base = fmt::format("{}.corrupt-{}", path, n);
    bool taken = exists(base);
    for (const char* side : kSideFiles) taken = taken || exists(base + side);
    if (taken) continue;
    if (renameNoReplace(path, base) != 0) {
      if (errno == EEXIST) continue;  // created meanwhile
      error = fmt::format("cannot rename it to {}: {}", base, std::strerror(errno));
      return false;
    }
    for (const char* side : kSideFiles) {
      if (!exists(path + side)) continue;
      if (renameNoReplace(path + side, base + side) != 0) {
        error = fmt::format("moved it to {} but cannot move {}{}: {}", base, path, side, std::strerror(errno));
        return false;
      }
    }
    movedTo = base;
    return true;
  }
  error = "no free name to move it to";
  return false;
}

// SQLite would read a name starting with "file:" as a URI when URIs are
// enabled globally; a leading "./" keeps it a plain relative path.
std::string plainFilename(const std::string& path) { return path.rfind("file:", 0) == 0 ? "./" + path : path; }

// A wrong table shape reads as SQLITE_ERROR ("no such table", "no such column").
Outcome schemaFailure(sqlite3* db, int rc) {
  if ((rc & 0xff) == SQLITE_ERROR) return {Verdict::Unusable, "no usable preference table: " + message(db)};
  return failure(db, rc);
}

}  // namespace

SqliteFile::~SqliteFile() {
  for (sqlite3_stmt* st : {begin_, commit_, clear_, upsert_, erase_}) sqlite3_finalize(st);
  sqlite3_close_v2(db_);
}

Outcome SqliteFile::connect(ValueMap& out) {
  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(plainFilename(path_).c_str(), &db_, kFlags, nullptr);
  if (rc != SQLITE_OK) return failure(db_, rc);
  // Until the file is known to be ours, closing must not checkpoint its log
  // into it: a file that gets moved aside keeps its bytes.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // Only a tool reading the file at the same moment can hold a lock; the
  // frame must not stall on it, a failed flush is retried anyway.
  sqlite3_busy_timeout(db_, 100);

  // Everything up to the values being read only reads: a file that turns out
  // not to be ours (foreign tables under our header) is moved aside with the
  // bytes it had. Only then does the connection switch to write-ahead logging.
  Outcome o = inspect(db_);
  if (o.verdict == Verdict::Fresh) {
    tune(db_, path_);
    o = createSchema(db_);
  }
  if (o.verdict != Verdict::Ours) return o;
  o = prepareAndLoad(out);
  if (o.verdict != Verdict::Ours) return o;
  tune(db_, path_);

  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0)
    return {Verdict::Failed, fmt::format("the file vanished while opening: {}", std::strerror(errno))};
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return o;
}

Outcome SqliteFile::prepareAndLoad(ValueMap& out) {
  int rc = SQLITE_OK;
  const std::pair<const char*, sqlite3_stmt**> statements[] = {
      {"BEGIN IMMEDIATE", &begin_},
      {"COMMIT", &commit_},
      {"DELETE FROM prefs", &clear_},
      {"INSERT INTO prefs(key, value) VALUES(?1, ?2) "
       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
       &upsert_},
      {"DELETE FROM prefs WHERE key = ?1", &erase_},
  };
  for (auto [sql, slot] : statements) {
    rc = prepare(db_, sql, slot);
    if (rc != SQLITE_OK) return schemaFailure(db_, rc);
  }
  return load(out);
}

Outcome SqliteFile::load(ValueMap& out) {
  Stmt st;
  int rc = prepare(db_, "SELECT key, value FROM prefs", &st.s);
  if (rc != SQLITE_OK) return schemaFailure(db_, rc);
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(st.s, 0)));
    switch (sqlite3_column_type(st.s, 1)) {
      case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_column_int64(st.s, 1);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
          log::warn("Preferences file {}: value {} under key \"{}\" does not fit an int; ignored", path_, v, key);
          continue;
        }
        out.insert_or_assign(std::move(key), static_cast<int>(v));
        break;
      }
      case SQLITE_FLOAT:
        out.insert_or_assign(std::move(key), static_cast<float>(sqlite3_column_double(st.s, 1)));
        break;
      case SQLITE_TEXT: {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
        out.insert_or_assign(std::move(key),
                             std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st.s, 1))));
        break;
      }
      case SQLITE_NULL:  // SQLite stores a NaN as NULL
        out.insert_or_assign(std::move(key), std::numeric_limits<float>::quiet_NaN());
        break;
      default:
        log::warn("Preferences file {}: key \"{}\" holds a blob, which is not a preference value; ignored", path_, key);
        break;
    }
  }
  if (rc != SQLITE_DONE) return failure(db_, rc);
  return {Verdict::Ours, {}};
}

namespace {

void bindValue(sqlite3_stmt* st, int index, const Value& value) {
  if (const int* i = std::get_if<int>(&value)) {
    sqlite3_bind_int(st, index, *i);
  } else if (const float* f = std::get_if<float>(&value)) {
    if (std::isnan(*f))
      sqlite3_bind_null(st, index);
    else
      sqlite3_bind_double(st, index, static_cast<double>(*f));
  } else {
    const auto& s = std::get<std::string>(value);
    sqlite3_bind_text(st, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
  }
}

// Steps a statement to completion and readies it for the next use.
bool run(sqlite3_stmt* st) {
  bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return ok;
}

}  // namespace

bool SqliteFile::write(const Changes& changes, std::string& error) {
  bool ok = run(begin_);
  if (ok && changes.cleared) ok = run(clear_);
  for (auto it = changes.keys.begin(); ok && it != changes.keys.end(); ++it) {
    const auto& [key, value] = *it;
    sqlite3_stmt* st = value ? upsert_ : erase_;
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (value) bindValue(st, 2, *value);
    ok = run(st);
  }
  if (ok) ok = run(commit_);
  if (ok) return true;
  error = message(db_);
  if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
  return false;
}

bool SqliteFile::stillAtPath() const {
  struct stat st;
  return ::stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

namespace {
bool isSymlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

std::unique_ptr<SqliteFile> SqliteFile::open(const std::string& path, ValueMap& out, std::string& error) {
  if (path.empty()) {
    error = "no path given";
    return nullptr;
  }
  // The store is never written through a symbolic link: it could point
  // anywhere. Left alone and reported like any file that cannot be opened.
  if (isSymlink(path)) {
    error = "it is a symbolic link";
    return nullptr;
  }
  // The save folder may not exist yet on a first run, or may have been
  // removed while the game ran.
  std::error_code ec;
  if (auto parent = std::filesystem::path(path).parent_path(); !parent.empty())
    std::filesystem::create_directories(parent, ec);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<SqliteFile> file(new SqliteFile);
    file->path_ = path;
    out.clear();
    Outcome o = file->connect(out);
    if (o.verdict == Verdict::Ours) return file;
    file.reset();  // closes the connection before the file is moved

    if (o.verdict == Verdict::Failed || attempt > 0) {
      error = o.reason;
      return nullptr;
    }
    std::string movedTo, moveError;
    if (!moveAside(path, movedTo, moveError)) {
      error = fmt::format("{}; {}", o.reason, moveError);
      return nullptr;
    }
    log::error("Preferences file {} is not usable ({}); moved it to {} and started a fresh store", path, o.reason,
               movedTo);
  }
  return nullptr;
}

namespace {
// `path` as an absolute file: URI (for its query parameters).
std::string fileUri(const std::string& path) {
  std::error_code ec;
  std::string abs = std::filesystem::absolute(path, ec).string();
  if (ec) abs = path;
  std::string uri = "file:";
  for (unsigned char c : abs) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
      uri += static_cast<char>(c);
    else
      uri += fmt::format("%{:02X}", c);
  }
  return uri;
}
}  // namespace

Outcome SqliteFile::read(const std::string& path, ValueMap& out) {
  if (isSymlink(path)) return {Verdict::Failed, "it is a symbolic link"};
  if (!exists(path)) return {Verdict::Fresh, {}};
  Outcome last{Verdict::Failed, "cannot be opened for reading"};
  for (bool fileOnly : {false, true}) {
    SqliteFile f;
    f.path_ = path;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_URI;
    const std::string name = fileOnly ? fileUri(path) + "?immutable=1" : fileUri(path);
    int rc = sqlite3_open_v2(name.c_str(), &f.db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      last = failure(f.db_, rc);
      continue;
    }
    sqlite3_db_config(f.db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Outcome o = inspect(f.db_);
    if (o.verdict == Verdict::Fresh) return o;
    if (o.verdict == Verdict::Ours) {
      ValueMap values;
      o = f.load(values);
      if (o.verdict == Verdict::Ours) {
        out = std::move(values);
        return o;
      }
    }
    if (o.verdict == Verdict::Unusable) return o;
    last = o;
  }
  return last;
}

}  // namespace eng::prefs_detail
