#pragma once
// The World owns every scene object, runs the frame, and holds the engine's
// services (time, routines, tweens, preference store, clock).
//
// One World is current at a time (the most recently constructed one that is
// still alive); handles, static accessors (Time, Random, prefs()) and the
// scene loader use it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/clock.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/time.h"

namespace eng {

class Template;
class TweenManager;
class Scheduler;

// A world-wide facility with a share of the frame (physics, audio, ...).
// Created on first use through World::service<T>().
class WorldService {
 public:
  virtual ~WorldService() = default;
  // Inside each physics step, after every FixedUpdate hook.
  virtual void physicsStep(float dt) {}
  // After LateUpdate, before drawing.
  virtual void afterLateUpdate() {}
  // Called when an object goes inactive in hierarchy or is destroyed, so a
  // service can drop what it keeps for the object's components.
  virtual void objectDeactivated(GameObject& o) {}
};

struct WorldOptions {
  std::unique_ptr<Prefs> prefs;      // defaults to an in-memory store
  std::unique_ptr<WallClock> clock;  // defaults to the system clock
  std::uint64_t seed = 1;
};

class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* current();
  static World& get();  // current(); a missing world is a programming error

  // ---- objects --------------------------------------------------------------
  // A new object at the root (or under parent), active in its own flag. When
  // it is active in hierarchy, components added to it are created at once.
  GameObject* createObject(std::string name, GameObject* parent = nullptr);
  // Same, but switched off: add and configure components, then setActive(true).
  GameObject* createInactive(std::string name, GameObject* parent = nullptr);

  // Deferred to the end of the frame (or after delay seconds of scaled time).
  void destroy(GameObject* o, float delay = 0.f);
  void destroy(Component* c);
  void destroyImmediate(GameObject* o);
  void destroyImmediate(Component* c);

  // Copies of templates and of live objects; created and enabled at once when
  // active, Start before their next frame update.
  GameObject* instantiate(const Template& t, GameObject* parent = nullptr);
  GameObject* instantiate(const Template& t, const glm::vec3& position, const glm::quat& rotation,
                          GameObject* parent = nullptr);
  GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr);
  GameObject* instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                          GameObject* parent = nullptr);

  // Active object by name or by path ("/Root/Child"); none if missing.
  GameObject* find(std::string_view nameOrPath) const;
  // Any object (inactive too) by name, first in hierarchy order.
  GameObject* findIncludingInactive(std::string_view name) const;
  std::vector<GameObject*> findObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* findObjectOfType(bool includeInactive = false) const {
    for (GameObject* r : roots_)
      if (T* c = r->getComponentInChildren<T>(includeInactive)) return c;
    return nullptr;
  }
  template <class T>
  std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (GameObject* r : roots_) {
      auto part = r->getComponentsInChildren<T>(includeInactive);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }
  const std::vector<GameObject*>& roots() const { return roots_; }
  std::size_t objectCount() const { return liveObjects_; }

  // ---- scenes ---------------------------------------------------------------
  // Replaces the scene: destroys every root not marked to survive, loads the
  // file's objects and starts them. On an error (reported with file, object
  // path and field) nothing of the new scene stays and false is returned.
  bool loadScene(const std::string& file);
  bool loadSceneJson(std::string_view json, std::string_view fileName = "<memory>");
  // Adds a scene's objects without replacing the current ones.
  bool addSceneJson(std::string_view json, std::string_view fileName = "<memory>");
  // Functions run once after the first scene of a world has loaded.
  static void addAfterFirstSceneLoad(std::function<void()> fn);

  // ---- the frame ------------------------------------------------------------
  // Runs one frame of realDelta seconds of unscaled time.
  void frame(double realDelta);
  void setDrawCallback(std::function<void()> fn) { draw_ = std::move(fn); }
  // Whether a front end draws this world (a window is open).
  bool drawing() const { return static_cast<bool>(draw_); }
  // Real (steady-clock) seconds the last frame spent in its physics steps:
  // a reading for inspectors and profiling, never an input to game logic.
  double lastPhysicsSeconds() const { return lastPhysicsSeconds_; }
  // How many components the frame calls (FixedUpdate, Update and LateUpdate
  // counted apart): only live ones, so objects switched off cost no call.
  std::size_t hookedComponents() const;
  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }

  // ---- application ----------------------------------------------------------
  void notifyPause(bool paused);
  void notifyFocus(bool focused);
  // OnApplicationQuit to every live component, then the store is flushed.
  void notifyQuit();
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // ---- services -------------------------------------------------------------
  Prefs& prefs() { return *prefs_; }
  WallClock& clock() { return *clock_; }
  void setClock(std::unique_ptr<WallClock> c) { clock_ = std::move(c); }
  TweenManager& tweens() { return *tweens_; }
  Scheduler& scheduler() { return *scheduler_; }

  template <class T>
  T& service() {
    auto it = services_.find(typeid(T));
    if (it != services_.end()) return static_cast<T&>(*it->second);
    auto s = std::make_unique<T>(*this);
    T& ref = *s;
    services_.emplace(typeid(T), std::move(s));
    serviceOrder_.push_back(&ref);
    return ref;
  }
  template <class T>
  T* findService() {
    auto it = services_.find(typeid(T));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  // ---- engine internals ------------------------------------------------------
  // Reached by GameObject and Component (friends) and by the engine's own
  // sources through WorldInternals (src/world_internal.h); never by the game.
  GameObject* resolve(SlotId id) const;
  Component* resolveComponent(SlotId id) const;
  void attachComponent(GameObject& o, std::unique_ptr<Component> c);
  void setObjectActive(GameObject& o, bool on);
  void setComponentEnabled(Component& c, bool on);
  void reparent(GameObject& o, GameObject* newParent, bool keepWorldPose);
  void setSiblingIndex(GameObject& o, std::size_t index);
  // Raised by the physics service: trigger reports to one component.
  void deliverTrigger(Component& c, int kind, const struct TriggerInfo& info);
  // Grows whenever a component that takes trigger reports is added or goes
  // away: what an object's takesTriggerReports() said stands while it stays.
  std::uint64_t triggerTakerChanges() const { return triggerTakerChanges_; }
  // Starts every component whose Start is still pending.
  void runPendingStarts();
  // Objects created by the scene loader before their components are created.
  GameObject* createForLoad(std::string name, GameObject* parent, bool activeSelf);
  void activateLoaded(const std::vector<GameObject*>& roots);

  struct ObjSlot {
    std::unique_ptr<GameObject> obj;
    std::uint32_t gen = 1;
  };
  struct CompSlot {
    Component* ptr = nullptr;
    std::uint32_t gen = 1;
  };
  struct HookList {
    std::vector<Component*> items;
    bool dirty = false;
  };
  struct DelayedDestroy {
    ObjRef target;
    double at;
  };

  // The frame, phase by phase (see frame()).
  void beginFrame(double realDelta);
  void runPhysicsSteps();
  void runPhysicsStep();
  void runUpdate();
  void runLateUpdate();
  void runEndOfFrame();
  void processDestroys();
  void flushPrefs();

  GameObject* newObject(std::string name, GameObject* parent, bool activeSelf);
  void freeObject(GameObject* o);
  SlotId newComponentSlot(Component* c);
  void propagateActive(GameObject& o, bool parentActive);
  void componentBecomesLive(Component& c);
  void componentStopsLive(Component& c, bool callHook);
  void createComponent(Component& c);
  void destroyObjectNow(GameObject& o);
  void destroyComponentNow(Component& c);
  void addToList(int list, Component& c);
  void removeFromList(int list, Component& c);
  void compact(int list);
  template <class Fn>
  void runList(int list, Fn fn);
  bool loadObjects(std::string_view json, std::string_view fileName, bool replace);
  GameObject* instantiateJson(const void* objectJson, const std::string& source, GameObject* parent,
                              const glm::vec3* pos, const glm::quat* rot);

  friend class GameObject;
  friend class Component;
  friend class WorldInternals;

  std::unique_ptr<Prefs> prefs_;
  std::unique_ptr<WallClock> clock_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<TweenManager> tweens_;
  std::map<std::type_index, std::unique_ptr<WorldService>> services_;
  std::vector<WorldService*> serviceOrder_;
  std::function<void()> draw_;

  std::vector<ObjSlot> objects_;
  std::vector<std::uint32_t> freeObjects_;
  std::vector<CompSlot> components_;
  std::vector<std::uint32_t> freeComponents_;
  std::vector<GameObject*> roots_;
  std::size_t liveObjects_ = 0;
  std::uint64_t triggerTakerChanges_ = 0;

  HookList lists_[3];  // fixed update, update, late update
  std::vector<Ref<Component>> pendingStart_;
  std::vector<ObjRef> destroyQueue_;
  std::vector<Ref<Component>> destroyComponentQueue_;
  std::vector<DelayedDestroy> delayedDestroys_;

  TimeState time_;
  double physicsAccumulator_ = 0.0;
  double lastPhysicsSeconds_ = 0.0;
  bool firstSceneLoaded_ = false;
  bool quitRequested_ = false;
  World* previous_ = nullptr;
};

inline Prefs& prefs() { return World::get().prefs(); }

}  // namespace eng
