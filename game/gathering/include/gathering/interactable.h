#pragma once
// Harvestable nodes: trees and rocks drawn as a stack of pieces.
//
// Each strike removes the top piece (the end of `pieces`), throws one token
// worth resourcesEveryHit x the striker's tool level toward the striker and
// shakes the rest; the last strike empties the node and moves its capsule
// 1000 units up, out of reach of the player's trigger test and strike scan.
// The first strike on a full node starts a respawn timer (a RespawnHandler
// under "RespawnHandlers"); when it runs out the node regrows piece by piece
// and is reachable again only once every piece is back.
//
// The node's stock is the first slot of the InventorySystem on its object.
// Its capacity only grows: a strike raises amount and capacity to
// pieces x resourcesEveryHit x level when the capacity is below that, so a
// node holds a full harvest at the current tool level.
#include <vector>

#include <glm/glm.hpp>

#include "core/tool_user.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class CapsuleCollider;
class Template;
}  // namespace eng

namespace game {

class InventorySystem;
struct InventoryItemContainer;

class InteractableBase : public eng::Component {
 public:
  std::vector<eng::ObjRef> pieces;  // at least two; removed from the end first
  const eng::Template* collectibleSpawnerPrefab = nullptr;
  const eng::Template* decalPrefab = nullptr;
  const eng::Template* respawnHandlerPrefab = nullptr;
  eng::ObjRef respawnHandlersTransform;  // "RespawnHandlers", found before the first frame
  eng::Ref<eng::CapsuleCollider> trigger;
  eng::ObjRef colliderInteractable;
  glm::vec3 defTriggerCenter{0.f};
  int piecesRemaining = 0;
  float respawnTime = 30.f;
  int resourcesEveryHit = 1;

  void Start() override;

  virtual void setup() {}
  // One strike by the striker (the player's object).
  virtual void interact(eng::GameObject* interactor);
  virtual void RespawnInit() {}
  virtual eng::Routine Respawn();
  virtual void Shake(eng::GameObject* piece) {}

  bool isEmpty() const { return piecesRemaining <= 0; }

 protected:
  // Scale of each piece as authored, restored when it regrows.
  std::vector<glm::vec3> pieceScales_;
};

// What trees and mines share: the stock, the strike and the regrowth.
class ResourceNode : public InteractableBase {
 public:
  eng::Ref<InventorySystem> inventorySystem;

  // The node's stock: the first slot of its inventory, or none.
  InventoryItemContainer* resource() const;

  void setup() override;
  void interact(eng::GameObject* interactor) override;
  void RespawnInit() override;
  eng::Routine Respawn() override;

 protected:
  virtual ToolKind tool() const = 0;
  virtual int strikeSound() const = 0;
  virtual glm::vec3 decalPoint(eng::GameObject& interactor) const = 0;
  // The mine's solid collider goes while it is empty; a tree keeps it.
  virtual void setReachable(bool reachable);
  void shakeAll();
};

class InteractableTree : public ResourceNode {
 public:
  void Shake(eng::GameObject* piece) override;

 protected:
  ToolKind tool() const override { return ToolKind::Axe; }
  int strikeSound() const override;
  glm::vec3 decalPoint(eng::GameObject& interactor) const override;
};

class InteractableMine : public ResourceNode {
 public:
  void Shake(eng::GameObject* piece) override;

 protected:
  ToolKind tool() const override { return ToolKind::Pickaxe; }
  int strikeSound() const override;
  glm::vec3 decalPoint(eng::GameObject& interactor) const override;
  void setReachable(bool reachable) override;
};

// A stand-alone node driven by authored events (CutTree, HitMine): it throws
// a plain copy of its spawner template per hit and regrows 20 s after its
// last piece went.
class InteractableObject : public eng::Component {
 public:
  static constexpr float kRegrowDelay = 20.f;

  std::vector<eng::ObjRef> pieces;
  const eng::Template* collectibleSpawnerPrefab = nullptr;
  const eng::Template* decalPrefab = nullptr;
  int piecesRemaining = 0;
  eng::Ref<eng::CapsuleCollider> trigger;
  glm::vec3 defTriggerCenter{0.f};

  void Start() override;
  void CutTree();
  void HitMine();

 private:
  void hit(bool withDecal);
  eng::Routine regrow();
  std::vector<glm::vec3> pieceScales_;
};

}  // namespace game
