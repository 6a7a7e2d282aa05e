/*
 * Runs world objects that come apart under repeated strikes and remember it between sessions. A
 * strike advances a counter; the last one throws the pieces or the contents, stores 1 under the
 * object's uniqueId in the prefs and has the missions recheck their objectives. At a later start,
 * stored keys decide whether the object is cleared away or put in its finished pose. Crates and
 * chests pass their inventory and a slot index to a CollectibleSpawner, which throws the contents
 * to the striker. The free functions hold the steps these components share.
 */
#include "gathering/breakable.h"

#include "core/audio_manager.h"
#include "core/timed_effect.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "inventory/collectible.h"
#include "inventory/inventory_system.h"
#include "progress/mission_system.h"
#include "progress/objective_system.h"
#include "progress/quests_controller.h"

namespace game {
namespace {

// Set as a collider's centre, so it replaces the authored offset and is not added to it.
const glm::vec3 kOutOfReach{0.f, 1000.f, 0.f};
const glm::vec3 kHitEffectOffset{0.f, 0.7f, 0.f};
constexpr float kMarkLifetime = 3.f;  // hit effects and decals are short bursts

void playSfx(int index) {
  if (AudioManager* audio = AudioManager::instance()) audio->PlaySFX(index);
}

// A null prefab places nothing, because spawnEffect returns early, so callers pass optional
// effects unchecked.
void spawnMark(eng::World& w, const eng::Template* prefab, const glm::vec3& at, const glm::quat& rotation) {
  spawnEffect(w, prefab, at, kMarkLifetime, rotation);
}

void destroyAll(eng::World& w, const std::vector<eng::ObjRef>& objects) {
  for (const eng::ObjRef& o : objects)
    if (eng::GameObject* obj = o.get()) w.destroy(obj);
}

// Accepts null, so callers can pass on the result of an object reference without a test.
void shakeObject(eng::GameObject* obj) {
  if (!obj) return;
  obj->world().tweens().shakeRotation(obj->transform(), 0.5f, 10.f,
                                      eng::Shake{.vibrato = 10, .randomness = 90.f, .fadeOut = true});
}

// Null when the inventory is gone or has no slot i. The result points into the containers vector,
// so don't keep it across anything that may resize that vector.
const InventoryItemContainer* slot(const eng::Ref<InventorySystem>& inv, std::size_t i) {
  const InventorySystem* s = inv.get();
  return s && i < s->containers.size() ? &s->containers[i] : nullptr;
}

}  // namespace

// ---- shared helpers --------------------------------------------------------------------

void AutoDestroy::Start() { gameObject().world().destroy(&gameObject(), timeToDestroy); }

// AutoDestroy::Start reads timeToDestroy once, so the delay must be written before Start runs; a
// later change has no effect.
void autoDestroy(eng::GameObject& object, float seconds) {
  if (auto* a = object.addComponent<AutoDestroy>()) a->timeToDestroy = seconds;
}

void throwPiece(eng::GameObject& piece, const eng::Transform& basis, float force, float upFactor, float torque,
                bool makeDynamic) {
  if (auto* body = piece.getComponent<eng::Rigidbody>()) {
    body->setUseGravity(true);
    // The flag has to be cleared before the push below, since a kinematic body ignores forces.
    if (makeDynamic) body->setKinematic(false);
    const float r = eng::Random::range(-100.f, 100.f);
    // With force 100 and upFactor 0.5 the push is 100 forward, 50 up and up to 100 to either side.
    body->addForce(basis.forward() * force + basis.up() * (force * upFactor) + basis.right() * r);
    const float t1 = eng::Random::range(-torque, torque);
    const float t2 = eng::Random::range(-torque, torque);
    body->addTorque(glm::vec3(1.f, 0.f, 0.f) * t2 + glm::vec3(0.f, 0.f, 1.f) * t1);
  } else {
    eng::log::warn("'{}': a thrown piece has no Rigidbody, it stays where it is", piece.name);
  }
  if (eng::GameObject* first = piece.child(0))
    if (auto* volume = first->getComponent<eng::Collider>()) volume->setEnabled(true);
}

// An empty key means no condition. A key that was never stored reads as 0 and counts as unmet.
bool objectiveMet(const std::string& key) { return key.empty() || eng::prefs().getInt(key, 0) != 0; }

void explainUnmet(const std::string& key) {
  std::string title;
  // The title stays empty without a mission system or a matching mission, and the general text is
  // shown instead.
  if (MissionSystem* ms = Missions::instance()) title = ms->titleOf(key);
  MessageCanvas::showIfClear(
      title.empty() ? std::string("Locked: this gives way later on your journey") : "Locked: first " + title, 2.5f);
}

void hitFeedback(const eng::Component& self, const eng::Template* effect) {
  eng::haptic(eng::HapticPulse::Medium);
  playSfx(Sfx::Break);
  spawnMark(self.gameObject().world(), effect, self.transform().position() + kHitEffectOffset,
            glm::quat(1.f, 0.f, 0.f, 0.f));
}

// Only the collider components of self are destroyed, not its object, so the calling component
// lives on and can still save its state afterwards.
void clearWay(eng::GameObject& self, const std::vector<eng::ObjRef>& destroy, const std::vector<eng::ObjRef>& enable) {
  eng::World& w = self.world();
  destroyAll(w, destroy);
  for (const eng::ObjRef& o : enable)
    if (eng::GameObject* obj = o.get()) obj->setActive(true);
  for (eng::Collider* c : self.getComponents<eng::Collider>()) w.destroy(c);
}

// The spawner template's spawnCount as the engine builds it: a template may
// take its fields from a template it places, so the JSON alone cannot say.
// Built under a switched-off holder, so none of its hooks run.
int authoredSpawnCount(eng::World& w, const eng::Template* spawnerTemplate) {
  if (!spawnerTemplate) return 0;
  eng::GameObject* holder = w.createInactive("SpawnCountProbe");
  eng::GameObject* built = w.instantiate(*spawnerTemplate, holder);
  const CollectibleSpawner* spawner = built ? built->getComponent<CollectibleSpawner>() : nullptr;
  // The count is copied out before the holder goes, because the spawner is destroyed along with
  // it.
  const int count = spawner ? spawner->spawnCount : 0;
  w.destroyImmediate(holder);
  return count;
}

// For callers with no world at hand; the probe is built in the current one.
int authoredSpawnCount(const eng::Template* spawnerTemplate) {
  return authoredSpawnCount(eng::World::get(), spawnerTemplate);
}

// ---- Breakable ---------------------------------------------------------------------------

bool Breakable::isBroken() const { return eng::prefs().getInt(uniqueId, 0) == 1; }
// False stores 0 and leaves the key in place; isBroken treats that the same as a key never
// written.
void Breakable::setIsBroken(bool broken) { eng::prefs().setInt(uniqueId, broken ? 1 : 0); }
// The objective passed in plays no part: the saved state answers, so the item still counts as
// completed after a restart.
bool Breakable::completed(const MissionObjective&) const { return isBroken(); }

// Rebuilds the end state of a broken obstacle without effects or throws. The stacked pieces are
// removed outright here, where Break1 lets them fall.
void Breakable::Start() {
  if (!isBroken()) return;
  eng::World& w = gameObject().world();
  destroyAll(w, breakablePieces);
  // With the list empty, beginHit turns down later hits, because hitCount 0 is no longer below the
  // size 0.
  breakablePieces.clear();
  clearWay(gameObject(), destroyObjects, enableObjects);
  if (eng::GameObject* solid = mainCollider.get()) w.destroy(solid);
  if (eng::GameObject* stack = stackedPieces.get())
    for (eng::GameObject* c : stack->children()) w.destroy(c);
}

bool Breakable::beginHit() {
  // The condition comes first, so a hit on a locked obstacle gives no feedback and does not count.
  if (!objectiveMet(dependentObjectiveId)) {
    explainUnmet(dependentObjectiveId);
    return false;
  }
  // This also guards the index used by both break methods: hitCount is an authored field and may
  // start outside the list. With three pieces 0, 1 and 2 pass; after the last hit the list is
  // empty and 2 fails.
  if (hitCount < 0 || hitCount >= static_cast<int>(breakablePieces.size())) return false;  // already down
  hitFeedback(*this, hitEffectPrefab);
  return true;
}

void Breakable::removeBlocker() {
  // Emptying the list marks the obstacle as down for this session. The thrown pieces are not
  // destroyed here; they go by their own AutoDestroy.
  breakablePieces.clear();
  clearWay(gameObject(), destroyObjects, enableObjects);
  if (eng::GameObject* solid = mainCollider.get()) gameObject().world().destroy(solid);
}

void Breakable::Break1() {
  if (!beginHit()) return;
  // An entry whose object is gone still uses up a hit, so the number of hits stays equal to the
  // length of the list.
  if (eng::GameObject* piece = breakablePieces[static_cast<std::size_t>(hitCount)].get()) {
    throwPiece(*piece, transform(), force, 0.5f, torque, true);
    autoDestroy(*piece);
  }
  // With three pieces, the hits at 0 and 1 move the counter on and return; the hit at 2 goes on to
  // clear the way.
  if (hitCount < static_cast<int>(breakablePieces.size()) - 1) {
    ++hitCount;
    return;
  }
  playSfx(sfxIndex);
  removeBlocker();
  if (eng::GameObject* stack = stackedPieces.get())
    for (eng::GameObject* c : stack->children()) {
      // The stack gets no push: with its support gone it just falls, and is removed after the
      // default 3 seconds.
      if (auto* body = c->getComponent<eng::Rigidbody>()) {
        body->setUseGravity(true);
        body->setKinematic(false);
      }
      autoDestroy(*c);
    }
  // Stored before the objectives are checked, because completed reads this value.
  setIsBroken(true);
  Missions::checkObjective();
}

void Breakable::Break2To1() {
  if (!beginHit()) return;
  if (eng::GameObject* group = breakablePieces[static_cast<std::size_t>(hitCount)].get()) {
    // The halves are the group's first two children. An upFactor of 2 turns force 100 into 200
    // upward, and the kinematic flag stays as authored.
    for (std::size_t i = 0; i < 2; ++i)
      if (eng::GameObject* half = group->child(i)) throwPiece(*half, transform(), force, 2.f, torque, false);
    // The halves are still children of the group, so removing the group removes both.
    autoDestroy(*group);
  }
  if (hitCount < static_cast<int>(breakablePieces.size()) - 1) {
    ++hitCount;
    return;
  }
  removeBlocker();
  setIsBroken(true);
  Missions::checkObjective();
}

void BreakableLink::Start() {
  Breakable* linked = linkedObject.get();
  // The saved state is read, not the linked object's pieces, so it doesn't matter which of the two
  // starts first. If the obstacle is unbroken, this object stays and does not look again.
  if (!linked || !linked->isBroken()) return;
  if (eng::GameObject* o = objectToEnable.get()) o->setActive(true);
  gameObject().world().destroy(&gameObject());
}

// ---- Crate --------------------------------------------------------------------------------

bool Crate::isBroken() const { return eng::prefs().getInt(uniqueId, 0) == 1; }
bool Crate::completed(const MissionObjective&) const { return isBroken(); }

void Crate::Start() { startRoutine(starting()); }

eng::Routine Crate::starting() {
  if (isBroken()) {
    gameObject().world().destroy(&gameObject());
    co_return;
  }
  trigger = gameObject().getComponent<eng::CapsuleCollider>();
  inventorySystem = gameObject().getComponent<InventorySystem>();
  hitsRemaining = kHits;
  if (!slot(inventorySystem, 0))
    eng::log::error("Crate '{}': needs an InventorySystem with at least one slot on its object", name());
  co_await eng::EndOfFrame{};
  // Looked up again after the wait, since the inventory may have gone in the meantime.
  InventorySystem* inv = inventorySystem.get();
  if (!inv || inv->containers.empty()) co_return;
  InventoryItemContainer& drop = inv->containers.front();
  // A key stored for the drop's slot also marks the crate as used up, apart from its own uniqueId.
  if (eng::prefs().hasKey(drop.uniqueId)) {
    gameObject().world().destroy(&gameObject());
    co_return;
  }
  // The amount comes from the spawner template, replacing what the slot held. BreakCrate later
  // reads it as the size of the drop.
  drop.amount = authoredSpawnCount(gameObject().world(), collectibleSpawnerPrefab);
  drop.fullAmount = 0;
}

void Crate::interact(eng::GameObject* interactor) {
  if (hitsRemaining <= 0) return;
  playSfx(Sfx::Break);
  eng::haptic(eng::HapticPulse::Light);
  spawnMark(gameObject().world(), decalPrefab, transform().position(), transform().rotation());
  // The value before the decrement is compared: 3 and 2 shake the pieces, 1 breaks the crate and
  // leaves 0, which the guard above turns away.
  if (hitsRemaining-- == 1) {
    BreakCrate(interactor);
    return;
  }
  for (eng::ObjRef& p : pieces) Shake(p.get());
}

void Crate::Shake(eng::GameObject* obj) { shakeObject(obj); }

// The crate's own object stays for the rest of the session, without its solid box and with its
// trigger out of reach; starting removes it next time.
void Crate::BreakCrate(eng::GameObject* interactor) {
  eng::World& w = gameObject().world();
  if (eng::CapsuleCollider* volume = trigger.get()) volume->setCenter(kOutOfReach);
  const InventoryItemContainer* drop = slot(inventorySystem, 0);
  // A drop of 5 goes out as one token worth 5 from slot 0, not as five tokens of 1. With an amount
  // of 0 no spawner is made, but the crate still breaks.
  if (drop && drop->amount > 0)
    if (auto* spawner =
            CollectibleSpawner::create(collectibleSpawnerPrefab, transform().position(), transform().rotation(), *this))
      spawner->init(interactor, inventorySystem.get(), 1, drop->amount, 0);
  // The crate's solid box goes before the planks move: destroyed only at
  // the frame's end, it would stand through the next physics step with the
  // planks inside it and throw them out through the ground.
  if (eng::GameObject* solid = crateCollider.get()) {
    for (eng::Collider* c : solid->getComponents<eng::Collider>()) c->setEnabled(false);
    w.destroy(solid);
  }
  for (eng::ObjRef& p : pieces) {
    eng::GameObject* plank = p.get();
    if (!plank) continue;
    throwPiece(*plank, transform(), force, 0.5f, torque, true);
    // The random delay makes the planks vanish one after another and not all at once.
    autoDestroy(*plank, eng::Random::range(3.f, 5.f));
  }
  eng::prefs().setInt(uniqueId, 1);
  // The key is built from the object's name: one called Barrel reports BarrelBreak, so renaming
  // the object changes the key.
  QuestsController::AddQuestData(std::string(name()).append("Break"), 1, false);
  // The objective is the break itself: it must not wait for the drop to
  // land (an empty crate drops nothing at all).
  Missions::checkObjective();
}

// ---- Chest --------------------------------------------------------------------------------

bool Chest::isOpened() const { return eng::prefs().getInt(uniqueId, 0) == 1; }
bool Chest::completed(const MissionObjective&) const { return isOpened(); }

void Chest::Start() { startRoutine(starting()); }

eng::Routine Chest::starting() {
  trigger = gameObject().getComponent<eng::CapsuleCollider>();
  inventorySystem = gameObject().getComponent<InventorySystem>();
  hitsRemaining = kHits;
  if (!slot(inventorySystem, 0))
    eng::log::error("Chest '{}': needs an InventorySystem with at least one slot on its object", name());
  co_await eng::EndOfFrame{};
  const InventoryItemContainer* first = slot(inventorySystem, 0);
  // The first slot's stored key decides whether the chest loads open; isOpened reads the chest's
  // own uniqueId instead.
  if (!first || !eng::prefs().hasKey(first->uniqueId)) co_return;
  // Makes interact return at once, so an opened chest cannot pay out again.
  hitsRemaining = 0;
  if (eng::CapsuleCollider* volume = trigger.get()) volume->setCenter(kOutOfReach);
  turnLid();
}

void Chest::interact(eng::GameObject* interactor) {
  if (hitsRemaining <= 0) return;
  playSfx(Sfx::Break);
  eng::haptic(eng::HapticPulse::Light);
  spawnMark(gameObject().world(), decalPrefab, transform().position(), transform().rotation());
  // Counts as the crate does: two strikes shake the lid and the third opens the chest.
  if (hitsRemaining-- == 1) {
    OpenChest(interactor);
    return;
  }
  Shake(lid.get());
}

void Chest::Shake(eng::GameObject* obj) { shakeObject(obj); }

void Chest::turnLid() {
  eng::GameObject* l = lid.get();
  if (!l) return;
  // lidOpenX picks the hinge axis: 130 degrees backwards about x when set, otherwise about z.
  const glm::vec3 open = lidOpenX ? glm::vec3(-130.f, 0.f, 0.f) : glm::vec3(0.f, 0.f, -130.f);
  // A shake still running from the hit before would put the lid back where
  // it started when it ends.
  eng::TweenManager& tw = gameObject().world().tweens();
  tw.stopAll(l->transform());
  // OutBack swings a little past the open angle before it settles.
  tw.rotateLocal(l->transform(), open, 0.2f).ease(eng::Ease::OutBack);
}

void Chest::OpenChest(eng::GameObject* interactor) {
  // Saved before the rewards are thrown, so the opening counts even if a slot is missing or a
  // token never lands.
  eng::prefs().setInt(uniqueId, 1);
  if (eng::CapsuleCollider* volume = trigger.get()) volume->setCenter(kOutOfReach);
  turnLid();
  // Template i pays out slot i. With three templates and two slots, 0 and 1 are thrown and 2 is
  // logged and skipped, without stopping the rest of the opening.
  for (std::size_t i = 0; i < collectibleSpawnerPrefabs.size(); ++i) {
    const InventoryItemContainer* reward = slot(inventorySystem, i);
    if (!reward) {
      eng::log::error("Chest '{}': spawner template {} has no slot {} in the chest's inventory, nothing thrown", name(),
                      i, i);
      continue;
    }
    if (auto* spawner = CollectibleSpawner::create(collectibleSpawnerPrefabs[i], transform().position(),
                                                   transform().rotation(), *this))
      spawner->init(interactor, inventorySystem.get(), 1, reward->amount, static_cast<int>(i));
  }
  if (eng::GameObject* coins = coinsEffect.get()) coins->setActive(true);
  QuestsController::AddQuestData(std::string(name()).append("Break"), 1, false);
  Missions::checkObjective();
}

// ---- registration -------------------------------------------------------------------------

ISLE_COMPONENT(AutoDestroy, eng::Component) { t.field("timeToDestroy", &AutoDestroy::timeToDestroy); }

ISLE_COMPONENT(Breakable, eng::Component) {
  t.field("uniqueId", &Breakable::uniqueId);
  t.field("breakablePieces", &Breakable::breakablePieces);
  t.field("hitCount", &Breakable::hitCount);
  t.field("mainCollider", &Breakable::mainCollider);
  t.field("hitEffectPrefab", &Breakable::hitEffectPrefab);
  t.field("stackedPieces", &Breakable::stackedPieces);
  t.field("destroyObjects", &Breakable::destroyObjects);
  t.field("enableObjects", &Breakable::enableObjects);
  t.field("force", &Breakable::force);
  t.field("torque", &Breakable::torque);
  // Neither break method reads this flag: the mode of a hit depends on which of the two is called.
  t.field("is2To1", &Breakable::is2To1);
  t.field("dependentObjectiveId", &Breakable::dependentObjectiveId);
  t.field("sfxIndex", &Breakable::sfxIndex);
  t.op("Break1", &Breakable::Break1);
  t.op("Break2To1", &Breakable::Break2To1);
}

ISLE_COMPONENT(BreakableLink, eng::Component) {
  t.field("linkedObject", &BreakableLink::linkedObject);
  t.field("objectToEnable", &BreakableLink::objectToEnable);
}

// The trigger, the inventory and the hits left are not registered, because starting sets them on
// each run.
ISLE_COMPONENT(Crate, eng::Component) {
  t.field("uniqueId", &Crate::uniqueId);
  t.field("pieces", &Crate::pieces);
  t.field("collectibleSpawnerPrefab", &Crate::collectibleSpawnerPrefab);
  t.field("decalPrefab", &Crate::decalPrefab);
  t.field("crateCollider", &Crate::crateCollider);
  t.field("force", &Crate::force);
  t.field("torque", &Crate::torque);
  t.op("interact", &Crate::interact);
}

// Templates are listed in slot order, since OpenChest pairs them with the inventory by index.
ISLE_COMPONENT(Chest, eng::Component) {
  t.field("uniqueId", &Chest::uniqueId);
  t.field("lid", &Chest::lid);
  t.field("collectibleSpawnerPrefabs", &Chest::collectibleSpawnerPrefabs);
  t.field("decalPrefab", &Chest::decalPrefab);
  t.field("coinsEffect", &Chest::coinsEffect);
  t.field("lidOpenX", &Chest::lidOpenX);
  t.op("interact", &Chest::interact);
}

}  // namespace game
