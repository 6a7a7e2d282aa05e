#include "trade/rewarded_ads.h"

#include <memory>
#include <utility>

#include "engine/log.h"
#include "sdk/vorn_core.h"

namespace game {
namespace {

RewardedAds::Handler& handler() {
  static RewardedAds::Handler h;
  return h;
}

void showThroughAdManager(const std::string& placement, RewardedAds::Result result) {
  vorn::IAdManager& ads = vorn::VornCore::AdManager();
  if (!ads.IsRewardedAvailable()) {
    eng::log::info("Rewarded ad '{}' asked for while none is ready", placement);
    if (result) result(false);
    return;
  }
  // The ad manager may answer more than once (a close after a reward); the
  // caller hears the first answer only.
  auto pending = std::make_shared<RewardedAds::Result>(std::move(result));
  ads.ShowRewardedVideo(placement, [pending](bool success) {
    RewardedAds::Result r = std::exchange(*pending, {});
    if (r) r(success);
  });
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
