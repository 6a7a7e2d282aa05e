// Fishing in a scene: the spot starts the authored fishing clip, whose events
// take out and throw the net; the catch lands 4.5 s after the throw, and
// walking out cancels it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/respawn_handler.h"
#include "engine/tween.h"
#include "inventory/floating_text.h"
#include "player/fishing_spot.h"
#include "player_fixture.h"

namespace {

using playertest::PlayerWorld;

// A spot at (0, 0, 5) with one catch in stock, its school 2 units further.
constexpr const char* kSpot = R"(,
  {"name": "FloatingTexts", "components": [{"type": "FloatingTextSpawner",
     "floatingTextWithSpritePrefab": "FloatingTexts/FloatingTextWithSprite"}]},
  {"name": "Timers"},
  {"name": "Fishing", "components": [{"type": "InventorySystem", "containers": [
     {"uniqueId": "SpotStock", "item": "Items/Fish", "amount": 1, "fullAmount": 1}]}],
   "children": [
    {"name": "Spot", "position": [0, 0, 5], "components": [
       {"type": "CapsuleCollider", "isTrigger": true, "radius": 1.5, "height": 3},
       {"type": "FishingSpot", "respawnTime": 10, "respawnHandlersTransform": "/Timers"}],
     "children": [
      {"name": "School", "position": [0, 0, 2], "components": [{"type": "InventorySystem", "containers": [
         {"uniqueId": "SchoolFish", "item": "Items/Fish", "amount": 30}]}]}]}]})";

class PlayerFishing : public PlayerWorld {
 protected:
  void SetUp() override { start({0.f, 0.f, 0.f}, false, {}, kSpot); }

  eng::GameObject* school() { return t->world().findIncludingInactive("School"); }
  game::FishingSpot* spot() { return t->find("/Fishing/Spot")->getComponent<game::FishingSpot>(); }
  eng::CapsuleCollider* spotVolume() { return t->find("/Fishing/Spot")->getComponent<eng::CapsuleCollider>(); }
  game::FishNet* net() {
    eng::GameObject* n = player->fishnet.get();
    return n ? n->getComponent<game::FishNet>() : nullptr;
  }
  float progress() {
    return t->world().findIncludingInactive("Progress")->child(0)->getComponent<eng::Image>()->fillAmount;
  }
  bool progressShown() { return t->world().findIncludingInactive("Progress")->activeSelf(); }
  std::size_t timers() { return t->find("/Timers")->children().size(); }
  bool plusThreeShown() {
    for (eng::GameObject* r : t->world().roots())
      if (r->name == "FloatingTextWithSprite")
        for (auto* text : r->getComponentsInChildren<eng::Text>())
          if (text->text == "+3") return true;
    return false;
  }

  // Walks into the spot and runs until the net leaves the hand; returns the
  // frames that took.
  int walkInAndWaitForTheThrow() {
    teleport({0.f, 0.f, 5.f});
    int frames = 0;
    bool takenOut = false;
    while (frames < 200) {
      t->step(1);
      ++frames;
      if (net() && net()->gameObject().parent() == t->find("/Player/LeftHand")) takenOut = true;
      if (takenOut && net() && !net()->gameObject().parent()) break;
    }
    EXPECT_TRUE(takenOut);
    return frames;
  }
};

TEST_F(PlayerFishing, CatchLandsFourAndAHalfSecondsAfterTheThrowWithThreeFish) {
  teleport({0.f, 0.f, 5.f});
  t->step(1);
  EXPECT_EQ(player->activeFishBiome.get(), school());
  EXPECT_EQ(spot()->player.get(), player);
  t->step(20);  // take-out at 0.25 s of the clip
  ASSERT_NE(net(), nullptr);
  EXPECT_EQ(net()->gameObject().parent(), t->find("/Player/LeftHand"));
  EXPECT_TRUE(progressShown());
  EXPECT_EQ(t->world().findIncludingInactive("Progress")->child(1)->getComponent<eng::Image>()->sprite, "FishIcon");
  EXPECT_FLOAT_EQ(progress(), 0.f);

  while (net() && net()->gameObject().parent()) t->step(1);
  ASSERT_NE(net(), nullptr);
  // The throw: the net flies to the school and opens over a second.
  t->stepSeconds(0.8);
  EXPECT_NEAR(glm::distance(net()->gameObject().transform().position(), school()->transform().position()), 0.f, 1e-3f);
  EXPECT_NEAR(progress(), 0.33f, 1e-3f);
  EXPECT_NEAR(net()->gameObject().transform().localScale.x, 15.f, 1e-3f);
  t->stepSeconds(0.2);
  EXPECT_NEAR(net()->GetBlendShapeWeight(1), 100.f, 1e-3f);
  // The pull has begun: the school is hidden, the net closes.
  t->step(1);
  EXPECT_FALSE(school()->activeSelf());
  EXPECT_TRUE(animator->isPlaying("FishPull"));
  t->stepSeconds(0.5);
  EXPECT_NEAR(net()->GetBlendShapeWeight(0), 100.f, 1e-3f);
  EXPECT_NEAR(net()->GetBlendShapeWeight(1), 0.f, 1e-3f);

  // 4.48 s after the throw: nothing yet; 4.5 s: the catch.
  t->stepSeconds(4.48 - 1.52);
  EXPECT_EQ(amountOf("PlayerFish"), 0);
  EXPECT_GT(progress(), 0.9f);
  t->step(2);
  EXPECT_EQ(amountOf("PlayerFish"), 3);
  EXPECT_TRUE(plusThreeShown());
  EXPECT_FALSE(progressShown());
  EXPECT_FLOAT_EQ(progress(), 0.f);
  EXPECT_EQ(timers(), 1u);
  EXPECT_FALSE(spotVolume()->enabled());
  t->stepSeconds(0.12);
  EXPECT_EQ(player->fishnet.get(), nullptr);

  // Rest, then the school is back and the stock refilled.
  t->stepSeconds(10.0);
  EXPECT_TRUE(spotVolume()->enabled());
  EXPECT_TRUE(school()->activeSelf());
  EXPECT_EQ(spot()->stock()->containers.front().amount, 1);
  EXPECT_EQ(timers(), 0u);
  EXPECT_EQ(amountOf("PlayerFish"), 3);
}

TEST_F(PlayerFishing, WalkingOutDuringThePullCancelsWithNothingGained) {
  walkInAndWaitForTheThrow();
  t->stepSeconds(2.0);  // in the pull's first stage
  ASSERT_NE(net(), nullptr);
  ASSERT_FALSE(school()->activeSelf());

  // Walk away (screen-up is -z, away from the spot's centre on its near side).
  stick({0.f, 1.f});
  int frames = 0;
  while (player->fishnet.get() && frames < 100) {
    t->step(1);
    ++frames;
  }
  stick({0.f, 0.f});
  EXPECT_EQ(player->fishnet.get(), nullptr);
  EXPECT_FALSE(progressShown());
  EXPECT_FLOAT_EQ(progress(), 0.f);
  EXPECT_FALSE(eng::World::get().tweens().isActive("fishnet4"));

  t->stepSeconds(5.0);
  EXPECT_EQ(amountOf("PlayerFish"), 0);
  EXPECT_FALSE(progressShown());
  EXPECT_FLOAT_EQ(progress(), 0.f);
  // The spot does not rest and its school stays hidden until a later catch.
  EXPECT_EQ(timers(), 0u);
  EXPECT_TRUE(spotVolume()->enabled());
  EXPECT_FALSE(school()->activeSelf());
  EXPECT_EQ(spot()->stock()->containers.front().amount, 1);
}

TEST_F(PlayerFishing, EmptySpotDoesNothingAndANewTakeOutReplacesAnOldNet) {
  spot()->stock()->containers.front().amount = 0;
  teleport({0.f, 0.f, 5.f});
  t->stepSeconds(1.5);
  EXPECT_EQ(spot()->player.get(), nullptr);
  EXPECT_EQ(player->fishnet.get(), nullptr);

  player->TakeOutFishNet();
  eng::GameObject* first = player->fishnet.get();
  ASSERT_NE(first, nullptr);
  player->TakeOutFishNet();
  t->step(1);
  EXPECT_NE(player->fishnet.get(), nullptr);
  int nets = 0;
  for (eng::GameObject* c : t->find("/Player/LeftHand")->children())
    if (c->name == "FishNet") ++nets;
  EXPECT_EQ(nets, 1);
}

TEST_F(PlayerFishing, RefusedCatchIsReportedAndGainsNothing) {
  inventory->containers.erase(inventory->containers.begin());  // no fish slot
  walkInAndWaitForTheThrow();
  t->stepSeconds(4.6);
  EXPECT_TRUE(plusThreeShown());
  EXPECT_THAT(t->logTexts(eng::LogLevel::Warning),
              ::testing::Contains(::testing::HasSubstr("did not reach the player's inventory")));
  EXPECT_EQ(school()->getComponent<game::InventorySystem>()->containers.front().amount, 30);
  EXPECT_EQ(timers(), 1u);
}

}  // namespace
