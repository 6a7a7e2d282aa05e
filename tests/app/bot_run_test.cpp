// The autopilot over the bundled world, headless, as CI runs it: it must
// complete the missions the world holds within the simulated-time budget,
// and its recorded run must replay to the same preference store.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app.h"
#include "bot/session.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "sdk/consent_initializer.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The missions of the bundled world, in order, and whether the autopilot
// completes each. A mission the autopilot cannot finish yet is listed with
// false and the reason; the test fails when a listed one starts passing (so
// the list is kept true) or a passing one regresses.
struct Expected {
  const char* title;
  bool completes;
  const char* why = "";
};
const std::vector<Expected> kMissions = {
    {"Chop 5 wood", true},
    {"Break the crate on the beach", true},
    {"Open the quest board", true},
    {"Walk up to the village", true},
    {"Cross the land bridge", true},
    {"Climb onto the plateau", true},
    {"Go round the lake", true},
    {"Find the pickaxe", true},
    {"Mine a rock down to the ground", true},
    {"Mine 15 stone", true},
    {"Fell a whole tree", true},
    {"Catch 2 fish at the lake", true},
    {"Gather 15 wood", true},
    {"Build the campfire", true},
    {"Gather 20 wood for the workbench", true},
    {"Build the workbench", true},
    {"Gather 26 wood for planks", true},
    {"Craft 10 planks at the workbench", true},
    {"Research the sawmill at the workbench", true},
    {"Gather 24 wood for the sawmill", true},
    {"Mine 12 stone for the sawmill", true},
    {"Build the sawmill", true},
    {"Gather 16 wood for the tailor's planks", true},
    {"Craft 8 planks for the tailor", true},
    {"Pick 6 fiber for the tailor", true},
    {"Gather 15 wood for the tailor", true},
    {"Build the tailor", true},
    {"Grill your fish at the campfire", true},
    {"Pick 3 fiber from the berry bushes", true},
    {"Defeat 3 goblins", true},
    {"Open the chest on the plateau", true},
    {"Dig up the plateau treasure", true},
    {"Clear the rubble from the path", true},
    {"Knock the lock off the old store", true},
    {"Rest at the lake shore", true},
    {"Break the merchant out of his cage", true},
    {"Gather 12 wood for the gate's planks", true},
    {"Craft 6 planks for the village gate", true},
    {"Gather 20 wood for the village gate", true},
    {"Build the village gate", true},
    {"See the merchant to his stand", true},
    {"Gather 22 wood to trade with", true},
    {"Buy something from the merchant", true},
    {"Fill an order on the board", true},
    {"Pick 12 fiber for the tunic and its cloth", true},
    {"Trade 6 fiber for 2 cloth at the merchant", true},
    {"Have the tailor sew you a tunic", true},
    {"Find the tunnel into the hill", true},
    {"Enter the mineshaft", true},
    {"Mine 3 iron ore", true},
    {"Defeat 2 skeletons", true},
    {"Break the lock on the vault door", true},
    {"Reach the dungeon", true},
};

// Simulated seconds the route may take, with room to spare; it grows with
// the route (all 53 missions of the world now take about 1020 s, well inside
// the 45 simulated minutes the first hour may take).
constexpr double kBudgetSeconds = 1250.0;

struct BotRunResult {
  int exitCode = -1;
  std::shared_ptr<bot::Session> session;
  isle::RunSummary summary;
};

BotRunResult runWith(bot::Session::Options so, const fs::path& save, double seconds) {
  so.clock = [] { return std::make_unique<eng::FakeClock>(); };
  std::string error;
  BotRunResult r;
  r.session = bot::Session::create(so, error);
  if (!r.session) {
    ADD_FAILURE() << error;
    return r;
  }
  vorn::ConsentInitializer::setScriptedAnswer(r.session->scriptedConsent());
  isle::AppOptions o;
  o.headless = true;
  o.seconds = seconds;
  o.saveDir = save;
  o.seed = 11;
  o.driver = r.session;
  auto t = std::make_shared<double>(0.0);
  o.wallSeconds = [t] { return *t += 0.001; };
  isle::App app(std::move(o));
  r.exitCode = app.run();
  r.summary = app.summary();
  vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
  return r;
}

TEST(BotRun, CompletesTheBundledMissionsAndItsRecordingReplaysToTheSameStore) {
  eng::log::clearCaptured();
  isletest::TempDir dir("isle-bot-test");
  const fs::path tape = dir.path() / "run.tape";
  bot::Session::Options so;
  so.bot = true;
  so.record = tape.string();
  BotRunResult played = runWith(so, dir.path() / "played", kBudgetSeconds);
  ASSERT_TRUE(played.session);

  const auto& missions = played.session->playtest().missions();
  ASSERT_EQ(missions.size(), kMissions.size()) << "the bundled world's mission list changed: update kMissions";
  for (std::size_t i = 0; i < kMissions.size(); ++i) {
    SCOPED_TRACE(kMissions[i].title);
    EXPECT_EQ(missions[i].title, kMissions[i].title);
    const bool done = missions[i].completedAt >= 0.0;
    if (kMissions[i].completes)
      EXPECT_TRUE(done) << "the autopilot no longer completes it within " << kBudgetSeconds << " s";
    else
      EXPECT_FALSE(done) << "it completes now (was: " << kMissions[i].why << "): mark it as completing";
  }
  const bool all = std::all_of(kMissions.begin(), kMissions.end(), [](const Expected& e) { return e.completes; });
  EXPECT_EQ(played.exitCode, all ? 0 : 1);
  for (const std::string& line : played.summary.lines) std::cout << line << "\n";

  // The recording, played back on a fresh save, leaves the same store.
  bot::Session::Options replay;
  replay.replay = tape.string();
  BotRunResult again = runWith(replay, dir.path() / "replayed", played.summary.simulatedSeconds + 1.0);
  ASSERT_TRUE(again.session);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_TRUE(again.session->storeDifferences().empty()) << ::testing::PrintToString(again.session->storeDifferences());
  ASSERT_NE(again.session->replayTape(), nullptr);
  EXPECT_FALSE(again.session->replayTape()->store.empty());
  EXPECT_EQ(again.session->playtest().completed(), played.session->playtest().completed());
}

}  // namespace
