#include "trade/rewarded_ads.h"

#include <memory>
#include <utility>

#include "ads/my_ad_manager.h"

namespace game {
namespace {

RewardedAds::Handler& handler() {
  static RewardedAds::Handler h;
  return h;
}

// The game's ad pacing runs the request: the offer becomes the one waiting
// for a rewarded ad, so a chest offer made meanwhile replaces it and the
// order hears false or nothing, never a reward it did not ask for.
void showThroughAdManager(const std::string& placement, RewardedAds::Result result) {
  // The result is heard at most once whatever the ad network answers.
  auto pending = std::make_shared<RewardedAds::Result>(std::move(result));
  MyAdManager::setRewardedResultAction([pending](bool success) {
    RewardedAds::Result r = std::exchange(*pending, {});
    if (r) r(success);
  });
  MyAdManager::showRewarded(placement);
}

}  // namespace

void RewardedAds::show(const std::string& placement, Result result) {
  if (handler())
    handler()(placement, std::move(result));
  else
    showThroughAdManager(placement, std::move(result));
}

void RewardedAds::setHandler(Handler h) { handler() = std::move(h); }

}  // namespace game
