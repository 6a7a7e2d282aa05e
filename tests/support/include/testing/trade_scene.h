#pragma once
// The trade panels in a small scene of their own, as the trade suites build
// them: the sound, quests and bag every panel needs, rows that show what the
// player gives and gets, and a fixture that opens such a scene with the bag
// as the player's inventory.
//
//   std::string scene = R"({"objects": [)" + isletest::tradeBasics({"Wood", "Plank"}) +
//                       R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
//                       isletest::topPanel("Shop", R"({"type": "MerchantPanel", ...})", "...") + "]}]}";
//
// Header only: the game suites link every game library already.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "testing/harness.h"
#include "testing/island.h"

namespace isletest {

// One trade as a panel's list holds it: `amount` of Items/<item> under the
// fields "<field>Item" and "<field>Amount", and the same for the other side.
inline std::string tradeOffer(const char* field, const char* item, int amount, const char* otherField,
                              const char* other, int otherAmount) {
  return std::string(R"({")") + field + R"(Item": "Items/)" + item + R"(", ")" + field + R"(Amount": )" +
         std::to_string(amount) + R"(, ")" + otherField + R"(Item": "Items/)" + other + R"(", ")" + otherField +
         R"(Amount": )" + std::to_string(otherAmount) + "}";
}

// What every trade panel plays and counts with: "Sound" (the sound
// manager), "QuestButton" and "Quests" (the counters), and "Bag", holding
// none of each Items/<item> in the slot "Bag<item>".
inline std::string tradeBasics(const std::vector<std::string>& items) {
  std::string slots;
  for (const std::string& i : items)
    slots += std::string(slots.empty() ? "" : ",\n    ") + R"({"uniqueId": "Bag)" + i + R"(", "item": "Items/)" + i +
             R"(", "amount": 0})";
  return R"({"name": "Sound", "components": [{"type": "AudioSource"}, {"type": "AudioManager", "audioSourceSFX": "/Sound"}]},
  {"name": "QuestButton"},
  {"name": "Quests", "components": [{"type": "QuestsController", "questButton": "/QuestButton"}]},
  {"name": "Bag", "components": [{"type": "InventorySystem", "containers": [
    )" + slots +
         "]}]}";
}

// The fields of a row component that shows a trade on the button at
// `button` (a path): "itemToGiveIcon" ... "itemToGetText".
inline std::string tradeRowFields(const std::string& button) {
  return R"("itemToGiveIcon": ")" + button + R"(/Give", "itemToGiveText": ")" + button +
         R"(/GiveAmount", "itemToGetIcon": ")" + button + R"(/Get", "itemToGetText": ")" + button + R"(/GetAmount")";
}

// The pressable button `name` of a row: the icon and amount of what the
// player gives (Give, GiveAmount) and gets (Get, GetAmount), then `extra`
// children (JSON objects after a comma, or nothing).
inline std::string tradeButton(const std::string& name, const std::string& extra = "") {
  return R"({"name": ")" + name +
         R"(", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}], "children": [
      {"name": "Give", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "GiveAmount", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
      {"name": "Get", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "GetAmount", "components": [{"type": "RectTransform"}, {"type": "Text"}]})" +
         extra + "]}";
}

// A panel hanging from the top middle of the screen, parked at `parkedY`
// (off screen until shown), with `component` (a JSON object) and
// `children` (JSON objects, or nothing).
inline std::string topPanel(const std::string& name, const std::string& component, const std::string& children = "",
                            int parkedY = 2500) {
  return R"({"name": ")" + name + R"(", "components": [
      {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, )" +
         std::to_string(parkedY) + "]},\n      " + component + "]" +
         (children.empty() ? std::string() : ",\n     \"children\": [" + children + "]") + "}";
}

// A trade scene in `t`; Items/<item> are the bundled items.
class TradePanelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    game::InventoryUtil::setPlayerInventory(nullptr);
    eng::Resources::clearMemory();
  }

  // Loads `scene` in place of what is there (a relaunch keeps the store and
  // the clock) and runs one frame.
  void openScene(const std::string& scene) {
    ASSERT_TRUE(t.loadScene(scene)) << ::testing::PrintToString(t.logTexts());
    bag = t.find("Bag")->getComponent<game::InventorySystem>();
    game::InventoryUtil::setPlayerInventory(bag);
    t.step(1);
  }
  void give(const char* item, int amount) {
    bag->addInventory(eng::Resources::load<game::InventoryItem>(std::string("Items/") + item), amount);
  }
  int held(const char* slot) const { return isletest::held(*bag, slot); }

  TestWorld t;
  game::InventorySystem* bag = nullptr;
};

}  // namespace isletest
