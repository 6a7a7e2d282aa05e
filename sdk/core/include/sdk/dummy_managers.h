#pragma once
// Fallback managers VornCore puts in place of an absent service. They are
// plain objects, not modules: they never appear in the module registry and
// never raise Initialized. Each says in the log that it stands in.
#include "sdk/managers.h"

namespace vorn {

class DummyUIManager final : public IUIManager {
 public:
  void Initialize() override;  // logs "Dummy UI Manager initialized."
  bool IsInitalized() const override { return false; }
  void Dispose() override {}
  void LevelEnd() override;  // logs "Dummy UI"
};

class DummyAnalyticsManager final : public IAnalyticsManager {
 public:
  void Initialize() override;  // logs "Dummy Analytics Manager Initialized."
  bool IsInitalized() const override { return false; }
  void Dispose() override {}
  // Logs a warning "[Analytics Event]: " + id + ":" + each parameter value.
  void LogEvent(const VornAnalyticsEvent& evnt) override;
};

// Every ad is "available" and succeeds at once, so game flows that wait for
// a reward complete without an ad network.
class DummyAdManager final : public IAdManager {
 public:
  void Initialize() override;  // logs "Dummy Ad Manager Initialization."
  bool IsInitalized() const override { return false; }
  void Dispose() override {}
  bool IsRewardedAvailable() override { return true; }
  void ShowRewardedVideo(const std::string& placement, RewardedVideoResult callback) override;
  bool IsInterstitialAvailable() override { return true; }
  void ShowInterstitial(const std::string& placement, InterstitialVideoResult callback) override;
  bool NoAdsEnabled() override { return false; }
  void ToggleNoAds(bool) override {}
  void LoadInterstitial() override {}
  void LoadBanner(const std::string&) override {}
  void DestroyBanner() override {}
  void ToggleBanner(bool) override {}
};

class DummyRemoteConfigManager final : public IRemoteConfigManager {
 public:
  void Initialize() override {}
  bool IsInitalized() const override { return false; }
  void Dispose() override {}
  float GetFloat(const std::string&, float defaultValue) override { return defaultValue; }
  std::string GetString(const std::string&, const std::string& defaultValue) override { return defaultValue; }
  int GetInt(const std::string&, int defaultValue) override { return defaultValue; }
  bool GetBool(const std::string&, bool defaultValue) override { return defaultValue; }
  bool HasKey(const std::string&) override { return false; }
  RemoteConfigMode GetMode() const override { return RemoteConfigMode::DefaultParameter; }
  void SetMode(RemoteConfigMode) override {}
};

}  // namespace vorn
