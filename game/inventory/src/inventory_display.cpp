/*
 * Registers InventoryDisplay as a component type without fields; a static local makes this happen
 * once, and later calls return the first result.
 */
#include "inventory/inventory_display.h"

#include "engine/registry.h"

namespace game {
namespace {
void describeInventoryDisplay(eng::TypeBuilder<InventoryDisplay>&) {}
}  // namespace

bool detail::registerInventoryDisplayType() {
  static const bool registered =
      eng::detail::registerComponent<InventoryDisplay, eng::Component>("InventoryDisplay", &describeInventoryDisplay);
  return registered;
}

}  // namespace game
