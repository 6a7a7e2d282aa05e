/*
 * Shows, one row per item, how much an inventory with bounded slots still lacks. The full pass
 * walks the slots and adds, updates or removes rows, while the transfer pass applies only the
 * lines of one result. Both get their rows through findOrCreate, and the row list itself is kept
 * by the InventoryUI base.
 */
#include "inventory/inventory_building_ui.h"

#include "engine/log.h"
#include "engine/resources.h"
#include "inventory/inventory_system.h"

namespace game {

InventoryBuildingItemUI* InventoryBuildingUI::findOrCreate(const InventoryItem* item) {
  InventoryItemUI* row = findRow(item);
  if (!row) row = createRow(item, gameObject());
  if (!row) return nullptr;
  // createRow only makes sure of an InventoryItemUI, so the derived type still has to be checked.
  auto* buildingRow = dynamic_cast<InventoryBuildingItemUI*>(row);
  if (!buildingRow) {
    eng::log::error("InventoryBuildingUI '{}': row template '{}' has no InventoryBuildingItemUI", name(),
                    inventoryItemUIPrefab ? inventoryItemUIPrefab->path() : std::string("?"));
    // The row is already listed by now; left there, the next lookup for this item would find it
    // again.
    removeRow(row);
  }
  return buildingRow;
}

void InventoryBuildingUI::sync(InventorySystem& inventory) {
  for (std::size_t i = 0; i < inventory.containers.size(); ++i) {
    const InventoryItemContainer slot = inventory.containers[i];
    if (slot.amount < slot.fullAmount) {
      InventoryBuildingItemUI* row = findOrCreate(slot.item);
      if (!row) continue;
      row->setAmount(slot.amount, slot.fullAmount);
      // With 10 wanted and 4 held, the label reads 6 and remaining becomes 6, which syncResult
      // then counts down.
      row->remaining = slot.fullAmount - slot.amount;
    } else if (InventoryItemUI* row = findRow(slot.item)) {
      // Complete (or unbounded): nothing left to show. A complete slot never
      // gets a row in the first place.
      removeRow(row);
    }
  }
}

void InventoryBuildingUI::syncResult(const InventoryEventResult& result) {
  for (const InventoryInfo& line : result.transferedInventories) {
    InventoryBuildingItemUI* row = findOrCreate(line.inventoryItem);
    if (!row) continue;
    row->setAmountText(line.info);
    row->remaining -= line.amount;
    if (row->remaining <= 0) removeRow(row);
  }
}

}  // namespace game
