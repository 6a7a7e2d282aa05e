// Harvestable nodes: yields scaled by the striker's tool, one token per
// strike, the single respawn timer, emptying and regrowth; and the whole
// path from a strike to the striker's inventory with a stand-in collector
// (no player component) that strikes like the player does: on a cooldown
// while it stands in a node's trigger, scanning 1.2 units on the node layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/respawn_handler.h"
#include "core/tool_user.h"
#include "engine/model.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "gathering/interactable.h"
#include "inventory/collectible.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_hooks.h"
#include "inventory/inventory_system.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int kNodeLayer = 9;

// Stands in for the player: a tool owner that, while inside a "Tree" or
// "Mine" trigger and off cooldown, strikes every node within 1.2 units on
// the node layer at once, then waits `cooldown` seconds.
class StandInCollector : public eng::Component, public game::IToolUser {
 public:
  int axe = 2;
  int pickaxe = 0;
  float cooldown = 0.65f;
  bool striking = true;
  std::vector<double> strikeTimes;  // strikes that reached at least one node
  int pickaxePickups = 0;

  int toolLevel(game::ToolKind tool) const override { return tool == game::ToolKind::Axe ? axe : pickaxe; }
  glm::vec3 pickaxeSparkPosition() const override { return transform().position() + glm::vec3(0.f, 0.5f, 0.7f); }
  void OnPickUpPickaxe() override {
    pickaxe = 1;
    ++pickaxePickups;
  }

  void OnTriggerStay(const eng::TriggerInfo& other) override {
    if (!striking || eng::Time::time() < readyAt_) return;
    if (!other.compareTag("Tree") && !other.compareTag("Mine")) return;
    readyAt_ = eng::Time::time() + cooldown - 1e-6;
    strike();
  }

  void strike() {
    bool reached = false;
    for (eng::Collider* c : eng::physics::overlapSphere(transform().position(), 1.2f, 1 << kNodeLayer))
      if (auto* node = c->gameObject().getComponent<game::InteractableBase>()) {
        node->interact(&gameObject());
        reached = true;
      }
    if (reached) strikeTimes.push_back(eng::Time::time());
  }

 private:
  double readyAt_ = 0.0;
};

}  // namespace

ISLE_COMPONENT(StandInCollector, eng::Component) {
  t.field("axe", &StandInCollector::axe);
  t.field("pickaxe", &StandInCollector::pickaxe);
  t.field("striking", &StandInCollector::striking);
}

namespace {

using game::InteractableMine;
using game::InteractableObject;
using game::InteractableTree;
using game::InventorySystem;

// A node of four pieces at the origin and a collector 1 unit beside it. The
// collector's inventory slot id contains "Player", so its transfers report
// counters like the player's.
std::string nodeScene(const std::string& kind, const std::string& tag, const std::string& item, int perHit, int stock,
                      float respawn, bool striking) {
  return R"json({"objects": [
  {"name": "Texts", "components": [{"type": "FloatingTextSpawner",
     "floatingTextWithSpritePrefab": "FloatingTexts/FloatingTextWithSprite",
     "floatingTextPrefab": "FloatingTexts/FloatingText"}]},
  {"name": "Node", "tag": ")json" +
         tag + R"json(", "layer": 9, "components": [
     {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.8, "height": 3, "center": [0, 1.5, 0]},
     {"type": "InventorySystem", "containers": [{"uniqueId": "NodeStock", "item": "Items/)json" +
         item + R"json(", "amount": )json" + std::to_string(stock) + R"json(, "fullAmount": )json" +
         std::to_string(stock) + R"json(}]},
     {"type": ")json" +
         kind +
         R"json(", "pieces": ["/Node/P0", "/Node/P1", "/Node/P2", "/Node/P3"],
      "collectibleSpawnerPrefab": "Collectibles/CollectibleSpawner", "colliderInteractable": "/Node/Solid",
      "decalPrefab": "Gathering/WoodChips",
      "respawnTime": )json" +
         std::to_string(respawn) + R"json(, "resourcesEveryHit": )json" + std::to_string(perHit) + R"json(}],
   "children": [{"name": "P0", "position": [0, 0.5, 0]}, {"name": "P1", "position": [0, 1, 0]},
                {"name": "P2", "position": [0, 1.5, 0]}, {"name": "P3", "position": [0, 2, 0]},
                {"name": "Solid", "components": [{"type": "CapsuleCollider", "radius": 0.4, "height": 3}]}]},
  {"name": "Player", "position": [1, 0, 0], "components": [
     {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
     {"type": "SphereCollider", "radius": 0.4, "center": [0, 0.5, 0]},
     {"type": "InventorySystem", "containers": [{"uniqueId": "Player)json" +
         item + R"json(", "item": "Items/)json" + item + R"json(", "amount": 0}]},
     {"type": "StandInCollector", "striking": )json" +
         (striking ? "true" : "false") + R"json(}]}]})json";
}

class Nodes : public ::testing::Test {
 protected:
  void build(const std::string& kind, const std::string& tag, const std::string& item, int perHit, int stock,
             float respawn, bool striking) {
    t.load(nodeScene(kind, tag, item, perHit, stock, respawn, striking));
    t.step(1);
    node = t.find("Node");
    collector = t.find("Player")->getComponent<StandInCollector>();
    bag = t.find("Player")->getComponent<InventorySystem>();
    nodeStock = node->getComponent<InventorySystem>();
  }
  int held() const { return bag->containers.front().amount; }
  std::vector<glm::vec3> decalsAt() {
    std::vector<glm::vec3> out;
    for (auto* e : t.world().findObjectsOfType<eng::ParticleSystem>()) out.push_back(e->transform().position());
    return out;
  }
  const game::InventoryItemContainer& stock() const { return nodeStock->containers.front(); }
  bool pieceOn(int i) {
    return node->getComponent<game::InteractableBase>()->pieces[static_cast<std::size_t>(i)]->activeSelf();
  }
  std::vector<bool> piecesOn() { return {pieceOn(0), pieceOn(1), pieceOn(2), pieceOn(3)}; }
  std::size_t timers() { return t.world().findObjectsOfType<game::RespawnHandler>(true).size(); }
  eng::GameObject* solid() { return node->getComponent<game::InteractableBase>()->colliderInteractable.get(); }
  glm::vec3 triggerCenter() const { return node->getComponent<eng::CapsuleCollider>()->center; }
  double now() { return eng::Time::time(); }

  isletest::TestWorld t;
  eng::GameObject* node = nullptr;
  StandInCollector* collector = nullptr;
  InventorySystem* bag = nullptr;
  InventorySystem* nodeStock = nullptr;
};

// ---- strikes, yields and the timer -------------------------------------------------

TEST_F(Nodes, YieldScalesWithTheToolAndAFullHarvestHandsOutTheRaisedStock) {
  build("InteractableTree", "Tree", "Wood", 2, 10, 60.f, false);
  collector->axe = 3;
  collector->strike();
  EXPECT_THAT(decalsAt(), ElementsAre(glm::vec3(0.f)));  // a tree's effect sits at the tree
  // 4 pieces x 2 x level 3: amount and capacity raised at the first strike.
  EXPECT_EQ(stock().amount, 24);
  EXPECT_EQ(stock().fullAmount, 24);
  EXPECT_EQ(node->getComponent<InteractableTree>()->piecesRemaining, 3);
  t.step(1);
  auto tokens = t.world().findObjectsOfType<game::CollectibleScript>();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens.front()->itemValue, 6);
  EXPECT_EQ(tokens.front()->owner.get(), &collector->gameObject());
  EXPECT_EQ(timers(), 1u);

  for (int i = 0; i < 3; ++i) {
    t.stepSeconds(0.3);
    collector->strike();
  }
  EXPECT_EQ(timers(), 1u);  // only the strike on the full node starts one
  EXPECT_EQ(node->getComponent<InteractableTree>()->piecesRemaining, 0);
  t.stepSeconds(1.0);
  EXPECT_EQ(held(), 24);
  EXPECT_EQ(stock().amount, 0);
  EXPECT_THAT(piecesOn(), ElementsAre(false, false, false, false));
  // Empty: out of reach of the trigger test and the scan; a fifth strike finds nothing.
  EXPECT_EQ(triggerCenter(), glm::vec3(0.f, 1000.f, 0.f));
  collector->strike();
  EXPECT_EQ(collector->strikeTimes.size(), 4u);
  t.stepSeconds(3.0);
  EXPECT_THAT(decalsAt(), IsEmpty());  // effect copies do not pile up
  // A tree keeps its solid collider while empty.
  EXPECT_TRUE(solid()->activeSelf());
}

TEST_F(Nodes, AToolUpgradeMidHarvestRaisesTheStockToTheNewTotal) {
  build("InteractableTree", "Tree", "Wood", 2, 0, 60.f, false);
  collector->axe = 1;
  collector->strike();
  EXPECT_EQ(stock().fullAmount, 8);
  t.stepSeconds(1.0);
  EXPECT_EQ(held(), 2);
  EXPECT_EQ(stock().amount, 6);

  collector->axe = 2;
  collector->strike();
  EXPECT_EQ(stock().amount, 16);  // refilled to a full harvest at level 2
  EXPECT_EQ(stock().fullAmount, 16);
  t.stepSeconds(1.0);
  EXPECT_EQ(held(), 6);

  // Back at level 1 the capacity does not shrink.
  collector->axe = 1;
  collector->strike();
  EXPECT_EQ(stock().fullAmount, 16);
  EXPECT_EQ(stock().amount, 12);
}

TEST_F(Nodes, AnEmptyMineDropsItsSolidColliderUntilItRegrows) {
  build("InteractableMine", "Mine", "Stone", 1, 0, 5.f, false);
  collector->pickaxe = 2;
  for (int i = 0; i < 4; ++i) {
    collector->strike();
    if (i == 0) {
      // A mine's effect sits at the striker's pickaxe spark point.
      EXPECT_THAT(decalsAt(), ElementsAre(collector->pickaxeSparkPosition()));
    }
    if (i < 3) {
      EXPECT_TRUE(solid()->activeSelf()) << i;
    }
    t.stepSeconds(0.3);
  }
  EXPECT_EQ(stock().fullAmount, 8);
  EXPECT_FALSE(solid()->activeSelf());
  t.stepSeconds(1.0);
  EXPECT_EQ(held(), 8);

  t.stepSeconds(5.0 - 2.2 + 0.5);  // the timer ran out; regrowth takes 0.4 s
  EXPECT_TRUE(solid()->activeSelf());
  EXPECT_EQ(stock().amount, 8);
  EXPECT_EQ(triggerCenter(), glm::vec3(0.f, 1.5f, 0.f));
}

TEST_F(Nodes, RegrowthRestoresPiecesInOrderThenMakesTheNodeReachable) {
  build("InteractableTree", "Tree", "Wood", 1, 0, 3.f, false);
  eng::Transform& top = node->getComponent<InteractableTree>()->pieces[3]->transform();
  const glm::vec3 authored = top.localScale;
  collector->strike();  // full -> timer of 3 s
  t.stepSeconds(0.5);
  EXPECT_FALSE(pieceOn(3));
  for (int i = 0; i < 3; ++i) collector->strike();
  ASSERT_EQ(triggerCenter(), glm::vec3(0.f, 1000.f, 0.f));

  // Step to the moment the timer raises its event.
  while (timers() > 0 && now() < 10.0) t.step(1);
  ASSERT_LT(now(), 10.0);
  std::vector<std::vector<bool>> seen;
  std::vector<glm::vec3> centers;
  for (int f = 0; f < 30; ++f) {
    if (seen.empty() || seen.back() != piecesOn()) {
      seen.push_back(piecesOn());
      centers.push_back(triggerCenter());
    }
    t.step(1);
  }
  // One piece every 0.1 s, in list order; reachable only with all four back.
  EXPECT_THAT(seen,
              ElementsAre(std::vector<bool>{true, false, false, false}, std::vector<bool>{true, true, false, false},
                          std::vector<bool>{true, true, true, false}, std::vector<bool>{true, true, true, true}));
  for (const glm::vec3& c : centers) EXPECT_EQ(c, glm::vec3(0.f, 1000.f, 0.f));
  EXPECT_EQ(triggerCenter(), glm::vec3(0.f, 1.5f, 0.f));
  EXPECT_EQ(node->getComponent<InteractableTree>()->piecesRemaining, 4);
  EXPECT_NEAR(top.localScale.x, authored.x, 1e-4f);
}

TEST_F(Nodes, ATimerRunningOutOnAPartlyHarvestedNodeRefillsIt) {
  build("InteractableTree", "Tree", "Wood", 1, 0, 2.f, false);
  collector->strike();
  collector->strike();
  t.stepSeconds(1.0);
  EXPECT_EQ(stock().amount, 4 * 2 - 2 * 2);
  t.stepSeconds(1.6);
  EXPECT_EQ(stock().amount, 8);
  EXPECT_THAT(piecesOn(), ElementsAre(true, true, true, true));
  EXPECT_EQ(timers(), 0u);
  // The next strike on the full node starts a new timer.
  collector->strike();
  EXPECT_EQ(timers(), 1u);
}

TEST_F(Nodes, ANodeWithoutAStockIsReportedAndIgnoresStrikes) {
  t.load(R"json({"objects": [
    {"name": "Bare", "layer": 9, "components": [
       {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.8},
       {"type": "InteractableTree", "pieces": ["/Bare/P0", "/Bare/P1"],
        "collectibleSpawnerPrefab": "Collectibles/CollectibleSpawner"}],
     "children": [{"name": "P0"}, {"name": "P1"}]},
    {"name": "Striker", "components": [{"type": "StandInCollector", "striking": false}]}]})json");
  t.step(1);
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error),
              ElementsAre("InteractableTree 'Bare': needs an InventorySystem with at least one slot on its object"));
  auto* tree = t.find("Bare")->getComponent<InteractableTree>();
  tree->interact(t.find("Striker"));
  EXPECT_EQ(tree->piecesRemaining, 2);
  t.step(2);
  EXPECT_THAT(t.world().findObjectsOfType<game::CollectibleSpawner>(true), IsEmpty());
}

// ---- the stand-alone node ------------------------------------------------------------

TEST(StandAloneNode, EachEventHitThrowsAPlainSpawnerCopyAndRegrowsTwentySecondsAfterTheLast) {
  isletest::TestWorld t;
  t.load(R"json({"objects": [
    {"name": "Stump", "position": [2, 0, 3], "components": [
       {"type": "CapsuleCollider", "isTrigger": true, "center": [0, 1, 0]},
       {"type": "InteractableObject", "pieces": ["/Stump/A", "/Stump/B", "/Stump/C"],
        "collectibleSpawnerPrefab": "Collectibles/CollectibleSpawner", "decalPrefab": "Gathering/WoodChips"}],
     "children": [{"name": "A"}, {"name": "B"}, {"name": "C"}]}]})json");
  t.step(1);
  auto* stump = t.find("Stump")->getComponent<InteractableObject>();
  auto spawners = [&] { return t.world().findObjectsOfType<game::CollectibleSpawner>(true).size(); };
  auto decals = [&] { return t.world().findObjectsOfType<eng::ParticleSystem>(true).size(); };

  stump->CutTree();
  EXPECT_EQ(spawners(), 1u);
  EXPECT_EQ(decals(), 1u);
  stump->HitMine();  // no decal
  EXPECT_EQ(spawners(), 2u);
  EXPECT_EQ(decals(), 1u);
  EXPECT_EQ(stump->piecesRemaining, 1);
  auto* capsule = t.find("Stump")->getComponent<eng::CapsuleCollider>();
  EXPECT_EQ(capsule->center, glm::vec3(0.f, 1.f, 0.f));
  stump->CutTree();
  EXPECT_EQ(stump->piecesRemaining, 0);
  EXPECT_EQ(capsule->center, glm::vec3(0.f, 1000.f, 0.f));
  stump->CutTree();  // nothing left to cut while it waits
  EXPECT_EQ(spawners(), 3u);

  t.stepSeconds(19.9);
  EXPECT_FALSE(stump->pieces[0]->activeSelf());
  t.stepSeconds(0.5);
  EXPECT_EQ(stump->piecesRemaining, 3);
  EXPECT_TRUE(t.find("/Stump/C") != nullptr);
  EXPECT_EQ(capsule->center, glm::vec3(0.f, 1.f, 0.f));
}

// ---- from strike to inventory ------------------------------------------------------------

TEST_F(Nodes, ChainFromStrikesOnATreeToTheCollectorsInventory) {
  std::vector<std::string> calls;
  auto counters = game::InventoryHooks::onCounterReport([&](const std::string& key, int value, bool add) {
    calls.push_back(key + (add ? "+=" : "=") + std::to_string(value));
  });
  auto mission = game::InventoryHooks::onMissionCheck([&] { calls.push_back("mission"); });

  // resourcesEveryHit 2, axe level 2: each strike throws one token worth 4.
  build("InteractableTree", "Tree", "Wood", 2, 5, 8.f, true);
  const double start = now();
  std::vector<double> arrivals;
  std::vector<int> heldAtArrival;
  std::vector<std::string> texts;
  std::vector<std::size_t> callsAtArrival;
  eng::ObjRef firstText;
  float firstTextY = 0.f;
  int last = held();
  while (now() < start + 4.0) {
    t.step(1);
    if (held() != last) {
      arrivals.push_back(now());
      heldAtArrival.push_back(held());
      callsAtArrival.push_back(calls.size());
      last = held();
      // The text made by this arrival is the one still where it was created.
      for (game::FloatingText* ft : t.world().findObjectsOfType<game::FloatingText>())
        if (ft->transform().position().y == 1.f) {
          texts.push_back(ft->text->text);
          if (arrivals.size() == 1) {
            firstText = &ft->gameObject();
            firstTextY = ft->transform().position().y;
          }
        }
    }
    if (firstText && firstTextY == 1.f && now() >= arrivals.front() + 0.5)
      firstTextY = firstText->transform().position().y;
  }

  // Four strikes, one per cooldown, then the emptied tree is out of reach.
  ASSERT_EQ(collector->strikeTimes.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_NEAR(collector->strikeTimes[i] - collector->strikeTimes[i - 1], 0.66, 0.011) << i;
  EXPECT_EQ(stock().fullAmount, 16);

  // Each token arrives 0.5 to 0.8 s after its strike (a 0.01 s throw delay,
  // 0.35-0.65 s of tumbling, a 0.15 s flight) and adds 4.
  ASSERT_EQ(arrivals.size(), 4u);
  EXPECT_THAT(heldAtArrival, ElementsAre(4, 8, 12, 16));
  for (std::size_t i = 0; i < 4; ++i) {
    const double delay = arrivals[i] - collector->strikeTimes[i];
    EXPECT_GE(delay, 0.5) << i;
    EXPECT_LE(delay, 0.84) << i;
  }
  EXPECT_EQ(stock().amount, 0);

  // Counters follow every arrival; the mission hook runs once, when the tree's stock empties.
  EXPECT_THAT(calls, ElementsAre("WoodCollect+=4", "WoodHave=4", "WoodCollect+=4", "WoodHave=8", "WoodCollect+=4",
                                 "WoodHave=12", "WoodCollect+=4", "WoodHave=16", "mission"));
  EXPECT_EQ(callsAtArrival.back(), calls.size());

  // A "+4" text rose over the collector (the first one has faded and gone by now).
  EXPECT_THAT(texts, ElementsAre("+4", "+4", "+4", "+4"));
  EXPECT_NEAR(firstTextY, 1.f + 0.75f, 0.1f);  // half-way up its 1.5-unit rise
  EXPECT_FALSE(firstText);                     // faded and removed itself

  // The respawn timer started at the first strike runs 8 s; the tree regrows
  // and the collector, still standing there, strikes again.
  while (now() < collector->strikeTimes.front() + 8.0 - 0.02) {
    t.step(1);
    ASSERT_EQ(collector->strikeTimes.size(), 4u);
  }
  t.stepSeconds(1.0);
  EXPECT_EQ(collector->strikeTimes.size(), 5u);
  EXPECT_GE(collector->strikeTimes.back(), collector->strikeTimes.front() + 8.0 + 0.3);
  EXPECT_EQ(stock().fullAmount, 16);
}

TEST_F(Nodes, TheFloatingTextOfATokenRisesFromAboveTheCollector) {
  build("InteractableTree", "Tree", "Wood", 1, 0, 60.f, false);
  collector->strike();
  game::FloatingText* ft = nullptr;
  for (int f = 0; f < 60 && !ft; ++f) {
    t.step(1);
    auto all = t.world().findObjectsOfType<game::FloatingText>();
    if (!all.empty()) ft = all.front();
  }
  ASSERT_NE(ft, nullptr);
  EXPECT_EQ(ft->text->text, "+2");
  EXPECT_EQ(ft->sprRenderer->sprite, "icons/Wood_hd");
  const float y0 = ft->transform().position().y;
  EXPECT_FLOAT_EQ(y0, 1.f);  // collector at y 0 + offset 1
  t.stepSeconds(0.5);
  EXPECT_NEAR(ft->transform().position().y, y0 + 0.75f, 0.05f);
}

}  // namespace

// ---- the authored templates ----------------------------------------------------------------

namespace {

struct AuthoredNode {
  const char* tmpl;
  const char* tag;
  const char* item;
  int axe, pickaxe;
  int expected;  // pieces x resourcesEveryHit x level
};

class AuthoredNodes : public ::testing::TestWithParam<AuthoredNode> {};

TEST_P(AuthoredNodes, AStandInCollectorNextToItHarvestsItCompletely) {
  const AuthoredNode& c = GetParam();
  isletest::TestWorld t;
  t.load(std::string(R"json({"objects": [
    {"name": "Node", "template": ")json") +
         c.tmpl + R"json("},
    {"name": "Player", "position": [1.2, 0, 0], "components": [
       {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
       {"type": "SphereCollider", "radius": 0.4, "center": [0, 0.5, 0]},
       {"type": "InventorySystem", "containers": [{"uniqueId": "PlayerHeld", "item": "Items/)json" +
         c.item +
         R"json(", "amount": 0}]},
       {"type": "StandInCollector", "axe": )json" +
         std::to_string(c.axe) + R"json(, "pickaxe": )json" + std::to_string(c.pickaxe) + "}]}]}");
  eng::GameObject* node = t.find("Node");
  EXPECT_EQ(node->tag, c.tag);
  EXPECT_EQ(node->layer, kNodeLayer);
  t.stepSeconds(6.0);
  auto* base = node->getComponent<game::InteractableBase>();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->piecesRemaining, 0);
  EXPECT_EQ(t.find("Player")->getComponent<InventorySystem>()->containers.front().amount, c.expected);
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Templates, AuthoredNodes,
                         ::testing::Values(AuthoredNode{"Gathering/Tree", "Tree", "Wood", 1, 0, 4},
                                           AuthoredNode{"Gathering/Tree", "Tree", "Wood", 3, 0, 12},
                                           AuthoredNode{"Gathering/Rock", "Mine", "Stone", 1, 2, 8}));

}  // namespace
