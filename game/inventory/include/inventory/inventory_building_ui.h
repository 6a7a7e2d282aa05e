#pragma once
// A building's display: one row per material the building still needs,
// showing how many are missing; a row goes away as its material completes,
// so a finished building's display is empty. Its row template carries an
// InventoryBuildingItemUI.
#include "inventory/inventory_ui.h"

namespace game {

class InventoryBuildingUI : public InventoryUI {
 public:
  void sync(InventorySystem& inventory) override;
  // Per-delivery reports: shows the line's info, counts the delivered amount
  // off the row and removes the row once nothing remains.
  void syncResult(const InventoryEventResult& result) override;

 private:
  InventoryBuildingItemUI* findOrCreate(const InventoryItem* item);
};

}  // namespace game
