/*
 * Changes, saves and restores the amount of a single inventory slot, and writes the text line that
 * a transfer result carries for it. The slot's uniqueId is its preferences key, and the mere
 * presence of that key marks the slot as used.
 */
#include "inventory/inventory_records.h"

#include <limits>

#include "engine/registry.h"
#include "engine/world.h"
#include "inventory/inventory_hooks.h"

namespace game {

// Refuses without touching anything when the sum leaves the range 0 to the largest int: holding 3,
// a delta of -5 returns false and the amount stays 3. The limit fullAmount is not looked at here.
bool InventoryItemContainer::add(int delta, bool save) {
  // Widened so that a huge delta cannot wrap around into a valid amount.
  const long long result = static_cast<long long>(amount) + delta;
  if (result < 0) return false;
  if (result > std::numeric_limits<int>::max()) return false;
  amount = static_cast<int>(result);
  if (isPlayerSlot() && item) {
    // Going from 3 to 5 reports a gain of 2 under "Collect" and the total 5 under "Have". Spending
    // reports only the new total.
    if (delta > 0) InventoryHooks::reportCounter(item->name + "Collect", delta, true);
    InventoryHooks::reportCounter(item->name + "Have", amount, false);
  }
  if (save) this->save();
  return true;
}

void InventoryItemContainer::save() const { eng::prefs().setInt(uniqueId, amount); }

void InventoryItemContainer::load() {
  // Without a stored value the authored amount stays.
  if (eng::prefs().hasKey(uniqueId)) amount = eng::prefs().getInt(uniqueId, amount);
}

bool InventoryItemContainer::isFirstUsed() const { return eng::prefs().hasKey(uniqueId); }

void InventoryEventResult::addTotransferedInventories(const InventoryItemContainer& container, int amount) {
  InventoryInfo* line = nullptr;
  for (InventoryInfo& l : transferedInventories)
    if (l.inventoryItem == container.item) {
      line = &l;
      break;
    }
  if (!line) line = &transferedInventories.emplace_back(InventoryInfo{container.item, amount, {}});
  // The text is what the slot lacks after the change: fullAmount 10 and amount 4 give "6".
  line->info = std::to_string(static_cast<long long>(container.fullAmount) - container.amount);
}

ISLE_RECORD(InventoryItemContainer) {
  r.field("uniqueId", &InventoryItemContainer::uniqueId);
  r.field("item", &InventoryItemContainer::item);
  r.field("amount", &InventoryItemContainer::amount);
  r.field("fullAmount", &InventoryItemContainer::fullAmount);
}

ISLE_RECORD(UpgradeLevelInventory) {
  r.field("inventoryItem", &UpgradeLevelInventory::inventoryItem);
  r.field("amount", &UpgradeLevelInventory::amount);
}

}  // namespace game
