#pragma once
// The authored records of a levelled upgrade: what each step from level n to
// n + 1 needs (other upgrades' levels, stored keys, a price) and what it
// switches on.
#include <string>
#include <vector>

#include "engine/handle.h"
#include "inventory/inventory_records.h"

namespace game {

class UpgradeSystem;

// Another upgradable that must have reached a level.
struct UpgradeLevelDependency {
  eng::Ref<UpgradeSystem> upgradeSystem;  // may be empty
  int levelNo = 0;

  // upgradeSystem's currentLevel >= levelNo; false without a system.
  bool check() const;
};

struct UpgradeLevelDefinition {
  std::vector<UpgradeLevelDependency> dependencies;
  std::vector<std::string> questDependencies;      // store keys that must all exist
  std::vector<UpgradeLevelInventory> inventories;  // the price, from the player's inventory
  std::vector<eng::ObjRef> unlocks;                // switched on when the step is bought
  float duration = 1.f;                            // seconds the building menu shows the step as working
};

}  // namespace game
