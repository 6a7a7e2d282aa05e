/*
 * Throws tokens out of a source inventory and pays their units to an owner when they land.
 * CollectibleSpawner::create copies a spawner template, init fills it and schedules Spawn, and
 * Spawn tosses the tokens with random pushes and then destroys the spawner. Each token waits,
 * drops its physics, flies to the owner and calls arrive, which shows a floating text and asks
 * InventoryUtil for the transfer. Stock stays in the source until that moment, so a token that
 * vanishes earlier takes no units with it.
 */
#include "inventory/collectible.h"

#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"

namespace game {

// ---- spawner --------------------------------------------------------------------

CollectibleSpawner* CollectibleSpawner::create(const eng::Template* prefab, const glm::vec3& position,
                                               const glm::quat& rotation, const eng::Component& who) {
  // who supplies the world and the name for error reports; it does not become the owner. Throwing
  // starts only when Spawn runs, so callers follow a successful create with init.
  if (!prefab) {
    eng::log::error("{} '{}': collectibleSpawnerPrefab is not set, nothing thrown", who.type().name, who.name());
    return nullptr;
  }
  eng::World& w = who.gameObject().world();
  eng::GameObject* o = w.instantiate(*prefab, position, rotation);
  auto* spawner = o->getComponent<CollectibleSpawner>();
  if (!spawner) {
    eng::log::error("{} '{}': template '{}' has no CollectibleSpawner, nothing thrown", who.type().name, who.name(),
                    prefab->path());
    // The useless copy goes at once; spawner is null here, so the shared return below tells the
    // caller it failed.
    w.destroyImmediate(o);
  }
  return spawner;
}

void CollectibleSpawner::init(eng::GameObject* newOwner, InventorySystem* newSource, int count, int value, int index) {
  owner = newOwner;
  source = newSource;
  spawnCount = count;
  itemValue = value;
  index_ = index;
  // The short delay lets init return before the first token exists; Spawn reads the fields as they
  // stand when it runs.
  invoke("Spawn", 0.01f);
}

void CollectibleSpawner::Spawn() {
  eng::World& w = gameObject().world();
  // Reported only when tokens were due. The loop condition tests the template again, so control
  // still reaches the spawner's own removal at the end.
  if (!objectPrefab && spawnCount > 0)
    eng::log::error("CollectibleSpawner '{}': objectPrefab is not set, {} token(s) not thrown", name(), spawnCount);
  const eng::Transform& t = transform();
  for (int i = 0; objectPrefab && i < spawnCount; ++i) {
    eng::GameObject* token = w.instantiate(*objectPrefab);
    auto* script = token->getComponent<CollectibleScript>();
    if (!script) {
      eng::log::error("CollectibleSpawner '{}': token template '{}' has no CollectibleScript", name(),
                      objectPrefab->path());
      w.destroyImmediate(token);
      // Further copies of the same template would fail alike, so one report is enough.
      break;
    }
    token->transform().setPosition(t.position() + t.up() * spawnPointY);
    script->init(owner.get(), source.get(), itemValue, index_);
    if (auto* body = token->getComponent<eng::Rigidbody>()) {
      // With force 100 a token gets 150 along the spawner's up axis and between -100 and 100 along
      // forward and right. Named locals fix the order of the random draws.
      const float r1 = eng::Random::range(-force, force), r2 = eng::Random::range(-force, force);
      body->addForce(t.up() * (force * 1.5f) + t.forward() * r1 + t.right() * r2);
      const float t1 = eng::Random::range(-torque, torque), t2 = eng::Random::range(-torque, torque);
      body->addTorque(glm::vec3(1.f, 0.f, 0.f) * t2 + glm::vec3(0.f, 0.f, 1.f) * t1);
    }
  }
  // Tokens are not created as children of the spawner, so they outlive it.
  w.destroy(&gameObject());
}

// ---- token ------------------------------------------------------------------------

void CollectibleScript::init(eng::GameObject* newOwner, InventorySystem* newSource, int value, int index) {
  owner = newOwner;
  source = newSource;
  itemValue = value;
  // Last step, because the routine works from the fields set above.
  index_ = index;
  startRoutine(MoveToPlayer());
}

eng::Routine CollectibleScript::MoveToPlayer() {
  // Leaves time for the toss to play, and the random length keeps tokens thrown together from
  // arriving in one instant.
  co_await eng::WaitSeconds{eng::Random::range(0.35f, 0.65f)};
  eng::World& w = gameObject().world();
  // Resolved after the wait, since the owner may have been destroyed meanwhile.
  eng::GameObject* target = owner.get();
  if (!target) {  // nobody to fly to any more: the units stay where they are
    w.destroy(&gameObject());
    co_return;
  }
  // Physics would otherwise keep moving the token against the tween below.
  if (auto* body = gameObject().getComponent<eng::Rigidbody>()) w.destroyImmediate(body);
  // On its way into the pocket it is no longer a thing in the world: without
  // its body a solid volume would stand in walkers' way as a wall.
  for (eng::Collider* c : gameObject().getComponents<eng::Collider>()) c->setEnabled(false);
  auto& tw = w.tweens();
  eng::Transform& t = transform();
  tw.scale(t, 0.2f, 0.15f).ease(eng::Ease::Linear);
  // The goal is sampled once, one unit above the owner; an owner who walks on during the 0.15 s
  // does not bend the path.
  eng::TweenId move =
      tw.move(t, target->transform().position() + target->transform().up(), 0.15f).ease(eng::Ease::Linear);
  co_await eng::WaitTween{move};
  arrive();
}

void CollectibleScript::arrive() {
  eng::haptic(eng::HapticPulse::Light);
  InventorySystem* from = source.get();
  const InventoryItem* item = nullptr;
  // An index that is negative or past the list leaves item null, and the text then appears with an
  // empty sprite name.
  if (from && index_ >= 0 && static_cast<std::size_t>(index_) < from->containers.size())
    item = from->containers[static_cast<std::size_t>(index_)].item;
  if (FloatingTextSpawner* texts = FloatingTextSpawner::instance())
    texts->SpawnFloatingText(item ? item->itemSpriteHD : std::string(), "+" + std::to_string(itemValue), 1.f);
  // The token's slot is tried first: three tokens worth 5 with index 2 each ask slot 2 for 5
  // units.
  if (from) InventoryUtil::transfer(&from->gameObject(), owner.get(), itemValue, index_);
  gameObject().world().destroy(&gameObject());
}

// ---- registration --------------------------------------------------------------------

ISLE_COMPONENT(CollectibleSpawner, eng::Component) {
  t.field("owner", &CollectibleSpawner::owner);
  t.field("source", &CollectibleSpawner::source);
  t.field("objectPrefab", &CollectibleSpawner::objectPrefab);
  t.field("spawnCount", &CollectibleSpawner::spawnCount);
  t.field("itemValue", &CollectibleSpawner::itemValue);
  t.field("spawnPointY", &CollectibleSpawner::spawnPointY);
  t.field("index_", &CollectibleSpawner::index_);
  t.field("force", &CollectibleSpawner::force);
  t.field("torque", &CollectibleSpawner::torque);
  t.field("isRandom", &CollectibleSpawner::isRandom);
  // Registers the name that init passes to invoke; the two strings have to stay equal.
  t.op("Spawn", &CollectibleSpawner::Spawn);
}

ISLE_COMPONENT(CollectibleScript, eng::Component) {
  t.field("owner", &CollectibleScript::owner);
  t.field("source", &CollectibleScript::source);
  t.field("itemValue", &CollectibleScript::itemValue);
  t.field("index_", &CollectibleScript::index_);
}

}  // namespace game
