#pragma once
// Fishing: the spot in the water and the net the player throws onto it.
//
// Scene arrangement a spot relies on:
//   - its parent carries an InventorySystem whose first slot is the spot's
//     stock: the player fishes only while it holds more than 0, and the
//     spot's respawn refills it;
//   - its child 0 is the school marker, with its own InventorySystem from
//     which the catch (3 units) is transferred to the player.
// The net itself is driven by Player (TakeOutFishNet, ThrowFishNet, ...).
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"

namespace eng {
class CapsuleCollider;
class Template;
}  // namespace eng

namespace game {

class InventorySystem;
class Player;

class FishingSpot : public eng::Component {
 public:
  eng::Ref<Player> player;  // the player that last entered while fish were there
  const eng::Template* respawnHandlerPrefab = nullptr;
  eng::ObjRef respawnHandlersTransform;
  float respawnTime = 30.f;

  void OnTriggerEnter(const eng::TriggerInfo& other) override;
  void OnTriggerExit(const eng::TriggerInfo& other) override;

  // Rests after a catch: the volume goes off and a timer brings it back.
  void StartRespawnTimer();
  void Respawn();

  // The stock (parent's inventory) and the school marker (child 0).
  InventorySystem* stock() const;
  eng::GameObject* marker() const;
  bool hasFish() const;
};

// The net's mesh: two blend shapes, 0 closes the net and 1 opens it, each
// weighted 0..100. The front end draws the net from these weights.
class FishNet : public eng::Component {
 public:
  std::vector<float> blendShapeWeights{0.f, 0.f};
  void SetBlendShapeWeight(int shape, float weight);
  float GetBlendShapeWeight(int shape) const;
};

}  // namespace game
