#pragma once
// Building menus in a small scene of their own, as the menu suites build
// them: the templates of the entries and their cost rows, the menu object
// with its working panel, and a fixture that opens such a scene with the
// player's bag ("Bag") and its menu ("Menu").
//
//   class Stall : public isletest::MenuTest {
//    protected:
//     void open() {
//       const std::string scene = R"({"objects": [{"name": "Bag", ...}, {"name": "Stall", "children": [
//           {"name": "Pie", ...}, )" + isletest::menuObject("/Stall", {"/Stall/Pie"}, kPrefabs) + "]}]}";
//       openScene(scene, [] {
//         isletest::addCostRowTemplate();
//         isletest::addEntryTemplate({"Cook", "ObjectMenuCookItemUI", R"("timerText": "./Timer",)", "Timer"});
//       });
//     }
//   };
//
// Header only: the game suites link every game library already.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "buildings/object_menu.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "testing/harness.h"
#include "testing/island.h"

namespace isletest {

// The cost row every entry fills, "Row": an icon and an amount.
inline void addCostRowTemplate() {
  eng::Resources::addMemory("Row", R"({"object": {"name": "Row", "components": [{"type": "RectTransform"},
      {"type": "ObjectMenuResourceItemUI", "icon": "./Icon", "amountText": "./Amount"}], "children": [
      {"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "Amount", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}})");
}

// An entry template: a button carrying `component` over an icon holder, a
// title with its shadow, one more text (a count, a timer) and the cost rows
// ("Row"), with the sprites "ready" and "blocked" for its background.
struct MenuEntryTemplate {
  std::string name;       // the template's resource path
  std::string component;  // the entry's component type
  std::string fields;     // the component's own fields, each followed by a comma
  std::string extraText;  // the name of the text besides the title
  std::string title{};    // the title's text until the entry sets one
  glm::vec2 size{0.f};    // the entry's size; none for the default
};

inline void addEntryTemplate(const MenuEntryTemplate& e) {
  const std::string rect = e.size == glm::vec2(0.f)
                               ? std::string(R"({"type": "RectTransform"})")
                               : R"({"type": "RectTransform", "sizeDelta": [)" + std::to_string(e.size.x) + ", " +
                                     std::to_string(e.size.y) + "]}";
  const std::string text = e.title.empty() ? R"({"type": "Text"})" : R"({"type": "Text", "text": ")" + e.title + "\"}";
  eng::Resources::addMemory(e.name, R"({"object": {"name": ")" + e.name + R"(", "components": [
      )" + rect + R"(, {"type": "Image"}, {"type": "Button"},
      {"type": ")" + e.component + R"(", )" +
                                        e.fields +
                                        R"( "selfButton": ".", "iconImage": "./Holder/Icon", "bgrImage": ".",
      "bgrSprites": ["ready", "blocked"], "objectMenuResourceItemUIPrefab": "Row", "resourceContents": "./Costs"}],
    "children": [
      {"name": "Holder", "components": [{"type": "RectTransform"}], "children": [
        {"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
      {"name": "Title", "components": [{"type": "RectTransform"}, )" +
                                        text + R"(], "children": [
        {"name": "Shadow", "components": [)" +
                                        text + R"(]}]},
      {"name": ")" + e.extraText + R"(", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
      {"name": "Costs", "components": [{"type": "RectTransform"}]}]}})");
}

// The menu object "Menu" under `parent` (a path such as "/Camp"): a world
// space canvas whose ObjectMenuUI lists `related` (paths) with the entry
// templates in `prefabs` (its fields, comma separated), puts its entries
// under ./Items (of `itemsSize`, if given) and works on the panel ./Working
// (Product, Fill, Count), hidden until it works.
inline std::string menuObject(const std::string& parent, const std::vector<std::string>& related,
                              const std::string& prefabs, glm::vec2 itemsSize = glm::vec2(0.f)) {
  std::string list;
  for (const std::string& r : related) list += (list.empty() ? "\"" : ", \"") + r + "\"";
  const std::string menu = parent + "/Menu";
  const std::string items = itemsSize == glm::vec2(0.f)
                                ? std::string(R"({"type": "RectTransform"})")
                                : R"({"type": "RectTransform", "sizeDelta": [)" + std::to_string(itemsSize.x) + ", " +
                                      std::to_string(itemsSize.y) + "]}";
  return R"({"name": "Menu", "components": [
      {"type": "Canvas", "renderMode": "WorldSpace", "size": [500, 900]},
      {"type": "ObjectMenuUI", "menuItemsRoot": ")" +
         menu + R"(/Items", "relatedObjects": [)" + list + "], " + prefabs + R"(,
       "workingPanel": ")" +
         menu + R"(/Working", "workingProductImage": ")" + menu + R"(/Working/Product",
       "workingProgress": ")" +
         menu + R"(/Working/Fill", "workingAmountText": ")" + menu + R"(/Working/Count"}],
     "children": [
      {"name": "Items", "components": [)" +
         items + R"(]},
      {"name": "Working", "active": false, "components": [{"type": "RectTransform"}], "children": [
        {"name": "Product", "components": [{"type": "Image"}]},
        {"name": "Fill", "components": [{"type": "Image"}]},
        {"name": "Count", "components": [{"type": "Text"}]}]}]})";
}

// A fresh world per open with the scene's bag as the player's inventory;
// the in-memory resources a suite adds go with it.
class MenuTest : public ::testing::Test {
 protected:
  void TearDown() override {
    game::InventoryUtil::setPlayerInventory(nullptr);
    eng::Resources::clearMemory();
    eng::Resources::clearCache();
  }

  // Opens `scene` in a fresh world: `before` fills the store first (an
  // earlier run's saves), `templates` adds the resources the scene uses;
  // `more`, when given, is a second scene loaded beside it.
  // Two frames run and every menu syncs before it returns.
  void openScene(const std::string& scene, const std::function<void()>& templates,
                 const std::function<void(TestWorld&)>& before = {}, const std::string& more = "") {
    eng::Resources::clearMemory();
    eng::Resources::clearCache();
    t = std::make_unique<TestWorld>();
    if (before) before(*t);
    templates();
    t->load(scene);
    if (!more.empty()) t->load(more);
    bag = t->find("Bag")->getComponent<game::InventorySystem>();
    game::InventoryUtil::setPlayerInventory(bag);
    menu = t->find("Menu")->getComponent<game::ObjectMenuUI>();
    t->step(2);
    game::ObjectMenuUtil::syncAll();
  }

  void give(const char* item, int amount) {
    bag->addInventory(eng::Resources::load<game::InventoryItem>(item), amount);
  }
  int held(const std::string& slot) const { return isletest::held(*bag, slot); }
  bool panelShown() const { return menu->workingPanel->gameObject().activeSelf(); }
  std::string panelCount() const { return menu->workingAmountText->text; }

  std::unique_ptr<TestWorld> t;
  game::InventorySystem* bag = nullptr;
  game::ObjectMenuUI* menu = nullptr;
};

}  // namespace isletest
