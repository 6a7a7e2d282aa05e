#pragma once
// The path of every resource from the world into the player's inventory.
// Everything that drops loot throws these (nodes, breakables, crates,
// chests and pickups of the gathering, enemies), so they sit with the
// inventory they fill.
//
// A CollectibleSpawner (a short-lived object made from a template) throws
// spawnCount tokens 0.01 s after init(); each token tumbles for 0.35-0.65 s,
// then shrinks and flies to its owner in 0.15 s and on arrival shows "+N"
// with the item's icon, gives a light haptic tick and transfers N units from
// the source inventory into the owner's (InventoryUtil::transfer). The
// source therefore drains as tokens arrive, not when they are thrown; a
// token whose source has run dry still shows its text and moves nothing.
//
// The owner is the receiving object (the player): it must carry the
// InventorySystem the units go into.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class Template;
}

namespace game {

class InventorySystem;

class CollectibleSpawner : public eng::Component {
 public:
  eng::ObjRef owner;
  eng::Ref<InventorySystem> source;
  const eng::Template* objectPrefab = nullptr;  // the token; carries a CollectibleScript
  int spawnCount = 1;
  int itemValue = 1;  // units each token carries
  float spawnPointY = 0.f;
  int index_ = 0;  // the source slot whose item the tokens show
  float force = 200.f;
  float torque = 100.f;
  bool isRandom = false;  // authored, read nowhere

  // Stores the values and throws the tokens 0.01 s later from wherever the
  // spawner has been placed by then.
  void init(eng::GameObject* owner, InventorySystem* source, int spawnCount, int itemValue, int index);
  // Throws the tokens now and destroys the spawner.
  void Spawn();

  // A spawner copied from `prefab` at a place; none (reported, naming
  // `who`) when the template is missing or carries no spawner.
  static CollectibleSpawner* create(const eng::Template* prefab, const glm::vec3& position, const glm::quat& rotation,
                                    const eng::Component& who);
};

class CollectibleScript : public eng::Component {
 public:
  eng::ObjRef owner;
  eng::Ref<InventorySystem> source;
  int itemValue = 1;
  int index_ = 0;

  void init(eng::GameObject* owner, InventorySystem* source, int itemValue, int index);
  eng::Routine MoveToPlayer();

 private:
  void arrive();
};

}  // namespace game
