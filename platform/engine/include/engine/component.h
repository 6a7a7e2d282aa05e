#pragma once
// The base of every behaviour attached to a scene object.
//
// Hooks, in the order the engine calls them: Awake (once, the first time the
// object is active in hierarchy), OnEnable, Start (once, before the first
// frame update after creation), FixedUpdate (each 0.02 s physics step),
// OnTriggerEnter/Stay/Exit, Update (each frame), LateUpdate, OnDisable,
// OnDestroy, and the application notifications. A component type pays per
// frame only for the hooks it overrides.
#include <coroutine>
#include <string>
#include <string_view>

#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {

class GameObject;
class Transform;
class Collider;
struct TypeInfo;

// What a trigger report tells about the other side of the overlap.
struct TriggerInfo {
  Collider* other = nullptr;          // the other volume
  GameObject* otherObject = nullptr;  // its object
  const std::string* tag = nullptr;   // its object's tag
  int layer = 0;                      // its object's layer
  bool compareTag(std::string_view t) const { return tag && *tag == t; }
};

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  SlotId id() const { return id_; }
  const TypeInfo& type() const { return *type_; }
  // The object's name (convenience for log lines and counters).
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled and its object active in hierarchy.
  bool isActiveAndEnabled() const;

  // Timed routines. Starting runs the routine at once up to its first wait.
  // Routines stop when the component is disabled, its object switched off or
  // destroyed.
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(RoutineHandle& handle);
  void stopAllRoutines();

  // Delayed and repeating calls of an operation by name (a registered
  // operation taking no argument). They keep their schedule while the object
  // is switched off and end when the component is destroyed.
  void invoke(std::string_view op, float delay);
  void invokeRepeating(std::string_view op, float delay, float rate);
  void cancelInvoke();
  void cancelInvoke(std::string_view op);
  bool isInvoking(std::string_view op) const;

  // Hooks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void OnTriggerEnter(const TriggerInfo&) {}
  virtual void OnTriggerStay(const TriggerInfo&) {}
  virtual void OnTriggerExit(const TriggerInfo&) {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnApplicationFocus(bool focused) {}
  virtual void OnApplicationQuit() {}

 private:
  friend class World;
  friend class GameObject;
  GameObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  SlotId id_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool live_ = false;  // enabled and in an active object: in the hook lists
  int listPos_[3] = {-1, -1, -1};
};

}  // namespace eng
