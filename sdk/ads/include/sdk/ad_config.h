#pragma once
// The ad configuration, a data asset at "VornConfigs/AdConfiguration": the
// keys and ad unit identifiers of the outside ad services. The values exist
// only in the authored asset; code never carries one.
#include <string>

#include "engine/resources.h"

namespace vorn {

class AdConfig : public eng::Asset {
 public:
  static constexpr const char* kPath = "VornConfigs/AdConfiguration";

  const std::string& IronSourceAppKeyIOS() const { return _ironSourceAppKeyIOS; }
  const std::string& IronSourceAppKeyAndroid() const { return _ironSourceAppKeyAndroid; }
  const std::string& AppLovinSdkKey() const { return _appLovinSdkKey; }
  const std::string& AppLovinIntAdUnitAndroid() const { return _appLovinIntAdUnitAndroid; }
  const std::string& AppLovinRewardedAdUnitAndroid() const { return _appLovinRewardedAdUnitAndroid; }
  const std::string& AppLovinBannerAdUnitAndroid() const { return _appLovinBannerAdUnitAndroid; }
  const std::string& AppLovinIntAdUnitIOS() const { return _appLovinIntAdUnitIOS; }
  const std::string& AppLovinRewardedAdUnitIOS() const { return _appLovinRewardedAdUnitIOS; }
  const std::string& AppLovinBannerAdUnitIOS() const { return _appLovinBannerAdUnitIOS; }
  const std::string& GADApplicationIdentifier() const { return _gADApplicationIdentifier; }

  std::string _ironSourceAppKeyIOS;
  std::string _ironSourceAppKeyAndroid;
  std::string _appLovinSdkKey;
  std::string _appLovinIntAdUnitAndroid;
  std::string _appLovinRewardedAdUnitAndroid;
  std::string _appLovinBannerAdUnitAndroid;
  std::string _appLovinIntAdUnitIOS;
  std::string _appLovinRewardedAdUnitIOS;
  std::string _appLovinBannerAdUnitIOS;
  std::string _gADApplicationIdentifier;

  // The error line both the ad manager and the provider log when the asset
  // is missing.
  static void reportMissing();
};

}  // namespace vorn
