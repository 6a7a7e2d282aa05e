#pragma once
// One kind of item: an authored data asset ({"type": "InventoryItem", ...}).
// Items are compared by reference, and by asset name where an operation says
// so (the asset name is its file name).
#include <string>

#include "engine/resources.h"

namespace game {

class InventoryItem : public eng::Asset {
 public:
  std::string itemSprite;                      // small icon (rows, bubbles, cost lines)
  std::string itemSpriteHD;                    // large icon (floating texts, discovery popup)
  const eng::Template* buildPrefab = nullptr;  // the piece that flies into a building; may be none
  std::string title;                           // display name
  int priority = 0;                            // row position in the inventory display
  int categoryId = 0;                          // display group of the row

  // Whether the item's discovery was shown: the store int under
  // "InventoryItemFirst_" + asset name equals 1.
  bool isFirstUsed() const;
  void setFirstUsed(bool used) const;
  std::string firstUsedKey() const { return "InventoryItemFirst_" + name; }
};

// Same kind of item by asset name (how transfers and direct changes match slots).
inline bool sameItemName(const InventoryItem* a, const InventoryItem* b) {
  return a && b && (a == b || a->name == b->name);
}

}  // namespace game
