// The player controller: joystick and ground probe, lake and open sea,
// drowning, the two start-ups, the hit reaction, death and respawn, the
// missing-item bubble and the pickaxe pickup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "buildings/doors.h"
#include "core/audio_manager.h"
#include "core/ground_walker.h"
#include "engine/audio.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/model.h"
#include "engine/tween.h"
#include "player_fixture.h"

namespace {

using playertest::PlayerWorld;
using ::testing::Contains;
using ::testing::HasSubstr;

float yawOf(const eng::GameObject* o) {
  const glm::vec3 f = o->transform().forward();
  return glm::degrees(std::atan2(f.x, f.z));
}

bool played(int index) {
  auto* am = game::AudioManager::instance();
  if (!am || index >= static_cast<int>(am->audioClips.size())) return false;
  for (const auto& p : eng::Audio::get().played())
    if (am->audioClips[index] && p.clip == am->audioClips[index]->name) return true;
  return false;
}

bool pulsed(eng::HapticPulse kind) {
  for (const auto& p : eng::Haptics::get().pulses())
    if (p.pulse == kind) return true;
  return false;
}

class PlayerMovement : public PlayerWorld {};

TEST_F(PlayerMovement, DeflectionOfOneTenthIsIdleAndAboveItTheCharacterTurnsAndSettlesOnTheGround) {
  // The character hovers 1 unit above the ground: only a probe brings it down.
  start({0.f, 1.f, 0.f});
  const float yaw0 = yawOf(playerObject);
  stick({0.1f, 0.f});
  t->step(10);
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.f);
  EXPECT_NEAR(playerObject->transform().position().y, 1.f, 1e-5f);
  EXPECT_NEAR(yawOf(playerObject), yaw0, 1e-3f);

  // Up on the stick is screen-up, world -z: the character turns to face it.
  stick({0.f, 0.5f});
  t->step(1);
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.5f);
  t->step(30);
  EXPECT_NEAR(std::abs(yawOf(playerObject)), 180.f, 1.f);
  EXPECT_NEAR(playerObject->transform().position().y, 0.f, 0.01f);
  EXPECT_TRUE(player->onGround);
  // Land motion is the run clip's root motion, forward (-z here).
  EXPECT_TRUE(animator->isPlaying("Run"));
  EXPECT_LT(playerObject->transform().position().z, -0.5f);
}

TEST_F(PlayerMovement, WaterStatesFollowTheProbe) {
  start();
  auto probeAt = [&](glm::vec3 at) {
    teleport(at);
    stick({0.f, 1.f});
    t->step(1);
    stick({0.f, 0.f});
  };

  // Ground -> sea: breath restarts, a splash follows 0.08 s later.
  player->swimtime = 7.f;
  probeAt({60.f, 0.f, 0.f});
  EXPECT_TRUE(animator->GetBool("IsOnWater"));
  EXPECT_FALSE(player->onGround);
  EXPECT_NEAR(player->swimtime, 0.02f, 1e-4f);  // restarted, then this step's breath
  EXPECT_EQ(t->find("Splash"), nullptr);
  t->step(5);
  EXPECT_NE(t->find("Splash"), nullptr);

  // Floating still at sea keeps using breath, and shows it.
  const float before = player->swimtime;
  t->step(50);
  EXPECT_NEAR(player->swimtime, before + 1.f, 1e-3f);
  EXPECT_TRUE(shown("Stamina"));
  EXPECT_NEAR(staminaFill(), (20.f - player->swimtime) / 20.f, 1e-4f);

  // Back to ground: full stamina, hidden, both water flags off.
  probeAt({0.f, 0.f, 0.f});
  EXPECT_TRUE(player->onGround);
  EXPECT_FALSE(animator->GetBool("IsOnWater"));
  EXPECT_FALSE(animator->GetBool("IsOnLake"));
  EXPECT_FALSE(shown("Stamina"));
  EXPECT_FLOAT_EQ(staminaFill(), 1.f);

  // Ground -> lake: floating still costs no breath.
  player->swimtime = 3.f;
  probeAt({30.f, 0.f, 0.f});
  EXPECT_TRUE(animator->GetBool("IsOnLake"));
  t->step(50);
  EXPECT_FLOAT_EQ(player->swimtime, 3.f);
  // Swimming puts the target 0.08 ahead of the character each step (against
  // the stick's axes) and the character follows half way: 0.04 per step, and
  // the last 0.04 once the stick is let go.
  const float z0 = playerObject->transform().position().z;
  stick({0.f, 1.f});
  t->step(10);
  stick({0.f, 0.f});
  t->step(20);
  EXPECT_NEAR(playerObject->transform().position().z, z0 - 0.44f, 0.01f);

  // Lake -> sea without ground between: breath is not restarted.
  probeAt({60.f, 0.f, 0.f});
  EXPECT_TRUE(animator->GetBool("IsOnWater"));
  EXPECT_NEAR(player->swimtime, 3.02f, 1e-4f);
}

TEST_F(PlayerMovement, DrowningAfterTwentySecondsAtSeaThenRespawnAtTheBeach) {
  start({60.f, 0.f, 0.f});
  stick({0.f, 1.f});
  t->step(1);
  stick({0.f, 0.f});
  ASSERT_TRUE(animator->GetBool("IsOnWater"));

  float previous = player->swimtime;
  int steps = 0;
  while (!player->dying() && steps < 1200) {
    previous = player->swimtime;
    t->step(1);
    ++steps;
  }
  ASSERT_TRUE(player->dying());
  EXPECT_LE(previous, 20.f);
  EXPECT_GT(player->swimtime, 20.f);
  EXPECT_LE(staminaFill(), 0.f);
  EXPECT_TRUE(pulsed(eng::HapticPulse::Failure));
  EXPECT_TRUE(played(game::Sfx::PlayerDie));
  EXPECT_FALSE(player->userInteractionEnabled);
  EXPECT_FALSE(shown("Shadow"));

  eng::GameObject* serpent = t->find("Serpent");
  ASSERT_NE(serpent, nullptr);
  const glm::vec3 diff = serpent->transform().position() - playerObject->transform().position();
  EXPECT_NEAR(diff.x, -9.5f, 1e-3f);
  EXPECT_NEAR(diff.z, 0.f, 1e-3f);
  EXPECT_TRUE(serpent->getComponent<eng::Animator>()->IsTriggerSet("Attack"));

  // Hidden a second later; a second death call changes nothing.
  t->stepSeconds(0.5);
  EXPECT_TRUE(shown("Body"));
  t->stepSeconds(0.52);
  EXPECT_FALSE(shown("Body"));
  player->Die(false);

  // 4 s after the death the character is back; no checkpoint: the beach.
  t->prefs().deleteKey(game::Player::kPositionKey);
  t->stepSeconds(3.0);
  EXPECT_FALSE(player->dying());
  EXPECT_FALSE(health->isDead);
  EXPECT_EQ(playerObject->transform().position(), game::Player::kDefaultRespawn);
  EXPECT_TRUE(shown("Body"));
  EXPECT_FLOAT_EQ(player->swimtime, 0.f);
  EXPECT_FALSE(animator->GetBool("IsOnWater"));
  EXPECT_TRUE(player->userInteractionEnabled);
  EXPECT_TRUE(shown("Island"));
}

// A wall across the way north at z = -3 (x from -4 to 2) and beside it a
// gate of two leaves (x from 2 to 6) that swing open to the north.
constexpr const char* kWallAndGate = R"(,
  {"name": "Wall", "position": [-1, 1, -3], "components": [{"type": "BoxCollider", "size": [6, 2, 0.4]}]},
  {"name": "Gate", "position": [0, 0, -3], "components": [
     {"type": "OpenDwarvenDoor", "doorLeftBelow": "/Gate/LeafL", "doorRightBelow": "/Gate/LeafR"}], "children": [
    {"name": "LeafL", "position": [2, 0, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 0.2], "center": [1, 1, 0]}]},
    {"name": "LeafR", "position": [6, 0, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 0.2], "center": [-1, 1, 0]}]}]})";

TEST_F(PlayerMovement, WallsAndAClosedGateStopTheCharacterWhichSlidesAlongThemAndPassesTheOpenGate) {
  start({0.f, 0.f, 0.f}, false, {}, kWallAndGate);
  const auto at = [&] { return playerObject->transform().position(); };
  // The wall's face is at z = -2.8; the body's radius keeps it 0.35 short.
  constexpr float kStop = -2.8f + game::kBodyRadius;
  stick({0.f, 1.f});  // north
  t->step(75);
  EXPECT_NEAR(at().z, kStop, 0.01f);
  const float x0 = at().x;  // it drifted a little while it turned north

  // North-east: it slides east along the wall, then along the closed gate.
  stick({-0.7f, 0.7f});
  t->step(30);
  EXPECT_GT(at().x, x0 + 1.f);
  EXPECT_NEAR(at().z, kStop, 0.01f);
  t->step(20);
  EXPECT_GT(at().x, 3.f);
  EXPECT_LT(at().x, 6.f);
  EXPECT_NEAR(at().z, -2.9f + game::kBodyRadius, 0.01f);  // the leaves are thinner than the wall

  // Open, the leaves stand aside and the way north is free.
  t->find("Gate")->getComponent<game::OpenDwarvenDoor>()->OpenDoor();
  stick({0.f, 0.f});
  t->step(150);
  teleport({4.f, 0.f, -1.f});
  stick({0.f, 1.f});
  t->step(75);
  EXPECT_LT(at().z, -5.f);
  EXPECT_NEAR(at().x, 4.f, 0.2f);
}

TEST_F(PlayerMovement, WalkingOffALedgeFallsUnderGravityUntilTheGroundHoldsIt) {
  // A floor 4 m above the ground (top at y = 4, z from 3 to 7).
  start(
      {0.f, 4.f, 5.f}, false, {},
      R"(, {"name": "Ledge", "layer": 11, "position": [0, 3.5, 5], "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]})");
  const auto y = [&] { return playerObject->transform().position().y; };
  stick({0.f, -1.f});  // south, off the floor's edge
  int steps = 0;
  while (player->fallSpeed == 0.f && steps < 100) {
    t->step(1);
    ++steps;
  }
  ASSERT_LT(steps, 100) << "never left the floor";
  EXPECT_GT(playerObject->transform().position().z, 7.f);
  EXPECT_GT(y(), 3.9f);
  // Let go: the fall goes on, faster each step, and never faster than
  // gravity from rest allows.
  stick({0.f, 0.f});
  float last = y(), lastDrop = 0.f;
  int falling = 0;
  while (falling < 100) {
    t->step(1);
    ++falling;
    if (y() < 0.01f) break;  // landed (the last drop is cut short by the ground)
    const float drop = last - y();
    EXPECT_GT(drop, lastDrop - 1e-4f) << "step " << falling;
    EXPECT_LT(drop, game::kGravity * 0.02f * 0.02f * static_cast<float>(falling + 3)) << "step " << falling;
    last = y();
    lastDrop = drop;
  }
  // 4 m from rest take about 0.9 s (45 steps).
  EXPECT_GE(falling, 40);
  EXPECT_LE(falling, 50);
  t->step(20);
  EXPECT_NEAR(y(), 0.f, 1e-4f);
  EXPECT_FLOAT_EQ(player->fallSpeed, 0.f);
}

class PlayerStartUp : public PlayerWorld {};

TEST_F(PlayerStartUp, ReturningPlayerStartsAtTheStoredCheckpointInItsBiome) {
  struct Case {
    int type;
    bool island, mineshaft, dungeon, torch;
  };
  for (const Case& c :
       {Case{0, true, false, false, false}, Case{1, false, true, false, true}, Case{2, false, false, true, true}}) {
    SCOPED_TRACE(c.type);
    start({5.f, 0.f, 3.f}, false, {}, {}, c.type);
    EXPECT_EQ(playerObject->transform().position(), glm::vec3(5.f, 0.f, 3.f));
    EXPECT_EQ(player->targetPosition, glm::vec3(5.f, 0.f, 3.f));
    EXPECT_TRUE(player->userInteractionEnabled);
    EXPECT_EQ(game::FollowCamera::main()->offset, game::FollowCamera::kNormalOffset);
    EXPECT_EQ(shown("Island"), c.island);
    EXPECT_EQ(shown("Mineshaft"), c.mineshaft);
    EXPECT_EQ(shown("Dungeon"), c.dungeon);
    EXPECT_EQ(shown("Torch"), c.torch);
    EXPECT_FLOAT_EQ(health->currentHealth, 100.f);
    EXPECT_EQ(eng::Application::targetFrameRate(), 55);
    // The bubble starts hidden; the tools' trails are known.
    EXPECT_FALSE(shown("Bubble"));
    EXPECT_EQ(player->axeTrail.get(), t->find("/Axe")->child(0));
    TearDown();
  }
}

TEST_F(PlayerStartUp, ACheckpointAroundTheAuthoredPlaceDoesNotOverrideTheStoredOne) {
  // The character is authored at the origin, inside a checkpoint that stores
  // its own position in the first physics step, before the end of the frame.
  start({5.f, 0.f, 3.f}, false, {}, R"(, {"name": "StartCheckpoint", "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]}, {"type": "Checkpoint", "checkpointType": 0}]})",
        1);
  EXPECT_EQ(playerObject->transform().position(), glm::vec3(5.f, 0.f, 3.f));
  EXPECT_TRUE(shown("Mineshaft"));
}

TEST_F(PlayerStartUp, UnreadableStoredPositionIsReportedAndKept) {
  t = std::make_unique<isletest::TestWorld>();
  addTemplates();
  t->prefs().setString(game::Player::kPositionKey, "{not json");
  t->load(playertest::playerScene({}, {}));
  t->step(2);
  eng::GameObject* p = t->find("Player");
  EXPECT_EQ(p->transform().position(), game::Player::kDefaultRespawn);
  EXPECT_THAT(t->logTexts(eng::LogLevel::Error), Contains(HasSubstr("\"PlayerPosition\" is not a position")));
  EXPECT_EQ(t->prefs().getString(game::Player::kPositionKey), "{not json");
  EXPECT_TRUE(p->getComponent<game::Player>()->userInteractionEnabled);
}

TEST_F(PlayerStartUp, FirstLaunchWoundsTheCharacterAndPlaysTheIntroduction) {
  start({}, true);
  auto* cam = game::FollowCamera::main();
  EXPECT_FLOAT_EQ(health->currentHealth, 10.f);
  EXPECT_TRUE(healthBarShown());
  EXPECT_FLOAT_EQ(cam->followSpeed, 0.5f);
  EXPECT_TRUE(animator->isPlaying("GetUp"));

  t->stepSeconds(0.3);
  EXPECT_FLOAT_EQ(animator->speed, 0.f);  // the get-up is held
  t->stepSeconds(4.0);
  EXPECT_FLOAT_EQ(animator->speed, 1.f);
  t->stepSeconds(9.0);
  EXPECT_FLOAT_EQ(cam->followSpeed, 3.f);
  EXPECT_NEAR(cam->offset.y, 10.f, 1e-3f);
  EXPECT_NEAR(cam->offset.z, 9.f, 1e-3f);
  EXPECT_TRUE(shown("Tutorial8"));
  t->stepSeconds(5.0);
  EXPECT_FALSE(shown("Tutorial8"));
  // Input stays as the scene authored it (off in this scene) until an
  // authored event turns it on.
  EXPECT_FALSE(player->userInteractionEnabled);
}

class PlayerLife : public PlayerWorld {};

TEST_F(PlayerLife, HitReactionAndDeathInTheMineshaftComeBackThereAtFullHealth) {
  start({90.f, -20.f, -34.f}, false, {}, {}, 1);
  eng::Haptics::get().clear();
  health->TakeDamage(30.f, false);
  EXPECT_TRUE(played(game::Sfx::PlayerHit));
  EXPECT_TRUE(pulsed(eng::HapticPulse::Heavy));
  EXPECT_FALSE(player->dying());

  // Some breath used, then a lethal hit.
  player->swimtime = 5.f;
  health->TakeDamage(100.f, false);
  EXPECT_TRUE(player->dying());
  EXPECT_TRUE(health->isDead);
  EXPECT_TRUE(pulsed(eng::HapticPulse::Failure));
  EXPECT_TRUE(played(game::Sfx::PlayerDie));
  EXPECT_FALSE(shown("Joystick"));
  EXPECT_FALSE(shown("Shadow"));
  EXPECT_TRUE(animator->isPlaying("Die") || animator->IsTriggerSet("Die"));
  EXPECT_EQ(playerObject->getComponent<eng::CapsuleCollider>()->center, glm::vec3(0.f, 1000.f, 0.f));

  // The body is not hidden (not drowned); the respawn comes 4 s later.
  t->stepSeconds(3.9);
  EXPECT_TRUE(player->dying());
  EXPECT_TRUE(shown("Body"));
  t->stepSeconds(0.12);
  EXPECT_FALSE(player->dying());
  EXPECT_EQ(playerObject->transform().position(), glm::vec3(90.f, -20.f, -34.f));
  EXPECT_FALSE(shown("Island"));
  EXPECT_TRUE(shown("Mineshaft"));
  EXPECT_FLOAT_EQ(health->currentHealth, 100.f);
  EXPECT_FALSE(healthBarShown());
  EXPECT_FALSE(shown("Stamina"));
  EXPECT_FLOAT_EQ(player->swimtime, 0.f);
  EXPECT_EQ(playerObject->getComponent<eng::CapsuleCollider>()->center, game::Player::kCapsuleCenter);
  EXPECT_TRUE(player->userInteractionEnabled);
  EXPECT_TRUE(shown("Joystick"));
}

TEST_F(PlayerLife, DeadCharacterIgnoresTheStickAndStopsItsRun) {
  start();
  stick({0.f, 1.f});
  t->step(5);
  EXPECT_GT(animator->GetFloat("Speed"), 0.f);
  player->Die(false);
  const glm::vec3 at = playerObject->transform().position();
  t->stepSeconds(2.0);
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.f);
  EXPECT_NEAR(glm::distance(playerObject->transform().position(), at), 0.f, 1e-4f);
}

class PlayerBubbleAndPickaxe : public PlayerWorld {};

TEST_F(PlayerBubbleAndPickaxe, BubbleShowsOnceKeepsItsIconAndHidesAfterItsTween) {
  start();
  eng::GameObject* bubble = t->world().findIncludingInactive("Bubble");
  auto* icon = bubble->child(0)->getComponent<eng::SpriteRenderer>();
  player->showInsufficientInventory(true, "PlankIcon");
  EXPECT_TRUE(bubble->activeSelf());
  EXPECT_EQ(icon->sprite, "PlankIcon");
  t->step(10);
  EXPECT_NEAR(bubble->transform().localScale.x, game::Player::kBubbleScale, 1e-5f);
  player->showInsufficientInventory(true, "StoneIcon");
  EXPECT_EQ(icon->sprite, "PlankIcon");

  player->showInsufficientInventory(false, {});
  EXPECT_TRUE(bubble->activeSelf());  // shrinking first
  t->step(6);
  EXPECT_FALSE(bubble->activeSelf());
  EXPECT_NEAR(bubble->transform().localScale.x, 0.f, 1e-5f);

  // Without an icon the bubble operations do nothing.
  player->insufficientInventoryIcon = nullptr;
  player->showInsufficientInventory(true, "PlankIcon");
  EXPECT_FALSE(bubble->activeSelf());
}

TEST_F(PlayerBubbleAndPickaxe, PickaxePickupStoresLevelOneAndPlaysTheCloseUp) {
  start();
  auto* pickaxe = t->world().findIncludingInactive("Pickaxe")->getComponent<game::UpgradeSystem>();
  ASSERT_EQ(pickaxe->currentLevel, 0);
  player->OnPickUpPickaxe();
  EXPECT_EQ(pickaxe->currentLevel, 1);
  EXPECT_EQ(t->prefs().getInt("PickaxeLevel", -1), 1);
  EXPECT_EQ(player->toolLevel(game::ToolKind::Pickaxe), 1);
  EXPECT_FALSE(player->userInteractionEnabled);
  EXPECT_TRUE(shown("Pickaxe"));
  EXPECT_FALSE(shown("Axe"));
  EXPECT_EQ(game::FollowCamera::main()->offset, glm::vec3(0.f, 6.f, 5.f));
  t->step(1);
  EXPECT_TRUE(animator->isPlaying("Raise"));
  t->stepSeconds(2.0);
  EXPECT_TRUE(animator->isPlaying("Mine"));
  EXPECT_FALSE(player->userInteractionEnabled);
  t->stepSeconds(1.0);
  EXPECT_TRUE(player->userInteractionEnabled);
  EXPECT_EQ(game::FollowCamera::main()->offset, game::FollowCamera::kNormalOffset);
}

}  // namespace
