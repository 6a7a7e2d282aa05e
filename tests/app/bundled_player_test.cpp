// The bundled island with its player: a new game gets up on the beach and
// walks into the sea; a returning player chops by a tree, takes the pickaxe
// and mines, and fishes at the shore and at the lake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "buildings/upgrade_system.h"
#include "core/ground_walker.h"
#include "engine/animator.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "player/health_system.h"
#include "player/player.h"
#include "testing/island.h"

namespace {

class BundledPlayer : public isletest::IslandTest {
 protected:
  // Steers with the gamepad stick toward `to` until the player is within a
  // metre of it; false when `seconds` run out. The camera looks from +z
  // toward -z: stick up walks to -z and stick right to -x.
  bool walkTo(glm::vec2 to, double seconds, std::string* wet) {
    auto* animator = player->gameObject().getComponent<eng::Animator>();
    for (double spent = 0.0; spent < seconds; spent += t.frameTime()) {
      const glm::vec3 at = player->transform().position();
      const glm::vec2 d = to - glm::vec2(at.x, at.z);
      if (glm::length(d) < 1.f) {
        eng::Input::get().setGamepadStick({0.f, 0.f});
        return true;
      }
      const glm::vec2 dir = glm::normalize(d);
      eng::Input::get().setGamepadStick({-dir.x, -dir.y});
      t.step(1);
      if (wet->empty() && (animator->GetBool("IsOnWater") || animator->GetBool("IsOnLake")))
        *wet = ::testing::PrintToString(player->transform().position());
    }
    eng::Input::get().setGamepadStick({0.f, 0.f});
    return false;
  }
};

// Walls hold: walked straight at the back of the merchant's cage the player
// stops at it; walked toward a point beyond it, askew, it slides along the
// wall and round the cage's corner. No frame ends with the body inside a
// solid volume.
TEST_F(BundledPlayer, TheMerchantsCageStopsThePlayerWhoSlidesAlongItAndRoundIt) {
  // The cage stands at (18.4, 60.5), 2.5 m square, its back wall (0.2 m
  // thick) toward -z.
  ASSERT_NO_FATAL_FAILURE(open(glm::vec3(18.4f, 0.906f, 56.5f)));
  const auto inside = [&] {
    const glm::vec3 feet = player->transform().position();
    return glm::length(eng::physics::clearUpright(feet + glm::vec3(0.f, game::kBodyLift, 0.f), game::kBodyRadius,
                                                  game::kBodyHeight, game::kSolidMask, &player->gameObject()));
  };
  float deepest = 0.f;
  const auto walk = [&](glm::vec2 to, double seconds) {
    for (double spent = 0.0; spent < seconds; spent += t.frameTime()) {
      const glm::vec3 at = player->transform().position();
      const glm::vec2 d = to - glm::vec2(at.x, at.z);
      if (glm::length(d) < 0.5f) break;
      const glm::vec2 dir = glm::normalize(d);
      eng::Input::get().setGamepadStick({-dir.x, -dir.y});
      t.step(1);
      deepest = std::max(deepest, inside());
    }
    eng::Input::get().setGamepadStick({0.f, 0.f});
    return player->transform().position();
  };
  // Straight south at the cage's middle: held the body's radius short of
  // the back wall's outer face.
  glm::vec3 at = walk({18.4f, 64.f}, 4.0);
  EXPECT_NEAR(at.z, 60.5f - 1.25f - 0.1f - game::kBodyRadius, 0.05f) << ::testing::PrintToString(at);
  EXPECT_NEAR(at.x, 18.4f, 0.3f);
  // South-east: along the back wall, round the east wall and on south.
  at = walk({21.f, 64.f}, 6.0);
  EXPECT_LT(glm::distance(glm::vec2(at.x, at.z), glm::vec2(21.f, 64.f)), 0.5f) << ::testing::PrintToString(at);
  EXPECT_LT(deepest, 0.02f);
}

TEST_F(BundledPlayer, NewGameGetsUpOnTheBeachAndWalksIntoTheSea) {
  ASSERT_NO_FATAL_FAILURE(open());
  auto* animator = player->gameObject().getComponent<eng::Animator>();
  EXPECT_TRUE(player->userInteractionEnabled);
  EXPECT_EQ(player->transform().position(), game::Player::kDefaultRespawn);
  t.stepSeconds(1.0);
  // The wounded character lies held in the get-up on the sand.
  EXPECT_EQ(animator->currentClip(1), "GetUp");
  EXPECT_EQ(animator->speed, 0.f);
  EXPECT_TRUE(player->onGround);
  t.stepSeconds(4.0);  // past the held get-up
  EXPECT_EQ(animator->speed, 1.f);
  const glm::vec3 start = player->transform().position();
  eng::Input::get().setGamepadStick({0.f, -1.f});  // screen-down: toward +z, the sea
  t.stepSeconds(1.0);
  EXPECT_TRUE(player->onGround);
  EXPECT_GT(player->transform().position().z, start.z + 1.f);
  t.stepSeconds(4.0);
  eng::Input::get().setGamepadStick({0.f, 0.f});
  EXPECT_TRUE(animator->GetBool("IsOnWater"));
  EXPECT_GT(player->swimtime, 0.f);
}

TEST_F(BundledPlayer, NewGameWalksDryFromTheBeachOverTheBridgeToThePickaxeAndFishesAtTheLake) {
  ASSERT_NO_FATAL_FAILURE(open());
  t.stepSeconds(4.5);
  auto* pickaxe = t.world().findIncludingInactive("Pickaxe")->getComponent<game::UpgradeSystem>();
  std::string wet;
  // Up through the village, over the land bridge, across the plateau.
  const glm::vec2 route[] = {{24.f, 100.f}, {20.f, 62.f}, {20.f, 42.f}, {16.f, 20.f}, {6.f, 4.f}, {12.f, -10.f}};
  for (glm::vec2 to : route) {
    ASSERT_TRUE(walkTo(to, 60.0, &wet)) << "stuck on the way to " << ::testing::PrintToString(to) << " at "
                                        << ::testing::PrintToString(player->transform().position());
    EXPECT_TRUE(player->onGround);
  }
  EXPECT_EQ(wet, "") << "the dry route touched water";
  t.stepSeconds(0.5);
  EXPECT_EQ(pickaxe->currentLevel, 1);
  // The lake's west shore.
  ASSERT_TRUE(walkTo({10.8f, 0.f}, 20.0, &wet));
  t.stepSeconds(7.0);
  EXPECT_GT(held("PlayerFish"), 0);
}

// The first-launch wound heals: slowly on its own after the quiet spell, at
// once and faster in the healing spring.
TEST_F(BundledPlayer, NewGameWoundHealsOnItsOwnAndFasterInTheSpring) {
  open(std::nullopt);
  auto* health = player->gameObject().getComponent<game::HealthSystem>();
  EXPECT_FLOAT_EQ(health->currentHealth, 10.f);
  t.stepSeconds(1.0);
  moveTo({8.f, 3.2f, 20.f});
  t.stepSeconds(1.0);
  EXPECT_GT(health->currentHealth, 12.f) << "the spring heals within its first second";
  EXPECT_TRUE(t.find("/HealingSpring/HealingSparkles"));
  moveTo({27.f, -0.4f, 118.f});
  t.stepSeconds(30.0);
  EXPECT_FLOAT_EQ(health->currentHealth, 100.f);
}

// The bars over the character's head are seen face-on whichever way it walks.
TEST_F(BundledPlayer, TheBarsOverTheHeadFaceTheCameraAsTheCharacterTurns) {
  open(glm::vec3(24.f, 0.9f, 100.f));
  const eng::GameObject* bars = t.find("/Player/Bars");
  ASSERT_NE(bars, nullptr);
  for (glm::vec2 stick : {glm::vec2(1.f, 0.f), glm::vec2(0.f, 1.f), glm::vec2(-1.f, 0.f)}) {
    eng::Input::get().setGamepadStick(stick);
    t.stepSeconds(0.6);
    const glm::quat camera = t.find("/Main Camera")->transform().rotation();
    EXPECT_GT(std::abs(glm::dot(bars->transform().rotation(), camera)), 0.9999f)
        << "heading " << ::testing::PrintToString(player->transform().forward());
  }
  eng::Input::get().setGamepadStick({0.f, 0.f});
}

// Checkpoints along the route: walking onto the plateau and on to the lake
// shore stores each, and a relaunch starts at the last one reached.
TEST_F(BundledPlayer, ARelaunchStartsAtThePlateauOrLakeCheckpointLastReached) {
  open(glm::vec3(20.f, 1.f, 42.f));  // over the land bridge
  std::string wet;
  const struct {
    glm::vec2 via, to;
    const char* checkpoint;
  } legs[] = {{{16.f, 20.f}, {6.f, 4.f}, "PlateauCheckpoint"}, {{8.f, 6.f}, {9.5f, 4.f}, "LakeCheckpoint"}};
  for (const auto& leg : legs) {
    SCOPED_TRACE(leg.checkpoint);
    ASSERT_TRUE(walkTo(leg.via, 40.0, &wet));
    ASSERT_TRUE(walkTo(leg.to, 40.0, &wet));
    t.stepSeconds(0.5);
    const glm::vec3 at = t.find(leg.checkpoint)->transform().position();
    ASSERT_TRUE(t.world().loadScene(isletest::islandScene()));
    t.step(2);
    player = game::Player::find();
    EXPECT_LT(glm::distance(player->transform().position(), at), 0.6f)
        << ::testing::PrintToString(player->transform().position());
    t.stepSeconds(1.0);
    EXPECT_TRUE(player->onGround);
  }
}

TEST_F(BundledPlayer, DrowningOnANewGameComesBackAtTheBeachCheckpointWithShadowAndBody) {
  ASSERT_NO_FATAL_FAILURE(open());
  // The beach checkpoint around the start has stored the return point.
  EXPECT_TRUE(t.prefs().hasKey(game::Player::kPositionKey));
  t.stepSeconds(4.5);
  eng::Input::get().setGamepadStick({0.f, -1.f});
  t.stepSeconds(5.0);
  eng::Input::get().setGamepadStick({0.f, 0.f});
  ASSERT_GT(player->swimtime, 0.f);
  for (int i = 0; i < 1500 && !player->dying(); ++i) t.step(1);
  ASSERT_TRUE(player->dying());
  EXPECT_GT(player->swimtime, 20.f);
  t.stepSeconds(4.1);
  EXPECT_FALSE(player->dying());
  EXPECT_EQ(player->transform().position(), game::Player::kDefaultRespawn);
  EXPECT_TRUE(t.find("/Player/Body"));
  EXPECT_TRUE(t.find("/Player/Shadow"));
  EXPECT_TRUE(player->userInteractionEnabled);
}

// A stored return point that does not read (hand-edited, corrupted, hostile)
// costs nothing: the player starts at the beach, and the value is kept aside
// unchanged although the beach checkpoint writes a new one at once.
// One world per case, so the fixture holds none.
class BundledPlayerStore : public ::testing::Test {
 protected:
  void SetUp() override { vorn::ConsentInitializer::setScriptedAnswer(true); }
  void TearDown() override { vorn::ConsentInitializer::setScriptedAnswer(std::nullopt); }
};

TEST_F(BundledPlayerStore, AnUnreadableStoredPositionStartsAtTheBeachAndIsKeptAside) {
  const std::string deep = R"({"x":)" + std::string(200'000, '[') + std::string(200'000, ']') + R"(,"y":0,"z":0})";
  const std::string cases[] = {deep, R"({"x":1e39,"y":0,"z":0})", R"({"x":1e400})", "not json"};
  for (const std::string& stored : cases) {
    SCOPED_TRACE(stored.substr(0, 40));
    isletest::TestWorld w;
    w.prefs().setString(game::Player::kPositionKey, stored);
    game::Player* p = isletest::openIsland(w, std::nullopt, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->transform().position(), game::Player::kDefaultRespawn);
    w.stepSeconds(1.0);
    EXPECT_EQ(w.prefs().getString(game::Player::kPositionBackupKey), stored);
    EXPECT_NE(w.prefs().getString(game::Player::kPositionKey), stored);  // the checkpoint's
    EXPECT_THAT(w.logTexts(eng::LogLevel::Error),
                ::testing::Contains(::testing::HasSubstr("kept under \"PlayerPosition.unreadable\"")));
  }
  // Stored as a number: kept as one.
  isletest::TestWorld w;
  w.prefs().setInt(game::Player::kPositionKey, 12);
  ASSERT_NE(isletest::openIsland(w, std::nullopt, 2), nullptr);
  w.stepSeconds(1.0);
  EXPECT_EQ(w.prefs().getInt(game::Player::kPositionBackupKey), 12);
}

TEST_F(BundledPlayer, ReturningPlayerChopsTakesThePickaxeAndMines) {
  // Beside the first tree.
  ASSERT_NO_FATAL_FAILURE(open(glm::vec3(-12.f - 1.2f, 3.1f, -8.f)));
  t.stepSeconds(4.0);
  EXPECT_GT(held("PlayerWood"), 0);

  // The pickaxe pickup, then a rock.
  // The tool objects are switched on and off as the character swaps tools.
  auto* pickaxe = t.world().findIncludingInactive("Pickaxe")->getComponent<game::UpgradeSystem>();
  EXPECT_EQ(pickaxe->currentLevel, 0);
  moveTo({12.f, 3.1f, -10.f});
  t.stepSeconds(0.5);
  EXPECT_EQ(pickaxe->currentLevel, 1);
  moveTo({-2.f - 1.2f, 3.2f, -9.f});
  t.stepSeconds(6.0);
  EXPECT_GT(held("PlayerStone"), 0);
}

TEST_F(BundledPlayer, ReturningPlayerFishesAtTheShore) {
  ASSERT_NO_FATAL_FAILURE(open(glm::vec3(9.f, -0.4f, 42.6f)));
  t.stepSeconds(7.0);
  EXPECT_EQ(held("PlayerFish"), 3);
}

TEST_F(BundledPlayer, ReturningPlayerFishesAtTheLakeShore) {
  ASSERT_NO_FATAL_FAILURE(open(glm::vec3(10.8f, 2.4f, 0.f)));
  t.stepSeconds(7.0);
  EXPECT_TRUE(player->onGround);
  EXPECT_EQ(held("PlayerFish"), 3);
}

}  // namespace
