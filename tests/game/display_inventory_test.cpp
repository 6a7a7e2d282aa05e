// The backpack display (rows per item ever held, groups, separators, the
// first-seen banner) and a building's display of what it still needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_building_ui.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_ui.h"
#include "inventory/new_resource_popup.h"
#include "testing/harness.h"

using game::InventoryBuildingItemUI;
using game::InventoryBuildingUI;
using game::InventoryItem;
using game::InventoryItemUI;
using game::InventorySystem;
using game::InventoryUI;
using game::NewResourcePopup;

namespace {

// A backpack display with the four category groups (each with a header) and
// their separator lines beside them, and the player's saved slots.
constexpr const char* kBackpack = R"({"objects": [
  {"name": "Backpack", "components": [
     {"type": "RectTransform"},
     {"type": "InventoryUI", "inventoryItemUIPrefab": "UI/InventoryItemRow",
      "groups": ["/Backpack/G0", "/Backpack/G1", "/Backpack/G2", "/Backpack/G3"]}],
   "children": [
     {"name": "G0", "children": [{"name": "Header"}], "components": [{"type": "InventoryGroupUI", "resourcesLine": "/Backpack/Line0"}]},
     {"name": "Line0"},
     {"name": "G1", "children": [{"name": "Header"}], "components": [{"type": "InventoryGroupUI", "resourcesLine": "/Backpack/Line1"}]},
     {"name": "Line1"},
     {"name": "G2", "children": [{"name": "Header"}], "components": [{"type": "InventoryGroupUI", "resourcesLine": "/Backpack/Line2"}]},
     {"name": "Line2"},
     {"name": "G3", "children": [{"name": "Header"}], "components": [{"type": "InventoryGroupUI", "resourcesLine": "/Backpack/Line3"}]},
     {"name": "Line3"}]},
  {"name": "Player", "components": [{"type": "InventorySystem", "inventoryUI": "/Backpack", "isSaved": true,
     "containers": [
       {"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 0},
       {"uniqueId": "PlayerStone", "item": "Items/Stone", "amount": 0},
       {"uniqueId": "PlayerPlank", "item": "Items/Plank", "amount": 0}]}]}]})";

// Each test gets its own world, already stepped once, so the components have started and the
// display has synced with the empty slots.
class BackpackDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    t.load(kBackpack);
    t.step(1);
    inv = t.find("Player")->getComponent<InventorySystem>();
    // The `true` includes inactive objects. It is needed because the display hides itself while it
    // has no rows, which is its state right after loading.
    ui = t.world().findObjectOfType<InventoryUI>(true);
  }
  const InventoryItem* item(const char* path) { return eng::Resources::load<InventoryItem>(path); }
  // Gives null while the item has no row. shown() reads through the result, so it may only be used
  // for an item that has been held.
  InventoryItemUI* row(const char* path) { return ui->findRow(item(path)); }
  std::string shown(const char* path) { return row(path)->valueText->text; }
  eng::GameObject* obj(const char* path) { return t.world().findIncludingInactive(path); }
  // Path lookup skips inactive objects, so null is read as "hidden". A wrong name, or a hidden
  // Backpack above it, gives the same answer, so an expectation of false is only meaningful while
  // the display itself is shown.
  bool active(const char* name) { return t.find("/Backpack/" + std::string(name)) != nullptr; }

  isletest::TestWorld t;
  InventorySystem* inv = nullptr;
  InventoryUI* ui = nullptr;
};

TEST_F(BackpackDisplay, ANeverHeldItemHasNoRowAndAnEmptyDisplayIsHidden) {
  EXPECT_TRUE(ui->items.empty());
  EXPECT_FALSE(ui->gameObject().activeSelf());
  EXPECT_TRUE(NewResourcePopup::queueList().empty());
}

// The first gain does three things at once: it creates the row, queues the banner and saves a flag
// under the item's name. The second gain finds the row and only changes its number from 2 to 3.
TEST_F(BackpackDisplay, FirstStoneAnnouncesOnceAndGetsARowInItsGroup) {
  inv->addInventory(item("Items/Stone"), 2);
  ASSERT_NE(row("Items/Stone"), nullptr);
  EXPECT_EQ(shown("Items/Stone"), "2");
  EXPECT_EQ(row("Items/Stone")->gameObject().parent()->name, "G0");
  EXPECT_TRUE(ui->gameObject().activeSelf());
  ASSERT_EQ(NewResourcePopup::queueList().size(), 1u);
  EXPECT_EQ(NewResourcePopup::queueList().front()->messageText->text, "Stone 被发现");
  EXPECT_EQ(t.prefs().getInt("InventoryItemFirst_Stone"), 1);

  inv->addInventory(item("Items/Stone"), 1);
  EXPECT_EQ(shown("Items/Stone"), "3");
  EXPECT_EQ(ui->items.size(), 1u);
  EXPECT_EQ(NewResourcePopup::queueList().size(), 1u);  // no second banner
}

// A pulse is a short change of the row's scale that must be back at exactly 1 when it ends. Only a
// rising amount may start one.
TEST_F(BackpackDisplay, RisePulsesTheRowAndAFallDoesNot) {
  inv->addInventory(item("Items/Wood"), 3);
  // Lets the pulse of the first gain run out, so the scale measured below belongs to the second
  // gain alone.
  t.stepSeconds(0.3);
  inv->addInventory(item("Items/Wood"), 5);
  eng::Transform& rt = row("Items/Wood")->transform();
  EXPECT_EQ(shown("Items/Wood"), "8");
  t.step(3);  // 0.06 s into the 0.1 s pulse
  EXPECT_GT(rt.localScale.x, 1.05f);
  // Six frames of 0.02 s make 0.12 s, which is past the end of the pulse.
  t.step(3);
  EXPECT_FLOAT_EQ(rt.localScale.x, 1.f);

  inv->addInventory(item("Items/Wood"), -2);
  EXPECT_EQ(shown("Items/Wood"), "6");
  // Each frame is checked, because a pulse lasts only 0.1 s and would be over again by the last
  // one.
  for (int i = 0; i < 6; ++i) {
    t.step(1);
    EXPECT_FLOAT_EQ(rt.localScale.x, 1.f);
  }
}

// A lower priority number comes first whatever the order of creation, so wood moves ahead of the
// older stone row. Spending the last piece changes the text to "0" and keeps the row in place.
TEST_F(BackpackDisplay, RowsKeepTheirPlaceAtZeroAndFollowPriority) {
  inv->addInventory(item("Items/Stone"), 1);  // priority 1
  inv->addInventory(item("Items/Wood"), 1);   // priority 0, created later
  EXPECT_LT(row("Items/Wood")->gameObject().siblingIndex(), row("Items/Stone")->gameObject().siblingIndex());
  inv->addInventory(item("Items/Wood"), -1);
  ASSERT_NE(row("Items/Wood"), nullptr);
  EXPECT_EQ(shown("Items/Wood"), "0");
}

// A line belongs to the group before it and is shown only if some later group has rows. With wood
// alone there is no later group. Plank fills G1, so Line0 appears between the two, while Line1 has
// nothing after it and stays hidden.
TEST_F(BackpackDisplay, SeparatorLinesShowOnlyBeforeLaterGroupsWithRows) {
  inv->addInventory(item("Items/Wood"), 1);
  EXPECT_TRUE(active("G0"));
  for (const char* g : {"G1", "G2", "G3"}) EXPECT_FALSE(active(g)) << g;
  for (const char* l : {"Line0", "Line1", "Line2", "Line3"}) EXPECT_FALSE(active(l)) << l;

  inv->addInventory(item("Items/Plank"), 1);  // category 1
  EXPECT_TRUE(active("G1"));
  EXPECT_TRUE(active("Line0"));
  EXPECT_FALSE(active("Line1"));
  EXPECT_EQ(row("Items/Plank")->gameObject().parent()->name, "G1");
  // Each line is moved behind everything else of the display.
  const auto& kids = ui->gameObject().children();
  // The lines are moved in group order, so the last group's line ends up as the last child. Code
  // that uses child order to find the groups has to allow for this.
  EXPECT_EQ(kids.back()->name, "Line3");
}

TEST_F(BackpackDisplay, ASlotWithoutAStoredAmountIsNotShownWhateverItHolds) {
  // Writes the amount straight into the slot, past addInventory(), so nothing is stored for it.
  // The sync must then skip it although it holds 5, since a row depends on the item having been
  // held and saved, not on the current number.
  inv->containers[2].amount = 5;  // authored, never saved
  inv->syncUI();
  EXPECT_EQ(row("Items/Plank"), nullptr);
  EXPECT_TRUE(ui->items.empty());
}

// ---- a building's display --------------------------------------------------------

constexpr const char* kBuilding = R"({"objects": [
  {"name": "Needs", "components": [{"type": "RectTransform"},
     {"type": "InventoryBuildingUI", "inventoryItemUIPrefab": "UI/InventoryBuildingItemRow"}]},
  {"name": "Campfire", "components": [{"type": "InventorySystem", "inventoryUI": "/Needs",
     "containers": [
       {"uniqueId": "CampfirePlank", "item": "Items/Plank", "amount": 7, "fullAmount": 10},
       {"uniqueId": "CampfireStone", "item": "Items/Stone", "amount": 4, "fullAmount": 4}]}]}]})";

// The slots here have a full amount, and the display shows the difference: 10 - 7 = 3 planks are
// missing, while the stone slot at 4 of 4 needs nothing.
class BuildingDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    t.load(kBuilding);
    t.step(1);
    inv = t.find("Campfire")->getComponent<InventorySystem>();
    ui = t.world().findObjectOfType<InventoryBuildingUI>(true);
  }
  const InventoryItem* plank() { return eng::Resources::load<InventoryItem>("Items/Plank"); }

  isletest::TestWorld t;
  InventorySystem* inv = nullptr;
  InventoryBuildingUI* ui = nullptr;
};

TEST_F(BuildingDisplay, ShowsWhatIsMissingAndNothingForCompleteSlots) {
  ASSERT_EQ(ui->items.size(), 1u);
  // findRow() returns the general row type, so the cast is needed to reach `remaining`, and it
  // also proves that the building's own row prefab was used.
  auto* row = dynamic_cast<InventoryBuildingItemUI*>(ui->findRow(plank()));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->valueText->text, "3");
  EXPECT_EQ(row->remaining, 3);
  EXPECT_EQ(ui->findRow(eng::Resources::load<InventoryItem>("Items/Stone")), nullptr);
}

// Feeds the display with reports alone. `after` is a copy of the slot, so the inventory itself
// keeps 7 planks and the numbers can only come from the report: 10 - 9 = 1 is left after the
// first.
TEST_F(BuildingDisplay, DeliveryReportsCountDownAndRemoveTheFinishedRow) {
  game::InventoryEventResult report;
  game::InventoryItemContainer after = inv->containers[0];
  after.amount = 9;
  report.addTotransferedInventories(after, 2);
  ui->syncResult(report);
  auto* row = dynamic_cast<InventoryBuildingItemUI*>(ui->findRow(plank()));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->valueText->text, "1");
  EXPECT_EQ(row->remaining, 1);

  game::InventoryEventResult last;
  // The slot is now full, 10 of 10, so nothing is missing and the row leaves the list instead of
  // showing "0".
  after.amount = 10;
  last.addTotransferedInventories(after, 1);
  ui->syncResult(last);
  EXPECT_EQ(ui->findRow(plank()), nullptr);
  // The list has dropped the row, but its object is destroyed later, which is what lets `row`
  // still be read here. The reference turns false once the object is gone, after the next step.
  eng::ObjRef gone = &row->gameObject();
  t.step(1);
  EXPECT_FALSE(gone);
}

// Takes the full path through the inventory, which refreshes the display itself. The delivery has
// no id and no full amount of its own; its item picks the slot.
TEST_F(BuildingDisplay, FillingTheSlotThroughTheInventoryRemovesItsRow) {
  game::InventoryItemContainer delivery{.uniqueId = "", .item = plank(), .amount = 3, .fullAmount = -1};
  // The count argument decides how much is moved, not the 3 in the delivery: 7 + 2 = 9 leaves one
  // missing. The second call adds that one and completes the slot.
  ASSERT_TRUE(inv->addInventory(delivery, 2, nullptr));
  ASSERT_NE(ui->findRow(plank()), nullptr);
  EXPECT_EQ(ui->findRow(plank())->valueText->text, "1");
  ASSERT_TRUE(inv->addInventory(delivery, 1, nullptr));
  EXPECT_EQ(ui->findRow(plank()), nullptr);
  EXPECT_TRUE(ui->items.empty());
}

}  // namespace
