// The inventory model: slots, transfers between inventories, direct changes,
// the change reports, the cost operations on the player's inventory and the
// hooks into counters, missions and building menus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/game_extensions.h"
#include "inventory/inventory_display.h"
#include "inventory/inventory_hooks.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "testing/harness.h"

using game::InventoryEventResult;
using game::InventoryItem;
using game::InventorySystem;
using game::InventoryUtil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace invtest {

// A display that counts its redraws.
class CountingDisplay : public game::InventoryDisplay {
 public:
  int syncs = 0;
  // Only the number of calls is kept and the inventory passed in is not read, so a test can
  // compare redraws exactly.
  void sync(InventorySystem&) override { ++syncs; }
};

// Registration lets scene JSON create the display by its type name. The body is empty, so no field
// can be authored; the test assigns inventoryUI and autoSyncUI in code.
ISLE_COMPONENT(CountingDisplay, game::InventoryDisplay) {}

}  // namespace invtest

namespace {

// One authored slot: item asset name (under "Items/"), amount, capacity and key.
struct Slot {
  std::string item;
  int amount = 0;
  // A capacity of -1 means unbounded: such a slot is never full, and its "lacks" figure is still
  // capacity minus amount, so holding 2 gives -1 - 2 = -3.
  int full = -1;
  // The key under which the slot's amount is stored in the prefs, used only when the inventory is
  // loaded with isSaved.
  std::string key = "";
};

// Returns the JSON text of one object, not a whole scene: callers splice it into an "objects"
// array, alone or next to other objects.
std::string inventoryObject(const std::string& name, const std::vector<Slot>& slots, bool saved = false) {
  eng::Json containers = eng::Json::array();
  for (const Slot& s : slots)
    containers.push_back(
        {{"uniqueId", s.key}, {"item", "Items/" + s.item}, {"amount", s.amount}, {"fullAmount", s.full}});
  eng::Json comp = {{"type", "InventorySystem"}, {"isSaved", saved}, {"containers", containers}};
  eng::Json obj = {{"name", name}, {"components", eng::Json::array({comp})}};
  return obj.dump();
}

// Tests compare the returned pointer with what the inventory code hands back, which relies on
// repeated loads of one path giving the same object.
const InventoryItem* item(const std::string& name) { return eng::Resources::load<InventoryItem>("Items/" + name); }

// Amounts come out in container order, so an expected list must follow the order in which the
// slots were authored.
std::vector<int> amounts(const InventorySystem& inv) {
  std::vector<int> out;
  for (const auto& c : inv.containers) out.push_back(c.amount);
  return out;
}

class Inventory : public ::testing::Test {
 protected:
  // The player inventory is global to InventoryUtil and outlives a test. Clearing it here, while
  // the world still exists, keeps the next test from starting with this one's player;
  // WithoutAPlayerInventoryEveryOperationIsNeutral depends on that.
  void TearDown() override { InventoryUtil::setPlayerInventory(nullptr); }

  // Loads one inventory into the running world, leaving earlier objects in place, and subscribes
  // to its reports. Inventories loaded directly through t.load get no such listener and leave no
  // trace in events.
  InventorySystem* add(const std::string& name, const std::vector<Slot>& slots, bool saved = false) {
    t.load(R"({"objects": [)" + inventoryObject(name, slots, saved) + "]}");
    InventorySystem* inv = t.find(name)->getComponent<InventorySystem>();
    // Flattens a report into one string, for example "Site:Plank 2 lacks 0 completed from Tree to
    // Site". The name in front is that of the inventory reporting, so both sides of one transfer
    // can be told apart. "completed", "from" and "to" appear only when the report carries them.
    inv->onTransfer.addListener([this, name](const InventoryEventResult& r) {
      std::string line = name + ":";
      for (const auto& l : r.transferedInventories)
        line += (l.inventoryItem ? l.inventoryItem->name : "?") + " " + std::to_string(l.amount) + " lacks " + l.info;
      line += r.completed ? " completed" : "";
      line += r.source ? " from " + r.source->name : "";
      line += r.target ? " to " + r.target->name : "";
      events.push_back(line);
    });
    return inv;
  }
  // Adds the inventory and also registers it with InventoryUtil. The cost operations take no
  // inventory argument and work on the registered one, so tests of them must come through here.
  InventorySystem* player(const std::vector<Slot>& slots) {
    InventorySystem* p = add("Player", slots);
    InventoryUtil::setPlayerInventory(p);
    return p;
  }

  isletest::TestWorld t;
  // One log for all inventories made by add, in order of arrival, which is what lets a test check
  // that the destination reports before the source.
  std::vector<std::string> events;
};

// ---- transfers ----------------------------------------------------------------

struct TransferCase {
  // Becomes part of the generated test's name through the lambda that closes the instantiation, so
  // it must be unique and a plain identifier.
  const char* name;
  std::vector<Slot> from;
  std::vector<Slot> to;
  int amount;
  // The expected return value of transfer. The refused cases also expect unchanged amounts and an
  // empty event list, so a refusal must leave no trace on either side.
  bool accepted;
  std::vector<int> fromAfter;
  std::vector<int> toAfter;
  std::vector<std::string> events;  // destination's report first, then the source's
};

class Transfers : public Inventory, public ::testing::WithParamInterface<TransferCase> {};

// Runs one transfer between two fresh inventories. The source's slots are tried in order, and the
// first that can give the full amount to a matching slot is used; an amount is never split over
// several slots.
TEST_P(Transfers, MoveOneItemOrNothing) {
  const TransferCase& c = GetParam();
  InventorySystem* from = add("Tree", c.from);
  InventorySystem* to = add("Site", c.to);
  EXPECT_EQ(InventoryUtil::transfer(&from->gameObject(), &to->gameObject(), c.amount), c.accepted);
  EXPECT_EQ(amounts(*from), c.fromAfter);
  EXPECT_EQ(amounts(*to), c.toAfter);
  EXPECT_EQ(events, c.events);
}

// "lacks" is capacity minus the amount after the move. In the first case Site goes from 3 to 5 of
// 5, so it lacks 0 and is completed, while the unbounded Tree drops from 4 to 2 and shows -1 - 2 =
// -3. "completed" covers empty as well as full: in LastUnitEmptiesTheSource the Tree ends at 0 and
// is completed with -1 - 0 = -1. Asking 3 for a slot at 3 of 5 would make 6, so nothing moves at
// all.
INSTANTIATE_TEST_SUITE_P(
    Model, Transfers,
    ::testing::Values(
        TransferCase{"ExactFillIsAcceptedAndReportsFull",
                     {{"Plank", 4}},
                     {{"Plank", 3, 5}},
                     2,
                     true,
                     {2},
                     {5},
                     {"Site:Plank 2 lacks 0 completed from Tree to Site", "Tree:Plank 2 lacks -3 from Tree to Site"}},
        TransferCase{"OverflowOfABoundedSlotIsRefused", {{"Plank", 4}}, {{"Plank", 3, 5}}, 3, false, {4}, {3}, {}},
        TransferCase{"EmptySourceSlotIsSkipped",
                     {{"Wood", 0}, {"Stone", 5}},
                     {{"Wood", 0, 10}, {"Stone", 0, 10}},
                     1,
                     true,
                     {0, 4},
                     {0, 1},
                     {"Site:Stone 1 lacks 9 from Tree to Site", "Tree:Stone 1 lacks -5 from Tree to Site"}},
        TransferCase{"SlotWithoutDestinationTriesTheNext",
                     {{"Fish", 3}, {"Wood", 3}},
                     {{"Wood", 0, 1}},
                     1,
                     true,
                     {3, 2},
                     {1},
                     {"Site:Wood 1 lacks 0 completed from Tree to Site", "Tree:Wood 1 lacks -3 from Tree to Site"}},
        TransferCase{"LastUnitEmptiesTheSource",
                     {{"Stone", 3}},
                     {{"Stone", 0}},
                     3,
                     true,
                     {0},
                     {3},
                     {"Site:Stone 3 lacks -4 from Tree to Site", "Tree:Stone 3 lacks -1 completed from Tree to Site"}},
        TransferCase{"FullDestinationIsRefusedAtOnce", {{"Wood", 5}}, {{"Wood", 2, 2}}, 1, false, {5}, {2}, {}},
        TransferCase{"NoSlotOfTheItemIsRefused", {{"Gold", 5}}, {{"Wood", 0}}, 1, false, {5}, {0}, {}},
        // A slot cannot give more than it holds: the destination is not
        // credited with items the source cannot remove.
        TransferCase{"MoreThanTheSlotHoldsIsRefused", {{"Wood", 2}}, {{"Wood", 0}}, 3, false, {2}, {0}, {}},
        TransferCase{"NothingOrANegativeAmountMovesNothing", {{"Wood", 2}}, {{"Wood", 1}}, -1, false, {2}, {1}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Inventory, TransferNeedsAnInventoryOnBothSides) {
  InventorySystem* from = add("Tree", {{"Wood", 2}});
  // Rock is a valid object without components, so the first two calls fail on the missing
  // inventory, one for each side; the third passes no object at all.
  t.load(R"({"objects": [{"name": "Rock"}]})");
  EXPECT_FALSE(InventoryUtil::transfer(&from->gameObject(), t.find("Rock"), 1));
  EXPECT_FALSE(InventoryUtil::transfer(t.find("Rock"), &from->gameObject(), 1));
  EXPECT_FALSE(InventoryUtil::transfer(nullptr, &from->gameObject(), 1));
  EXPECT_THAT(amounts(*from), ElementsAre(2));
}

// ---- slots, fullness and direct changes ---------------------------------------

struct FullnessCase {
  const char* name;
  std::vector<Slot> slots;
  bool empty;
  bool full;
};

class Fullness : public Inventory, public ::testing::WithParamInterface<FullnessCase> {};

// Empty and full are checked independently because they can hold together. completed has to be
// true when either one does.
TEST_P(Fullness, EmptyAndFull) {
  InventorySystem* inv = add("Inv", GetParam().slots);
  EXPECT_EQ(inv->isEmpty(), GetParam().empty);
  EXPECT_EQ(inv->isFull(), GetParam().full);
  EXPECT_EQ(inv->completed({}), GetParam().empty || GetParam().full);
}

// With no slots, nothing contradicts either state, so both hold; a slot with 0 of 0 gives the same
// result. In AllZero the Stone slot has room for 3 and Wood is unbounded, which leaves the
// inventory empty but not full.
INSTANTIATE_TEST_SUITE_P(
    Model, Fullness,
    ::testing::Values(FullnessCase{"NoSlots", {}, true, true},
                      FullnessCase{"AllAtCapacity", {{"Wood", 5, 5}, {"Stone", 2, 2}}, false, true},
                      FullnessCase{"OneBelowCapacity", {{"Wood", 5, 5}, {"Stone", 1, 2}}, false, false},
                      FullnessCase{"UnboundedIsNeverFull", {{"Wood", 9}}, false, false},
                      FullnessCase{"AllZero", {{"Wood", 0}, {"Stone", 0, 3}}, true, false},
                      FullnessCase{"ZeroCapacityZeroAmount", {{"Wood", 0, 0}}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Inventory, DirectChangesMatchByNameAndReportEvenARefusal) {
  InventorySystem* inv = add("Bag", {{"Wood", 3, 4}});
  // Capacity is not checked by a direct change.
  EXPECT_TRUE(inv->addInventory(item("Wood"), 2));
  // 3 + 2 = 5 in a slot with room for 4. Only transfers refuse an overflow, so code that adds
  // directly must expect amounts above capacity.
  EXPECT_THAT(amounts(*inv), ElementsAre(5));
  // Refused below zero, still reported.
  EXPECT_TRUE(inv->addInventory(item("Wood"), -6));
  // 5 - 6 would be -1, so the amount stays, yet the call returned true: the result says that a
  // slot was found, not that the change took place.
  EXPECT_THAT(amounts(*inv), ElementsAre(5));
  // No slot: false and no report.
  EXPECT_FALSE(inv->addInventory(item("Gold"), 1));
  EXPECT_FALSE(inv->addInventory(nullptr, 1));
  // The refused change is reported with the amount asked for, -6, next to the unchanged figure 4 -
  // 5 = -1. Both lines say completed because 5 of 4 counts as full. A direct change has a target
  // but no source.
  EXPECT_THAT(events, ElementsAre("Bag:Wood 2 lacks -1 completed to Bag", "Bag:Wood -6 lacks -1 completed to Bag"));

  // An item asset of the same name matches a slot by name, not by reference.
  eng::Resources::addMemory("Other/Wood", R"({"type": "InventoryItem", "title": "Wood"})");
  const InventoryItem* twin = eng::Resources::load<InventoryItem>("Other/Wood");
  // Guards the next step: were both loads to give the same object, the match by name would prove
  // nothing.
  ASSERT_NE(twin, item("Wood"));
  EXPECT_TRUE(inv->addInventory(twin, -1));
  EXPECT_THAT(amounts(*inv), ElementsAre(4));
}

TEST_F(Inventory, SlotAddNeverGoesNegativeAndResetRefills) {
  // The fields are key, item, amount and capacity. The slot stands alone, without an inventory, so
  // add is given the save choice as its second argument.
  game::InventoryItemContainer slot{"Chest1", item("Gold"), 3, 8};
  EXPECT_FALSE(slot.add(-5, true));
  EXPECT_EQ(slot.amount, 3);
  // The refused change wrote nothing although saving was requested: 3 - 5 is below zero, and add
  // gives up before it touches the prefs.
  EXPECT_FALSE(t.prefs().hasKey("Chest1"));
  EXPECT_FALSE(slot.isFirstUsed());
  EXPECT_TRUE(slot.add(-3, true));
  // Going down to exactly 0 is allowed. The default of -1 separates a stored 0 from a missing key.
  EXPECT_EQ(t.prefs().getInt("Chest1", -1), 0);
  EXPECT_TRUE(slot.isFirstUsed());
  // Reset goes to the capacity of 8, not back to the 3 the slot was created with.
  slot.reset();
  EXPECT_EQ(slot.amount, 8);
}

TEST_F(Inventory, SavedAmountsAreWrittenAndReadBeforeTheFirstFrame) {
  // Must be stored before the load and the first step, since that is when a saved inventory picks
  // up its amounts. 7 then replaces the authored 1.
  t.prefs().setInt("PlayerStone", 7);
  t.load(R"({"objects": [)" +
         inventoryObject("Backpack", {{"Wood", 2, -1, "PlayerWood"}, {"Stone", 1, -1, "PlayerStone"}}, true) + "]}");
  InventorySystem* bag = t.find("Backpack")->getComponent<InventorySystem>();
  t.step(1);
  EXPECT_THAT(amounts(*bag), ElementsAre(2, 7));  // no stored wood: the authored amount stays
  bag->addInventory(item("Wood"), 3);
  // 2 + 3 = 5 is in the prefs right after the change, with no further frame or explicit save.
  EXPECT_EQ(t.prefs().getInt("PlayerWood", -1), 5);

  // Without isSaved nothing is written.
  InventorySystem* tree = add("Tree", {{"Wood", 4, 4, "TreeWood"}});
  // The slot has a key, so it is the missing isSaved flag alone that keeps the change out of the
  // prefs.
  tree->addInventory(item("Wood"), -1);
  EXPECT_FALSE(t.prefs().hasKey("TreeWood"));
}

TEST_F(Inventory, DisplaySyncsBeforeTheFirstFrameAndAfterChanges) {
  t.load(R"({"objects": [{"name": "UI", "components": [{"type": "CountingDisplay"}]},)" +
         inventoryObject("Bag", {{"Wood", 1}}) + "]}");
  auto* ui = t.find("UI")->getComponent<invtest::CountingDisplay>();
  InventorySystem* bag = t.find("Bag")->getComponent<InventorySystem>();
  // The display has to be attached before the first step, because the initial sync happens there.
  bag->inventoryUI = ui;
  bag->autoSyncUI = false;
  t.step(1);
  EXPECT_EQ(ui->syncs, 1);  // the first sync ignores autoSyncUI
  bag->addInventory(item("Wood"), 1);
  EXPECT_EQ(ui->syncs, 1);
  bag->autoSyncUI = true;
  bag->addInventory(item("Wood"), 1);
  EXPECT_EQ(ui->syncs, 2);
  // An explicit sync redraws even though no amount changed.
  bag->syncUI();
  EXPECT_EQ(ui->syncs, 3);
}

TEST_F(Inventory, ReportLinesKeepTheFirstAmountAndUpdateWhatIsLacking) {
  game::InventoryItemContainer wood{"", item("Wood"), 2, 10};
  InventoryEventResult r;
  r.addTotransferedInventories(wood, 2);
  // Stands for the slot having grown between two additions. The second call finds the existing
  // wood line: its amount stays 2, while the info text is worked out anew as 10 - 6 = 4.
  wood.amount = 6;
  r.addTotransferedInventories(wood, 4);
  // An unbounded slot gets its own line, with -1 - 1 = -2 as the info.
  game::InventoryItemContainer stone{"", item("Stone"), 1, -1};
  r.addTotransferedInventories(stone, 1);
  ASSERT_EQ(r.transferedInventories.size(), 2u);
  EXPECT_EQ(r.transferedInventories[0].amount, 2);
  EXPECT_EQ(r.transferedInventories[0].info, "4");
  EXPECT_EQ(r.transferedInventories[1].info, "-2");
}

// ---- hooks ----------------------------------------------------------------------

TEST_F(Inventory, PlayerSlotsReportCountersAndCompletionRunsTheMissionCheck) {
  // All three hooks write into one list, so the order between counters, menus and the mission
  // check is tested too.
  std::vector<std::string> calls;
  auto counters = game::InventoryHooks::onCounterReport([&](const std::string& key, int value, bool addTo) {
    calls.push_back(key + (addTo ? "+=" : "=") + std::to_string(value));
  });
  // The returned handle is the subscription: it must be kept in a variable for as long as calls
  // are wanted.
  auto mission = game::InventoryHooks::onMissionCheck([&] { calls.push_back("mission"); });
  auto menus = game::InventoryHooks::onMenusSync([&] { calls.push_back("menus"); });

  // This inventory is not registered as the player's, yet its slot reports counters, while the
  // TreeWood slot of the tree reports none.
  InventorySystem* bag = add("Backpack", {{"Wood", 1, -1, "PlayerWood"}});
  InventorySystem* tree = add("Tree", {{"Wood", 2, 2, "TreeWood"}});
  ASSERT_TRUE(tree->transferAmount(*bag, 2));
  // WoodCollect is a running total and gets the increment 2; WoodHave is absolute and gets the new
  // amount, 1 + 2 = 3. The tree's move from 2 to 0 completes it, which brings the mission check
  // after its menu sync.
  EXPECT_THAT(calls, ElementsAre("WoodCollect+=2", "WoodHave=3", "menus",  // the player's side
                                 "menus", "mission"));                     // the tree, now empty
  calls.clear();
  bag->addInventory(item("Wood"), -1);
  // A loss updates WoodHave but does not touch WoodCollect, so spending never lowers what was
  // collected. The bag is neither empty nor full, hence no mission check.
  EXPECT_THAT(calls, ElementsAre("WoodHave=2", "menus"));

  // A receiver that went away gets no more calls.
  counters.reset();
  mission.reset();
  menus = {};
  calls.clear();
  bag->addInventory(item("Wood"), 1);
  EXPECT_THAT(calls, IsEmpty());
}

// ---- cost operations on the player --------------------------------------------

TEST_F(Inventory, CostOperations) {
  player({{"Wood", 10}, {"Stone", 3}, {"Plank", 4}});
  const InventoryUtil::CostList woodAndStone{{item("Wood"), 3}, {item("Stone"), 2}};
  // The scarcest line decides: wood allows 10 / 3 = 3, stone 3 / 2 = 1.
  EXPECT_EQ(InventoryUtil::maxCount(woodAndStone), 1);
  EXPECT_EQ(InventoryUtil::maxCount({}), 0);
  EXPECT_EQ(InventoryUtil::maxCount({{item("Gold"), 1}}), 0);  // no slot: not counted
  // Gold has no slot and is passed over, leaving wood with 10 / 4 = 2. hasEnough is stricter and
  // fails for the same missing slot, so a positive maxCount does not promise that the cost can be
  // paid.
  EXPECT_EQ(InventoryUtil::maxCount({{item("Gold"), 1}, {item("Wood"), 4}}), 2);

  EXPECT_TRUE(InventoryUtil::hasEnough({}, 5));
  EXPECT_TRUE(InventoryUtil::hasEnough(woodAndStone, 1));
  // Twice the cost is 6 wood and 4 stone; the wood is there, but only 3 stone are.
  EXPECT_FALSE(InventoryUtil::hasEnough(woodAndStone, 2));
  EXPECT_FALSE(InventoryUtil::hasEnough({{item("Gold"), 1}}, 1));

  EXPECT_FALSE(InventoryUtil::spend(woodAndStone, 2));
  // The wood line alone could have been paid. Nothing was taken, so spend checks the whole list
  // before it removes anything.
  EXPECT_THAT(amounts(*InventoryUtil::playerInventory()), ElementsAre(10, 3, 4));
  EXPECT_TRUE(InventoryUtil::spend(woodAndStone, 1));
  EXPECT_THAT(amounts(*InventoryUtil::playerInventory()), ElementsAre(7, 1, 4));

  int missionChecks = 0;
  auto mission = game::InventoryHooks::onMissionCheck([&] { ++missionChecks; });
  InventoryUtil::gain(woodAndStone);
  // Subscribed only after spend, the counter sees just the two lines of gain; gather then adds one
  // more.
  EXPECT_EQ(missionChecks, 2);  // one per line
  InventoryUtil::gather(item("Plank"), 2);
  EXPECT_EQ(missionChecks, 3);
  EXPECT_THAT(amounts(*InventoryUtil::playerInventory()), ElementsAre(10, 3, 6));
  EXPECT_EQ(InventoryUtil::getTotalAmountByItem(item("Plank")), 6);
  EXPECT_EQ(InventoryUtil::getTotalAmountByItem(item("Gold")), 0);
}

TEST_F(Inventory, WhatTheBuildingStillLacksMoreOfThanThePlayerHolds) {
  InventorySystem* p = player({{"Wood", 9}, {"Plank", 4}});
  InventorySystem* site = add("Site", {{"Wood", 0, 3}, {"Gold", 0, 2}, {"Plank", 0, 5}});
  // Wood lacks 3 and the player holds 9, gold has no player slot and is skipped, and plank lacks 5
  // against 4 held, so plank is returned.
  EXPECT_EQ(InventoryUtil::hasEnoughInventory(&site->gameObject()), item("Plank"));
  p->addInventory(item("Plank"), 1);
  // 5 held against 5 lacking is enough. A null result therefore means no shortage was found among
  // the slots the player has, not that everything needed is in stock.
  EXPECT_EQ(InventoryUtil::hasEnoughInventory(&site->gameObject()), nullptr);  // gold: no player slot
  t.load(R"({"objects": [{"name": "Bare"}]})");
  EXPECT_EQ(InventoryUtil::hasEnoughInventory(t.find("Bare")), nullptr);
}

TEST_F(Inventory, WithoutAPlayerInventoryEveryOperationIsNeutral) {
  const InventoryUtil::CostList cost{{item("Wood"), 1}};
  EXPECT_EQ(InventoryUtil::maxCount(cost), 0);
  EXPECT_FALSE(InventoryUtil::hasEnough(cost, 1));
  EXPECT_FALSE(InventoryUtil::spend(cost, 1));
  // Neither call returns anything to check; the point is that both can run without a player.
  InventoryUtil::gain(cost);
  InventoryUtil::gather(item("Wood"), 1);
  EXPECT_EQ(InventoryUtil::getTotalAmountByItem(item("Wood")), 0);
  // A destroyed player inventory reads as none.
  InventorySystem* p = player({{"Wood", 5}});
  // The registered inventory is destroyed without being unregistered, and playerInventory must
  // then give null instead of a dangling pointer.
  t.world().destroyImmediate(&p->gameObject());
  EXPECT_EQ(InventoryUtil::playerInventory(), nullptr);
}

TEST_F(Inventory, FirstUseFlagOfAnItem) {
  const InventoryItem* gold = item("Gold");
  EXPECT_FALSE(gold->isFirstUsed());
  // Works on a const item because the flag lives in the prefs, under a key ending in the item's
  // name, and not in the asset.
  gold->setFirstUsed(true);
  EXPECT_EQ(t.prefs().getInt("InventoryItemFirst_Gold", 0), 1);
  EXPECT_TRUE(gold->isFirstUsed());
  gold->setFirstUsed(false);
  // Clearing stores 0 and keeps the key; with the default of -1 a removed key would fail here.
  EXPECT_EQ(t.prefs().getInt("InventoryItemFirst_Gold", -1), 0);
}

TEST_F(Inventory, BundledItemsLoadWithTheirBuildPieces) {
  for (const char* name :
       {"Wood", "Stone", "Plank", "Gold", "Scroll", "Fish", "Fiber", "Cloth", "IronOre", "IronBar"}) {
    const InventoryItem* it = item(name);
    // An assert, since the next lines dereference the item. The streamed name tells which item of
    // the loop failed.
    ASSERT_NE(it, nullptr) << name;
    EXPECT_FALSE(it->title.empty()) << name;
    EXPECT_NE(it->buildPrefab, nullptr) << name;
  }
  EXPECT_EQ(item("Gold")->title, "Gold");
  EXPECT_EQ(item("Scroll")->title, "Scroll");
}

// ---- helpers ----------------------------------------------------------------------

TEST_F(Inventory, ShuffleIsAPermutationAndRepeatsWithTheSameSeed) {
  // b copies a before any shuffling, so both shuffles start from the same order and the seed is
  // the only thing that has to match.
  std::vector<int> a{1, 2, 3, 4, 5, 6, 7, 8}, b = a;
  game::GameExtensions::seedShuffle(42);
  game::GameExtensions::Shuffle(a);
  game::GameExtensions::seedShuffle(42);
  game::GameExtensions::Shuffle(b);
  EXPECT_EQ(a, b);
  // Sorting a copy shows that no value was lost or doubled, whatever order the seed produced.
  std::vector<int> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_THAT(sorted, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  std::vector<int> one{9};
  game::GameExtensions::Shuffle(one);
  EXPECT_THAT(one, ElementsAre(9));
}

TEST_F(Inventory, ChildrenHelpers) {
  t.load(R"({"objects": [{"name": "Group", "position": [10, 0, 0], "children": [
      {"name": "A", "position": [2, 0, 0]}, {"name": "B", "position": [0, 0, 4]}]}]})");
  eng::GameObject* group = t.find("Group");
  // The average of the children's world positions: A is at (12, 0, 0) and B at (10, 0, 4), which
  // gives (11, 0, 2). The group's own position is not averaged in.
  const glm::vec3 center = game::GameExtensions::GetGroupCenterPosition(*group);
  EXPECT_FLOAT_EQ(center.x, 11.f);
  EXPECT_FLOAT_EQ(center.z, 2.f);
  ASSERT_EQ(group->children().size(), 2u);
  // Taken before the children are detached, as the group no longer lists them afterwards. The
  // reference turns false once its object is really gone.
  const eng::ObjRef aRef = group->children()[0];
  game::GameExtensions::DestroyAllChildren(*group);
  EXPECT_TRUE(group->children().empty());  // detached at once
  EXPECT_TRUE(aRef);                       // removed at the end of the frame
  t.step(1);
  EXPECT_FALSE(aRef);
  const std::vector<int> picks{4, 5, 6};
  const int& pick = game::GameExtensions::GetRandom(picks);
  // The pick is not seeded, so only membership can be checked.
  EXPECT_TRUE(pick == 4 || pick == 5 || pick == 6);
}

}  // namespace
