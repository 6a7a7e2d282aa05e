#pragma once
// The game's side of advertising: interstitials paced on play time, every
// rewarded request of the game, and the reward offer panel ("ADPanel").
//
//   MyAdManager::ShowAdPanel(item->itemSprite, 25, [chest = eng::Ref<ChestAD>(this)](bool earned) { ... });
//   // the panel's watch button calls MyAdManager::showRewarded(placement)
//
// Pacing: each frame the play time since the last ad grows by the scaled
// frame time (it stands still at time scale 0). Once it is past
// "InterstitialInterval" (remote configuration, read every frame, default
// 90 s) an interstitial is asked for; when none is ready the next try comes
// 5 seconds of play later. Any ad shown restarts the interval.
//
// Offers. `rewardedResultAction` is the one offer waiting for a rewarded ad;
// setting it (ShowAdPanel, or a caller before showRewarded) replaces any
// earlier one and hiding the panel drops it. The state is the world's: one
// run of the game is one world, and a scene load keeps it.
//
// A reward is paid when the ad network says the ad was earned, exactly once,
// and only to the offer that asked for that ad while it is still the current
// offer: an offer replaced or dropped while its ad plays hears nothing (its
// owner has moved on), and a second request while an ad is on its way is
// refused with false instead of sharing the first one's outcome.
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/handle.h"

namespace eng {
class RectTransform;
class Text;
class Image;
}  // namespace eng

namespace game {

class MyAdManager : public eng::Component {
 public:
  using Result = std::function<void(bool)>;

  static constexpr const char* kIntervalKey = "InterstitialInterval";
  static constexpr float kDefaultInterval = 90.f;
  static constexpr float kRetrySeconds = 5.f;
  static constexpr const char* kPanelName = "ADPanel";
  static constexpr float kPanelShownY = -1800.f;
  static constexpr float kPanelHiddenY = 520.f;

  // Authored: the placement sent with a chest offer's ad when the panel's
  // watch button is pressed and the offer named none.
  std::string defaultPlacement = "ADPanel";

  // ---- the shared state ------------------------------------------------------
  static Result& interstitialResultAction();
  // Read-only view of the waiting offer; set it with setRewardedResultAction
  // so the ad asked for next is tied to it.
  static const Result& rewardedResultAction();
  static void setRewardedResultAction(Result action);
  static float& timePassedSinceLastAD();
  // The panel found before the first frame (the object "ADPanel"), or none.
  static eng::RectTransform* adPanel();
  // The interval in force: "InterstitialInterval" from remote configuration.
  static float ADCD();
  // Whether a rewarded ad asked for is still waiting for its outcome.
  static bool rewardedInFlight();

  // ---- operations ------------------------------------------------------------
  static bool showInterstitial(const std::string& placement, Result result);
  // Runs a rewarded offer for the current rewardedResultAction.
  static void showRewarded(const std::string& placement);
  // Sets the offer and slides the panel in with its icon and amount. The
  // placement is what the watch button sends (empty: defaultPlacement).
  static void ShowAdPanel(const std::string& iconSprite, int amount, Result resultAction,
                          const std::string& placement = {});
  // Slides the panel out and drops the pending offer.
  static void HideADPopup();
  static void OnInterstitialClosed(bool obj);

  // The panel's watch button (authored event).
  void watchPressed();
  // The panel's close button (authored event).
  void closePressed();

  void Initialize();
  void RegisterToEvents();
  void UnregisterFromEvents();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  int closedListener_ = -1;
  eng::Ref<eng::Component> subscribedTo_;
};

}  // namespace game
