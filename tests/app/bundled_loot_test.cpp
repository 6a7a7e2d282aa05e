// The bundled island's crates, chest, breakables and lock doors stand on the
// ground where the player can reach them, and their layers and tags are the
// ones the player's strike and trigger reactions look for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "buildings/doors.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/terrain.h"
#include "engine/world.h"
#include "gathering/breakable.h"
#include "player/player.h"
#include "sdk/consent_initializer.h"
#include "testing/island.h"

namespace {

// The island as loaded, before its first frame.
class BundledLoot : public isletest::IslandTest {
 protected:
  void SetUp() override {
    IslandTest::SetUp();
    open(std::nullopt, 0);
  }
};

TEST_F(BundledLoot, EveryBreakableCrateChestAndLockStandsOnTheGroundOnItsStrikeLayer) {
  struct Case {
    const char* path;
    int layer;
    const char* tag;
  };
  const Case cases[] = {
      {"/Island/Loot/BeachCrate1", 13, "Container"},      {"/Island/Loot/BeachCrate2", 13, "Container"},
      {"/Island/Loot/PlateauChest", 12, "Container"},     {"/Island/Loot/PathRubble", 10, "Breakable"},
      {"/Island/Loot/PlateauBarricade", 10, "Breakable"}, {"/Island/Loot/StoreDoor", 10, "Breakable"},
  };
  t.step(1);
  const int ground = 1 << game::Layer::Ground;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    eng::GameObject* o = t.find(c.path);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->layer, c.layer);
    EXPECT_TRUE(o->compareTag(c.tag));
    const glm::vec3 at = o->transform().position();
    auto hit =
        eng::physics::sphereCastDown(at + glm::vec3(0.f, 60.f, 0.f), 0.05f, 65.f, ground, eng::QueryTriggers::Ignore);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, at.y, 0.5f) << "ground at " << hit->point.y;
  }
  EXPECT_NE(t.find("/Island/Loot/PathRubble")->getComponent<game::Breakable>()->dependentObjectiveId, "");
  EXPECT_TRUE(t.find("/Island/Loot/PlateauBarricade")->getComponent<game::Breakable>()->is2To1);
}

TEST_F(BundledLoot, TheMineshaftVaultDoorOpensTheFourLeafGateBehindIt) {
  t.step(1);
  eng::GameObject* mine = t.world().findIncludingInactive("Mineshaft");
  ASSERT_NE(mine, nullptr);
  mine->setActive(true);
  t.step(1);
  auto* vault = t.find("/Mineshaft/VaultDoor")->getComponent<game::LockDoor>();
  ASSERT_NE(vault, nullptr);
  for (int hit = 0; hit < 3; ++hit) vault->BreakLock();
  EXPECT_TRUE(vault->isBroken());
  eng::GameObject* passage = t.world().findIncludingInactive("Passage");
  ASSERT_NE(passage, nullptr);
  EXPECT_FALSE(passage->activeSelf());
  t.stepSeconds(5);
  EXPECT_TRUE(passage->activeSelf());
}

// A burst crate's planks tumble onto the ground and lie there until they go
// instead of dropping through it onto the sea's floor below the island. The
// throw's push and twist are random draws, so both beach crates are burst
// under many seeds, each in a fresh island.
class BundledCrateBurst : public ::testing::Test {
 protected:
  void SetUp() override { vorn::ConsentInitializer::setScriptedAnswer(true); }
  void TearDown() override { vorn::ConsentInitializer::setScriptedAnswer(std::nullopt); }
};

TEST_F(BundledCrateBurst, APlankNeverFallsThroughTheSandWhateverTheThrow) {
  for (int seed = 1; seed <= 60; ++seed) {
    isletest::TestWorld t;
    game::Player* player = isletest::openIsland(t, std::nullopt, 2);
    ASSERT_NE(player, nullptr);
    const eng::Terrain* terrain = t.find("/Island")->getComponent<eng::Terrain>();
    for (const char* path : {"/Island/Loot/BeachCrate1", "/Island/Loot/BeachCrate2"}) {
      SCOPED_TRACE(std::string(path) + " seed " + std::to_string(seed));
      eng::GameObject* crate = t.find(path);
      ASSERT_NE(crate, nullptr);
      std::vector<eng::ObjRef> planks;
      for (const char* name : {"Front", "Back", "Left", "Right", "Top"}) planks.emplace_back(crate->findChild(name));
      eng::Random::seed(seed);
      for (int hit = 0; hit < 3; ++hit) crate->getComponent<game::Crate>()->interact(&player->gameObject());
      t.stepSeconds(2.5);  // they go after 3 to 5 s
      for (const eng::ObjRef& p : planks) {
        const eng::GameObject* plank = p.get();
        ASSERT_NE(plank, nullptr);
        const glm::vec3 at = plank->transform().position();
        // A plank lying on the sand has its middle less than half its width
        // below the height under it; one through it rests on the sea's
        // floor, more than a metre down.
        EXPECT_GT(at.y, terrain->sampleHeight(at) - 0.45f) << plank->name << " at " << ::testing::PrintToString(at);
      }
    }
  }
}

}  // namespace
