/*
 * A menu entry that gives a crafter's product in return for a rewarded ad. A companion callback
 * adds the entry when a menu handles a crafter, init ties the two together, and a click registers
 * the reward as the current offer before asking for the ad. The ad's outcome comes back through
 * that offer and pays into the inventory only on success.
 */
#include "ads/object_menu_item_watch_ad.h"

#include <string>

#include "ads/my_ad_manager.h"
#include "buildings/building.h"
#include "buildings/crafter.h"
#include "core/audio_manager.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_util.h"

namespace game {

ObjectMenuItemWatchAd* ObjectMenuItemWatchAd::init(ObjectMenuUI* menu, Crafter* c) {
  ObjectMenuItemUI::init(menu, c ? &c->gameObject() : nullptr, false);
  crafter = c;
  if (c && c->product) {
    if (eng::Image* icon = iconImage.get()) icon->sprite = c->product->itemSprite;
    if (eng::Text* text = rewardAmountText.get()) text->setText(std::to_string(c->rewardAmount));
  }
  return this;
}

std::string ObjectMenuItemWatchAd::placement() const {
  const Building* building = gameObject().getComponentInParent<Building>();
  return building ? building->gameObject().name : kNoBuilding;
}

void ObjectMenuItemWatchAd::onClick() {
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(15);
  if (eng::Image* icon = iconImage.get())
    if (eng::GameObject* parent = icon->gameObject().parent()) {
      eng::TweenManager& tw = gameObject().world().tweens();
      // The handle covers a parent destroyed before the punch ends; resetting the scale to 1
      // removes any remainder left by overlapping punches.
      tw.punchScale(parent->transform(), glm::vec3(-0.3f), 0.2f, eng::Punch{.vibrato = 2, .elasticity = 1.f})
          .onComplete([p = eng::ObjRef(parent)] {
            if (eng::GameObject* o = p.get()) o->transform().localScale = glm::vec3(1.f);
          });
    }
  // The offer must be set before showRewarded, which notes the current offer's number and may
  // answer false at once. The weak reference means an entry destroyed during the ad pays nothing.
  MyAdManager::setRewardedResultAction([self = eng::Ref<ObjectMenuItemWatchAd>(this)](bool ok) {
    if (ObjectMenuItemWatchAd* e = self.get()) e->RewardedResultAction(ok);
  });
  MyAdManager::showRewarded(placement());
}

void ObjectMenuItemWatchAd::RewardedResultAction(bool result) {
  Crafter* c = crafter.get();
  if (result && c && c->product) InventoryUtil::gather(c->product, c->rewardAmount);
  // The offer is already cleared by the ad pacing when it answers; a newer
  // offer set meanwhile stays.
}

namespace {

// Initialising this constant registers the callback at load time. Researches have no product and
// get no entry, and the lookup by crafter object prevents a second entry for the same one.
const int kWatchAdCompanion = ObjectMenuUI::addCraftCompanion([](ObjectMenuUI& menu, Crafter& crafter) {
  if (!menu.objectMenuItemWatchAdPrefab || !crafter.product) return;
  if (menu.findEntry<ObjectMenuItemWatchAd>(&crafter.gameObject())) return;
  if (auto* entry =
          menu.createEntry<ObjectMenuItemWatchAd>(menu.objectMenuItemWatchAdPrefab, "objectMenuItemWatchAdPrefab"))
    entry->init(&menu, &crafter);
});

}  // namespace

ISLE_COMPONENT(ObjectMenuItemWatchAd, ObjectMenuItemUI) {
  t.field("rewardAmountText", &ObjectMenuItemWatchAd::rewardAmountText);
}

}  // namespace game
