#pragma once
// The base of every ad provider: the component that talks to one ad
// mediation network for the ad manager. The manager owns exactly one, as a
// child of its own object, and forwards its events to the game.
//
// Events are raised on the main thread only. The string of
// RewardedVideoRewarded and RewardedVideoClicked is the ad's placement; the
// bool of the two ...Closed events is the outcome (true: watched to the end,
// for rewarded ads: rewarded).
#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "sdk/vorn_types.h"

namespace vorn {

class BaseAdProvider : public eng::Component {
 public:
  eng::Event<> Initialized;  // the ad network has started
  eng::Event<bool> RewardedVideoAvailabilityChanged;
  eng::Event<> RewardedVideoOpened;
  eng::Event<bool> RewardedVideoClosed;
  eng::Event<const std::string&> RewardedVideoRewarded;
  eng::Event<const std::string&> RewardedVideoClicked;
  eng::Event<> InterstitialReady;
  eng::Event<> InterstitialLoadFailed;
  eng::Event<> InterstitialOpened;
  eng::Event<bool> InterstitialClosed;
  eng::Event<> InterstitialClicked;
  eng::Event<> BannerLoaded;
  eng::Event<> BannerLoadFailed;
  eng::Event<> BannerClicked;
  eng::Event<> BannerLeftApplication;
  eng::Event<bool> BannerVisibilityChanged;
  eng::Event<const ImpressionData&> ImpressionSuccess;

  virtual void DestroyBanner() = 0;
  virtual void FireInterstitialClosedEvent(bool success) = 0;
  virtual void FireRewardedClosedEvent(bool success) = 0;
  // Starts the ad network; Initialized follows once it has started.
  virtual void Initialize() = 0;
  virtual bool IsInitCompleted() = 0;
  virtual bool IsInterstitialAvailable() = 0;
  virtual bool IsRewardedAvailable() = 0;
  virtual void LoadBanner(const std::string& placement) = 0;
  virtual void LoadInterstitial() = 0;
  // Either callback may be empty.
  virtual void ShowInterstitial(const std::string& placement, InterstitialVideoResult callback) = 0;
  virtual void ShowRewardedVideo(const std::string& placement, RewardedVideoResult callback) = 0;
  virtual void ToggleBanner(bool show) = 0;
};

namespace detail {
// Providers register from static initialisers in their own source files and
// need the base registered first; see base_initializer.h.
bool registerBaseAdProviderType();
inline const bool kBaseAdProviderTypeRegistered = registerBaseAdProviderType();
}  // namespace detail

}  // namespace vorn
