// The way below ground in the bundled world: from the island through the
// tunnel mouth into the mineshaft (biome, lighting and torch switched, a
// mineshaft checkpoint stored), its ore and skeletons, the vault door and
// the gate into the dungeon, the way back, and relaunching from each
// checkpoint below ground.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ground_walker.h"
#include "engine/animator.h"
#include "engine/input.h"
#include "engine/model.h"
#include "engine/world.h"
#include "player/checkpoint.h"
#include "player/enemy.h"
#include "player/health_system.h"
#include "player/player.h"
#include "progress/quests_controller.h"
#include "sdk/consent_initializer.h"
#include "testing/harness.h"
#include "testing/island.h"

namespace {

// South of the tunnel mouth on the lighthouse hill's flank.
constexpr glm::vec3 kBelowTheMouth(32.f, 3.2f, -10.f);

class BundledUnderground : public ::testing::Test {
 protected:
  void TearDown() override { vorn::ConsentInitializer::setScriptedAnswer(std::nullopt); }

  // A returning player at `at` in biome `biome`, owning the pickaxe.
  void open(glm::vec3 at, int biome = 0) {
    vorn::ConsentInitializer::setScriptedAnswer(true);
    isletest::storePlayerAt(t, at);
    t.prefs().setInt(game::Player::kCheckpointTypeKey, biome);
    t.prefs().setInt("Upgrade_Pickaxe", 1);
    ASSERT_TRUE(t.world().loadScene(isletest::islandScene())) << ::testing::PrintToString(t.logTexts());
    t.step(2);
    player = game::Player::find();
    ASSERT_NE(player, nullptr);
  }
  int held(const std::string& slot) {
    return isletest::held(*player->gameObject().getComponent<game::InventorySystem>(), slot);
  }
  bool active(const char* root) {
    eng::GameObject* o = t.world().findIncludingInactive(root);
    return o && o->activeInHierarchy();
  }
  bool holdsTorch() { return player->gameObject().getComponent<eng::Animator>()->GetBool("IsHoldingTorch"); }
  int storedBiome() { return t.prefs().getInt(game::Player::kCheckpointTypeKey, -1); }
  int counter(const std::string& key) {
    for (const auto& r : game::QuestsController::QuestData().list)
      if (r.key == key) return r.intValue;
    return 0;
  }

  // Steers with the joystick (the gamepad stick) toward `to` until the
  // player is within `near` of it; false when `seconds` run out. Screen-up
  // walks to -z and screen-right to +x.
  bool walkTo(glm::vec2 to, double seconds, float near = 0.8f) {
    for (double spent = 0.0; spent < seconds; spent += t.frameTime()) {
      const glm::vec3 at = player->transform().position();
      const glm::vec2 d = to - glm::vec2(at.x, at.z);
      if (glm::length(d) < near) {
        eng::Input::get().setGamepadStick({0.f, 0.f});
        return true;
      }
      const glm::vec2 dir = glm::normalize(d);
      eng::Input::get().setGamepadStick({-dir.x, -dir.y});
      t.step(1);
    }
    eng::Input::get().setGamepadStick({0.f, 0.f});
    return false;
  }
  std::string where() { return ::testing::PrintToString(player->transform().position()); }

  isletest::TestWorld t;
  game::Player* player = nullptr;
};

TEST_F(BundledUnderground, FromTheIslandThroughTheTunnelIntoTheMineshaftAndOnIntoTheDungeonAndBack) {
  open(kBelowTheMouth);
  ASSERT_TRUE(active("Island"));
  EXPECT_FALSE(active("Mineshaft"));
  EXPECT_FALSE(holdsTorch());

  // North into the hill: the doorway inside the mouth switches the biome.
  ASSERT_TRUE(walkTo({32.f, -20.f}, 15.0)) << where();
  EXPECT_FALSE(active("Island"));
  EXPECT_TRUE(active("Mineshaft"));
  EXPECT_TRUE(holdsTorch());
  EXPECT_FLOAT_EQ(t.find("/Sun")->getComponent<eng::Light>()->intensity, 0.f);
  EXPECT_FLOAT_EQ(eng::RenderSettings::get().ambientIntensity, 0.5f);
  EXPECT_TRUE(player->onGround);

  // Through the tunnel past the mineshaft checkpoint.
  ASSERT_TRUE(walkTo({32.f, -38.f}, 15.0)) << where();
  EXPECT_EQ(storedBiome(), 1);
  EXPECT_EQ(counter("MineshaftCheckpointCheckpoint"), 1);  // "Reach the mineshaft"

  // The iron ore rock: the pickaxe mines it.
  ASSERT_TRUE(walkTo({34.8f, -43.f}, 10.0, 0.3f)) << where();
  t.stepSeconds(6.0);
  EXPECT_GT(held("PlayerIronOre"), 0);

  // The skeletons by the west wall: one of them comes for the player, who
  // fights back until it falls.
  ASSERT_TRUE(walkTo({28.f, -43.f}, 10.0)) << where();
  for (int i = 0; i < 3000 && counter("SkeletonDefeat") == 0; ++i) t.step(1);
  EXPECT_GE(counter("SkeletonDefeat"), 1);
  auto* health = player->gameObject().getComponent<game::HealthSystem>();
  EXPECT_FALSE(health->isDead);

  // The vault door: stand at its lock until it breaks, then the gate swings
  // open and the way north leads into the dungeon.
  ASSERT_TRUE(walkTo({32.f, -47.6f}, 15.0, 0.25f)) << where();
  // Closed, the door's bars (0.3 m thick, 6 m past the mineshaft's middle)
  // stop a player who walks on at them.
  EXPECT_FALSE(walkTo({32.f, -60.f}, 1.0)) << where();
  EXPECT_GT(player->transform().position().z, -43.f - 6.f + 0.15f + game::kBodyRadius - 0.05f) << where();
  for (int i = 0; i < 1500 && t.prefs().getInt("Door_MineVault", 0) == 0; ++i) t.step(1);
  ASSERT_EQ(t.prefs().getInt("Door_MineVault", 0), 1);
  t.stepSeconds(3.0);
  ASSERT_TRUE(walkTo({32.f, -70.f}, 20.0)) << where();
  EXPECT_TRUE(active("SecondDungeon"));
  EXPECT_FALSE(active("Mineshaft"));
  EXPECT_TRUE(holdsTorch());
  EXPECT_EQ(storedBiome(), 2);
  EXPECT_TRUE(player->onGround);

  // And back out the way it came, into daylight on the island.
  ASSERT_TRUE(walkTo({32.f, -40.f}, 25.0)) << where();
  EXPECT_TRUE(active("Mineshaft"));
  EXPECT_FALSE(active("SecondDungeon"));
  ASSERT_TRUE(walkTo({32.f, -10.f}, 25.0)) << where();
  EXPECT_TRUE(active("Island"));
  EXPECT_FALSE(active("Mineshaft"));
  EXPECT_FALSE(holdsTorch());
  EXPECT_FLOAT_EQ(t.find("/Sun")->getComponent<eng::Light>()->intensity, 1.f);
  EXPECT_TRUE(player->onGround);
}

// A relaunch after a checkpoint below ground starts there, in its biome,
// torch in hand, on the floor.
TEST_F(BundledUnderground, RelaunchingFromEachCheckpointBelowGroundStartsThere) {
  struct Case {
    const char* checkpoint;
    const char* root;
    int biome;
  };
  for (const Case& c : {Case{"MineshaftCheckpoint", "Mineshaft", 1}, Case{"DungeonCheckpoint", "SecondDungeon", 2}}) {
    SCOPED_TRACE(c.checkpoint);
    t.prefs().deleteAll();
    // Where the checkpoint stores a player who walks into it.
    open(kBelowTheMouth);
    eng::GameObject* cp = t.world().findIncludingInactive(c.checkpoint);
    ASSERT_NE(cp, nullptr);
    ASSERT_EQ(cp->getComponent<game::Checkpoint>()->type, c.biome);
    const glm::vec3 at = cp->transform().position();

    t.prefs().deleteAll();
    open(at, c.biome);
    t.stepSeconds(1.0);
    EXPECT_TRUE(active(c.root));
    EXPECT_FALSE(active("Island"));
    EXPECT_TRUE(holdsTorch());
    EXPECT_TRUE(player->onGround);
    // On the floor from the first frame: the stored place is the floor's.
    EXPECT_LT(glm::distance(player->transform().position(), at), 0.05f) << where();
    EXPECT_NEAR(at.y, 3.85f, 0.01f);
    EXPECT_EQ(storedBiome(), c.biome);
  }
}

// A relaunch in the mineshaft after the vault door was broken: the gate
// behind it stands open and the way on into the dungeon still switches the
// biome.
TEST_F(BundledUnderground, AfterARelaunchTheGateBehindABrokenVaultDoorStandsOpen) {
  t.prefs().setInt("Door_MineVault", 1);
  open(glm::vec3(32.f, 3.85f, -47.f), 1);
  t.stepSeconds(0.5);
  EXPECT_TRUE(t.find("/Mineshaft/VaultGate/Passage"));
  EXPECT_TRUE(t.find("/Mineshaft/DungeonDoorway"));
  ASSERT_TRUE(walkTo({32.f, -70.f}, 20.0)) << where();
  EXPECT_TRUE(active("SecondDungeon"));
  EXPECT_EQ(storedBiome(), 2);
}

}  // namespace
