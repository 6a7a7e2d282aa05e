// Breakables (one-piece and pair mode), crates and chests: the hits they take,
// what they throw, what they store, and how they load on a later run; and
// their places in the player's strike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/audio_manager.h"
#include "engine/audio.h"
#include "engine/haptics.h"
#include "engine/model.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "feedback_probe.h"
#include "gathering/breakable.h"
#include "inventory/collectible.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_system.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

using game::Breakable;
using game::BreakableLink;
using game::Chest;
using game::Crate;

// Indices of the effects played since the last clear (the scenes author no
// clips, so every slot holds its built-in "sfx_<index>").
// The captured log, for failure messages.
std::string logOf(const isletest::TestWorld& t) {
  std::string out;
  for (const std::string& line : t.logTexts()) out.append(line).append("\n");
  return out;
}

using feedbacktest::clearFeedback;
using feedbacktest::sounds;

// A null object gives a null body, so a piece that has already been destroyed can be passed in.
// Tests that dereference the result directly rely on both the object and its Rigidbody being
// there.
eng::Rigidbody* body(eng::GameObject* o) { return o ? o->getComponent<eng::Rigidbody>() : nullptr; }

// Scans the quest records for the key. A key that is not in the list gives -1, so a missing
// counter cannot be mistaken for one that is still at 0.
int breakCounter(const std::string& key) {
  for (const auto& r : game::QuestsController::QuestData().list)
    if (r.key == key) return r.intValue;
  return -1;
}

// The text ends in a comma, so it has to come first in the object array and at least one more
// object must follow it; otherwise the scene is not valid JSON.
const char* kCommon = R"(
  {"name": "Sound", "components": [{"type": "AudioSource"}, {"type": "AudioManager", "audioSourceSFX": "/Sound"}]},
  {"name": "Texts", "components": [{"type": "FloatingTextSpawner",
     "floatingTextWithSpritePrefab": "FloatingTexts/FloatingTextWithSprite",
     "floatingTextPrefab": "FloatingTexts/FloatingText"}]},
)";

// A piece: a loose body at rest, with a switched-off volume on its first child.
std::string piece(const std::string& name, float y) {
  return R"({"name": ")" + name + R"(", "position": [0, )" + std::to_string(y) + R"(, 0], "components": [
      {"type": "Rigidbody", "isKinematic": true, "useGravity": false}],
    "children": [{"name": "Volume", "components": [{"type": "BoxCollider", "enabled": false, "size": [0.4, 0.4, 0.4]}]}]})";
}

// A half of a pair: not kinematic as authored, only held by switched-off gravity.
std::string half(const std::string& name, float x) {
  return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + R"(, 1, 0], "components": [
      {"type": "Rigidbody", "isKinematic": false, "useGravity": false}],
    "children": [{"name": "Volume", "components": [{"type": "BoxCollider", "enabled": false, "size": [0.4, 0.4, 0.4]}]}]})";
}

// Rubble of three pieces (or three pairs), a blocker, a stack that collapses,
// an object to remove and one to reveal, and a link that reacts at start.
std::string rubbleScene(bool pairs, const std::string& dependentKey) {
  // Both modes name their groups G0 to G2, so the same breakablePieces paths serve either one. In
  // pair mode the group itself has no Rigidbody: the bodies sit on its children L and R, 0.3 to
  // each side, and checks must go through those children.
  std::string pieces = pairs ? R"({"name": "G0", "children": [)" + half("L", -0.3f) + "," + half("R", 0.3f) + R"(]},
                                 {"name": "G1", "children": [)" +
                                   half("L", -0.3f) + "," + half("R", 0.3f) + R"(]},
                                 {"name": "G2", "children": [)" +
                                   half("L", -0.3f) + "," + half("R", 0.3f) + "]}"
                             : piece("G0", 0.5f) + "," + piece("G1", 1.f) + "," + piece("G2", 1.5f);
  return std::string(R"({"objects": [)") + kCommon + R"(
  {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
     {"uniqueId": "Mission_Rubble", "title": "Clear the rubble", "relatedObject": "/Rubble"}]}]},
  {"name": "Rubble", "tag": "Breakable", "layer": 10, "components": [
     {"type": "CapsuleCollider", "isTrigger": true, "radius": 1, "height": 3, "center": [0, 1.5, 0]},
     {"type": "Breakable", "uniqueId": "Rubble1", "breakablePieces": ["/Rubble/G0", "/Rubble/G1", "/Rubble/G2"], "mainCollider": "/Blocker",
      "hitEffectPrefab": "Gathering/RockSparks", "stackedPieces": "/Rubble/Stack", "destroyObjects": ["/Sign"],
      "enableObjects": ["/Path"], "is2To1": )" +
         (pairs ? "true" : "false") + R"(, "sfxIndex": 5, "dependentObjectiveId": ")" + dependentKey + R"("}],
   "children": [)" +
         pieces + R"(,
     {"name": "Stack", "children": [)" +
         piece("S0", 0.2f) + "," + piece("S1", 0.4f) + R"(]}]},
  {"name": "Blocker", "position": [5, 0, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
  {"name": "Sign"},
  {"name": "Path", "active": false},
  {"name": "Bridge", "active": false},
  {"name": "Link", "components": [{"type": "BreakableLink", "linkedObject": "/Rubble", "objectToEnable": "/Bridge"}]}
]})";
}

// One TestWorld serves a whole test, so its stored prefs outlive each scene load. Building again
// therefore acts as a later run of the game, not as a fresh start.
class Breakables : public ::testing::Test {
 protected:
  // Steps one frame so that start-up work is done, then clears the feedback so that a test sees
  // just what its own hits cause. A failed assertion here leaves this helper but does not stop the
  // calling test.
  void build(bool pairs, const std::string& dependentKey = "") {
    ASSERT_TRUE(t.loadScene(rubbleScene(pairs, dependentKey))) << logOf(t);
    t.step(1);
    clearFeedback();
  }
  // Looked up again on each call, because loading a scene replaces the object and a pointer kept
  // from before the load would dangle.
  Breakable* rubble() {
    eng::GameObject* o = t.find("Rubble");
    return o ? o->getComponent<Breakable>() : nullptr;
  }
  eng::GameObject* group(int i) { return t.find("/Rubble/G" + std::to_string(i)); }
  // All four signs must hold together: gravity on, not kinematic, the volume on the first child
  // enabled, and a timed removal attached. It suits single pieces; a pair's group has no body of
  // its own, so it would give false here even after a hit.
  static bool thrown(eng::GameObject* o) {
    eng::Rigidbody* b = body(o);
    return b && b->useGravity && !b->isKinematic && o->child(0)->getComponent<eng::Collider>()->enabled() &&
           o->getComponent<game::AutoDestroy>() != nullptr;
  }
  bool broken() { return t.prefs().getInt("Rubble1", 0) == 1; }
  // The scene holds one objective, so an empty list means that the rubble's mission has been taken
  // off. A missing mission system counts as not done.
  bool missionDone() {
    auto* ms = game::Missions::instance();
    return ms && ms->objectives.empty();
  }

  isletest::TestWorld t;
};

// The first two hits must each release one piece and leave the blocker, the stored flag and the
// next piece alone. The third hit does the finishing work as well, so it is checked apart from the
// loop.
TEST_F(Breakables, OnePieceTakesOneHitPerPieceAndTheLastClearsTheWayForGood) {
  build(false);
  for (int hit = 0; hit < 2; ++hit) {
    SCOPED_TRACE(hit);
    rubble()->Break1();
    EXPECT_TRUE(thrown(group(hit)));
    EXPECT_FALSE(thrown(group(hit + 1)));
    EXPECT_EQ(rubble()->hitCount, hit + 1);
    EXPECT_THAT(sounds(), ElementsAre(game::Sfx::Break));
    EXPECT_EQ(eng::Haptics::get().pulses().back().pulse, eng::HapticPulse::Medium);
    EXPECT_FALSE(broken());
    EXPECT_NE(t.find("Blocker"), nullptr);
    // Feedback is cleared on each round, so the sound list holds one Break per hit; without this
    // the second round would find two.
    t.step(1);
    clearFeedback();
  }
  EXPECT_EQ(t.world().findObjectsOfType<eng::ParticleSystem>().size(), 2u);  // one hit effect per hit

  rubble()->Break1();
  EXPECT_TRUE(thrown(group(2)));
  // The order matters: the hit itself, then the rubble's own sfxIndex of 5 for the finish, then
  // the mission sound.
  EXPECT_THAT(sounds(), ElementsAre(game::Sfx::Break, 5, game::Sfx::MissionAchieved));
  EXPECT_TRUE(broken());
  EXPECT_TRUE(missionDone());
  for (int i = 0; i < 2; ++i) {
    eng::GameObject* s = t.find("/Rubble/Stack/S" + std::to_string(i));
    EXPECT_TRUE(body(s)->useGravity && !body(s)->isKinematic);
    EXPECT_NE(s->getComponent<game::AutoDestroy>(), nullptr);
  }
  // The flag, the mission and the thrown bodies are checked straight after the hit, but the
  // removed objects and the revealed path are checked once a frame has run. The rubble object
  // itself stays and loses its collider.
  t.step(1);
  EXPECT_EQ(t.find("Blocker"), nullptr);
  EXPECT_EQ(t.find("Sign"), nullptr);
  EXPECT_TRUE(t.find("Path")->activeSelf());
  EXPECT_EQ(t.find("Rubble")->getComponent<eng::Collider>(), nullptr);

  // Nothing is left to hit; the debris goes 3 s after it was thrown.
  clearFeedback();
  rubble()->Break1();
  EXPECT_THAT(sounds(), IsEmpty());
  t.stepSeconds(3.1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(group(i), nullptr);
  EXPECT_TRUE(t.find("/Rubble/Stack")->children().empty());
}

TEST_F(Breakables, PairModeThrowsBothHalvesWithTwiceTheLiftAndNoClosingSound) {
  // The same hit in both modes: the lift of a pair's half is four times that
  // of a single piece (force x 2 against force x 0.5).
  float lift[2] = {0.f, 0.f};
  // Each round makes a single hit, which leaves the rubble unfinished, so nothing stored makes the
  // next build load it as broken. The third build below depends on this too.
  for (bool pairs : {false, true}) {
    SCOPED_TRACE(pairs);
    build(pairs);
    pairs ? rubble()->Break2To1() : rubble()->Break1();
    eng::GameObject* moved = pairs ? group(0)->child(0) : group(0);
    const float y0 = moved->transform().position().y;
    t.step(1);
    // The frame has already taken gravity's share, 9.81 times the frame time, off the upward
    // speed. Adding it back gives the speed from the hit alone; otherwise the weaker lift would
    // lose a larger part of itself and push the ratio above 2 / 0.5 = 4. The tolerance accepts 3.6
    // to 4.4.
    lift[pairs ? 1 : 0] = body(moved)->velocity().y + 9.81f * static_cast<float>(t.frameTime());
    EXPECT_GT(moved->transform().position().y, y0);
  }
  EXPECT_GT(lift[0], 0.f) << lift[0] << " " << lift[1];
  EXPECT_NEAR(lift[1] / lift[0], 4.f, 0.4f);

  build(true);
  // No frame runs between these hits, so their sounds pile up into one list: three breaks and the
  // mission sound, without the 5 that closes single-piece mode. The timed removal sits on the
  // group, while gravity and the volumes are switched on for each half.
  for (int hit = 0; hit < 3; ++hit) {
    rubble()->Break2To1();
    eng::GameObject* g = group(hit);
    EXPECT_NE(g->getComponent<game::AutoDestroy>(), nullptr);
    for (int side = 0; side < 2; ++side) {
      eng::Rigidbody* b = body(g->child(static_cast<std::size_t>(side)));
      EXPECT_TRUE(b->useGravity);
      EXPECT_FALSE(b->isKinematic);
      EXPECT_TRUE(g->child(static_cast<std::size_t>(side))->child(0)->getComponent<eng::Collider>()->enabled());
    }
    if (hit < 2) {
      EXPECT_FALSE(body(group(hit + 1)->child(0))->useGravity);
    }
  }
  EXPECT_THAT(sounds(), ElementsAre(game::Sfx::Break, game::Sfx::Break, game::Sfx::Break, game::Sfx::MissionAchieved));
  EXPECT_TRUE(broken());
  EXPECT_TRUE(missionDone());
  // The stack stays as authored in pair mode.
  EXPECT_TRUE(body(t.find("/Rubble/Stack/S0"))->isKinematic);
  t.step(1);
  EXPECT_EQ(t.find("Blocker"), nullptr);
  EXPECT_TRUE(t.find("Path")->activeSelf());
}

TEST_F(Breakables, HitsBeforeTheRequiredObjectiveDoNothingAtAll) {
  build(false, "Mission_Bridge");
  // The unset key has to be tried first, because the second round writes a 0 under it. Both must
  // block the hit equally, and neither blocked hit may be counted: once the key is 1, the next hit
  // still starts with G0 and brings hitCount to 1.
  for (const char* stored : {"missing", "0"}) {
    SCOPED_TRACE(stored);
    if (std::string(stored) == "0") t.prefs().setInt("Mission_Bridge", 0);
    rubble()->Break1();
    t.step(1);
    EXPECT_THAT(sounds(), IsEmpty());
    EXPECT_TRUE(eng::Haptics::get().pulses().empty());
    EXPECT_TRUE(t.world().findObjectsOfType<eng::ParticleSystem>().empty());
    EXPECT_EQ(rubble()->hitCount, 0);
    EXPECT_FALSE(thrown(group(0)));
  }
  t.prefs().setInt("Mission_Bridge", 1);
  rubble()->Break1();
  EXPECT_EQ(rubble()->hitCount, 1);
  EXPECT_TRUE(thrown(group(0)));
  EXPECT_THAT(sounds(), ElementsAre(game::Sfx::Break));
}

TEST_F(Breakables, ALaterRunRestoresPiecesOfAPartBreakAndRebuildsAFinishedOne) {
  build(false);
  rubble()->Break1();
  rubble()->Break1();
  // Four seconds outlast the 3 s life of the debris, so both thrown pieces are gone before the
  // scene is loaded again. Finding all three afterwards shows that they came from the load.
  t.stepSeconds(4);
  build(false);  // the same store: only the finished state is kept
  EXPECT_EQ(rubble()->hitCount, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NE(group(i), nullptr);
  EXPECT_NE(t.find("Blocker"), nullptr);
  EXPECT_NE(t.find("Link"), nullptr);
  // The bridge is still switched off here, so the lookup has to include inactive objects.
  EXPECT_FALSE(t.world().findIncludingInactive("Bridge")->activeSelf());
  for (int i = 0; i < 3; ++i) rubble()->Break1();
  ASSERT_TRUE(broken());

  clearFeedback();
  // Loads directly instead of through build(), which would clear the feedback after the first
  // frame. The silence checked at the end has to cover start-up itself: restoring finished rubble
  // plays neither the break nor the mission sound.
  ASSERT_TRUE(t.loadScene(rubbleScene(false, "")));
  t.step(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(group(i), nullptr);
  EXPECT_TRUE(t.find("/Rubble/Stack")->children().empty());
  EXPECT_EQ(t.find("Blocker"), nullptr);
  EXPECT_EQ(t.find("Sign"), nullptr);
  EXPECT_TRUE(t.find("Path")->activeSelf());
  EXPECT_EQ(t.find("Rubble")->getComponent<eng::Collider>(), nullptr);
  EXPECT_TRUE(t.find("Bridge")->activeSelf());
  EXPECT_EQ(t.find("Link"), nullptr);
  EXPECT_TRUE(missionDone());
  EXPECT_THAT(sounds(), IsEmpty());
}

// ---- crates and chests ----------------------------------------------------------

class Containers : public ::testing::Test {
 protected:
  // The crate's authored amount is 0, so the 5 units that the tests expect come from this
  // template's spawnCount. It must be registered before a scene that names it is loaded, and it is
  // dropped again in TearDown so that other suites do not see it.
  void SetUp() override {
    eng::Resources::addMemory("Test/Spawner5", R"({"object": {"name": "Spawner5", "components": [
        {"type": "CollectibleSpawner", "objectPrefab": "Collectibles/Token", "spawnCount": 5}]}})");
  }
  void TearDown() override { eng::Resources::clearMemory(); }

  // The box text goes between two commas, so it must have none at its own ends; several objects
  // can be passed when joined by commas. The player stands 1.5 units from the origin, where the
  // boxes are, and starts with empty slots unless the store holds amounts for them.
  std::string scene(const std::string& box) {
    return std::string(R"({"objects": [)") + kCommon + box + R"(,
  {"name": "Player", "tag": "Player", "position": [1.5, 0, 0], "components": [
     {"type": "InventorySystem", "isSaved": true, "containers": [
       {"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 0},
       {"uniqueId": "PlayerGold", "item": "Items/Gold", "amount": 0},
       {"uniqueId": "PlayerStone", "item": "Items/Stone", "amount": 0}]}]}]})";
  }
  std::string crate() {
    return R"({"name": "Crate", "tag": "Container", "layer": 13, "components": [
     {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.8, "height": 2, "center": [0, 0.5, 0]},
     {"type": "InventorySystem", "isSaved": true, "containers": [{"uniqueId": "CrateWood", "item": "Items/Wood", "amount": 0}]},
     {"type": "Crate", "uniqueId": "Crate1", "pieces": ["/Crate/P0", "/Crate/P1"], "collectibleSpawnerPrefab": "Test/Spawner5",
      "decalPrefab": "Gathering/WoodChips", "crateCollider": "/Crate/Solid"}],
   "children": [)" +
           piece("P0", 0.2f) + "," + piece("P1", 0.6f) + R"(,
     {"name": "Solid", "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]}]})";
  }
  // The flag picks the axis on which the lid turns: X when true, Z when false, by -130 degrees
  // either way. Two spawners are listed for the two slots, which hold 3 gold and 2 stone.
  std::string chest(bool lidOpenX) {
    return std::string(R"({"name": "Chest", "tag": "Container", "layer": 12, "components": [
     {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.8, "height": 2, "center": [0, 0.5, 0]},
     {"type": "InventorySystem", "isSaved": true, "containers": [
       {"uniqueId": "ChestGold", "item": "Items/Gold", "amount": 3, "fullAmount": 3},
       {"uniqueId": "ChestStone", "item": "Items/Stone", "amount": 2, "fullAmount": 2}]},
     {"type": "Chest", "uniqueId": "Chest1", "lid": "/Chest/Lid", "lidOpenX": )") +
           (lidOpenX ? "true" : "false") + R"(,
      "collectibleSpawnerPrefabs": ["Collectibles/CollectibleSpawner", "Collectibles/CollectibleSpawner"],
      "decalPrefab": "Gathering/WoodChips", "coinsEffect": "/Chest/Coins"}],
   "children": [{"name": "Lid", "position": [0, 0.5, -0.3]}, {"name": "Coins", "active": false}]})";
  }
  // An unknown slot id gives -1, so a misspelt id fails a check for 0 instead of passing it.
  int held(const char* slot) {
    for (const auto& c : t.find("Player")->getComponent<game::InventorySystem>()->containers)
      if (c.uniqueId == slot) return c.amount;
    return -1;
  }
  // Returns the texts that are alive at this moment, so a check made after they have expired finds
  // nothing.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (auto* ft : t.world().findObjectsOfType<game::FloatingText>()) out.push_back(ft->text->text);
    return out;
  }
  eng::GameObject* player() { return t.find("Player"); }
  // A quaternion and its negative describe the same rotation, hence the absolute value of the dot
  // product. The limit of 0.9999 lets the lid be off by about 1.6 degrees.
  bool lidAt(const glm::vec3& euler) {
    const glm::quat q = t.find("/Chest/Lid")->transform().localRotation;
    return std::abs(glm::dot(q, eng::quatFromEuler(euler))) > 0.9999f;
  }

  isletest::TestWorld t;
};

TEST_F(Containers, ACrateShakesTwiceThenBurstsIntoOneTokenCarryingItsWholeDrop) {
  ASSERT_TRUE(t.loadScene(scene(crate()))) << logOf(t);
  // The slot is filled while the scene starts, so the frames must run before the drop is read. It
  // then holds 5, although the scene gives it 0.
  t.step(2);
  Crate* c = t.find("Crate")->getComponent<Crate>();
  const auto& drop = t.find("Crate")->getComponent<game::InventorySystem>()->containers.front();
  EXPECT_EQ(drop.amount, 5);
  EXPECT_EQ(drop.fullAmount, 0);
  clearFeedback();

  c->interact(player());
  c->interact(player());
  EXPECT_THAT(sounds(), ElementsAre(game::Sfx::Break, game::Sfx::Break));
  EXPECT_EQ(eng::Haptics::get().pulses().size(), 2u);
  EXPECT_EQ(c->hitsRemaining, 1);
  EXPECT_FALSE(body(t.find("/Crate/P0"))->useGravity);
  EXPECT_EQ(t.prefs().getInt("Crate1", 0), 0);

  c->interact(player());
  // The spent crate keeps its collider, moved 1000 units up and so out of reach, and the crate
  // object stays alive. That is why c can still be hit further down.
  EXPECT_EQ(t.find("Crate")->getComponent<eng::CapsuleCollider>()->center, glm::vec3(0.f, 1000.f, 0.f));
  EXPECT_EQ(t.prefs().getInt("Crate1", 0), 1);
  EXPECT_EQ(breakCounter("CrateBreak"), 1);
  EXPECT_TRUE(c->completed(game::MissionObjective{}));
  for (const char* plank : {"/Crate/P0", "/Crate/P1"}) {
    eng::GameObject* p = t.find(plank);
    EXPECT_TRUE(body(p)->useGravity && !body(p)->isKinematic);
    const float delay = p->getComponent<game::AutoDestroy>()->timeToDestroy;
    EXPECT_GE(delay, 3.f);
    EXPECT_LE(delay, 5.f);
  }
  t.step(2);
  // One token carries all 5 units. Five tokens of one unit each would also fill the player's slot,
  // so both this count and the single "+5" text are needed to tell the two apart.
  EXPECT_EQ(t.world().findObjectsOfType<game::CollectibleScript>().size(), 1u);
  EXPECT_EQ(t.find("/Crate/Solid"), nullptr);
  t.stepSeconds(1.5);
  EXPECT_EQ(held("PlayerWood"), 5);
  EXPECT_THAT(texts(), ElementsAre("+5"));

  clearFeedback();
  c->interact(player());  // spent: no sound, no second drop
  EXPECT_THAT(sounds(), IsEmpty());
  // The planks have random-looking lives between 3 and 5 s, so the wait goes past the longest one.
  t.stepSeconds(5.1);
  EXPECT_EQ(t.find("/Crate/P0"), nullptr);
}

// A drop template may place another and change a field of its own: the
// count still comes from the template it builds on.
TEST_F(Containers, ACrateDropTemplateTakesItsCountFromTheTemplateItPlaces) {
  eng::Resources::addMemory("Test/Spawner5Gentle", R"({"object": {"template": "Test/Spawner5", "name": "Gentle",
      "components": [{"type": "CollectibleSpawner", "force": 50}]}})");
  std::string box = crate();
  // Swaps the spawner's path inside the crate's JSON. The new template sets just a force and gives
  // no spawnCount, so the 5 has to be found through the template it builds on.
  box.replace(box.find("Test/Spawner5"), std::string("Test/Spawner5").size(), "Test/Spawner5Gentle");
  ASSERT_TRUE(t.loadScene(scene(box))) << logOf(t);
  t.step(2);
  EXPECT_EQ(t.find("Crate")->getComponent<game::InventorySystem>()->containers.front().amount, 5);
  for (int hit = 0; hit < 3; ++hit) t.find("Crate")->getComponent<Crate>()->interact(player());
  t.stepSeconds(2);
  EXPECT_EQ(held("PlayerWood"), 5);
}

TEST_F(Containers, AChestOpensOnTheThirdHitWithOneTokenPerSlot) {
  ASSERT_TRUE(t.loadScene(scene(chest(true)))) << logOf(t);
  t.step(2);
  Chest* c = t.find("Chest")->getComponent<Chest>();
  c->interact(player());
  c->interact(player());
  EXPECT_FALSE(c->isOpened());
  EXPECT_FALSE(t.world().findIncludingInactive("Coins")->activeSelf());
  c->interact(player());
  EXPECT_TRUE(c->isOpened());
  EXPECT_EQ(t.find("Chest")->getComponent<eng::CapsuleCollider>()->center, glm::vec3(0.f, 1000.f, 0.f));
  EXPECT_TRUE(t.find("/Chest/Coins")->activeSelf());
  EXPECT_EQ(breakCounter("ChestBreak"), 1);
  // Texts expire and the two tokens may land on different frames, so they are gathered on every
  // frame. The set merges repeats and sorts them, which puts "+2" before "+3" whichever token
  // arrives first.
  std::set<std::string> seen;
  for (int frame = 0; frame < 100; ++frame) {
    t.step(1);
    for (const std::string& text : texts()) seen.insert(text);
  }
  EXPECT_TRUE(lidAt(glm::vec3(-130.f, 0.f, 0.f)));
  EXPECT_EQ(held("PlayerGold"), 3);
  EXPECT_EQ(held("PlayerStone"), 2);
  EXPECT_THAT(seen, ElementsAre("+2", "+3"));
}

// The objective of breaking a crate or opening a chest is done on the hit
// itself, not when the drop lands; a crate with nothing in it counts too.
TEST_F(Containers, TheBreakingHitCompletesTheCratesAndTheChestsObjectives) {
  const std::string missions = R"({"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
     {"uniqueId": "Mission_Crate", "title": "Break the crate", "relatedObject": "/Crate"},
     {"uniqueId": "Mission_Chest", "title": "Open the chest", "relatedObject": "/Chest"}]}]})";
  ASSERT_TRUE(t.loadScene(scene(missions + "," + crate() + "," + chest(true)))) << logOf(t);
  t.step(2);
  auto* ms = game::Missions::instance();
  ASSERT_NE(ms, nullptr);
  // Emptied after the start-up frames, because start-up fills the slot with 5 and would undo an
  // earlier change.
  t.find("Crate")->getComponent<game::InventorySystem>()->containers.front().amount = 0;
  for (int hit = 0; hit < 2; ++hit) t.find("Crate")->getComponent<Crate>()->interact(player());
  ASSERT_NE(ms->currentObjective(), nullptr);
  EXPECT_EQ(ms->currentObjective()->uniqueId, "Mission_Crate");
  t.find("Crate")->getComponent<Crate>()->interact(player());
  ASSERT_NE(ms->currentObjective(), nullptr);
  EXPECT_EQ(ms->currentObjective()->uniqueId, "Mission_Chest");
  for (int hit = 0; hit < 3; ++hit) t.find("Chest")->getComponent<Chest>()->interact(player());
  EXPECT_EQ(ms->currentObjective(), nullptr);
  // No frame has run since the last hit, so no token can have reached the player, yet both
  // objectives are already complete and the chest's is stored.
  EXPECT_EQ(held("PlayerGold"), 0);  // the coins are still on their way
  EXPECT_EQ(t.prefs().getInt("Mission_Chest", 0), 1);
}

// Each token carries its own slot's units: whichever token lands first, the
// chest pays every slot in full, once.
TEST_F(Containers, EveryChestTokenPaysItsOwnSlotWhateverOrderTheyArriveIn) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // Seeded before the load, so that start-up and the token flights all draw from the chosen
    // sequence. Twelve seeds vary the flights while the expected totals stay the same.
    eng::Random::seed(seed);
    // The chest opened under the previous seed is stored as opened, and the player's slots are
    // saved too. Without this wipe, the next round would load a spent chest and a player who
    // already holds the loot.
    t.prefs().deleteAll();
    ASSERT_TRUE(t.loadScene(scene(chest(true)))) << logOf(t);
    t.step(2);
    for (int hit = 0; hit < 3; ++hit) t.find("Chest")->getComponent<Chest>()->interact(player());
    t.stepSeconds(2);
    EXPECT_EQ(held("PlayerGold"), 3);
    EXPECT_EQ(held("PlayerStone"), 2);
    const auto& left = t.find("Chest")->getComponent<game::InventorySystem>()->containers;
    EXPECT_EQ(left[0].amount, 0);
    EXPECT_EQ(left[1].amount, 0);
  }
}

TEST_F(Containers, ALaterRunRemovesABrokenCrateAndShowsAnOpenedChestOpen) {
  for (bool lidOpenX : {true, false}) {
    SCOPED_TRACE(lidOpenX);
    t.prefs().deleteAll();
    ASSERT_TRUE(t.loadScene(scene(crate() + "," + chest(lidOpenX)))) << logOf(t);
    t.step(2);
    for (int i = 0; i < 3; ++i) {
      t.find("Crate")->getComponent<Crate>()->interact(player());
      t.find("Chest")->getComponent<Chest>()->interact(player());
    }
    // Gives the tokens time to land, so that the second load starts from a player who has already
    // been paid 3 gold.
    t.stepSeconds(2);
    ASSERT_EQ(held("PlayerGold"), 3);

    ASSERT_TRUE(t.loadScene(scene(crate() + "," + chest(lidOpenX)))) << logOf(t);
    // Cleared before the first frame of the second run, so a sound from restoring the chest or
    // removing the crate would fail the check below, as would one from the extra hit.
    clearFeedback();
    t.step(1);
    EXPECT_EQ(t.find("Crate"), nullptr);
    Chest* c = t.find("Chest")->getComponent<Chest>();
    // The opened lid is given a short time to reach its angle before it is compared. The hit that
    // follows must then add nothing: the gold stays at 3 instead of rising to 6.
    t.stepSeconds(0.4);
    EXPECT_TRUE(lidAt(lidOpenX ? glm::vec3(-130.f, 0.f, 0.f) : glm::vec3(0.f, 0.f, -130.f)));
    EXPECT_EQ(t.find("Chest")->getComponent<eng::CapsuleCollider>()->center, glm::vec3(0.f, 1000.f, 0.f));
    c->interact(player());
    t.stepSeconds(2);
    EXPECT_THAT(sounds(), IsEmpty());
    EXPECT_EQ(held("PlayerGold"), 3);
  }
}

TEST_F(Containers, ACrateEmptiedInAnEarlierRunGoesAfterTheFirstFrame) {
  // A stored 0 differs from no stored amount at all. With nothing stored, start-up fills the slot
  // with 5 and the crate stands; with 0 stored, the crate counts as emptied and is removed even
  // though Crate1 is not set.
  t.prefs().setInt("CrateWood", 0);  // the slot saved, the broken flag lost
  ASSERT_TRUE(t.loadScene(scene(crate()))) << logOf(t);
  t.step(2);
  EXPECT_EQ(t.find("Crate"), nullptr);
}

}  // namespace
