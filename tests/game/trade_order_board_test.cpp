// The order board: first orders, fulfilling an order and its wall-clock
// cooldown, draws from the pools (distinct, and from pool C once quest 250
// is claimed), the rewarded skip, and a stored clock or index that cannot be
// trusted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "engine/haptics.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "feedback_probe.h"
#include "inventory/game_extensions.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"
#include "testing/trade_scene.h"
#include "trade/order_board.h"
#include "trade/rewarded_ads.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using game::OrderBoardPanel;
using game::OrderItem;

std::string order(const char* give, int giveAmount, const char* get, int getAmount) {
  return isletest::tradeOffer("offer", give, giveAmount, "reward", get, getAmount);
}

std::string orderRow(int i, int cd) {
  const std::string p = "/Canvas/Board/Slot" + std::to_string(i);
  return R"({"name": "Slot)" + std::to_string(i) + R"(", "components": [{"type": "RectTransform"},
     {"type": "OrderItem", "cd": )" +
         std::to_string(cd) + R"(, "purchasePanel": ")" + p + R"(/Order", "timerPanel": ")" + p +
         R"(/Timer", "progressImage": ")" + p + R"(/Timer/Fill", "orderDurationText": ")" + p + R"(/Timer/Time", )" +
         isletest::tradeRowFields(p + "/Order") + R"(, "checkmarkIcon": ")" + p + R"(/Order/Check"}],
   "children": [
    )" + isletest::tradeButton("Order", R"(,
      {"name": "Check", "active": false})") +
         R"(,
    {"name": "Timer", "active": false, "components": [{"type": "RectTransform"}], "children": [
      {"name": "Fill", "components": [{"type": "RectTransform"}, {"type": "Image", "fillAmount": 0}]},
      {"name": "Time", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]})";
}

// Four slots (slot 2 rests 600 s, the others 300 s); first orders paying
// Gold, pool B of five orders paying Gold, pool C of five paying Scroll.
std::string boardScene() {
  const std::string a = "[" + order("Wood", 5, "Gold", 1) + "," + order("Stone", 5, "Gold", 1) + "," +
                        order("Fish", 2, "Gold", 1) + "," + order("Plank", 3, "Gold", 2) + "]";
  const std::string b = "[" + order("Wood", 10, "Gold", 2) + "," + order("Stone", 10, "Gold", 2) + "," +
                        order("Fish", 4, "Gold", 2) + "," + order("Plank", 6, "Gold", 3) + "," +
                        order("Fiber", 6, "Gold", 1) + "]";
  const std::string c = "[" + order("Wood", 30, "Scroll", 1) + "," + order("Stone", 30, "Scroll", 1) + "," +
                        order("Fish", 8, "Scroll", 1) + "," + order("Plank", 12, "Scroll", 2) + "," +
                        order("IronBar", 4, "Scroll", 2) + "]";
  return R"({"objects": [
  )" + isletest::tradeBasics({"Wood", "Stone", "Fish", "Plank", "Gold"}) +
         R"(,
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    )" +
         isletest::topPanel(
             "Board",
             R"({"type": "OrderBoardPanel", "offerListA": )" + a + R"(, "offerListB": )" + b + R"(, "offerListC": )" +
                 c + "}",
             orderRow(0, 300) + "," + orderRow(1, 300) + "," + orderRow(2, 600) + "," + orderRow(3, 300)) +
         "]}]}";
}

class OrderBoard : public isletest::TradePanelTest {
 protected:
  void SetUp() override {
    eng::Resources::addMemory("Quests", R"({"type": "Quests", "questsContainer": {"List": []}})");
  }
  void TearDown() override {
    game::RewardedAds::setHandler({});
    TradePanelTest::TearDown();
  }

  // Opens the board scene (again: a relaunch keeps the store and the clock).
  void open() {
    ASSERT_NO_FATAL_FAILURE(openScene(boardScene()));
    board = OrderBoardPanel::instance();
    ASSERT_NE(board, nullptr);
  }
  OrderItem& slotAt(int i) { return *t.find("/Canvas/Board/Slot" + std::to_string(i))->getComponent<OrderItem>(); }
  std::string child(int i, const char* path) { return "/Canvas/Board/Slot" + std::to_string(i) + "/" + path; }
  bool shown(int i, const char* path) {
    return t.world().findIncludingInactive("Slot" + std::to_string(i))->findChild(path)->activeInHierarchy();
  }
  std::string text(int i, const char* path) {
    return t.world()
        .findIncludingInactive("Slot" + std::to_string(i))
        ->findChild(path)
        ->getComponent<eng::Text>()
        ->text;
  }
  float fill(int i) {
    return t.world()
        .findIncludingInactive("Slot" + std::to_string(i))
        ->findChild("Timer/Fill")
        ->getComponent<eng::Image>()
        ->fillAmount;
  }
  bool pressable(int i) {
    return t.world()
        .findIncludingInactive("Slot" + std::to_string(i))
        ->findChild("Order")
        ->getComponent<eng::Button>()
        ->interactable;
  }
  // The list and element a slot shows, as "A1", "B3", "C0"; "-" for none.
  std::string showing(int i) {
    const game::OfferItemData* d = slotAt(i).currentOrderData;
    if (!d) return "-";
    for (auto [name, list] : {std::pair{"A", &board->offerListA}, {"B", &board->offerListB}, {"C", &board->offerListC}})
      if (d >= list->data() && d < list->data() + list->size()) return name + std::to_string(d - list->data());
    return "?";
  }
  std::int64_t now() { return OrderItem::nowTicks(t.world().clock()); }
  std::string key(const char* prefix, int i) { return prefix + std::to_string(i); }

  OrderBoardPanel* board = nullptr;
};

TEST_F(OrderBoard, FirstOpeningShowsTheFirstOrdersAndMarksThemWithoutStoringAnIndex) {
  open();
  give("Fish", 2);
  auto* rect = t.find("/Canvas/Board")->getComponent<eng::RectTransform>();
  OrderBoardPanel::ShowPanel(true);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(showing(i), "A" + std::to_string(i));
    EXPECT_TRUE(t.prefs().hasKey(key(OrderItem::kFirstOrderKey, i)));
    EXPECT_FALSE(t.prefs().hasKey(key(OrderItem::kIndexKey, i)));
    EXPECT_TRUE(shown(i, "Order"));
    EXPECT_FALSE(shown(i, "Timer"));
  }
  // Only the fish order can be paid: pressable, ticked, its amount in white.
  EXPECT_TRUE(pressable(2));
  EXPECT_TRUE(shown(2, "Order/Check"));
  EXPECT_FALSE(pressable(0));
  EXPECT_FALSE(shown(0, "Order/Check"));
  auto* giveText = t.world().findIncludingInactive("Slot0")->findChild("Order/GiveAmount")->getComponent<eng::Text>();
  EXPECT_EQ(giveText->text, "5");
  EXPECT_LT(giveText->color.g, 0.5f);
  EXPECT_EQ(t.world().findIncludingInactive("Slot2")->findChild("Order/GiveAmount")->getComponent<eng::Text>()->color,
            eng::Color::white());
  EXPECT_EQ(t.world().findIncludingInactive("Slot3")->findChild("Order/Get")->getComponent<eng::Image>()->sprite,
            "icons/Gold");
  EXPECT_EQ(text(3, "Order/GetAmount"), "2");
  // The board slides in, and out again.
  t.stepSeconds(0.6);
  EXPECT_FLOAT_EQ(rect->anchoredPosition.y, OrderBoardPanel::kShownY);
  OrderBoardPanel::HidePanel();
  t.stepSeconds(0.4);
  EXPECT_FLOAT_EQ(rect->anchoredPosition.y, OrderBoardPanel::kHiddenY);
}

TEST_F(OrderBoard, FulfilledOrderPaysCountsAndRestsOnTheWallClockThenDrawsFromPoolB) {
  open();
  give("Fish", 2);
  OrderBoardPanel::ShowPanel(false);
  feedbacktest::clearFeedback();
  t.clearLog();
  const std::int64_t clickedAt = now();
  slotAt(2).onClick();

  EXPECT_EQ(held("BagFish"), 0);
  EXPECT_EQ(held("BagGold"), 1);
  EXPECT_THAT(feedbacktest::sounds(), ElementsAre(19));
  ASSERT_EQ(eng::Haptics::get().pulses().size(), 1u);
  EXPECT_EQ(eng::Haptics::get().pulses()[0].pulse, eng::HapticPulse::Light);
  EXPECT_EQ(t.prefs().getInt("finishedOffers"), 1);
  EXPECT_EQ(t.prefs().getInt("OrderCompleteCount"), 1);
  EXPECT_THAT(game::QuestsController::QuestData().list, Contains(game::QuestDataContainer{"CompleteOffer", 1, -1}));
  EXPECT_THAT(t.logTexts(), Contains("[Analytics Event]: OrderCompleteCount_1"));
  EXPECT_EQ(t.prefs().getInt(key(OrderItem::kIndexKey, 2), 99), -1);
  EXPECT_FALSE(t.prefs().hasKey(key(OrderItem::kFirstOrderKey, 2)));
  EXPECT_EQ(t.prefs().getString(key(OrderItem::kTimerKey, 2)),
            std::to_string(clickedAt + 600 * OrderItem::kTicksPerSecond));
  EXPECT_FALSE(shown(2, "Order"));
  EXPECT_TRUE(shown(2, "Timer"));
  EXPECT_EQ(text(2, "Timer/Time"), "10:00");
  EXPECT_EQ(showing(2), "-");
  // The other slots keep their first orders.
  EXPECT_EQ(showing(0), "A0");

  // A fraction of a second later a refresh truncates it away.
  t.clock().advance(std::chrono::milliseconds(300));
  OrderBoardPanel::ShowPanel(false);
  EXPECT_EQ(text(2, "Timer/Time"), "09:59");
  // Once per real second it counts down while the fill grows.
  const float before = fill(2);
  t.stepSeconds(1.0);
  EXPECT_EQ(text(2, "Timer/Time"), "09:58");
  EXPECT_GT(fill(2), before);
  t.stepSeconds(60.0);
  EXPECT_EQ(text(2, "Timer/Time"), "08:58");

  // Past the cooldown's end the slot draws from pool B, apart from the others.
  t.stepSeconds(540.0, 0.25);
  EXPECT_TRUE(shown(2, "Order"));
  EXPECT_FALSE(shown(2, "Timer"));
  EXPECT_EQ(showing(2).substr(0, 1), "B");
  EXPECT_EQ(t.prefs().getInt(key(OrderItem::kIndexKey, 2)), std::stoi(showing(2).substr(1)));
  EXPECT_FALSE(t.prefs().hasKey(key(OrderItem::kFirstOrderKey, 2)));
}

TEST_F(OrderBoard, PressWithoutTheItemsChangesNothing) {
  open();
  give("Fish", 1);
  OrderBoardPanel::ShowPanel(false);
  // Even a button left pressable by an earlier refresh.
  t.world().findIncludingInactive("Slot2")->findChild("Order")->getComponent<eng::Button>()->interactable = true;
  slotAt(2).onClick();
  EXPECT_EQ(held("BagFish"), 1);
  EXPECT_EQ(held("BagGold"), 0);
  EXPECT_FALSE(t.prefs().hasKey("finishedOffers"));
  EXPECT_FALSE(t.prefs().hasKey(key(OrderItem::kTimerKey, 2)));
  EXPECT_EQ(showing(2), "A2");
}

TEST_F(OrderBoard, CooldownThatEndedWhileTheGameWasClosedDrawsAtTheFirstRefresh) {
  open();
  give("Fish", 2);
  OrderBoardPanel::ShowPanel(false);
  slotAt(2).onClick();
  // Closed during the cooldown; opened again after it ended.
  t.clock().advance(std::chrono::seconds(601));
  open();
  OrderBoardPanel::ShowPanel(true);
  EXPECT_TRUE(shown(2, "Order"));
  EXPECT_EQ(showing(2).substr(0, 1), "B");
  EXPECT_EQ(showing(0), "A0");

  // Opened again while a cooldown still runs: it resumes where the clock says.
  slotAt(0).onClick();  // nothing: no wood
  give("Wood", 5);
  OrderBoardPanel::ShowPanel(false);
  slotAt(0).onClick();
  t.clock().advance(std::chrono::seconds(100));
  open();
  OrderBoardPanel::ShowPanel(false);
  EXPECT_TRUE(shown(0, "Timer"));
  EXPECT_EQ(text(0, "Timer/Time"), "03:19");  // 200 s, less the frame of the start-up
}

TEST_F(OrderBoard, ClaimingQuest250SwitchesADrawnOrderToPoolC) {
  t.prefs().setInt(key(OrderItem::kIndexKey, 1), 3);
  open();
  OrderBoardPanel::ShowPanel(false);
  EXPECT_EQ(showing(1), "B3");
  t.prefs().setInt("quest_250", 1);
  OrderBoardPanel::ShowPanel(false);
  EXPECT_EQ(showing(1), "C3");
  EXPECT_EQ(text(1, "Order/GiveAmount"), "12");
  // First orders stay first orders.
  EXPECT_EQ(showing(0), "A0");
  // New draws come from pool C.
  slotAt(0).onWatchADRefresh();
  EXPECT_EQ(showing(0).substr(0, 1), "C");
  EXPECT_NE(showing(0), "C3");
}

TEST_F(OrderBoard, SlotsDrawingTogetherNeverShareAnOffer) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    game::GameExtensions::seedShuffle(seed);
    t.prefs().deleteAll();
    // Slots 2 and 3 hold B0 and B1 from an earlier run; 0 and 1, ahead of
    // them on the board, draw in the first refresh of this run.
    t.prefs().setInt(key(OrderItem::kIndexKey, 0), -1);
    t.prefs().setInt(key(OrderItem::kIndexKey, 1), -1);
    t.prefs().setInt(key(OrderItem::kIndexKey, 2), 0);
    t.prefs().setInt(key(OrderItem::kIndexKey, 3), 1);
    open();
    OrderBoardPanel::ShowPanel(false);
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) seen.insert(showing(i));
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(showing(2), "B0");
    EXPECT_EQ(showing(3), "B1");
    EXPECT_EQ(seen.count("-"), 0u);
  }
}

TEST_F(OrderBoard, RewardedSkipEndsTheCooldownAndDrawsAtOnce) {
  open();
  give("Fish", 2);
  OrderBoardPanel::ShowPanel(false);
  slotAt(2).onClick();
  // An ad that fails or is closed early changes nothing.
  std::vector<std::string> asked;
  game::RewardedAds::setHandler([&](const std::string& placement, game::RewardedAds::Result done) {
    asked.push_back(placement);
    done(false);
  });
  slotAt(2).onWatchADSkipTimer();
  EXPECT_THAT(asked, ElementsAre("OrderSkipAd"));
  EXPECT_TRUE(shown(2, "Timer"));
  EXPECT_FALSE(t.prefs().hasKey("OrderSkipCount"));

  // The first skip ever, through the ad manager (the stand-in pays at once).
  game::RewardedAds::setHandler({});
  t.clearLog();
  slotAt(2).onWatchADSkipTimer();
  EXPECT_FALSE(t.prefs().hasKey(key(OrderItem::kTimerKey, 2)));
  EXPECT_TRUE(shown(2, "Order"));
  EXPECT_EQ(showing(2).substr(0, 1), "B");
  EXPECT_EQ(t.prefs().getInt("OrderSkipCount"), 1);
  EXPECT_THAT(t.logTexts(), Contains("[Analytics Event]: OrderSkipCount_1"));
}

// The stored cooldown end comes from the device clock and the store: what
// cannot be trusted never locks a slot for longer than its cd, nor crashes.
TEST_F(OrderBoard, StoredCooldownEndThatCannotBeTrustedIsReadSafely) {
  struct Row {
    const char* stored;
    bool cooling;
    const char* shows;
  };
  const Row rows[] = {
      {"not a number", false, ""},
      {"12x", false, ""},
      {"", false, ""},
      {"-5", false, ""},
      {"99999999999999999999", false, ""},     // beyond 64 bits
      {"9223372036854775807", true, "05:00"},  // the far future: cut to cd
      {"FUTURE_10_DAYS", true, "05:00"},       // the clock was set back 10 days
      {"NOW_PLUS_90", true, "01:30"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    t.prefs().deleteAll();
    open();
    std::string stored = row.stored;
    if (stored == "FUTURE_10_DAYS") stored = std::to_string(now() + 864'000 * OrderItem::kTicksPerSecond);
    if (stored == "NOW_PLUS_90") stored = std::to_string(now() + 90 * OrderItem::kTicksPerSecond);
    t.prefs().setString(key(OrderItem::kTimerKey, 1), stored);
    OrderBoardPanel::ShowPanel(false);
    EXPECT_EQ(shown(1, "Timer"), row.cooling);
    EXPECT_EQ(shown(1, "Order"), !row.cooling);
    if (!row.cooling) {
      EXPECT_EQ(showing(1), "A1");
      continue;
    }
    EXPECT_EQ(text(1, "Timer/Time"), row.shows);
    // Nothing keeps the slot beyond its cd: after 300 s it takes orders.
    t.stepSeconds(301.0, 0.25);
    EXPECT_TRUE(shown(1, "Order"));
  }
}

TEST_F(OrderBoard, StoredIndexOutsideItsListDrawsANewOrder) {
  t.prefs().setInt(key(OrderItem::kIndexKey, 0), 42);
  t.prefs().setInt(key(OrderItem::kIndexKey, 3), 7);
  t.prefs().setInt(key(OrderItem::kFirstOrderKey, 3), 1);
  open();
  OrderBoardPanel::ShowPanel(false);
  EXPECT_EQ(showing(0).substr(0, 1), "B");
  EXPECT_EQ(showing(3).substr(0, 1), "B");
  EXPECT_NE(showing(0), showing(3));
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning), Contains(HasSubstr("stored order 42 of slot 0 is outside its list")));
}

TEST(OrderBoardClock, RemainingTimeShowsMinutesAndSecondsWithoutHours) {
  EXPECT_EQ(OrderItem::formatRemaining(599), "09:59");
  EXPECT_EQ(OrderItem::formatRemaining(65 * 60), "05:00");
  EXPECT_EQ(OrderItem::formatRemaining(0), "00:00");
  eng::FakeClock clock;
  clock.setDate(2026, 1, 1, 0, 0, 0);
  // 2026-01-01 00:00:00 in ticks since the first day of year 1.
  EXPECT_EQ(OrderItem::nowTicks(clock), 639'028'224'000'000'000);
  clock.advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(OrderItem::nowTicks(clock), 639'028'224'015'000'000);
}

}  // namespace
