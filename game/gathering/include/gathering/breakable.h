#pragma once
// World objects that give way under the player's strike and remember it:
//
// - Breakable: an obstacle made of loose pieces. Each hit throws the next
//   piece of `breakablePieces` (in pair mode, both halves of the next group);
//   the hit that throws the last one removes the blocker for good and stores
//   1 under `uniqueId`. Pieces knocked off before a restart come back: only
//   the final state is saved. With `dependentObjectiveId` set, hits do
//   nothing at all until the int stored under that key is non-zero.
// - BreakableLink: at start, reacts once to a breakable already broken.
// - Crate: shakes on two hits and bursts on the third into one token
//   carrying the whole drop; a broken crate is removed at every later start.
// - Chest: shakes on two hits and opens on the third, one token per slot of
//   its inventory; an opened chest loads open and out of reach.
// - AutoDestroy: removes its object a while after its first frame (debris).
//
// Crates and chests take their strikes only while their capsule trigger is
// in place: breaking or opening moves it 1000 units up, out of the strike
// scan and the player's trigger test.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class CapsuleCollider;
class Template;
class Transform;
}  // namespace eng

namespace game {

class InventorySystem;

class AutoDestroy : public eng::Component {
 public:
  float timeToDestroy = 3.f;  // seconds after the first frame
  void Start() override;
};

// Throws a loose piece: gravity on (and the kinematic flag cleared when
// `makeDynamic`), a push of forward x force + up x (force x upFactor) +
// right x r (r uniform in [-100, 100]) along `basis`' axes, a spin of world
// right x t2 + world forward x t1 (t1, t2 uniform in [-torque, torque]),
// and the collision volume of the piece's first child switched on. Returns
// the piece's body, or none when it has none (the rest still happens).
void throwPiece(eng::GameObject& piece, const eng::Transform& basis, float force, float upFactor, float torque,
                bool makeDynamic);
// Gives the object an AutoDestroy with the delay.
void autoDestroy(eng::GameObject& object, float seconds = 3.f);
// True when `key` is empty or the int stored under it is non-zero.
bool objectiveMet(const std::string& key);
// Tells the player, in a toast, what an unmet key waits for (the title of
// the mission stored under it, when the mission list has one).
void explainUnmet(const std::string& key);
// What every hit on a breakable or a lock gives: a medium haptic tick, sound
// 2 and `effect` (when set) 0.7 units above `self`, unrotated.
void hitFeedback(const eng::Component& self, const eng::Template* effect);
// What clears the way for good: destroys every object of `destroy` and the
// collision volumes on `self`'s own object, switches on every object of
// `enable`.
void clearWay(eng::GameObject& self, const std::vector<eng::ObjRef>& destroy, const std::vector<eng::ObjRef>& enable);

// A lock that comes apart under the same strike as a breakable (a locked
// door's). The player's strike hits a volume's Breakable or, failing that,
// the first component up its parents that implements this.
class IBreakableLock {
 public:
  virtual ~IBreakableLock() = default;
  // One strike on the lock.
  virtual void BreakLock() = 0;
};

class Breakable : public eng::Component, public IMissionItem {
 public:
  std::string uniqueId;
  std::vector<eng::ObjRef> breakablePieces;
  int hitCount = 0;
  eng::ObjRef mainCollider;
  const eng::Template* hitEffectPrefab = nullptr;
  eng::ObjRef stackedPieces;
  std::vector<eng::ObjRef> destroyObjects;
  std::vector<eng::ObjRef> enableObjects;
  float force = 100.f;
  float torque = 300.f;
  bool is2To1 = false;
  std::string dependentObjectiveId;
  int sfxIndex = 14;

  bool isBroken() const;
  void setIsBroken(bool broken);
  bool completed(const MissionObjective& objective) const override;

  void Start() override;
  // One hit in one-piece mode.
  void Break1();
  // One hit in pair mode: each entry of breakablePieces holds two halves.
  void Break2To1();

 private:
  // Steps shared by both modes before a piece moves; false when the hit
  // must do nothing.
  bool beginHit();
  void removeBlocker();
};

class BreakableLink : public eng::Component {
 public:
  eng::Ref<Breakable> linkedObject;
  eng::ObjRef objectToEnable;
  void Start() override;
};

class Crate : public eng::Component, public IMissionItem {
 public:
  static constexpr int kHits = 3;

  std::string uniqueId;
  eng::Ref<InventorySystem> inventorySystem;
  std::vector<eng::ObjRef> pieces;
  const eng::Template* collectibleSpawnerPrefab = nullptr;
  const eng::Template* decalPrefab = nullptr;
  eng::Ref<eng::CapsuleCollider> trigger;
  eng::ObjRef crateCollider;
  int hitsRemaining = kHits;
  float force = 100.f;
  float torque = 300.f;

  bool isBroken() const;
  bool completed(const MissionObjective& objective) const override;

  void Start() override;
  // One strike by the striker (the player's object).
  void interact(eng::GameObject* interactor);
  void Shake(eng::GameObject* obj);
  void BreakCrate(eng::GameObject* interactor);

 private:
  eng::Routine starting();
};

class Chest : public eng::Component, public IMissionItem {
 public:
  static constexpr int kHits = 3;

  std::string uniqueId;
  eng::Ref<InventorySystem> inventorySystem;
  eng::ObjRef lid;
  std::vector<const eng::Template*> collectibleSpawnerPrefabs;
  const eng::Template* decalPrefab = nullptr;
  eng::ObjRef coinsEffect;
  eng::Ref<eng::CapsuleCollider> trigger;
  int hitsRemaining = kHits;
  bool lidOpenX = true;

  bool isOpened() const;
  bool completed(const MissionObjective& objective) const override;

  void Start() override;
  void interact(eng::GameObject* interactor);
  void Shake(eng::GameObject* obj);
  void OpenChest(eng::GameObject* interactor);

 private:
  eng::Routine starting();
  void turnLid();
};

// The spawnCount authored on a CollectibleSpawner template (the
// component's default when the template leaves it out; 0 without a
// template or spawner).
int authoredSpawnCount(const eng::Template* spawnerTemplate);

}  // namespace game
