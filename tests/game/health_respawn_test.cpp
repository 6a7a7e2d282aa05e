// Hit points, regeneration, the death sequence and its owner seam, healing
// zones, respawn timers, checkpoints and the fade screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/respawn_handler.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "player/checkpoint.h"
#include "player/effect_trigger.h"
#include "player/fade_screen.h"
#include "player/health_bar.h"
#include "player/health_system.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"

namespace {

using game::HealthSystem;

// Records what the health system asked of its owner.
class RecordingOwner : public eng::Component, public game::IHealthOwner {
 public:
  int hits = 0;
  int deaths = 0;
  // Copied at the moment of the call, so a test can tell whether the damage was already subtracted
  // when the owner hears of the hit: 3 off 10 must read 7 here.
  float healthAtHit = 0.f;
  void OnHealthHit(HealthSystem& h) override {
    ++hits;
    healthAtHit = h.currentHealth;
  }
  eng::Routine OnHealthDeath(HealthSystem&) override {
    // Counts stages of the sequence rather than deaths. This first increment comes before the
    // first wait, so one death reads 1 right after the killing hit and 2 once the second has
    // passed.
    ++deaths;
    co_await eng::WaitSeconds{1.f};
    ++deaths;  // the sequence keeps running as a routine of the health system
  }
};
ISLE_COMPONENT(RecordingOwner, eng::Component) {}

// A health bar with its fill, border and glow, and an owner with a capsule.
constexpr const char* kOwner = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "components": [{"type": "HealthBar",
       "gradient": {"keys": [{"time": 0, "color": "#ff0000"}, {"time": 1, "color": "#00ff00"}]}}],
     "children": [
      {"name": "Fill", "components": [{"type": "Image"}]},
      {"name": "Border", "components": [{"type": "Image"}]},
      {"name": "Glow", "active": false, "components": [{"type": "Image"}]}]}]},
  {"name": "Owner", "tag": "TAG", "position": [3, 0, 4], "components": [
    {"type": "CapsuleCollider", "center": [0, 1, 0]},
    {"type": "RecordingOwner"},
    {"type": "HealthSystem", "healthBar": "/Canvas/Bar", "maxHealth": 10, "hitEffectPrefab": "HitEffect"}]}]})";

// The world does not exist until a test calls start(), and the pointers below are null until then.
// TearDown runs while the last world is still alive, because t goes with the fixture afterwards.
class Health : public ::testing::Test {
 protected:
  void TearDown() override {
    eng::Resources::clearMemory();
    eng::Resources::clearCache();
  }
  // Builds a fresh world around kOwner and may be called repeatedly in one test, as the tag loop
  // does. Each call replaces the owner, health and recorder pointers, so copies taken before it
  // must not be used after it.
  void start(const std::string& tag = "Enemy", double frameTime = 0.02) {
    isletest::TestWorldOptions options;
    options.frameTime = frameTime;
    // Destroys the old world before the new one is constructed. Assigning the new one alone would
    // have both alive for a moment, because make_unique finishes before the old pointer is
    // released.
    t.reset();
    t = std::make_unique<isletest::TestWorld>(std::move(options));
    // The owner's HealthSystem names this template as its hitEffectPrefab, so it is registered
    // before the scene is loaded.
    eng::Resources::addMemory("HitEffect", R"({"object": {"name": "HitEffect"}})");
    std::string scene = kOwner;
    // Swaps the three letters of the first upper-case TAG, which is the value of the owner's tag.
    // The lower-case key before it does not match, as find is case-sensitive.
    scene.replace(scene.find("TAG"), 3, tag);
    t->load(scene);
    t->step(1);
    owner = t->find("Owner");
    health = owner->getComponent<HealthSystem>();
    recorder = owner->getComponent<RecordingOwner>();
  }
  // Looking up a path does not find inactive objects, so a hidden bar gives null. The result is
  // true when both the fill and the border are found.
  bool barShown() { return t->find("/Canvas/Bar/Fill") && t->find("/Canvas/Bar/Border"); }
  // Searches root objects by name, so an effect spawned as a child of something else would not be
  // counted.
  std::vector<eng::GameObject*> hitEffects() {
    std::vector<eng::GameObject*> out;
    for (eng::GameObject* r : t->world().roots())
      if (r->name == "HitEffect") out.push_back(r);
    return out;
  }

  std::unique_ptr<isletest::TestWorld> t;
  eng::GameObject* owner = nullptr;
  HealthSystem* health = nullptr;
  RecordingOwner* recorder = nullptr;
};

// The scene sets maxHealth to 10 and gives no current value, so the full 10 must come from the
// component's own start-up.
TEST_F(Health, StartsFullWithTheBarHidden) {
  start();
  EXPECT_FLOAT_EQ(health->currentHealth, 10.f);
  EXPECT_FALSE(barShown());
}

TEST_F(Health, LethalHitSpawnsTheEffectSkipsTheReactionAndRunsTheOwnersDeath) {
  start("Enemy");
  health->TakeDamage(10.f, false);
  EXPECT_TRUE(health->isDead);
  ASSERT_EQ(hitEffects().size(), 1u);
  // The owner stands at (3, 0, 4), so the effect appears 0.7 above its position.
  EXPECT_EQ(hitEffects()[0]->transform().position(), glm::vec3(3.f, 0.7f, 4.f));
  EXPECT_EQ(recorder->hits, 0);
  // The capsule's centre goes from height 1 to 1000, which takes the body out of reach while the
  // owner itself stays where it died.
  EXPECT_EQ(owner->getComponent<eng::CapsuleCollider>()->center, glm::vec3(0.f, 1000.f, 0.f));
  EXPECT_EQ(recorder->deaths, 1);
  // One frame of 0.02 s beyond the owner's one-second wait, so the second stage has run.
  t->stepSeconds(1.02);
  EXPECT_EQ(recorder->deaths, 2);

  // Dead: further hits and regeneration change nothing.
  health->TakeDamage(5.f, false);
  health->isRegenerationEnabled = true;
  // Longer than the eight quiet seconds, so regeneration would have shown by now if death did not
  // hold it back.
  t->stepSeconds(10);
  EXPECT_FLOAT_EQ(health->currentHealth, 0.f);
  EXPECT_EQ(hitEffects().size(), 1u);
}

TEST_F(Health, HitReactionRunsOnlyForPlayerAndEnemyOwners) {
  for (const char* tag : {"Enemy", "Player", "Untagged"}) {
    SCOPED_TRACE(tag);
    start(tag);
    // Lets the clock move away from zero, so that the hit time compared below cannot match by
    // still holding its initial value.
    t->stepSeconds(2);
    health->TakeDamage(3.f, false);
    // The untagged owner still loses health and shows its bar; what it misses is the call to
    // OnHealthHit.
    EXPECT_EQ(recorder->hits, std::string(tag) == "Untagged" ? 0 : 1);
    if (recorder->hits) {
      EXPECT_FLOAT_EQ(recorder->healthAtHit, 7.f);
    }
    EXPECT_FLOAT_EQ(health->currentHealth, 7.f);
    EXPECT_FLOAT_EQ(health->lastTimeBeingHit, static_cast<float>(t->world().time().time));
    EXPECT_TRUE(barShown());
    // The fill is current over maximum health: 7 / 10 = 0.7.
    EXPECT_FLOAT_EQ(t->find("/Canvas/Bar/Fill")->getComponent<eng::Image>()->fillAmount, 0.7f);
    EXPECT_FALSE(health->isDead);
  }
}

TEST_F(Health, InstantHitOnlyLowersHealthAndShowsTheBar) {
  start("Player");
  health->maxHealth = 100.f;
  // Raising maxHealth by hand leaves the current value behind. The refresh brings it up to 100,
  // which the next hit depends on: 100 - 90 = 10, a fill of 0.1.
  health->RefreshHealth();
  t->stepSeconds(1);
  health->TakeDamage(90.f, true);
  EXPECT_FLOAT_EQ(health->currentHealth, 10.f);
  EXPECT_TRUE(barShown());
  EXPECT_FLOAT_EQ(t->find("/Canvas/Bar/Fill")->getComponent<eng::Image>()->fillAmount, 0.1f);
  EXPECT_TRUE(hitEffects().empty());
  EXPECT_EQ(recorder->hits, 0);
  // One second has passed, yet the hit time still has its initial value: an instant hit does not
  // restart the quiet time before regeneration.
  EXPECT_FLOAT_EQ(health->lastTimeBeingHit, 0.f);
  // An instant hit never kills.
  health->TakeDamage(50.f, true);
  // The second hit takes 50 from the remaining 10, so it would be lethal if it were an ordinary
  // one.
  EXPECT_FALSE(health->isDead);
  EXPECT_EQ(recorder->deaths, 0);
}

TEST_F(Health, RegenerationWaitsEightQuietSecondsThenAddsATenthPerFrame) {
  // 55 frames per second: regeneration follows the frame rate.
  start("Player", 1.0 / 55.0);
  health->maxHealth = 100.f;
  health->currentHealth = 50.f;
  health->EnableRegeneration();
  // Brings 50 down to 40 and starts the quiet time from this moment.
  health->TakeDamage(10.f, false);  // at time ~1/55 s
  t->step(8 * 55 - 1);              // 7.98 s after the hit: still quiet
  EXPECT_FLOAT_EQ(health->currentHealth, 40.f);
  t->step(2);  // past 8 s (the frame at exactly 8 s may go either way)
  // Two frames were stepped and either one or both of them fall past the limit, so the gain is 0.1
  // or 0.2.
  EXPECT_GE(health->currentHealth, 40.1f - 1e-4f);
  EXPECT_LE(health->currentHealth, 40.2f + 1e-4f);
  const float before = health->currentHealth;
  t->step(55);  // one second: 5.5 hit points at 55 frames per second
  EXPECT_NEAR(health->currentHealth - before, 5.5f, 1e-3);
}

TEST_F(Health, RegenerationOvershootIsClampedOnTheNextFrameAndHidesTheBar) {
  start("Player");
  health->maxHealth = 100.f;
  health->currentHealth = 99.95f;
  health->EnableRegeneration();
  t->stepSeconds(8);  // past the quiet time since the start
  // Set again because regeneration may already have acted in the last frames of the wait. The next
  // frame must start from exactly 99.95.
  health->currentHealth = 99.95f;
  t->step(1);
  // 99.95 + 0.1 goes over the maximum of 100 and stays there for one frame. The clamp and the
  // hiding of the bar come in the frame after, so code reading the health must allow for a brief
  // excess.
  EXPECT_NEAR(health->currentHealth, 100.05f, 1e-4);
  EXPECT_TRUE(barShown());
  t->step(1);
  EXPECT_FLOAT_EQ(health->currentHealth, 100.f);
  EXPECT_FALSE(barShown());
  t->step(1);
  EXPECT_FLOAT_EQ(health->currentHealth, 100.f);
}

TEST_F(Health, RegenerationNeedsToBeEnabled) {
  start("Player");
  health->currentHealth = 5.f;
  // Past the eight quiet seconds, so the flag that was not set is what keeps the health at 5.
  t->stepSeconds(10);
  EXPECT_FLOAT_EQ(health->currentHealth, 5.f);
}

TEST_F(Health, SetMaxHealthRaisesOnlyTheMaximumAndGlows) {
  start("Player");
  health->currentHealth = 4.f;
  // The argument is an amount to add, not the new maximum: 0 leaves 10 and shows no glow, while 5
  // makes it 15.
  health->SetMaxHealth(0.f);
  EXPECT_FLOAT_EQ(health->maxHealth, 10.f);
  EXPECT_EQ(t->find("/Canvas/Bar/Glow"), nullptr);
  health->SetMaxHealth(5.f);
  EXPECT_FLOAT_EQ(health->maxHealth, 15.f);
  EXPECT_FLOAT_EQ(health->currentHealth, 4.f);
  EXPECT_TRUE(barShown());
  eng::GameObject* glow = t->find("/Canvas/Bar/Glow");
  ASSERT_NE(glow, nullptr);
  t->stepSeconds(0.5);
  EXPECT_NEAR(glow->getComponent<eng::Image>()->alpha(), 0.75f, 1e-3);
  t->stepSeconds(0.54);
  // After 1.04 s in total the glow is inactive again, so the path no longer finds it.
  EXPECT_EQ(t->find("/Canvas/Bar/Glow"), nullptr);
}

// ---- healing zones ---------------------------------------------------------------

constexpr const char* kZone = R"({"objects": [
  {"name": "Zone", "position": [0, 0, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]},
    {"type": "EffectTrigger", "effect": "/Sparkles"}]},
  {"name": "Sparkles", "active": false},
  {"name": "Player", "tag": "Player", "position": [20, 0, 0], "components": [
    {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
    {"type": "SphereCollider", "radius": 0.5},
    {"type": "HealthSystem", "maxHealth": 100}]}]})";

TEST(HealingZone, AddsATenthPerPhysicsStepOnTopOfRegenerationAndShowsItsEffect) {
  isletest::TestWorld t;  // one physics step per frame
  t.load(kZone);
  t.step(1);
  auto* health = t.find("Player")->getComponent<HealthSystem>();
  health->currentHealth = 50.f;

  // Regeneration not enabled: the zone adds nothing but shows its effect.
  t.find("Player")->transform().setPosition({0.f, 0.f, 0.f});
  // The player was moved by setting its position, so physics has to step before the zone notices
  // it.
  t.step(3);
  EXPECT_FLOAT_EQ(health->currentHealth, 50.f);
  EXPECT_NE(t.find("Sparkles"), nullptr);

  // Within the quiet time: only the zone, 0.1 per step.
  health->EnableRegeneration();
  // A hit of zero takes nothing off the 50. The ten steps that follow then add 10 x 0.1 from the
  // zone, giving 51.
  health->TakeDamage(0.f, false);
  t.step(10);
  EXPECT_NEAR(health->currentHealth, 51.f, 1e-4);

  // After 8 quiet seconds: zone plus the frame's own step.
  t.stepSeconds(8);
  const float before = health->currentHealth;
  t.step(10);
  // Each of the ten frames adds 0.1 from the zone and 0.1 from regeneration, 2 in all. The health
  // is then still below the maximum of 100, so no clamp disturbs the sum.
  EXPECT_NEAR(health->currentHealth - before, 2.f, 1e-3);

  // Leaving hides the effect.
  t.find("Player")->transform().setPosition({20.f, 0.f, 0.f});
  t.step(2);
  EXPECT_EQ(t.find("Sparkles"), nullptr);
}

// ---- respawn timers ---------------------------------------------------------------

constexpr const char* kRespawn = R"({"objects": [
  {"name": "Mineshaft", "active": false, "children": [{"name": "Rock"}]},
  {"name": "Counter"},
  {"name": "RespawnHandlers"}]})";

TEST(RespawnTimer, WaitsForItsTimeThenForTheObjectToBeActiveInHierarchy) {
  isletest::TestWorld t;
  t.load(kRespawn);
  // The rock is active itself but sits under the inactive Mineshaft, so an ordinary find would
  // miss it.
  eng::GameObject* rock = t.world().findIncludingInactive("Rock");
  int raised = 0;
  game::RespawnHandler* h = game::RespawnHandler::Spawn(nullptr, rock, 2.f);
  h->onRespawn.addListener([&] { ++raised; });
  // The timer destroys its own object after raising, which leaves h dangling. The reference turns
  // false instead, so it can still be asked afterwards.
  eng::ObjRef timer = &h->gameObject();
  EXPECT_EQ(timer->parent(), t.find("RespawnHandlers"));

  t.stepSeconds(3);  // time is up, but the rock's biome is off
  EXPECT_EQ(raised, 0);
  EXPECT_TRUE(timer);
  // Switching on the parent is enough, since the rock's own flag was on already.
  t.world().findIncludingInactive("Mineshaft")->setActive(true);
  t.step(2);
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(timer);  // the timer removed itself
}

TEST(RespawnTimer, RaisesAtItsTimeForAnActiveObjectAndDropsADestroyedOne) {
  isletest::TestWorld t;
  t.load(kRespawn);
  int raised = 0;
  game::RespawnHandler* a = game::RespawnHandler::Spawn(nullptr, t.find("Counter"), 1.f);
  a->onRespawn.addListener([&] { ++raised; });
  t.stepSeconds(0.96);
  EXPECT_EQ(raised, 0);
  t.stepSeconds(0.1);
  EXPECT_EQ(raised, 1);

  eng::GameObject* rock = t.world().findIncludingInactive("Rock");
  game::RespawnHandler* b = game::RespawnHandler::Spawn(nullptr, rock, 1.f);
  b->onRespawn.addListener([&] { ++raised; });
  eng::ObjRef timer = &b->gameObject();
  // Destroyed while its timer is still running. The timer must then end without raising, so the
  // counter keeps the 1 from the first half, and it leaves a log message.
  t.world().destroy(rock);
  t.stepSeconds(2);
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(timer);
  EXPECT_THAT(t.logTexts(), ::testing::Contains(::testing::HasSubstr("the object to respawn was destroyed")));
}

// ---- checkpoints ---------------------------------------------------------------------

constexpr const char* kCheckpoints = R"({"objects": [
  {"name": "Beach", "position": [27, -0.4, 118], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "Checkpoint", "checkpointType": 0}]},
  {"name": "MineEntrance", "position": [50, 2.5, -10], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "Checkpoint", "checkpointType": 1}]},
  {"name": "Shrine", "position": [-30, 1, 5], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
    {"type": "Checkpoint", "checkpointType": 2, "justForQuest": true}]},
  {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
    {"uniqueId": "reachShrine", "relatedObject": "/Shrine"}]}]},
  {"name": "QuestButton"},
  {"name": "Quests", "components": [{"type": "QuestsController", "questButton": "/QuestButton"}]},
  {"name": "Player", "tag": "Player", "position": [0, 100, 0], "components": [
    {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
    {"type": "SphereCollider", "radius": 0.5}]}]})";

class Checkpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added counters are kept for the open quests that read them.
    eng::Resources::addMemory("Quests", R"({"type": "Quests", "questsContainer": {"List": [
      {"id": 1, "formula": "BeachCheckpoint + MineEntranceCheckpoint + ShrineCheckpoint", "goal": 99}]}})");
    t.load(kCheckpoints);
    t.step(2);
  }
  void TearDown() override { eng::Resources::clearMemory(); }
  // Puts the player into the checkpoint for one step and then back up to height 100. The way out
  // matters: without it a second visit to the same checkpoint would not be a new entering.
  void enter(const char* name) {
    t.find("Player")->transform().setPosition(t.find(name)->transform().position());
    t.step(1);
    t.find("Player")->transform().setPosition({0.f, 100.f, 0.f});
    t.step(1);
  }
  // The keys are the object's name followed by Checkpoint, such as BeachCheckpoint. A key not yet
  // in the list reads as 0.
  int counter(const std::string& key) {
    for (const auto& r : game::QuestsController::QuestData().list)
      if (r.key == key) return r.intValue;
    return 0;
  }
  isletest::TestWorld t;
};

TEST_F(Checkpoints, StoreThePositionAsJsonAndTheBiomeTypeForTheNextStart) {
  struct Case {
    const char* name;
    glm::vec3 position;
    int type;
  };
  // The beach comes second so that its type 0 has to overwrite the stored 1.
  for (const Case& c : {Case{"MineEntrance", {50.f, 2.5f, -10.f}, 1}, Case{"Beach", {27.f, -0.4f, 118.f}, 0}}) {
    SCOPED_TRACE(c.name);
    enter(c.name);
    ASSERT_TRUE(t.prefs().hasKey("PlayerPosition"));
    auto j = nlohmann::json::parse(t.prefs().getString("PlayerPosition"));
    EXPECT_FLOAT_EQ(j.at("x").get<float>(), c.position.x);
    EXPECT_FLOAT_EQ(j.at("y").get<float>(), c.position.y);
    EXPECT_FLOAT_EQ(j.at("z").get<float>(), c.position.z);
    // The default of -1 keeps a missing entry apart from the beach, whose type is 0.
    EXPECT_EQ(t.prefs().getInt("CheckpointType", -1), c.type);
    // What the player's start-up reads back.
    glm::vec3 back{0.f};
    ASSERT_TRUE(eng::fromJsonText(t.prefs().getString("PlayerPosition"), back));
    EXPECT_EQ(back, c.position);
  }
  EXPECT_EQ(counter("MineEntranceCheckpoint"), 1);
  EXPECT_EQ(counter("BeachCheckpoint"), 1);
  // Coming back counts again: the counter records visits, not distinct checkpoints.
  enter("Beach");
  EXPECT_EQ(counter("BeachCheckpoint"), 2);
}

TEST_F(Checkpoints, QuestOnlyCheckpointCountsAndCompletesItsMissionStepButStoresNoPosition) {
  enter("Beach");
  // The beach visit leaves a known position and type 0 in the prefs, so anything the shrine wrote
  // over them would show.
  const std::string stored = t.prefs().getString("PlayerPosition");
  auto* missions = game::Missions::instance();
  ASSERT_NE(missions, nullptr);
  // Answers false outside its own entering, so the step is still open.
  game::Missions::checkObjective();
  EXPECT_EQ(missions->objectives.size(), 1u);

  enter("Shrine");
  EXPECT_EQ(t.prefs().getString("PlayerPosition"), stored);
  EXPECT_EQ(t.prefs().getInt("CheckpointType", -1), 0);
  EXPECT_EQ(counter("ShrineCheckpoint"), 1);
  EXPECT_TRUE(missions->objectives.empty());
  // The finished objective is recorded in the prefs under its uniqueId.
  EXPECT_EQ(t.prefs().getInt("reachShrine"), 1);
  // The flag is down again once the entering has been handled, so a later check does not count the
  // player as still arriving.
  EXPECT_FALSE(t.find("Shrine")->getComponent<game::Checkpoint>()->isTriggering);
}

// ---- fade screen --------------------------------------------------------------------

TEST(FadeScreen, FadesInAtStartAndAFadeOutReplacesAPendingFadeIn) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Fade", "components": [{"type": "Image", "color": "#000000ff"}, {"type": "FadeScreen"}]}]}]})");
  t.step(1);
  // Kept because the path lookup fails once the screen is switched off. The object is deactivated
  // rather than destroyed, so the pointer can be used to the end of the test.
  eng::Image* img = game::FadeScreen::screen();
  ASSERT_NE(img, nullptr);
  t.stepSeconds(0.5);
  EXPECT_NEAR(img->alpha(), 1.f, 1e-4);  // waits half a second
  t.stepSeconds(1.04);
  EXPECT_EQ(t.find("/Canvas/Fade"), nullptr);  // clear and switched off

  game::FadeScreen::Fadeout();
  game::FadeScreen::Fadein(3.f);  // the respawn's order: out, then in after a while
  game::FadeScreen::Fadeout();    // a second fade-out replaces the pending fade-in
  EXPECT_NE(t.find("/Canvas/Fade"), nullptr);
  t.stepSeconds(1.02);
  EXPECT_NEAR(img->alpha(), 1.f, 1e-4);
  // Longer than the three seconds after which the first fade-in was due. The screen is still
  // black, so that fade-in was dropped and not merely delayed.
  t.stepSeconds(5);
  EXPECT_NE(t.find("/Canvas/Fade"), nullptr);
  EXPECT_NEAR(img->alpha(), 1.f, 1e-4);

  // With no wait, the screen clears and switches off within about a second.
  game::FadeScreen::Fadein(0.f);
  t.stepSeconds(1.04);
  EXPECT_EQ(t.find("/Canvas/Fade"), nullptr);
}

}  // namespace

namespace {

// The bars over a character's head turn with the camera, not with the
// character: seen face-on whichever way it walks.
TEST(HealthBars, BarsOnATurningCharacterFaceTheCamera) {
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Cam", "position": [0, 10, 9], "rotation": [48, 180, 0], "components": [{"type": "Camera"}]},
    {"name": "Hero", "rotation": [0, 135, 0], "children": [
      {"name": "Bars", "position": [0, 2, 0], "components": [
        {"type": "Canvas", "renderMode": "WorldSpace", "size": [200, 40], "worldScale": 0.01},
        {"type": "FaceCamera"}]}]}]})");
  const glm::quat camera = t.find("Cam")->transform().rotation();
  // The bars are a child of the hero and inherit its turn, so their own rotation has to be worked
  // out anew for each heading.
  for (float heading : {135.f, 0.f, 270.f}) {
    SCOPED_TRACE(heading);
    t.find("Hero")->transform().setRotation(eng::quatFromEuler({0.f, heading, 0.f}));
    t.step(1);
    // A quaternion and its negative describe the same rotation, hence the absolute value. Above
    // 0.9999 the two rotations differ by less than about 1.6 degrees.
    EXPECT_GT(std::abs(glm::dot(t.find("/Hero/Bars")->transform().rotation(), camera)), 0.9999f);
  }
}

}  // namespace
