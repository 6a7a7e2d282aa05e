#pragma once
// The records of the inventory model: a slot, a line of a change report, the
// report itself and a cost line.
#include <string>
#include <vector>

#include "engine/handle.h"
#include "inventory/inventory_item.h"

namespace game {

// One slot of an inventory, authored inside its list.
struct InventoryItemContainer {
  // Store key of the slot's amount. A key containing "Player" marks a slot of
  // the player, whose changes feed the progress counters.
  std::string uniqueId;
  const InventoryItem* item = nullptr;
  int amount = 0;
  int fullAmount = -1;  // capacity; any negative value means unbounded

  bool bounded() const { return fullAmount >= 0; }
  bool isPlayerSlot() const { return uniqueId.find("Player") != std::string::npos; }

  // Adds a signed amount. Refused (false, nothing changed) when the result
  // would be negative; capacity is not checked here (transfers check it).
  // With save, the new amount is stored under uniqueId.
  bool add(int delta, bool save);
  void save() const;
  // Reads the stored amount when there is one; keeps the authored one otherwise.
  void load();
  // Refills to fullAmount.
  void reset() { amount = fullAmount; }
  // Whether the slot has been stored before (a fresh chest or crate has not).
  bool isFirstUsed() const;
};

// One line of a change report.
struct InventoryInfo {
  const InventoryItem* inventoryItem = nullptr;
  int amount = 0;    // the amount moved, signed as passed
  std::string info;  // decimal text of what the slot still lacks to be full: fullAmount - amount
};

// The payload of an inventory's onTransfer event.
struct InventoryEventResult {
  bool completed = false;  // the inventory is full or empty after the change
  eng::ObjRef source;      // where the items came from; none for a direct change
  eng::ObjRef target;      // the side the report describes
  std::vector<InventoryInfo> transferedInventories;

  // Adds a line for the container's item, or updates the existing line's
  // info (keeping its first amount).
  void addTotransferedInventories(const InventoryItemContainer& container, int amount);
};

// A cost line: prices of upgrades and recipes, rewards of chests.
struct UpgradeLevelInventory {
  const InventoryItem* inventoryItem = nullptr;
  int amount = 1;
};

}  // namespace game
