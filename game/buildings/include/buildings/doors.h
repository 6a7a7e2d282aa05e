#pragma once
// Doors and gates.
//
// - DoorOnePiece / DoorTwoPiece: a locked door whose lock the player knocks
//   apart one piece per strike (BreakLock). The strike that throws the last
//   piece opens the door for good: the leaves swing open, 1 is stored under
//   `uniqueId`, `onDoorOpened` is raised and the mission hook runs. A door
//   stored open loads open (no sound, no event); pieces knocked off before a
//   restart come back. With `dependentObjectiveId` set, strikes do nothing
//   at all until the int stored under that key is non-zero.
// - OpenDwarvenDoor: a four-leaf gate opened by an authored event; its
//   `trigger` object goes on when the last leaf has arrived, 2.5 s later.
// - Door: a doorway volume that, each time the player walks in, switches
//   scenery and sets the sun and ambient light for the space beyond.
#include <string>
#include <vector>

#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "gathering/breakable.h"

namespace eng {
class Light;
class Template;
}  // namespace eng

namespace game {

class LockDoor : public eng::Component, public IMissionItem, public IBreakableLock {
 public:
  std::string uniqueId;
  std::vector<eng::ObjRef> breakablePieces;
  int hitCount = 0;
  const eng::Template* hitEffectPrefab = nullptr;
  std::vector<eng::ObjRef> destroyObjects;
  std::vector<eng::ObjRef> enableObjects;
  float force = 100.f;
  float torque = 300.f;
  std::string dependentObjectiveId;
  int sfxIndex = 2;
  eng::Event<> onDoorOpened;

  bool isBroken() const;
  void setIsBroken(bool broken);
  bool completed(const MissionObjective& objective) const override;

  void Start() override;
  // One strike on the lock.
  void BreakLock() override;

 protected:
  virtual void swingLeaves() = 0;

 private:
  // Clears the way and swings the leaves (a break, or a later run's start).
  void open();
};

class DoorOnePiece : public LockDoor {
 public:
  eng::ObjRef door;

 protected:
  void swingLeaves() override;
};

class DoorTwoPiece : public LockDoor {
 public:
  eng::ObjRef doorLeft;
  eng::ObjRef doorRight;

 protected:
  void swingLeaves() override;
};

class OpenDwarvenDoor : public eng::Component {
 public:
  static constexpr float kDelay = 0.5f;
  static constexpr float kSwing = 2.f;

  eng::ObjRef doorLeftAbove, doorLeftBelow, doorRightAbove, doorRightBelow;
  eng::ObjRef trigger;
  // Optional: the lock door whose opening opens this gate. The gate keeps no
  // state of its own, so a gate behind a door broken in an earlier run loads
  // open (leaves swung, trigger on) instead of shut for good.
  eng::Ref<LockDoor> openedBy;

  void Start() override;
  void OpenDoor();
};

class Door : public eng::Component {
 public:
  static constexpr const char* kSunName = "Directional Light";

  std::vector<eng::ObjRef> disableObjects;
  std::vector<eng::ObjRef> enableObjects;
  float intensity = 1.f;
  float ambientIntensity = 1.f;
  bool shadowsEnabled = true;
  // The sun: the scene object named "Directional Light", looked up before
  // the first frame unless the scene names another light here.
  eng::Ref<eng::Light> directionalLight;
  eng::Event<> onFirstEnter;  // raised on every entry

  void Start() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;
};

}  // namespace game
