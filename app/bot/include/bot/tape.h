#pragma once
// The input tape: everything a run took from outside the game, so that the
// run can be played again exactly. A tape holds the seed, a hash of the
// content folder, every input event with the frame it arrived in, the frame
// times, every wall-clock reading the game made (in order), and, written at
// the end, the preference store the run left, key by key.
//
// On disk a tape is JSON lines: a header object, then one object per frame
// ({"f": dt, "in": [...]}), per clock reading ({"c": ns} or {"D": [date]})
// and per stored key ({"p": [key, type, value]}).
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/clock.h"

namespace bot {

// One input event, as a finger, a key or a stick gives it, or as a window
// hands it to the game (see engine/input_journal.h).
struct InputEvent {
  enum class Kind : char {
    Stick = 's',
    Down = 'd',
    Move = 'm',
    Up = 'u',
    Key = 'k',
    ReleaseAll = 'r',
    Halt = 'h',    // game time held (down) or given back
    Pause = 'p',   // the application paused (down) or resumed
    Focus = 'f',   // the application focused (down) or not
    Menu = 'e',    // the scene's pause menu toggled
    Zoom = 'z',    // the camera zoomed by at.x
    Screen = 'w',  // the screen is at (pixels) from now on
  };
  Kind kind = Kind::Stick;
  glm::vec2 at{0.f};  // the stick's axes, the pointer or the screen in pixels, the zoom factor
  int key = 0;        // eng::Key
  bool down = false;  // keys; on or off for the halt, the pause and the focus
  bool operator==(const InputEvent&) const = default;
};

struct TapeFrame {
  double dt = 0.0;
  std::vector<InputEvent> inputs;  // fed before this frame ran
};

// A wall-clock reading: a time point (now) or a local calendar date.
struct ClockReading {
  bool isDate = false;
  std::int64_t nanoseconds = 0;  // since the Unix epoch
  eng::CalendarDate date;
};

// One stored preference: its key, its type ("i", "f", "s" or "null") and
// its value as text.
struct StoredValue {
  std::string key, type, value;
  bool operator==(const StoredValue&) const = default;
};

struct Tape {
  static constexpr int kVersion = 1;
  std::uint64_t seed = 0;
  std::string contentHash;
  std::string scene;  // the scene file's name, e.g. "island.json"
  // The consent answer the run scripted (--consent without the autopilot,
  // pressed by the SDK itself rather than through the input); a replay
  // scripts the same.
  std::optional<bool> scriptedConsent;
  std::vector<TapeFrame> frames;
  std::vector<ClockReading> readings;
  std::vector<StoredValue> store;

  double seconds() const;
  // False with `error` naming the file and the cause.
  bool write(const std::filesystem::path& file, std::string& error) const;
  // None with `error` naming the file, the line and what is wrong there.
  static std::optional<Tape> read(const std::filesystem::path& file, std::string& error);
};

// A hash (FNV-1a, 64 bits, in hex) of every file under `dir`: their paths
// relative to it and their bytes, in path order. Empty when `dir` is missing.
std::string contentHash(const std::filesystem::path& dir);

// Every key of a preference store file, in key order; none with `error`
// when the file cannot be read.
std::optional<std::vector<StoredValue>> readStore(const std::filesystem::path& sqliteFile, std::string& error);

// The keys where two stores differ, as readable lines ("key: i 3 / i 4",
// "key: missing / s text"); empty when they are the same key by key.
std::vector<std::string> compareStores(const std::vector<StoredValue>& expected, const std::vector<StoredValue>& got);

// A clock that answers from another and appends each reading to a tape.
class RecordingClock final : public eng::WallClock {
 public:
  RecordingClock(std::unique_ptr<eng::WallClock> inner, std::vector<ClockReading>& out)
      : inner_(std::move(inner)), out_(out) {}
  std::chrono::system_clock::time_point now() const override;
  eng::CalendarDate localDate() const override;

 private:
  std::unique_ptr<eng::WallClock> inner_;
  std::vector<ClockReading>& out_;
};

// A clock that answers with a tape's readings, in order. A reading of the
// other kind than asked, or one past the end, means the replay has gone
// another way than the recording: the clock says so once in the log,
// `diverged()` turns true, and it keeps answering with its last time.
class ReplayClock final : public eng::WallClock {
 public:
  explicit ReplayClock(std::vector<ClockReading> readings);
  std::chrono::system_clock::time_point now() const override;
  eng::CalendarDate localDate() const override;
  bool diverged() const { return diverged_; }
  std::size_t left() const { return readings_.size() - next_; }

 private:
  const ClockReading* take(bool date) const;
  std::vector<ClockReading> readings_;
  mutable std::size_t next_ = 0;
  mutable std::int64_t last_ = 0;
  mutable bool diverged_ = false;
};

}  // namespace bot
