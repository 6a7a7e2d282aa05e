// Enemies (scan, chase, attack, knockback, death, loot, respawn, the mission
// camera), the spawner, rabbits and the sea serpent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/ground_walker.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/haptics.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/collectible.h"
#include "inventory/inventory_system.h"
#include "player/enemy.h"
#include "player/health_bar.h"
#include "player/health_system.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"

namespace {

using game::Enemy;
using game::HealthSystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Dry ground around the origin and open sea from x = 20; a stand-in for the
// player ("Hero", on the player layer, with health and an inventory); and a
// goblin at the origin facing +z whose loot is one fish.
std::string enemyScene(const std::string& enemyFields = {}, const std::string& extra = {}) {
  std::string s = R"({"objects": [
  {"name": "AudioManager", "components": [{"type": "AudioSource"}, {"type": "AudioManager"}]},
  {"name": "Ground", "layer": 11, "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
  {"name": "Sea", "layer": 4, "position": [40, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
  {"name": "RespawnHandlers"},
  {"name": "QuestButton"},
  {"name": "Quests", "components": [{"type": "QuestsController", "questButton": "/QuestButton"}]},
  {"name": "Hero", "tag": "Player", "layer": 7, "position": [0, 0, 20], "components": [
    {"type": "SphereCollider", "radius": 0.3, "isTrigger": true},
    {"type": "InventorySystem", "containers": [{"uniqueId": "HeroFish", "item": "Items/Fish", "amount": 0}]},
    {"type": "HealthSystem", "maxHealth": 100}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "GoblinBar", "components": [{"type": "HealthBar"}], "children": [
      {"name": "Fill", "components": [{"type": "Image"}]},
      {"name": "Border", "components": [{"type": "Image"}]},
      {"name": "Glow", "active": false, "components": [{"type": "Image"}]}]}]},
  {"name": "Goblin", "tag": "Enemy", "layer": 8, "components": [
    {"type": "CapsuleCollider", "radius": 0.4, "height": 1.6},
    {"type": "InventorySystem", "containers": [{"uniqueId": "GoblinLoot", "item": "Items/Fish", "amount": 2, "fullAmount": 2}]},
    {"type": "Animator"},
    {"type": "HealthSystem", "maxHealth": 30, "respawnTime": 5, "healthBar": "/Canvas/GoblinBar"},
    {"type": "Enemy", "acquisitionRange": 8, "attackRange": 1.5, "attackSpeed": 1, "attackDamage": 10,
     "lootList": ["Collectibles/CollectibleSpawner"], "stepRayUpper": "/Goblin/StepRay", "hipsRB": "/Goblin/Hips",
     "objectsToHide": ["/Goblin/Weapon"] ENEMY_FIELDS}],
   "children": [
    {"name": "StepRay", "position": [0, 1.5, 0]},
    {"name": "Weapon"},
    {"name": "Hips", "position": [0, 1, 0], "components": [
      {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"type": "SphereCollider", "radius": 0.2, "enabled": false}]}]}
  EXTRA
]})";
  s.replace(s.find("ENEMY_FIELDS"), 12, enemyFields);
  s.replace(s.find("EXTRA"), 5, extra);
  return s;
}

class Enemies : public ::testing::Test {
 protected:
  void TearDown() override {
    t.reset();
    eng::Resources::clearMemory();
    eng::Resources::clearCache();
  }
  void start(const std::string& enemyFields = {}, const std::string& extra = {}) {
    t = std::make_unique<isletest::TestWorld>();
    addResources();
    t->load(enemyScene(enemyFields, extra));
    goblinObject = t->find("Goblin");
    goblin = goblinObject->getComponent<Enemy>();
    goblinHealth = goblinObject->getComponent<HealthSystem>();
    anim = goblinObject->getComponent<eng::Animator>();
    hero = t->find("Hero");
    heroHealth = hero->getComponent<HealthSystem>();
    t->step(2);
    eng::Audio::get().clearPlayed();
    eng::Haptics::get().clear();
  }
  static void addResources() {
    eng::Resources::addMemory("Test/Splash", R"({"object": {"name": "EnemySplash"}})");
    // Added counters are kept for the open quests that read them.
    eng::Resources::addMemory("Quests", R"({"type": "Quests", "questsContainer": {"List": [
      {"id": 1, "formula": "GoblinDefeat + SkeletonDefeat", "goal": 99}]}})");
  }
  static int counter(const std::string& key) {
    for (const auto& r : game::QuestsController::QuestData().list)
      if (r.key == key) return r.intValue;
    return 0;
  }
  // Moves the hero's volume; scans see a moved volume after the next
  // physics step, so callers step twice to let the enemy react.
  void placeHero(glm::vec3 at) { hero->transform().setPosition(at); }
  static std::vector<std::string> sounds() {
    std::vector<std::string> out;
    for (const auto& p : eng::Audio::get().played()) out.push_back(p.clip);
    return out;
  }
  static long count(const std::vector<std::string>& v, const std::string& x) {
    return std::count(v.begin(), v.end(), x);
  }
  int amount(eng::GameObject* o) { return o->getComponent<game::InventorySystem>()->containers.front().amount; }

  std::unique_ptr<isletest::TestWorld> t;
  eng::GameObject* goblinObject = nullptr;
  Enemy* goblin = nullptr;
  HealthSystem* goblinHealth = nullptr;
  eng::Animator* anim = nullptr;
  eng::GameObject* hero = nullptr;
  HealthSystem* heroHealth = nullptr;
};

TEST_F(Enemies, BeforeTheFirstFrameTheSpawnAndThePlayerLayerAreTaken) {
  t = std::make_unique<isletest::TestWorld>();
  addResources();
  t->load(enemyScene());
  eng::GameObject* g = t->find("Goblin");
  g->transform().setPosition({3.f, 0.f, 4.f});
  t->step(1);
  Enemy* e = g->getComponent<Enemy>();
  EXPECT_EQ(e->layerMask, game::Layer::maskOf(game::Layer::Player));
  EXPECT_EQ(e->spawnPoint, glm::vec3(3.f, 0.f, 4.f));
  EXPECT_EQ(e->targetPosition, glm::vec3(3.f, 0.f, 4.f));
  EXPECT_EQ(e->inventorySystem.get(), g->getComponent<game::InventorySystem>());
  EXPECT_EQ(e->healthSystem.get(), g->getComponent<HealthSystem>());
}

// acquisitionRange 8: the scan sphere has radius 5, and the hero's volume
// (radius 0.3) must reach into it.
TEST_F(Enemies, TheScanFindsThePlayerOnlyWhenItsVolumeReachesIntoTheShrunkSphere) {
  start();
  struct Case {
    float z;
    bool noticed;
  };
  for (const Case& c : {Case{5.5f, false}, Case{5.25f, true}, Case{7.f, false}}) {
    SCOPED_TRACE(c.z);
    placeHero({0.f, 0.f, c.z});
    t->step(2);
    // Chasing (Speed 1) only while the scan finds the hero.
    EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), c.noticed ? 1.f : 0.f);
    if (c.z == 5.5f) {
      EXPECT_FALSE(goblin->targetAcquired);
    }
  }
  // Noticed once (the goblin never left its spawn, so losing the player at
  // home keeps it "acquired" until it returns from afar).
  EXPECT_EQ(count(sounds(), "sfx_8"), 1);
}

TEST_F(Enemies, TheNoticeSoundPlaysOncePerChaseAndAgainOnlyAfterLosingThePlayerAwayFromHome) {
  start();
  placeHero({0.f, 0.f, 4.f});
  t->step(10);
  EXPECT_EQ(count(sounds(), "sfx_8"), 1);
  EXPECT_TRUE(goblin->targetAcquired);

  // Lost at home: no return, no new notice when found again.
  placeHero({0.f, 0.f, 15.f});
  t->step(2);
  EXPECT_TRUE(goblin->targetAcquired);
  EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 0.f);
  placeHero({0.f, 0.f, 4.f});
  t->step(2);
  EXPECT_EQ(count(sounds(), "sfx_8"), 1);

  // Lost while away from the spawn: it turns home (its walk carries it) and
  // forgets the player.
  goblinObject->transform().setPosition({2.f, 0.f, 0.f});
  placeHero({0.f, 0.f, 15.f});
  t->step(2);
  EXPECT_FALSE(goblin->targetAcquired);
  EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 1.f);
  EXPECT_LT(goblinObject->transform().forward().x, -0.99f);
  placeHero({2.f, 0.f, 4.f});
  t->step(2);
  EXPECT_EQ(count(sounds(), "sfx_8"), 2);
}

TEST_F(Enemies, ASkeletonWalksAtItsOwnSpeedAndNoticesWithItsOwnSound) {
  start(R"(, "enemyType": 1)");
  placeHero({0.f, 0.f, 4.f});
  t->step(2);
  EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 0.93f);
  EXPECT_THAT(sounds(), ElementsAre("sfx_10"));
}

TEST_F(Enemies, InWaterTheChaseSwimsTowardThePlayer) {
  start(R"(, "splashPrefab": "Test/Splash")");
  goblinObject->transform().setPosition({25.f, 0.f, 0.f});
  placeHero({25.f, 0.f, 4.f});
  t->step(2);
  EXPECT_TRUE(anim->GetBool("IsOnWater"));
  EXPECT_FALSE(goblin->onGround);
  // Each step 0.07 toward the goal, followed at clamp01(0.02 * 25) = half
  // of it: first home (-x, the hero's volume not yet moved), then the hero.
  EXPECT_NEAR(goblinObject->transform().position().x, 25.f - 0.035f, 1e-3f);
  EXPECT_NEAR(goblinObject->transform().position().z, 0.035f, 1e-4f);
  EXPECT_EQ(t->find("EnemySplash"), nullptr);
  t->step(5);  // the splash comes 0.08 s after entering the water, 0.7 above the enemy
  eng::GameObject* splash = t->find("EnemySplash");
  ASSERT_NE(splash, nullptr);
  EXPECT_NEAR(splash->transform().position().y, 0.7f, 1e-4f);
}

TEST_F(Enemies, AWallBetweenTheEnemyAndThePlayerHoldsTheChase) {
  // In the sea (where the chase moves it without a walk clip), a wall 0.4 m
  // thick across the way at z = 2.
  start(R"(, "splashPrefab": "Test/Splash")",
        R"(, {"name": "Wall", "position": [25, 1, 2], "components": [{"type": "BoxCollider", "size": [6, 2, 0.4]}]})");
  goblinObject->transform().setPosition({25.f, 0.f, 0.f});
  placeHero({25.f, 0.f, 5.f});
  t->step(200);
  const glm::vec3 at = goblinObject->transform().position();
  EXPECT_TRUE(goblin->targetAcquired);
  EXPECT_NEAR(at.z, 2.f - 0.2f - game::kBodyRadius, 0.02f);
  EXPECT_NEAR(at.x, 25.f, 0.05f);
}

TEST_F(Enemies, AttacksKeepTheirRhythmAndTheStrikeReachesOnlyAStepBeyondTheRange) {
  start();
  placeHero({0.f, 0.f, 1.f});
  t->step(2);
  EXPECT_TRUE(anim->IsTriggerSet("Attack"));
  EXPECT_TRUE(goblin->onCooldown);
  EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 0.f);

  goblin->Hit();
  EXPECT_FLOAT_EQ(heroHealth->currentHealth, 90.f);
  placeHero({0.f, 0.f, 2.4f});  // within 1.5 + 1
  goblin->Hit();
  EXPECT_FLOAT_EQ(heroHealth->currentHealth, 80.f);
  placeHero({0.f, 0.f, 2.6f});
  goblin->Hit();
  EXPECT_FLOAT_EQ(heroHealth->currentHealth, 80.f);

  // The cooldown lasts attackSpeed (1 s): no new attack before it ends.
  placeHero({0.f, 0.f, 1.f});
  anim->ResetTrigger("Attack");
  t->stepSeconds(0.9);
  EXPECT_FALSE(anim->IsTriggerSet("Attack"));
  t->stepSeconds(0.2);
  EXPECT_TRUE(anim->IsTriggerSet("Attack"));
}

TEST_F(Enemies, ADeadTargetStopsTheEnemyWhereItIs) {
  start();
  placeHero({0.f, 0.f, 4.f});
  t->step(2);
  ASSERT_TRUE(goblin->targetAcquired);
  heroHealth->isDead = true;
  goblinObject->transform().setPosition({3.f, 0.f, 0.f});
  const glm::quat facing = goblinObject->transform().rotation();
  placeHero({0.f, 0.f, 15.f});
  t->step(20);
  // Neither forgets the player nor turns home.
  EXPECT_TRUE(goblin->targetAcquired);
  EXPECT_EQ(goblinObject->transform().rotation(), facing);
  // Back alive and gone: the scan misses and it returns home.
  heroHealth->isDead = false;
  t->step(1);
  EXPECT_FALSE(goblin->targetAcquired);
  EXPECT_LT(goblinObject->transform().forward().x, -0.99f);
}

TEST_F(Enemies, AHitKnocksBackAndASecondHitKeepsTheDecayingPower) {
  start();
  goblinHealth->TakeDamage(10.f, false);
  EXPECT_THAT(sounds(), ElementsAre("sfx_9"));
  ASSERT_EQ(eng::Haptics::get().pulses().size(), 1u);
  EXPECT_EQ(eng::Haptics::get().pulses().front().pulse, eng::HapticPulse::Light);
  EXPECT_TRUE(anim->IsTriggerSet("BeingHit"));
  EXPECT_TRUE(goblin->beingKnockedBack);

  t->step(5);
  EXPECT_NEAR(goblin->knockBackPower, 6.f - 5 * 0.4f, 1e-4f);
  // Backwards: against its forward (+z); first step 6 * 0.02.
  EXPECT_LT(goblinObject->transform().position().z, -0.3f);
  EXPECT_FLOAT_EQ(goblinObject->transform().position().y, 0.f);

  goblinHealth->TakeDamage(10.f, false);
  EXPECT_TRUE(goblin->beingKnockedBack);
  EXPECT_NEAR(goblin->knockBackPower, 4.f, 1e-4f);
  // The same float steps as the enemy's: the knockback ends on the step that
  // brings the power to 0 or below.
  float power = goblin->knockBackPower;
  int left = 0;
  while (power > 0.f) {
    power -= Enemy::kKnockBackDecay;
    ++left;
  }
  EXPECT_GE(left, 10);
  t->step(left - 1);
  EXPECT_TRUE(goblin->beingKnockedBack);
  t->step(1);
  EXPECT_FALSE(goblin->beingKnockedBack);
  EXPECT_FLOAT_EQ(goblin->knockBackPower, 6.f);
}

// The bundled enemy controllers: a hit taken while the attack clip runs (the
// player answering the swing) does not cancel the attack's hit moment.
TEST_F(Enemies, AHitTakenMidSwingStillLetsTheSwingLand) {
  for (const char* controller : {"Animators/Goblin", "Animators/Skeleton"}) {
    SCOPED_TRACE(controller);
    t = std::make_unique<isletest::TestWorld>();
    addResources();
    std::string scene = enemyScene();
    const std::string plain = R"({"type": "Animator"})";
    scene.replace(scene.find(plain), plain.size(),
                  std::string(R"({"type": "Animator", "controller": ")") + controller + R"("})");
    t->load(scene);
    goblinObject = t->find("Goblin");
    goblinHealth = goblinObject->getComponent<HealthSystem>();
    anim = goblinObject->getComponent<eng::Animator>();
    hero = t->find("Hero");
    heroHealth = hero->getComponent<HealthSystem>();
    t->step(2);
    placeHero({0.f, 0.f, 1.f});
    for (int i = 0; i < 10 && anim->currentClip(1) != "Attack"; ++i) t->step(1);
    ASSERT_EQ(anim->currentClip(1), "Attack");
    t->stepSeconds(0.2);
    goblinHealth->TakeDamage(5.f, false);
    t->stepSeconds(0.6);
    EXPECT_LT(heroHealth->currentHealth, 100.f);
  }
}

// With a controller whose walk clip carries root motion: the enemy stands
// still while its target is dead, and a knockback moves it back by what the
// decaying power gives (6 + 5.6 + ... over 0.02 s steps: about 1 unit), not
// less for the walk still running underneath.
TEST_F(Enemies, AWalkingEnemyStopsForADeadTargetAndTakesItsWholeKnockback) {
  t = std::make_unique<isletest::TestWorld>();
  addResources();
  std::string scene = enemyScene();
  const std::string plain = R"({"type": "Animator"})";
  scene.replace(scene.find(plain), plain.size(), R"({"type": "Animator", "controller": "Animators/Goblin"})");
  t->load(scene);
  goblinObject = t->find("Goblin");
  goblin = goblinObject->getComponent<Enemy>();
  goblinHealth = goblinObject->getComponent<HealthSystem>();
  hero = t->find("Hero");
  heroHealth = hero->getComponent<HealthSystem>();
  t->step(2);

  placeHero({0.f, 0.f, 4.f});
  t->step(10);
  ASSERT_TRUE(goblin->targetAcquired);
  ASSERT_GT(goblinObject->transform().position().z, 0.05f);  // walking up
  heroHealth->isDead = true;
  t->step(1);
  const glm::vec3 stopped = goblinObject->transform().position();
  t->stepSeconds(2.0);
  EXPECT_LT(glm::distance(goblinObject->transform().position(), stopped), 0.01f);

  heroHealth->isDead = false;
  placeHero({0.f, 0.f, 30.f});  // gone: it turns for home and walks
  t->step(5);
  const glm::vec3 before = goblinObject->transform().position();
  const glm::vec3 facing = goblinObject->transform().forward();
  goblinHealth->TakeDamage(5.f, false);
  while (goblin->beingKnockedBack) t->step(1);
  const float back = glm::dot(before - goblinObject->transform().position(), facing);
  EXPECT_NEAR(back, 0.96f, 0.1f);
}

TEST_F(Enemies, ADeathRagdollsSinksDropsOneLootAndRespawnsAtHomeWithFullHealth) {
  start();
  placeHero({0.f, 0.f, 1.f});
  t->step(2);  // target found
  placeHero({0.f, 0.f, 2.f});
  goblinObject->transform().setPosition({1.f, 0.f, 0.f});
  eng::Audio::get().clearPlayed();
  const int goblinDefeats = counter("GoblinDefeat");

  goblinHealth->TakeDamage(30.f, false);
  placeHero({0.f, 0.f, 20.f});  // out of reach when the goblin comes back
  EXPECT_TRUE(goblinHealth->isDead);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"sfx_9", "sfx_13"}));
  EXPECT_EQ(counter("GoblinDefeat"), goblinDefeats + 1);
  EXPECT_FALSE(t->find("/Canvas/GoblinBar")->child(0)->activeSelf());
  // Ragdoll: the body falls, the hidden parts hide, the controller stops.
  auto* hips = t->find("/Goblin/Hips")->getComponent<eng::Rigidbody>();
  EXPECT_FALSE(hips->isKinematic);
  EXPECT_TRUE(hips->useGravity);
  EXPECT_FALSE(goblinObject->child(1)->activeSelf());
  EXPECT_FALSE(anim->enabled());
  EXPECT_EQ(goblinObject->getComponent<eng::CapsuleCollider>()->center, glm::vec3(0.f, 1000.f, 0.f));

  // The one token flies to the hero and takes one unit of the loot stock.
  t->stepSeconds(2.0);
  EXPECT_EQ(amount(hero), 1);
  EXPECT_EQ(amount(goblinObject), 1);

  t->stepSeconds(1.1);  // 3 s: the ragdoll ends and the sinking starts
  EXPECT_TRUE(hips->isKinematic);
  EXPECT_FALSE(t->find("/Goblin/Hips")->getComponent<eng::SphereCollider>()->enabled());
  EXPECT_TRUE(goblinObject->getComponent<eng::CapsuleCollider>()->enabled());
  t->stepSeconds(3.0);
  EXPECT_NEAR(goblinObject->transform().position().y, -1.5f, 1e-3f);
  EXPECT_EQ(amount(goblinObject), 2);  // refilled for the next kill
  EXPECT_EQ(t->find("RespawnHandlers")->children().size(), 1u);

  t->stepSeconds(5.1);
  EXPECT_FALSE(goblinHealth->isDead);
  EXPECT_FLOAT_EQ(goblinHealth->currentHealth, 30.f);
  EXPECT_FALSE(goblin->targetAcquired);
  EXPECT_TRUE(anim->enabled());
  EXPECT_EQ(goblinObject->transform().position(), glm::vec3(0.f, 0.f, 0.f));
  EXPECT_EQ(goblinObject->getComponent<eng::CapsuleCollider>()->center, glm::vec3(0.f));
  EXPECT_TRUE(goblinObject->child(1)->activeSelf());
  EXPECT_THAT(t->find("RespawnHandlers")->children(), IsEmpty());
}

TEST_F(Enemies, ASkeletonsLethalHitPlaysItsDeathSoundsOnlyAndCountsTheDefeat) {
  start(R"(, "enemyType": 1)");
  const int before = counter("SkeletonDefeat");
  goblinHealth->TakeDamage(10.f, false);
  EXPECT_THAT(sounds(), ElementsAre("sfx_17"));
  eng::Audio::get().clearPlayed();
  goblinHealth->TakeDamage(25.f, false);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"sfx_17", "sfx_18"}));
  EXPECT_EQ(counter("SkeletonDefeat"), before + 1);
  EXPECT_EQ(eng::Haptics::get().pulses().size(), 1u);  // only the first, non-lethal hit
}

TEST_F(Enemies, AnEnemyThatNeverNoticedThePlayerDropsNothingButStillComesBack) {
  start();
  goblinHealth->TakeDamage(30.f, false);
  t->stepSeconds(1.0);
  EXPECT_THAT(t->world().findObjectsOfType<game::CollectibleScript>(true), IsEmpty());
  EXPECT_THAT(t->world().findObjectsOfType<game::CollectibleSpawner>(true), IsEmpty());
  EXPECT_EQ(amount(goblinObject), 2);
  t->stepSeconds(11.5);
  EXPECT_FALSE(goblinHealth->isDead);
}

// A mission whose objective is about an enemy (an inactive one, so only the
// counter could finish it), and two living goblins.
constexpr const char* kMission = R"(,
  {"name": "Sleeper", "active": false, "components": [{"type": "HealthSystem"}, {"type": "Enemy"}]},
  {"name": "FarGoblin", "tag": "Enemy", "position": [0, 0, 100], "components": [{"type": "HealthSystem"}, {"type": "Enemy"}]},
  {"name": "Player", "position": [0, 0, 30], "components": [{"type": "Player"}]},
  {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
    {"title": "Defeat goblins", "relatedObject": "RELATED", "amount": 3}]}]})";

std::string missionWith(const std::string& related) {
  std::string s = kMission;
  if (related.empty())
    s.replace(s.find("\"relatedObject\": \"RELATED\", "), 28, "");
  else
    s.replace(s.find("RELATED"), 7, related);
  return s;
}

TEST_F(Enemies, AKillDuringAnEnemyObjectiveCountsAndPointsTheCameraAtTheClosestLivingEnemy) {
  start({}, missionWith("/Sleeper"));
  game::MissionObjective* o = game::Missions::instance()->currentObjective();
  ASSERT_NE(o, nullptr);
  // Before the first frame the closest of the living goblins was taken.
  EXPECT_EQ(o->cameraTarget.get(), goblinObject);
  goblinHealth->TakeDamage(30.f, false);
  o = game::Missions::instance()->currentObjective();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->counter, 1);
  EXPECT_EQ(o->cameraTarget.get(), t->find("FarGoblin"));
}

TEST_F(Enemies, TheClosestEnemyCheckChangesNothingWithoutAnEnemyObjective) {
  for (const char* related : {"/Canvas", ""}) {
    SCOPED_TRACE(related);
    start({}, missionWith(related));
    game::MissionObjective* o = game::Missions::instance()->currentObjective();
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->cameraTarget);  // not even by the enemies' own check at start
    Enemy::checkClosestEnemy(true);
    EXPECT_FALSE(o->cameraTarget);
  }
}

TEST_F(Enemies, TheSpawnerPlacesItsTypeAtOneOfItsChildrenWithItsRespawnTime) {
  struct Case {
    int type;
    const char* spawned;  // nullptr: nothing
  };
  for (const Case& c : {Case{0, "Goblin"}, Case{1, "Skeleton"}, Case{2, nullptr}}) {
    SCOPED_TRACE(c.type);
    isletest::TestWorld w;
    eng::Resources::addMemory("Test/Goblin", R"({"object": {"name": "Goblin", "tag": "Enemy", "components": [
      {"type": "HealthSystem"}, {"type": "Enemy", "enemyType": 0}]}})");
    eng::Resources::addMemory("Test/Skeleton", R"({"object": {"name": "Skeleton", "tag": "Enemy", "components": [
      {"type": "HealthSystem"}, {"type": "Enemy", "enemyType": 1}]}})");
    w.load(R"({"objects": [{"name": "Camp", "children": [
      {"name": "Spawner", "components": [{"type": "EnemySpawner", "enemyType": )" +
           std::to_string(c.type) +
           R"(, "goblinPrefab": "Test/Goblin", "skeletonPrefab": "Test/Skeleton", "respawnTime": 42}],
       "children": [{"name": "A", "position": [5, 0, 0]}, {"name": "B", "position": [0, 0, 7]}]}]}]})");
    w.step(1);
    auto enemies = w.world().findObjectsOfType<Enemy>();
    if (!c.spawned) {
      EXPECT_THAT(enemies, IsEmpty());
      continue;
    }
    ASSERT_EQ(enemies.size(), 1u);
    eng::GameObject& e = enemies.front()->gameObject();
    EXPECT_EQ(e.name, c.spawned);
    EXPECT_EQ(e.parent(), w.find("Camp"));
    const glm::vec3 p = e.transform().position();
    EXPECT_TRUE(p == glm::vec3(5.f, 0.f, 0.f) || p == glm::vec3(0.f, 0.f, 7.f));
    EXPECT_FLOAT_EQ(e.getComponent<HealthSystem>()->respawnTime, 42.f);
    w.step(10);
    EXPECT_EQ(w.world().findObjectsOfType<Enemy>().size(), 1u);  // once only
  }
}

constexpr const char* kWildlife = R"({"objects": [
  {"name": "Hero", "tag": "Player", "position": [0, 0, -3], "components": [
    {"type": "SphereCollider", "radius": 0.3}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]},
  {"name": "Bunny", "position": [0, 2, 0], "components": [{"type": "Animator"}], "children": [
    {"name": "Ears", "components": [{"type": "SphereCollider", "radius": 1, "isTrigger": true}, {"type": "Rabbit"}]}]},
  {"name": "Serpent", "position": [-9.5, 0, 0], "components": [{"type": "SeaSerpent", "splashPrefab": "Test/Splash",
     "splashPosition": "/Serpent/Mouth"}], "children": [{"name": "Mouth", "position": [0, 1, 2]}]}]})";

TEST(Wildlife, ARabbitRunsFiftyUnitsAwayFromThePlayerInEightSecondsAndIsGone) {
  isletest::TestWorld t;
  eng::Resources::addMemory("Test/Splash", R"({"object": {"name": "SerpentSplash"}})");
  t.load(kWildlife);
  t.step(1);
  eng::GameObject* bunny = t.find("Bunny");
  EXPECT_NE(bunny->getComponentInChildren<game::Rabbit>()->animator.get(), nullptr);
  t.find("Hero")->transform().setPosition({0.f, 2.f, -0.5f});
  t.step(1);
  EXPECT_TRUE(bunny->getComponent<eng::Animator>()->IsTriggerSet("Run"));
  t.stepSeconds(4.0);
  EXPECT_NEAR(bunny->transform().position().z, 25.f, 0.5f);
  EXPECT_NEAR(bunny->transform().position().x, 0.f, 1e-3f);
  EXPECT_FLOAT_EQ(bunny->transform().position().y, 2.f);
  t.stepSeconds(4.1);
  EXPECT_EQ(t.find("Bunny"), nullptr);
}

TEST(Wildlife, TheSerpentTurnsToFacePlusXAndSlidesAlongIt) {
  isletest::TestWorld t;
  eng::Resources::addMemory("Test/Splash", R"({"object": {"name": "SerpentSplash"}})");
  t.load(kWildlife);
  eng::GameObject* serpent = t.find("Serpent");
  t.step(1);
  EXPECT_NEAR(serpent->transform().position().x, -9.5f + 0.15f, 1e-4f);
  t.step(99);
  EXPECT_NEAR(serpent->transform().position().x, -9.5f + 15.f, 1e-2f);
  const glm::vec3 fwd = serpent->transform().forward();
  EXPECT_NEAR(fwd.x, 1.f, 1e-3f);
  serpent->getComponent<game::SeaSerpent>()->Splash();
  eng::GameObject* splash = t.find("SerpentSplash");
  ASSERT_NE(splash, nullptr);
  const glm::vec3 mouth = t.find("/Serpent/Mouth")->transform().position();
  EXPECT_LT(glm::distance(splash->transform().position(), mouth + glm::vec3(0.f, 0.7f, 0.f)), 1e-4f);
}

}  // namespace
