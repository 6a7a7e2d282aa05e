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
constexpr const char* kWaitsBehindThePlankWood = "waits behind \"Gather 26 wood for planks\"";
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
    {"Gather 26 wood for planks", false,
     "the simulated-time budget runs out while the autopilot gathers the wood for planks; every later objective "
     "waits behind it"},
    {"Craft 10 planks at the workbench", false, kWaitsBehindThePlankWood},
    {"Research the sawmill at the workbench", false, kWaitsBehindThePlankWood},
    {"Gather 24 wood for the sawmill", false, kWaitsBehindThePlankWood},
    {"Mine 12 stone for the sawmill", false, kWaitsBehindThePlankWood},
    {"Build the sawmill", false, kWaitsBehindThePlankWood},
    {"Gather 16 wood for the tailor's planks", false, kWaitsBehindThePlankWood},
    {"Craft 8 planks for the tailor", false, kWaitsBehindThePlankWood},
    {"Pick 6 fiber for the tailor", false, kWaitsBehindThePlankWood},
    {"Gather 15 wood for the tailor", false, kWaitsBehindThePlankWood},
    {"Build the tailor", false, kWaitsBehindThePlankWood},
    {"Grill your fish at the campfire", false, kWaitsBehindThePlankWood},
    {"Pick 3 fiber from the berry bushes", false, kWaitsBehindThePlankWood},
    {"Defeat 3 goblins", false, kWaitsBehindThePlankWood},
    {"Open the chest on the plateau", false, kWaitsBehindThePlankWood},
    {"Dig up the plateau treasure", false, kWaitsBehindThePlankWood},
    {"Clear the rubble from the path", false, kWaitsBehindThePlankWood},
    {"Knock the lock off the old store", false, kWaitsBehindThePlankWood},
    {"Rest at the lake shore", false, kWaitsBehindThePlankWood},
    {"Break the merchant out of his cage", false, kWaitsBehindThePlankWood},
    {"Gather 12 wood for the gate's planks", false, kWaitsBehindThePlankWood},
    {"Craft 6 planks for the village gate", false, kWaitsBehindThePlankWood},
    {"Gather 20 wood for the village gate", false, kWaitsBehindThePlankWood},
    {"Build the village gate", false, kWaitsBehindThePlankWood},
    {"See the merchant to his stand", false, kWaitsBehindThePlankWood},
    {"Gather 22 wood to trade with", false, kWaitsBehindThePlankWood},
    {"Buy something from the merchant", false, kWaitsBehindThePlankWood},
    {"Fill an order on the board", false, kWaitsBehindThePlankWood},
    {"Pick 12 fiber for the tunic and its cloth", false, kWaitsBehindThePlankWood},
    {"Trade 6 fiber for 2 cloth at the merchant", false, kWaitsBehindThePlankWood},
    {"Have the tailor sew you a tunic", false, kWaitsBehindThePlankWood},
    {"Find the tunnel into the hill", false, kWaitsBehindThePlankWood},
    {"Enter the mineshaft", false, kWaitsBehindThePlankWood},
    {"Mine 3 iron ore", false, kWaitsBehindThePlankWood},
    {"Defeat 2 skeletons", false, kWaitsBehindThePlankWood},
    {"Break the lock on the vault door", false, kWaitsBehindThePlankWood},
    {"Reach the dungeon", false, kWaitsBehindThePlankWood},
};

// Simulated seconds the route may take: the measured route (the missions it
// completes are done at 56 s) with room to spare; it grows with the route.
constexpr double kBudgetSeconds = 240.0;

class Scratch {
 public:
  Scratch() {
    static int n = 0;
    path_ = fs::temp_directory_path() / ("isle-bot-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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
  Scratch dir;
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
