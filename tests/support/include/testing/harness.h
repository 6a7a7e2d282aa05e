#pragma once
// The test harness: a fresh World with an in-memory preference store, a fake
// wall clock and exact simulated time, plus the captured log.
//
//   isletest::TestWorld t;
//   t.load(R"({"objects": [...]})");
//   t.step(10);              // ten frames of 0.02 s (one physics step each)
//   t.stepSeconds(1.5);      // 75 more frames
//   EXPECT_THAT(t.logTexts(), Contains("..."));
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clock.h"
#include "engine/log.h"
#include "engine/world.h"

namespace isletest {

struct TestWorldOptions {
  double frameTime = 0.02;  // seconds per stepped frame
  std::uint64_t seed = 1;
  std::unique_ptr<eng::Prefs> prefs;  // defaults to an in-memory store
};

class TestWorld {
 public:
  explicit TestWorld(TestWorldOptions options = {});
  ~TestWorld();

  eng::World& world() { return *world_; }
  eng::FakeClock& clock() { return *clock_; }
  eng::Prefs& prefs() { return world_->prefs(); }

  // Runs frames of the configured frame time (or dt); the fake clock moves
  // with them.
  void step(int frames = 1);
  void step(int frames, double dt);
  // Runs round(seconds / frame time) frames.
  void stepSeconds(double seconds);
  void stepSeconds(double seconds, double dt);
  double frameTime() const { return frameTime_; }

  // Loads objects into the scene (added to what is there); fails the test on error.
  void load(std::string_view sceneJson);
  // Replaces the scene.
  bool loadScene(std::string_view sceneJson);
  eng::GameObject* find(std::string_view nameOrPath) const { return world_->find(nameOrPath); }

  std::vector<std::string> logTexts() const { return eng::log::capturedTexts(); }
  std::vector<std::string> logTexts(eng::LogLevel level) const { return eng::log::capturedTexts(level); }
  void clearLog() { eng::log::clearCaptured(); }

 private:
  eng::FakeClock* clock_ = nullptr;
  std::unique_ptr<eng::World> world_;
  double frameTime_;
};

}  // namespace isletest
