// Drops and world pickups: tokens thrown by a spawner, one-time items,
// respawning items, the pickaxe lying in the world and foliage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "core/tool_user.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "gathering/pickups.h"
#include "inventory/collectible.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_system.h"
#include "progress/mission_system.h"
#include "testing/harness.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The tool side of a player: only what the pickaxe pickup asks of it.
class PickupTestToolOwner : public eng::Component, public game::IToolUser {
 public:
  // 0 means not owned. A test sets it to 1 to play a run in which the pickaxe was taken earlier.
  int pickaxe = 0;
  int pickups = 0;
  // Only the pickaxe level varies; every other tool reads as level 1.
  int toolLevel(game::ToolKind tool) const override { return tool == game::ToolKind::Pickaxe ? pickaxe : 1; }
  glm::vec3 pickaxeSparkPosition() const override { return transform().position(); }
  // Raises the level as a real pickup would and counts the calls, so a test can tell which owner
  // was served and how often.
  void OnPickUpPickaxe() override {
    pickaxe = 1;
    ++pickups;
  }
};

}  // namespace

// Registration lets the scene JSON attach this component by its type name, as kPlayer does.
ISLE_COMPONENT(PickupTestToolOwner, eng::Component) { t.field("pickaxe", &PickupTestToolOwner::pickaxe); }

namespace {

using game::CollectibleSpawner;
using game::ConsumableItem;
using game::InventorySystem;
using game::NonConsumableItem;

// The player: its inventory on the root, its body volume on a child tagged
// "PlayerCollider" (what pickups react to), well away from everything.
constexpr const char* kPlayer = R"json({"objects": [
  {"name": "Texts", "components": [{"type": "FloatingTextSpawner",
     "floatingTextWithSpritePrefab": "FloatingTexts/FloatingTextWithSprite",
     "floatingTextPrefab": "FloatingTexts/FloatingText"}]},
  {"name": "Player", "tag": "Player", "position": [0, 0, 20], "components": [
     {"type": "InventorySystem", "containers": [
        {"uniqueId": "PlayerFiber", "item": "Items/Fiber", "amount": 0},
        {"uniqueId": "PlayerGold", "item": "Items/Gold", "amount": 0}]},
     {"type": "PickupTestToolOwner"}],
   "children": [{"name": "Body", "tag": "PlayerCollider", "components": [
     {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
     {"type": "SphereCollider", "radius": 0.4}]}]}]})json";

class Pickups : public ::testing::Test {
 protected:
  // Each test starts with the player at z = 20, out of reach of the pickups placed near the
  // origin, so nothing is touched until a test calls walkTo.
  void SetUp() override {
    t.load(kPlayer);
    player = t.find("Player");
    bag = player->getComponent<InventorySystem>();
  }
  // Slot numbers follow the order in kPlayer: 0 is fiber, 1 is gold.
  int held(std::size_t slot) const { return bag->containers[slot].amount; }
  // Puts the player's body at a place; the trigger reports come with the next physics step.
  void walkTo(const glm::vec3& at) { player->transform().setPosition(at); }
  // Lists only the texts alive at this moment. They disappear again, so a test must look at the
  // right time or collect them frame by frame.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (auto* ft : t.world().findObjectsOfType<game::FloatingText>()) out.push_back(ft->text->text);
    return out;
  }

  isletest::TestWorld t;
  eng::GameObject* player = nullptr;
  InventorySystem* bag = nullptr;
};

// ---- tokens ---------------------------------------------------------------------------

TEST_F(Pickups, ADropOfThreeTokensArrivesAsThreeOneUnitTransfersWithTheirTexts) {
  t.load(R"json({"objects": [{"name": "Bush", "position": [3, 0, 20], "components": [
     {"type": "InventorySystem", "containers": [{"uniqueId": "BushFiber", "item": "Items/Fiber", "amount": 3, "fullAmount": 3}]}]}]})json");
  t.step(1);
  auto* source = t.find("Bush")->getComponent<InventorySystem>();
  std::vector<int> moved;
  std::vector<double> at;
  // Listens on the source rather than the player: each token that really moves something produces
  // one report here, with its amount and the time of arrival.
  source->onTransfer.addListener([&](const game::InventoryEventResult& r) {
    for (const auto& line : r.transferedInventories) moved.push_back(line.amount);
    at.push_back(eng::Time::time());
  });
  std::set<std::string> textsSeen;
  // All texts read "+1", so the strings cannot be counted; distinct object addresses can.
  std::set<const eng::GameObject*> textObjects;

  auto* spawner = CollectibleSpawner::create(eng::Resources::loadTemplate("Collectibles/CollectibleSpawner"),
                                             {3.f, 0.f, 20.f}, glm::quat(1.f, 0.f, 0.f, 0.f), *source);
  ASSERT_NE(spawner, nullptr);
  // Three tokens of one unit each, which together use up the bush's stock of 3.
  spawner->init(player, source, 3, 1, 0);
  // Read before the step, because the spawner is destroyed in the frame in which it throws.
  const float above = spawner->spawnPointY;
  ASSERT_GT(above, 0.f);
  t.step(1);  // thrown 0.01 s later, from spawnPointY above the spawner
  auto tokens = t.world().findObjectsOfType<game::CollectibleScript>();
  ASSERT_EQ(tokens.size(), 3u);
  for (auto* token : tokens) EXPECT_EQ(token->transform().position(), glm::vec3(3.f, above, 20.f));
  EXPECT_THAT(t.world().findObjectsOfType<CollectibleSpawner>(true), IsEmpty());  // gone at the end of its frame

  for (int f = 0; f < 45; ++f) {
    // Texts are looked at only in frames where something arrived, and the sets absorb those still
    // visible from an earlier arrival.
    const std::size_t before = moved.size();
    t.step(1);
    if (moved.size() != before)
      // Arrivals in quick succession stack their texts: every text is one
      // arrival's, counted once however high it starts.
      for (auto* ft : t.world().findObjectsOfType<game::FloatingText>()) {
        textsSeen.insert(ft->text->text);
        textObjects.insert(&ft->gameObject());
      }
  }
  EXPECT_THAT(moved, ElementsAre(1, 1, 1));
  EXPECT_EQ(held(0), 3);
  // The units were moved, not copied: what the player gained has left the bush.
  EXPECT_EQ(source->containers.front().amount, 0);
  EXPECT_EQ(textObjects.size(), 3u);
  EXPECT_THAT(textsSeen, ElementsAre("+1"));
  EXPECT_TRUE(t.world().findObjectsOfType<game::CollectibleScript>().empty());
  // An assert, because the next line indexes the three times.
  ASSERT_EQ(at.size(), 3u);
  // Two tokens may land in the same frame; only all three landing together would show a shared
  // flight time.
  EXPECT_FALSE(at[0] == at[1] && at[1] == at[2]);  // each token tumbles for its own time
}

TEST_F(Pickups, ATokenWhoseSourceRanDryStillShowsItsTextAndMovesNothing) {
  t.load(R"json({"objects": [{"name": "Crate", "components": [
     {"type": "InventorySystem", "containers": [{"uniqueId": "CrateGold", "item": "Items/Gold", "amount": 2, "fullAmount": 2}]}]}]})json");
  t.step(1);
  auto* source = t.find("Crate")->getComponent<InventorySystem>();
  auto* spawner = CollectibleSpawner::create(eng::Resources::loadTemplate("Collectibles/CollectibleSpawner"),
                                             {0.f, 0.f, 0.f}, glm::quat(1.f, 0.f, 0.f, 0.f), *source);
  ASSERT_NE(spawner, nullptr);
  // The first token to arrive takes both units, so the second finds the source empty.
  spawner->init(player, source, 2, 2, 0);  // 2 tokens of 2 from a stock of 2
  std::set<const eng::GameObject*> textObjects;
  for (int f = 0; f < 45; ++f) {
    t.step(1);
    for (auto* ft : t.world().findObjectsOfType<game::FloatingText>()) {
      // The text shows the token's own size, also for the token that moved nothing.
      EXPECT_EQ(ft->text->text, "+2");
      EXPECT_EQ(ft->sprRenderer->sprite, "icons/Gold_hd");
      textObjects.insert(&ft->gameObject());
    }
  }
  EXPECT_EQ(textObjects.size(), 2u);
  // 2 and not 4, although two texts promised 2 each: the stock limits what is gained.
  EXPECT_EQ(held(1), 2);
  EXPECT_EQ(source->containers.front().amount, 0);
}

TEST_F(Pickups, ASpawnerWithoutATemplateIsReported) {
  t.step(1);
  // The inventory passed last is named in the error, so the message points to the object whose
  // setup is incomplete. The null result must be checked before init is called.
  EXPECT_EQ(CollectibleSpawner::create(nullptr, {}, glm::quat(1.f, 0.f, 0.f, 0.f), *bag), nullptr);
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error),
              ElementsAre("InventorySystem 'Player': collectibleSpawnerPrefab is not set, nothing thrown"));
}

// ---- one-time items ------------------------------------------------------------------------

constexpr const char* kTreasures = R"json({"objects": [
  {"name": "Chestlet", "position": [0, 0, 0], "components": [
     {"type": "SphereCollider", "isTrigger": true, "radius": 0.6},
     {"type": "InventorySystem", "containers": [{"uniqueId": "ChestletGold", "item": "Items/Gold", "amount": 4, "fullAmount": 4}]},
     {"type": "NonConsumableItem", "uniqueId": "Treasure_Chestlet", "level": 3,
      "collectibleSpawnerPrefab": "Collectibles/CollectibleSpawner"}]},
  {"name": "OldMap", "position": [10, 0, 0], "components": [
     {"type": "SphereCollider", "isTrigger": true, "radius": 0.6},
     {"type": "NonConsumableItem", "uniqueId": "Treasure_Map", "itemName": "Map"}]}]})json";

TEST_F(Pickups, AOneTimeItemGivesItsStockOnceRaisesOnPickedAndGoes) {
  t.load(kTreasures);
  auto* chest = t.find("Chestlet")->getComponent<NonConsumableItem>();
  // Pairs the level with the time, so one listener covers the authored level, the delay and the
  // number of calls.
  std::vector<std::pair<int, double>> picked;
  chest->OnPicked.addListener([&](int level) { picked.emplace_back(level, eng::Time::time()); });
  // The chest destroys itself later in the test. This reference can still be asked then, while the
  // raw chest pointer must no longer be used.
  eng::ObjRef chestObj = &chest->gameObject();
  t.step(2);
  EXPECT_FALSE(chest->isPickedUp());

  walkTo({0.f, 0.f, 0.f});
  t.step(1);
  // Taken right after the step that reports the contact; the delays below are measured from here.
  const double touched = eng::Time::time();
  EXPECT_TRUE(chest->isPickedUp());
  // Stored at the touch and not when the tokens arrive, so a run that ends in between still
  // remembers the pickup.
  EXPECT_EQ(t.prefs().getInt("Treasure_Chestlet"), 1);
  EXPECT_TRUE(chest->completed({}));
  // Leaving and coming back while it flies changes nothing.
  walkTo({0.f, 0.f, 5.f});
  // 5 units away is outside the two radii, 0.6 + 0.4 = 1, so the trigger is left and then entered
  // a second time.
  t.step(2);
  walkTo({0.f, 0.f, 0.f});
  t.step(2);

  t.stepSeconds(1.2);
  EXPECT_EQ(held(1), 4);  // 4 tokens of 1
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].first, 3);
  // OnPicked comes 0.15 s and then another 0.5 s after the touch. The tolerance leaves room for
  // the time falling between two frames.
  EXPECT_NEAR(picked[0].second - touched, 0.15 + 0.5, 0.03);
  // The object outlives its event: OnPicked has been raised, but removal follows only at 1.65 s,
  // so listeners still find the item in place.
  EXPECT_TRUE(chestObj);
  t.stepSeconds(0.5);
  EXPECT_FALSE(chestObj);  // gone 1.65 s after the touch
  EXPECT_EQ(picked.size(), 1u);
}

TEST_F(Pickups, AOneTimeItemWithoutAnInventoryOnlyAnnouncesItself) {
  t.load(kTreasures);
  t.step(1);
  // OldMap has neither an inventory nor a spawner template, so the item takes the path without
  // tokens.
  walkTo({10.f, 0.f, 0.f});
  t.step(1);
  // The announcement waits for the same 0.15 s as in the test above; 0.16 s is just past it.
  EXPECT_THAT(texts(), IsEmpty());
  t.stepSeconds(0.16);
  // The text is built from itemName, not from the object's name OldMap.
  EXPECT_THAT(texts(), ElementsAre("Map 新增"));
  EXPECT_EQ(held(0) + held(1), 0);
  EXPECT_THAT(t.world().findObjectsOfType<game::CollectibleScript>(), IsEmpty());
}

TEST_F(Pickups, AnItemPickedUpInAnEarlierRunIsGoneBeforeItsFirstFrame) {
  // The stored key is all that marks the item as taken in an earlier run. It has to be there
  // before the load.
  t.prefs().setInt("Treasure_Chestlet", 1);
  t.load(kTreasures);
  auto* chest = t.find("Chestlet")->getComponent<NonConsumableItem>();
  int picked = 0;
  chest->OnPicked.addListener([&](int) { ++picked; });
  t.step(1);
  EXPECT_EQ(t.find("Chestlet"), nullptr);
  // Only the item with the stored key goes; its neighbour from the same scene stays.
  EXPECT_NE(t.find("OldMap"), nullptr);
  walkTo({0.f, 0.f, 0.f});
  t.stepSeconds(2);
  // Removal on load does not raise OnPicked, so whatever hangs on that event must restore its own
  // state. The pickaxe behaves differently and replays its event.
  EXPECT_EQ(picked, 0);
  EXPECT_EQ(held(1), 0);
}

TEST_F(Pickups, OneTimeItemsWithoutAnIdAreWarnedAboutAndShareNoKey) {
  t.load(R"json({"objects": [
    {"name": "Shell1", "position": [0, 0, 0], "components": [
       {"type": "SphereCollider", "isTrigger": true, "radius": 0.6}, {"type": "NonConsumableItem", "itemName": "Shell"}]},
    {"name": "Shell2", "position": [8, 0, 0], "components": [
       {"type": "SphereCollider", "isTrigger": true, "radius": 0.6}, {"type": "NonConsumableItem", "itemName": "Shell"}]}]})json");
  // The warning is logged during the load, before any frame has run.
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning),
              Contains("NonConsumableItem 'Shell1': no uniqueId, so its pickup is not remembered across runs"));
  t.step(1);
  walkTo({0.f, 0.f, 0.f});
  // Long enough to get past the 0.15 s delay while the text is still showing.
  t.stepSeconds(0.3);
  EXPECT_THAT(texts(), ElementsAre("Shell 新增"));
  EXPECT_FALSE(t.prefs().hasKey(""));
  // Both shells lack an id. Picking up one must not mark the other, which would happen if they
  // shared a stored key.
  EXPECT_FALSE(t.find("Shell2")->getComponent<NonConsumableItem>()->isPickedUp());
}

// ---- respawning items ------------------------------------------------------------------------

TEST_F(Pickups, ARespawningItemWaitsOutOfReachThenComesBackFull) {
  // The scale of 2 and the off-centre capsule are deliberate: the item has to return to its
  // authored values, and defaults such as scale 1 or centre 0 would hide a mistake.
  t.load(R"json({"objects": [
    {"name": "Timers"},
    {"name": "Berries", "position": [5, 0, 0], "scale": 2, "components": [
       {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.6, "height": 1, "center": [0, 0.01, 0]},
       {"type": "InventorySystem", "containers": [{"uniqueId": "BerriesFiber", "item": "Items/Fiber", "amount": 2, "fullAmount": 2}]},
       {"type": "ConsumableItem", "respawnTime": 3, "respawnHandlersTransform": "/Timers",
        "collectibleSpawnerPrefab": "Collectibles/CollectibleSpawner"}]}]})json");
  t.step(1);
  eng::GameObject* bush = t.find("Berries");
  auto* capsule = bush->getComponent<eng::CapsuleCollider>();
  walkTo({5.f, 0.f, 0.f});
  t.step(1);
  // While it waits, the trigger is not switched off but lifted 1000 units, where no walking player
  // can touch it.
  EXPECT_EQ(capsule->center, glm::vec3(0.f, 1000.f, 0.f));
  // The wait is carried by a child object under the transform named in respawnHandlersTransform,
  // one for each running respawn.
  EXPECT_EQ(t.find("Timers")->children().size(), 1u);
  t.stepSeconds(1.0);
  EXPECT_EQ(held(0), 2);
  // The visible part shrinks to nothing while the object itself stays in the world.
  EXPECT_NEAR(bush->transform().localScale.x, 0.f, 1e-5f);

  // Walking out and in again while it waits does nothing.
  walkTo({5.f, 0.f, 4.f});
  t.step(2);
  walkTo({5.f, 0.f, 0.f});
  t.step(2);
  t.stepSeconds(0.9);
  EXPECT_EQ(held(0), 2);
  // A second touch would have added another child here and restarted or doubled the respawn.
  EXPECT_EQ(t.find("Timers")->children().size(), 1u);
  walkTo({5.f, 0.f, 4.f});

  // 1.0 + 0.9 + 1.5 = 3.4 s plus the single steps, against the 3.3 s needed. The player was moved
  // away first, or the item would be picked up again as soon as it returned.
  t.stepSeconds(1.5);  // past 3 s after the pickup and the 0.3 s grow-back
  EXPECT_NEAR(bush->transform().localScale.x, 2.f, 1e-4f);
  EXPECT_EQ(capsule->center, glm::vec3(0.f, 0.01f, 0.f));
  // The stock is refilled to its capacity of 2; without that the next pickup would give nothing.
  EXPECT_EQ(bush->getComponent<InventorySystem>()->containers.front().amount, 2);
  EXPECT_TRUE(t.find("Timers")->children().empty());

  walkTo({5.f, 0.f, 0.f});
  t.stepSeconds(1.0);
  // 2 from the first pickup and 2 from the second, which shows that the restored trigger reacts
  // again.
  EXPECT_EQ(held(0), 4);
}

// ---- the pickaxe and foliage ---------------------------------------------------------------------

TEST_F(Pickups, ThePickaxeIsTakenByWalkingIntoIt) {
  t.load(R"json({"objects": [{"name": "Pickaxe", "position": [0, 0, 10], "components": [
     {"type": "SphereCollider", "isTrigger": true, "radius": 0.5}, {"type": "PickableObject"}]}]})json");
  auto* pick = t.find("Pickaxe")->getComponent<game::PickableObject>();
  int raised = 0;
  pick->onPickup.addListener([&] { ++raised; });
  // The player stands 10 units away, so the pickaxe must survive its first frame without contact
  // and without an owned level.
  t.step(1);
  ASSERT_NE(t.find("Pickaxe"), nullptr);
  // Only the player's own volume (tag "Player") takes it, not its body child.
  auto* owner = player->getComponent<PickupTestToolOwner>();
  // An untagged body placed inside the trigger makes real contact, so what is ruled out is the tag
  // and not the distance.
  t.load(R"json({"objects": [{"name": "Stranger", "position": [0, 0, 10], "components": [
     {"type": "Rigidbody", "isKinematic": true, "useGravity": false}, {"type": "SphereCollider", "radius": 0.3}]}]})json");
  t.step(2);
  EXPECT_NE(t.find("Pickaxe"), nullptr);
  EXPECT_EQ(raised, 0);

  // Here the tag, the collider and the tool owner sit on one object, unlike the fixture's player,
  // whose collider is on a child with another tag.
  t.load(R"json({"objects": [{"name": "PlayerVolume", "tag": "Player", "position": [0, 0, 30], "components": [
     {"type": "Rigidbody", "isKinematic": true, "useGravity": false}, {"type": "SphereCollider", "radius": 0.3},
     {"type": "PickupTestToolOwner"}]}]})json");
  eng::GameObject* volume = t.find("PlayerVolume");
  // Lets the volume exist outside the trigger first, so that the move below counts as an entry.
  t.step(1);
  volume->transform().setPosition({0.f, 0.f, 10.f});
  t.step(2);
  EXPECT_EQ(t.find("Pickaxe"), nullptr);
  EXPECT_EQ(raised, 1);
  // The object that touched the pickaxe is the one served. The fixture's player carries the same
  // component and must stay at 0.
  EXPECT_EQ(volume->getComponent<PickupTestToolOwner>()->pickups, 1);
  EXPECT_EQ(owner->pickups, 0);
}

TEST_F(Pickups, APickaxeOwnedInAnEarlierRunReplaysOnPickupOnceAndGoes) {
  // Set before the pickaxe is loaded, since the pickaxe looks at the owned level on its own,
  // without any contact.
  player->getComponent<PickupTestToolOwner>()->pickaxe = 1;
  t.load(R"json({"objects": [{"name": "Pickaxe", "components": [
     {"type": "SphereCollider", "isTrigger": true, "radius": 0.5}, {"type": "PickableObject"}]}]})json");
  int raised = 0;
  // Attached straight after the load; the replay comes in the frames that follow, and a later
  // listener could miss it.
  t.find("Pickaxe")->getComponent<game::PickableObject>()->onPickup.addListener([&] { ++raised; });
  t.stepSeconds(0.5);
  EXPECT_EQ(t.find("Pickaxe"), nullptr);
  EXPECT_EQ(raised, 1);
  // Only the event is repeated for whatever is wired to it. The owner is not told again, as it
  // already has the tool.
  EXPECT_EQ(player->getComponent<PickupTestToolOwner>()->pickups, 0);
}

TEST_F(Pickups, FoliageShakesWhenThePlayerWalksThrough) {
  t.load(R"json({"objects": [{"name": "Fern", "position": [0, 0, 0], "components": [
     {"type": "SphereCollider", "isTrigger": true, "radius": 0.8}, {"type": "Foliage"}]}]})json");
  t.step(1);
  eng::Transform& fern = t.find("Fern")->transform();
  walkTo({0.f, 0.f, 0.f});
  t.step(1);
  float largest = 0.f;
  // The shake swings back and forth, so a single sample could fall on a zero crossing; the largest
  // angle over 20 frames is kept.
  for (int f = 0; f < 20; ++f) {
    t.step(1);
    // glm::angle gives the rotation in radians whatever its axis. The fern is authored unrotated,
    // so this is its distance from rest.
    largest = std::max(largest, glm::angle(fern.localRotation));
  }
  EXPECT_GT(largest, glm::radians(2.f));
  t.stepSeconds(0.2);
  EXPECT_NEAR(glm::angle(fern.localRotation), 0.f, 1e-3f);  // settled after its 0.5 s
}

}  // namespace
