#pragma once
// Something that drives a run from outside the game: the autopilot, the
// input recorder, the replay of a recorded session. The App asks it at
// fixed points of the run, headless or in the window (where only recording
// makes sense: the window feeds the input); every hook has a default that
// changes nothing.
//
// The driver lives in a library above the game (the App knows only this
// interface), so the game never depends on what plays it.
#include <cstdint>
#include <memory>

namespace eng {
class World;
class WallClock;
}  // namespace eng

namespace isle {

struct RunSummary;

class RunDriver {
 public:
  virtual ~RunDriver() = default;
  // Before the world is made: may replace the seed and wrap or replace the
  // wall clock the game reads. False stops the run (after logging why).
  virtual bool prepare(std::uint64_t& seed, std::unique_ptr<eng::WallClock>& clock) {
    (void)seed;
    (void)clock;
    return true;
  }
  // The scene is loaded; no frame has run yet.
  virtual void started(eng::World& world) { (void)world; }
  // Before each frame: feeds its input and returns the frame time to use
  // (the loop's own `dt` unless the driver replays another).
  virtual double beforeFrame(eng::World& world, double dt) {
    (void)world;
    return dt;
  }
  // After each frame.
  virtual void afterFrame(eng::World& world) { (void)world; }
  // True ends the run after the current frame (the driver's work is done).
  virtual bool done() const { return false; }
  // After the quit notification wrote the store; may add summary lines.
  // False makes the program exit with 1 (a goal missed, a replay that
  // diverged).
  virtual bool finish(eng::World& world, RunSummary& summary) {
    (void)world;
    (void)summary;
    return true;
  }
};

}  // namespace isle
