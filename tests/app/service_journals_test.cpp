// The bundled game run headless on a fresh save: the SDK's service modules
// start on the stand-ins, and each stand-in leaves its journal in the save
// folder, one JSON object per line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "testing/journals.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using isletest::callsOf;
using isletest::journal;
using isletest::namesOf;

class BundledServices : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::log::clearCaptured();
    save_ = fs::temp_directory_path() / ("isle-service-journals-" + std::to_string(::getpid()));
    fs::remove_all(save_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(save_, ec);
  }
  // Runs the bundled island headless for a few simulated seconds, answering
  // the consent popup as --consent would (none: left open).
  void run(std::optional<bool> consent) {
    ASSERT_EQ(isletest::runHeadless(save_, 3.0, 5, consent), 0)
        << ::testing::PrintToString(eng::log::capturedTexts(eng::LogLevel::Error));
  }

  fs::path save_;
};

TEST_F(BundledServices, FreshSaveStartsTheServiceModulesAndEachStandInWritesItsJournal) {
  run(std::nullopt);
  const auto log = eng::log::capturedTexts();
  EXPECT_THAT(eng::log::capturedTexts(eng::LogLevel::Error), IsEmpty());
  // The modules that do not wait for the player's consent have finished.
  for (const char* key : {"AnalyticsManager", "FirebaseWrapper", "RemoteConfigManager"})
    EXPECT_THAT(log, Contains(std::string("[VORN] Finalized initialization for ") + key));
  EXPECT_THAT(log, Not(Contains(::testing::StartsWith("[VORN] All modules are initialized."))));
  EXPECT_THAT(log, Contains("Firebase Analytics ready. Cached Events: 1"));

  const auto firebase = journal(save_ / "firebase_analytics.jsonl");
  ASSERT_FALSE(firebase.empty());
  EXPECT_EQ(namesOf(firebase, "logEvent", "name").front(), "NewSession");

  const auto attribution = journal(save_ / "attribution.jsonl");
  EXPECT_THAT(callsOf(attribution), Contains("initSDK"));
  EXPECT_THAT(callsOf(attribution), Not(Contains("startSDK")));  // waits for consent
  EXPECT_THAT(namesOf(attribution, "sendEvent", "name"), Contains("NewSession"));
  // The developer key stays out of the journal.
  for (const auto& e : attribution) EXPECT_EQ(e.dump().find("isleforge-standin-dev-key"), std::string::npos);

  const auto remote = journal(save_ / "firebase_remote_config.jsonl");
  EXPECT_THAT(callsOf(remote), Contains("activate.completed"));
  const auto remoteCalls = callsOf(remote);
  EXPECT_EQ(std::count(remoteCalls.begin(), remoteCalls.end(), "setDefaults"), 1);

  // Not started without consent: the service drops what it gets.
  const auto ga = journal(save_ / "game_analytics.jsonl");
  EXPECT_THAT(callsOf(ga), Not(Contains("initialize")));
  EXPECT_THAT(namesOf(ga, "newDesignEvent", "eventId"), Contains(::testing::StartsWith("NewSession:1:")));
}

TEST_F(BundledServices, AcceptedConsentStartsAllSevenModulesAndTheWaitingServices) {
  run(true);
  const auto log = eng::log::capturedTexts();
  EXPECT_THAT(eng::log::capturedTexts(eng::LogLevel::Error), IsEmpty());
  EXPECT_THAT(log, Contains("[VORN] All modules are initialized. Module Count: 7"));

  const auto attribution = journal(save_ / "attribution.jsonl");
  EXPECT_THAT(callsOf(attribution), Contains("startSDK"));
  EXPECT_THAT(namesOf(attribution, "log", "tag"), Contains("didReceiveConversionData"));
  const auto ga = journal(save_ / "game_analytics.jsonl");
  EXPECT_THAT(callsOf(ga), Contains("initialize"));
  EXPECT_THAT(namesOf(ga, "newDesignEvent", "eventId"), Contains(::testing::StartsWith("SessionTimeQuit:1:")));
  for (const char* file : {"firebase_app.jsonl", "firebase_analytics.jsonl", "firebase_remote_config.jsonl"})
    EXPECT_FALSE(journal(save_ / file).empty()) << file;
}

}  // namespace
