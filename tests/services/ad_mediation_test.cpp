// The ad mediation stand-in: start-up, loads with fill rate and latency,
// shows that answer once, rewarded payouts, banners and the state a front end
// draws from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/ad_mediation.h"
#include "services/service_hub.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Records every callback of the three ad kinds as "<kind>.<callback>@<frame>".
class AdMediationTest : public ::testing::Test {
 protected:
  // Every latency is a pair of frames and seconds, and both must have passed. The fixed values
  // here give each callback one exact frame, and the tests below count on that: starting takes 1
  // frame, a load 2, a display 1, and a shown ad stays up for 1.0 s, which is 50 frames of 0.02 s.
  void SetUp() override {
    ads.config().initLatency = {1, 0.0};
    ads.config().loadLatency = {2, 0.0};
    ads.config().displayLatency = {1, 0.0};
    ads.config().showLatency = {1, 1.0};
    listen("interstitial", ads.interstitialCallbacks());
    listen("rewarded", ads.rewardedCallbacks());
    listen("banner", ads.bannerCallbacks());
  }

  // The listeners capture this, so what they hear lands in the fixture's own list. All three kinds
  // share that list, which lets a test check the order of callbacks across kinds as well as within
  // one.
  void listen(const std::string& kind, svc::AdMediation::Callbacks& c) {
    // One generic recorder serves callbacks with different signatures: the trailing pack swallows
    // whatever follows the ad unit. Both kind and what are captured by value because the inner
    // lambda outlives this call.
    auto rec = [this, kind](const char* what) {
      return [this, kind, what](const std::string&, auto&&...) { heard.push_back(kind + "." + what + at()); };
    };
    c.loaded.addListener(rec("loaded"));
    c.loadFailed.addListener(rec("loadFailed"));
    c.displayed.addListener(rec("displayed"));
    c.displayFailed.addListener(rec("displayFailed"));
    c.clicked.addListener(rec("clicked"));
    c.hidden.addListener(rec("hidden"));
    // This callback has a listener of its own because the tests also look at the ad info it
    // carries, which the shared recorder throws away.
    c.revenuePaid.addListener([this, kind](const std::string&, const svc::AdInfo& info) {
      heard.push_back(kind + ".revenuePaid" + at());
      lastRevenue = info;
    });
    c.receivedReward.addListener(rec("receivedReward"));
  }

  std::string at() { return "@" + std::to_string(t.world().time().frameCount); }

  // The start is posted at frame 0 and answered at frame 1, so whatever a test does next happens
  // at frame 1. A load made right after it is therefore answered at frame 3. The ASSERT leaves
  // only this helper when it fails, not the calling test.
  void startSdk() {
    ads.initialize();
    t.step(1);
    ASSERT_TRUE(ads.isInitialized());
  }

  // Members are initialised in the order they are declared, so the world must stay above ads:
  // instance() is then called with a world already in place.
  isletest::TestWorld t;
  svc::AdMediation& ads = svc::AdMediation::instance();
  std::vector<std::string> heard;
  svc::AdInfo lastRevenue;
};

TEST_F(AdMediationTest, LoadBeforeStartFailsAndStartIsAnnouncedOnce) {
  int started = 0;
  ads.sdkInitialized.addListener([&] { ++started; });
  // The refusal arrives at frame 1 and not after the 2 frames of the load latency. It is still
  // delivered through the callback in a later frame, not from inside the call.
  ads.loadInterstitial("int-unit");
  ads.initialize();
  ads.initialize();
  // Three frames are more than the start needs, so a second announcement from the repeated
  // initialize, or a late load answer, would show up in the checks.
  t.step(3);
  EXPECT_EQ(started, 1);
  EXPECT_THAT(heard, ElementsAre("interstitial.loadFailed@1"));
  EXPECT_FALSE(ads.isInterstitialReady("int-unit"));
}

TEST_F(AdMediationTest, LoadAnswersOnceAfterItsLatencyByFillRate) {
  startSdk();
  // A fill rate of 0 makes the load fail for certain and 1 makes it succeed for certain, so chance
  // plays no part. The first load goes out at frame 1 and fails at 3, the second goes out at 3 and
  // is ready at 5 but not at 4.
  ads.config().fillRate = 0.0;
  ads.loadInterstitial("int-unit");
  t.step(2);
  EXPECT_THAT(heard, ElementsAre("interstitial.loadFailed@3"));
  ads.config().fillRate = 1.0;
  ads.loadRewarded("rew-unit");
  t.step(1);
  EXPECT_FALSE(ads.isRewardedReady("rew-unit"));
  t.step(1);
  EXPECT_TRUE(ads.isRewardedReady("rew-unit"));
  EXPECT_FALSE(ads.isInterstitialReady("rew-unit"));  // ad units are per kind
  EXPECT_THAT(heard, ElementsAre("interstitial.loadFailed@3", "rewarded.loaded@5"));
}

TEST_F(AdMediationTest, ShownInterstitialDisplaysPaysRevenueAndClosesAfterShowLatency) {
  ads.config().networkName = "Gull";
  ads.config().revenue = 0.0125;
  startSdk();
  ads.loadInterstitial("int-unit");
  t.step(2);
  ads.showInterstitial("int-unit", "Shop");
  EXPECT_FALSE(ads.isInterstitialReady("int-unit"));  // showing consumes the ad
  t.step(1);
  ASSERT_TRUE(ads.shownAd().has_value());
  EXPECT_EQ(ads.shownAd()->info.placement, "Shop");
  EXPECT_EQ(lastRevenue.networkName, "Gull");
  EXPECT_DOUBLE_EQ(lastRevenue.revenue, 0.0125);
  EXPECT_EQ(lastRevenue.adUnitIdentifier, "int-unit");
  // The ad went up at frame 4, and 1.0 s at 0.02 s a frame is 50 frames, which gives the hidden
  // callback at frame 54.
  t.stepSeconds(1.0);
  EXPECT_FALSE(ads.shownAd().has_value());
  EXPECT_THAT(heard, ElementsAre("interstitial.loaded@3", "interstitial.displayed@4", "interstitial.revenuePaid@4",
                                 "interstitial.hidden@54"));
}

TEST_F(AdMediationTest, ShowWithoutALoadedAdOrWhileAnotherShowsFailsToDisplay) {
  startSdk();
  // Nothing has been loaded yet, so this show fails one display latency later, at frame 2.
  ads.showRewarded("rew-unit");
  t.step(1);
  ads.loadInterstitial("int-unit");
  ads.loadRewarded("rew-unit");
  t.step(2);
  // Both ads are ready at frame 4 and both shows are due at frame 5. They are answered in the
  // order they were asked for: the interstitial goes up and pays first, then the rewarded ad finds
  // the screen taken and fails.
  ads.showInterstitial("int-unit");
  ads.showRewarded("rew-unit");
  t.step(1);
  EXPECT_THAT(heard, ElementsAre("rewarded.displayFailed@2", "interstitial.loaded@4", "rewarded.loaded@4",
                                 "interstitial.displayed@5", "interstitial.revenuePaid@5", "rewarded.displayFailed@5"));
}

TEST_F(AdMediationTest, DisplayFailureRateFailsLoadedAds) {
  ads.config().displayFailureRate = 1.0;
  startSdk();
  ads.loadInterstitial("int-unit");
  t.step(2);
  ads.showInterstitial("int-unit");
  // The failure comes at frame 4. The extra frame shows that no displayed, revenue or hidden
  // callback follows it.
  t.step(2);
  EXPECT_THAT(heard, ElementsAre("interstitial.loaded@3", "interstitial.displayFailed@4"));
  EXPECT_FALSE(ads.shownAd().has_value());
}

struct RewardCase {
  const char* name;
  bool autoClose;
  bool paysReward;    // config, for an ad that closes by itself
  bool watchedToEnd;  // the player's close, when not automatic
  bool expectReward;
};

// Joining the fixture with the parameter interface keeps SetUp and its latencies while adding
// GetParam for the table of cases.
class RewardedClose : public AdMediationTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardedClose, RewardComesBeforeHiddenOnlyWhenEarned) {
  const RewardCase& c = GetParam();
  ads.config().autoClose = c.autoClose;
  ads.config().rewardedPaysReward = c.paysReward;
  startSdk();
  ads.loadRewarded("rew-unit");
  t.step(2);
  ads.showRewarded("rew-unit", "OrderSkipAd");
  t.step(1);
  // The loaded, displayed and revenue callbacks are dropped here, so the checks below see only
  // what closing the ad brings.
  heard.clear();
  if (!c.autoClose) {
    // This is three times the show latency, so an ad that still closed on its own timer would be
    // caught. The checks after closeShownAd run without another step, so the reward and hidden
    // callbacks must come from within that call.
    t.stepSeconds(3.0);
    EXPECT_THAT(heard, IsEmpty()) << "the front end closes it";
    ads.closeShownAd(c.watchedToEnd);
  } else {
    t.stepSeconds(1.0);
  }
  // Only the start of each entry is compared, because the two ways of closing end at different
  // frames.
  if (c.expectReward)
    EXPECT_THAT(
        heard, ElementsAre(::testing::StartsWith("rewarded.receivedReward"), ::testing::StartsWith("rewarded.hidden")));
  else
    EXPECT_THAT(heard, ElementsAre(::testing::StartsWith("rewarded.hidden")));
}

// Two rows set the field that does not apply to their mode against the expected result.
// PlayerClosedEarly has paysReward on and still earns nothing, and PlayerWatched has it off and
// still earns the reward, so the config has no say in a player's close.
INSTANTIATE_TEST_SUITE_P(StandIn, RewardedClose,
                         ::testing::Values(RewardCase{"AutoPays", true, true, false, true},
                                           RewardCase{"AutoSkips", true, false, false, false},
                                           RewardCase{"PlayerWatched", false, false, true, true},
                                           RewardCase{"PlayerClosedEarly", false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdMediationTest, BannerLoadsKeepsItsParametersAndPaysWhenVisible) {
  startSdk();
  // Creating the banner also starts its first load: nothing here calls loadBanner, yet the loaded
  // callback comes 2 frames later, at frame 3. Parameters and visibility can be set before that
  // answer.
  ads.createBanner("ban-unit", svc::BannerPosition::BottomCenter);
  ads.setBannerExtraParameter("ban-unit", "adaptive_banner", "false");
  ads.setBannerBackgroundColor("ban-unit", {1, 1, 1, 1});
  ads.showBanner("ban-unit");
  const svc::AdMediation::BannerState* b = ads.banner("ban-unit");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->loaded);
  EXPECT_TRUE(b->visible);
  EXPECT_EQ(b->extraParameters.at("adaptive_banner"), "false");
  t.step(2);
  EXPECT_TRUE(ads.banner("ban-unit")->loaded);
  // Revenue is paid in the same frame as the load because the banner was already visible by then.
  EXPECT_THAT(heard, ElementsAre("banner.loaded@3", "banner.revenuePaid@3"));
  ads.hideBanner("ban-unit");
  EXPECT_FALSE(ads.banner("ban-unit")->visible);
  // A reload answered after the banner is gone is dropped, not delivered.
  ads.loadBanner("ban-unit");
  ads.destroyBanner("ban-unit");
  t.step(3);
  EXPECT_EQ(ads.banner("ban-unit"), nullptr);
  EXPECT_EQ(heard.size(), 2u);
  // Without a banner a load is refused.
  ads.loadBanner("ban-unit");
  // The world stands at frame 6 after the three steps above. A refused load takes 1 frame, not the
  // 2 of the load latency, hence frame 7.
  t.step(1);
  EXPECT_EQ(heard.back(), "banner.loadFailed@7");
}

TEST_F(AdMediationTest, JournalNamesEveryCallAndCallback) {
  startSdk();
  ads.loadInterstitial("int-unit");
  t.step(2);
  ads.showInterstitial("int-unit");
  t.step(1);
  // The click is reported at once: the last entry carries frame 4, the frame in which the ad went
  // up, with no step in between.
  ads.clickShownAd();
  EXPECT_THAT(ads.journal().calls(), ElementsAre("initialize", "sdkInitialized", "load.interstitial",
                                                 "interstitial.loaded", "show.interstitial", "interstitial.displayed",
                                                 "interstitial.revenuePaid", "interstitial.clicked"));
  EXPECT_EQ(heard.back(), "interstitial.clicked@4");
}

}  // namespace
