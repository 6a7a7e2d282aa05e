/*
 * Holds the item slots of one object and moves amounts between such inventories. A transfer looks
 * for a source slot that can give the whole amount, offers it to the destination, and subtracts it
 * here only after the destination accepted. Successful deliveries end in transfer(result), which
 * refreshes the display and menus, may run the mission check and then calls the listeners. Those
 * listeners can alter the slot lists, so references to slots must not be kept across that call.
 */
#include "inventory/inventory_system.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "inventory/inventory_hooks.h"
#include "inventory/inventory_util.h"

namespace game {

void InventorySystem::Start() {
  // Saved amounts have to be in place before the display is first synced, or it would show the
  // authored ones.
  for (InventoryItemContainer& c : containers) c.load();
  if (InventoryDisplay* ui = inventoryUI.get()) ui->sync(*this);
}

void InventorySystem::OnDestroy() {
  // Only the inventory registered as the player's clears the registration; destroying another one
  // leaves it alone.
  if (InventoryUtil::playerInventory() == this) InventoryUtil::setPlayerInventory(nullptr);
}

bool InventorySystem::isEmpty() const {
  for (const InventoryItemContainer& c : containers)
    if (c.amount > 0) return false;
  return true;
}

// One unbounded slot is enough to keep the inventory from ever being full. With no slots at all,
// both isFull and isEmpty are true.
bool InventorySystem::isFull() const {
  for (const InventoryItemContainer& c : containers)
    if (!c.bounded() || c.amount < c.fullAmount) return false;
  return true;
}

// The objective is met at either end, filled up or emptied out, whatever the objective passed in
// says.
bool InventorySystem::completed(const MissionObjective&) const {
  const bool empty = isEmpty(), full = isFull();
  eng::log::info("{} {}", empty ? "True" : "False", full ? "True" : "False");
  return empty || full;
}

// Adding matches by item name, so two inventories need not point to the same item object.
// findByReference compares pointers instead, and a null item finds nothing there.
InventoryItemContainer* InventorySystem::findByName(const InventoryItem* item) {
  for (InventoryItemContainer& c : containers)
    if (sameItemName(c.item, item)) return &c;
  return nullptr;
}

const InventoryItemContainer* InventorySystem::findByReference(const InventoryItem* item) const {
  for (const InventoryItemContainer& c : containers)
    if (item && c.item == item) return &c;
  return nullptr;
}

// Takes the whole amount or nothing: a slot at 8 of 10 refuses 3, since 11 is over the limit, but
// accepts 2.
bool InventorySystem::addInventory(const InventoryItemContainer& container, int amount, eng::GameObject* source) {
  InventoryItemContainer* slot = findByName(container.item);
  if (!slot) return false;
  if (slot->bounded() && static_cast<long long>(slot->amount) + amount > slot->fullAmount) return false;
  // A refused add (the amount would go negative) is no delivery either.
  if (!slot->add(amount, isSaved)) return false;
  InventoryEventResult result;
  result.source = source;
  result.target = &gameObject();
  result.addTotransferedInventories(*slot, amount);
  transfer(result);
  return true;
}

bool InventorySystem::transferAmount(InventorySystem& toInventorySystem, int amount) {
  // The slot count is one past the last index, which the overload reads as no preference.
  return transferAmount(toInventorySystem, amount, containers.size());
}

bool InventorySystem::transferAmount(InventorySystem& toInventorySystem, int amount, std::size_t preferred) {
  if (amount <= 0) return false;  // a transfer moves something, in one direction
  if (toInventorySystem.isFull()) return false;
  // The preferred slot gets the first try, and the loop below skips it so that it is not offered
  // twice. The first slot that succeeds ends the call, so one transfer never mixes items.
  if (preferred < containers.size() && tryGive(preferred, toInventorySystem, amount)) return true;
  for (std::size_t i = 0; i < containers.size(); ++i)
    if (i != preferred && tryGive(i, toInventorySystem, amount)) return true;
  return false;
}

bool InventorySystem::tryGive(std::size_t i, InventorySystem& toInventorySystem, int amount) {
  if (containers[i].amount <= 0) return false;
  // A slot cannot give more than it holds: offering it anyway would credit
  // the destination while the removal here is refused.
  if (containers[i].amount < amount) return false;
  // The offer is a copy, because a reference into the list could dangle once the destination's
  // listeners have run.
  const InventoryItemContainer offered = containers[i];
  if (!toInventorySystem.addInventory(offered, amount, &gameObject())) return false;
  // Indexes: the destination's listeners ran inside addInventory and may
  // have changed this inventory's list.
  if (i >= containers.size()) return true;
  InventoryItemContainer& slot = containers[i];
  slot.add(-amount, isSaved);
  InventoryEventResult result;
  result.source = &gameObject();
  result.target = &toInventorySystem.gameObject();
  result.addTotransferedInventories(slot, amount);
  transfer(result);
  return true;
}

// Serves gains and costs where no other inventory takes part, so the result's source is not set.
// Costs come in as negative amounts.
bool InventorySystem::addInventory(const InventoryItem* item, int amount) {
  InventoryItemContainer* slot = findByName(item);
  if (!slot) return false;
  slot->add(amount, isSaved);
  InventoryEventResult result;
  result.target = &gameObject();
  result.addTotransferedInventories(*slot, amount);
  transfer(result);
  return true;
}

void InventorySystem::syncUI() {
  if (InventoryDisplay* ui = inventoryUI.get()) ui->sync(*this);
}

void InventorySystem::transfer(InventoryEventResult& result) {
  if (autoSyncUI)
    if (InventoryDisplay* ui = inventoryUI.get()) ui->sync(*this);
  InventoryHooks::syncMenus();
  // Worked out before the listeners run, since they receive it inside the result. An inventory
  // that gave away its last unit counts as completed, just like a full one.
  result.completed = isFull() || isEmpty();
  if (result.completed) InventoryHooks::checkMission();
  onTransfer.invoke(result);
}

ISLE_COMPONENT(InventorySystem, eng::Component) {
  t.field("inventoryUI", &InventorySystem::inventoryUI);
  t.field("autoSyncUI", &InventorySystem::autoSyncUI);
  t.field("isSaved", &InventorySystem::isSaved);
  t.field("onTransfer", &InventorySystem::onTransfer);
  t.field("containers", &InventorySystem::containers);
  t.op("syncUI", &InventorySystem::syncUI);
}

}  // namespace game
