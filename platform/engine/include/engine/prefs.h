#pragma once
// The preference store: typed int, float and string values under string keys.
//
// Values live in memory. A store opened on a file writes behind: changes are
// kept as pending and `flush()` writes all of them in one SQLite transaction
// (the engine flushes at the end of every frame with changes, and at pause and
// quit). Reading a key with another type than it was stored with returns the
// default, as the game expects.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class Prefs {
 public:
  virtual ~Prefs() = default;

  // A store that never touches disk (tests, benchmarks).
  static std::unique_ptr<Prefs> inMemory();
  // Opens or creates the SQLite file. A file that is not a preference store
  // or is corrupt is reported with an error line, renamed aside (its name plus
  // ".corrupt-<n>") and a fresh store is created; nothing is overwritten in place.
  //
  // Opening loads every value into memory. Failures never throw. A file that
  // cannot be opened for writing (a full disk, a read-only folder) but can be
  // read is read without writing anything: play goes on with its values, each
  // flush tries again, and the first one that can write saves every change
  // since. A file that cannot even be read (no permission, a folder) is left
  // alone and the store keeps its values in memory for this run. A flush that
  // fails (disk full, file removed) logs an error and keeps the changes
  // pending for the next flush. Destroying the store flushes what is pending.
  static std::unique_ptr<Prefs> openFile(const std::string& path);
  // The same store, written by a thread of its own: the end of a frame only
  // hands the changed values over (a copy of each), so a large value written
  // every frame costs the frame a copy, not a disk write. `flush()` still
  // returns once everything handed over is written (or has failed, as above),
  // and so does destroying the store. What the program plays on.
  static std::unique_ptr<Prefs> openFileWrittenBehind(const std::string& path);

  // How a file identifies itself as a preference store (SQLite header fields
  // `PRAGMA application_id` and `PRAGMA user_version`), for tools that read it.
  // The table is `prefs(key TEXT PRIMARY KEY, value ANY)`: an int is stored as
  // an INTEGER, a float as a REAL (NaN as NULL), a string as TEXT.
  static constexpr int kFileApplicationId = 0x49465053;  // "IFPS"
  static constexpr int kFileFormatVersion = 1;

  virtual int getInt(std::string_view key, int def = 0) const = 0;
  virtual float getFloat(std::string_view key, float def = 0.f) const = 0;
  virtual std::string getString(std::string_view key, std::string_view def = {}) const = 0;
  virtual void setInt(std::string_view key, int value) = 0;
  virtual void setFloat(std::string_view key, float value) = 0;
  virtual void setString(std::string_view key, std::string_view value) = 0;
  virtual bool hasKey(std::string_view key) const = 0;
  virtual void deleteKey(std::string_view key) = 0;
  virtual void deleteAll() = 0;

  // A string value its owner produces on demand, for a large text that may
  // change many times a frame. After sourceChanged(key) the store asks the
  // source for the text once: when the key is next read or at the next
  // flush, whichever comes first; the text is then stored as by setString.
  // Until then the key reads as it was. The owner removes its source before
  // it goes away; removing takes a text still owed first.
  virtual void setStringSource(std::string_view key, std::function<std::string_view()> source) = 0;
  virtual void sourceChanged(std::string_view key) = 0;
  virtual void removeStringSource(std::string_view key) = 0;

  // True when changes wait for a flush.
  virtual bool dirty() const = 0;
  // Why changes cannot be saved right now (the last failed open or write),
  // or "" while saving works; for telling the player.
  virtual std::string saveProblem() const { return {}; }
  // Writes every pending change in one transaction; no-op when clean.
  virtual void flush() = 0;
  // The end of a frame: a store written behind by its own thread hands the
  // changes over and returns; any other store flushes.
  virtual void flushInBackground() { flush(); }
};

// Keeps a stored value the game cannot read where a person (or a later
// version) can get it back: copies the value under `key`, whatever its type,
// unchanged to `backupKey`, or to `backupKey`-2, -3, ... when that is taken
// (an earlier copy is never overwritten). Returns the key written, or "" when
// `key` holds nothing. The value under `key` stays as it is.
std::string keepAside(Prefs& store, std::string_view key, std::string_view backupKey);

}  // namespace eng
