/*
 * Runs interstitial, rewarded and banner ads through the mediation service and turns its events
 * into the provider's own events, one-shot result callbacks and analytics entries. Initialize
 * loads the configuration, hooks the service's ready event and starts it; that event registers the
 * handlers for each ad kind and requests the first interstitial and rewarded ad. After that, a
 * closed or undisplayable ad triggers the next load, while a failed load schedules a delayed
 * retry. The handlers capture this, so they have to be unhooked in OnDestroy.
 */
#include "sdk/al_ad_provider.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "sdk/vorn_core.h"
#include "services/ad_mediation.h"
#include "services/service_hub.h"

namespace vorn {
namespace {

// The ad unit accessors return references, so their fallback needs static storage; a temporary
// would dangle.
const std::string kNoUnit;

void logEvent(const char* id) {
  VornCore::AnalyticsManager().LogEvent(VornAnalyticsEvent{.EventId = id, .Value = 0.f, .Parameters = std::nullopt});
}

}  // namespace

// Seconds to wait after the given number of failures in a row, doubling up to a cap: 1 gives 2, 3
// gives 8, and 6 or more gives 64.
double ALAdProvider::retryDelay(int failures) { return std::pow(2.0, static_cast<double>(std::min(6, failures))); }

// Falls back to kNoUnit until Initialize has loaded the configuration; the other two accessors do
// the same.
const std::string& ALAdProvider::BannerAdUnit() const {
  return _adConfiguration ? _adConfiguration->AppLovinBannerAdUnitAndroid() : kNoUnit;
}
const std::string& ALAdProvider::InterstitialAdUnit() const {
  return _adConfiguration ? _adConfiguration->AppLovinIntAdUnitAndroid() : kNoUnit;
}
const std::string& ALAdProvider::RewardedAdUnit() const {
  return _adConfiguration ? _adConfiguration->AppLovinRewardedAdUnitAndroid() : kNoUnit;
}

template <class E, class F>
void ALAdProvider::listen(E& event, F&& fn) {
  // Pairs each registration with its own undo step. The step keeps a reference to the event, which
  // belongs to the service, so it may run only while the service exists.
  const int id = event.addListener(std::forward<F>(fn));
  unlisten_.push_back([&event, id] { event.removeListener(id); });
}

void ALAdProvider::OnDestroy() {
  // The service outlives the provider: a completion posted before now must
  // find no listener of ours. Teardown must not create the services.
  if (svc::ServiceHub::find())
    for (auto& undo : unlisten_) undo();
  unlisten_.clear();
  // Pending result callbacks are dropped without being called, so a caller whose ad is still open
  // at teardown gets no result.
  _lastRewardedCallback = nullptr;
  _lastInterstitialCallback = nullptr;
}

void ALAdProvider::Initialize() {
  // Covers both phases: starting_ while the service is coming up, _isInitialized afterwards. A
  // second pass would register the ready listener twice.
  if (starting_ || _isInitialized) return;
  _adConfiguration = eng::Resources::load<AdConfig>(AdConfig::kPath);
  if (!_adConfiguration) {
    AdConfig::reportMissing();
    return;
  }
  // Set only after the configuration was found, so a call that failed for lack of one can be
  // repeated.
  starting_ = true;
  if (_adScreenPrefab) gameObject().world().instantiate(*_adScreenPrefab, &gameObject());
  svc::AdMediation& sdk = svc::AdMediation::instance();
  // Hooked before initialize(), so that a ready event raised during that call is not missed.
  listen(sdk.sdkInitialized, [this] { OnSdkInitialized(); });
  sdk.setVerboseLogging(_debugMode);
  sdk.setSdkKey(_adConfiguration->AppLovinSdkKey());
  sdk.initialize();
}

void ALAdProvider::OnSdkInitialized() {
  starting_ = false;
  // The flag is set before the event goes out, so listeners of Initialized already see a ready
  // provider. They run before the ad handlers are registered and before the first loads are
  // requested.
  _isInitialized = true;
  Initialized.invoke();
  eng::log::info("[AppLovin] SDK Initialized");
  registerInterstitialCallbacks();
  registerRewardedCallbacks();
  registerBannerCallbacks();
}

// ---- interstitials ------------------------------------------------------------

void ALAdProvider::registerInterstitialCallbacks() {
  svc::AdMediation::Callbacks& cb = svc::AdMediation::instance().interstitialCallbacks();
  listen(cb.loaded, [this](const std::string& unit, const svc::AdInfo&) {
    eng::log::info("[AppLovin] Interstitial loaded. {}", unit);
    _interstitialRetryAttempt = 0;
    InterstitialReady.invoke();
  });
  listen(cb.loadFailed, [this](const std::string&, const svc::AdError&) {
    InterstitialLoadFailed.invoke();
    // Counted before the delay is computed, so the first retry waits 2 seconds rather than 1. A
    // successful load sets the count back to 0.
    ++_interstitialRetryAttempt;
    const double delay = retryDelay(_interstitialRetryAttempt);
    eng::log::info("[AppLovin] Interstitial failed. Attempt: {}, Delay: {}", _interstitialRetryAttempt, delay);
    // The string must match the operation name registered at the end of the file; renaming the
    // method alone would break the retry.
    invoke("LoadInterstitial", static_cast<float>(delay));
  });
  eng::log::info("[AppLovin] Registered to the interstitial events.");
  listen(cb.displayed, [this](const std::string&, const svc::AdInfo& info) {
    InterstitialOpened.invoke();
    logEvent("InterstitialOpen");
    // Interstitials log their impression on display, whereas rewarded and banner ads log it when
    // revenuePaid arrives.
    logImpression(info);
  });
  listen(cb.clicked, [this](const std::string&, const svc::AdInfo&) { InterstitialClicked.invoke(); });
  listen(cb.hidden, [this](const std::string&, const svc::AdInfo&) {
    InterstitialClosed.invoke(true);
    // The callback is moved out of the member before it runs. It is thus called at most once, and
    // if it shows another interstitial, the callback stored by that call is not wiped.
    if (InterstitialVideoResult callback = std::exchange(_lastInterstitialCallback, nullptr)) callback(true);
    LoadInterstitial();
    logEvent("InterstitialClose");
  });
  listen(cb.displayFailed, [this](const std::string&, const svc::AdError&, const svc::AdInfo&) {
    // A display failure ends the show just as a close does, but with false, so the waiting caller
    // still gets an answer.
    InterstitialClosed.invoke(false);
    if (InterstitialVideoResult callback = std::exchange(_lastInterstitialCallback, nullptr)) callback(false);
    LoadInterstitial();
  });
  LoadInterstitial();
}

bool ALAdProvider::IsInterstitialAvailable() {
  return _isInitialized && svc::AdMediation::instance().isInterstitialReady(InterstitialAdUnit());
}

void ALAdProvider::LoadInterstitial() {
  eng::log::info("[AppLovin] Loading interstitial. {}", InterstitialAdUnit());
  svc::AdMediation::instance().loadInterstitial(InterstitialAdUnit());
}

void ALAdProvider::ShowInterstitial(const std::string& placement, InterstitialVideoResult callback) {
  // With ads switched off, the caller is told at once that the interstitial succeeded, so game
  // flow that waits for the result goes on. The service is not touched.
  if (VornCore::AdManager().NoAdsEnabled()) {
    InterstitialClosed.invoke(true);
    if (callback) callback(true);
    return;
  }
  // Stored before the show call, because the hidden and displayFailed handlers take the result
  // callback from this member.
  _lastInterstitialCallback = std::move(callback);
  svc::AdMediation& sdk = svc::AdMediation::instance();
  if (placement.empty())
    sdk.showInterstitial(InterstitialAdUnit());
  else
    sdk.showInterstitial(InterstitialAdUnit(), placement);
}

// ---- rewarded ads ---------------------------------------------------------------

void ALAdProvider::registerRewardedCallbacks() {
  svc::AdMediation::Callbacks& cb = svc::AdMediation::instance().rewardedCallbacks();
  listen(cb.loaded, [this](const std::string&, const svc::AdInfo&) {
    // Resets the backoff, so the next failure starts again at a 2 second wait.
    _rewardedRetryAttempt = 0;
    RewardedVideoAvailabilityChanged.invoke(true);
  });
  listen(cb.loadFailed, [this](const std::string&, const svc::AdError&) {
    ++_rewardedRetryAttempt;
    invoke("LoadRewardedAd", static_cast<float>(retryDelay(_rewardedRetryAttempt)));
    RewardedVideoAvailabilityChanged.invoke(false);
  });
  listen(cb.displayed, [this](const std::string&, const svc::AdInfo&) {
    RewardedVideoOpened.invoke();
    logEvent("RewardedOpen");
  });
  listen(cb.clicked,
         [this](const std::string&, const svc::AdInfo& info) { RewardedVideoClicked.invoke(info.placement); });
  listen(cb.revenuePaid, [this](const std::string&, const svc::AdInfo& info) { logImpression(info); });
  listen(cb.hidden, [this](const std::string&, const svc::AdInfo&) {
    // The next ad is requested before the listeners run, so one that asks for another rewarded ad
    // finds the load already under way.
    LoadRewardedAd();
    // Copied first because a listener of RewardedVideoClosed may call ShowRewardedVideo, which
    // clears the member; the callback below still has to receive the result of the ad that just
    // closed.
    const bool rewarded = _lastRewardedVideoRewarded;
    RewardedVideoClosed.invoke(rewarded);
    if (RewardedVideoResult callback = std::exchange(_lastRewardedCallback, nullptr)) callback(rewarded);
    logEvent("RewardedClose");
  });
  listen(cb.displayFailed, [this](const std::string&, const svc::AdError&, const svc::AdInfo&) {
    LoadRewardedAd();
    // Reports false whatever the flag holds, since the ad was never displayed.
    RewardedVideoClosed.invoke(false);
    if (RewardedVideoResult callback = std::exchange(_lastRewardedCallback, nullptr)) callback(false);
  });
  listen(cb.receivedReward, [this](const std::string&, const svc::AdReward&, const svc::AdInfo& info) {
    // Only remembers the reward; the result callback waits for the hidden event, which reads this
    // flag.
    _lastRewardedVideoRewarded = true;
    RewardedVideoRewarded.invoke(info.placement);
    VornCore::AnalyticsManager().LogEvent(VornAnalyticsEvent{
        .EventId = "RewardedRewarded", .Value = 0.f, .Parameters = VornEventParameters{{"placement", info.placement}}});
  });
  LoadRewardedAd();
}

bool ALAdProvider::IsRewardedAvailable() {
  return _isInitialized && svc::AdMediation::instance().isRewardedReady(RewardedAdUnit());
}

void ALAdProvider::LoadRewardedAd() { svc::AdMediation::instance().loadRewarded(RewardedAdUnit()); }

// Unlike ShowInterstitial, this does not consult NoAdsEnabled, so rewarded ads are still requested
// when other ads are switched off.
void ALAdProvider::ShowRewardedVideo(const std::string& placement, RewardedVideoResult callback) {
  _lastRewardedCallback = std::move(callback);
  // Cleared for each show, otherwise a reward earned by the previous ad would count for this one.
  _lastRewardedVideoRewarded = false;
  svc::AdMediation& sdk = svc::AdMediation::instance();
  if (placement.empty())
    sdk.showRewarded(RewardedAdUnit());
  else
    sdk.showRewarded(RewardedAdUnit(), placement);
}

// ---- banner -----------------------------------------------------------------------

void ALAdProvider::registerBannerCallbacks() {
  svc::AdMediation::Callbacks& cb = svc::AdMediation::instance().bannerCallbacks();
  // A banner click has no handling of its own; BannerClicked is never raised.
  listen(cb.clicked, [](const std::string&, const svc::AdInfo&) {});
  listen(cb.loaded, [this](const std::string&, const svc::AdInfo&) {
    BannerLoaded.invoke();
    _bannerRetryAttempt = 0;
    svc::AdMediation& sdk = svc::AdMediation::instance();
    // Applies the last wish recorded by ToggleBanner or DestroyBanner, so a toggle made before the
    // load finished takes effect here, and a reload does not bring back a hidden banner.
    if (_bannerVisibility)
      sdk.showBanner(BannerAdUnit());
    else
      sdk.hideBanner(BannerAdUnit());
  });
  listen(cb.loadFailed, [this](const std::string&, const svc::AdError&) {
    BannerLoadFailed.invoke();
    ++_bannerRetryAttempt;
    invoke("ReloadBanner", static_cast<float>(retryDelay(_bannerRetryAttempt)));
  });
  listen(cb.revenuePaid, [this](const std::string&, const svc::AdInfo& info) { logImpression(info); });
}

void ALAdProvider::LoadBanner(const std::string& /*placement*/) {
  svc::AdMediation& sdk = svc::AdMediation::instance();
  // Creates the banner first and then configures it under the same unit id. Visibility is not
  // decided here but by the loaded handler and ToggleBanner.
  sdk.createBanner(BannerAdUnit(), svc::BannerPosition::BottomCenter);
  sdk.setBannerExtraParameter(BannerAdUnit(), "adaptive_banner", "false");
  sdk.setBannerBackgroundColor(BannerAdUnit(), svc::AdColor{1.f, 1.f, 1.f, 1.f});
}

void ALAdProvider::ReloadBanner() { svc::AdMediation::instance().loadBanner(BannerAdUnit()); }

void ALAdProvider::ToggleBanner(bool show) {
  // Remembered as well as applied, because the loaded handler repeats the choice after every load.
  _bannerVisibility = show;
  svc::AdMediation& sdk = svc::AdMediation::instance();
  if (show)
    sdk.showBanner(BannerAdUnit());
  else
    sdk.hideBanner(BannerAdUnit());
  BannerVisibilityChanged.invoke(show);
}

void ALAdProvider::DestroyBanner() {
  _bannerVisibility = false;
  // A retry left pending by an earlier load failure would otherwise ask the service to load a
  // banner that has just been destroyed.
  cancelInvoke("ReloadBanner");
  svc::AdMediation::instance().destroyBanner(BannerAdUnit());
  BannerVisibilityChanged.invoke(false);
}

// ---- analytics ----------------------------------------------------------------------

void ALAdProvider::logImpression(const svc::AdInfo& info) {
  // Parameters are text, so the revenue is formatted: 0.0125 is sent as "0.0125".
  VornCore::AnalyticsManager().LogEvent(VornAnalyticsEvent{.EventId = "AdImpression",
                                                           .Value = 0.f,
                                                           .Parameters = VornEventParameters{
                                                               {"adUnit", info.adUnitIdentifier},
                                                               {"creativeId", info.creativeIdentifier},
                                                               {"networkName", info.networkName},
                                                               {"networkPlacement", info.networkPlacement},
                                                               {"placement", info.placement},
                                                               {"revenue", fmt::format("{}", info.revenue)},
                                                           }});
  // Listeners receive a default ImpressionData; the ad's details go to analytics only.
  ImpressionSuccess.invoke(ImpressionData{});
}

// The three operations are the targets that invoke and cancelInvoke look up by name for the
// delayed retries.
ISLE_COMPONENT(ALAdProvider, BaseAdProvider) {
  t.field("_debugMode", &ALAdProvider::_debugMode);
  t.field("_adScreenPrefab", &ALAdProvider::_adScreenPrefab);
  t.op("LoadInterstitial", &ALAdProvider::LoadInterstitial);
  t.op("LoadRewardedAd", &ALAdProvider::LoadRewardedAd);
  t.op("ReloadBanner", &ALAdProvider::ReloadBanner);
}

}  // namespace vorn
