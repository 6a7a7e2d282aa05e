// The game's side of advertising on a scripted ad manager: interstitial
// pacing on play time, rewarded offers and their outcomes, the offer panel,
// the rewarded-ad button and the ad chests. The SDK object carries the
// scripted managers, so no ad network or module is involved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/chest_ad.h"
#include "ads/my_ad_manager.h"
#include "ads/object_menu_item_watch_ad.h"
#include "ads/reward_video_button.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "sdk/vorn_core.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace adstest {

// An ad manager whose readiness and outcomes the test decides.
class ScriptedAds : public eng::Component, public vorn::IAdManager {
 public:
  bool rewardedReady = true;
  bool interstitialReady = true;
  std::vector<std::string> rewardedShown;
  std::vector<std::string> interstitialShown;
  vorn::RewardedVideoResult pending;

  void Initialize() override {}
  bool IsInitalized() const override { return true; }
  void Dispose() override {}
  bool IsRewardedAvailable() override { return rewardedReady; }
  void ShowRewardedVideo(const std::string& placement, vorn::RewardedVideoResult callback) override {
    rewardedShown.push_back(placement);
    pending = std::move(callback);
  }
  bool IsInterstitialAvailable() override { return interstitialReady; }
  void ShowInterstitial(const std::string& placement, vorn::InterstitialVideoResult) override {
    interstitialShown.push_back(placement);
    InterstitialClosed.invoke(true);
  }
  bool NoAdsEnabled() override { return false; }
  void ToggleNoAds(bool) override {}
  void LoadInterstitial() override {}
  void LoadBanner(const std::string&) override {}
  void DestroyBanner() override {}
  void ToggleBanner(bool) override {}

  // The network's answer to the rewarded ad on screen.
  void finish(bool earned) {
    vorn::RewardedVideoResult cb = std::exchange(pending, {});
    ASSERT_TRUE(cb) << "no rewarded ad on screen";
    cb(earned);
  }
};

class ScriptedRemote : public eng::Component, public vorn::IRemoteConfigManager {
 public:
  std::map<std::string, float> values;
  void Initialize() override {}
  bool IsInitalized() const override { return true; }
  void Dispose() override {}
  float GetFloat(const std::string& key, float def) override {
    auto it = values.find(key);
    return it == values.end() ? def : it->second;
  }
  std::string GetString(const std::string&, const std::string& def) override { return def; }
  int GetInt(const std::string&, int def) override { return def; }
  bool GetBool(const std::string&, bool def) override { return def; }
  bool HasKey(const std::string& key) override { return values.count(key) > 0; }
  vorn::RemoteConfigMode GetMode() const override { return vorn::RemoteConfigMode::DefaultParameter; }
  void SetMode(vorn::RemoteConfigMode) override {}
};

class RecordedAnalytics : public eng::Component, public vorn::IAnalyticsManager {
 public:
  std::vector<std::string> events;
  void Initialize() override {}
  bool IsInitalized() const override { return true; }
  void Dispose() override {}
  void LogEvent(const vorn::VornAnalyticsEvent& e) override {
    if (e.EventId != "NewSession") events.push_back(e.EventId);
  }
};

ISLE_COMPONENT(ScriptedAds, eng::Component) {}
ISLE_COMPONENT(ScriptedRemote, eng::Component) {}
ISLE_COMPONENT(RecordedAnalytics, eng::Component) {}

}  // namespace adstest

namespace {

using adstest::RecordedAnalytics;
using adstest::ScriptedAds;
using adstest::ScriptedRemote;
using game::ChestAD;
using game::MyAdManager;

// Content with only the items and the spawner the chests need: no SDK
// modules start.
class ContentWithItems {
 public:
  ContentWithItems() : saved_(eng::Resources::contentDir()) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("ads-content-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "resources");
    for (const char* folder : {"Items", "BuildPieces", "Collectibles"})
      fs::copy(fs::path(saved_) / "resources" / folder, dir / "resources" / folder, fs::copy_options::recursive);
    eng::Resources::setContentDir(dir.string());
  }
  ~ContentWithItems() { eng::Resources::setContentDir(saved_); }

 private:
  std::string saved_;
};

// The offer panel as the manager addresses it, and two chests.
constexpr const char* kOffersScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "ADPanel", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, 520], "sizeDelta": [900, 600]}],
     "children": [{"name": "Body", "components": [{"type": "RectTransform"}], "children": [
       {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Reward"}]},
       {"name": "Amount", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "0"}]},
       {"name": "Icon", "components": [{"type": "RectTransform"}], "children": [
         {"name": "Picture", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
       {"name": "Watch", "components": [{"type": "RectTransform"}, {"type": "Image", "color": "#80c060ff"}, {"type": "Button"}, {"type": "RewardVideoButton"}],
        "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Watch", "color": "#ff8040c0"}]}]}]}]}]},
  {"name": "AdManager", "components": [{"type": "MyAdManager"}]},
  {"name": "Bag", "components": [{"type": "InventorySystem", "containers": [
    {"uniqueId": "PlayerGold", "item": "Items/Gold", "amount": 0, "fullAmount": -1},
    {"uniqueId": "PlayerScroll", "item": "Items/Scroll", "amount": 0, "fullAmount": -1},
    {"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 0, "fullAmount": -1}]}]},
  {"name": "GoldChest", "tag": "ADObject", "position": [0, 0, 0], "components": [
    {"type": "CapsuleCollider", "isTrigger": true, "radius": 1, "height": 2, "center": [0, 0.5, 0]},
    {"type": "InventorySystem", "containers": [{"uniqueId": "GoldChestSlot", "item": "Items/Gold", "amount": 1, "fullAmount": 1}]},
    {"type": "ChestAD", "lid": "/GoldChest/Lid", "collectibleSpawnerPrefab": "Collectibles/CollectibleSpawner",
     "rewardResources": [{"inventoryItem": "Items/Gold", "amount": 10}, {"inventoryItem": "Items/Wood", "amount": 3}]}],
   "children": [{"name": "Lid"}]},
  {"name": "WoodChest", "tag": "ADObject", "position": [10, 0, 0], "components": [
    {"type": "CapsuleCollider", "isTrigger": true, "radius": 1, "height": 2},
    {"type": "InventorySystem", "containers": [{"uniqueId": "WoodChestSlot", "item": "Items/Wood", "amount": 1, "fullAmount": 1}]},
    {"type": "ChestAD", "lid": "/WoodChest/Lid", "rewardResources": [{"inventoryItem": "Items/Wood", "amount": 4}]}],
   "children": [{"name": "Lid"}]}
]})";

class AdOffers : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::GameObject* sdk = t.world().createInactive("VornSDK");
    ads = sdk->addComponent<ScriptedAds>();
    remote = sdk->addComponent<ScriptedRemote>();
    analytics = sdk->addComponent<RecordedAnalytics>();
    sdk->addComponent<vorn::VornCore>();
    sdk->setActive(true);
    t.load(kOffersScene);
    bag = t.find("/Bag")->getComponent<game::InventorySystem>();
    game::InventoryUtil::setPlayerInventory(bag);
    t.step(2);
  }
  void TearDown() override { game::InventoryUtil::setPlayerInventory(nullptr); }

  int held(const std::string& id) const {
    for (const auto& c : bag->containers)
      if (c.uniqueId == id) return c.amount;
    return -1;
  }
  float panelY() { return MyAdManager::adPanel()->anchoredPosition.y; }
  ChestAD* chest(const char* path) { return t.find(path)->getComponent<ChestAD>(); }

  ContentWithItems content;
  isletest::TestWorld t;
  ScriptedAds* ads = nullptr;
  ScriptedRemote* remote = nullptr;
  RecordedAnalytics* analytics = nullptr;
  game::InventorySystem* bag = nullptr;
};

// ---- interstitial pacing ----------------------------------------------------------------

// Each row: the remote interval (none: absent), when the first
// interstitial is shown, in seconds of play.
struct PacingCase {
  std::optional<float> remoteInterval;
  double firstAt;
};

class Pacing : public AdOffers, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(Pacing, TheFirstInterstitialComesAfterTheInterval) {
  if (GetParam().remoteInterval) remote->values[MyAdManager::kIntervalKey] = *GetParam().remoteInterval;
  MyAdManager::timePassedSinceLastAD() = 0.f;
  t.stepSeconds(GetParam().firstAt - 0.1);
  EXPECT_THAT(ads->interstitialShown, IsEmpty());
  t.stepSeconds(0.2);
  EXPECT_EQ(ads->interstitialShown.size(), 1u);
  EXPECT_LT(MyAdManager::timePassedSinceLastAD(), 0.2f) << "a shown interstitial restarts the interval";
}

INSTANTIATE_TEST_SUITE_P(Interval, Pacing, ::testing::Values(PacingCase{std::nullopt, 90.0}, PacingCase{30.f, 30.0}));

TEST_F(AdOffers, ADueInterstitialThatIsNotReadyIsRetriedEveryFiveSecondsOfPlay) {
  remote->values[MyAdManager::kIntervalKey] = 30.f;
  ads->interstitialReady = false;
  MyAdManager::timePassedSinceLastAD() = 0.f;
  t.stepSeconds(30.1);
  EXPECT_NEAR(MyAdManager::timePassedSinceLastAD(), 25.1f, 0.05f);
  t.stepSeconds(4.8);
  EXPECT_THAT(ads->interstitialShown, IsEmpty());
  ads->interstitialReady = true;
  t.stepSeconds(0.2);
  EXPECT_EQ(ads->interstitialShown.size(), 1u);
  EXPECT_LT(MyAdManager::timePassedSinceLastAD(), 0.1f);
}

TEST_F(AdOffers, TheTimerStandsStillAtTimeScaleZero) {
  MyAdManager::timePassedSinceLastAD() = 0.f;
  t.stepSeconds(10.0);
  eng::Time::setTimeScale(0.f);
  t.stepSeconds(200.0);
  EXPECT_NEAR(MyAdManager::timePassedSinceLastAD(), 10.f, 0.05f);
  EXPECT_THAT(ads->interstitialShown, IsEmpty());
  eng::Time::setTimeScale(1.f);
}

TEST_F(AdOffers, AnInterstitialCallerHearsTheOutcomeThroughTheClosedEvent) {
  std::vector<bool> heard;
  EXPECT_TRUE(MyAdManager::showInterstitial("Test", [&](bool ok) { heard.push_back(ok); }));
  EXPECT_THAT(heard, ElementsAre(true));
  ads->interstitialReady = false;
  EXPECT_FALSE(MyAdManager::showInterstitial("Test", [&](bool ok) { heard.push_back(ok); }));
  EXPECT_THAT(heard, ElementsAre(true));
}

// ---- rewarded offers ----------------------------------------------------------------------

TEST_F(AdOffers, AnEarnedAdPaysTheOfferOnceResetsTheTimerAndHidesThePanel) {
  int paid = 0, refused = 0;
  MyAdManager::ShowAdPanel("icons/Gold", 25, [&](bool ok) { ok ? ++paid : ++refused; });
  t.stepSeconds(0.6);
  EXPECT_FLOAT_EQ(panelY(), MyAdManager::kPanelShownY);
  EXPECT_EQ(t.find("/Canvas/ADPanel/Body/Amount")->getComponent<eng::Text>()->text, "25");
  EXPECT_EQ(t.find("/Canvas/ADPanel/Body/Icon/Picture")->getComponent<eng::Image>()->sprite, "icons/Gold");
  MyAdManager::timePassedSinceLastAD() = 40.f;
  MyAdManager::showRewarded("Here");
  EXPECT_THAT(ads->rewardedShown, ElementsAre("Here"));
  ads->finish(true);
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(refused, 0);
  EXPECT_FLOAT_EQ(MyAdManager::timePassedSinceLastAD(), 0.f);
  EXPECT_FALSE(MyAdManager::rewardedResultAction());
  t.stepSeconds(0.4);
  EXPECT_FLOAT_EQ(panelY(), MyAdManager::kPanelHiddenY);
}

TEST_F(AdOffers, AnAdClosedEarlyPaysNothingAndLeavesThePanelInPlace) {
  std::vector<bool> heard;
  MyAdManager::ShowAdPanel("icons/Gold", 5, [&](bool ok) { heard.push_back(ok); });
  t.stepSeconds(0.6);
  MyAdManager::showRewarded("Here");
  ads->finish(false);
  EXPECT_THAT(heard, ElementsAre(false));
  t.stepSeconds(0.4);
  EXPECT_FLOAT_EQ(panelY(), MyAdManager::kPanelShownY);
}

TEST_F(AdOffers, WithNoRewardedAdAnInterstitialPlaysInsteadAndNothingIsPaid) {
  ads->rewardedReady = false;
  std::vector<bool> heard;
  MyAdManager::ShowAdPanel("icons/Gold", 5, [&](bool ok) { heard.push_back(ok); });
  MyAdManager::showRewarded("Here");
  EXPECT_THAT(ads->interstitialShown, ElementsAre(""));
  EXPECT_THAT(heard, ElementsAre(false));
  ads->interstitialReady = false;
  MyAdManager::ShowAdPanel("icons/Gold", 5, [&](bool ok) { heard.push_back(ok); });
  MyAdManager::showRewarded("Here");
  EXPECT_THAT(heard, ElementsAre(false, false));
  EXPECT_EQ(ads->interstitialShown.size(), 1u);
  t.stepSeconds(0.4);
  EXPECT_FLOAT_EQ(panelY(), MyAdManager::kPanelHiddenY);
}

TEST_F(AdOffers, OnlyTheLastOfTwoOffersIsPaid) {
  int first = 0, second = 0;
  MyAdManager::ShowAdPanel("icons/Gold", 1, [&](bool) { ++first; });
  MyAdManager::ShowAdPanel("icons/Wood", 2, [&](bool ok) { second += ok; });
  MyAdManager::showRewarded("Here");
  ads->finish(true);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(AdOffers, AnOfferReplacedWhileItsAdPlaysIsNotPaidByThatAd) {
  int first = 0, second = 0;
  MyAdManager::ShowAdPanel("icons/Gold", 1, [&](bool) { ++first; });
  MyAdManager::showRewarded("First");
  MyAdManager::HideADPopup();  // walked out while the ad plays
  MyAdManager::ShowAdPanel("icons/Wood", 2, [&](bool) { ++second; });
  ads->finish(true);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(MyAdManager::rewardedResultAction()) << "the new offer still waits for its own ad";
  // A stray second answer from the network pays nothing either.
  MyAdManager::showRewarded("Second");
  vorn::RewardedVideoResult cb = ads->pending;
  ads->finish(true);
  cb(true);
  EXPECT_EQ(second, 1);
}

TEST_F(AdOffers, ARewardedRequestWhileAnotherAdIsOnItsWayIsRefused) {
  std::vector<bool> heard;
  MyAdManager::setRewardedResultAction([&](bool ok) { heard.push_back(ok); });
  MyAdManager::showRewarded("First");
  MyAdManager::setRewardedResultAction([&](bool ok) { heard.push_back(ok); });
  MyAdManager::showRewarded("Second");
  EXPECT_THAT(ads->rewardedShown, ElementsAre("First"));
  EXPECT_THAT(heard, ElementsAre(false));
  ads->finish(true);
  EXPECT_THAT(heard, ElementsAre(false)) << "the first ad's offer was replaced";
  EXPECT_FALSE(MyAdManager::rewardedInFlight());
}

// ---- the rewarded-ad button ----------------------------------------------------------------

TEST_F(AdOffers, TheButtonIsGreyedWhileNoAdIsReadyAndGetsItsColoursBackExactly) {
  eng::Button* button = t.find("/Canvas/ADPanel/Body/Watch")->getComponent<eng::Button>();
  eng::Text* label = t.find("/Canvas/ADPanel/Body/Watch/Label")->getComponent<eng::Text>();
  const eng::Color authored = label->color;
  EXPECT_TRUE(button->interactable);
  ads->rewardedReady = false;
  game::RewardVideoButton::restartAll();
  t.step(2);
  EXPECT_FALSE(button->interactable);
  EXPECT_FLOAT_EQ(label->color.r, authored.r * 0.5f);
  EXPECT_FLOAT_EQ(label->color.a, 1.f);
  // Switched off and on while unavailable: the recorded colours stay.
  button->gameObject().setActive(false);
  button->gameObject().setActive(true);
  t.stepSeconds(2.0);
  EXPECT_FALSE(button->interactable);
  ads->rewardedReady = true;
  t.stepSeconds(1.1);
  EXPECT_TRUE(button->interactable);
  EXPECT_EQ(label->color, authored);
}

// ---- ad chests ---------------------------------------------------------------------------------

TEST_F(AdOffers, AWatchedChestOfferPaysEveryLineOpensTheChestAndCountsIt) {
  ChestAD* gold = chest("/GoldChest");
  // The chest's own slot holds what its spawner template would drop (the
  // template leaves spawnCount at its default of 1).
  EXPECT_EQ(gold->inventorySystem->containers[0].fullAmount, 1);
  for (int n = 1; n <= 4; ++n) {
    t.prefs().setInt(ChestAD::kGoldCounter, n - 1);
    gold->offer();
    MyAdManager::showRewarded("GoldChest");
    ads->finish(true);
    EXPECT_FALSE(gold->isClosed());
    EXPECT_EQ(gold->trigger->center.y, 1000.f);
    t.stepSeconds(63.0);
    EXPECT_TRUE(gold->isClosed());
  }
  EXPECT_EQ(held("PlayerGold"), 40);
  EXPECT_EQ(held("PlayerWood"), 12);
  EXPECT_EQ(t.prefs().getInt(ChestAD::kGoldCounter), 4);
  EXPECT_EQ(analytics->events.back(), "ADChestsOpenedGold_4");
  EXPECT_EQ(gold->trigger->center, glm::vec3(0.f, 0.5f, 0.f)) << "the authored centre comes back";
}

TEST_F(AdOffers, AnOpenChestCannotBeOfferedAgainBeforeItComesBack) {
  ChestAD* gold = chest("/GoldChest");
  gold->offer();
  MyAdManager::showRewarded("GoldChest");
  ads->finish(true);
  t.stepSeconds(30.0);
  gold->offer();
  EXPECT_FALSE(MyAdManager::rewardedResultAction());
  EXPECT_FLOAT_EQ(gold->transform().localScale.x, 0.f);
  t.stepSeconds(33.2);  // 2.5 s of opening, 60 s away, 0.5 s of growing
  EXPECT_NEAR(gold->transform().localScale.x, 1.3f, 1e-4f);
  EXPECT_EQ(held("PlayerGold"), 10);
}

TEST_F(AdOffers, ARewardNotGrantedLeavesTheChestClosedAndTheCountersAlone) {
  ChestAD* gold = chest("/GoldChest");
  gold->offer();
  MyAdManager::showRewarded("GoldChest");
  ads->finish(false);
  ads->rewardedReady = false;
  ads->interstitialReady = false;
  gold->offer();
  MyAdManager::showRewarded("GoldChest");
  EXPECT_TRUE(gold->isClosed());
  EXPECT_EQ(held("PlayerGold"), 0);
  EXPECT_FALSE(t.prefs().hasKey(ChestAD::kGoldCounter));
  EXPECT_THAT(analytics->events, IsEmpty());
}

TEST_F(AdOffers, AChestOfNeitherGoldNorScrollPaysAndOpensButCountsNothing) {
  ChestAD* wood = chest("/WoodChest");
  wood->offer();
  MyAdManager::showRewarded("WoodChest");
  ads->finish(true);
  EXPECT_EQ(held("PlayerWood"), 4);
  EXPECT_FALSE(wood->isClosed());
  EXPECT_THAT(analytics->events, IsEmpty());
  EXPECT_FALSE(t.prefs().hasKey(ChestAD::kGoldCounter));
  EXPECT_FALSE(t.prefs().hasKey(ChestAD::kScrollCounter));
}

TEST_F(AdOffers, ThePanelsWatchButtonSendsTheChestsName) {
  chest("/GoldChest")->offer();
  t.find("/AdManager")->getComponent<MyAdManager>()->watchPressed();
  EXPECT_THAT(ads->rewardedShown, ElementsAre("GoldChest"));
}

}  // namespace

namespace {

TEST_F(AdOffers, AWatchAdEntryOutsideAnyBuildingSendsBuildingNotFound) {
  t.load(
      R"({"objects": [{"name": "LooseEntry", "components": [{"type": "Button"}, {"type": "ObjectMenuItemWatchAd", "selfButton": "/LooseEntry"}]}]})");
  auto* entry = t.find("/LooseEntry")->getComponent<game::ObjectMenuItemWatchAd>();
  entry->onClick();
  EXPECT_THAT(ads->rewardedShown, ElementsAre("BuildingNotFound"));
}

}  // namespace
