#pragma once
// What an inventory needs of its display: a component that redraws itself
// from the inventory. The inventory display component derives from this.
#include "engine/component.h"

namespace game {

class InventorySystem;

class InventoryDisplay : public eng::Component {
 public:
  virtual void sync(InventorySystem& inventory) = 0;
};

}  // namespace game
