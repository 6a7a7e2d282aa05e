/*
 * Keeps the level of an upgradable building and sells the next one. currentLevel is both the level
 * reached and the 1-based index of the definition that the next purchase uses, so running past the
 * end of levels means nothing is left to buy. The queries reload the level from the prefs before
 * they answer. A purchase raises and saves the level, spends the cost, activates and shows the
 * unlocks, and raises onUpgrade last.
 */
#include "buildings/upgrade_system.h"

#include "core/follow_camera.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"

namespace game {

bool UpgradeLevelDependency::check() const {
  // A dependency without a system counts as unmet here, while isAvailable passes over it.
  const UpgradeSystem* system = upgradeSystem.get();
  return system && system->currentLevel >= levelNo;
}

void UpgradeSystem::Awake() { load(); }

void UpgradeSystem::Start() { load(); }

void UpgradeSystem::load() {
  eng::Prefs& store = eng::prefs();
  // With nothing saved yet, the authored currentLevel stays as the starting level.
  if (store.hasKey(uniqueId)) currentLevel = store.getInt(uniqueId, currentLevel);
}

void UpgradeSystem::save() {
  // The level is stored before the quest data and the objective check, so code that reads the
  // prefs from there finds the new value. The prefs use uniqueId as key, the quest data the
  // object's name.
  eng::prefs().setInt(uniqueId, currentLevel);
  QuestsController::AddQuestData(name() + "Build", currentLevel, false);
  Missions::checkObjective();
}

const UpgradeLevelDefinition* UpgradeSystem::definitionAt(int level) const {
  // With three entries, levels 1 to 3 map to indices 0 to 2; level 0 and level 4 give null.
  if (level < 1 || level > static_cast<int>(levels.size())) return nullptr;
  return &levels[static_cast<std::size_t>(level - 1)];
}

const UpgradeLevelDefinition* UpgradeSystem::currentLevelDef() {
  load();
  return definitionAt(currentLevel);
}

bool UpgradeSystem::isAvailable() {
  load();
  const UpgradeLevelDefinition* def = definitionAt(currentLevel);
  if (!def) return false;
  for (const UpgradeLevelDependency& dep : def->dependencies) {
    const UpgradeSystem* other = dep.upgradeSystem.get();
    if (other && other->currentLevel < dep.levelNo) return false;
  }
  eng::Prefs& store = eng::prefs();
  // A quest dependency is met as soon as its key exists in the prefs, whatever value it holds.
  for (const std::string& key : def->questDependencies)
    if (!store.hasKey(key)) return false;
  return true;
}

bool UpgradeSystem::hasEnoughResources() {
  load();
  const UpgradeLevelDefinition* def = definitionAt(currentLevel);
  if (!def) return false;
  return def->inventories.empty() || InventoryUtil::hasEnough(def->inventories, 1);
}

bool UpgradeSystem::buyWithInventory() {
  // This also reloads the level and proves that a definition exists, which makes the dereference
  // below valid.
  if (!isAvailable()) return false;
  // Copied: the events and unlocks below may run code that touches levels.
  const UpgradeLevelDefinition def = *definitionAt(currentLevel);
  // Raised only after the definition is copied, because the cost and unlocks belong to the level
  // being left: buying at level 1 uses levels[0] and ends at level 2.
  currentLevel += 1;
  save();
  InventoryUtil::spend(def.inventories, 1);
  if (!def.unlocks.empty()) {
    for (const eng::ObjRef& o : def.unlocks)
      if (eng::GameObject* g = o.get()) g->setActive(true);
    FollowCamera::ShowPOI(def.unlocks);
  }
  onUpgrade.invoke(this);
  return true;
}

// Levels past the goal count too, so an objective for level 2 is met by a building already at 3.
bool UpgradeSystem::completed(const MissionObjective& objective) const { return currentLevel >= objective.level; }

ISLE_RECORD(UpgradeLevelDependency) {
  r.field("upgradeSystem", &UpgradeLevelDependency::upgradeSystem);
  r.field("levelNo", &UpgradeLevelDependency::levelNo);
}

ISLE_RECORD(UpgradeLevelDefinition) {
  r.field("dependencies", &UpgradeLevelDefinition::dependencies);
  r.field("questDependencies", &UpgradeLevelDefinition::questDependencies);
  r.field("inventories", &UpgradeLevelDefinition::inventories);
  r.field("unlocks", &UpgradeLevelDefinition::unlocks);
  r.field("duration", &UpgradeLevelDefinition::duration);
}

ISLE_COMPONENT(UpgradeSystem, eng::Component) {
  t.field("uniqueId", &UpgradeSystem::uniqueId);
  t.field("title", &UpgradeSystem::title);
  t.field("message", &UpgradeSystem::message);
  t.field("icon", &UpgradeSystem::icon);
  t.field("currentLevel", &UpgradeSystem::currentLevel);
  t.field("onUpgrade", &UpgradeSystem::onUpgrade);
  t.field("onUpgradeComplete", &UpgradeSystem::onUpgradeComplete);
  t.field("levels", &UpgradeSystem::levels);
  t.op("save", &UpgradeSystem::save);
  // The wrapper drops the bool, so a caller of this op is not told whether the purchase went
  // through.
  t.opWith("buyWithInventory", eng::ArgKind::None,
           [](UpgradeSystem& u, const eng::ArgValue&) { u.buyWithInventory(); });
}

}  // namespace game
