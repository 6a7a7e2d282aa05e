// The bundled island's advertising, played on the stand-in ad network: an
// interstitial once the remote interval has passed, a Gold AD chest opened
// through a rewarded ad, the journals of the stand-ins recording it, and a
// long run with an ad network that never fills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/chest_ad.h"
#include "ads/my_ad_manager.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "sdk/consent_initializer.h"
#include "services/settings.h"
#include "testing/island.h"
#include "testing/journals.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using isletest::callsOf;
using isletest::countOf;
using isletest::journal;

// A save folder holding the stand-ins' settings; their journals land there.
class SaveFolder {
 public:
  explicit SaveFolder(const std::string& tag, const nlohmann::json& settings)
      : dir_(fs::temp_directory_path() / ("isle-ads-" + tag + "-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / svc::kSettingsFileName) << settings.dump();
  }
  ~SaveFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

class BundledAds : public isletest::IslandTest {
 protected:
  void SetUp() override {
    isletest::IslandTest::SetUp();
    svc::setSaveFolder(save.dir());
  }
  void TearDown() override {
    svc::setSaveFolder({});
    isletest::IslandTest::TearDown();
  }
  std::vector<std::string> adCalls() { return callsOf(journal(save.dir() / "ad_mediation.jsonl")); }
  bool press(const std::string& path) {
    eng::GameObject* o = t.find(path);
    if (!o) return false;
    const eng::Rect r = o->getComponent<eng::RectTransform>()->screenRect();
    return eng::ui::click(t.world(), (r.min + r.max) * 0.5f);
  }

  SaveFolder save{"island", {{"remote_config", {{"values", {{"InterstitialInterval", "30"}}}}}}};
};

TEST_F(BundledAds, AnInterstitialComesOnceTheRemoteIntervalHasPassed) {
  ASSERT_NO_FATAL_FAILURE(open(glm::vec3(27.f, -0.4f, 118.f)));
  t.stepSeconds(29.0);
  EXPECT_EQ(countOf(adCalls(), "show.interstitial"), 0);
  t.stepSeconds(2.0);
  EXPECT_EQ(countOf(adCalls(), "show.interstitial"), 1);
  t.stepSeconds(10.0);
  const auto calls = adCalls();
  EXPECT_THAT(calls, Contains("interstitial.displayed"));
  EXPECT_THAT(calls, Contains("interstitial.hidden"));
}

TEST_F(BundledAds, TheGoldADChestOpensThroughARewardedAdAndTheJournalsRecordIt) {
  eng::GameObject* chestObject = nullptr;
  ASSERT_NO_FATAL_FAILURE(open(glm::vec3(27.f, -0.4f, 118.f)));
  chestObject = t.find("/Ads/GoldADChest");
  ASSERT_NE(chestObject, nullptr);
  game::ChestAD* chest = chestObject->getComponent<game::ChestAD>();
  t.stepSeconds(3.0);  // the ad network starts and fills
  const int goldBefore = held("PlayerGold");
  const glm::vec3 at = chestObject->transform().position();
  moveTo(at + glm::vec3(0.f, 0.f, 0.6f));
  t.stepSeconds(1.0);
  EXPECT_FLOAT_EQ(game::MyAdManager::adPanel()->anchoredPosition.y, game::MyAdManager::kPanelShownY);
  ASSERT_TRUE(press("/Ads/AdCanvas/ADPanel/Body/Watch"));
  t.stepSeconds(8.0);  // the ad plays to its end
  EXPECT_EQ(held("PlayerGold"), goldBefore + 10);
  EXPECT_FALSE(chest->isClosed());
  EXPECT_EQ(t.prefs().getInt(game::ChestAD::kGoldCounter), 1);

  const auto calls = adCalls();
  EXPECT_THAT(calls, Contains("show.rewarded"));
  EXPECT_THAT(calls, Contains("rewarded.receivedReward"));
  const auto events = isletest::namesOf(journal(save.dir() / "firebase_analytics.jsonl"), "logEvent", "name");
  EXPECT_THAT(events, Contains("RewardedAttempt"));
  EXPECT_THAT(events, Contains("RewardedRewarded"));
  EXPECT_THAT(events, Contains("ADChestsOpenedGold_1"));
}

// The program as a player starts it, with an ad network that never fills:
// ten minutes of play leave no offer waiting and pay nothing.
TEST(BundledAdsRun, TenMinutesWithoutFillLeaveNoOfferStuckAndPayNothing) {
  eng::log::clearCaptured();
  SaveFolder save("nofill", {{"ad_mediation", {{"fillRate", 0}}}});
  ASSERT_EQ(isletest::runHeadless(save.dir(), 600.0, 3, true, 0.001), 0)
      << ::testing::PrintToString(eng::log::capturedTexts(eng::LogLevel::Error));
  const auto calls = callsOf(journal(save.dir() / "ad_mediation.jsonl"));
  EXPECT_GT(countOf(calls, "rewarded.loadFailed"), 5) << "loads keep being retried";
  EXPECT_EQ(countOf(calls, "show.interstitial"), 0);
  EXPECT_EQ(countOf(calls, "rewarded.receivedReward"), 0);
  EXPECT_THAT(eng::log::capturedTexts(eng::LogLevel::Error), IsEmpty());
}

}  // namespace
