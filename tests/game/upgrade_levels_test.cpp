// Levelled upgrades: the level's meaning, availability, affordability, the
// purchase with its store, counter, mission check and camera tour, and
// components that share a key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "buildings/upgrade_system.h"
#include "core/follow_camera.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"

namespace {

using game::InventoryUtil;
using game::UpgradeSystem;

// A workbench with two steps: the first costs 5 wood and unlocks the sawmill
// site, the second needs the campfire at level 2 and a claimed quest.
constexpr const char* kScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "components": [
    {"type": "Camera"}, {"type": "FollowCamera", "followTransform": "/Player"}]},
  {"name": "Player", "components": [{"type": "InventorySystem", "containers": [
    {"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 7},
    {"uniqueId": "PlayerStone", "item": "Items/Stone", "amount": 1}]}]},
  {"name": "SawmillSite", "active": false},
  {"name": "Campfire", "components": [{"type": "UpgradeSystem", "uniqueId": "campfire", "currentLevel": 1,
    "levels": [{}]}]},
  {"name": "Workbench", "components": [{"type": "UpgradeSystem", "uniqueId": "workbench", "currentLevel": 1,
    "levels": [
      {"inventories": [{"inventoryItem": "Items/Wood", "amount": 5}], "unlocks": ["/SawmillSite"]},
      {"dependencies": [{"upgradeSystem": "/Campfire", "levelNo": 2}, {"levelNo": 99}],
       "questDependencies": ["quest_7"], "inventories": [{"inventoryItem": "Items/Stone", "amount": 3}]}]}]},
  {"name": "Pickaxe", "components": [{"type": "UpgradeSystem", "uniqueId": "pickaxe", "levels": [{}]}]},
  {"name": "WorkbenchCopy", "components": [{"type": "UpgradeSystem", "uniqueId": "workbench", "currentLevel": 1,
    "levels": [{}, {}]}]},
  {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
    {"uniqueId": "benchLevel3", "relatedObject": "/Workbench", "level": 3}]}]}]})";

// Each test gets a fresh world built from kScene. Two things live outside that world, the player
// inventory pointer and the in-memory Quests resource, so SetUp installs them and TearDown takes
// them away again; otherwise one test's state would leak into the next.
class Upgrades : public ::testing::Test {
 protected:
  void SetUp() override {
    // The quest list starts empty, so an entry that counter() finds later was added during the
    // test.
    eng::Resources::addMemory("Quests", R"({"type": "Quests", "questsContainer": {"List": []}})");
    t.load(kScene);
    InventoryUtil::setPlayerInventory(t.find("Player")->getComponent<game::InventorySystem>());
    t.step(1);
  }
  void TearDown() override {
    // The pointer is cleared while t still exists: the inventory belongs to that world, and t is
    // destroyed only after TearDown.
    InventoryUtil::setPlayerInventory(nullptr);
    eng::Resources::clearMemory();
  }
  UpgradeSystem& get(const char* name) { return *t.find(name)->getComponent<UpgradeSystem>(); }
  int held(const char* item) {
    return InventoryUtil::getTotalAmountByItem(eng::Resources::load<game::InventoryItem>(item));
  }
  // Returns -1 for a key that is not listed, which keeps "never counted" apart from a stored count
  // of 0.
  int counter(const std::string& key) {
    for (const auto& r : game::QuestsController::QuestData().list)
      if (r.key == key) return r.intValue;
    return -1;
  }
  isletest::TestWorld t;
};

// The pickaxe has one step but no authored level, so its step must not be offered even though that
// step is empty and would cost nothing.
TEST_F(Upgrades, NeverSetLevelIsMinusOneAndOffersNothing) {
  UpgradeSystem& pick = get("Pickaxe");
  EXPECT_EQ(pick.currentLevel, -1);
  EXPECT_EQ(pick.currentLevelDef(), nullptr);
  EXPECT_FALSE(pick.isAvailable());
  EXPECT_FALSE(pick.hasEnoughResources());
  EXPECT_FALSE(pick.buyWithInventory());
  // Neither the first frame nor the refused purchase may write the key.
  EXPECT_FALSE(t.prefs().hasKey("pickaxe"));
  // Level 0 (not owned yet) offers nothing either.
  pick.currentLevel = 0;
  // Saving puts the 0 in the store too, so a query that reloads the level still sees 0. The
  // fallback of -5 below tells a stored 0 from a missing key.
  pick.save();
  EXPECT_FALSE(pick.isAvailable());
  EXPECT_EQ(t.prefs().getInt("pickaxe", -5), 0);
}

// Level n buys entry n - 1 of the list: at level 1 the bench pays for the first entry, 7 - 5 = 2
// wood remain, and the level becomes 2.
TEST_F(Upgrades, PurchaseRaisesTheLevelStoresItCountsPaysUnlocksAndShowsTheUnlocks) {
  UpgradeSystem& bench = get("Workbench");
  int raised = 0;
  // The level must already be 2 when the event is raised, since listeners read it from the
  // component they are handed.
  bench.onUpgrade.addListener([&](UpgradeSystem* u) {
    ++raised;
    EXPECT_EQ(u, &bench);
    EXPECT_EQ(u->currentLevel, 2);
  });
  ASSERT_TRUE(bench.isAvailable());
  ASSERT_TRUE(bench.hasEnoughResources());
  EXPECT_TRUE(bench.buyWithInventory());
  EXPECT_EQ(bench.currentLevel, 2);
  EXPECT_EQ(t.prefs().getInt("workbench"), 2);
  // The counter's key is spelled with a capital W like the object's name, while the stored level
  // uses the lower-case uniqueId. After this single purchase it reads 2, the same as the level
  // reached.
  EXPECT_EQ(counter("WorkbenchBuild"), 2);
  EXPECT_EQ(held("Items/Wood"), 2);
  // find() skips inactive objects and the site is authored inactive, so a result here means the
  // purchase switched it on.
  EXPECT_NE(t.find("SawmillSite"), nullptr);
  EXPECT_EQ(raised, 1);
  // The mission check ran: level 2 does not finish an objective asking for 3.
  EXPECT_EQ(game::Missions::instance()->objectives.size(), 1u);

  // The camera shows the unlocked site after its pause.
  auto* cam = game::FollowCamera::main();
  // The scene starts the camera on the player, so finding the site as its target proves the tour
  // took over.
  t.stepSeconds(1.6);
  EXPECT_EQ(cam->followTransform.get(), t.find("SawmillSite"));
}

// The first purchase moves the bench to level 2, which makes the entry with the prerequisites the
// next step.
TEST_F(Upgrades, PrerequisitesAndQuestKeysGateTheNextStepButNotAnEmptyDependency) {
  UpgradeSystem& bench = get("Workbench");
  ASSERT_TRUE(bench.buyWithInventory());
  struct Case {
    int campfireLevel;
    bool questClaimed;
    bool available;
  };
  // The first two rows each fail one condition and the third meets both. The campfire's level is
  // set without save(), and the dependency check still sees it.
  for (const Case& c : {Case{1, true, false}, Case{2, false, false}, Case{2, true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.campfireLevel << " " << c.questClaimed);
    get("Campfire").currentLevel = c.campfireLevel;
    // The key is deleted as well as set, because the row before may have left it behind.
    if (c.questClaimed)
      t.prefs().setInt("quest_7", 1);
    else
      t.prefs().deleteKey("quest_7");
    EXPECT_EQ(bench.isAvailable(), c.available);  // {"levelNo": 99} without a system never blocks
  }
  // Available but not affordable (1 of 3 stone): the menu would not offer it.
  EXPECT_FALSE(bench.hasEnoughResources());
}

// With one entry the highest level is 2: buying at level 1 uses entry 0, and level 2 has no entry
// left. The refused second purchase must not push the level or the stored value to 3.
TEST_F(Upgrades, LastStepCanBeBoughtAndThenNothingIsLeft) {
  UpgradeSystem& camp = get("Campfire");  // one step, no price, no prerequisites
  EXPECT_TRUE(camp.hasEnoughResources());
  EXPECT_TRUE(camp.isAvailable());
  ASSERT_TRUE(camp.buyWithInventory());
  EXPECT_EQ(camp.currentLevel, 2);
  EXPECT_EQ(camp.currentLevelDef(), nullptr);
  EXPECT_FALSE(camp.isAvailable());
  EXPECT_FALSE(camp.hasEnoughResources());
  EXPECT_FALSE(camp.buyWithInventory());
  EXPECT_EQ(camp.currentLevel, 2);
  EXPECT_EQ(t.prefs().getInt("campfire"), 2);
}

TEST_F(Upgrades, RefusedPurchaseChangesNothing) {
  UpgradeSystem& bench = get("Workbench");
  bench.currentLevel = 2;  // the step that needs the campfire and a quest
  // With the key gone no stored level can replace the 2 set by hand, and a key found afterwards
  // could only come from the refused purchase.
  t.prefs().deleteKey("workbench");
  EXPECT_FALSE(bench.buyWithInventory());
  EXPECT_EQ(bench.currentLevel, 2);
  EXPECT_FALSE(t.prefs().hasKey("workbench"));
  EXPECT_EQ(held("Items/Stone"), 1);
  EXPECT_EQ(counter("WorkbenchBuild"), -1);
}

// The copy's two steps are empty on purpose. At level 2 the bench's own second step would be
// refused for the campfire, the quest and the stone, while the copy can go on to 3.
TEST_F(Upgrades, ComponentsSharingAKeySeeEachOthersPurchases) {
  UpgradeSystem& bench = get("Workbench");
  UpgradeSystem& copy = get("WorkbenchCopy");
  ASSERT_TRUE(bench.buyWithInventory());
  // Reading the field does not reload it; the methods called below do.
  EXPECT_EQ(copy.currentLevel, 1);             // not reloaded yet
  EXPECT_NE(copy.currentLevelDef(), nullptr);  // the load inside sees level 2
  EXPECT_EQ(copy.currentLevel, 2);
  ASSERT_TRUE(copy.buyWithInventory());
  EXPECT_EQ(copy.currentLevel, 3);
  EXPECT_FALSE(bench.isAvailable());  // reloads 3: past its two steps
  EXPECT_EQ(bench.currentLevel, 3);
}

// No purchase happens here: save() alone has to run the mission check. The finished objective
// leaves the list and its uniqueId is stored as 1.
TEST_F(Upgrades, ReachingTheObjectivesLevelCompletesTheMissionStep) {
  UpgradeSystem& bench = get("Workbench");
  bench.currentLevel = 3;
  bench.save();
  EXPECT_TRUE(game::Missions::instance()->objectives.empty());
  EXPECT_EQ(t.prefs().getInt("benchLevel3"), 1);
}

TEST(UpgradeDependency, ChecksTheOtherSystemsLevel) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Axe", "components": [{"type": "UpgradeSystem", "currentLevel": 2}]}]})");
  game::UpgradeLevelDependency dep;
  // A dependency without a system fails its own check, yet an upgrade's list ignores such an
  // entry, so that exception belongs to the caller and not to check().
  EXPECT_FALSE(dep.check());
  dep.upgradeSystem = t.find("Axe")->getComponent<UpgradeSystem>();
  // The axe is at level 2 and the required level is a minimum: 1 and 2 pass, 3 does not.
  for (auto [level, ok] : {std::pair{1, true}, {2, true}, {3, false}}) {
    dep.levelNo = level;
    EXPECT_EQ(dep.check(), ok) << level;
  }
}

TEST(UpgradeLoad, StoredLevelReplacesTheAuthoredOneBeforeTheFirstFrame) {
  isletest::TestWorld t;
  // The level is stored before the scene loads so that the component finds it. The 4 is kept
  // although no steps are authored, so loading does not clamp to the list's length.
  t.prefs().setInt("axe", 4);
  t.load(R"({"objects": [{"name": "Axe", "components": [
    {"type": "UpgradeSystem", "uniqueId": "axe", "currentLevel": 1}]}]})");
  t.step(1);
  EXPECT_EQ(t.find("Axe")->getComponent<UpgradeSystem>()->currentLevel, 4);
}

}  // namespace
