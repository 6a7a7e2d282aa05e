// The bundled island's layout: everything authored to stand on the ground
// does, nothing sits under the sea or the lake, and the lake and the sea are
// where the player's ground probe expects them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/terrain.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "player/player.h"
#include "testing/island.h"

namespace {

constexpr int kGround = game::Layer::Ground;
constexpr int kLake = game::Layer::Lake;
constexpr int kSea = game::Layer::Sea;
constexpr int kSurfaces = (1 << kGround) | (1 << kLake) | (1 << kSea);
constexpr float kTolerance = 0.5f;

// The island as loaded, before its first frame.
class BundledWorld : public isletest::IslandTest {
 protected:
  void SetUp() override {
    IslandTest::SetUp();
    open(std::nullopt, 0);
  }

  eng::GameObject* must(const char* path) {
    eng::GameObject* o = t.find(path);
    if (!o) ADD_FAILURE() << path << " is not in the scene";
    return o;
  }

  // The first solid surface below `from`: ground, lake or sea.
  static std::optional<eng::SphereCastHit> surfaceBelow(glm::vec3 from, float reach) {
    return eng::physics::sphereCastDown(from, 0.05f, reach, kSurfaces, eng::QueryTriggers::Ignore);
  }

  // `o` stands on dry ground: looking down from high above, the first
  // surface is ground within the tolerance of its feet.
  void expectOnDryGround(const eng::GameObject& o, float fromAbove = 60.f) {
    const glm::vec3 at = o.transform().position();
    auto hit = surfaceBelow(at + glm::vec3(0.f, fromAbove, 0.f), fromAbove + 5.f);
    ASSERT_TRUE(hit) << o.path() << " at " << ::testing::PrintToString(at) << " has nothing below it";
    EXPECT_EQ(hit->layer, kGround) << o.path() << " at " << ::testing::PrintToString(at)
                                   << ": the surface below is on layer " << hit->layer << " at height " << hit->point.y;
    EXPECT_NEAR(hit->point.y, at.y, kTolerance) << o.path() << " at " << ::testing::PrintToString(at);
  }
};

TEST_F(BundledWorld, IslandNodesPickupsWildlifeAndCheckpointsStandOnDryGround) {
  t.step(1);
  std::vector<const eng::GameObject*> standing;
  for (const char* group : {"/Island/Gathering", "/Island/Wildlife"})
    if (eng::GameObject* g = must(group))
      for (const eng::GameObject* c : g->children()) standing.push_back(c);
  for (const char* path : {"/Player", "/BeachCheckpoint", "/VillageCheckpoint", "/ShoreCheckpoint",
                           "/RouteCheckpoints/PlateauCheckpoint", "/RouteCheckpoints/LakeCheckpoint"})
    if (eng::GameObject* o = must(path)) standing.push_back(o);
  ASSERT_GT(standing.size(), 10u);
  for (const eng::GameObject* o : standing) expectOnDryGround(*o);
}

TEST_F(BundledWorld, BelowGroundNodesStandOnTheirBiomeFloors) {
  // The roots are off while the player is on the island; switch them on to
  // put their floors into the physics world.
  for (const char* root : {"Mineshaft", "SecondDungeon"}) {
    eng::GameObject* o = t.world().findIncludingInactive(root);
    ASSERT_NE(o, nullptr) << root;
    o->setActive(true);
  }
  t.step(1);
  std::vector<const eng::GameObject*> standing;
  if (eng::GameObject* ores = must("/Mineshaft/MineshaftOres"))
    for (const eng::GameObject* c : ores->children()) standing.push_back(c);
  ASSERT_FALSE(standing.empty());
  // Looked at from just above: the sea's surface lies far over these rooms.
  for (const eng::GameObject* o : standing) expectOnDryGround(*o, 2.f);
  for (const char* path : {"/Mineshaft/MineshaftCheckpoint", "/SecondDungeon/DungeonCheckpoint"})
    if (eng::GameObject* o = must(path)) {
      auto hit = surfaceBelow(o->transform().position() + glm::vec3(0.f, 1.f, 0.f), 3.f);
      ASSERT_TRUE(hit) << path << " has no floor below it";
      EXPECT_EQ(hit->layer, kGround) << path;
    }
}

TEST_F(BundledWorld, FishingSpotsStandAtTheShoreWithTheirSchoolsInLakeAndSea) {
  t.step(1);
  eng::GameObject* spots = must("/FishingSpots");
  ASSERT_NE(spots, nullptr);
  int inLake = 0, atSea = 0;
  for (const eng::GameObject* spot : spots->children()) {
    // The fisher stands by the spot on the shore...
    expectOnDryGround(*spot);
    // ...and the school swims in open water beyond it.
    const eng::GameObject* school = spot->child(0) ? spot->child(0)->child(0) : nullptr;
    ASSERT_NE(school, nullptr) << spot->path() << " has no Spot/School";
    const glm::vec3 s = school->transform().position();
    auto hit = surfaceBelow(s + glm::vec3(0.f, 30.f, 0.f), 40.f);
    ASSERT_TRUE(hit) << school->path();
    EXPECT_NEAR(hit->point.y, s.y, kTolerance) << school->path() << " swims away from the water's surface";
    if (hit->layer == kLake)
      ++inLake;
    else if (hit->layer == kSea)
      ++atSea;
    else
      ADD_FAILURE() << school->path() << " at " << ::testing::PrintToString(s) << " is over layer " << hit->layer;
  }
  EXPECT_GE(inLake, 1);
  EXPECT_GE(atSea, 1);
}

TEST_F(BundledWorld, TheLakeIsABasinUnderItsOwnWaterLayer) {
  t.step(1);
  eng::GameObject* lake = must("/Lake");
  ASSERT_NE(lake, nullptr);
  EXPECT_EQ(lake->layer, kLake);
  const glm::vec3 c = lake->transform().position();
  EXPECT_GT(c.y, 0.f) << "the lake lies above the sea";
  auto hit = surfaceBelow(c + glm::vec3(0.f, 20.f, 0.f), 30.f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->layer, kLake);
  // The basin's floor lies below the water, and the rim around it above.
  auto floor = eng::physics::sphereCastDown(c + glm::vec3(0.f, 20.f, 0.f), 0.05f, 30.f, 1 << kGround,
                                            eng::QueryTriggers::Ignore);
  ASSERT_TRUE(floor);
  EXPECT_LT(floor->point.y, c.y - 0.3f);
  for (glm::vec3 d :
       {glm::vec3(8.f, 0.f, 0.f), glm::vec3(-8.f, 0.f, 0.f), glm::vec3(0.f, 0.f, 8.f), glm::vec3(0.f, 0.f, -8.f)}) {
    auto rim = surfaceBelow(c + d + glm::vec3(0.f, 20.f, 0.f), 30.f);
    ASSERT_TRUE(rim);
    EXPECT_EQ(rim->layer, kGround) << "rim at " << ::testing::PrintToString(c + d);
    EXPECT_GT(rim->point.y, c.y) << "rim at " << ::testing::PrintToString(c + d);
  }
}

TEST_F(BundledWorld, TheBeachStartIsDrySandJustAboveTheSea) {
  t.step(1);
  auto hit = surfaceBelow(game::Player::kDefaultRespawn + glm::vec3(0.f, 30.f, 0.f), 40.f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->layer, kGround);
  EXPECT_NEAR(hit->point.y, game::Player::kDefaultRespawn.y, kTolerance);
  // A few steps toward the camera (screen-down, +z) the sea begins.
  auto sea = surfaceBelow(game::Player::kDefaultRespawn + glm::vec3(0.f, 30.f, 8.f), 40.f);
  ASSERT_TRUE(sea);
  EXPECT_EQ(sea->layer, kSea);
}

// The waves grow loud near the beach's shore line and fall silent inland.
TEST(BundledShore, TheWavesAreLoudOnTheBeachAndSilentInTheVillage) {
  struct Case {
    std::optional<glm::vec3> stored;  // a returning player's position, or a new game
    bool inVolume;
    bool loud;
  };
  for (const Case& c : {Case{std::nullopt, true, true}, Case{glm::vec3(16.f, 0.906f, 86.f), false, false}}) {
    vorn::ConsentInitializer::setScriptedAnswer(true);
    isletest::TestWorld t;
    game::Player* player = isletest::openIsland(t, c.stored, 0);
    ASSERT_NE(player, nullptr);
    t.stepSeconds(3.5);
    eng::GameObject* waves = t.find("/OceanWaves");
    ASSERT_NE(waves, nullptr);
    auto* source = waves->getComponent<eng::AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(player->oceanAudioSource.get(), source);
    EXPECT_EQ(player->isInsideOceanTrigger, c.inVolume) << ::testing::PrintToString(player->transform().position());
    if (c.loud)
      EXPECT_GT(source->volume, 0.5f);
    else
      EXPECT_EQ(source->volume, 0.f);
    vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
  }
}

}  // namespace

namespace {

// A placed object: a scene root, or a child of a pure grouping object (no
// components of its own), that has components of its own and shows a model
// (itself or below it). Its origin is its base.
bool isPlaced(const eng::GameObject& o) {
  const eng::GameObject* parent = o.parent();
  if (parent && !parent->components().empty()) return false;
  if (o.components().empty() || o.getComponent<eng::Terrain>()) return false;
  if (o.getComponent<eng::RectTransform>() || o.getComponent<eng::Canvas>()) return false;
  return !o.getComponentsInChildren<eng::Model>(true).empty();
}

// Switched-off objects count too: building sites and props that appear later
// stand where they were placed.
void collectPlaced(const eng::GameObject& o, std::vector<const eng::GameObject*>& out) {
  if (isPlaced(o)) {
    out.push_back(&o);
    return;  // its parts stand wherever the object puts them
  }
  for (const eng::GameObject* c : o.children()) collectPlaced(*c, out);
}

}  // namespace

// Everything placed on the island stands on it at load: a base more than a
// few centimetres above or below the terrain is a floating or sunken prop.
// Things over water (the sea, the lake) do not stand on the terrain.
TEST_F(BundledWorld, EveryPlacedObjectOnTheIslandStandsOnTheTerrain) {
  constexpr float kFewCentimetres = 0.05f;
  // Floating or sunk on purpose: the serpent rises from the sea, the wreck
  // lies in it; the rooms and the tunnel below ground stand on their own floors.
  // The mission arrow (under Guidance) floats where it leads.
  const std::vector<std::string> onPurpose = {"SeaSerpent", "Shipwreck",     "Underground",
                                              "Mineshaft",  "SecondDungeon", "Guidance"};
  t.step(1);
  const eng::Terrain* terrain = t.find("/Island")->getComponent<eng::Terrain>();
  ASSERT_NE(terrain, nullptr);
  std::vector<const eng::GameObject*> placed;
  for (const eng::GameObject* root : t.world().roots())
    if (std::find(onPurpose.begin(), onPurpose.end(), root->name) == onPurpose.end()) collectPlaced(*root, placed);
  int checked = 0;
  for (const eng::GameObject* o : placed) {
    const glm::vec3 at = o->transform().position();
    const float ground = terrain->sampleHeight(at);
    auto water = eng::physics::sphereCastDown(at + glm::vec3(0.f, 60.f, 0.f), 0.05f, 120.f, (1 << kLake) | (1 << kSea),
                                              eng::QueryTriggers::Ignore);
    if (water && water->point.y > ground) continue;  // over water: not standing on the terrain
    ++checked;
    EXPECT_NEAR(at.y, ground, kFewCentimetres) << o->path() << " at " << ::testing::PrintToString(at);
  }
  EXPECT_GT(checked, 20);
}
