#pragma once
// The trade features' one way to ask for a rewarded advertisement.
//
//   game::RewardedAds::show("OrderSkipAd", [self = eng::Ref<OrderItem>(this)](bool ok) {
//     if (OrderItem* slot = self.get()) slot->RewardedResultAction(ok);
//   });
//
// Until the game's ad pacing takes the requests over (setHandler), a request
// goes straight to the SDK's ad manager: shown when a rewarded ad is ready,
// answered false at once when none is. The result arrives exactly once, on
// the main thread, possibly many frames later: a caller must not capture
// raw pointers to objects that may be gone by then.
#include <functional>
#include <string>

namespace game {

class RewardedAds {
 public:
  using Result = std::function<void(bool success)>;
  using Handler = std::function<void(const std::string& placement, Result result)>;

  static void show(const std::string& placement, Result result);
  // Replaces the way requests are served; an empty handler restores the
  // direct route to the ad manager.
  static void setHandler(Handler handler);
};

}  // namespace game
