#pragma once
// The manager interfaces game code talks to. Each service is reached through
// VornCore's static accessors; a service without a module is answered by a
// do-nothing fallback (dummy_managers.h), so callers never test for absence
// (except the consent manager, which may be missing).
//
// IManager is a virtual base so that one module implementing several
// interfaces has a single Initialized event.
#include <string>

#include "engine/event.h"
#include "sdk/vorn_types.h"

namespace vorn {

class IManager {
 public:
  virtual ~IManager() = default;
  // First-stage set-up; VornCore calls it once, before any module starts.
  virtual void Initialize() = 0;
  virtual bool IsInitalized() const = 0;
  virtual void Dispose() = 0;
  // Raised by a manager when it is ready.
  eng::Event<> Initialized;
};

class IAnalyticsManager : public virtual IManager {
 public:
  // The event is the caller's: a manager that keeps it keeps a copy. Taken
  // by reference so that a caller sending the same kind of event over and
  // over can reuse one record and its text.
  virtual void LogEvent(const VornAnalyticsEvent& evnt) = 0;
};

class IRemoteConfigManager : public virtual IManager {
 public:
  // Every getter returns defaultValue when the key has no usable value.
  virtual float GetFloat(const std::string& key, float defaultValue) = 0;
  virtual std::string GetString(const std::string& key, const std::string& defaultValue) = 0;
  virtual int GetInt(const std::string& key, int defaultValue) = 0;
  virtual bool GetBool(const std::string& key, bool defaultValue) = 0;
  virtual bool HasKey(const std::string& key) = 0;
  virtual RemoteConfigMode GetMode() const = 0;
  virtual void SetMode(RemoteConfigMode mode) = 0;
};

// The ad events, raised on the main thread. The string of
// RewardedVideoRewarded and RewardedVideoClicked is the ad's placement; the
// bool of the two ...Closed events is the outcome (true: watched to the end,
// for rewarded ads: rewarded). Shared by the ad manager interface and the ad
// providers, whose events the manager passes on.
struct AdEvents {
  eng::Event<bool> RewardedVideoAvailabilityChanged;
  eng::Event<> RewardedVideoOpened;
  eng::Event<bool> RewardedVideoClosed;
  eng::Event<const std::string&> RewardedVideoClicked;
  eng::Event<const std::string&> RewardedVideoRewarded;
  eng::Event<> InterstitialReady;
  eng::Event<> InterstitialLoadFailed;
  eng::Event<> InterstitialOpened;
  eng::Event<bool> InterstitialClosed;
  eng::Event<> InterstitialClicked;
  eng::Event<> BannerLoaded;
  eng::Event<> BannerLoadFailed;
  eng::Event<> BannerClicked;
  eng::Event<> BannerLeftApplication;
  eng::Event<bool> BannerVisibilityChanged;
  eng::Event<const ImpressionData&> ImpressionSuccess;
};

class IAdManager : public virtual IManager, public AdEvents {
 public:
  virtual bool IsRewardedAvailable() = 0;
  // The callback may be empty.
  virtual void ShowRewardedVideo(const std::string& placement, RewardedVideoResult callback) = 0;
  virtual bool IsInterstitialAvailable() = 0;
  virtual void ShowInterstitial(const std::string& placement, InterstitialVideoResult callback) = 0;
  virtual bool NoAdsEnabled() = 0;
  virtual void ToggleNoAds(bool noAds) = 0;
  virtual void LoadInterstitial() = 0;
  virtual void LoadBanner(const std::string& placement) = 0;
  virtual void DestroyBanner() = 0;
  virtual void ToggleBanner(bool show) = 0;
};

class IUIManager : public virtual IManager {
 public:
  virtual void LevelEnd() = 0;
};

class IConsentManager : public virtual IManager {
 public:
  virtual ATTResponseStatus ATTStatus() const = 0;
  eng::Event<ATTResponseStatus> ATTResponse;
};

}  // namespace vorn
