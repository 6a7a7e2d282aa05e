// The biome switch and its lighting, the torch, fog banks and play time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/model.h"
#include "engine/physics.h"
#include "engine/world.h"
#include "player/biome_manager.h"
#include "player/fog_trigger.h"
#include "player/time_manager.h"
#include "testing/harness.h"

namespace {

using ::testing::ElementsAreArray;

// The island starts active, the two other roots and the torch inactive. Biomes2 has no references
// set, so if it became the instance, ChangeBiome would have no objects to switch.
constexpr const char* kBiomes = R"({"objects": [
  {"name": "Player", "tag": "Player", "components": [{"type": "Animator"}], "children": [
    {"name": "Hand", "children": [{"name": "Torch", "active": false, "components": [{"type": "Torch"}]}]}]},
  {"name": "Sun", "components": [{"type": "Light", "intensity": 1}]},
  {"name": "Island"}, {"name": "DustMoles"},
  {"name": "Mineshaft", "active": false}, {"name": "SecondDungeon", "active": false},
  {"name": "Biomes", "components": [{"type": "BiomeManager", "island0": "/Island", "mineshaft1": "/Mineshaft",
    "secondDungeon2": "/SecondDungeon", "dustMoles": "/DustMoles", "torch": "/Player/Hand/Torch",
    "directionalLight": "/Sun"}]},
  {"name": "Biomes2", "components": [{"type": "BiomeManager"}]}]})";

// The full state expected after ChangeBiome(type). For an unknown type the fields repeat the row
// before it.
struct BiomeRow {
  int type;
  bool island, mineshaft, dungeon;
  float sun, ambient;
  bool dust, torch;
};

// All rows run in order on one world, so each starts from the state the previous one left, and
// reordering them changes what is tested. The sequence leaves and re-enters the island and goes
// between mineshaft and dungeon in both directions.
TEST(Biomes, EachTypeSwitchesRootsLightingDustAndTorchAndOtherValuesChangeNothing) {
  isletest::TestWorld t;
  t.load(kBiomes);
  t.step(1);
  auto* biomes = game::BiomeManager::instance();
  ASSERT_NE(biomes, nullptr);
  EXPECT_EQ(&biomes->gameObject(), t.find("Biomes"));  // the first one stays the instance
  // The lookup has to include inactive objects, because half of the expectations are about things
  // switched off. A missing object also reads as off, and an object under an inactive parent does
  // too.
  auto on = [&](const char* name) {
    eng::GameObject* o = t.world().findIncludingInactive(name);
    return o && o->activeInHierarchy();
  };
  auto* anim = t.find("Player")->getComponent<eng::Animator>();
  auto* sun = t.find("Sun")->getComponent<eng::Light>();
  // Types 7 and -1 follow a 2, so they must keep the dungeon active with sun 0 and ambient 0.5.
  // After an island row the expected values would be those of the island instead.
  const BiomeRow rows[] = {
      {1, false, true, false, 0.f, 0.5f, false, true},  {2, false, false, true, 0.f, 0.5f, false, true},
      {0, true, false, false, 1.f, 1.8f, true, false},  {2, false, false, true, 0.f, 0.5f, false, true},
      {7, false, false, true, 0.f, 0.5f, false, true},  // unknown: as before
      {-1, false, false, true, 0.f, 0.5f, false, true}, {1, false, true, false, 0.f, 0.5f, false, true},
      {0, true, false, false, 1.f, 1.8f, true, false},  // from the mineshaft back to the island
  };
  for (const BiomeRow& r : rows) {
    SCOPED_TRACE(r.type);
    biomes->ChangeBiome(r.type);
    EXPECT_EQ(on("Island"), r.island);
    EXPECT_EQ(on("Mineshaft"), r.mineshaft);
    EXPECT_EQ(on("SecondDungeon"), r.dungeon);
    EXPECT_FLOAT_EQ(sun->intensity, r.sun);
    EXPECT_FLOAT_EQ(eng::RenderSettings::get().ambientIntensity, r.ambient);
    EXPECT_EQ(on("DustMoles"), r.dust);
    EXPECT_EQ(on("Torch"), r.torch);
    EXPECT_EQ(anim->GetBool("IsHoldingTorch"), r.torch);  // the character holds it exactly then
  }
}

// ---- fog banks ---------------------------------------------------------------

constexpr const char* kFog = R"({"objects": [
  {"name": "FogA", "components": [{"type": "ParticleSystem", "emissionRate": 20}], "children": [
    {"name": "Volume", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]},
                                       {"type": "FogTrigger", "uniqueId": "fogNorth"}]}]},
  {"name": "FogB", "position": [50, 0, 0], "components": [{"type": "ParticleSystem", "emissionRate": 20}],
   "children": [{"name": "Volume", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]},
                                                  {"type": "FogTrigger", "uniqueId": "fogEast"}]}]},
  {"name": "Player", "tag": "Player", "position": [0, 50, 0], "components": [
    {"type": "Rigidbody", "isKinematic": true, "useGravity": false}, {"type": "SphereCollider"}]}]})";

// The player starts at height 50, far above the 4-unit trigger box around the origin, so the first
// step must leave the bank in place. Moving the player to the origin and stepping physics once is
// what lifts it.
TEST(Fog, PlayerWalkingInLiftsTheBankForGood) {
  isletest::TestWorld t;
  t.load(kFog);
  t.step(1);
  auto* fog = t.find("/FogA/Volume")->getComponent<game::FogTrigger>();
  EXPECT_FALSE(fog->isLifted());
  t.find("Player")->transform().setPosition({0.f, 0.f, 0.f});
  t.step(1);
  EXPECT_TRUE(fog->isLifted());
  // The key is the trigger's uniqueId and the value 1 marks the bank as lifted; a later load reads
  // it back.
  EXPECT_EQ(t.prefs().getInt("fogNorth"), 1);
  EXPECT_FALSE(t.find("/FogA/Volume")->getComponent<eng::BoxCollider>()->enabled());
  EXPECT_FLOAT_EQ(t.find("FogA")->getComponent<eng::ParticleSystem>()->emissionRate, 0.f);
  // The two waits bracket the removal: the bank is still there after 4.9 s and gone after 5.1 s,
  // which puts the delay at about 5 s.
  t.stepSeconds(4.9);
  EXPECT_NE(t.find("FogA"), nullptr);  // particles fade out first
  t.stepSeconds(0.2);
  EXPECT_EQ(t.find("FogA"), nullptr);
  EXPECT_NE(t.find("FogB"), nullptr);
  // Checks for the key rather than its value, since an untouched bank must store nothing at all,
  // not even a 0.
  EXPECT_FALSE(t.prefs().hasKey("fogEast"));
}

// The player stays at height 50 throughout, so the stored 1 alone has to stop the particles,
// within the first step. The object still goes through the same delay of about 5 s, and FogA, with
// no stored key, keeps emitting at 20.
TEST(Fog, LiftedBankIsRemovedOnLoadWithoutThePlayer) {
  isletest::TestWorld t;
  t.prefs().setInt("fogEast", 1);
  t.load(kFog);
  t.step(1);
  EXPECT_FLOAT_EQ(t.find("FogB")->getComponent<eng::ParticleSystem>()->emissionRate, 0.f);
  EXPECT_FLOAT_EQ(t.find("FogA")->getComponent<eng::ParticleSystem>()->emissionRate, 20.f);
  t.stepSeconds(5.1);
  EXPECT_EQ(t.find("FogB"), nullptr);
  EXPECT_NE(t.find("FogA"), nullptr);
}

// ---- play time -------------------------------------------------------------------

std::vector<std::string> minuteEvents(const isletest::TestWorld& t) {
  // Calling rfind with position 0 tests whether the line starts with the prefix. The 19 characters
  // cut off are "[Analytics Event]: ", which leaves, for example, "MinutesPlayed_42". Log order is
  // kept, so tests can compare sequences.
  std::vector<std::string> out;
  for (const std::string& line : t.logTexts())
    if (line.rfind("[Analytics Event]: MinutesPlayed_", 0) == 0) out.push_back(line.substr(19));
  return out;
}

// One tick takes 3 s, so 30 s give 10. The number in the event is therefore the count of ticks,
// not of minutes, and it is the value after the increment: the first event carries 1, not 0.
TEST(PlayTime, ThirtySecondsFromAFreshInstallAreTenTicksAndTenEvents) {
  isletest::TestWorld t;
  // Cleared before the load, so that only events from this scene are compared.
  t.clearLog();
  t.load(R"({"objects": [{"name": "Time", "components": [{"type": "TimeManager"}]}]})");
  t.step(1);
  EXPECT_TRUE(t.prefs().hasKey("playTime"));
  // The fallback of -1 tells a stored 0 from a key that is missing. The 0 is written by the first
  // step, before any tick.
  EXPECT_EQ(t.prefs().getInt("playTime", -1), 0);
  t.stepSeconds(30);
  EXPECT_EQ(t.prefs().getInt("playTime"), 10);
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back("MinutesPlayed_" + std::to_string(i));
  EXPECT_THAT(minuteEvents(t), ElementsAreArray(expected));
}

// The wait is split around the 3 s tick: nothing is logged by 2.9 s, and by 3.1 s there is exactly
// one event, with 41 raised to 42.
TEST(PlayTime, ContinuesFromTheStoredCount) {
  isletest::TestWorld t;
  t.prefs().setInt("playTime", 41);
  t.clearLog();
  t.load(R"({"objects": [{"name": "Time", "components": [{"type": "TimeManager"}]}]})");
  t.stepSeconds(2.9);
  EXPECT_TRUE(minuteEvents(t).empty());
  t.stepSeconds(0.2);
  EXPECT_THAT(minuteEvents(t), ElementsAreArray({"MinutesPlayed_42"}));
  EXPECT_EQ(t.prefs().getInt("playTime"), 42);
}

// Starts one below the largest 32-bit int. Of the three ticks in 9.1 s the first reaches
// 2147483647 and the other two stay there, yet each still logs its event. A plain increment at
// that point would overflow a signed int, which is undefined behaviour in C++.
TEST(PlayTime, AtTheLimitTheCountStaysThere) {
  isletest::TestWorld t;
  t.prefs().setInt("playTime", 2147483646);
  t.clearLog();
  t.load(R"({"objects": [{"name": "Time", "components": [{"type": "TimeManager"}]}]})");
  t.stepSeconds(9.1);
  EXPECT_THAT(minuteEvents(t),
              ElementsAreArray({"MinutesPlayed_2147483647", "MinutesPlayed_2147483647", "MinutesPlayed_2147483647"}));
  EXPECT_EQ(t.prefs().getInt("playTime"), 2147483647);
}

}  // namespace
