/*
 * Runs the SDK's central object: it starts modules in dependency order, hands out managers and
 * keeps the session count and time. Awake claims the instance, creates the modules from templates,
 * finds the managers, initializes them and then starts each module whose waiting list is empty. A
 * finishing module comes back through OnModuleInitialized, which shortens the waiting lists and
 * checks again until the finished count equals the registered count. The static accessors read the
 * live instance and fall back to a dummy, except for consent.
 */
#include "sdk/vorn_core.h"

#include <climits>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "engine/world_instance.h"
#include "sdk/dummy_managers.h"
#include "sdk/template_types.h"

namespace vorn {
namespace {

// The live instance. Kept as a handle so that a destroyed one reads as none;
// cleared by its OnDestroy so no later world can resolve it.
// Answers when no SDK object exists (game code run without one, tools).
template <class D>
D& processFallback() {
  // One object per dummy type, built on first use and shared by later calls, so the references
  // handed out stay valid until the process ends.
  static D d;
  return d;
}

}  // namespace

// ---- static accessors -------------------------------------------------------
VornCore* VornCore::Instance() { return eng::WorldInstance<VornCore>::get(); }

IUIManager& VornCore::UIManager() {
  VornCore* c = Instance();
  // The slot can be empty even when a core exists, since Awake registers modules before it fills
  // the slots; the process-wide dummy answers then.
  IUIManager* m = c ? c->_uiManager.get() : nullptr;
  return m ? *m : processFallback<DummyUIManager>();
}

IAnalyticsManager& VornCore::AnalyticsManager() {
  VornCore* c = Instance();
  IAnalyticsManager* m = c ? c->_analyticsManager.get() : nullptr;
  return m ? *m : processFallback<DummyAnalyticsManager>();
}

IAdManager& VornCore::AdManager() {
  VornCore* c = Instance();
  IAdManager* m = c ? c->_adManager.get() : nullptr;
  return m ? *m : processFallback<DummyAdManager>();
}

// The one accessor without a dummy behind it: callers must handle null, both without a core and
// with a core that found no consent manager.
IConsentManager* VornCore::ConsentManager() {
  VornCore* c = Instance();
  return c ? c->_consentManager.get() : nullptr;
}

IRemoteConfigManager& VornCore::RemoteConfigManager() {
  VornCore* c = Instance();
  IRemoteConfigManager* m = c ? c->_remoteConfigManager.get() : nullptr;
  return m ? *m : processFallback<DummyRemoteConfigManager>();
}

VornCore* VornCore::Bootstrap() {
  if (VornCore* c = Instance()) return c;
  eng::World& world = eng::World::get();
  eng::GameObject* o = nullptr;
  if (const eng::Template* t = eng::Resources::loadTemplate(kSdkObjectTemplate)) o = world.instantiate(*t);
  // Asked again because a template that carries VornCore has claimed the instance by now. One that
  // lacks it leaves the instance empty, and the component is added to the object it made.
  if (!Instance()) {
    if (!o) {
      eng::log::error("[VORN][CORE] No SDK object template is found at \"Resources/{}\"; starting a bare SDK object.",
                      kSdkObjectTemplate);
      o = world.createObject(kSdkObjectTemplate);
    }
    o->addComponent<VornCore>();
  }
  return Instance();
}

// ---- persistent values ------------------------------------------------------
int VornCore::SessionCount() const { return eng::prefs().getInt(kSessionCountKey, 0); }
void VornCore::setSessionCount(int count) { eng::prefs().setInt(kSessionCountKey, count); }
float VornCore::TotalSessionTime() const { return eng::prefs().getFloat(kSessionTimeKey, 0.f); }
void VornCore::setTotalSessionTime(float seconds) { eng::prefs().setFloat(kSessionTimeKey, seconds); }

bool VornCore::IsModuleFinalized(VornModuleKey moduleKey) const {
  std::lock_guard lock(finalizedLock_);
  return _finalizedInitializers.count(moduleKey) != 0;
}

// Searches in registration order and returns null for a key that no module holds; RegisterModules
// relies on that null to detect duplicates.
BaseInitializer* VornCore::module(VornModuleKey key) const {
  for (const auto& [k, m] : _activeInitializers)
    if (k == key) return m.get();
  return nullptr;
}

std::vector<VornModuleKey> VornCore::registeredModules() const {
  std::vector<VornModuleKey> out;
  for (const auto& [k, m] : _activeInitializers) out.push_back(k);
  return out;
}

// ---- creation ---------------------------------------------------------------
void VornCore::Awake() {
  if (!eng::WorldInstance<VornCore>::claim(*this)) {
    // The first SDK object stays the only one. Removal waits for the end of
    // the frame (the engine is still walking this object's components); until
    // then this component does nothing.
    duplicate_ = true;
    gameObject().world().destroy(this);
    return;
  }
  gameObject().dontDestroyOnLoad();

  // A missing configuration is reported but does not stop the start-up, so _appConfiguration may
  // stay null afterwards.
  _appConfiguration = eng::Resources::load<VornAppConfiguration>(kAppConfigurationPath);
  if (!_appConfiguration)
    eng::log::error(
        "[VORN][CORE] No app configuration is found in the project. Please create one under the path "
        "\"Resources/VornConfigs\" with the default name.");

  {
    std::lock_guard lock(finalizedLock_);
    _finalizedInitializers.clear();
  }
  // Must come before FindManagers: the modules become children of this object, and a module such
  // as RemoteConfigManager is itself the manager that the search has to find.
  RegisterModules();
  FindManagers();
  // Managers are initialized before any module starts, because a start step may need what
  // Initialize prepared; RemoteConfigManager sends the defaults it collected there. The consent
  // entry is null when none was found.
  for (IManager* m : _activeManagers)
    if (m) m->Initialize();
  CheckAndTriggerInitializers();

  // A count at the limit stays there rather than wrapping negative.
  if (const int count = SessionCount(); count < INT_MAX) setSessionCount(count + 1);
  // Logged after the count was raised, so a first session with nothing stored reports 1. The
  // session time is the total stored by earlier sessions, as this one has added nothing yet.
  AnalyticsManager().LogEvent(
      VornAnalyticsEvent{.EventId = "NewSession",
                         .Value = 0.f,
                         .Parameters = VornEventParameters{{"sessionCount", std::to_string(SessionCount())},
                                                           {"sessionTime", decimalText(TotalSessionTime())}}});
  _sessionStartTime = gameObject().world().clock().now();
}

void VornCore::OnDestroy() {
  // What is left here belongs to modules that started but have not finished. Their listeners
  // capture this object and must not outlive it.
  for (const auto& [key, id] : finishListeners_)
    if (BaseInitializer* m = module(key)) m->ModuleInitialized.removeListener(id);
  finishListeners_.clear();
  eng::WorldInstance<VornCore>::release(*this);
}

void VornCore::RegisterModules() {
  std::lock_guard lock(initializationMapLock_);
  _activeInitializers.clear();
  _initializationMap.clear();
  eng::World& world = gameObject().world();
  for (const eng::Template* tmpl : eng::Resources::loadAllTemplates(kInitializersFolder)) {
    // The type is read from the template's data first, so a template without an initializer is
    // skipped before any object is created.
    const eng::TypeInfo* type = templateComponentType(*tmpl, eng::typeInfoOf<BaseInitializer>());
    if (!type) {
      eng::log::warn("[VORN][CORE] Template \"{}\" in \"Resources/{}\" carries no initializer component; skipped.",
                     tmpl->path(), kInitializersFolder);
      continue;
    }
    eng::log::info("[CORE] Found initializer: {} ({})", tmpl->name(), fullTypeName(type->cppType));
    eng::GameObject* copy = world.instantiate(*tmpl, &gameObject());
    BaseInitializer* init = copy ? copy->getComponent<BaseInitializer>() : nullptr;
    if (!init) {
      // The engine has already reported why the copy failed.
      if (copy) world.destroyImmediate(copy);
      continue;
    }
    const VornModuleKey key = init->ModuleKey();
    if (module(key)) {
      eng::log::error(
          "[VORN][CORE] Initializer \"{}\" registers module key {}, which \"{}\" already holds. Each key can be "
          "registered once; module registration stops here. Remove one of the two templates from \"Resources/{}\".",
          tmpl->name(), toString(key), module(key)->gameObject().name, kInitializersFolder);
      // Removed at once rather than at the end of the frame, because FindManagers searches the
      // children next and would still meet this rejected copy.
      world.destroyImmediate(copy);
      break;
    }
    _activeInitializers.emplace_back(key, init);
    // The dependencies become the module's waiting list, which shrinks as they finish. A key that
    // no registered module holds stays in the list and keeps this module from starting.
    _initializationMap.emplace_back(key, init->ModuleDependencies());
  }
}

// Fills a slot with the first component, on this object or below it, that also implements the
// interface I. The dynamic_cast is needed because the search returns plain components, while the
// interface is a separate base of the concrete class.
template <class I, class Dummy>
void VornCore::findManager(ManagerSlot<I>& slot) {
  slot = {};
  for (eng::Component* c : gameObject().getComponentsInChildren<eng::Component>(true))
    if (I* m = dynamic_cast<I*>(c)) {
      slot.ptr = m;
      slot.component = c;
      break;
    }
  if (!slot.ptr) {
    // With void as Dummy nothing is created, so the slot stays empty and a null goes into
    // _activeManagers.
    if constexpr (!std::is_void_v<Dummy>) slot.fallback = std::make_unique<Dummy>();
  }
  _activeManagers.push_back(slot.get());
}

// The order of these calls is the order in which Awake initializes the managers.
void VornCore::FindManagers() {
  _activeManagers.clear();
  findManager<IUIManager, DummyUIManager>(_uiManager);
  findManager<IAnalyticsManager, DummyAnalyticsManager>(_analyticsManager);
  findManager<IAdManager, DummyAdManager>(_adManager);
  findManager<IConsentManager, void>(_consentManager);
  findManager<IRemoteConfigManager, DummyRemoteConfigManager>(_remoteConfigManager);
}

// ---- start order ------------------------------------------------------------
void VornCore::CheckAndTriggerInitializers() {
  // The same thread can take this lock again through OnModuleInitialized while the loop below
  // still runs, so the mutex has to be a recursive one.
  std::lock_guard lock(initializationMapLock_);
  // Indexes, not iterators: a module that finishes inside StartInit runs a
  // nested check (and edits the lists) before this loop moves on.
  for (std::size_t i = 0; i < _initializationMap.size(); ++i) {
    const VornModuleKey key = _initializationMap[i].first;
    // A module waiting for FirebaseWrapper has one entry here and is passed over; once that module
    // finishes the list is empty, and the next check starts it.
    if (const std::size_t waiting = _initializationMap[i].second.size(); waiting > 0) {
      eng::log::info("[VORN] Skipping module initialization {}. It has {} more dependencies to be initialized.",
                     toString(key), waiting);
      continue;
    }
    BaseInitializer* m = module(key);
    // The status test keeps a repeated or nested check from starting a module that is already
    // pending or finished.
    if (!m || m->Status() != InitStatus::NotStarted) continue;
    eng::log::info("[VORN] Starting initialization for {}", toString(key));
    // Added before StartInit, because a module may finish inside that call and the event would
    // otherwise pass unheard.
    const int id = m->ModuleInitialized.addListener([this](BaseInitializer& done) { OnModuleInitialized(done); });
    finishListeners_.emplace_back(key, id);
    m->StartInit();
  }
}

void VornCore::OnModuleInitialized(BaseInitializer& done) {
  const VornModuleKey key = done.ModuleKey();
  for (auto it = finishListeners_.begin(); it != finishListeners_.end(); ++it)
    if (it->first == key) {
      // The entry goes as soon as the module reports, which leaves finishListeners_ with
      // unfinished modules only.
      done.ModuleInitialized.removeListener(it->second);
      finishListeners_.erase(it);
      break;
    }
  eng::log::info("[VORN] Finalized initialization for {}", toString(key));
  std::size_t finished = 0;
  {
    // Held just for the insert: a listener of the event below may call IsModuleFinalized, which
    // takes this lock and should already find the key.
    std::lock_guard lock(finalizedLock_);
    _finalizedInitializers.insert(key);
  }
  // Sent before the waiting lists are shortened, so listeners learn of this module before the
  // check below starts the modules that waited for it.
  ModuleInitialized.invoke(key);

  std::lock_guard lock(initializationMapLock_);
  // std::erase removes every copy of the key, so a dependency listed twice does not hold its
  // module back.
  for (auto& [k, waiting] : _initializationMap) std::erase(waiting, key);
  {
    std::lock_guard set(finalizedLock_);
    finished = _finalizedInitializers.size();
  }
  // The two counts are comparable because keys are unique in both lists. With three modules, the
  // first and second finish lead to another check and the third ends the sequence.
  if (finished == _initializationMap.size())
    eng::log::info("[VORN] All modules are initialized. Module Count: {}", _initializationMap.size());
  else
    CheckAndTriggerInitializers();
}

// ---- session time -----------------------------------------------------------
float VornCore::secondsSinceSessionStart() const {
  // In double first: the clock counts nanoseconds, and a float tick count
  // would already be off in the sixth digit for half a minute.
  const auto elapsed = gameObject().world().clock().now() - _sessionStartTime;
  return static_cast<float>(std::chrono::duration<double>(elapsed).count());
}

// Reports the stored total, so callers add the elapsed time before they call this.
void VornCore::logSessionEvent(const char* eventId) {
  AnalyticsManager().LogEvent(
      VornAnalyticsEvent{.EventId = eventId,
                         .Value = 0.f,
                         .Parameters = VornEventParameters{{"sessionCount", std::to_string(SessionCount())},
                                                           {"sessionTime", decimalText(TotalSessionTime())}}});
}

void VornCore::OnApplicationPause(bool paused) {
  // A duplicate left Awake before setting a session start, so it has no elapsed time of its own to
  // add.
  if (duplicate_) return;
  if (paused) {
    setTotalSessionTime(TotalSessionTime() + secondsSinceSessionStart());
    logSessionEvent("SessionTime");
  } else {
    // Measuring restarts on resume, which leaves the pause out: 30 s before it and 20 s after it
    // add 50 s in total, however long it lasted.
    _sessionStartTime = gameObject().world().clock().now();
  }
}

void VornCore::OnApplicationQuit() {
  if (duplicate_) return;
  setTotalSessionTime(TotalSessionTime() + secondsSinceSessionStart());
  logSessionEvent("SessionTimeQuit");
}

ISLE_COMPONENT(VornCore, eng::Component) {}

}  // namespace vorn
