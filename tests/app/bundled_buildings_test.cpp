// The bundled island's first construction sites: the campfire on the beach
// takes the player's wood and stone, stands built at level 1 and opens the
// workbench site; both come back as they were after a restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "buildings/building.h"
#include "buildings/upgrade_system.h"
#include "engine/resources.h"
#include "engine/world.h"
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

}  // namespace
