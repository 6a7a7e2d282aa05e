#pragma once
// The ad provider on the ad mediation service. It starts the service with
// the SDK key of the ad configuration, keeps one interstitial and one
// rewarded ad loaded at all times (a shown ad is replaced as soon as it
// closes or fails to display; a failed load is retried after 2^min(6, n)
// seconds, n being the failures of that kind in a row), shows them on
// request, runs an optional bottom banner, turns the service's callbacks
// into the provider events and logs the ad analytics events.
//
// The service answers on the main thread, once per load and once per show.
// Retries are delayed calls on game time, like every other delay of the
// system.
#include <functional>
#include <string>
#include <vector>

#include "engine/resources.h"
#include "sdk/ad_config.h"
#include "sdk/base_ad_provider.h"

namespace svc {
struct AdInfo;
}

namespace vorn {

class ALAdProvider : public BaseAdProvider {
 public:
  bool _debugMode = false;  // verbose logging of the mediation service
  // The full-screen panel of an ad on screen (authored; may be none),
  // created as a child when the provider starts.
  const eng::Template* _adScreenPrefab = nullptr;

  // Seconds before the next load after the n-th failure of a kind in a row.
  static double retryDelay(int failures);

  void DestroyBanner() override;
  void FireInterstitialClosedEvent(bool success) override { InterstitialClosed.invoke(success); }
  void FireRewardedClosedEvent(bool success) override { RewardedVideoClosed.invoke(success); }
  void Initialize() override;
  bool IsInitCompleted() override { return _isInitialized; }
  bool IsInterstitialAvailable() override;
  bool IsRewardedAvailable() override;
  void LoadBanner(const std::string& placement) override;
  void LoadInterstitial() override;
  void ShowInterstitial(const std::string& placement, InterstitialVideoResult callback) override;
  void ShowRewardedVideo(const std::string& placement, RewardedVideoResult callback) override;
  void ToggleBanner(bool show) override;

  // Asks the service for a new rewarded ad, and for the banner again; the
  // delayed retries call these by name.
  void LoadRewardedAd();
  void ReloadBanner();

  int interstitialRetryAttempt() const { return _interstitialRetryAttempt; }
  int rewardedRetryAttempt() const { return _rewardedRetryAttempt; }
  int bannerRetryAttempt() const { return _bannerRetryAttempt; }
  bool bannerVisibility() const { return _bannerVisibility; }

  void OnDestroy() override;

 private:
  const std::string& BannerAdUnit() const;
  const std::string& InterstitialAdUnit() const;
  const std::string& RewardedAdUnit() const;

  void OnSdkInitialized();
  void registerInterstitialCallbacks();
  void registerRewardedCallbacks();
  void registerBannerCallbacks();
  void logImpression(const svc::AdInfo& info);
  template <class E, class F>
  void listen(E& event, F&& fn);

  const AdConfig* _adConfiguration = nullptr;
  bool _isInitialized = false;
  int _interstitialRetryAttempt = 0;
  int _rewardedRetryAttempt = 0;
  int _bannerRetryAttempt = 0;
  RewardedVideoResult _lastRewardedCallback;
  InterstitialVideoResult _lastInterstitialCallback;
  bool _lastRewardedVideoRewarded = false;
  bool _bannerVisibility = false;

  bool starting_ = false;
  // Removes each listener this provider put on the service.
  std::vector<std::function<void()>> unlisten_;
};

}  // namespace vorn
