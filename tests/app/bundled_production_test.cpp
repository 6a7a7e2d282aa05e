// The bundled village's production loop, played through the joystick and
// the interface's hit test: from a new game the player chops, builds the
// campfire and the workbench, crafts planks in bulk at the workbench menu,
// quits in the middle of the batch and finds it resumed on relaunch,
// researches the sawmill, builds it and watches it saw, and upgrades the
// axe through the menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/object_menu_item_watch_ad.h"
#include "buildings/building.h"
#include "buildings/crafter.h"
#include "buildings/object_menu.h"
#include "buildings/sawmill_animation.h"
#include "buildings/upgrade_system.h"
#include "engine/model.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "player/player.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "services/ad_mediation.h"
#include "testing/island.h"

namespace {

using game::ObjectMenuCraftItemUI;
using game::ObjectMenuItemUI;
using game::ObjectMenuUI;
using game::ObjectMenuUpgradeItemUI;

class BundledProduction : public isletest::SavedIslandTest {
 protected:
  // Every entry pressed here must be at least a thumb high.
  void press(const ObjectMenuItemUI* entry) { SavedIslandTest::press(entry, 44.f); }
  static ObjectMenuCraftItemUI* craftEntry(ObjectMenuUI* menu, const char* crafter, bool bulk) {
    for (const auto& e : menu->menuItems)
      if (auto* c = dynamic_cast<ObjectMenuCraftItemUI*>(e.get()))
        if (c->crafter && c->crafter->name() == crafter && c->isBulk == bulk && c->gameObject().activeSelf()) return c;
    return nullptr;
  }
  static ObjectMenuUpgradeItemUI* upgradeEntry(ObjectMenuUI* menu, const char* object) {
    for (const auto& e : menu->menuItems)
      if (auto* u = dynamic_cast<ObjectMenuUpgradeItemUI*>(e.get()))
        if (u->relatedObject && u->relatedObject->name == object && u->gameObject().activeSelf()) return u;
    return nullptr;
  }
};

TEST_F(BundledProduction, FromANewGameThroughTheWorkbenchTheSawmillAndTheAxeUpgrade) {
  ASSERT_NO_FATAL_FAILURE(launch());
  EXPECT_THAT(t->logTexts(), ::testing::Contains(game::ObjectMenuUtil::kLoadedLine));
  t->stepSeconds(4.5);  // the new game's get-up on the beach

  // Chop the beach tree by the village until it is bare.
  ASSERT_TRUE(walkTo({20.2f, 110.9f}, 30.0, 0.3f));
  ASSERT_TRUE(stepUntil([&] { return held("PlayerWood") >= 4; }, 20.0))
      << held("PlayerWood") << " at " << ::testing::PrintToString(player->transform().position());
  // The rest of the first hour's gathering (more trees, the pickaxe, the
  // rocks) comes at once, with the campfire's price.
  ASSERT_NO_FATAL_FAILURE(buildCampfire());
  EXPECT_TRUE(object("Workbench")->activeSelf());
  ASSERT_NO_FATAL_FAILURE(buildWorkbench());
  t->stepSeconds(1.0);

  // The workbench menu is up while the player stands at it.
  ObjectMenuUI* bench = menuOf("Workbench");
  EXPECT_TRUE(building("Workbench")->canvas->activeInHierarchy());
  EXPECT_TRUE(bench->gameObject().activeInHierarchy());
  ASSERT_NE(craftEntry(bench, "PlankRecipe", true), nullptr);
  ASSERT_NE(craftEntry(bench, "SawmillResearch", false), nullptr);
  EXPECT_EQ(craftEntry(bench, "PlankRecipe", true)->bulkAmountText->text, "5");

  // Planks in bulk: five crafts of 2 s, paid at once; quit after the first.
  const int woodAtPress = held("PlayerWood");
  ASSERT_NO_FATAL_FAILURE(press(craftEntry(bench, "PlankRecipe", true)));
  EXPECT_EQ(held("PlayerWood"), woodAtPress - 10);
  EXPECT_TRUE(bench->isWorking);
  EXPECT_EQ(bench->workingAmountText->text, "5");
  ASSERT_TRUE(stepUntil([&] { return held("PlayerPlank") >= 1; }, 3.0));
  const int woodAtQuit = held("PlayerWood");
  EXPECT_EQ(t->prefs().getInt("Craft_Workbench_PlankremainingAmount"), 4);

  // Relaunch on the beach: the batch goes on by itself, and the workbench
  // menu picks it up with its count when the player comes back to it.
  ASSERT_NO_FATAL_FAILURE(launch());
  bench = menuOf("Workbench");
  EXPECT_TRUE(building("Workbench")->isBuilt);
  // Seen from the beach, the workbench's hint says research is waiting.
  t->stepSeconds(0.5);
  game::ResearchIndicator* hint = building("Workbench")->researchIndicator.get();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->gameObject().activeSelf());
  EXPECT_EQ(hint->iconSprite->sprite, "hint_research");
  ASSERT_TRUE(walkTo({22.f, 109.6f}, 40.0, 0.8f));
  ASSERT_TRUE(stepUntil([&] { return bench->gameObject().activeInHierarchy(); }, 2.0));
  const int left = t->prefs().getInt("Craft_Workbench_PlankremainingAmount");
  ASSERT_GT(left, 0) << "the walk took longer than the batch";
  EXPECT_TRUE(bench->isWorking) << "the stored batch resumes on the menu's first sync";
  EXPECT_EQ(bench->workingAmountText->text, std::to_string(left));
  ASSERT_TRUE(stepUntil([&] { return !bench->isWorking; }, 12.0));
  EXPECT_EQ(held("PlayerPlank"), 5);
  // Nothing paid again (the tree beside the bench may have grown back and given wood).
  EXPECT_GE(held("PlayerWood"), woodAtQuit);

  // Research the sawmill from the workbench; its site opens.
  ASSERT_NE(craftEntry(bench, "SawmillResearch", false), nullptr);
  ASSERT_NO_FATAL_FAILURE(press(craftEntry(bench, "SawmillResearch", false)));
  EXPECT_EQ(craftEntry(bench, "SawmillResearch", false), nullptr);
  ASSERT_TRUE(stepUntil([&] { return object("Sawmill")->activeSelf(); }, 6.0));
  t->stepSeconds(0.5);
  auto* research = object("SawmillResearch")->getComponent<game::Crafter>();
  EXPECT_TRUE(research->completed(game::MissionObjective{}));
  EXPECT_THAT(game::QuestsController::QuestData().list,
              ::testing::Contains(game::QuestDataContainer{"SawmillResearch", 1, -1}));

  // Build the sawmill and saw planks: the saw spins, logs slide.
  give("Items/Wood", 40);
  give("Items/Stone", 20);
  ASSERT_TRUE(walkTo({14.f, 100.f}, 40.0, 0.6f));
  ASSERT_TRUE(stepUntil([&] { return building("Sawmill")->isBuilt; }, 10.0));
  t->stepSeconds(1.0);
  ObjectMenuUI* mill = menuOf("Sawmill");
  auto* saw = object("Sawmill")->findChild("SawRig")->getComponent<game::SawmillAnimation>();
  EXPECT_FALSE(saw->isActive);
  const int planksBefore = held("PlayerPlank");
  ASSERT_NO_FATAL_FAILURE(press(craftEntry(mill, "PlankRecipe", false)));
  EXPECT_TRUE(saw->isActive);
  const float angle = saw->saw->transform().localEulerAngles().z;
  t->stepSeconds(1.0);
  EXPECT_NE(saw->saw->transform().localEulerAngles().z, angle);
  EXPECT_TRUE(saw->sparks->activeSelf());
  ASSERT_TRUE(stepUntil([&] { return held("PlayerPlank") == planksBefore + 2; }, 4.0));
  t->stepSeconds(2.5);
  EXPECT_FALSE(saw->isActive);

  // The sawmill's watch-ad entry: a rewarded ad from the stand-in network,
  // sent with the building's name, pays the recipe's reward amount.
  game::ObjectMenuItemWatchAd* watch = nullptr;
  for (const auto& e : mill->menuItems)
    if (auto* w = dynamic_cast<game::ObjectMenuItemWatchAd*>(e.get())) watch = w;
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(watch->placement(), "Sawmill");
  ASSERT_TRUE(stepUntil([&] { return watch->selfButton->interactable; }, 5.0));
  const int planksBeforeAd = held("PlayerPlank");
  ASSERT_NO_FATAL_FAILURE(press(watch));
  ASSERT_TRUE(stepUntil([&] { return held("PlayerPlank") == planksBeforeAd + watch->crafter->rewardAmount; }, 10.0));
  std::vector<std::string> placements;
  for (const auto& e : svc::AdMediation::instance().journal().entries())
    if (e.value("call", "") == "show.rewarded") placements.push_back(e.value("placement", ""));
  EXPECT_THAT(placements, ::testing::ElementsAre("Sawmill"));

  // Back at the workbench, the axe upgrade through the menu.
  give("Items/Plank", 10);
  ASSERT_TRUE(walkTo({22.f, 109.6f}, 40.0, 0.8f));
  t->stepSeconds(0.5);
  auto* axe = object("Axe")->getComponent<game::UpgradeSystem>();
  ASSERT_EQ(axe->currentLevel, 1);
  const int stone = held("PlayerStone");
  ASSERT_NO_FATAL_FAILURE(press(upgradeEntry(bench, "Axe")));
  EXPECT_EQ(axe->currentLevel, 2);
  EXPECT_EQ(held("PlayerStone"), stone - 10);
  EXPECT_EQ(t->prefs().getInt("Upgrade_Axe"), 2);
  EXPECT_THAT(t->logTexts(eng::LogLevel::Error), ::testing::IsEmpty());
}

}  // namespace
