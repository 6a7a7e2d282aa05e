// The caged merchant: freed, it walks to the village gate, cheers and waits;
// the village door sends it on to its stand, early or late; every stage
// comes back after a restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <glm/glm.hpp>

#include "engine/animator.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "progress/mission_system.h"
#include "testing/harness.h"
#include "trade/merchant.h"
#include "trade/merchant_panel.h"
#include "trade/order_board.h"

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

using game::Merchant;

constexpr glm::vec3 kCage{18.4f, 0.905972f, 60.5f};

// The merchant in its cage north of gate point A, with its speech bubble,
// and its stall's volume that opens once it stands there.
std::string merchantScene() {
  return R"({"objects": [
  {"name": "Stall", "active": false},
  {"name": "Merchant", "position": [18.4, 0.905972, 60.5], "components": [
    {"type": "Animator", "controller": "Animators/Merchant"},
    {"type": "Merchant", "bubble": "/Merchant/Bubble", "bubbleIcon": "/Merchant/Bubble/Icon",
     "bubbleIcons": ["bubble/thanks", "bubble/door"], "standObjects": ["/Stall"]}],
   "children": [
    {"name": "Bubble", "position": [0, 2.3, 0], "components": [{"type": "Canvas", "renderMode": "WorldSpace"}],
     "children": [{"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "bubble/help"}]}]}]}]})";
}

float merchantYaw(const eng::Transform& t) {
  const glm::vec3 f = t.forward();
  return glm::degrees(std::atan2(f.x, f.z));
}

class MerchantWalk : public ::testing::Test {
 protected:
  void start() {
    ASSERT_TRUE(t.loadScene(merchantScene()));
    t.step(1);
    merchant = t.find("Merchant")->getComponent<Merchant>();
    animator = t.find("Merchant")->getComponent<eng::Animator>();
  }
  glm::vec3 at() const { return merchant->transform().position(); }
  std::string bubbleSprite() { return t.find("/Merchant/Bubble/Icon")->getComponent<eng::Image>()->sprite; }
  bool bubbleShown() { return t.world().findIncludingInactive("Bubble")->activeSelf(); }
  int state() { return t.prefs().getInt(Merchant::kStateKey, 0); }
  // Steps until the condition holds; false when the seconds run out.
  template <class Fn>
  bool stepUntil(Fn done, double seconds) {
    for (double spent = 0.0; spent < seconds; spent += t.frameTime()) {
      if (done()) return true;
      t.step(1);
    }
    return done();
  }
  bool atStand() { return glm::distance(at(), merchant->standPosition()) < 1e-3f && !merchant->walkingToStand(); }

  isletest::TestWorld t;
  Merchant* merchant = nullptr;
  eng::Animator* animator = nullptr;
};

TEST_F(MerchantWalk, CagedMerchantPlaysItsCagedClipAndStaysUntilFreed) {
  start();
  t.stepSeconds(10.0);
  EXPECT_FALSE(t.world().findIncludingInactive("Stall")->activeSelf());
  EXPECT_EQ(animator->currentClip(), "Caged");
  EXPECT_LT(glm::distance(at(), kCage), 1e-4f);
  EXPECT_FALSE(t.prefs().hasKey(Merchant::kStateKey));
  EXPECT_EQ(bubbleSprite(), "bubble/help");
}

TEST_F(MerchantWalk, FreedMerchantWalksToTheGateCheersAndWaitsFacingTheGate) {
  start();
  merchant->MerchantOutOfCage();
  EXPECT_EQ(state(), Merchant::kWalkingToGate);
  EXPECT_EQ(bubbleSprite(), "bubble/thanks");
  ASSERT_TRUE(stepUntil([&] { return glm::distance(at(), Merchant::kGatePointA) < Merchant::kGateArrival; }, 10.0));
  // At point A it stops and cheers, first one clip, then the other.
  t.step(2);
  EXPECT_EQ(animator->GetFloat("Speed"), 0.f);
  EXPECT_EQ(animator->currentClip(), "Victory1");
  const glm::vec3 cheering = at();
  t.stepSeconds(1.6);
  EXPECT_EQ(animator->currentClip(), "Victory2");
  t.stepSeconds(4.3);
  EXPECT_LT(glm::distance(at(), cheering), 1e-4f);
  EXPECT_EQ(state(), Merchant::kWalkingToGate);
  // Then on to the waiting point, where it turns to the gate and waits.
  ASSERT_TRUE(stepUntil([&] { return state() == Merchant::kWaitingAtGate; }, 10.0));
  EXPECT_EQ(bubbleSprite(), "bubble/door");
  EXPECT_LT(glm::distance(at(), merchant->waitingPosition()), Merchant::kGateArrival);
  t.stepSeconds(3.0);
  EXPECT_LT(glm::distance(at(), merchant->waitingPosition()), Merchant::kGateArrival);
  const glm::vec3 toB = Merchant::kGatePointB - at();
  EXPECT_NEAR(merchantYaw(merchant->transform()), glm::degrees(std::atan2(toB.x, toB.z)), 1.0);
  EXPECT_FALSE(merchant->walkingToGate());
  EXPECT_FALSE(merchant->walkingToStand());
}

// The door opens at three moments: before the merchant is freed, while it
// walks to the gate, and once it waits there. Each time it runs the whole
// gate sequence, celebrations included, and then reaches its stand.
TEST_F(MerchantWalk, DoorOpeningEarlyOrLateSendsTheMerchantOnToItsStand) {
  enum class When { BeforeFreed, OnTheWay, Waiting };
  for (When when : {When::BeforeFreed, When::OnTheWay, When::Waiting}) {
    SCOPED_TRACE(static_cast<int>(when));
    t.prefs().deleteAll();
    start();
    if (when == When::BeforeFreed) {
      merchant->OpenVillageDoor();
      t.stepSeconds(2.0);
      EXPECT_LT(glm::distance(at(), kCage), 1e-4f);
      EXPECT_FALSE(t.prefs().hasKey(Merchant::kStateKey));
    }
    merchant->MerchantOutOfCage();
    if (when == When::OnTheWay) {
      t.stepSeconds(1.0);
      merchant->OpenVillageDoor();
    }
    bool cheered = false;
    ASSERT_TRUE(stepUntil(
        [&] {
          cheered = cheered || animator->currentClip() == "Victory2";
          return state() == Merchant::kWaitingAtGate || state() == Merchant::kAtStand;
        },
        20.0));
    EXPECT_TRUE(cheered);
    if (when == When::Waiting) {
      EXPECT_EQ(state(), Merchant::kWaitingAtGate);
      t.stepSeconds(2.0);
      EXPECT_EQ(state(), Merchant::kWaitingAtGate);
      merchant->OpenVillageDoor();
    }
    EXPECT_EQ(state(), Merchant::kAtStand);
    ASSERT_TRUE(stepUntil([&] { return atStand(); }, 40.0)) << at().x << " " << at().z;
    EXPECT_NEAR(merchantYaw(merchant->transform()), -36.0, 0.5);
    EXPECT_EQ(animator->GetFloat("Speed"), 0.f);
    EXPECT_FALSE(bubbleShown());
    EXPECT_TRUE(t.world().findIncludingInactive("Stall")->activeSelf());
    t.stepSeconds(2.0);
    EXPECT_TRUE(atStand());
  }
}

TEST_F(MerchantWalk, RestartPlacesTheMerchantByItsStoredStage) {
  // Waiting at the gate: placed at the waiting point, and the door of the
  // new run sends it on.
  t.prefs().setInt(Merchant::kStateKey, Merchant::kWaitingAtGate);
  start();
  EXPECT_EQ(animator->currentClip(), "Free");
  EXPECT_EQ(at(), merchant->waitingPosition());
  t.stepSeconds(2.0);
  EXPECT_EQ(at(), merchant->waitingPosition());
  merchant->OpenVillageDoor();
  EXPECT_TRUE(stepUntil([&] { return atStand(); }, 40.0));

  // At (or on the way to) the stand: standing there, bubble hidden.
  t.prefs().setInt(Merchant::kStateKey, Merchant::kAtStand);
  start();
  EXPECT_TRUE(atStand());
  EXPECT_NEAR(merchantYaw(merchant->transform()), -36.0, 0.5);
  EXPECT_FALSE(bubbleShown());
  EXPECT_TRUE(t.world().findIncludingInactive("Stall")->activeSelf());

  // Quit while walking to the gate: it waits at the gate in the new run, so
  // the door still sends it on (nothing frees a merchant twice).
  t.prefs().setInt(Merchant::kStateKey, Merchant::kWalkingToGate);
  start();
  EXPECT_EQ(at(), merchant->waitingPosition());
  EXPECT_EQ(state(), Merchant::kWaitingAtGate);
  EXPECT_FALSE(merchant->walkingToGate());
  merchant->OpenVillageDoor();
  EXPECT_TRUE(stepUntil([&] { return atStand(); }, 40.0));
}

TEST_F(MerchantWalk, FreeingAgainNeverSendsAMerchantBackToTheGate) {
  t.prefs().setInt(Merchant::kStateKey, Merchant::kAtStand);
  start();
  t.clearLog();
  merchant->MerchantOutOfCage();
  t.stepSeconds(1.0);
  EXPECT_TRUE(atStand());
  EXPECT_EQ(state(), Merchant::kAtStand);
  EXPECT_THAT(t.logTexts(), Contains(HasSubstr("already out of its cage (state 3)")));

  // Twice in a row during the walk: one walk.
  t.prefs().deleteAll();
  start();
  merchant->MerchantOutOfCage();
  t.stepSeconds(1.5);
  const glm::vec3 walked = at();
  merchant->MerchantOutOfCage();
  t.step(1);
  EXPECT_GT(glm::distance(walked, kCage), 0.2f);
  EXPECT_GT(glm::distance(at(), kCage), glm::distance(walked, kCage));
}

}  // namespace

namespace {

// The trade's answers to the mission hook: the merchant by its stage, the
// shop and the board by their lifetime counts.
TEST(TradeMissionItems, EachAnswersByItsStoredProgress) {
  isletest::TestWorld t;
  ASSERT_TRUE(t.loadScene(R"({"objects": [
    {"name": "Merchant", "components": [{"type": "Merchant"}]},
    {"name": "Shop", "components": [{"type": "RectTransform"}, {"type": "MerchantPanel"}]},
    {"name": "Board", "components": [{"type": "RectTransform"}, {"type": "OrderBoardPanel"}]}]})"));
  t.step(1);
  const auto* merchant = t.find("Merchant")->getComponent<game::Merchant>();
  const auto* shop = t.find("Shop")->getComponent<game::MerchantPanel>();
  const auto* board = t.find("Board")->getComponent<game::OrderBoardPanel>();
  game::MissionObjective freed;  // level 1, amount 0
  game::MissionObjective atStand;
  atStand.level = 3;
  game::MissionObjective threeTimes;
  threeTimes.amount = 3;
  EXPECT_FALSE(merchant->completed(freed));
  EXPECT_FALSE(shop->completed(freed));
  EXPECT_FALSE(board->completed(freed));
  t.prefs().setInt("MerchantState", 2);
  t.prefs().setInt("finishedPurchases", 1);
  t.prefs().setInt("OrderCompleteCount", 2);
  EXPECT_TRUE(merchant->completed(freed));
  EXPECT_FALSE(merchant->completed(atStand));
  EXPECT_TRUE(shop->completed(freed));
  EXPECT_FALSE(shop->completed(threeTimes));
  EXPECT_TRUE(board->completed(freed));
  EXPECT_FALSE(board->completed(threeTimes));
  t.prefs().setInt("MerchantState", 3);
  t.prefs().setInt("OrderCompleteCount", 3);
  EXPECT_TRUE(merchant->completed(atStand));
  EXPECT_TRUE(board->completed(threeTimes));
}

}  // namespace
