#pragma once
// UpgradeSystem: the one levelled-progress component (a building's
// construction and upgrades, the axe, the pickaxe).
//
// currentLevel: -1 never set; 0 present but not built or owned; 1 built or
// owned; n >= 2 after n - 1 upgrades; levels.size() + 1 fully upgraded.
// levels[n - 1] describes the step from level n to n + 1 and is the current
// definition while 1 <= currentLevel <= levels.size().
//
// The level lives in the preference store under uniqueId. Every query below
// reloads it first, so two components sharing a key see each other's
// purchases. Whoever sets currentLevel directly calls save() after.
#include <string>
#include <vector>

#include "buildings/upgrade_level.h"
#include "core/levelled.h"
#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/event.h"

namespace game {

class UpgradeSystem : public Levelled, public IMissionItem {
 public:
  std::string uniqueId;
  std::string title;
  std::string message;
  std::string icon;  // sprite shown on the upgrade entry and the working panel
  int currentLevel = -1;
  eng::Event<UpgradeSystem*> onUpgrade;          // at the end of a successful purchase
  eng::Event<UpgradeSystem*> onUpgradeComplete;  // raised by the building menu when the work is done
  std::vector<UpgradeLevelDefinition> levels;

  // Reads the stored level as soon as the object exists, so whatever starts
  // first in the scene (a pickup asking whether the tool is owned) sees it.
  void Awake() override;
  void Start() override;

  // Takes the stored level when the key exists; otherwise keeps the current one.
  void load();
  // Stores the level, sets the counter "<name>Build" to it and runs the
  // mission check.
  void save();

  // The current definition after a load(), or none.
  const UpgradeLevelDefinition* currentLevelDef();
  // Whether the next step may be offered: level in range, every set
  // dependency reached, every quest key stored.
  bool isAvailable();
  // Whether the player can pay the current step (a step without a price can).
  bool hasEnoughResources();
  // Buys the current step when it is available: level + 1, save, pay, switch
  // the unlocks on and show them with the camera, raise onUpgrade. The
  // price is not tested here: the caller only offers the step while
  // hasEnoughResources() holds.
  bool buyWithInventory();
  // Mission subject: done once the level reaches the objective's level.
  bool completed(const MissionObjective& objective) const override;

  // The stored level as the player's tools see it: currentLevel, load(),
  // and currentLevel = level followed by save().
  int level() const override { return currentLevel; }
  void loadLevel() override { load(); }
  void storeLevel(int level) override {
    currentLevel = level;
    save();
  }

 private:
  const UpgradeLevelDefinition* definitionAt(int level) const;
};

}  // namespace game
