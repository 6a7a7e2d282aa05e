// The ad manager and its provider on the ad mediation stand-in, with
// stepped frames: the module's start after consent, the no-ads setting, the
// show requests and their analytics events, load retries with back-off,
// rewarded outcomes, display failures and the banner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "sdk/ad_manager.h"
#include "sdk/ad_screen.h"
#include "sdk/al_ad_provider.h"
#include "services/ad_mediation.h"
#include "services_fixture.h"
#include "test_modules.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vorn::VornAnalyticsEvent;
using vorn::VornCore;
using K = vorn::VornModuleKey;

namespace {

// Each test builds an SDK from shipped assets and module entries, starts it, lets consent finish
// and steps frames. Show and load calls go from the manager to its provider and on to the
// mediation service, whose answers come back as events and callbacks in later frames. The tests
// read the results from listeners, from the recorded analytics events and from the service's
// journal. Assets, modules and stored settings must be in place before startSdk(), and the manager
// and provider can be looked up only after it. The service is one shared instance, so a change to
// its config reaches the running code.
constexpr const char* kInterstitialUnit = "isleforge-interstitial-android";
constexpr const char* kRewardedUnit = "isleforge-rewarded-android";
constexpr const char* kBannerUnit = "isleforge-banner-android";

// The accessors look the objects up on each call instead of keeping pointers, so they follow
// whatever SDK is running. The casts give null when the module is absent or of another type, and
// provider() and adEvents() go through the looked-up module, so both need a started SDK that has
// it.
class Ads : public ::testing::Test, protected sdkservices::ServicesSdkTest {
 protected:
  // The shipped ad configuration and provider, the ad manager, a recording
  // analytics module and a consent module held until finishConsent().
  void standardSdk() {
    shipped("VornConfigs/AdConfiguration");
    shipped("AdProviders/ALAdProvider");
    shipped("AdProviders/Screens/AdScreen");
    consent();
    module("AdManager", "AdManager");
    module("Analytics", "RecordingAnalytics", R"("key": 2, "finishOnStart": true)");
  }
  // Exact latencies: the network starts, loads fill and ads display one
  // frame after the call; a shown ad stays 1 s.
  void exactLatencies() {
    // A reference to the live config, not a copy, so these values apply to calls made from now on.
    // Each latency pairs a number of frames with a number of seconds.
    svc::AdMediationConfig& c = ads().config();
    c.initLatency = {1, 0.0};
    c.loadLatency = {1, 0.0};
    c.displayLatency = {1, 0.0};
    c.showLatency = {1, 1.0};
  }
  // Started SDK, consent given, network started and both ads loaded.
  void readySdk() {
    standardSdk();
    exactLatencies();
    ASSERT_NE(startSdk(), nullptr);
    finishConsent();
    // The first frame starts the network, which asks for both loads, the second fills them, and
    // the third is spare.
    t.step(3);
    ASSERT_TRUE(VornCore::Instance()->IsModuleFinalized(K::AdManager));
  }

  svc::AdMediation& ads() { return svc::AdMediation::instance(); }
  vorn::AdManager* manager() { return dynamic_cast<vorn::AdManager*>(VornCore::Instance()->module(K::AdManager)); }
  vorn::ALAdProvider* provider() { return dynamic_cast<vorn::ALAdProvider*>(manager()->provider()); }
  sdktest::RecordingAnalytics* analytics() {
    return dynamic_cast<sdktest::RecordingAnalytics*>(VornCore::Instance()->module(K::AnalyticsManager));
  }
  // "<id>" or "<id>(name=value,...)" for each analytics event except sessions.
  std::vector<std::string> adEvents() {
    std::vector<std::string> out;
    for (const VornAnalyticsEvent& e : analytics()->events) {
      // The session event comes from the SDK's own start. Leaving it out lets a test compare the
      // first event or the full list with ad events alone.
      if (e.EventId == "NewSession") continue;
      std::string s = e.EventId;
      // Parameters is optional: an event without it gives the bare id, while a list that is
      // present but empty gives the id followed by "()".
      if (e.Parameters) {
        s += '(';
        for (std::size_t i = 0; i < e.Parameters->size(); ++i)
          s += (i ? "," : "") + (*e.Parameters)[i].first + "=" + (*e.Parameters)[i].second;
        s += ')';
      }
      out.push_back(s);
    }
    return out;
  }
  // Keeps the journal's order. With a start position of 0, rfind can match at the beginning of the
  // string and nowhere else, so this is a starts-with test: "load." finds both load.interstitial
  // and load.rewarded.
  std::vector<std::string> journalCalls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : ads().journal().calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

// ---- module life ----------------------------------------------------------------

TEST_F(Ads, StartsAfterConsentAndFinishesWhenTheNetworkHasStarted) {
  standardSdk();
  exactLatencies();
  ASSERT_NE(startSdk(), nullptr);
  EXPECT_THAT(t.logTexts(), Contains("Found 1 Ad providers: ALAdProvider"));
  ASSERT_NE(provider(), nullptr);
  EXPECT_EQ(provider()->gameObject().parent(), &manager()->gameObject());
  EXPECT_EQ(&VornCore::AdManager(), static_cast<vorn::IAdManager*>(manager()));
  EXPECT_EQ(manager()->Status(), vorn::InitStatus::NotStarted);
  // With a start latency of one frame, five frames would be enough for a network that did not
  // wait.
  t.step(5);
  EXPECT_FALSE(ads().isInitialized()) << "the network must wait for consent";
  EXPECT_THAT(journalCalls("load."), IsEmpty());

  finishConsent();
  // The module starts inside finishConsent(), with no frame between, but stays pending until the
  // network answers one frame later.
  EXPECT_EQ(manager()->Status(), vorn::InitStatus::Pending);
  EXPECT_FALSE(manager()->IsInitalized());
  t.step(1);
  EXPECT_TRUE(manager()->Finalized());
  EXPECT_TRUE(manager()->IsInitalized());
  EXPECT_TRUE(provider()->IsInitCompleted());
  // The list is exact, so it also shows that the rewarded load, which the journal records below,
  // writes no line with this prefix.
  EXPECT_THAT(linesStartingWith("[AppLovin]"),
              ElementsAre("[AppLovin] SDK Initialized", "[AppLovin] Registered to the interstitial events.",
                          std::string("[AppLovin] Loading interstitial. ") + kInterstitialUnit));
  // The load was asked in the same frame in which the network started, so its fill is still one
  // frame away.
  EXPECT_FALSE(manager()->IsInterstitialAvailable());
  t.step(1);
  EXPECT_TRUE(manager()->IsInterstitialAvailable());
  EXPECT_TRUE(manager()->IsRewardedAvailable());
  EXPECT_EQ(ads().journal().entriesOf("setSdkKey").at(0)["given"], true);
  EXPECT_THAT(journalCalls("load."), ElementsAre("load.interstitial", "load.rewarded"));
}

TEST_F(Ads, WithoutAdConfigurationTheModuleNeverFinishes) {
  shipped("AdProviders/ALAdProvider");
  shipped("AdProviders/Screens/AdScreen");
  consent(true);
  module("AdManager", "AdManager");
  ASSERT_NE(startSdk(), nullptr);
  // Consent finishes at once here, so nothing else holds the module back. The long run shows that
  // it stays pending and does not give up or finish late.
  t.step(200);
  const std::string missing =
      "[VORN][ADS] No ad configuration is found in the project. Please create one under the path "
      "\"Resources/VornConfigs\" with the default name.";
  // Errors from other parts of the SDK do not matter here, so the list keeps those with the ad
  // prefix.
  std::vector<std::string> adErrors;
  for (const std::string& e : t.logTexts(eng::LogLevel::Error))
    if (e.rfind("[VORN][ADS]", 0) == 0) adErrors.push_back(e);
  EXPECT_THAT(adErrors, ElementsAre(missing, missing));  // manager, then provider
  EXPECT_EQ(manager()->Status(), vorn::InitStatus::Pending);
  EXPECT_FALSE(provider()->IsInitCompleted());
  EXPECT_FALSE(ads().isInitialized());
  EXPECT_FALSE(manager()->IsInterstitialAvailable());
}

TEST_F(Ads, OnlyTheFirstOfTwoProviderTemplatesIsCreated) {
  standardSdk();
  resource("AdProviders/ZSecondProvider",
           R"({"object": {"name": "ZSecondProvider", "components": [{"type": "ALAdProvider"}]}})");
  // This template has no components, so it is left out of the count: three templates are present,
  // but two providers are found.
  resource("AdProviders/NotAProvider", R"({"object": {"name": "NotAProvider", "components": []}})");
  ASSERT_NE(startSdk(), nullptr);
  EXPECT_THAT(t.logTexts(), Contains("Found 2 Ad providers: ALAdProvider ZSecondProvider"));
  EXPECT_EQ(manager()->gameObject().getComponentsInChildren<vorn::BaseAdProvider>(true).size(), 1u);
  EXPECT_EQ(provider()->gameObject().name, "ALAdProvider");
}

TEST_F(Ads, WithoutAnyProviderEveryShowAnswersAtOnceWithoutAnAd) {
  shipped("VornConfigs/AdConfiguration");
  consent(true);
  module("AdManager", "AdManager");
  ASSERT_NE(startSdk(), nullptr);
  EXPECT_THAT(t.logTexts(), Contains("Found 0 Ad providers:"));
  EXPECT_TRUE(manager()->Finalized());
  std::vector<std::string> got;
  // The listener must be added before the shows, because the answers arrive inside the calls and
  // no frame is stepped. The interstitial passes no callback, so its event is the one sign of the
  // outcome.
  manager()->InterstitialClosed.addListener([&](bool ok) { got.push_back(ok ? "int:true" : "int:false"); });
  manager()->ShowRewardedVideo("chest", [&](bool ok) { got.push_back(ok ? "rew:true" : "rew:false"); });
  manager()->ShowInterstitial("level", nullptr);
  EXPECT_THAT(got, ElementsAre("rew:false", "int:false"));
  EXPECT_FALSE(manager()->IsRewardedAvailable());
  EXPECT_FALSE(manager()->IsInterstitialAvailable());
}

// ---- the no-ads setting -------------------------------------------------------------

struct NoAdsCase {
  const char* name;
  // When false, nothing is written to the preferences and the value below is unused.
  bool stored;
  int value;
};

class NoAds : public Ads, public ::testing::WithParamInterface<NoAdsCase> {};

TEST_P(NoAds, AnyStoredValueSwitchesOffInterstitialsAndBannersButNotRewardedAds) {
  const NoAdsCase& c = GetParam();
  // The setting is read when the module starts, which happens as consent finishes, so it has to be
  // stored before that.
  if (c.stored) t.prefs().setInt(vorn::AdManager::NoAdsPrefKey, c.value);
  standardSdk();
  exactLatencies();
  ASSERT_NE(startSdk(), nullptr);
  EXPECT_FALSE(manager()->NoAdsEnabled()) << "read only at the module start";
  finishConsent();
  t.step(3);
  EXPECT_EQ(manager()->NoAdsEnabled(), c.stored);
  EXPECT_EQ(manager()->IsInterstitialAvailable(), !c.stored);
  EXPECT_TRUE(manager()->IsRewardedAvailable());

  // The banner calls are made in every case. With the setting on they leave no banner state behind
  // in the service.
  manager()->LoadBanner("bottom");
  manager()->ToggleBanner(true);
  const svc::AdMediation::BannerState* banner = ads().banner(kBannerUnit);
  EXPECT_EQ(banner != nullptr, !c.stored);

  std::vector<std::string> closed;
  bool callbackCalled = false;
  manager()->InterstitialClosed.addListener([&](bool ok) { closed.push_back(ok ? "true" : "false"); });
  const std::size_t loadsBefore = journalCalls("load.interstitial").size();
  // An explicit load goes to the network even though an ad is already loaded, so the count grows
  // by one unless the setting blocks it.
  manager()->LoadInterstitial();
  EXPECT_EQ(journalCalls("load.interstitial").size(), loadsBefore + (c.stored ? 0 : 1));
  manager()->ShowInterstitial("level_end", [&](bool) { callbackCalled = true; });
  if (c.stored) {
    EXPECT_THAT(closed, ElementsAre("true")) << "answered at once, nothing shown";
  }
  // A frame lasts 0.02 s, so 80 frames are 1.6 s: enough for the one-frame display delay, the 1 s
  // ad and the reload after it.
  t.step(80);
  EXPECT_FALSE(callbackCalled) << "the caller's callback is never passed on";
  EXPECT_THAT(closed, ElementsAre("true"));
  EXPECT_EQ(journalCalls("show.interstitial").size(), c.stored ? 0u : 1u);

  bool rewarded = false;
  manager()->ShowRewardedVideo("chest", [&](bool ok) { rewarded = ok; });
  t.step(80);
  EXPECT_TRUE(rewarded);

  // With the setting on, not even the attempt is recorded for the interstitial, so the list holds
  // the five rewarded events. Otherwise the four interstitial events come first, which makes nine.
  std::vector<std::string> expected;
  if (!c.stored) {
    expected = {"InterstitialAttempt(placement=level_end)", "InterstitialOpen", "AdImpression", "InterstitialClose"};
  }
  expected.insert(expected.end(), {"RewardedAttempt(placement=chest)", "RewardedOpen", "AdImpression",
                                   "RewardedRewarded(placement=chest)", "RewardedClose"});
  std::vector<std::string> ids;
  for (const std::string& s : adEvents()) {
    // The prefix works because adUnit is the first parameter of an impression. Other impressions
    // are cut to their bare id, since their remaining parameters are not compared here.
    if (s.rfind("AdImpression(adUnit=isleforge-banner", 0) == 0) continue;  // the banner's own impressions
    ids.push_back(s.rfind("AdImpression", 0) == 0 ? "AdImpression" : s);
  }
  EXPECT_EQ(ids, expected);
}

// Zero and a negative number are included to show that the presence of the key decides, not its
// value. The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sdk, NoAds,
                         ::testing::Values(NoAdsCase{"NothingStored", false, 0}, NoAdsCase{"StoredOne", true, 1},
                                           NoAdsCase{"StoredZero", true, 0}, NoAdsCase{"StoredNegative", true, -7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ads, ToggleNoAdsStoresTheKeyAndTurningItOffLastsForThisRunOnly) {
  readySdk();
  manager()->LoadBanner("");
  manager()->ToggleBanner(true);
  t.step(2);
  ASSERT_NE(ads().banner(kBannerUnit), nullptr);
  std::vector<bool> visibility;
  // Added after the banner was made visible, so the list records just the change caused by the
  // setting.
  manager()->BannerVisibilityChanged.addListener([&](bool v) { visibility.push_back(v); });

  manager()->ToggleNoAds(true);
  EXPECT_TRUE(manager()->NoAdsEnabled());
  EXPECT_EQ(t.prefs().getInt(vorn::AdManager::NoAdsPrefKey), 1);
  EXPECT_EQ(ads().banner(kBannerUnit), nullptr) << "the banner goes at once";
  EXPECT_THAT(visibility, ElementsAre(false));
  EXPECT_FALSE(manager()->IsInterstitialAvailable());

  // Turning the setting off clears the running flag but leaves the stored key. Since any stored
  // value counts as on at the module start, the effect ends with this run.
  manager()->ToggleNoAds(false);
  EXPECT_FALSE(manager()->NoAdsEnabled());
  // The interstitial loaded by readySdk() was kept while the setting was on, so it is available
  // again without a new load.
  EXPECT_TRUE(manager()->IsInterstitialAvailable());
  EXPECT_TRUE(t.prefs().hasKey(vorn::AdManager::NoAdsPrefKey)) << "the next start is again without ads";
}

// ---- show requests --------------------------------------------------------------------

TEST_F(Ads, PlacementsReachTheNetworkOnlyWhenGiven) {
  readySdk();
  manager()->ShowRewardedVideo("", nullptr);
  // Each wait of 1.6 s lets the shown ad close and its replacement load. Without it the second
  // interstitial would have no loaded ad to show.
  t.step(80);
  manager()->ShowInterstitial("", nullptr);
  t.step(80);
  manager()->ShowInterstitial("shop", nullptr);
  t.step(80);
  // The two sides treat an empty placement differently: the call to the network leaves the field
  // out, while the attempt event still carries it with an empty value.
  const auto shows = ads().journal().entriesOf("show.interstitial");
  ASSERT_EQ(shows.size(), 2u);
  EXPECT_FALSE(shows[0].contains("placement"));
  EXPECT_EQ(shows[1].value("placement", ""), "shop");
  EXPECT_FALSE(ads().journal().entriesOf("show.rewarded").at(0).contains("placement"));
  const auto events = adEvents();
  EXPECT_EQ(events.front(), "RewardedAttempt(placement=)");
  EXPECT_THAT(events, Contains("InterstitialAttempt(placement=)"));
  EXPECT_THAT(events, Contains("InterstitialAttempt(placement=shop)"));
}

TEST_F(Ads, AnImpressionCarriesTheAdInformationInOrder) {
  readySdk();
  ads().config().revenue = 0.0125;
  manager()->ShowInterstitial("level_end", nullptr);
  t.step(3);
  // Ends up at the last impression recorded. It points into the recorder's own list, so no frame
  // is stepped while it is in use.
  const VornAnalyticsEvent* impression = nullptr;
  for (const VornAnalyticsEvent& e : analytics()->events)
    if (e.EventId == "AdImpression") impression = &e;
  ASSERT_NE(impression, nullptr);
  ASSERT_TRUE(impression->Parameters);
  std::vector<std::string> names;
  for (const auto& [k, v] : *impression->Parameters) names.push_back(k);
  EXPECT_THAT(names, ElementsAre("adUnit", "creativeId", "networkName", "networkPlacement", "placement", "revenue"));
  EXPECT_EQ(*impression->parameter("adUnit"), kInterstitialUnit);
  EXPECT_EQ(*impression->parameter("placement"), "level_end");
  EXPECT_EQ(*impression->parameter("networkName"), "StandInNetwork");
  EXPECT_FALSE(impression->parameter("creativeId")->empty());
}

TEST_F(Ads, ShowingAnInterstitialReloadsItAfterItCloses) {
  readySdk();
  std::vector<std::string> got;
  vorn::ALAdProvider& p = *provider();
  p.InterstitialOpened.addListener([&] { got.push_back("opened"); });
  p.InterstitialClosed.addListener([&](bool ok) { got.push_back(ok ? "closed:true" : "closed:false"); });
  p.ImpressionSuccess.addListener([&](const vorn::ImpressionData&) { got.push_back("impression"); });
  // Called on the provider directly, which does pass the callback on. The manager's own
  // ShowInterstitial does not.
  p.ShowInterstitial("x", [&](bool ok) { got.push_back(ok ? "callback:true" : "callback:false"); });
  EXPECT_FALSE(p.IsInterstitialAvailable()) << "showing consumes the loaded ad";
  t.step(1);
  EXPECT_THAT(got, ElementsAre("opened", "impression"));
  t.stepSeconds(1.0);
  // The closed event is raised before the caller's callback, and both report the same result.
  EXPECT_THAT(got, ElementsAre("opened", "impression", "closed:true", "callback:true"));
  // The reload is asked when the ad closes and fills one frame later.
  t.step(2);
  EXPECT_TRUE(p.IsInterstitialAvailable());
}

TEST_F(Ads, AFailedDisplayReportsFalseAndLoadsANewAd) {
  readySdk();
  // Set after both ads have loaded, so the loads succeed and just the displays fail.
  ads().config().displayFailureRate = 1.0;
  vorn::ALAdProvider& p = *provider();
  std::vector<std::string> got;
  p.InterstitialClosed.addListener([&](bool ok) { got.push_back(ok ? "int-closed:true" : "int-closed:false"); });
  p.RewardedVideoClosed.addListener([&](bool ok) { got.push_back(ok ? "rew-closed:true" : "rew-closed:false"); });
  p.ShowInterstitial("a", [&](bool ok) { got.push_back(ok ? "int-cb:true" : "int-cb:false"); });
  p.ShowRewardedVideo("b", [&](bool ok) { got.push_back(ok ? "rew-cb:true" : "rew-cb:false"); });
  // Counted after both show calls and before the frame in which they fail. The two further loads
  // are therefore the replacements, one for each kind of ad.
  const std::size_t loads = journalCalls("load.").size();
  t.step(1);
  // Each failure is reported in the order of the requests, event first and callback second, and
  // the first failure does not hold up the second ad.
  EXPECT_THAT(got, ElementsAre("int-closed:false", "int-cb:false", "rew-closed:false", "rew-cb:false"));
  EXPECT_EQ(journalCalls("load.").size(), loads + 2);
  t.step(2);
  EXPECT_TRUE(p.IsInterstitialAvailable());
  EXPECT_TRUE(p.IsRewardedAvailable());
}

// ---- rewarded outcomes ------------------------------------------------------------------

TEST_F(Ads, ARewardedAdPaysOnlyWhenWatchedEvenAfterAnEarlierOnePaid) {
  readySdk();
  // The ad now stays open until closeShownAd() ends it, and the argument says whether it was
  // watched to the end.
  ads().config().autoClose = false;
  vorn::ALAdProvider& p = *provider();
  std::vector<std::string> got;
  manager()->RewardedVideoRewarded.addListener([&](const std::string& pl) { got.push_back("rewarded:" + pl); });
  manager()->RewardedVideoClosed.addListener([&](bool ok) { got.push_back(ok ? "closed:true" : "closed:false"); });
  auto cb = [&](bool ok) { got.push_back(ok ? "callback:true" : "callback:false"); };

  manager()->ShowRewardedVideo("chest", cb);
  t.step(1);
  ads().closeShownAd(true);
  // No frame is stepped after the close, so the reward, the closed event and the callback all come
  // inside that call, in this order.
  EXPECT_THAT(got, ElementsAre("rewarded:chest", "closed:true", "callback:true"));
  t.step(2);
  ASSERT_TRUE(p.IsRewardedAvailable());

  got.clear();
  manager()->ShowRewardedVideo("offer", cb);
  t.step(1);
  // The first ad has already paid. If its reward were still remembered, this close would wrongly
  // report true.
  ads().closeShownAd(false);
  EXPECT_THAT(got, ElementsAre("closed:false", "callback:false"));
  EXPECT_THAT(adEvents(), Contains("RewardedRewarded(placement=chest)"));
  EXPECT_THAT(adEvents(), Not(Contains("RewardedRewarded(placement=offer)")));
}

// ---- the ad on screen ------------------------------------------------------------------

struct ScreenCase {
  const char* name;
  bool drawn;  // a front end draws the world
};

class AdOnScreen : public Ads, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(AdOnScreen, APanelCountsDownAndClosesWhenThePlayerOrTheServiceEndsTheAd) {
  const ScreenCase& c = GetParam();
  // An empty callback is enough: it is the presence of a draw callback that makes the ad wait for
  // the player. It is set before the SDK starts.
  if (c.drawn) t.world().setDrawCallback([] {});
  readySdk();
  vorn::AdScreen* screen = provider()->gameObject().getComponentInChildren<vorn::AdScreen>(true);
  ASSERT_NE(screen, nullptr);
  // Changed after the ads have loaded, which is early enough because the length matters when an ad
  // is shown. The countdown below starts from these 3 s.
  ads().config().showLatency = {1, 3.0};
  eng::GameObject* panel = screen->_panel.get();
  ASSERT_NE(panel, nullptr);
  t.step(1);
  EXPECT_FALSE(panel->activeSelf());

  std::optional<bool> outcome;
  manager()->ShowRewardedVideo("chest", [&](bool ok) { outcome = ok; });
  t.step(2);
  ASSERT_TRUE(panel->activeSelf());
  EXPECT_EQ(screen->_titleText->text, "Rewarded ad from StandInNetwork");
  EXPECT_EQ(screen->_countdownText->text, "3");
  eng::Button* close = screen->_closeButton.get();
  EXPECT_FALSE(close->gameObject().activeSelf());
  t.stepSeconds(1.5);
  // About 1.5 s of the 3 s remain and the text reads 2, so a part of a second counts as a whole
  // one.
  EXPECT_EQ(screen->_countdownText->text, "2");
  // Together with the 1.5 s before, this makes 3.1 s, just past the length of the ad.
  t.stepSeconds(1.6);
  if (!c.drawn) {
    // Headless: the ad ends by itself after its length.
    EXPECT_FALSE(ads().shownAd());
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(outcome, std::optional<bool>(true));
    return;
  }
  ASSERT_TRUE(ads().shownAd()) << "in the window the ad waits for the player";
  EXPECT_TRUE(close->gameObject().activeSelf());
  EXPECT_EQ(screen->_countdownText->text, "");
  EXPECT_FALSE(outcome);
  // The click goes to the middle of the button's area on screen, so it also checks that the button
  // can be hit there and not merely that its handler works.
  const glm::vec2 at = close->gameObject().getComponent<eng::RectTransform>()->screenRect().center();
  EXPECT_TRUE(eng::ui::click(t.world(), at));
  // The callback has run inside the click. The panel is checked one frame later.
  EXPECT_EQ(outcome, std::optional<bool>(true));
  t.step(1);
  EXPECT_FALSE(panel->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Sdk, AdOnScreen, ::testing::Values(ScreenCase{"Headless", false}, ScreenCase{"Window", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- load retries -------------------------------------------------------------------------

TEST_F(Ads, RetryDelayDoublesUpTo64Seconds) {
  // The delay is 2 to the power of the attempt, held at 64 from the sixth attempt on. Attempts
  // count from 1, hence the index n - 1.
  const std::vector<double> expected = {2, 4, 8, 16, 32, 64, 64, 64, 64};
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(vorn::ALAdProvider::retryDelay(n), expected[n - 1]) << n;
}

TEST_F(Ads, FailedInterstitialLoadsAreRetriedWithBackOffAndASuccessResetsIt) {
  standardSdk();
  exactLatencies();
  ads().config().fillRate = 0.0;
  ASSERT_NE(startSdk(), nullptr);
  finishConsent();
  t.step(1);  // network started, first load asked
  int failures = 0;
  // Added after the load was asked but before the frame in which it fails, so the first failure is
  // counted too.
  provider()->InterstitialLoadFailed.addListener([&] { ++failures; });
  auto loadLines = [&] { return linesStartingWith("[AppLovin] Loading interstitial.").size(); };
  ASSERT_EQ(loadLines(), 1u);
  t.step(1);  // fails
  EXPECT_EQ(failures, 1);
  // Each retry is asked exactly its delay after the failure before it.
  for (double delay : {2.0, 4.0, 8.0}) {
    const std::size_t before = loadLines();
    // Stops one frame of 0.02 s short of the delay. The single step after it completes the delay,
    // so a retry that came early or late would be noticed.
    t.stepSeconds(delay - 0.02);
    EXPECT_EQ(loadLines(), before) << delay;
    t.step(1);
    EXPECT_EQ(loadLines(), before + 1) << delay;
    t.step(1);  // fails again
  }
  EXPECT_THAT(linesStartingWith("[AppLovin] Interstitial failed."),
              ElementsAre("[AppLovin] Interstitial failed. Attempt: 1, Delay: 2",
                          "[AppLovin] Interstitial failed. Attempt: 2, Delay: 4",
                          "[AppLovin] Interstitial failed. Attempt: 3, Delay: 8",
                          "[AppLovin] Interstitial failed. Attempt: 4, Delay: 16"));
  // Attempt 4 failed last, with a delay of 16 s. Attempts 5, 6, 7 and 8 follow after 16, 32, 64
  // and 64 s, and the extra second covers the frame each load takes to fail.
  t.stepSeconds(16 + 32 + 64 + 64 + 1);
  EXPECT_THAT(linesStartingWith("[AppLovin] Interstitial failed.").back(),
              "[AppLovin] Interstitial failed. Attempt: 8, Delay: 64");
  EXPECT_EQ(provider()->interstitialRetryAttempt(), 8);

  ads().config().fillRate = 1.0;
  // Most of the spare second was already spent waiting for this retry, so 64 s are enough for it
  // to be asked and filled.
  t.stepSeconds(64);
  EXPECT_EQ(provider()->interstitialRetryAttempt(), 0);
  EXPECT_THAT(t.logTexts(), Contains(std::string("[AppLovin] Interstitial loaded. ") + kInterstitialUnit));
  ads().config().fillRate = 0.0;
  provider()->ShowInterstitial("", nullptr);  // consumes it; the reload after it fails
  // The ad closes after about 1 s and its reload fails a frame later. The next retry is due 2 s
  // after that, so the last line is still attempt 1, which shows that the count began again.
  t.stepSeconds(2);
  EXPECT_EQ(linesStartingWith("[AppLovin] Interstitial failed.").back(),
            "[AppLovin] Interstitial failed. Attempt: 1, Delay: 2");
}

TEST_F(Ads, FailedRewardedLoadsAreRetriedAndEachFailureSaysUnavailable) {
  standardSdk();
  exactLatencies();
  ads().config().fillRate = 0.0;
  ASSERT_NE(startSdk(), nullptr);
  std::vector<bool> availability;
  // Added before consent finishes, so that the very first failure is heard.
  manager()->RewardedVideoAvailabilityChanged.addListener([&](bool a) { availability.push_back(a); });
  finishConsent();
  t.step(2);
  EXPECT_THAT(availability, ElementsAre(false));
  // The retries fail at about 2.02 s and 6.04 s, both within these 6.1 s. Each failure reports
  // false again although the availability has not changed.
  t.stepSeconds(2 + 4 + 0.1);  // two retries, each failing a frame after it is asked
  EXPECT_THAT(availability, ElementsAre(false, false, false));
  EXPECT_EQ(provider()->rewardedRetryAttempt(), 3);
  EXPECT_THAT(linesStartingWith("[AppLovin] Rewarded"), IsEmpty());
  ads().config().fillRate = 1.0;
  // The third failure set a delay of 8 s, counted from about 6.04 s. The retry therefore falls
  // within this wait and its fill a frame later.
  t.stepSeconds(8);
  t.step(1);
  EXPECT_THAT(availability, ElementsAre(false, false, false, true));
  EXPECT_EQ(provider()->rewardedRetryAttempt(), 0);
  EXPECT_TRUE(manager()->IsRewardedAvailable());
}

// ---- banner -----------------------------------------------------------------------------------

TEST_F(Ads, ABannerAskedVisibleBeforeItLoadsShowsOnceLoaded) {
  readySdk();
  std::vector<std::string> got;
  manager()->BannerLoaded.addListener([&] { got.push_back("loaded"); });
  manager()->BannerVisibilityChanged.addListener([&](bool v) { got.push_back(v ? "visible" : "hidden"); });
  manager()->LoadBanner("ignored");
  const svc::AdMediation::BannerState* banner = ads().banner(kBannerUnit);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->position, svc::BannerPosition::BottomCenter);
  EXPECT_EQ(banner->extraParameters.at("adaptive_banner"), "false");
  // With components of at most 1, the four can add up to 4 only if each is 1, which is opaque
  // white.
  EXPECT_EQ(banner->background.r + banner->background.g + banner->background.b + banner->background.a, 4.f);
  // The wish to be visible is kept and announced at once, before there is anything to show. That
  // is why "visible" comes before "loaded" in the list below.
  manager()->ToggleBanner(true);
  EXPECT_FALSE(banner->loaded);
  t.step(1);
  banner = ads().banner(kBannerUnit);
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->loaded);
  EXPECT_TRUE(banner->visible);
  EXPECT_THAT(got, ElementsAre("visible", "loaded"));
  t.step(2);
  EXPECT_THAT(adEvents(), Contains(::testing::StartsWith("AdImpression(adUnit=isleforge-banner-android")));

  // Destroying a visible banner also raises the visibility event and clears the wish, so a later
  // banner does not start out visible.
  manager()->DestroyBanner();
  EXPECT_EQ(ads().banner(kBannerUnit), nullptr);
  EXPECT_THAT(got, ElementsAre("visible", "loaded", "hidden"));
  EXPECT_FALSE(provider()->bannerVisibility());
}

TEST_F(Ads, AHiddenBannerStaysHiddenWhenItLoadsAndFailedLoadsAreRetried) {
  readySdk();
  ads().config().fillRate = 0.0;
  int failed = 0;
  manager()->BannerLoadFailed.addListener([&] { ++failed; });
  manager()->LoadBanner("");
  t.step(1);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(provider()->bannerRetryAttempt(), 1);
  ads().config().fillRate = 1.0;
  // The first retry waits 2 s, and the step after it leaves time for the fill.
  t.stepSeconds(2);
  t.step(1);
  const svc::AdMediation::BannerState* banner = ads().banner(kBannerUnit);
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->loaded);
  // ToggleBanner was not called, so loading alone does not make the banner visible.
  EXPECT_FALSE(banner->visible);
  EXPECT_EQ(provider()->bannerRetryAttempt(), 0);
}

}  // namespace
