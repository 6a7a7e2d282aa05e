/*
 * Keeps an item's first-used flag in the preferences and registers the fields of the item asset.
 */
#include "inventory/inventory_item.h"

#include "engine/registry.h"
#include "engine/world.h"

namespace game {

// A missing key reads as 0, so an item counts as unused until the flag is written.
bool InventoryItem::isFirstUsed() const { return eng::prefs().getInt(firstUsedKey(), 0) == 1; }
void InventoryItem::setFirstUsed(bool used) const { eng::prefs().setInt(firstUsedKey(), used ? 1 : 0); }

ISLE_ASSET(InventoryItem) {
  r.field("itemSprite", &InventoryItem::itemSprite);
  r.field("itemSpriteHD", &InventoryItem::itemSpriteHD);
  r.field("buildPrefab", &InventoryItem::buildPrefab);
  r.field("title", &InventoryItem::title);
  r.field("priority", &InventoryItem::priority);
  r.field("categoryId", &InventoryItem::categoryId);
}

}  // namespace game
