// The bundled island's first construction sites: the campfire on the beach
// takes the player's wood and stone, stands built at level 1 and opens the
// workbench site; both come back as they were after a restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "buildings/building.h"
#include "buildings/upgrade_system.h"
#include "engine/model.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "gathering/interactable.h"
#include "inventory/inventory_building_ui.h"
#include "inventory/inventory_system.h"
#include "player/player.h"
#include "testing/island.h"

namespace {

// Each test runs two worlds one after the other (a restart), so the fixture
// owns none and the island opens in the world given.
class BundledBuildings : public ::testing::Test {
 protected:
  void SetUp() override { vorn::ConsentInitializer::setScriptedAnswer(true); }
  void TearDown() override { vorn::ConsentInitializer::setScriptedAnswer(std::nullopt); }

  // A returning player on the beach, holding what the store says.
  void openIn(isletest::TestWorld& w) {
    player = isletest::openIsland(w, glm::vec3(27.f, -0.4f, 118.f), 3);
    ASSERT_NE(player, nullptr);
    bag = player->gameObject().getComponent<game::InventorySystem>();
    ASSERT_NE(bag, nullptr);
  }
  int held(const std::string& slot) const { return isletest::held(*bag, slot); }
  void moveTo(glm::vec3 at) { isletest::moveTo(*player, at); }
  static game::Building* building(isletest::TestWorld& w, const char* name) {
    eng::GameObject* o = w.world().findIncludingInactive(name);
    return o ? o->getComponent<game::Building>() : nullptr;
  }

  game::Player* player = nullptr;
  game::InventorySystem* bag = nullptr;
};

TEST_F(BundledBuildings, TheCampfireIsBuiltFromTheBeachAndOpensTheWorkbenchSiteWhichStaysOpenAfterARestart) {
  int storedWood = 0, storedStone = 0, storedLevel = 0;
  {
    isletest::TestWorld w;
    w.prefs().setInt("PlayerWood", 12);
    w.prefs().setInt("PlayerStone", 6);
    ASSERT_NO_FATAL_FAILURE(openIn(w));
    game::Building* camp = building(w, "Campfire");
    ASSERT_NE(camp, nullptr);
    EXPECT_FALSE(camp->isBuilt);
    EXPECT_EQ(camp->totalInventory, 15);
    EXPECT_FALSE(w.world().findIncludingInactive("Workbench")->activeSelf());

    moveTo(camp->transform().position());
    w.stepSeconds(3.0);
    EXPECT_TRUE(camp->isBuilt);
    EXPECT_EQ(held("PlayerWood"), 2);
    EXPECT_EQ(held("PlayerStone"), 1);
    EXPECT_EQ(camp->upgradeSystem->currentLevel, 1);
    EXPECT_TRUE(w.world().findIncludingInactive("Workbench")->activeSelf());
    game::Building* bench = building(w, "Workbench");
    ASSERT_NE(bench, nullptr);
    w.step(4);
    EXPECT_FALSE(bench->isBuilt);
    EXPECT_EQ(bench->totalInventory, 30);
    storedLevel = w.prefs().getInt("Building_Campfire");
    storedWood = w.prefs().getInt("Building_Campfire_Wood");
    storedStone = w.prefs().getInt("Building_Campfire_Stone");
    EXPECT_EQ(storedLevel, 1);
    EXPECT_EQ(storedWood, 10);
    EXPECT_EQ(storedStone, 5);
  }
  // A new run with the site's stored state.
  isletest::TestWorld again;
  again.prefs().setInt("Building_Campfire", storedLevel);
  again.prefs().setInt("Building_Campfire_Wood", storedWood);
  again.prefs().setInt("Building_Campfire_Stone", storedStone);
  ASSERT_NO_FATAL_FAILURE(openIn(again));
  game::Building* camp = building(again, "Campfire");
  ASSERT_NE(camp, nullptr);
  EXPECT_TRUE(camp->isBuilt);
  EXPECT_EQ(camp->upgradeSystem->currentLevel, 1);
  EXPECT_TRUE(again.world().findIncludingInactive("Workbench")->activeSelf());
  EXPECT_FALSE(again.world().findIncludingInactive("Campfire")->findChild("BuildArea")->activeSelf());
}

// Building the campfire: what flies to the site are small models of the
// resources, and the stump beside the site is cleared as the campfire gets
// built (each finished build takes one of its blocks).
TEST_F(BundledBuildings, BuildingTheCampfireFliesSmallResourceModelsAndCutsTheStumpBesideIt) {
  isletest::TestWorld w;
  w.prefs().setInt("PlayerWood", 12);
  w.prefs().setInt("PlayerStone", 6);
  ASSERT_NO_FATAL_FAILURE(openIn(w));
  auto* stump = w.world().findIncludingInactive("StandAloneStump")->getComponent<game::InteractableObject>();
  ASSERT_NE(stump, nullptr);
  const int full = stump->piecesRemaining;
  ASSERT_GT(full, 0);
  game::Building* camp = building(w, "Campfire");
  moveTo(camp->transform().position());
  // What flies from the player to the site is a small model of the resource.
  int seen = 0;
  for (int frame = 0; frame < 150; ++frame) {
    w.step(1);
    for (const char* piece : {"WoodPiece", "StonePiece"})
      if (eng::GameObject* flying = w.world().findIncludingInactive(piece)) {
        ++seen;
        auto* model = flying->getComponent<eng::Model>();
        ASSERT_NE(model, nullptr) << piece;
        ASSERT_FALSE(model->primitives.empty()) << piece;
        for (const auto& p : model->primitives)
          EXPECT_LT(glm::length(p.scale * flying->transform().lossyScale()), 0.6f) << piece;
      }
  }
  EXPECT_GT(seen, 0);
  ASSERT_TRUE(camp->isBuilt);
  EXPECT_EQ(stump->piecesRemaining, full - 1);
}

// A site shows over itself what it still needs, one row per material, and
// counts deliveries off until the row goes.
TEST_F(BundledBuildings, TheCampfireSiteShowsWhatItStillNeeds) {
  isletest::TestWorld w;
  w.prefs().setInt("PlayerWood", 4);
  ASSERT_NO_FATAL_FAILURE(openIn(w));
  eng::GameObject* needs = w.find("/Campfire/Needs");
  ASSERT_NE(needs, nullptr);
  auto* display = needs->getComponent<game::InventoryBuildingUI>();
  ASSERT_NE(display, nullptr);
  auto shown = [&](const char* item) -> int {
    auto* row = display->findRow(eng::Resources::load<game::InventoryItem>(item));
    return row ? row->shownAmount() : -1;
  };
  EXPECT_EQ(shown("Items/Wood"), 10);
  EXPECT_EQ(shown("Items/Stone"), 5);
  moveTo(building(w, "Campfire")->transform().position());
  w.stepSeconds(3.0);
  EXPECT_EQ(shown("Items/Wood"), 6);  // the four carried were delivered
  EXPECT_EQ(shown("Items/Stone"), 5);
}

}  // namespace
