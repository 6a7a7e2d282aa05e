#pragma once
// InventorySystem: every stock of items (the player's backpack, a building's
// outstanding deliveries, a tree's yield, a chest's loot) as a list of slots.
//
// Items move by transfers between inventories (one slot at a time), direct
// signed changes and refills. After every change the inventory refreshes its
// display and the open building menus, decides whether it is now full or
// empty (then runs the mission check) and raises onTransfer with a report.
// Listeners run synchronously inside the changing call and may change
// inventories again.
//
// Slot matching: transfers and direct changes find the slot whose item has
// the same asset name; InventoryUtil's tests compare item references.
#include <vector>

#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "inventory/inventory_display.h"
#include "inventory/inventory_records.h"

namespace game {

class InventorySystem : public eng::Component, public IMissionItem {
 public:
  eng::Ref<InventoryDisplay> inventoryUI;  // optional display
  bool autoSyncUI = true;                  // re-sync the display after each change
  bool isSaved = false;                    // write each changed amount to the store
  eng::Event<const InventoryEventResult&> onTransfer;
  std::vector<InventoryItemContainer> containers;

  // Loads every slot, then syncs the display (whatever autoSyncUI says).
  void Start() override;
  void OnDestroy() override;

  // True when no slot holds more than 0 (also for an empty list).
  bool isEmpty() const;
  // False as soon as a slot is unbounded or below its capacity (true for an
  // empty list).
  bool isFull() const;
  // As a mission subject: done when emptied or filled. Logs "<isEmpty> <isFull>".
  bool completed(const MissionObjective& objective) const override;

  // Accepts a delivery of amount of container's item into the first slot of
  // the same item name; refuses (false) when there is none or a bounded slot
  // would overflow. No partial acceptance.
  bool addInventory(const InventoryItemContainer& container, int amount, eng::GameObject* source);
  // Moves amount of one item (the first slot with stock the destination
  // accepts) to another inventory. Raises the destination's onTransfer, then
  // this one's.
  bool transferAmount(InventorySystem& toInventorySystem, int amount);
  // The same, trying slot `preferred` first: a drop whose tokens each carry
  // one slot's units (a chest) pays every slot whatever order they land in.
  bool transferAmount(InventorySystem& toInventorySystem, int amount, std::size_t preferred);
  // A direct signed change of an item's amount. False only when no slot
  // holds the item; the report goes out even when the slot refused a
  // negative change.
  bool addInventory(const InventoryItem* item, int amount);

  void syncUI();

  // The first slot whose item has the same asset name, or none.
  InventoryItemContainer* findByName(const InventoryItem* item);
  // The first slot holding exactly this item, or none.
  const InventoryItemContainer* findByReference(const InventoryItem* item) const;

 private:
  // The notification step after every change.
  void transfer(InventoryEventResult& result);
  // Moves amount out of slot i when it holds that much and the destination
  // accepts it.
  bool tryGive(std::size_t i, InventorySystem& toInventorySystem, int amount);
};

}  // namespace game
