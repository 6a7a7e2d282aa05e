// The bundled island's creatures: the goblin camp, the sea serpent that
// comes for a drowned player, and the rabbits that run from the player.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "player/enemy.h"
#include "player/health_system.h"
#include "player/player.h"
#include "testing/island.h"

namespace {

// A returning player stored anywhere comes back with full health.
class BundledWildlife : public isletest::IslandTest {};

TEST_F(BundledWildlife, TheSerpentRisesBesideADrownedPlayerAndSlidesTowardIt) {
  ASSERT_NO_FATAL_FAILURE(open());
  eng::GameObject* serpent = t.world().findIncludingInactive("SeaSerpent");
  ASSERT_NE(serpent, nullptr);
  ASSERT_NE(serpent->getComponent<game::SeaSerpent>(), nullptr);
  EXPECT_FALSE(serpent->activeSelf());

  t.stepSeconds(4.5);  // past the get-up
  eng::Input::get().setGamepadStick({0.f, -1.f});
  t.stepSeconds(5.0);
  eng::Input::get().setGamepadStick({0.f, 0.f});
  for (int i = 0; i < 1500 && !player->dying(); ++i) t.step(1);
  ASSERT_TRUE(player->dying());
  const glm::vec3 drowned = player->transform().position();
  ASSERT_TRUE(serpent->activeInHierarchy());
  const glm::vec3 placed = serpent->transform().position();
  EXPECT_NEAR(placed.x, drowned.x - 9.5f, 0.2f);
  EXPECT_NEAR(placed.z, drowned.z, 1e-3f);

  t.stepSeconds(1.0);
  const glm::vec3 later = serpent->transform().position();
  EXPECT_GT(later.x, placed.x + 5.f);
  EXPECT_NEAR(later.z, placed.z, 1e-3f);
  EXPECT_GT(serpent->transform().forward().x, 0.9f);
}

TEST_F(BundledWildlife, ARabbitRunsFromThePlayerAndIsGoneAfterItsFlight) {
  ASSERT_NO_FATAL_FAILURE(open());
  eng::GameObject* rabbit = t.find("Rabbit1");
  ASSERT_NE(rabbit, nullptr);
  ASSERT_NE(rabbit->getComponentInChildren<game::Rabbit>(), nullptr);
  const glm::vec3 home = rabbit->transform().position();
  t.stepSeconds(4.5);
  const glm::vec3 near = home + glm::vec3(1.f, 0.f, 0.f);
  moveTo(near);
  t.stepSeconds(2.0);
  // Away from the player: along -x.
  EXPECT_LT(rabbit->transform().position().x, home.x - 5.f);
  EXPECT_NEAR(rabbit->transform().position().z, home.z, 0.5f);
  t.stepSeconds(6.5);
  EXPECT_EQ(t.find("Rabbit1"), nullptr);
  EXPECT_NE(t.find("Rabbit2"), nullptr);
}

TEST_F(BundledWildlife, TheCampGoblinChasesAndAttacksThePlayerFallsToItsAxeAndComesBack) {
  // Stored well away from the camp (south of it, on the plateau's edge).
  ASSERT_NO_FATAL_FAILURE(open(glm::vec3(-25.f, 2.6f, 0.f)));
  auto enemies = t.world().findObjectsOfType<game::Enemy>();
  ASSERT_EQ(enemies.size(), 3u);  // a camp of three, one from each spawner
  game::Enemy* goblin = enemies.front();
  EXPECT_EQ(goblin->gameObject().parent(), t.find("Island"));
  const glm::vec3 home = goblin->transform().position();
  t.stepSeconds(4.5);  // past the get-up

  auto* health = player->gameObject().getComponent<game::HealthSystem>();
  auto* goblinHealth = goblin->gameObject().getComponent<game::HealthSystem>();
  const float full = health->currentHealth;
  EXPECT_FALSE(goblin->targetAcquired);
  const glm::vec3 near = home + glm::vec3(0.f, 0.f, 4.f);
  moveTo(near);
  t.stepSeconds(0.1);
  EXPECT_TRUE(goblin->targetAcquired);
  // It walks up, attacks, and the player's own swings answer it.
  for (int i = 0; i < 1500 && !goblinHealth->isDead; ++i) t.step(1);
  EXPECT_TRUE(goblinHealth->isDead);
  EXPECT_GT(goblin->lastAttackTime, 0.f);  // it swung at least once
  EXPECT_LT(health->currentHealth, full);  // the goblins' swings land too
  EXPECT_FALSE(health->isDead);
  // Back at its spawn point after the sequence and the camp's 60 s (the
  // player gone, so it stays there).
  const glm::vec3 away(-25.f, 2.6f, 0.f);
  moveTo(away);
  t.stepSeconds(67.0);
  EXPECT_FALSE(goblinHealth->isDead);
  EXPECT_EQ(goblin->transform().position(), home);
}

// Walking into the camp, as a player would: each goblin notices the player
// once the player's volume reaches into its scan (acquisition range less 3),
// never from farther, and by the fire pit the whole camp is after it.
TEST_F(BundledWildlife, WalkingIntoTheCampEveryGoblinNoticesThePlayerWithinItsScan) {
  open(glm::vec3(-25.f, 2.6f, 0.f));
  t.stepSeconds(1.0);
  auto goblins = t.world().findObjectsOfType<game::Enemy>();
  ASSERT_EQ(goblins.size(), 3u);
  std::vector<float> noticedAt(goblins.size(), -1.f);
  const glm::vec2 firePit(-26.f, -15.f);
  for (int frame = 0; frame < 1000; ++frame) {
    const glm::vec3 at = player->transform().position();
    const glm::vec2 d = firePit - glm::vec2(at.x, at.z);
    if (glm::length(d) < 1.f) break;
    const glm::vec2 dir = glm::normalize(d);
    eng::Input::get().setGamepadStick({-dir.x, -dir.y});
    t.step(1);
    for (std::size_t i = 0; i < goblins.size(); ++i)
      if (noticedAt[i] < 0.f && goblins[i]->targetAcquired)
        noticedAt[i] = glm::distance(goblins[i]->transform().position(), player->transform().position());
  }
  eng::Input::get().setGamepadStick({0.f, 0.f});
  for (std::size_t i = 0; i < goblins.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(noticedAt[i], 0.f) << "never noticed the player";
    // The scan sphere (9 - 3) plus the player's own volume and a step of travel.
    EXPECT_LE(noticedAt[i], goblins[i]->acquisitionRange - 3.f + 0.6f);
  }
}

}  // namespace
