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
constexpr const char* kPlayerHeld =
    "by the workbench, at (17.7, 105.0), the player stops moving under the joystick: the drag is held and the "
    "grid shows open ground all round, but its position stays the same for the rest of the run (since walkers "
    "keep out of solid volumes); every later objective waits behind it";
constexpr const char* kWaitsBehindTheTailor = "waits behind \"Build the tailor\"";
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
    {"Build the tailor", false, kPlayerHeld},
    {"Grill your fish at the campfire", false, kWaitsBehindTheTailor},
    {"Pick 3 fiber from the berry bushes", false, kWaitsBehindTheTailor},
    {"Defeat 3 goblins", false, kWaitsBehindTheTailor},
    {"Open the chest on the plateau", false, kWaitsBehindTheTailor},
    {"Dig up the plateau treasure", false, kWaitsBehindTheTailor},
    {"Clear the rubble from the path", false, kWaitsBehindTheTailor},
    {"Knock the lock off the old store", false, kWaitsBehindTheTailor},
    {"Rest at the lake shore", false, kWaitsBehindTheTailor},
    {"Break the merchant out of his cage", false, kWaitsBehindTheTailor},
    {"Gather 12 wood for the gate's planks", false, kWaitsBehindTheTailor},
    {"Craft 6 planks for the village gate", false, kWaitsBehindTheTailor},
    {"Gather 20 wood for the village gate", false, kWaitsBehindTheTailor},
    {"Build the village gate", false, kWaitsBehindTheTailor},
    {"See the merchant to his stand", false, kWaitsBehindTheTailor},
    {"Gather 22 wood to trade with", false, kWaitsBehindTheTailor},
    {"Buy something from the merchant", false, kWaitsBehindTheTailor},
    {"Fill an order on the board", false, kWaitsBehindTheTailor},
    {"Pick 12 fiber for the tunic and its cloth", false, kWaitsBehindTheTailor},
    {"Trade 6 fiber for 2 cloth at the merchant", false, kWaitsBehindTheTailor},
    {"Have the tailor sew you a tunic", false, kWaitsBehindTheTailor},
    {"Find the tunnel into the hill", false, kWaitsBehindTheTailor},
    {"Enter the mineshaft", false, kWaitsBehindTheTailor},
    {"Mine 3 iron ore", false, kWaitsBehindTheTailor},
    {"Defeat 2 skeletons", false, kWaitsBehindTheTailor},
    {"Break the lock on the vault door", false, kWaitsBehindTheTailor},
    {"Reach the dungeon", false, kWaitsBehindTheTailor},
};

// Simulated seconds the route may take, with room to spare; it grows with
// the route (the 32 missions of the world before the plank and site
// missions took 960 s; of the 53 now, the first 26 are done by 625 s).
constexpr double kBudgetSeconds = 1050.0;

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
