#pragma once
// Start-up modules of the outside analytics services: Firebase (app,
// analytics, crash reporting), the attribution service and GameAnalytics.
// Keys and ids come from the authored attribution configuration asset.
#include <string>
#include <vector>

#include "engine/resources.h"
#include "engine/routine.h"
#include "sdk/base_initializer.h"
#include "services/attribution.h"

namespace vorn {

// The data asset at "VornConfigs/AttributionConfiguration".
class AttributionConfiguration : public eng::Asset {
 public:
  const std::string& AppsFlyerAppIDIOS() const { return _appsFlyerAppIDIOS; }
  const std::string& AppsFlyerAppIDAndroid() const { return _appsFlyerAppIDAndroid; }
  const std::string& AppsFlyerDevKey() const { return _appsFlyerDevKey; }
  bool IsDebug() const { return _isDebug; }
  bool GetConversionData() const { return _getConversionData; }

  std::string _appsFlyerAppIDIOS;
  std::string _appsFlyerAppIDAndroid;
  std::string _appsFlyerDevKey;
  bool _isDebug = false;
  bool _getConversionData = false;
};

// Checks the Firebase dependencies and reports whether crash reporting is on.
// Finishes when the check completes, whatever its outcome: the Firebase
// analytics provider then stops caching.
class FirebaseInitializer : public BaseInitializer {
 public:
  VornModuleKey ModuleKey() const override { return VornModuleKey::FirebaseWrapper; }
  std::vector<VornModuleKey> ModuleDependencies() const override { return {}; }

 protected:
  void InitStep() override;
};

// Starts GameAnalytics once consent has finished.
class GAInitializer : public BaseInitializer {
 public:
  VornModuleKey ModuleKey() const override { return VornModuleKey::GameAnalyticsWrapper; }
  std::vector<VornModuleKey> ModuleDependencies() const override { return {VornModuleKey::ConsentInitializer}; }

 protected:
  void InitStep() override;
};

// Initialises the attribution service at once and starts it when consent has
// finished (it waits by itself, so it declares no dependency).
class AFInitializer : public BaseInitializer, public svc::ConversionListener {
 public:
  static constexpr const char* kConfigurationPath = "VornConfigs/AttributionConfiguration";

  VornModuleKey ModuleKey() const override { return VornModuleKey::AppsFlyerWrapper; }
  std::vector<VornModuleKey> ModuleDependencies() const override { return {}; }

  void OnDestroy() override;

  void onConversionDataSuccess(const std::string& conversionData) override;
  void onConversionDataFail(const std::string& error) override;
  void onAppOpenAttribution(const std::string& attributionData) override;
  void onAppOpenAttributionFailure(const std::string& error) override;

  // Used only when no attribution configuration exists.
  std::string devKey;
  std::string appID;
  std::string UWPAppID;
  bool isDebug = false;
  bool getConversionData = false;

 protected:
  void InitStep() override;

 private:
  eng::Routine WaitForConsent();

  const AttributionConfiguration* _attribConfiguration = nullptr;
};

}  // namespace vorn
