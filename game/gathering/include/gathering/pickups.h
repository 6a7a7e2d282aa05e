#pragma once
// World pickups: one-time items, respawning items, the pickaxe and foliage
// that shakes when walked through.
#include <string>

#include <glm/glm.hpp>

#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/handle.h"

namespace eng {
class CapsuleCollider;
class SphereCollider;
class Template;
}  // namespace eng

namespace game {

class InventorySystem;

// Picked up once for the whole game: the key uniqueId holds 1 afterwards,
// and the item is removed before its first frame in later runs. With an
// inventory on its object it throws that inventory's first slot (fullAmount
// tokens of 1) to the player; without one it only shows itemName + " 新增".
class NonConsumableItem : public eng::Component, public IMissionItem {
 public:
  static constexpr const char* kNewSuffix = " 新增";

  std::string uniqueId;
  const eng::Template* collectibleSpawnerPrefab = nullptr;
  eng::Ref<eng::SphereCollider> trigger;  // found on the object when created
  std::string itemName;
  int level = 1;
  eng::Event<int> OnPicked;                   // raised with level 0.5 s after the item reaches the player
  eng::Ref<InventorySystem> inventorySystem;  // found on the object when created; may be absent
  eng::ObjRef player;

  void Awake() override;
  void Start() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;

  void OnPickup(eng::GameObject* owner);
  void MoveToPlayer(eng::GameObject* owner);
  void OnPickedEvent();

  bool isPickedUp() const;
  void setPickedUp(bool picked);
  bool completed(const MissionObjective& objective) const override;
};

// Picked up, then back after respawnTime: while it waits its trigger sits
// 1000 units up, out of reach.
class ConsumableItem : public eng::Component {
 public:
  eng::ObjRef player;
  const eng::Template* collectibleSpawnerPrefab = nullptr;
  const eng::Template* respawnHandlerPrefab = nullptr;
  float respawnTime = 10.f;
  eng::ObjRef respawnHandlersTransform;
  eng::Ref<InventorySystem> inventorySystem;  // found on the object when created

  void Awake() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;

  void OnPickedUp();
  void Respawn();

 private:
  eng::Ref<eng::CapsuleCollider> capsule_;
  glm::vec3 authoredScale_{1.f};
};

enum class PickableObjectType { pickaxe = 0 };

// The pickaxe lying in the world. Taken when the player walks into it; in a
// run where the pickaxe is already owned it replays onPickup and goes.
class PickableObject : public eng::Component {
 public:
  PickableObjectType type = PickableObjectType::pickaxe;
  eng::Event<> onPickup;

  void Start() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;
};

class Foliage : public eng::Component {
 public:
  float duration = 0.5f;
  float strength = 45.f;
  int vibrato = 10;
  float randomness = 90.f;

  void OnTriggerEnter(const eng::TriggerInfo& other) override;
  void Shake();
};

}  // namespace game
