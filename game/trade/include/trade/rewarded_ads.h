#pragma once
// The trade features' one way to ask for a rewarded advertisement.
//
//   game::RewardedAds::show("OrderSkipAd", [self = eng::Ref<OrderItem>(this)](bool ok) {
//     if (OrderItem* slot = self.get()) slot->RewardedResultAction(ok);
//   });
//
// A request goes to the game's ad pacing (MyAdManager): it becomes the offer
// waiting for a rewarded ad and is shown when one is ready; with none ready
// (an interstitial may play in its place) it is answered false at once. The
// result arrives at most once, on the main thread, possibly many frames
// later; an offer replaced meanwhile (the player walked into an ad chest)
// hears nothing. A caller must not capture raw pointers to objects that may
// be gone by then. setHandler replaces the route (tests).
#include <functional>
#include <string>

namespace game {

class RewardedAds {
 public:
  using Result = std::function<void(bool success)>;
  using Handler = std::function<void(const std::string& placement, Result result)>;

  static void show(const std::string& placement, Result result);
  // Replaces the way requests are served; an empty handler restores the
  // route through the game's ad pacing.
  static void setHandler(Handler handler);
};

}  // namespace game
