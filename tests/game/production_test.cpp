// The building menu, crafting and research: entries created and refreshed by
// sync, cost rows white or red by what the player holds, upgrades bought
// through the entry with the working timer, refused presses, crafting
// batches single and bulk with the panel count, resuming a stored batch
// after a restart, research that unlocks once, and authored mistakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "buildings/crafter.h"
#include "buildings/object_menu.h"
#include "buildings/upgrade_system.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "testing/harness.h"
#include "testing/menu_scene.h"

namespace {

using game::Crafter;
using game::ObjectMenuCraftItemUI;
using game::ObjectMenuItemUI;
using game::ObjectMenuUI;
using game::ObjectMenuUpgradeItemUI;
using game::UpgradeSystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The scene refers to items and entry prefabs by these keys, so this has to run before the scene
// loads. Most tests hand it to openScene; the last one calls it directly.
void addShedTemplates() {
  eng::Resources::addMemory("Items/Wood", R"({"type": "InventoryItem", "itemSprite": "icons/Wood"})");
  eng::Resources::addMemory("Items/Plank", R"({"type": "InventoryItem", "itemSprite": "icons/Plank"})");
  eng::Resources::addMemory("Items/Stone", R"({"type": "InventoryItem", "itemSprite": "icons/Stone"})");
  isletest::addCostRowTemplate();
  // The upgrade entry has no extra bindings, while the craft entry below also binds its count and
  // title texts to children of the entry by relative path.
  isletest::addEntryTemplate({"UpgradeEntry", "ObjectMenuUpgradeItemUI", "", "Count", "Craft", {400.f, 120.f}});
  isletest::addEntryTemplate({"CraftEntry",
                              "ObjectMenuCraftItemUI",
                              R"("bulkAmountText": "./Count", "titleText": "./Title",)",
                              "Count",
                              "Craft",
                              {400.f, 120.f}});
}

// A shed with its own upgrade, a plank recipe (2 planks per craft of one
// wood, 3 s, bulk of 4), a research unlocking /Site, and a second recipe
// (stone into planks) to be busy with; the player's bag holds wood, planks
// and stone.
std::string shedScene(int shedLevel, const std::string& plankFields = "", const std::string& researchFields = "") {
  // plankFields is spliced in after bulkAmount, so text passed there must begin with a comma. A
  // non-empty researchFields replaces the unlockObject field instead of adding to it, which lets a
  // test build a research without one.
  return R"({"objects": [
  {"name": "Bag", "components": [{"type": "InventorySystem", "containers": [
    {"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 0},
    {"uniqueId": "PlayerPlank", "item": "Items/Plank", "amount": 0},
    {"uniqueId": "PlayerStone", "item": "Items/Stone", "amount": 0}]}]},
  {"name": "Site", "active": false, "components": [{"type": "UpgradeSystem", "uniqueId": "site"}]},
  {"name": "Shed", "components": [{"type": "UpgradeSystem", "uniqueId": "shed", "currentLevel": )" +
         std::to_string(shedLevel) + R"(, "icon": "shed", "levels": [
      {"inventories": [{"inventoryItem": "Items/Wood", "amount": 5}], "duration": 2},
      {"inventories": [{"inventoryItem": "Items/Wood", "amount": 3}], "duration": 1}]}],
   "children": [
    {"name": "Planks", "components": [{"type": "Crafter", "uniqueId": "planks", "icon": "icons/Plank",
      "resources": [{"inventoryItem": "Items/Wood", "amount": 1}], "product": "Items/Plank", "amount": 2,
      "duration": 3, "bulkAmount": 4 )" +
         plankFields + R"(}]},
    {"name": "Research", "components": [{"type": "Crafter", "uniqueId": "research", "icon": "site",
      "resources": [{"inventoryItem": "Items/Wood", "amount": 2}], "duration": 1 )" +
         (researchFields.empty() ? std::string(R"(, "unlockObject": "/Site")") : researchFields) + R"(}]},
    {"name": "StonePlanks", "components": [{"type": "Crafter", "uniqueId": "stoneplanks",
      "resources": [{"inventoryItem": "Items/Stone", "amount": 1}], "product": "Items/Plank", "duration": 1}]},
    )" +
         isletest::menuObject(
             "/Shed", {"/Shed", "/Shed/Planks", "/Shed/Research", "/Shed/StonePlanks"},
             R"("objectMenuUpgradeItemUIPrefab": "UpgradeEntry", "objectMenuCraftItemUIPrefab": "CraftEntry")",
             {500.f, 800.f}) +
         "]}]}";
}

class Production : public isletest::MenuTest {
 protected:
  // A fresh run; `before` fills the store first (an earlier run's saves).
  void open(int shedLevel, const std::string& plankFields = "", const std::string& researchFields = "",
            const std::function<void(isletest::TestWorld&)>& before = {}) {
    // Each call loads a new scene, and the three pointers are looked up again from it. Pointers a
    // test took from an earlier open must not be used afterwards.
    openScene(shedScene(shedLevel, plankFields, researchFields), addShedTemplates, before);
    shed = t->find("Shed")->getComponent<UpgradeSystem>();
    planks = t->find("/Shed/Planks")->getComponent<Crafter>();
    research = t->find("/Shed/Research")->getComponent<Crafter>();
  }
  template <class T>
  std::vector<T*> entries() const {
    // Keeps the menu's own order and leaves out entries of other types. The pointers are borrowed:
    // a sync can replace entries, so fetch them again after one that may have done so.
    std::vector<T*> out;
    for (const auto& e : menu->menuItems)
      if (auto* x = dynamic_cast<T*>(e.get())) out.push_back(x);
    return out;
  }
  ObjectMenuCraftItemUI* craftEntry(const Crafter* c, bool bulk) const {
    // One recipe can have both a single and a bulk entry, so the crafter alone does not identify
    // one. Null means that no such entry exists, which several tests check for directly.
    for (ObjectMenuCraftItemUI* e : entries<ObjectMenuCraftItemUI>())
      if (e->crafter.get() == c && e->isBulk == bulk) return e;
    return nullptr;
  }
  // A missing entry counts as not shown. Only the entry's own active flag is read, so a closed
  // parent would not change the answer.
  static bool shown(const ObjectMenuItemUI* e) { return e && e->gameObject().activeSelf(); }

  UpgradeSystem* shed = nullptr;
  Crafter* planks = nullptr;
  Crafter* research = nullptr;
};

TEST_F(Production, AnUnbuiltUpgradeHasNoEntryUntilItsLevelIsOneAndCostRowsTurnWhiteAtTheLineAmount) {
  open(0);
  EXPECT_TRUE(entries<ObjectMenuUpgradeItemUI>().empty());
  shed->currentLevel = 1;
  shed->save();
  // The level was set directly, bypassing the purchase, so the menu is told to look again by hand.
  menu->sync();
  ASSERT_EQ(entries<ObjectMenuUpgradeItemUI>().size(), 1u);
  ObjectMenuUpgradeItemUI* up = entries<ObjectMenuUpgradeItemUI>()[0];
  EXPECT_EQ(up->iconImage->sprite, "shed");
  ASSERT_EQ(up->costRows().size(), 1u);
  // The row is fetched once and kept through both transfers below, so this also relies on a sync
  // refreshing rows in place when the step on sale is unchanged.
  const game::ObjectMenuResourceItemUI* row = up->costRows()[0].get();
  EXPECT_EQ(row->amountText->text, "5");
  EXPECT_EQ(row->icon->sprite, "icons/Wood");

  // Every transfer syncs the menus: red at 4, white at 5.
  give("Items/Wood", 4);
  EXPECT_FALSE(row->shownEnough());
  EXPECT_FALSE(up->isAvailable);
  EXPECT_EQ(up->bgrImage->sprite, "blocked");
  give("Items/Wood", 1);
  EXPECT_TRUE(row->shownEnough());
  EXPECT_TRUE(up->isAvailable);
  EXPECT_EQ(up->bgrImage->sprite, "ready");
  EXPECT_EQ(row->amountText->color, eng::Color::white());
}

TEST_F(Production, BuyingThroughTheEntryRunsTheTimerThenReplacesTheEntryAndTheLastStepLeavesNone) {
  open(1);
  // Nine wood pays both steps: 9 - 5 leaves 4, which still covers the 3 of the second step.
  give("Items/Wood", 9);
  int completes = 0;
  shed->onUpgradeComplete.addListener([&](UpgradeSystem*) { ++completes; });
  ObjectMenuUpgradeItemUI* up = entries<ObjectMenuUpgradeItemUI>()[0];
  ASSERT_TRUE(up->selfButton->click());
  // The level rises at the press, not when the timer ends; completion is announced separately by
  // onUpgradeComplete, counted above.
  EXPECT_EQ(shed->currentLevel, 2);
  EXPECT_EQ(held("PlayerWood"), 4);
  EXPECT_TRUE(menu->isWorking);
  EXPECT_TRUE(panelShown());
  EXPECT_EQ(menu->workingProductImage->sprite, "shed");
  // An upgrade is a single piece of work, so the panel shows no count, unlike a crafting batch.
  EXPECT_FALSE(menu->workingAmountText->gameObject().activeSelf());
  // During the 2 s of the step just bought the entry shows the next step's
  // price, not pressable.
  EXPECT_EQ(up->costRows()[0]->amountText->text, "3");
  // The 4 wood left would cover the price of 3, so it is the running work that blocks the entry,
  // not a shortage.
  EXPECT_FALSE(up->isAvailable);
  t->stepSeconds(1.0);
  // One second of the two-second step is half the bar; the tolerance allows for the step size.
  EXPECT_NEAR(menu->workingProgress->fillAmount, 0.5f, 0.03f);
  t->stepSeconds(1.3);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(menu->isWorking);
  EXPECT_FALSE(panelShown());
  // A new entry for the next step replaced the old one.
  ASSERT_EQ(entries<ObjectMenuUpgradeItemUI>().size(), 1u);
  // The old pointer belongs to the replaced entry, so it is fetched again before use.
  up = entries<ObjectMenuUpgradeItemUI>()[0];
  EXPECT_TRUE(up->isAvailable);

  // The last step: the entry hides for the timer and is gone after it.
  ASSERT_TRUE(up->selfButton->click());
  EXPECT_EQ(shed->currentLevel, 3);
  // While the timer runs the entry is only switched off, so the pointer can still be read here.
  // After the next wait it must not be.
  EXPECT_FALSE(shown(up));
  t->stepSeconds(1.5);
  EXPECT_EQ(completes, 2);
  EXPECT_TRUE(entries<ObjectMenuUpgradeItemUI>().empty());
  EXPECT_FALSE(menu->hasUpgrade());
}

TEST_F(Production, ARefusedPressPaysNothingAndLocksTheButtonWhileTheIconShakes) {
  open(1);
  give("Items/Wood", 4);
  ObjectMenuUpgradeItemUI* up = entries<ObjectMenuUpgradeItemUI>()[0];
  // The click itself succeeds even though nothing is bought: the button accepted the press and the
  // refusal comes from the entry's handler.
  EXPECT_TRUE(up->selfButton->click());
  EXPECT_EQ(shed->currentLevel, 1);
  EXPECT_EQ(held("PlayerWood"), 4);
  EXPECT_FALSE(menu->isWorking);
  EXPECT_FALSE(up->selfButton->interactable);
  t->stepSeconds(0.1);
  // The parent of the icon is what turns, so the icon's own angles would show nothing. The sample
  // is taken early, at 0.1 s, while the shake is still running.
  EXPECT_NE(up->iconImage->gameObject().parent()->transform().localEulerAngles().z, 0.f);
  t->stepSeconds(0.3);
  EXPECT_TRUE(up->selfButton->interactable);
}

TEST_F(Production, ABulkBatchPaysOnceAndYieldsTwoPlanksEveryThreeSecondsCountingDown) {
  open(1);
  give("Items/Wood", 4);
  ObjectMenuCraftItemUI* bulk = craftEntry(planks, true);
  ASSERT_NE(bulk, nullptr);
  EXPECT_EQ(bulk->bulkAmountText->text, "4");
  // The price covers the whole batch: 4 crafts of 1 wood each.
  EXPECT_EQ(bulk->costRows()[0]->amountText->text, "4");
  ASSERT_TRUE(bulk->selfButton->click());
  EXPECT_EQ(held("PlayerWood"), 0);
  // This counts crafts still to do, not planks; four crafts will yield eight planks.
  EXPECT_EQ(planks->remainingAmount(), 4);
  EXPECT_TRUE(panelShown());
  EXPECT_EQ(menu->workingProductImage->sprite, "icons/Plank");
  // Sampled just after each 3 s mark.
  std::vector<std::string> counts{panelCount()};
  std::vector<int> planksHeld;
  // Shifts the samples to 3.1, 6.1, 9.1 and 12.1 s, so each falls just after a craft ends and not
  // on the boundary.
  t->stepSeconds(0.1);
  for (int craft = 1; craft <= 4; ++craft) {
    t->stepSeconds(3.0);
    planksHeld.push_back(held("PlayerPlank"));
    // The fourth craft ends the batch, so there is no count left to read. Together with the one
    // taken at the press this gives 4, 3, 2, 1.
    if (panelShown() && craft < 4) counts.push_back(panelCount());
  }
  EXPECT_THAT(planksHeld, ElementsAre(2, 4, 6, 8));
  EXPECT_THAT(counts, ElementsAre("4", "3", "2", "1"));
  t->stepSeconds(0.5);
  EXPECT_FALSE(menu->isWorking);
  EXPECT_FALSE(panelShown());
  EXPECT_EQ(planks->remainingAmount(), 0);
}

TEST_F(Production, PressingTheRunningRecipeLengthensItsBatchWhileOtherRecipesAndUpgradesAreRefused) {
  open(1);
  // Eight wood leaves 6 after the two single crafts, enough for the upgrade's 5, and the 3 stone
  // would pay the other recipe. The refusals below are therefore caused by the running batch
  // alone.
  give("Items/Wood", 8);
  give("Items/Stone", 3);
  ASSERT_TRUE(craftEntry(planks, false)->selfButton->click());
  t->stepSeconds(1.0);
  ObjectMenuCraftItemUI* single = craftEntry(planks, false);
  EXPECT_TRUE(single->isAvailable);
  single->selfButton->click();
  // The second press adds one craft to the one in hand, 1 + 1 = 2, instead of starting a batch of
  // its own.
  EXPECT_EQ(planks->remainingAmount(), 2);
  EXPECT_NEAR(planks->workingProgress, 1.0f, 0.03f);  // the craft in hand goes on

  Crafter* stone = t->find("/Shed/StonePlanks")->getComponent<Crafter>();
  ObjectMenuCraftItemUI* other = craftEntry(stone, false);
  EXPECT_FALSE(other->isAvailable);
  other->selfButton->click();
  EXPECT_EQ(held("PlayerStone"), 3);
  EXPECT_EQ(stone->remainingAmount(), 0);
  ObjectMenuUpgradeItemUI* up = entries<ObjectMenuUpgradeItemUI>()[0];
  EXPECT_FALSE(up->isAvailable);
  up->selfButton->click();
  EXPECT_EQ(shed->currentLevel, 1);
}

TEST_F(Production, TheBulkEntryHidesWhenOnlyOneCraftCanBePaidAndEntriesComeInOrderWithTheCompanion) {
  std::vector<std::string> companions;
  // Must be registered before open, since loading the scene already creates the entries that the
  // companion is called for.
  const int companion =
      ObjectMenuUI::addCraftCompanion([&companions](ObjectMenuUI&, Crafter& c) { companions.push_back(c.name()); });
  open(1);
  give("Items/Wood", 1);
  // With one wood a bulk batch would be a single craft, the same as the plain entry, so it is
  // hidden but stays in the menu.
  EXPECT_FALSE(shown(craftEntry(planks, true)));
  EXPECT_TRUE(shown(craftEntry(planks, false)));
  give("Items/Wood", 2);
  EXPECT_TRUE(shown(craftEntry(planks, true)));
  // The bulk size shrinks to what can be paid: 3 wood at 1 each gives 3, below the recipe's limit
  // of 4.
  EXPECT_EQ(craftEntry(planks, true)->bulkAmountText->text, "3");
  // Upgrade, the single craft, the bulk craft, the research, the stone recipe.
  std::vector<std::string> order;
  for (const auto& e : menu->menuItems) {
    auto* c = dynamic_cast<ObjectMenuCraftItemUI*>(e.get());
    order.push_back(c ? c->crafter->name() + (c->isBulk ? "+bulk" : "") : "upgrade");
  }
  EXPECT_THAT(order, ElementsAre("upgrade", "Planks", "Planks+bulk", "Research", "StonePlanks"));
  // Planks appears once although it has two entries, and the research does not appear at all.
  EXPECT_THAT(companions, ElementsAre("Planks", "StonePlanks"));
  // The registration is not tied to this scene, and its function refers to the local vector above,
  // so it has to go before the test returns.
  ObjectMenuUI::removeAddition(companion);
}

TEST_F(Production, AResearchPaysOnceUnlocksItsSiteAndItsEntryNeverReturns) {
  open(1);
  give("Items/Wood", 6);
  EXPECT_TRUE(menu->hasResearcher());
  ObjectMenuCraftItemUI* entry = craftEntry(research, false);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->titleText->text, "研发");
  // The title's first child carries a second text that must be set to the same words.
  EXPECT_EQ(entry->titleText->gameObject().child(0)->getComponent<eng::Text>()->text, "研发");
  EXPECT_FALSE(entry->bulkAmountText->gameObject().activeSelf());
  EXPECT_EQ(craftEntry(research, true), nullptr);
  ASSERT_TRUE(entry->selfButton->click());
  EXPECT_EQ(held("PlayerWood"), 4);
  // The entry goes at the press, before the one-second research is done, so it cannot be paid for
  // twice.
  EXPECT_EQ(craftEntry(research, false), nullptr);
  t->stepSeconds(1.5);
  EXPECT_TRUE(t->world().findIncludingInactive("Site")->activeSelf());
  // The finished research is stored under the crafter's uniqueId.
  EXPECT_EQ(t->prefs().getInt("research"), 1);
  EXPECT_TRUE(research->isUnlocked());
  EXPECT_FALSE(menu->hasResearcher());
  // Unlocking only switches the site on; its own upgrade still starts from level 0.
  EXPECT_EQ(t->world().findIncludingInactive("Site")->getComponent<UpgradeSystem>()->currentLevel, 0);
  t->stepSeconds(1.0);
  menu->sync();
  // A later sync is the moment when an entry could be made again, so the check is repeated after
  // one.
  EXPECT_EQ(craftEntry(research, false), nullptr);
  EXPECT_EQ(held("PlayerWood"), 4);
}

TEST_F(Production, AStoredBatchResumesOnTheFirstSyncWithoutPaymentAndOnlyOneEntryResumes) {
  open(1, "", "", [](isletest::TestWorld& w) {
    // The key is the crafter's uniqueId followed directly by remainingAmount, and it must be
    // stored before the scene loads to be picked up.
    w.prefs().setInt("planksremainingAmount", 3);
    w.prefs().setInt("stoneplanksremainingAmount", 2);
  });
  EXPECT_TRUE(menu->isWorking);
  // Both recipes have a stored batch; Planks comes first in the menu's list and gets the panel.
  EXPECT_EQ(menu->workingObject.get(), &planks->gameObject());
  EXPECT_EQ(panelCount(), "3");
  EXPECT_EQ(held("PlayerWood"), 0);
  // Three crafts of 3 s need 9 s, and the half second more lets the last one finish.
  t->stepSeconds(9.5);
  EXPECT_EQ(planks->remainingAmount(), 0);
  // The other stored batch ran on its own, without the panel (the menu
  // resumes one batch per run): 3 x 2 planks and 2 x 1.
  EXPECT_EQ(t->find("/Shed/StonePlanks")->getComponent<Crafter>()->remainingAmount(), 0);
  // The stone recipe sets no amount and yields one plank per craft, while Planks yields two.
  EXPECT_EQ(held("PlayerPlank"), 3 * 2 + 2);
  EXPECT_FALSE(menu->isWorking);
}

// Authored mistakes: the error names the object and the field, the entry
// is left out, nothing is paid.
TEST_F(Production, ACrafterWithoutProductOrUnlockObjectAndABadStoredCountAreReportedAndPayNothing) {
  // This text takes the place of unlockObject, leaving the research with nothing to produce or
  // unlock.
  open(1, "", R"(, "title": "nothing to make")");
  EXPECT_EQ(craftEntry(research, false), nullptr);
  EXPECT_THAT(t->logTexts(eng::LogLevel::Error),
              Contains(HasSubstr("Crafter '/Shed/Research' has neither product nor unlockObject")));

  // Covers a number below zero and a value that is not a number at all.
  for (const char* stored : {"-2", "many"}) {
    open(1, "", "", [stored](isletest::TestWorld& w) {
      if (std::string(stored) == "-2")
        w.prefs().setInt("planksremainingAmount", -2);
      else
        w.prefs().setString("planksremainingAmount", stored);
    });
    give("Items/Wood", 1);
    EXPECT_FALSE(menu->isWorking) << stored;
    EXPECT_EQ(planks->remainingAmount(), 0) << stored;
    // Longer than one 3 s craft, so a batch wrongly started from the bad value would have
    // delivered planks by now.
    t->stepSeconds(4.0);
    EXPECT_EQ(held("PlayerPlank"), 0) << stored;
    EXPECT_EQ(held("PlayerWood"), 1) << stored;
    EXPECT_THAT(t->logTexts(eng::LogLevel::Error),
                Contains(HasSubstr("Crafter '/Shed/Planks': stored planksremainingAmount is not a count")))
        << stored;
    // The recipe still works: a press pays once and starts a fresh batch.
    ASSERT_TRUE(craftEntry(planks, false)->selfButton->click());
    EXPECT_EQ(held("PlayerWood"), 0) << stored;
    EXPECT_EQ(planks->remainingAmount(), 1) << stored;
  }
}

TEST_F(Production, TheFirstSceneCollectsEveryMenuActiveOrNotAndLogsOnce) {
  // This test builds its own world instead of calling open, so it empties the shared resource
  // store itself before adding the templates.
  eng::Resources::clearMemory();
  eng::Resources::clearCache();
  isletest::TestWorld w;
  addShedTemplates();
  std::string s = shedScene(1);
  // A second, switched-off shed.
  const std::string second = R"({"name": "Off", "active": false, "children": [{"name": "M", "components": [
      {"type": "ObjectMenuUI"}]}]},)";
  // Placed in front of the Bag object, which is why the inserted text ends with a comma.
  s.insert(s.find("{\"name\": \"Bag\""), second);
  w.load(s);
  EXPECT_EQ(game::ObjectMenuUtil::allMenus().size(), 2u);
  const auto lines = w.logTexts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), game::ObjectMenuUtil::kLoadedLine), 1);
  w.load(R"({"objects": [{"name": "More"}]})");
  const auto again = w.logTexts();
  // The log covers both loads, so a count of 1 means the second scene added no line of its own.
  EXPECT_EQ(std::count(again.begin(), again.end(), game::ObjectMenuUtil::kLoadedLine), 1);
  // The player inventory is registered outside the world, so it is cleared before w is destroyed
  // at the end of the scope.
  game::InventoryUtil::setPlayerInventory(nullptr);
}

}  // namespace
