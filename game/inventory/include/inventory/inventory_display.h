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

namespace detail {
// Registered before any display type derived from it (a base type must be
// known to the registry when a derived one registers from its own file).
bool registerInventoryDisplayType();
inline const bool kInventoryDisplayTypeRegistered = registerInventoryDisplayType();
}  // namespace detail

}  // namespace game
