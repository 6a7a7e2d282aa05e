/*
 * Gives game code access to the player's inventory, moves items between objects, and checks, pays
 * and grants costs. The player's inventory is registered per world; while there is none, the
 * helpers that need it answer false, null or 0, or do nothing. Amounts change only through
 * InventorySystem, so displays, hooks and listeners follow. Cost checks compare items by pointer,
 * whereas the additions themselves match by name.
 */
#include "inventory/inventory_util.h"

#include <algorithm>

#include "engine/object.h"
#include "engine/world_instance.h"
#include "inventory/inventory_hooks.h"
#include "inventory/inventory_system.h"

namespace game {
namespace {

// The player's inventory among all the inventories of the world.
struct PlayerInventory;
using PlayerSlot = eng::WorldInstance<InventorySystem, PlayerInventory>;

}  // namespace

InventorySystem* InventoryUtil::playerInventory() { return PlayerSlot::get(); }

// Null clears the registration, which is how a destroyed player inventory takes itself out.
void InventoryUtil::setPlayerInventory(InventorySystem* inventory) {
  if (inventory)
    PlayerSlot::set(*inventory);
  else
    PlayerSlot::clear();
}

bool InventoryUtil::transfer(eng::GameObject* source, eng::GameObject* target, int amount) {
  return transfer(source, target, amount, -1);
}

bool InventoryUtil::transfer(eng::GameObject* source, eng::GameObject* target, int amount, int preferredSlot) {
  if (!source || !target) return false;
  InventorySystem* from = source->getComponent<InventorySystem>();
  InventorySystem* to = target->getComponent<InventorySystem>();
  if (!from || !to) return false;
  // A negative slot becomes the slot count, for example 3 for three slots, an index that
  // transferAmount never tries as preferred.
  const std::size_t preferred = preferredSlot < 0 ? from->containers.size() : static_cast<std::size_t>(preferredSlot);
  return from->transferAmount(*to, amount, preferred);
}

// Returns the item the player is short of, not a yes or no. If the target has 4 of 10, it lacks 6:
// a player slot holding 5 returns that item, one holding 6 does not. Null also comes back when the
// player or the target has no inventory, so it does not prove that there is enough.
const InventoryItem* InventoryUtil::hasEnoughInventory(eng::GameObject* target) {
  InventorySystem* player = playerInventory();
  InventorySystem* inventory = target ? target->getComponent<InventorySystem>() : nullptr;
  if (!player || !inventory) return nullptr;
  for (const InventoryItemContainer& s : inventory->containers) {
    const long long lacking = static_cast<long long>(s.fullAmount) - s.amount;
    for (const InventoryItemContainer& p : player->containers)
      if (s.item && p.item == s.item && p.amount < lacking) return p.item;
  }
  return nullptr;
}

int InventoryUtil::maxCount(const CostList& cost) {
  const InventorySystem* player = playerInventory();
  return player ? maxCount(*player, cost) : 0;
}

bool InventoryUtil::hasEnough(const CostList& cost, int multipler) {
  const InventorySystem* player = playerInventory();
  return player && hasEnough(*player, cost, multipler);
}

int InventoryUtil::maxCount(const InventorySystem& bag, const CostList& cost) {
  const InventorySystem* player = &bag;
  // This start value is also the upper limit of the answer. Holding 7 and 10 against costs of 3
  // and 2 allows 2 and 5, so the result is 2.
  int result = 100000;
  bool counted = false;
  for (const UpgradeLevelInventory& line : cost) {
    // A line that costs nothing does not limit the count (and must not divide).
    if (line.amount <= 0) continue;
    const InventoryItemContainer* slot = player->findByReference(line.inventoryItem);
    if (!slot) continue;
    result = std::min(result, slot->amount / line.amount);
    counted = true;
  }
  // Without a single limiting line the start value would pass for a real count, so the answer is
  // 0.
  return counted ? result : 0;
}

// Each line needs one slot that covers it alone: 3 per unit with a multipler of 4 asks for 12 in
// one slot. An empty cost list passes.
bool InventoryUtil::hasEnough(const InventorySystem& player, const CostList& cost, int multipler) {
  for (const UpgradeLevelInventory& line : cost) {
    // Widened before multiplying, so a large multipler cannot overflow the need into a small
    // number.
    const long long need = static_cast<long long>(line.amount) * multipler;
    bool found = false;
    for (const InventoryItemContainer& s : player.containers)
      if (line.inventoryItem && s.item == line.inventoryItem && s.amount >= need) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

bool InventoryUtil::spend(const CostList& cost, int multipler) {
  InventorySystem* player = playerInventory();
  // All lines are checked before the first one is taken, so a cost that fails on its last line
  // takes nothing.
  if (!player || !hasEnough(cost, multipler)) return false;
  // A line of 3 with a multipler of 2 is added as -6.
  for (const UpgradeLevelInventory& line : cost) player->addInventory(line.inventoryItem, -line.amount * multipler);
  return true;
}

void InventoryUtil::gain(const CostList& cost) {
  InventorySystem* player = playerInventory();
  if (!player) return;
  for (const UpgradeLevelInventory& line : cost) {
    player->addInventory(line.inventoryItem, line.amount);
    // The inventory runs the mission check by itself only when it ends up full or empty, so a gain
    // in between needs this call.
    InventoryHooks::checkMission();
  }
}

void InventoryUtil::gather(const InventoryItem* item, int amount) {
  InventorySystem* player = playerInventory();
  if (!player) return;
  player->addInventory(item, amount);
  InventoryHooks::checkMission();
}

int InventoryUtil::getTotalAmountByItem(const InventoryItem* item) {
  InventorySystem* player = playerInventory();
  if (!player) return 0;
  // Matched by pointer; an item without a slot counts as 0.
  const InventoryItemContainer* slot = player->findByReference(item);
  return slot ? slot->amount : 0;
}

}  // namespace game
