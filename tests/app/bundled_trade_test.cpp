// The bundled village's trade, played: the player knocks the lock off the
// merchant's cage, builds the village gate, watches the merchant reach its
// stand, buys a bundle there, fills an order at the board and skips the
// cooldown with a rewarded ad from the stand-in ad network. Steering is the
// gamepad stick; presses go through the interface's hit test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "buildings/building.h"
#include "buildings/doors.h"
#include "core/world_names.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "player/player.h"
#include "sdk/vorn_core.h"
#include "testing/island.h"
#include "trade/merchant.h"
#include "trade/order_board.h"

namespace {

using game::Merchant;

class BundledTrade : public isletest::IslandTest {
 protected:
  void TearDown() override {
    eng::Input::get().setGamepadStick({0.f, 0.f});
    isletest::IslandTest::TearDown();
  }

  // A returning player at `at` holding what the store says.
  void openAt(glm::vec3 at) {
    ASSERT_NO_FATAL_FAILURE(open(at, 3));
    merchant = t.find("/Trade/Merchant")->getComponent<Merchant>();
  }
  glm::vec3 at() const { return player->transform().position(); }

  // Steers with the gamepad stick toward `to` until within `near` of it. The
  // camera looks from +z toward -z: stick up walks to -z, right to -x.
  bool walkTo(glm::vec2 to, double seconds, float near = 0.5f) {
    for (double spent = 0.0; spent < seconds; spent += t.frameTime()) {
      const glm::vec2 d = to - glm::vec2(at().x, at().z);
      if (glm::length(d) < near) {
        eng::Input::get().setGamepadStick({0.f, 0.f});
        t.step(1);
        return true;
      }
      const glm::vec2 dir = glm::normalize(d);
      eng::Input::get().setGamepadStick({-dir.x, -dir.y});
      t.step(1);
    }
    eng::Input::get().setGamepadStick({0.f, 0.f});
    return false;
  }
  template <class Fn>
  bool stepUntil(Fn done, double seconds) {
    for (double spent = 0.0; spent < seconds; spent += t.frameTime()) {
      if (done()) return true;
      t.step(1);
    }
    return done();
  }
  // Presses the interface at the middle of the object's rectangle, as a
  // finger would: whatever the hit test finds there gets the press.
  bool press(const std::string& path) {
    eng::GameObject* o = t.find(path);
    if (!o) return false;
    const eng::Rect r = o->getComponent<eng::RectTransform>()->screenRect();
    return eng::ui::click(t.world(), (r.min + r.max) * 0.5f);
  }
  float panelY(const char* path) {
    return t.find(std::string("/Trade/TradeCanvas/") + path)->getComponent<eng::RectTransform>()->anchoredPosition.y;
  }

  Merchant* merchant = nullptr;
};

TEST_F(BundledTrade, FreeTheMerchantBuildTheGateBuyABundleFillAnOrderAndSkipItsCooldown) {
  t.prefs().setInt("PlayerWood", 50);
  t.prefs().setInt("PlayerPlank", 6);
  t.prefs().setInt("PlayerFish", 3);
  openAt({18.4f, 0.906f, 66.f});
  ASSERT_NE(merchant, nullptr);
  EXPECT_EQ(merchant->state(), 0);
  EXPECT_FALSE(t.find("/Trade/MerchantStall/StandVolume"));

  // Up to the cage door: standing by the lock, the player knocks it apart.
  ASSERT_TRUE(walkTo({18.4f, 62.7f}, 10.0, 0.3f)) << ::testing::PrintToString(at());
  ASSERT_TRUE(stepUntil([&] { return merchant->state() >= Merchant::kWalkingToGate; }, 10.0))
      << ::testing::PrintToString(at()) << " "
      << t.find("/Trade/MerchantCage/CageDoor")->getComponent<game::LockDoor>()->hitCount;
  EXPECT_EQ(t.prefs().getInt("Door_MerchantCage"), 1);

  // Round the cage's front to the gate site beside the gate, and build it.
  ASSERT_TRUE(walkTo({21.5f, 66.f}, 10.0));
  ASSERT_TRUE(walkTo({19.85f, 75.25f}, 15.0, 0.4f));
  eng::GameObject* gate = t.find("/VillageGate");
  ASSERT_NE(gate, nullptr);
  auto* site = gate->getComponent<game::Building>();
  ASSERT_TRUE(stepUntil([&] { return site->isBuilt; }, 15.0));
  EXPECT_EQ(held("PlayerWood"), 30);
  EXPECT_EQ(held("PlayerPlank"), 0);
  EXPECT_EQ(t.prefs().getInt("Building_VillageGate"), 1);

  // The merchant cheers, waits for the door, then walks to its stand.
  ASSERT_TRUE(stepUntil([&] { return merchant->state() == Merchant::kAtStand; }, 30.0));
  ASSERT_TRUE(stepUntil(
      [&] {
        return !merchant->walkingToStand() &&
               glm::distance(merchant->transform().position(), merchant->standPosition()) < 0.01f;
      },
      40.0))
      << ::testing::PrintToString(merchant->transform().position());
  ASSERT_NE(t.find("/Trade/MerchantStall/StandVolume"), nullptr);

  // At the stand the panel slides in; a press on the first offer buys it.
  ASSERT_TRUE(walkTo({32.35f, 107.66f}, 20.0, 0.4f));
  t.stepSeconds(0.6);
  EXPECT_FLOAT_EQ(panelY("Shop"), -1370.f);
  ASSERT_TRUE(press("/Trade/TradeCanvas/Shop/Rows/Offer0/Buy"));
  EXPECT_EQ(held("PlayerWood"), 18);
  EXPECT_EQ(held("PlayerPlank"), 3);
  EXPECT_EQ(t.prefs().getInt("finishedPurchases"), 1);

  // Walking off slides it away; at the order board the orders slide in.
  eng::GameObject* boardVolume = t.find("/Trade/OrderBoard/BoardVolume");
  ASSERT_NE(boardVolume, nullptr);
  const glm::vec3 board = boardVolume->transform().position();
  ASSERT_TRUE(walkTo({board.x, board.z}, 30.0, 0.4f));
  EXPECT_FLOAT_EQ(panelY("Shop"), 2500.f);
  t.stepSeconds(0.6);
  EXPECT_FLOAT_EQ(panelY("Orders"), -1370.f);
  // The first order asks 10 wood for 1 gold.
  ASSERT_TRUE(press("/Trade/TradeCanvas/Orders/Slots/Slot0/Buy"));
  EXPECT_EQ(held("PlayerWood"), 8);
  EXPECT_EQ(held("PlayerGold"), 1);
  EXPECT_EQ(t.prefs().getInt("OrderCompleteCount"), 1);
  ASSERT_NE(t.find("/Trade/TradeCanvas/Orders/Slots/Slot0/Timer"), nullptr);

  // The skip button on the cooldown asks the ad network for a rewarded ad.
  ASSERT_TRUE(stepUntil([] { return vorn::VornCore::AdManager().IsRewardedAvailable(); }, 20.0));
  ASSERT_TRUE(press("/Trade/TradeCanvas/Orders/Slots/Slot0/Timer/Skip"));
  ASSERT_TRUE(stepUntil([&] { return t.prefs().getInt("OrderSkipCount") == 1; }, 20.0));
  EXPECT_FALSE(t.prefs().hasKey("offerItemTimer_0"));
  EXPECT_NE(t.find("/Trade/TradeCanvas/Orders/Slots/Slot0/Buy"), nullptr);
  EXPECT_GE(t.prefs().getInt("offerPossibility_0", -1), 0);
}

TEST_F(BundledTrade, AReturningMerchantStandsAtItsStandWithItsShopOpen) {
  t.prefs().setInt(Merchant::kStateKey, Merchant::kAtStand);
  openAt({32.35f, 0.906f, 110.f});
  ASSERT_NE(merchant, nullptr);
  EXPECT_LT(glm::distance(merchant->transform().position(), merchant->standPosition()), 1e-3f);
  EXPECT_NE(t.find("/Trade/MerchantStall/StandVolume"), nullptr);
  EXPECT_NE(t.find("/Trade/MerchantChest/ChestVolume"), nullptr);
}

// The merchant's walk is fixed; the village is built around it. Every
// stretch, from the opened cage to the stand, keeps clear of solid volumes
// and of every building but the gate it walks through; and what the trade
// placed stands on the village ground.
TEST_F(BundledTrade, TheMerchantsWayThroughTheVillageIsClearAndTheTradeStandsOnTheGround) {
  t.prefs().setInt("Door_MerchantCage", 1);
  openAt({27.f, -0.4f, 118.f});
  ASSERT_NE(merchant, nullptr);
  t.step(2);  // the opened cage's blocker goes at the end of a frame
  const glm::vec3 way[] = {merchant->transform().position(),
                           Merchant::kGatePointA,
                           merchant->waitingPosition(),
                           Merchant::kGatePointB,
                           Merchant::kTurnPointC,
                           merchant->standPosition()};
  const int solid = ~(game::Layer::maskOf(game::Layer::Ground) | game::Layer::maskOf(game::Layer::Lake) |
                      game::Layer::maskOf(game::Layer::Sea));
  std::vector<const eng::GameObject*> buildings;
  for (const game::Building* b : t.world().findObjectsOfType<game::Building>(true))
    if (b->gameObject().name != "VillageGate") buildings.push_back(&b->gameObject());
  for (std::size_t leg = 0; leg + 1 < std::size(way); ++leg) {
    const glm::vec3 from = way[leg], to = way[leg + 1];
    const int samples = static_cast<int>(glm::distance(from, to) / 0.25f) + 1;
    for (int i = 0; i <= samples; ++i) {
      const glm::vec3 p =
          glm::mix(from, to, static_cast<float>(i) / static_cast<float>(samples)) + glm::vec3(0.f, 0.9f, 0.f);
      for (eng::Collider* c : eng::physics::overlapSphere(p, 0.35f, solid, eng::QueryTriggers::Ignore))
        ADD_FAILURE() << "stretch " << leg << " at " << ::testing::PrintToString(p) << " runs into "
                      << c->gameObject().path();
      for (const eng::GameObject* b : buildings) {
        const glm::vec3 d = b->transform().position() - p;
        EXPECT_GT(glm::length(glm::vec2(d.x, d.z)), 3.f) << "stretch " << leg << " passes through " << b->path();
      }
    }
  }
  for (const char* path : {"/Trade/Merchant", "/Trade/MerchantCage", "/VillageGate", "/Trade/MerchantStall",
                           "/Trade/MerchantChest", "/Trade/OrderBoard"}) {
    eng::GameObject* o = t.find(path);
    ASSERT_NE(o, nullptr) << path;
    const glm::vec3 p = o->transform().position();
    auto hit = eng::physics::sphereCastDown(p + glm::vec3(0.f, 30.f, 0.f), 0.05f, 40.f,
                                            game::Layer::maskOf(game::Layer::Ground), eng::QueryTriggers::Ignore);
    ASSERT_TRUE(hit) << path;
    EXPECT_NEAR(hit->point.y, p.y, 0.05f) << path;
  }
}

}  // namespace
