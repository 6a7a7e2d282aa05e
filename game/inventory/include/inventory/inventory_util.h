#pragma once
// The one global reference to the player's inventory and the cost operations
// every production system uses. While no player inventory is set, every
// operation returns its neutral result (none, 0 or false) and changes nothing.
#include <vector>

#include "inventory/inventory_records.h"

namespace eng {
class GameObject;
}

namespace game {

class InventorySystem;

class InventoryUtil {
 public:
  using CostList = std::vector<UpgradeLevelInventory>;

  // Set by the player when it is created; cleared when that inventory goes away.
  static InventorySystem* playerInventory();
  static void setPlayerInventory(InventorySystem* inventory);

  // Both objects must carry an inventory; then source.transferAmount(target).
  static bool transfer(eng::GameObject* source, eng::GameObject* target, int amount);
  // The same, taking from the source's slot preferredSlot first when it can
  // give (a token carrying that slot's units); a negative slot prefers none.
  static bool transfer(eng::GameObject* source, eng::GameObject* target, int amount, int preferredSlot);
  // The first item the target still lacks more of than the player holds (the
  // icon the delivery area shows), or none. Items the player has no slot for
  // are never reported.
  static const InventoryItem* hasEnoughInventory(eng::GameObject* target);
  // How many times the player can pay the list; 0 for an empty list.
  static int maxCount(const CostList& cost);
  static bool hasEnough(const CostList& cost, int multipler);
  // The same against a given inventory, for callers that check many cost
  // lists in one pass and look the player's inventory up once.
  static int maxCount(const InventorySystem& player, const CostList& cost);
  static bool hasEnough(const InventorySystem& player, const CostList& cost, int multipler);
  // Spends amount x multipler of every line, or nothing when not affordable.
  static bool spend(const CostList& cost, int multipler);
  static void gain(const CostList& cost);
  static void gather(const InventoryItem* item, int amount);
  static int getTotalAmountByItem(const InventoryItem* item);
};

}  // namespace game
