// Lock doors (one and two leaves), the four-leaf gate and doorway triggers;
// and the player's strike reaching locks, breakables, chests and crates in
// its order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "buildings/doors.h"
#include "core/audio_manager.h"
#include "engine/audio.h"
#include "engine/haptics.h"
#include "engine/model.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "feedback_probe.h"
#include "gathering/breakable.h"
#include "player/player_actions.h"
#include "player_fixture.h"
#include "progress/mission_system.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using game::DoorOnePiece;
using game::DoorTwoPiece;
using game::LockDoor;

using feedbacktest::clearFeedback;
using feedbacktest::sounds;

// World yaw in (-180, 180].
float yaw(eng::GameObject* o) {
  // fmod keeps the sign of its input, so the remainder lies between -360 and 360 and one
  // correction is enough: 350 becomes -10, -190 becomes 170, and -180 becomes 180.
  float y = std::fmod(o->transform().eulerAngles().y, 360.f);
  if (y > 180.f) y -= 360.f;
  if (y <= -180.f) y += 360.f;
  return y;
}

// Piece i hangs at height 1 + 0.3 * i, so L2 is at 1.6. It starts kinematic, without gravity and
// with its child's collider off, which is the opposite of what pieceLoose() looks for.
std::string lockPiece(int i) {
  return R"({"name": "L)" + std::to_string(i) + R"(", "position": [0, )" + std::to_string(1.f + 0.3f * i) +
         R"(, 0.2], "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false}],
     "children": [{"name": "Volume", "components": [{"type": "BoxCollider", "enabled": false, "size": [0.2, 0.2, 0.2]}]}]})";
}

// A door with a three-piece lock, an object it removes and one it reveals,
// and a mission objective tied to it.
std::string doorScene(bool twoLeaves, const std::string& dependentKey) {
  // The two door types read their leaves from different fields. The fragment is spliced in as the
  // component's last field, so it carries no trailing comma.
  const std::string leaves = twoLeaves ? R"("doorLeft": "/LeafL", "doorRight": "/LeafR")" : R"("door": "/Leaf")";
  return std::string(R"({"objects": [
  {"name": "Sound", "components": [{"type": "AudioSource"}, {"type": "AudioManager", "audioSourceSFX": "/Sound"}]},
  {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
     {"uniqueId": "Mission_Door", "title": "Break the lock", "relatedObject": "/Lock"}]}]},
  {"name": "Leaf"}, {"name": "LeafL"}, {"name": "LeafR"},
  {"name": "Bars"}, {"name": "Lamp", "active": false},
  {"name": "Lock", "tag": "Breakable", "layer": 10, "components": [
     {"type": "BoxCollider", "isTrigger": true, "size": [2, 3, 1]},
     {"type": ")") +
         (twoLeaves ? "DoorTwoPiece" : "DoorOnePiece") + R"(", "uniqueId": "Door1",
      "breakablePieces": ["/Lock/L0", "/Lock/L1", "/Lock/L2"], "hitEffectPrefab": "Gathering/RockSparks",
      "destroyObjects": ["/Bars"], "enableObjects": ["/Lamp"], "sfxIndex": 6, "dependentObjectiveId": ")" +
         dependentKey + R"(", )" + leaves + R"(}],
   "children": [)" +
         lockPiece(0) + "," + lockPiece(1) + "," + lockPiece(2) + R"(]}]})";
}

// Each test gets a fresh fixture, but within one test build() can be called again on the same
// world. Its preferences outlast the reload, so a second build() plays the part of a later run.
class LockDoors : public ::testing::Test {
 protected:
  void build(bool twoLeaves, const std::string& dependentKey = "") {
    ASSERT_TRUE(t.loadScene(doorScene(twoLeaves, dependentKey)));
    t.step(1);
    // The listener goes on after the first frame and the feedback is cleared after that, so the
    // tests count only what happens once the scene is up. Every build() makes a new lock, which
    // needs its own listener.
    lock()->onDoorOpened.addListener([this] { ++opened; });
    clearFeedback();
  }
  // Looked up afresh on each call, because build() replaces the scene and a kept pointer would
  // outlive its object. Asking for LockDoor finds either door type.
  LockDoor* lock() { return t.find("Lock")->getComponent<LockDoor>(); }
  // Loose means falling freely, solid and due to be removed, all at once. A piece that is already
  // gone also gives false, so false alone does not show that it still hangs on the lock.
  bool pieceLoose(int i) {
    eng::GameObject* p = t.find("/Lock/L" + std::to_string(i));
    auto* b = p ? p->getComponent<eng::Rigidbody>() : nullptr;
    return b && b->useGravity && !b->isKinematic && p->child(0)->getComponent<eng::Collider>()->enabled() &&
           p->getComponent<game::AutoDestroy>();
  }
  std::vector<float> leafYaws(bool twoLeaves) {
    if (twoLeaves) return {yaw(t.find("LeafL")), yaw(t.find("LeafR"))};
    return {yaw(t.find("Leaf"))};
  }
  // The scene has a single objective, so an empty list means that the door's objective was
  // completed.
  bool missionDone() {
    auto* ms = game::Missions::instance();
    return ms && ms->objectives.empty();
  }

  isletest::TestWorld t;
  int opened = 0;
};

// Two hits must only loosen pieces, and the third must do everything else: sound, event, mission,
// scenery and swing. Both door types go through the same steps and differ only in their leaf
// angles.
TEST_F(LockDoors, TheThirdHitOpensTheDoorAndSwingsItsLeaves) {
  struct Case {
    bool twoLeaves;
    std::vector<float> first, settled;
  };
  // The leaves swing past their resting angle and come back: the single leaf reaches 160 and rests
  // at 110, while the pair reaches -95 and 110 and rests at -80 and 95.
  for (const Case& c : {Case{false, {160.f}, {110.f}}, Case{true, {-95.f, 110.f}, {-80.f, 95.f}}}) {
    SCOPED_TRACE(c.twoLeaves);
    opened = 0;
    // Both cases use the id Door1, so without this the door broken in the first case would load
    // already open in the second.
    t.prefs().deleteAll();
    build(c.twoLeaves);
    for (int hit = 0; hit < 2; ++hit) {
      lock()->BreakLock();
      EXPECT_TRUE(pieceLoose(hit));
      // Pieces go strictly one per hit and in list order, so the next one must still be fixed.
      EXPECT_FALSE(pieceLoose(hit + 1));
      t.stepSeconds(0.5);
    }
    EXPECT_THAT(sounds(), ElementsAre(game::Sfx::Break, game::Sfx::Break));
    EXPECT_EQ(eng::Haptics::get().pulses().size(), 2u);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(lock()->isBroken());
    for (float y : leafYaws(c.twoLeaves)) EXPECT_NEAR(y, 0.f, 1e-3f);
    EXPECT_NE(t.find("Bars"), nullptr);

    // Cleared so that the list below holds the third hit's sounds alone.
    clearFeedback();
    lock()->BreakLock();
    EXPECT_TRUE(pieceLoose(2));
    // The order matters: the piece breaking, then the door's own sound (the 6 is the scene's
    // sfxIndex), then the mission's. This and the next checks run before any frame passes, so
    // BreakLock() must do all of it within the call.
    EXPECT_THAT(sounds(), ElementsAre(game::Sfx::Break, 6, game::Sfx::MissionAchieved));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(lock()->isBroken());
    EXPECT_TRUE(missionDone());
    // The removed objects and the lock's collider are looked for only after a frame has passed,
    // not straight after the hit.
    t.step(1);
    EXPECT_EQ(t.find("Bars"), nullptr);
    EXPECT_TRUE(t.find("Lamp")->activeSelf());
    EXPECT_EQ(t.find("Lock")->getComponent<eng::Collider>(), nullptr);
    // A short wait catches the leaves near the far end of their swing, hence the wide tolerance of
    // 3 degrees. The settled angles are checked to 0.05.
    t.stepSeconds(0.1);
    EXPECT_THAT(leafYaws(c.twoLeaves), testing::Pointwise(testing::FloatNear(3.f), c.first));
    t.stepSeconds(1.6);
    EXPECT_THAT(leafYaws(c.twoLeaves), testing::Pointwise(testing::FloatNear(0.05f), c.settled));

    clearFeedback();
    lock()->BreakLock();  // nothing left to break
    EXPECT_THAT(sounds(), IsEmpty());
    EXPECT_EQ(opened, 1);
    t.stepSeconds(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.find("/Lock/L" + std::to_string(i)), nullptr);
  }
}

TEST_F(LockDoors, ADoorWaitingForAnObjectiveIgnoresHitsEntirely) {
  build(false, "Mission_Key");
  // Four hits are one more than the lock has pieces, so if they counted at all the door would be
  // open by now.
  for (int i = 0; i < 4; ++i) lock()->BreakLock();
  t.step(1);
  EXPECT_THAT(sounds(), IsEmpty());
  EXPECT_TRUE(eng::Haptics::get().pulses().empty());
  EXPECT_TRUE(t.world().findObjectsOfType<eng::ParticleSystem>().empty());
  EXPECT_EQ(lock()->hitCount, 0);
  EXPECT_FALSE(pieceLoose(0));
  // The objective is marked done in the preferences without reloading the scene, so the door has
  // to look the key up when it is hit, not just at load.
  t.prefs().setInt("Mission_Key", 1);
  lock()->BreakLock();
  EXPECT_TRUE(pieceLoose(0));
}

TEST_F(LockDoors, ALaterRunPutsAPartBrokenLockBackAndLoadsAnOpenedDoorOpen) {
  build(true);
  lock()->BreakLock();
  lock()->BreakLock();
  // Two of three hits are made and the loose pieces get time to disappear, so the next build() has
  // to bring them back.
  t.stepSeconds(4);
  build(true);
  EXPECT_EQ(lock()->hitCount, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(pieceLoose(i));
  EXPECT_FALSE(missionDone());
  // Three hits with no frame between them still break the lock, since each call counts by itself.
  lock()->BreakLock();
  lock()->BreakLock();
  lock()->BreakLock();
  ASSERT_TRUE(lock()->isBroken());

  opened = 0;
  build(true);  // no sound, event or mission step this time
  EXPECT_TRUE(lock()->completed(game::MissionObjective{}));
  // The reload also brings the objective back, and it must be cleared with no new hit.
  EXPECT_TRUE(missionDone());
  t.stepSeconds(2);
  EXPECT_THAT(sounds(), IsEmpty());
  EXPECT_EQ(opened, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.find("/Lock/L" + std::to_string(i)), nullptr);
  EXPECT_EQ(t.find("Bars"), nullptr);
  EXPECT_TRUE(t.find("Lamp")->activeSelf());
  EXPECT_EQ(t.find("Lock")->getComponent<eng::Collider>(), nullptr);
  EXPECT_THAT(leafYaws(true), testing::Pointwise(testing::FloatNear(0.05f), std::vector<float>{-80.f, 95.f}));
}

// ---- the gate and the doorway --------------------------------------------------------

TEST(Gate, LeavesSwingOpenAndTheTriggerComesOnWhenTheLastArrives) {
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "LA"}, {"name": "LB"}, {"name": "RA"}, {"name": "RB"}, {"name": "Passage", "active": false},
    {"name": "Gate", "components": [{"type": "OpenDwarvenDoor", "doorLeftAbove": "/LA", "doorLeftBelow": "/LB",
       "doorRightAbove": "/RA", "doorRightBelow": "/RB", "trigger": "/Passage"}]}]})");
  t.step(1);
  t.find("Gate")->getComponent<game::OpenDwarvenDoor>()->OpenDoor();
  t.stepSeconds(0.5);
  EXPECT_NEAR(yaw(t.find("LA")), 0.f, 1e-3f);
  // The trigger must still be off at 2.4 s and on at 2.52 s, which pins the last leaf's arrival
  // between the two.
  t.stepSeconds(1.9);  // 2.4 s in
  EXPECT_FALSE(t.world().findIncludingInactive("Passage")->activeSelf());
  t.stepSeconds(0.12);
  EXPECT_TRUE(t.world().findIncludingInactive("Passage")->activeSelf());
  for (const char* leaf : {"LA", "LB"}) EXPECT_NEAR(yaw(t.find(leaf)), 90.f, 0.05f);
  for (const char* leaf : {"RA", "RB"}) EXPECT_NEAR(yaw(t.find(leaf)), -90.f, 0.05f);
}

// A gate behind a lock door opened in an earlier run loads open, and one
// behind a door still locked loads shut.
TEST(Gate, BehindADoorOpenedInAnEarlierRunItLoadsOpen) {
  for (bool broken : {true, false}) {
    SCOPED_TRACE(broken);
    // A world for each pass keeps the preference set for the broken door out of the locked one.
    isletest::TestWorld t;
    // This has to be set before the load, under the door's uniqueId. A single frame later the
    // leaves must be at their full angle, so the gate does not play its swing.
    if (broken) t.prefs().setInt("Door_Vault", 1);
    t.load(R"({"objects": [
      {"name": "Vault", "components": [{"type": "DoorTwoPiece", "uniqueId": "Door_Vault"}]},
      {"name": "LA"}, {"name": "LB"}, {"name": "RA"}, {"name": "RB"}, {"name": "Passage", "active": false},
      {"name": "Gate", "components": [{"type": "OpenDwarvenDoor", "doorLeftAbove": "/LA", "doorLeftBelow": "/LB",
         "doorRightAbove": "/RA", "doorRightBelow": "/RB", "trigger": "/Passage", "openedBy": "/Vault"}]}]})");
    t.step(1);
    EXPECT_EQ(t.world().findIncludingInactive("Passage")->activeSelf(), broken);
    for (const char* leaf : {"LA", "LB"}) EXPECT_NEAR(yaw(t.find(leaf)), broken ? 90.f : 0.f, 0.05f);
    for (const char* leaf : {"RA", "RB"}) EXPECT_NEAR(yaw(t.find(leaf)), broken ? -90.f : 0.f, 0.05f);
  }
}

eng::TriggerInfo enteredBy(const std::string& tag) {
  eng::TriggerInfo info;
  // Only the address of the caller's string is stored. A temporary made from a literal lives until
  // the end of the full statement, so pass the result straight to OnTriggerEnter() and do not keep
  // it.
  info.tag = &tag;
  return info;
}

TEST(Doorway, EachEntryOfThePlayerSwitchesSceneryAndLight) {
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Directional Light", "components": [{"type": "Light", "intensity": 1.2, "shadows": 1}]},
    {"name": "Outside"}, {"name": "Inside", "active": false},
    {"name": "Doorway", "components": [{"type": "BoxCollider", "isTrigger": true},
       {"type": "Door", "disableObjects": ["/Outside"], "enableObjects": ["/Inside"], "intensity": 0.3,
        "ambientIntensity": 0.2, "shadowsEnabled": false}]}]})");
  t.step(1);
  auto* door = t.find("Doorway")->getComponent<game::Door>();
  int entries = 0;
  door->onFirstEnter.addListener([&entries] { ++entries; });
  eng::Light* sun = t.find("Directional Light")->getComponent<eng::Light>();

  // Another tag must change nothing, neither scenery nor light nor the event.
  door->OnTriggerEnter(enteredBy("Enemy"));
  EXPECT_EQ(entries, 0);
  EXPECT_FLOAT_EQ(sun->intensity, 1.2f);
  EXPECT_TRUE(t.world().findIncludingInactive("Outside")->activeSelf());

  door->OnTriggerEnter(enteredBy("Player"));
  EXPECT_FALSE(t.world().findIncludingInactive("Outside")->activeSelf());
  EXPECT_TRUE(t.world().findIncludingInactive("Inside")->activeSelf());
  EXPECT_FLOAT_EQ(sun->intensity, 0.3f);
  EXPECT_EQ(sun->shadows, eng::LightShadows::None);
  EXPECT_FLOAT_EQ(eng::RenderSettings::get().ambientIntensity, 0.2f);
  door->OnTriggerEnter(enteredBy("Player"));
  // Despite its name, onFirstEnter fires on the second entry too.
  EXPECT_EQ(entries, 2);
}

// ---- the strike -----------------------------------------------------------------------------

class BreakableStrikes : public playertest::PlayerWorld {};

TEST_F(BreakableStrikes, TheStrikeReachesLocksAndBreakablesThenChestsThenCrates) {
  const std::string lock = R"(, {"name": "Lock", "layer": 10, "position": [0.8, 0, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true}, {"type": "DoorOnePiece", "uniqueId": "StrikeDoor",
       "breakablePieces": ["/Lock/L0", "/Lock/L1"], "door": "/Lock"}],
    "children": [{"name": "L0"}, {"name": "L1"}]})";
  // R0 has its own collider on layer 10 besides the parent's trigger, so one strike can meet this
  // object twice.
  const std::string rubble = R"(, {"name": "Rubble", "layer": 10, "position": [-0.8, 0, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true}, {"type": "Breakable", "uniqueId": "StrikeRubble",
       "breakablePieces": ["/Rubble/R0", "/Rubble/R1"]}],
    "children": [{"name": "R0", "layer": 10, "components": [{"type": "BoxCollider", "size": [0.3, 0.3, 0.3]}]}, {"name": "R1"}]})";
  const std::string chest = R"(, {"name": "Chest", "layer": 12, "position": [0, 0, 0.8], "components": [
      {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.5, "height": 1},
      {"type": "InventorySystem", "containers": [{"uniqueId": "StrikeChestGold", "item": "Items/Gold", "amount": 1}]},
      {"type": "Chest", "uniqueId": "StrikeChest"}]})";
  const std::string crate = R"(, {"name": "Crate", "layer": 13, "position": [0, 0, -0.8], "components": [
      {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.5, "height": 1},
      {"type": "InventorySystem", "containers": [{"uniqueId": "StrikeCrateWood", "item": "Items/Wood", "amount": 0}]},
      {"type": "Crate", "uniqueId": "StrikeCrate", "collectibleSpawnerPrefab": "Collectibles/CollectibleSpawner"}]})";
  struct Case {
    const char* name;
    std::string objects;
    std::string row;
    int lockHits, rubbleHits, chestHits, crateHits;
  };
  // Each case drops the group that won the one before. Lock and rubble share the first row and are
  // both hit by one strike, while the rows after the winning one are left alone.
  const Case cases[] = {
      {"everything", lock + rubble + chest + crate, "breakables", 1, 1, 0, 0},
      {"chest and crate", chest + crate, "chests", 0, 0, 1, 0},
      {"crate", crate, "crates", 0, 0, 0, 1},
  };
  // Each mask is one layer bit: 1 << 10 = 1024 for lock and rubble, 1 << 12 = 4096 for the chest,
  // 1 << 13 = 8192 for the crate.
  const std::string masks = R"(, "maskBreakables": 1024, "maskChests": 4096, "maskCrates": 8192)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start({}, false, masks, c.objects);
    EXPECT_EQ(game::StrikeTargets::strike(*player), c.row);
    // The later cases leave some objects out, so each check runs only if its object is in the
    // scene.
    if (eng::GameObject* o = t->find("Lock")) {
      EXPECT_EQ(o->getComponent<LockDoor>()->hitCount, c.lockHits);
    }
    if (eng::GameObject* o = t->find("Rubble")) {
      // Reached through two of its volumes, struck once.
      EXPECT_EQ(o->getComponent<game::Breakable>()->hitCount, c.rubbleHits);
    }
    if (eng::GameObject* o = t->find("Chest")) {
      // Chests and crates count down from 3, unlike locks and rubble, which count up. A struck
      // chest is left with 2.
      EXPECT_EQ(o->getComponent<game::Chest>()->hitsRemaining, 3 - c.chestHits);
    }
    if (eng::GameObject* o = t->find("Crate")) {
      EXPECT_EQ(o->getComponent<game::Crate>()->hitsRemaining, 3 - c.crateHits);
    }
    // Called by hand so that the next case starts from a clean world. The test framework calls it
    // once more after the body, so it must bear running twice in a row.
    TearDown();
  }
}

}  // namespace
