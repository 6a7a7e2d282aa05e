#pragma once
// The SDK's ad service: a module (key AdManager, waiting for consent) and the
// IAdManager that game code reaches through VornCore::AdManager().
//
// On creation it loads the ad configuration and creates its one provider from
// the first template in "AdProviders"; the provider does nothing until the
// module starts, which happens only after consent has finished. The module
// finishes when the provider reports that the ad network has started.
//
// The no-ads setting switches interstitials and banners off. Only the
// presence of the stored key counts, whatever its value; ToggleNoAds(false)
// turns ads back on for the rest of the run without deleting the key.
//
// Every ad event of IAdManager is the provider's: a subscriber of the
// manager hears exactly what the provider raises. The outcome of an
// interstitial reaches callers only through InterstitialClosed: the callback
// given to ShowInterstitial is never called.
#include <string>
#include <vector>

#include "engine/handle.h"
#include "sdk/ad_config.h"
#include "sdk/base_ad_provider.h"
#include "sdk/base_initializer.h"
#include "sdk/managers.h"

namespace vorn {

class AdManager : public BaseInitializer, public IAdManager {
 public:
  static constexpr const char* NoAdsPrefKey = "vorn-no-ads";
  static constexpr const char* kProvidersFolder = "AdProviders";

  VornModuleKey ModuleKey() const override { return VornModuleKey::AdManager; }
  std::vector<VornModuleKey> ModuleDependencies() const override { return {VornModuleKey::ConsentInitializer}; }

  // Follows the provider: true once the ad network has started.
  bool IsInitalized() const override { return _isInitialized; }
  void Initialize() override;
  void Dispose() override {}

  bool IsRewardedAvailable() override;
  void ShowRewardedVideo(const std::string& placement, RewardedVideoResult callback) override;
  bool IsInterstitialAvailable() override;
  void ShowInterstitial(const std::string& placement, InterstitialVideoResult callback) override;
  bool NoAdsEnabled() override { return _noAds; }
  void ToggleNoAds(bool noAds) override;
  void LoadInterstitial() override;
  void LoadBanner(const std::string& placement) override;
  void DestroyBanner() override;
  void ToggleBanner(bool show) override;

  // The provider in use, or none when no provider template exists.
  BaseAdProvider* provider() const { return _provider.get(); }
  const AdConfig* configuration() const { return _adConfiguration; }

  void OnDestroy() override;

 protected:
  void InitStep() override;

 private:
  void forwardProviderEvents();
  void unforwardProviderEvents();
  void OnProviderInitialized();
  // The provider, or none after logging once per call that there is none.
  BaseAdProvider* reachProvider(const char* operation);

  bool _isInitialized = false;
  const AdConfig* _adConfiguration = nullptr;
  bool _noAds = false;
  eng::Ref<BaseAdProvider> _provider;
  int readyListener_ = -1;
  std::vector<std::function<void()>> unforward_;
};

}  // namespace vorn
