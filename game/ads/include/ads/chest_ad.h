#pragma once
// An ad chest in the world (tag "ADObject", a capsule trigger volume and an
// InventorySystem on its object). Walking into it offers its first reward
// line on the ad panel; a rewarded ad watched to the end pays every reward
// line, opens the lid, shrinks the chest away and brings it back after 60
// seconds of game time. An ad not earned (closed early, failed, none ready)
// leaves the chest closed and the counters alone: walking out and in again
// makes a new offer.
//
// Chests whose first reward item is titled "Gold" or "Scroll" count their
// openings over the game's lifetime ("ADChestsOpenedGold",
// "ADChestsOpenedScroll") and log "ADChestsOpenedGold_" / "ADChestsOpenedScroll_"
// followed by the new count.
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "inventory/inventory_records.h"

namespace eng {
class CapsuleCollider;
class Template;
}  // namespace eng

namespace game {

class InventorySystem;

class ChestAD : public eng::Component {
 public:
  static constexpr const char* kTag = "ADObject";
  static constexpr float kRespawnSeconds = 60.f;
  static constexpr const char* kGoldCounter = "ADChestsOpenedGold";
  static constexpr const char* kScrollCounter = "ADChestsOpenedScroll";

  eng::Ref<InventorySystem> inventorySystem;
  eng::ObjRef lid;
  eng::ObjRef goldEffect;
  const eng::Template* collectibleSpawnerPrefab = nullptr;
  const eng::Template* decalPrefab = nullptr;
  eng::Ref<eng::CapsuleCollider> trigger;
  eng::ObjRef chestCollider;
  std::vector<UpgradeLevelInventory> rewardResources;
  float respawnTime = 60.f;  // authored, not read: the wait is kRespawnSeconds

  void Start() override;
  void interact(eng::GameObject* interactor);
  void OpenChest();
  // Whether the chest can be touched (closed and grown back).
  bool isClosed() const { return closed_; }

  // The ad-chest offer, run when the player walks into the chest's volume.
  void offer();
  // Pays a watched offer (the offer's result with true).
  void payReward();

 private:
  eng::Routine starting();
  eng::Routine opening();
  eng::Routine respawn();
  glm::vec3 authoredCenter_{0.f};
  glm::quat lidRotation_{1.f, 0.f, 0.f, 0.f};
  bool closed_ = true;
};

}  // namespace game
