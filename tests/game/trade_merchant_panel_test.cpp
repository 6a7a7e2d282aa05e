// The merchant's purchase panel and chest panel: fixed bundles bought with
// exactly their cost, the extra offers after the second purchase, and the
// two panels sliding in and out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/haptics.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "feedback_probe.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"
#include "testing/trade_scene.h"
#include "trade/merchant_panel.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using game::MerchantChestPanel;
using game::MerchantPanel;
using game::PurchaseItem;

// The goods come first and the price second, so bundle("Plank", 3, "Wood", 10) is three planks for
// ten wood.
std::string bundle(const char* get, int getAmount, const char* cost, int costAmount) {
  return isletest::tradeOffer("purchase", get, getAmount, "cost", cost, costAmount);
}

// The path must be the row's full place in the scene, since the references to its Buy button are
// absolute. A row nested deeper needs the longer path, as Third does under Extra.
std::string bundleRow(const std::string& name, const std::string& path) {
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform"},
     {"type": "PurchaseItem", "purchasePanel": ")" +
         path + R"(/Buy", )" + isletest::tradeRowFields(path + "/Buy") + R"(}],
   "children": [)" +
         isletest::tradeButton("Buy") + "]}";
}

// Two slots and one extra offer (its own slot, hidden), over three offers;
// a quest that counts bought planks.
std::string panelScene() {
  // The order matters, because slots and stored choices name an offer by its position: 0 is the
  // planks, 1 the fish, 2 the iron bar.
  const std::string list = "[" + bundle("Plank", 3, "Wood", 10) + "," + bundle("Fish", 2, "Stone", 4) + "," +
                           bundle("IronBar", 1, "Gold", 2) + "]";
  // Third sits inside the inactive Extra object, whose path is the one listed in unlockPurchases,
  // so activating Extra brings the whole row into view.
  const std::string rows = R"({"name": "Rows", "children": [)" + bundleRow("First", "/Canvas/Shop/Rows/First") + "," +
                           bundleRow("Second", "/Canvas/Shop/Rows/Second") + R"(,
        {"name": "Extra", "active": false, "children": [)" +
                           bundleRow("Third", "/Canvas/Shop/Rows/Extra/Third") + "]}]}";
  return R"({"objects": [
  )" + isletest::tradeBasics({"Wood", "Stone", "Plank", "Fish", "Gold", "IronBar"}) +
         R"(,
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    )" +
         isletest::topPanel("Shop",
                            R"({"type": "MerchantPanel", "purchasePossibilityList": )" + list +
                                R"(, "unlockPurchases": ["/Canvas/Shop/Rows/Extra"]})",
                            rows) +
         ",\n    " + isletest::topPanel("Chest", R"({"type": "MerchantChestPanel"})", "", 1500) + "]}]}";
}

class MerchantShop : public isletest::TradePanelTest {
 protected:
  void SetUp() override {
    // Registered before the scene opens, so the quest is there for whatever reads it during
    // loading. The goal of 100 stays far above the six planks a test buys at most.
    eng::Resources::addMemory("Quests", R"({"type": "Quests", "questsContainer": {"List": [
      {"id": 1, "formula": "PlankPurchase", "goal": 100}]}})");
    openScene(panelScene());
  }
  // Third starts under an inactive parent, so the lookup has to include inactive objects. The
  // result is dereferenced unchecked: a misspelt name crashes the test instead of failing an
  // expectation.
  PurchaseItem& slotNamed(const char* name) {
    return *t.world().findIncludingInactive(name)->getComponent<PurchaseItem>();
  }
  eng::GameObject& part(const char* slotName, const char* path) {
    return *t.world().findIncludingInactive(slotName)->findChild(path);
  }
  bool pressable(const char* slotName) { return part(slotName, "Buy").getComponent<eng::Button>()->interactable; }
  std::string text(const char* slotName, const char* path) {
    return part(slotName, path).getComponent<eng::Text>()->text;
  }
};

TEST_F(MerchantShop, BuyingWithExactlyTheCostLeavesNothingAndTheOfferCannotBePaidAgain) {
  give("Wood", 10);
  MerchantPanel::ShowPanel(true);
  EXPECT_TRUE(pressable("First"));
  EXPECT_FALSE(pressable("Second"));
  // The price the player cannot pay is red; the other keeps its colour.
  EXPECT_EQ(part("First", "Buy/GiveAmount").getComponent<eng::Text>()->color, eng::Color::white());
  // Compares channels rather than one exact colour: any tint whose red is more than twice its
  // green passes, so the shade can be tuned freely.
  EXPECT_GT(part("Second", "Buy/GiveAmount").getComponent<eng::Text>()->color.r,
            2.f * part("Second", "Buy/GiveAmount").getComponent<eng::Text>()->color.g);
  EXPECT_EQ(text("First", "Buy/GiveAmount"), "10");
  EXPECT_EQ(text("First", "Buy/GetAmount"), "3");
  EXPECT_EQ(part("First", "Buy/Give").getComponent<eng::Image>()->sprite, "icons/Wood");
  EXPECT_EQ(part("First", "Buy/Get").getComponent<eng::Image>()->sprite, "icons/Plank");
  // Drops what opening the panel may have recorded, so the one sound and one pulse expected below
  // belong to the purchase.
  feedbacktest::clearFeedback();

  slotNamed("First").onClick();
  EXPECT_EQ(held("BagWood"), 0);
  EXPECT_EQ(held("BagPlank"), 3);
  EXPECT_EQ(t.prefs().getInt("finishedPurchases"), 1);
  EXPECT_THAT(feedbacktest::sounds(), ElementsAre(19));
  // An ASSERT, because the next line indexes the first pulse and would read past the end of an
  // empty list.
  ASSERT_EQ(eng::Haptics::get().pulses().size(), 1u);
  EXPECT_EQ(eng::Haptics::get().pulses()[0].pulse, eng::HapticPulse::Light);
  // The quest advances by the 3 planks received, while finishedPurchases rose by 1 for the same
  // press.
  EXPECT_THAT(game::QuestsController::QuestData().list, Contains(game::QuestDataContainer{"PlankPurchase", 3, 1}));
  // The refresh greys the button; a press anyway buys nothing.
  EXPECT_FALSE(pressable("First"));
  // Forcing the button on imitates a stale refresh. With no wood left, onClick has to check the
  // cost itself, so planks stay at 3 and the purchase count at 1.
  part("First", "Buy").getComponent<eng::Button>()->interactable = true;
  slotNamed("First").onClick();
  EXPECT_EQ(held("BagPlank"), 3);
  EXPECT_EQ(t.prefs().getInt("finishedPurchases"), 1);
  // The same bundle sells again once the player can pay.
  give("Wood", 25);
  // Showing the panel again refreshes the rows with the new wood. The press then takes 10 of the
  // 25, leaving 15, and the planks go from 3 to 6.
  MerchantPanel::ShowPanel(false);
  slotNamed("First").onClick();
  EXPECT_EQ(held("BagWood"), 15);
  EXPECT_EQ(held("BagPlank"), 6);
}

TEST_F(MerchantShop, SecondPurchaseRevealsTheExtraOfferNumberedAfterTheOthers) {
  // Eight stone pay for exactly two fish bundles at 4 each, giving 2 + 2 fish. Buying one slot
  // twice shows that the reveal counts purchases, not different offers.
  give("Stone", 8);
  MerchantPanel::ShowPanel(false);
  slotNamed("Second").onClick();
  EXPECT_FALSE(t.world().findIncludingInactive("Extra")->activeSelf());
  slotNamed("Second").onClick();
  EXPECT_EQ(held("BagFish"), 4);
  EXPECT_TRUE(t.world().findIncludingInactive("Extra")->activeSelf());
  // First and Second take ids 0 and 1, so the extra slot gets 2 and, with no stored choice, sells
  // the iron bar at that position.
  EXPECT_EQ(slotNamed("Third").id, 2);
  EXPECT_EQ(text("Third", "Buy/GetAmount"), "1");
  EXPECT_EQ(part("Third", "Buy/Get").getComponent<eng::Image>()->sprite, "icons/IronBar");
  // It stays revealed in a later run.
  ASSERT_TRUE(t.loadScene(panelScene()));
  // The reloaded scene has Extra inactive again but the prefs are kept, so the panel must reveal
  // it from stored progress, without a new purchase.
  t.step(1);
  MerchantPanel::ShowPanel(true);
  EXPECT_TRUE(t.world().findIncludingInactive("Extra")->activeSelf());
}

TEST_F(MerchantShop, StoredOfferOfASlotChoosesItsBundleAndOneOutsideTheListSellsNothing) {
  // SetUp has already opened the scene, so these values must take effect when the panel is shown.
  // Slot 0 moves from the planks to the iron bar; slot 1 points past the last valid index, 2.
  t.prefs().setInt("purchasePossibility_0", 2);
  t.prefs().setInt("purchasePossibility_1", 9);
  give("Gold", 2);
  MerchantPanel::ShowPanel(false);
  EXPECT_EQ(text("First", "Buy/GetAmount"), "1");
  EXPECT_TRUE(pressable("First"));
  EXPECT_FALSE(pressable("Second"));
  EXPECT_EQ(text("Second", "Buy/GetAmount"), "");
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning),
              Contains(HasSubstr("slot 1 names offer 9, but the merchant has 3 offers")));
  // Calling onClick directly bypasses the greyed button. Only the press on First may count, which
  // leaves finishedPurchases at 1 after two presses.
  slotNamed("Second").onClick();
  slotNamed("First").onClick();
  EXPECT_EQ(held("BagIronBar"), 1);
  EXPECT_EQ(t.prefs().getInt("finishedPurchases"), 1);
}

TEST_F(MerchantShop, PanelsSlideInAndOut) {
  auto* shop = t.find("/Canvas/Shop")->getComponent<eng::RectTransform>();
  auto* chest = t.find("/Canvas/Chest")->getComponent<eng::RectTransform>();
  MerchantPanel::ShowPanel(true);
  MerchantChestPanel::ShowPanel();
  t.stepSeconds(0.6);
  EXPECT_FLOAT_EQ(shop->anchoredPosition.y, -1370.f);
  EXPECT_FLOAT_EQ(chest->anchoredPosition.y, -1320.f);
  // Hidden half-way through showing: the slide out takes over.
  MerchantPanel::ShowPanel(true);
  // Stops the shop's slide early, so hiding starts while showing is still under way. A show slide
  // left running would pull the shop back towards -1370 and keep it from resting at 2500.
  t.stepSeconds(0.1);
  MerchantPanel::HidePanel();
  MerchantChestPanel::HidePanel();
  t.stepSeconds(0.4);
  EXPECT_FLOAT_EQ(shop->anchoredPosition.y, 2500.f);
  EXPECT_FLOAT_EQ(chest->anchoredPosition.y, 1500.f);
}

}  // namespace
