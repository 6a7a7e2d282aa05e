/*
 * Handles what the player collects or brushes against by walking into its trigger.
 * NonConsumableItem is taken once: it records its uniqueId in the prefs, flies to the player,
 * hands over its contents, raises OnPicked and is destroyed. ConsumableItem stays in the world,
 * hidden by a zero scale and a displaced collider, until a RespawnHandler calls Respawn.
 * PickableObject tells the tool user about a pickaxe and removes itself, and Foliage merely
 * shakes. Contents travel through a CollectibleSpawner, which draws on the inventory of the
 * pickup, so that object must outlast the flight of the tokens.
 */
#include "gathering/pickups.h"

#include "core/respawn_handler.h"
#include "core/tool_user.h"
#include "core/world_names.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "inventory/collectible.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_system.h"
#include "progress/mission_system.h"

namespace game {
namespace {
constexpr const char* kPlayerCollider = "PlayerCollider";
// Besides moving the collider away, this exact value marks a ConsumableItem as taken: OnPickedUp
// compares the centre with it.
const glm::vec3 kOutOfReach{0.f, 1000.f, 0.f};
}  // namespace

// ---- one-time pickups ----------------------------------------------------------------

void NonConsumableItem::Awake() {
  inventorySystem = gameObject().getComponent<InventorySystem>();
  trigger = gameObject().getComponent<eng::SphereCollider>();
  if (uniqueId.empty())
    eng::log::warn("NonConsumableItem '{}': no uniqueId, so its pickup is not remembered across runs", name());
}

void NonConsumableItem::Start() {
  // A key stored in an earlier run means the item was already taken, so it goes before play
  // reaches it. Items without an id always stay.
  if (!uniqueId.empty() && gameObject().world().prefs().hasKey(uniqueId)) gameObject().world().destroy(&gameObject());
}

void NonConsumableItem::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (!other.compareTag(kPlayerCollider) || !other.otherObject) return;
  eng::SphereCollider* volume = trigger.get();
  if (volume) {
    if (!volume->enabled()) return;  // already touched this frame
    // Switched off at once, so a second trigger event during the flight cannot give the contents
    // twice.
    volume->setEnabled(false);
  }
  // The touching collider may sit on a child of the player, while the tokens need the object that
  // carries the InventorySystem, so the parent is preferred. OnPickup still gets the collider's
  // own object, which serves as the flight target.
  player = other.otherObject->parent() ? other.otherObject->parent() : other.otherObject;
  OnPickup(other.otherObject);
}

void NonConsumableItem::OnPickup(eng::GameObject* owner) {
  // Stored before the mission check, because completed() answers from the stored value and would
  // otherwise still report the item as not taken.
  setPickedUp(true);
  Missions::checkObjective();
  MoveToPlayer(owner);
}

void NonConsumableItem::MoveToPlayer(eng::GameObject* owner) {
  auto& tw = gameObject().world().tweens();
  eng::Transform& t = transform();
  // Aims one unit along the owner's up axis: an upright owner at (2, 0, 3) gives (2, 1, 3).
  // Without an owner the item shrinks where it stands.
  const glm::vec3 to = owner ? owner->transform().position() + owner->transform().up() : t.position();
  tw.scale(t, 0.f, 0.15f).ease(eng::Ease::Linear);
  // Scale and move both last 0.15 s, so the item vanishes as it arrives. Only the move carries the
  // callback, which keeps the handover from running twice, and the Ref covers an item destroyed on
  // the way.
  tw.move(t, to, 0.15f).ease(eng::Ease::Linear).onComplete([self = eng::Ref<NonConsumableItem>(this)] {
    NonConsumableItem* item = self.get();
    if (!item) return;
    eng::haptic(eng::HapticPulse::Light);
    InventorySystem* inv = item->inventorySystem.get();
    // Throws as many tokens as the first slot's fullAmount, each worth 1 unit: a fullAmount of 5
    // gives five tokens. An item with no slot only shows its name with the suffix.
    if (inv && !inv->containers.empty()) {
      eng::Transform& here = item->transform();
      if (auto* spawner =
              CollectibleSpawner::create(item->collectibleSpawnerPrefab, here.position(), here.rotation(), *item))
        spawner->init(item->player.get(), inv, inv->containers.front().fullAmount, 1, 0);
    } else if (FloatingTextSpawner* texts = FloatingTextSpawner::instance()) {
      texts->SpawnJustFloatingText(item->itemName + kNewSuffix);
    }
    // Called by name, so the string must match the op registered below. The item lives 0.5 s until
    // the event and 1 s after it. Tokens need at most about 0.81 s (0.01 + 0.65 + 0.15), so their
    // source is still there when they arrive.
    item->invoke("OnPickedEvent", 0.5f);
  });
}

void NonConsumableItem::OnPickedEvent() {
  OnPicked.invoke(level);
  gameObject().world().destroy(&gameObject(), 1.f);
}

// Items without an id share no key: one picked up must not remove the others.
bool NonConsumableItem::isPickedUp() const {
  return !uniqueId.empty() && gameObject().world().prefs().getInt(uniqueId, 0) == 1;
}

void NonConsumableItem::setPickedUp(bool picked) {
  if (!uniqueId.empty()) gameObject().world().prefs().setInt(uniqueId, picked ? 1 : 0);
}

// The objective's own data is not looked at; the stored pickup alone decides.
bool NonConsumableItem::completed(const MissionObjective&) const { return isPickedUp(); }

// ---- respawning pickups ------------------------------------------------------------------

void ConsumableItem::Awake() {
  inventorySystem = gameObject().getComponent<InventorySystem>();
  capsule_ = gameObject().getComponent<eng::CapsuleCollider>();
  // Recorded before the first pickup shrinks the item to 0, since Respawn needs it to grow back to
  // the right size.
  authoredScale_ = transform().localScale;
}

void ConsumableItem::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (!other.compareTag(kPlayerCollider) || !other.otherObject) return;
  player = other.otherObject->parent() ? other.otherObject->parent() : other.otherObject;
  OnPickedUp();
}

void ConsumableItem::OnPickedUp() {
  eng::CapsuleCollider* volume = capsule_.get();
  if (volume && volume->center == kOutOfReach) return;  // waiting for its respawn
  // Moved before anything is given, so a repeated trigger or call stops at the check above.
  if (volume) volume->setCenter(kOutOfReach);
  InventorySystem* inv = inventorySystem.get();
  eng::Transform& t = transform();
  if (inv && !inv->containers.empty()) {
    if (auto* spawner = CollectibleSpawner::create(collectibleSpawnerPrefab, t.position(), t.rotation(), *this))
      spawner->init(player.get(), inv, inv->containers.front().fullAmount, 1, 0);
  } else {
    eng::log::error("ConsumableItem '{}': no inventory with a slot on its object, nothing given", name());
  }
  gameObject().world().tweens().scale(t, 0.f, 0.3f);
  // The timer is a separate object that calls back through a Ref, so an item destroyed in the
  // meantime is simply skipped.
  RespawnHandler* handler =
      RespawnHandler::Spawn(respawnHandlerPrefab, &gameObject(), respawnTime, respawnHandlersTransform.get());
  // Without a handler the item stays shrunk and out of reach for the rest of its life.
  if (!handler) {
    eng::log::error("ConsumableItem '{}': no respawn timer could be made, it will not come back", name());
    return;
  }
  handler->onRespawn.addListener([self = eng::Ref<ConsumableItem>(this)] {
    if (ConsumableItem* item = self.get()) item->Respawn();
  });
}

void ConsumableItem::Respawn() {
  eng::Transform& t = transform();
  // Back to the scale it was authored with (the item may be authored at any size).
  gameObject()
      .world()
      .tweens()
      .scale(t, authoredScale_, 0.3f)
      .ease(eng::Ease::OutElastic)
      .onComplete([self = eng::Ref<ConsumableItem>(this)] {
        ConsumableItem* item = self.get();
        if (!item) return;
        // The collider returns and the stock is refilled only once the 0.3 s growth is over, so
        // the item cannot be taken half grown or empty. The new centre differs from kOutOfReach,
        // which makes OnPickedUp accept it again.
        if (eng::CapsuleCollider* volume = item->capsule_.get()) volume->setCenter({0.f, 0.01f, 0.f});
        if (InventorySystem* inv = item->inventorySystem.get(); inv && !inv->containers.empty())
          inv->containers.front().reset();
      });
}

// ---- the pickaxe --------------------------------------------------------------------------

void PickableObject::Start() {
  eng::World& w = gameObject().world();
  IToolUser* user = toolUserOf(w.find(Name::Player));
  // A pickaxe level above 0 means the player already has the tool. Listeners run before the object
  // is destroyed, so the scene ends up as it was after the real pickup.
  if (user && type == PickableObjectType::pickaxe && user->toolLevel(ToolKind::Pickaxe) > 0) {
    onPickup.invoke();  // replays what taking it did in an earlier run
    w.destroy(&gameObject());
  }
}

void PickableObject::OnTriggerEnter(const eng::TriggerInfo& other) {
  // Several of the player's volumes can touch in the same frame; the destroyed() check lets only
  // the first one count. This type reacts to the Player tag, not to PlayerCollider as the items
  // above do.
  if (!other.compareTag(Tag::Player) || gameObject().destroyed()) return;
  if (type == PickableObjectType::pickaxe) {
    // The tool user is told first, then the listeners. Other kinds skip both and just disappear.
    if (IToolUser* user = toolUserOf(other.otherObject)) user->OnPickUpPickaxe();
    onPickup.invoke();
  }
  gameObject().world().destroy(&gameObject());
}

// ---- foliage ---------------------------------------------------------------------------------

void Foliage::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (other.compareTag(kPlayerCollider)) Shake();
}

void Foliage::Shake() {
  // All shake values come from the authored fields, so each plant can move differently.
  gameObject().world().tweens().shakeRotation(
      transform(), duration, strength, eng::Shake{.vibrato = vibrato, .randomness = randomness, .fadeOut = true});
}

// ---- registration ------------------------------------------------------------------------------

ISLE_COMPONENT(NonConsumableItem, eng::Component) {
  t.field("uniqueId", &NonConsumableItem::uniqueId);
  t.field("collectibleSpawnerPrefab", &NonConsumableItem::collectibleSpawnerPrefab);
  t.field("itemName", &NonConsumableItem::itemName);
  t.field("level", &NonConsumableItem::level);
  t.field("OnPicked", &NonConsumableItem::OnPicked);
  // MoveToPlayer schedules this op by its string, so both spellings have to change together.
  t.op("OnPickedEvent", &NonConsumableItem::OnPickedEvent);
  t.op("OnPickup", &NonConsumableItem::OnPickup);
}

ISLE_COMPONENT(ConsumableItem, eng::Component) {
  t.field("collectibleSpawnerPrefab", &ConsumableItem::collectibleSpawnerPrefab);
  t.field("respawnHandlerPrefab", &ConsumableItem::respawnHandlerPrefab);
  t.field("respawnTime", &ConsumableItem::respawnTime);
  // Authored here, whereas InteractableBase looks its handler parent up in Start.
  t.field("respawnHandlersTransform", &ConsumableItem::respawnHandlersTransform);
  t.op("OnPickedUp", &ConsumableItem::OnPickedUp);
  t.op("Respawn", &ConsumableItem::Respawn);
}

ISLE_COMPONENT(PickableObject, eng::Component) {
  // Authored as "pickableType": "type" names the component itself in scene files.
  t.field("pickableType", &PickableObject::type);
  t.field("onPickup", &PickableObject::onPickup);
}

ISLE_COMPONENT(Foliage, eng::Component) {
  t.field("duration", &Foliage::duration);
  t.field("strength", &Foliage::strength);
  t.field("vibrato", &Foliage::vibrato);
  t.field("randomness", &Foliage::randomness);
  t.op("Shake", &Foliage::Shake);
}

}  // namespace game
