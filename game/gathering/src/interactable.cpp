/*
 * Lets trees, rocks and stand-alone nodes be struck apart piece by piece and grow back.
 * InteractableBase::Start records the trigger's centre and the scales of the pieces before a
 * strike can change them, then calls setup(). An accepted strike on a ResourceNode throws loot,
 * removes the last standing piece and lowers piecesRemaining, the shared count that also decides
 * whether a strike is accepted. The first strike creates a RespawnHandler, which later starts the
 * Respawn routine. InteractableObject follows the same pattern but times its own regrowth. An
 * emptied node has its trigger moved far away until its pieces are back.
 */
#include "gathering/interactable.h"

#include "core/audio_manager.h"
#include "core/respawn_handler.h"
#include "core/timed_effect.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "inventory/collectible.h"
#include "inventory/inventory_system.h"

namespace game {
namespace {

// Centre given to the trigger of an empty node, 1000 units up. Only the volume moves; the object
// stays active, and defTriggerCenter holds the value to put back.
const glm::vec3 kOutOfReach{0.f, 1000.f, 0.f};
// Strike effects are short bursts; a copy still there this long after the
// strike is removed, so effects never pile up however their template is made.
constexpr float kDecalLifetime = 3.f;

void spawnDecal(eng::World& w, const eng::Template* decal, const glm::vec3& at, const glm::quat& rotation) {
  spawnEffect(w, decal, at, kDecalLifetime, rotation);
}

void playSfx(int index) {
  if (AudioManager* audio = AudioManager::instance()) audio->PlaySFX(index);
}

void shakePiece(eng::GameObject* piece, float duration, float strength, int vibrato) {
  // An entry in pieces may refer to nothing, so callers can pass the looked-up pointer on
  // unchecked.
  if (!piece) return;
  piece->world().tweens().shakeRotation(piece->transform(), duration, strength,
                                        eng::Shake{.vibrato = vibrato, .randomness = 90.f, .fadeOut = true});
}

// Scales the piece to nothing, then switches it off.
void removePiece(eng::GameObject* piece) {
  if (!piece) return;
  piece->world()
      .tweens()
      .scale(piece->transform(), 0.f, 0.1f)
      .ease(eng::Ease::Linear)
      .onComplete([ref = eng::ObjRef(piece)] {
        // The tween ends 0.1 s later and the piece may be gone by then, so the callback looks it
        // up again through an ObjRef instead of keeping the raw pointer.
        if (eng::GameObject* p = ref.get()) p->setActive(false);
      });
}

// Switches piece i back on and grows it to its authored scale.
void regrowPiece(eng::GameObject& piece, const std::vector<glm::vec3>& authored, std::size_t i) {
  // A removed piece is inactive and at scale 0, so it has to be switched on before its growth can
  // be seen.
  piece.setActive(true);
  // An index beyond the recorded scales falls back to scale 1.
  const glm::vec3 grown = i < authored.size() ? authored[i] : glm::vec3(1.f);
  piece.world().tweens().scale(piece.transform(), grown, 0.2f).ease(eng::Ease::OutSine);
}

// Keeps one entry per piece, with scale 1 for a missing one, so index i means the same piece in
// both lists. It must run while the pieces are at full size, since later strikes shrink them to 0.
std::vector<glm::vec3> scalesOf(const std::vector<eng::ObjRef>& pieces) {
  std::vector<glm::vec3> out;
  out.reserve(pieces.size());
  for (const eng::ObjRef& p : pieces) out.push_back(p ? p->transform().localScale : glm::vec3(1.f));
  return out;
}

}  // namespace

// ---- base ----------------------------------------------------------------------------------

void InteractableBase::Start() {
  respawnHandlersTransform = gameObject().world().findIncludingInactive(RespawnHandler::kDefaultParent);
  trigger = gameObject().getComponent<eng::CapsuleCollider>();
  // Saved before any strike can move the trigger to kOutOfReach; Respawn restores this value.
  if (eng::CapsuleCollider* volume = trigger.get()) defTriggerCenter = volume->center;
  piecesRemaining = static_cast<int>(pieces.size());
  pieceScales_ = scalesOf(pieces);
  setup();
}

void InteractableBase::interact(eng::GameObject*) { eng::haptic(eng::HapticPulse::Light); }

eng::Routine InteractableBase::Respawn() { co_await eng::NextFrame{}; }

// ---- trees and mines ---------------------------------------------------------------------------

InventoryItemContainer* ResourceNode::resource() const {
  // Only the first slot counts as the node's stock. The pointer leads into the containers vector,
  // so it is fetched anew for each use and not stored.
  InventorySystem* inv = inventorySystem.get();
  return inv && !inv->containers.empty() ? &inv->containers.front() : nullptr;
}

void ResourceNode::setup() {
  inventorySystem = gameObject().getComponent<InventorySystem>();
  if (!resource())
    eng::log::error("{} '{}': needs an InventorySystem with at least one slot on its object", type().name, name());
}

// The haptic tick of the base comes first, so it is felt even when the checks below turn the
// strike down.
void ResourceNode::interact(eng::GameObject* interactor) {
  InteractableBase::interact(interactor);
  InventoryItemContainer* stock = resource();
  const int count = static_cast<int>(pieces.size());
  if (!stock || !interactor || piecesRemaining <= 0 || piecesRemaining > count) return;

  const int level = toolLevelOf(interactor, tool());
  // With 5 pieces, resourcesEveryHit 2 and tool level 3, a strike gives 6 units and the whole node
  // is worth 30. The stock is raised to that total when it was sized for less; a weaker tool never
  // lowers it. This has to precede the spawner, whose token draws its units from this stock.
  const int perHit = resourcesEveryHit * level;
  const int total = count * perHit;
  if (stock->fullAmount < total) {
    stock->amount = total;
    stock->fullAmount = total;
  }
  playSfx(strikeSound());
  spawnDecal(gameObject().world(), decalPrefab, decalPoint(*interactor), transform().rotation());
  // One token carries all perHit units from slot 0. The stock drains when the token arrives, not
  // at this call.
  if (auto* spawner =
          CollectibleSpawner::create(collectibleSpawnerPrefab, transform().position(), transform().rotation(), *this))
    spawner->init(interactor, inventorySystem.get(), 1, perHit, 0);

  // Pieces go from the end of the list: with 5 pieces the first strike removes index 4 and the
  // last one index 0.
  const int before = piecesRemaining;
  removePiece(pieces[static_cast<std::size_t>(before - 1)].get());
  --piecesRemaining;

  // True only for the first strike on a full node, so one timer exists per cycle. It starts here
  // and not when the node runs empty, so a half-cut node is restored as well.
  if (before == count) {
    RespawnHandler* handler =
        RespawnHandler::Spawn(respawnHandlerPrefab, &gameObject(), respawnTime, respawnHandlersTransform.get());
    // The handler may outlive the node, so the listener holds a Ref and does nothing once the node
    // is gone.
    handler->onRespawn.addListener([self = eng::Ref<ResourceNode>(this)] {
      if (ResourceNode* node = self.get()) node->RespawnInit();
    });
  }
  if (piecesRemaining == 0) {
    // Empty (also a one-piece node at its first strike): out of reach until it regrows.
    if (eng::CapsuleCollider* volume = trigger.get()) volume->setCenter(kOutOfReach);
    setReachable(false);
    return;
  }
  shakeAll();
}

void ResourceNode::RespawnInit() { startRoutine(Respawn()); }

eng::Routine ResourceNode::Respawn() {
  // Stock and count are restored before the first wait, while the trigger of an emptied node stays
  // out of reach until the loop has finished.
  if (InventoryItemContainer* stock = resource()) stock->reset();
  piecesRemaining = static_cast<int>(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (eng::GameObject* piece = pieces[i].get()) {
      regrowPiece(*piece, pieceScales_, i);
      Shake(piece);
    }
    // The pause also follows a missing piece, so 5 entries always take 0.5 s before the trigger
    // returns.
    co_await eng::WaitSeconds{0.1f};
  }
  if (eng::CapsuleCollider* volume = trigger.get()) volume->setCenter(defTriggerCenter);
  setReachable(true);
}

// Does nothing by default; InteractableMine overrides it to switch a separate solid object.
void ResourceNode::setReachable(bool) {}

void ResourceNode::shakeAll() {
  for (const eng::ObjRef& p : pieces) Shake(p.get());
}

void InteractableTree::Shake(eng::GameObject* piece) { shakePiece(piece, 0.5f, 10.f, 10); }
int InteractableTree::strikeSound() const { return Sfx::TreeHit; }
glm::vec3 InteractableTree::decalPoint(eng::GameObject&) const { return transform().position(); }

void InteractableMine::Shake(eng::GameObject* piece) { shakePiece(piece, 0.3f, 2.f, 20); }
int InteractableMine::strikeSound() const { return Sfx::RockHit; }
// Sparks appear at the pickaxe of a tool user, or at the interactor's own position when it is not
// one. Trees use the position of the node instead.
glm::vec3 InteractableMine::decalPoint(eng::GameObject& interactor) const {
  const IToolUser* user = toolUserOf(&interactor);
  return user ? user->pickaxeSparkPosition() : interactor.transform().position();
}
// The solid object is switched off while the mine is empty, in step with the trigger, and on again
// after regrowth.
void InteractableMine::setReachable(bool reachable) {
  if (eng::GameObject* solid = colliderInteractable.get()) solid->setActive(reachable);
}

// ---- stand-alone node ---------------------------------------------------------------------------------

void InteractableObject::Start() {
  // Repeats the bookkeeping of InteractableBase::Start, because this type derives directly from
  // eng::Component.
  trigger = gameObject().getComponent<eng::CapsuleCollider>();
  if (eng::CapsuleCollider* volume = trigger.get()) defTriggerCenter = volume->center;
  piecesRemaining = static_cast<int>(pieces.size());
  pieceScales_ = scalesOf(pieces);
}

// Both entry points share hit(); only the tree variant leaves a decal.
void InteractableObject::CutTree() { hit(true); }
void InteractableObject::HitMine() { hit(false); }

void InteractableObject::hit(bool withDecal) {
  // The count stays at 0 through the regrow delay, so strikes in that time are ignored.
  if (piecesRemaining <= 0 || piecesRemaining > static_cast<int>(pieces.size())) return;  // regrowing
  eng::World& w = gameObject().world();
  const glm::vec3 at = transform().position();
  const glm::quat rot = transform().rotation();
  if (withDecal) spawnDecal(w, decalPrefab, at, rot);
  if (collectibleSpawnerPrefab) w.instantiate(*collectibleSpawnerPrefab, at, rot);
  removePiece(pieces[static_cast<std::size_t>(piecesRemaining - 1)].get());
  --piecesRemaining;
  if (piecesRemaining == 0) {
    if (eng::CapsuleCollider* volume = trigger.get()) volume->setCenter(kOutOfReach);
    // Here the wait begins with the last piece, unlike ResourceNode, whose timer begins with the
    // first strike. A partly cut object therefore stays as it is.
    startRoutine(regrow());
    return;
  }
  for (const eng::ObjRef& p : pieces) shakePiece(p.get(), 0.5f, 10.f, 10);
}

eng::Routine InteractableObject::regrow() {
  co_await eng::WaitSeconds{kRegrowDelay};
  // The count is full again before the pieces have grown, so until the loop ends it is the
  // displaced trigger that keeps the object out of reach.
  piecesRemaining = static_cast<int>(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (eng::GameObject* piece = pieces[i].get()) {
      regrowPiece(*piece, pieceScales_, i);
      shakePiece(piece, 0.5f, 10.f, 10);
    }
    co_await eng::WaitSeconds{0.1f};
  }
  if (eng::CapsuleCollider* volume = trigger.get()) volume->setCenter(defTriggerCenter);
}

// ---- registration (bases first) ---------------------------------------------------------------------------

ISLE_COMPONENT(InteractableBase, eng::Component) {
  // These strings are the names authored data uses for the members, so renaming one means changing
  // that data too.
  t.field("pieces", &InteractableBase::pieces);
  t.field("collectibleSpawnerPrefab", &InteractableBase::collectibleSpawnerPrefab);
  t.field("decalPrefab", &InteractableBase::decalPrefab);
  t.field("respawnHandlerPrefab", &InteractableBase::respawnHandlerPrefab);
  t.field("colliderInteractable", &InteractableBase::colliderInteractable);
  t.field("respawnTime", &InteractableBase::respawnTime);
  t.field("resourcesEveryHit", &InteractableBase::resourcesEveryHit);
  t.op("interact", &InteractableBase::interact);
  t.op("RespawnInit", &InteractableBase::RespawnInit);
}

// The node types add no entries of their own; their authored fields are those of InteractableBase.
ISLE_COMPONENT(ResourceNode, InteractableBase) {}
ISLE_COMPONENT(InteractableTree, ResourceNode) {}
ISLE_COMPONENT(InteractableMine, ResourceNode) {}

ISLE_COMPONENT(InteractableObject, eng::Component) {
  t.field("pieces", &InteractableObject::pieces);
  t.field("collectibleSpawnerPrefab", &InteractableObject::collectibleSpawnerPrefab);
  t.field("decalPrefab", &InteractableObject::decalPrefab);
  t.op("CutTree", &InteractableObject::CutTree);
  t.op("HitMine", &InteractableObject::HitMine);
}

}  // namespace game
