#pragma once
// VornCore: the SDK's central component. It lives on the SDK's own root
// object, which survives scene loads. On creation it loads the application
// configuration, creates the modules found under the "Initializers" resource
// folder as its children, finds one manager per service (putting a fallback
// in place of a missing one), initializes the managers, starts every module
// whose dependencies have finished and counts a new session.
//
// Game code reaches the services through the static accessors. They are
// meant to be used once the SDK exists (it is created before the game
// scene); without an instance they answer with process-wide fallbacks
// instead of failing.
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "sdk/app_configuration.h"
#include "sdk/base_initializer.h"
#include "sdk/managers.h"
#include "sdk/vorn_types.h"

namespace vorn {

class VornCore : public eng::Component {
 public:
  // Resource paths the SDK reads.
  static constexpr const char* kAppConfigurationPath = "VornConfigs/AppConfiguration";
  static constexpr const char* kInitializersFolder = "Initializers";
  // The template of the SDK object that Bootstrap() places.
  static constexpr const char* kSdkObjectTemplate = "VornSDK";
  // Preference-store keys.
  static constexpr const char* kSessionCountKey = "vorn-sdk-session-count";
  static constexpr const char* kSessionTimeKey = "vorn-sdk-session-time";

  // The live instance, or none.
  static VornCore* Instance();
  static IUIManager& UIManager();
  static IAnalyticsManager& AnalyticsManager();
  static IAdManager& AdManager();
  // May be none: there is no fallback consent manager.
  static IConsentManager* ConsentManager();
  static IRemoteConfigManager& RemoteConfigManager();

  // Creates the SDK object from the "VornSDK" template (or, if that template
  // is missing, a plain object with a VornCore) at the root of the current
  // world, unless an instance already exists. The bundled island places the
  // SDK object itself, as its first object, so the program never calls this;
  // a scene without one can call it before its other objects start, so that
  // the SDK still starts first.
  static VornCore* Bootstrap();

  // Raised once for each module that finishes, after it is recorded.
  eng::Event<VornModuleKey> ModuleInitialized;

  const VornAppConfiguration* Configuration() const { return _appConfiguration; }
  // Both read and write the preference store on every access.
  int SessionCount() const;
  float TotalSessionTime() const;
  void setTotalSessionTime(float seconds);

  // Whether the module has finished; safe to ask from any thread.
  bool IsModuleFinalized(VornModuleKey moduleKey) const;

  // The registered module under a key, or none.
  BaseInitializer* module(VornModuleKey key) const;
  // Registered keys, in registration order.
  std::vector<VornModuleKey> registeredModules() const;

  void Awake() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

 private:
  // A manager found among the SDK object's components, or a fallback owned
  // here. A found one is reached only while its component is alive.
  template <class I>
  struct ManagerSlot {
    I* ptr = nullptr;
    eng::Ref<eng::Component> component;
    std::unique_ptr<I> fallback;
    I* get() const {
      if (fallback) return fallback.get();
      return component ? ptr : nullptr;
    }
  };

  void RegisterModules();
  void FindManagers();
  template <class I, class Dummy>
  void findManager(ManagerSlot<I>& slot);
  void CheckAndTriggerInitializers();
  void OnModuleInitialized(BaseInitializer& module);
  void setSessionCount(int count);
  float secondsSinceSessionStart() const;
  void logSessionEvent(const char* eventId);

  bool duplicate_ = false;  // a second SDK component, waiting to be removed

  std::vector<std::pair<VornModuleKey, eng::Ref<BaseInitializer>>> _activeInitializers;
  std::vector<std::pair<VornModuleKey, std::vector<VornModuleKey>>> _initializationMap;
  std::vector<std::pair<VornModuleKey, int>> finishListeners_;  // module key -> listener id
  std::set<VornModuleKey> _finalizedInitializers;
  // A module that finishes inside StartInit re-enters the dependency check,
  // so both locks are re-entrant. Order: map, then set; the set's lock is
  // held only to insert or to answer IsModuleFinalized.
  mutable std::recursive_mutex initializationMapLock_;
  mutable std::recursive_mutex finalizedLock_;

  std::vector<IManager*> _activeManagers;  // UI, analytics, ads, consent (may be none), remote config
  const VornAppConfiguration* _appConfiguration = nullptr;
  std::chrono::system_clock::time_point _sessionStartTime{};

  ManagerSlot<IUIManager> _uiManager;
  ManagerSlot<IAnalyticsManager> _analyticsManager;
  ManagerSlot<IAdManager> _adManager;
  ManagerSlot<IConsentManager> _consentManager;
  ManagerSlot<IRemoteConfigManager> _remoteConfigManager;
};

}  // namespace vorn
