#pragma once
// The base of every ad provider: the component that talks to one ad
// mediation network for the ad manager. The manager owns exactly one, as a
// child of its own object, and forwards its events to the game.
//
// Besides the ad events (managers.h) a provider raises Initialized once its
// ad network has started.
#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "sdk/managers.h"
#include "sdk/vorn_types.h"

namespace vorn {

class BaseAdProvider : public eng::Component, public AdEvents {
 public:
  eng::Event<> Initialized;  // the ad network has started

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
