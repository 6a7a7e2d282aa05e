/*
 * Registers the ad configuration asset's fields under their string names, so that authored values
 * can reach the members, and holds the error message for a missing asset.
 */
#include "sdk/ad_config.h"

#include "engine/log.h"
#include "engine/registry.h"

namespace vorn {

void AdConfig::reportMissing() {
  eng::log::error(
      "[VORN][ADS] No ad configuration is found in the project. Please create one under the path "
      "\"Resources/VornConfigs\" with the default name.");
}

// Each string names a field of the asset and is separate from the member's C++ name. Renaming a
// member leaves existing assets readable, while changing a string breaks the match with them. A
// new member needs its own line here.
ISLE_ASSET(AdConfig) {
  r.field("_ironSourceAppKeyIOS", &AdConfig::_ironSourceAppKeyIOS);
  r.field("_ironSourceAppKeyAndroid", &AdConfig::_ironSourceAppKeyAndroid);
  r.field("_appLovinSdkKey", &AdConfig::_appLovinSdkKey);
  r.field("_appLovinIntAdUnitAndroid", &AdConfig::_appLovinIntAdUnitAndroid);
  r.field("_appLovinRewardedAdUnitAndroid", &AdConfig::_appLovinRewardedAdUnitAndroid);
  r.field("_appLovinBannerAdUnitAndroid", &AdConfig::_appLovinBannerAdUnitAndroid);
  r.field("_appLovinIntAdUnitIOS", &AdConfig::_appLovinIntAdUnitIOS);
  r.field("_appLovinRewardedAdUnitIOS", &AdConfig::_appLovinRewardedAdUnitIOS);
  r.field("_appLovinBannerAdUnitIOS", &AdConfig::_appLovinBannerAdUnitIOS);
  r.field("_gADApplicationIdentifier", &AdConfig::_gADApplicationIdentifier);
}

}  // namespace vorn
