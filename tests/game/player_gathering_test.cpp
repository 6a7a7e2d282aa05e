// The whole chain with the real player: standing by a tree, the chop clip's
// hit event strikes the tree, its tokens fly into the player's inventory,
// the counters and the "+" text follow, the emptied tree runs the mission
// check and regrows after its respawn time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "buildings/upgrade_system.h"
#include "engine/time.h"
#include "gathering/interactable.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_hooks.h"
#include "player_fixture.h"

namespace {

using playertest::PlayerWorld;
using ::testing::ElementsAre;

// A tree of four pieces 1 unit beside the player: 2 wood per hit.
constexpr const char* kTree = R"(,
  {"name": "Texts", "components": [{"type": "FloatingTextSpawner",
     "floatingTextWithSpritePrefab": "FloatingTexts/FloatingTextWithSprite",
     "floatingTextPrefab": "FloatingTexts/FloatingText"}]},
  {"name": "Tree", "tag": "Tree", "layer": 9, "position": [1, 0, 0], "components": [
     {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.8, "height": 3, "center": [0, 1.5, 0]},
     {"type": "InventorySystem", "containers": [{"uniqueId": "TreeStock", "item": "Items/Wood", "amount": 5, "fullAmount": 5}]},
     {"type": "InteractableTree", "pieces": ["/Tree/P0", "/Tree/P1", "/Tree/P2", "/Tree/P3"],
      "collectibleSpawnerPrefab": "Collectibles/CollectibleSpawner", "colliderInteractable": "/Tree/Solid",
      "respawnTime": 8, "resourcesEveryHit": 2}],
   "children": [{"name": "P0", "position": [0, 0.5, 0]}, {"name": "P1", "position": [0, 1, 0]},
                {"name": "P2", "position": [0, 1.5, 0]}, {"name": "P3", "position": [0, 2, 0]},
                {"name": "Solid", "components": [{"type": "CapsuleCollider", "radius": 0.4, "height": 3}]}]})";

class PlayerGathering : public PlayerWorld {};

TEST_F(PlayerGathering, ChoppingATreeWithALevelTwoAxeFillsTheWoodSlotAndTheTreeRegrows) {
  std::vector<std::string> calls;
  auto counters = game::InventoryHooks::onCounterReport([&](const std::string& key, int value, bool add) {
    if (key.rfind("Wood", 0) == 0) calls.push_back(key + (add ? "+=" : "=") + std::to_string(value));
  });
  auto mission = game::InventoryHooks::onMissionCheck([&] { calls.push_back("mission"); });

  start({0.f, 0.f, 0.f}, false, {}, kTree);
  // Before the first swing reaches its hit moment.
  t->find("/Axe")->getComponent<game::UpgradeSystem>()->currentLevel = 2;
  auto* tree = t->find("Tree")->getComponent<game::InteractableTree>();
  const auto& stock = t->find("Tree")->getComponent<game::InventorySystem>()->containers.front();

  std::vector<double> strikes, arrivals;
  std::vector<int> held;
  std::vector<std::string> texts;
  int pieces = tree->piecesRemaining, wood = amountOf("PlayerWood");
  const double begin = eng::Time::time();
  while (eng::Time::time() < begin + 4.5) {
    t->step(1);
    if (tree->piecesRemaining != pieces) {
      pieces = tree->piecesRemaining;
      strikes.push_back(eng::Time::time());
    }
    if (amountOf("PlayerWood") != wood) {
      wood = amountOf("PlayerWood");
      arrivals.push_back(eng::Time::time());
      held.push_back(wood);
      for (game::FloatingText* ft : t->world().findObjectsOfType<game::FloatingText>())
        if (ft->text && ft->text->text.rfind("+", 0) == 0 && ft->transform().position().y < 1.05f)
          texts.push_back(ft->text->text);
    }
  }

  // One swing per 0.65 s chop cooldown (each start waits for the next step).
  ASSERT_EQ(strikes.size(), 4u);
  for (std::size_t i = 1; i < strikes.size(); ++i) {
    EXPECT_GE(strikes[i] - strikes[i - 1], 0.65 - 1e-6) << i;
    EXPECT_LT(strikes[i] - strikes[i - 1], 0.70) << i;
  }
  EXPECT_TRUE(tree->isEmpty());

  // Each strike throws one token of 2 x 2 wood; it reaches the player 0.35-0.8 s later.
  ASSERT_EQ(arrivals.size(), 4u);
  EXPECT_THAT(held, ElementsAre(4, 8, 12, 16));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_GE(arrivals[i] - strikes[i], 0.35) << i;
    EXPECT_LE(arrivals[i] - strikes[i], 0.84) << i;
  }
  EXPECT_EQ(stock.amount, 0);
  EXPECT_THAT(texts, ElementsAre("+4", "+4", "+4", "+4"));
  EXPECT_THAT(calls, ElementsAre("WoodCollect+=4", "WoodHave=4", "WoodCollect+=4", "WoodHave=8", "WoodCollect+=4",
                                 "WoodHave=12", "WoodCollect+=4", "WoodHave=16", "mission"));

  // 8 s after the first strike the tree regrows and the player, still by it,
  // chops again.
  while (eng::Time::time() < strikes.front() + 8.0 - 0.02) {
    t->step(1);
    ASSERT_TRUE(tree->isEmpty());
  }
  t->stepSeconds(2.0);
  EXPECT_FALSE(tree->isEmpty());
  EXPECT_LT(tree->piecesRemaining, 4);
  EXPECT_GT(amountOf("PlayerWood"), 16);
}

}  // namespace
