/*
 * Creates one ad provider, starts it, and passes calls down to it and its events up to the game.
 * Initialize must come before InitStep: the first creates the provider and connects its events,
 * the second starts its network and waits for its Initialized event. Most requests then go through
 * reachProvider, which logs when there is no provider, and each caller decides what to do without
 * one. The no-ads flag is checked here, before the provider is asked. OnDestroy detaches the
 * listeners, since they refer to this manager.
 */
#include "sdk/ad_manager.h"

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "sdk/template_types.h"
#include "sdk/vorn_core.h"

namespace vorn {
namespace {

VornAnalyticsEvent attempt(const char* id, const std::string& placement) {
  return VornAnalyticsEvent{.EventId = id, .Value = 0.f, .Parameters = VornEventParameters{{"placement", placement}}};
}

// Re-raises every event of `from` on `to`; returns the undo.
template <class... A>
std::function<void()> forward(eng::Event<A...>& from, eng::Event<A...>& to, const eng::Ref<BaseAdProvider>& owner) {
  // The listener holds a reference to the target event, so it must be removed before the manager
  // that owns that event goes away.
  const int id = from.addListener([&to](A... args) { to.invoke(args...); });
  // The source event is a member of the provider. The undo tests the owner handle first because
  // the captured reference would dangle once the provider has been destroyed.
  return [owner, &from, id] {
    if (owner) from.removeListener(id);
  };
}

}  // namespace

void AdManager::Initialize() {
  _adConfiguration = eng::Resources::load<AdConfig>(AdConfig::kPath);
  // A missing configuration is only reported; the provider is still created.
  if (!_adConfiguration) AdConfig::reportMissing();

  std::vector<const eng::Template*> providers;
  for (const eng::Template* tmpl : eng::Resources::loadAllTemplates(kProvidersFolder)) {
    // The check is made on the template itself, so a template without a provider is skipped
    // without being instantiated.
    if (templateComponentType(*tmpl, eng::typeInfoOf<BaseAdProvider>()))
      providers.push_back(tmpl);
    else
      eng::log::warn("[VORN][ADS] Template \"{}\" in \"Resources/{}\" carries no ad provider; skipped.", tmpl->path(),
                     kProvidersFolder);
  }
  std::string line = fmt::format("Found {} Ad providers:", providers.size());
  for (const eng::Template* tmpl : providers) {
    line += ' ';
    line += tmpl->name();
  }
  // The line is passed as an argument and not as the format, so braces in a template's name cannot
  // be taken for placeholders.
  eng::log::info("{}", line);
  if (providers.empty()) {
    eng::log::error("[VORN][ADS] No ad provider template is found under \"Resources/{}\"; no ad can be shown.",
                    kProvidersFolder);
    return;
  }
  eng::World& world = gameObject().world();
  // Only the first match is used, even if the log line above lists several. The copy becomes a
  // child of this object.
  eng::GameObject* copy = world.instantiate(*providers.front(), &gameObject());
  BaseAdProvider* provider = copy ? copy->getComponent<BaseAdProvider>() : nullptr;
  if (!provider) {
    // The engine has already reported why the copy failed.
    if (copy) world.destroyImmediate(copy);
    return;
  }
  // The handle must be set before forwardProviderEvents, which dereferences it and copies it into
  // each undo.
  _provider = provider;
  forwardProviderEvents();
}

void AdManager::forwardProviderEvents() {
  BaseAdProvider& p = *_provider;
  // Assigning replaces the list without running the undos already in it, so this is meant to run
  // once per provider. An event added to AdEvents needs a line here to reach the manager's
  // subscribers.
  unforward_ = {
      forward(p.RewardedVideoAvailabilityChanged, RewardedVideoAvailabilityChanged, _provider),
      forward(p.RewardedVideoOpened, RewardedVideoOpened, _provider),
      forward(p.RewardedVideoClosed, RewardedVideoClosed, _provider),
      forward(p.RewardedVideoRewarded, RewardedVideoRewarded, _provider),
      forward(p.RewardedVideoClicked, RewardedVideoClicked, _provider),
      forward(p.InterstitialReady, InterstitialReady, _provider),
      forward(p.InterstitialLoadFailed, InterstitialLoadFailed, _provider),
      forward(p.InterstitialOpened, InterstitialOpened, _provider),
      forward(p.InterstitialClosed, InterstitialClosed, _provider),
      forward(p.InterstitialClicked, InterstitialClicked, _provider),
      forward(p.BannerLoaded, BannerLoaded, _provider),
      forward(p.BannerLoadFailed, BannerLoadFailed, _provider),
      forward(p.BannerClicked, BannerClicked, _provider),
      forward(p.BannerLeftApplication, BannerLeftApplication, _provider),
      forward(p.BannerVisibilityChanged, BannerVisibilityChanged, _provider),
      forward(p.ImpressionSuccess, ImpressionSuccess, _provider),
  };
}

void AdManager::unforwardProviderEvents() {
  for (auto& undo : unforward_) undo();
  // Clearing the list makes a second call harmless, as each undo runs once.
  unforward_.clear();
}

void AdManager::OnDestroy() {
  unforwardProviderEvents();
  // The manager may be destroyed before the network has started, while this listener, which
  // captures this, is still attached. An id of -1 means that none is attached.
  if (BaseAdProvider* p = _provider.get(); p && readyListener_ >= 0) p->Initialized.removeListener(readyListener_);
  readyListener_ = -1;
}

void AdManager::InitStep() {
  BaseAdProvider* p = _provider.get();
  if (!p) {
    // Nothing could ever make the module ready; finish so that the start-up
    // log does not show it waiting forever.
    eng::log::error("[VORN][ADS] The ad module starts without an ad provider; ads stay off.");
    // The stored choice is read on this path too, so NoAdsEnabled stays correct without a
    // provider. The module finishes, but _isInitialized stays false and Initialized is not raised.
    _noAds = eng::prefs().hasKey(NoAdsPrefKey);
    FinalizeInit();
    return;
  }
  // The listener is attached before the provider starts, so an Initialized raised from inside
  // p->Initialize() is still heard.
  readyListener_ = p->Initialized.addListener([this] { OnProviderInitialized(); });
  p->Initialize();
  _noAds = eng::prefs().hasKey(NoAdsPrefKey);
}

void AdManager::OnProviderInitialized() {
  // Removing the listener makes this a one-time step; a repeated event from the provider would not
  // finish the module again.
  if (BaseAdProvider* p = _provider.get(); p && readyListener_ >= 0) p->Initialized.removeListener(readyListener_);
  readyListener_ = -1;
  // The flag is set before FinalizeInit and the event, so code that runs in response to either
  // already sees the manager as initialised.
  _isInitialized = true;
  FinalizeInit();
  Initialized.invoke();
}

BaseAdProvider* AdManager::reachProvider(const char* operation) {
  BaseAdProvider* p = _provider.get();
  if (!p) eng::log::warn("[VORN][ADS] {}: there is no ad provider.", operation);
  return p;
}

bool AdManager::IsRewardedAvailable() {
  // The handle is read directly and not through reachProvider, so asking for availability without
  // a provider does not fill the log with warnings.
  BaseAdProvider* p = _provider.get();
  return p && p->IsRewardedAvailable();
}

void AdManager::ShowRewardedVideo(const std::string& placement, RewardedVideoResult callback) {
  if (BaseAdProvider* p = reachProvider("ShowRewardedVideo")) {
    p->ShowRewardedVideo(placement, std::move(callback));
  } else {
    // No ad can play: the caller hears at once that there was no reward.
    RewardedVideoClosed.invoke(false);
    // Subscribers of the event hear the failure before the caller's own callback does. With a
    // provider, the callback has been moved into it, and the provider reports the result.
    if (callback) callback(false);
  }
  // The attempt is logged after the request and whether or not a provider exists, so it counts
  // requests, not ads shown.
  VornCore::AnalyticsManager().LogEvent(attempt("RewardedAttempt", placement));
}

bool AdManager::IsInterstitialAvailable() {
  if (_noAds) return false;
  BaseAdProvider* p = _provider.get();
  return p && p->IsInterstitialAvailable();
}

void AdManager::ShowInterstitial(const std::string& placement, InterstitialVideoResult /*callback*/) {
  // The outcome reaches callers through InterstitialClosed only.
  if (BaseAdProvider* p = reachProvider("ShowInterstitial"))
    p->ShowInterstitial(placement, nullptr);
  else
    InterstitialClosed.invoke(false);
  if (!_noAds) VornCore::AnalyticsManager().LogEvent(attempt("InterstitialAttempt", placement));
}

void AdManager::LoadInterstitial() {
  if (_noAds) return;
  if (BaseAdProvider* p = reachProvider("LoadInterstitial")) p->LoadInterstitial();
}

void AdManager::LoadBanner(const std::string& placement) {
  if (_noAds) return;
  if (BaseAdProvider* p = reachProvider("LoadBanner")) p->LoadBanner(placement);
}

void AdManager::DestroyBanner() {
  // There is no no-ads check here, unlike in LoadBanner and ToggleBanner, so a banner can still be
  // removed after ads are switched off.
  if (BaseAdProvider* p = reachProvider("DestroyBanner")) p->DestroyBanner();
}

void AdManager::ToggleBanner(bool show) {
  if (_noAds) return;
  if (BaseAdProvider* p = reachProvider("ToggleBanner")) p->ToggleBanner(show);
}

void AdManager::ToggleNoAds(bool noAds) {
  _noAds = noAds;
  // Turning ads back on changes only the flag. After true and then false, the key is still stored,
  // so InitStep sets _noAds to true again on the next run.
  if (!noAds) return;
  eng::prefs().setInt(NoAdsPrefKey, 1);
  // A banner may already be on screen, and ToggleBanner now ignores calls, so it is removed here.
  // Without a provider, the choice has still been stored.
  if (BaseAdProvider* p = reachProvider("ToggleNoAds")) p->DestroyBanner();
}

// These strings are the names under which the operations can be called, so renaming a method must
// leave its string unchanged for existing callers to find it.
ISLE_COMPONENT(AdManager, BaseInitializer) {
  t.op("LoadInterstitial", &AdManager::LoadInterstitial);
  t.op("DestroyBanner", &AdManager::DestroyBanner);
  t.op("ToggleBanner", &AdManager::ToggleBanner);
  t.op("ToggleNoAds", &AdManager::ToggleNoAds);
  t.op("LoadBanner", &AdManager::LoadBanner);
}

}  // namespace vorn
