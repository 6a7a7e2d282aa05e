// The bundled island's gathering side: its floating-text spawner, its
// backpack display with the four category groups, and nodes on the node
// layer that a strike can reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "gathering/interactable.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_ui.h"
#include "inventory/new_resource_popup.h"
#include "player/player.h"
#include "testing/island.h"

namespace {

class BundledGathering : public isletest::IslandTest {
 protected:
  void SetUp() override {
    IslandTest::SetUp();
    open();
  }
};

TEST_F(BundledGathering, TheBackpackShowsAFirstItemInItsGroupAndAnnouncesIt) {
  auto* backpack = t.world().findIncludingInactive("Backpack")->getComponent<game::InventoryUI>();
  ASSERT_NE(backpack, nullptr);
  ASSERT_EQ(backpack->groups.size(), 4u);
  ASSERT_NE(game::FloatingTextSpawner::instance(), nullptr);

  // An inventory shown by the backpack, as the player's is.
  eng::GameObject* bag = t.world().createObject("StandInBag");
  auto* inv = bag->addComponent<game::InventorySystem>();
  inv->inventoryUI = backpack;
  inv->isSaved = true;
  const auto* stone = eng::Resources::load<game::InventoryItem>("Items/Stone");
  inv->containers.push_back({.uniqueId = "StandInPlayerStone", .item = stone, .amount = 0});
  t.step(1);
  t.prefs().deleteKey(stone->firstUsedKey());

  inv->addInventory(stone, 3);
  game::InventoryItemUI* row = backpack->findRow(stone);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->gameObject().parent(), &backpack->groups[static_cast<std::size_t>(stone->categoryId)]->gameObject());
  EXPECT_EQ(row->valueText->text, "3");
  EXPECT_TRUE(backpack->gameObject().activeInHierarchy());
  ASSERT_FALSE(game::NewResourcePopup::queueList().empty());
  EXPECT_EQ(game::NewResourcePopup::queueList().back()->messageText->text, stone->title + " 被发现");
}

TEST_F(BundledGathering, TreesAndRocksStandOnTheNodeLayerWithTheirStock) {
  int trees = 0, rocks = 0, asleep = 0;
  for (auto* node : t.world().findObjectsOfType<game::InteractableBase>(true)) {
    SCOPED_TRACE(node->name());
    EXPECT_EQ(node->gameObject().layer, 9);
    EXPECT_GE(node->pieces.size(), 2u);
    auto* stock = node->gameObject().getComponent<game::InventorySystem>();
    ASSERT_NE(stock, nullptr);
    ASSERT_FALSE(stock->containers.empty());
    EXPECT_NE(stock->containers.front().item, nullptr);
    if (node->gameObject().tag == "Tree") ++trees;
    if (node->gameObject().tag == "Mine") ++rocks;
    // A strike scan from a step beside it finds it (nodes of a biome not
    // yet entered have no volumes until it is switched on).
    if (!node->gameObject().activeInHierarchy()) {
      ++asleep;
      continue;
    }
    const glm::vec3 at = node->transform().position() + glm::vec3(1.5f, 0.f, 0.f);
    bool found = false;
    for (eng::Collider* c : eng::physics::overlapSphere(at, 1.2f, 1 << 9))
      found |= &c->gameObject() == &node->gameObject();
    EXPECT_TRUE(found);
  }
  EXPECT_GE(trees, 3);
  EXPECT_GE(rocks, 3);
  EXPECT_GE(asleep, 3);  // the mineshaft's ore and gold rocks
}

TEST_F(BundledGathering, ThePlayerWalkingIntoABerryBushGetsItsFiberAndTheBushWaitsToComeBack) {
  eng::GameObject* bush = t.world().findIncludingInactive("BerryBush1");
  ASSERT_NE(bush, nullptr);
  const auto* fiber = eng::Resources::load<game::InventoryItem>("Items/Fiber");
  const int before = bag->findByName(fiber)->amount;
  moveTo(bush->transform().position());
  t.stepSeconds(1.5);
  EXPECT_EQ(bag->findByName(fiber)->amount, before + 2);
  EXPECT_EQ(bush->getComponent<eng::CapsuleCollider>()->center, glm::vec3(0.f, 1000.f, 0.f));
}

// A returning game whose pickaxe was upgraded keeps it: the pickup lying
// in the world reads the stored level, whatever order the objects start in.
TEST(BundledReturningGame, KeepsAnUpgradedPickaxeAndRemovesThePickupAtStart) {
  vorn::ConsentInitializer::setScriptedAnswer(true);
  isletest::TestWorld t;
  t.prefs().setInt("Upgrade_Pickaxe", 2);
  ASSERT_TRUE(t.world().loadScene(eng::Resources::contentDir() + "/scenes/island.json"))
      << ::testing::PrintToString(t.logTexts());
  t.step(2);
  EXPECT_EQ(t.world().findIncludingInactive("PickaxePickup"), nullptr);
  auto* player = t.find("Player")->getComponent<game::Player>();
  EXPECT_EQ(player->toolLevel(game::ToolKind::Pickaxe), 2);
  // Taking a pickaxe again never lowers the one already held.
  player->OnPickUpPickaxe();
  EXPECT_EQ(player->toolLevel(game::ToolKind::Pickaxe), 2);
  EXPECT_EQ(t.prefs().getInt("Upgrade_Pickaxe", 0), 2);
  vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
}

}  // namespace
