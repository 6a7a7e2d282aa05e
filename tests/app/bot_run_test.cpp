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
constexpr const char* kWaitsBehindTheBoard = "waits behind \"Open the quest board\"";
const std::vector<Expected> kMissions = {
    {"Chop 5 wood", true},
    {"Break the crate on the beach", true},
    {"Open the quest board", false,
     "the quest board's first-time tutorial panel covers the board and its Start button takes the autopilot's tap "
     "without completing the objective; every later objective waits behind it"},
    {"Walk up to the village", false, kWaitsBehindTheBoard},
    {"Cross the land bridge", false, kWaitsBehindTheBoard},
    {"Climb onto the plateau", false, kWaitsBehindTheBoard},
    {"Go round the lake", false, kWaitsBehindTheBoard},
    {"Find the pickaxe", false, kWaitsBehindTheBoard},
    {"Mine a rock down to the ground", false, kWaitsBehindTheBoard},
    {"Mine 10 stone", false, kWaitsBehindTheBoard},
    {"Fell a whole tree", false, kWaitsBehindTheBoard},
    {"Catch 2 fish at the lake", false, kWaitsBehindTheBoard},
    {"Gather 15 wood", false, kWaitsBehindTheBoard},
    {"Build the campfire", false, kWaitsBehindTheBoard},
    {"Build the workbench", false, kWaitsBehindTheBoard},
    {"Pick 3 fiber from the berry bushes", false, kWaitsBehindTheBoard},
    {"Defeat 3 goblins", false, kWaitsBehindTheBoard},
    {"Open the chest on the plateau", false, kWaitsBehindTheBoard},
    {"Dig up the plateau treasure", false, kWaitsBehindTheBoard},
    {"Clear the rubble from the path", false, kWaitsBehindTheBoard},
    {"Knock the lock off the old store", false, kWaitsBehindTheBoard},
    {"Rest at the lake shore", false, kWaitsBehindTheBoard},
    {"Break the merchant out of his cage", false, kWaitsBehindTheBoard},
    {"See the merchant to his stand", false, kWaitsBehindTheBoard},
    {"Buy something from the merchant", false, kWaitsBehindTheBoard},
    {"Fill an order on the board", false, kWaitsBehindTheBoard},
    {"Build the tailor", false, kWaitsBehindTheBoard},
    {"Have the tailor sew you a tunic", false, kWaitsBehindTheBoard},
    {"Enter the mineshaft", false, kWaitsBehindTheBoard},
    {"Mine 3 iron ore", false, kWaitsBehindTheBoard},
    {"Defeat 2 skeletons", false, kWaitsBehindTheBoard},
    {"Reach the dungeon", false, kWaitsBehindTheBoard},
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
