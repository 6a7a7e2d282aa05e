/*
 * Runs an ad chest through its cycle of offer, payment, opening and return. Reactions registered
 * during static initialization call offer when the player enters, and the callback given to
 * MyAdManager leads an earned ad to payReward. That pays and calls OpenChest, whose routine ends
 * by awaiting respawn. The flag closed_ ties the steps together: OpenChest clears it, respawn sets
 * it again, and both offer and payReward refuse while it is false.
 */
#include "ads/chest_ad.h"

#include <fmt/format.h>

#include "ads/my_ad_manager.h"
#include "core/audio_manager.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "gathering/breakable.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "player/player_actions.h"
#include "sdk/vorn_core.h"

namespace game {
namespace {

// Collider centre of an opened chest: the volume is moved far up rather than disabled, and respawn
// puts it back.
constexpr glm::vec3 kOutOfReach{0.f, 1000.f, 0.f};

}  // namespace

void ChestAD::Start() {
  trigger = gameObject().getComponent<eng::CapsuleCollider>();
  inventorySystem = gameObject().getComponent<InventorySystem>();
  // The centre and the lid's rotation are recorded before opening changes them, since respawn
  // restores exactly these values.
  if (eng::CapsuleCollider* c = trigger.get()) authoredCenter_ = c->center;
  if (eng::GameObject* l = lid.get()) lidRotation_ = l->transform().localRotation;
  startRoutine(starting());
}

eng::Routine ChestAD::starting() {
  // Lets the first frame finish before the containers are read. Amount and full amount then get
  // the same count, so the chest starts full.
  co_await eng::EndOfFrame{};
  InventorySystem* inv = inventorySystem.get();
  if (!inv || inv->containers.empty()) co_return;
  const int count = authoredSpawnCount(collectibleSpawnerPrefab);
  inv->containers[0].amount = count;
  inv->containers[0].fullAmount = count;
}

void ChestAD::interact(eng::GameObject*) {
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(2);
  if (decalPrefab) gameObject().world().instantiate(*decalPrefab, transform().position(), transform().rotation());
}

void ChestAD::offer() {
  if (!closed_) return;
  if (rewardResources.empty() || !rewardResources.front().inventoryItem) {
    eng::log::warn("ChestAD '{}' has no reward to offer", name());
    return;
  }
  const UpgradeLevelInventory& first = rewardResources.front();
  MyAdManager::ShowAdPanel(
      first.inventoryItem->itemSprite, first.amount,
      [self = eng::Ref<ChestAD>(this)](bool earned) {
        // The callback holds a handle, not a raw pointer, because the ad's outcome arrives later
        // and the chest may be gone by then.
        ChestAD* chest = self.get();
        if (earned && chest) chest->payReward();
      },
      name());
}

void ChestAD::payReward() {
  // Checked again although offer did so, because OpenChest is also a registered operation and may
  // have opened the chest while the ad played.
  if (!closed_ || rewardResources.empty()) return;
  InventoryUtil::gain(rewardResources);
  OpenChest();
  const UpgradeLevelInventory& first = rewardResources.front();
  if (FloatingTextSpawner* ft = FloatingTextSpawner::instance())
    ft->SpawnFloatingText(first.inventoryItem->itemSprite, fmt::format("+{}", first.amount), 3.f);
  const std::string& title = first.inventoryItem->title;
  // Rewards with other titles are paid in full but leave here, without a count or an event.
  const char* counter = title == "Gold" ? kGoldCounter : title == "Scroll" ? kScrollCounter : nullptr;
  if (!counter) return;
  eng::Prefs& prefs = gameObject().world().prefs();
  // A missing counter reads as 0. With 4 stored, the new count is 5 and the event is
  // "ADChestsOpenedGold_5".
  const int count = prefs.getInt(counter, 0) + 1;
  prefs.setInt(counter, count);
  vorn::VornCore::AnalyticsManager().LogEvent({fmt::format("{}_{}", counter, count), 0.f, {}});
}

void ChestAD::OpenChest() {
  closed_ = false;
  if (eng::CapsuleCollider* c = trigger.get()) c->setCenter(kOutOfReach);
  if (eng::GameObject* effect = goldEffect.get()) effect->setActive(true);
  startRoutine(opening());
}

// The steps run one after another: 0.2 s for the lid, 2 s open, 0.3 s shrinking, then the 60 s
// wait. With a lid, the chest is back about 62.5 s after opening; without one, the turn is
// skipped.
eng::Routine ChestAD::opening() {
  eng::TweenManager& tw = gameObject().world().tweens();
  if (eng::GameObject* l = lid.get()) {
    eng::TweenId turn = tw.rotateLocal(l->transform(), {-130.f, 0.f, 0.f}, 0.2f).ease(eng::Ease::OutBack);
    co_await eng::WaitTween{turn};
  }
  co_await eng::WaitSeconds{2.f};
  eng::TweenId shrink = tw.scale(transform(), 0.f, 0.3f).ease(eng::Ease::InBack);
  co_await eng::WaitTween{shrink};
  co_await respawn();
}

eng::Routine ChestAD::respawn() {
  co_await eng::WaitSeconds{kRespawnSeconds};
  // The lid snaps back while the chest is still scaled to zero, so the jump is not seen.
  if (eng::GameObject* l = lid.get()) l->transform().localRotation = lidRotation_;
  if (eng::CapsuleCollider* c = trigger.get()) c->setCenter(authoredCenter_);
  if (eng::GameObject* effect = goldEffect.get()) effect->setActive(false);
  // Set before the growth tween starts, so a new offer is possible during that half second.
  closed_ = true;
  gameObject().world().tweens().scale(transform(), 1.3f, 0.5f).ease(eng::Ease::OutBack);
}

namespace {

// The constant exists for its initializer, which adds both reactions before the game runs. Leaving
// the volume hides the panel and so drops the waiting offer.
const bool kAdChestRows = [] {
  PlayerReactions::add(TriggerPhase::Enter, ChestAD::kTag, ReactionOrder::kEnterADObject,
                       [](Player&, const eng::TriggerInfo& t) {
                         if (!t.otherObject) return;
                         if (ChestAD* chest = t.otherObject->getComponent<ChestAD>()) chest->offer();
                       });
  PlayerReactions::add(TriggerPhase::Exit, ChestAD::kTag, ReactionOrder::kExitADObject,
                       [](Player&, const eng::TriggerInfo&) { MyAdManager::HideADPopup(); });
  return true;
}();

}  // namespace

ISLE_COMPONENT(ChestAD, eng::Component) {
  t.field("inventorySystem", &ChestAD::inventorySystem);
  t.field("lid", &ChestAD::lid);
  t.field("goldEffect", &ChestAD::goldEffect);
  t.field("collectibleSpawnerPrefab", &ChestAD::collectibleSpawnerPrefab);
  t.field("decalPrefab", &ChestAD::decalPrefab);
  t.field("trigger", &ChestAD::trigger);
  t.field("chestCollider", &ChestAD::chestCollider);
  t.field("rewardResources", &ChestAD::rewardResources);
  t.field("respawnTime", &ChestAD::respawnTime);
  t.op("interact", &ChestAD::interact);
  t.op("OpenChest", &ChestAD::OpenChest);
}

}  // namespace game
