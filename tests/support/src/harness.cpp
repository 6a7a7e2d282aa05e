/*
 * Drives a game world by simulated time, so tests never wait on a real clock. Each step advances a
 * fake clock and then runs one frame of the same length, which keeps the two in agreement.
 * Captured log lines are cleared at construction, so a failure message shows no earlier test's
 * output.
 */
#include "testing/harness.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/resources.h"

namespace isletest {

TestWorld::TestWorld(TestWorldOptions options) : frameTime_(options.frameTime) {
  eng::log::setConsole(false);
  eng::log::clearCaptured();
  auto clock = std::make_unique<eng::FakeClock>();
  // The world takes ownership of the clock below, so this raw pointer is valid only while world_
  // lives.
  clock_ = clock.get();
  eng::WorldOptions wo;
  wo.prefs = options.prefs ? std::move(options.prefs) : eng::Prefs::inMemory();
  wo.clock = std::move(clock);
  wo.seed = options.seed;
  world_ = std::make_unique<eng::World>(std::move(wo));
  eng::Application::setTargetFrameRate(-1);
}

TestWorld::~TestWorld() {
  world_.reset();
  eng::Resources::clearMemory();
}

void TestWorld::step(int frames) { step(frames, frameTime_); }

void TestWorld::step(int frames, double dt) {
  for (int i = 0; i < frames; ++i) {
    clock_->advance(std::chrono::duration<double>(dt));
    world_->frame(dt);
  }
}

void TestWorld::stepSeconds(double seconds) { stepSeconds(seconds, frameTime_); }

// Rounds to the nearest whole frame: 0.05 seconds at 0.02 is 2.5, which lround takes to 3.
void TestWorld::stepSeconds(double seconds, double dt) { step(static_cast<int>(std::lround(seconds / dt)), dt); }

void TestWorld::load(std::string_view sceneJson) {
  ASSERT_TRUE(world_->addSceneJson(sceneJson, "test-scene")) << "scene failed to load:\n"
                                                             << ::testing::PrintToString(eng::log::capturedTexts());
}

bool TestWorld::loadScene(std::string_view sceneJson) { return world_->loadSceneJson(sceneJson, "test-scene"); }

}  // namespace isletest
