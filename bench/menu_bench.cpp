// The building menus on every inventory transfer: 20 menus of 8 entries
// each (four recipes with their single and bulk entries), synced with no
// change of what the player holds, and synced by a transfer that changes
// one cost line (wood goes up and down by one around the price of a bulk
// batch). Goals: at most 20 us for the unchanged sync, 50 us for the
// transfer, and no allocation once the entries exist.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "alloc_counter.h"
#include "buildings/object_menu.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"

namespace {

constexpr int kMenus = 20;
const char* const kItems[] = {"Items/Wood", "Items/Stone", "Items/Fiber", "Items/Fish"};

std::string sceneJson() {
  std::string s = R"({"objects": [{"name": "Bag", "components": [{"type": "InventorySystem", "containers": [)";
  for (int i = 0; i < 4; ++i)
    s += std::string(i ? "," : "") + R"({"uniqueId": "Player)" + std::to_string(i) + R"(", "item": ")" + kItems[i] +
         R"(", "amount": 12})";
  s += R"(, {"uniqueId": "PlayerPlank", "item": "Items/Plank", "amount": 0}]}]})";
  for (int m = 0; m < kMenus; ++m) {
    const std::string b = "B" + std::to_string(m);
    s += R"(, {"name": ")" + b + R"(", "children": [)";
    for (int r = 0; r < 4; ++r)
      s += R"({"name": "R)" + std::to_string(r) + R"(", "components": [{"type": "Crafter", "uniqueId": ")" + b + "R" +
           std::to_string(r) + R"(", "resources": [{"inventoryItem": ")" + kItems[r] +
           R"(", "amount": 3}], "product": "Items/Plank", "bulkAmount": 5}]},)";
    s += R"({"name": "Menu", "components": [{"type": "Canvas", "renderMode": "WorldSpace"},
      {"type": "ObjectMenuUI", "menuItemsRoot": "/)" +
         b + R"(/Menu/Items", "objectMenuCraftItemUIPrefab": "CraftEntry", "relatedObjects": [)";
    for (int r = 0; r < 4; ++r) s += std::string(r ? "," : "") + "\"/" + b + "/R" + std::to_string(r) + "\"";
    s += R"(]}], "children": [{"name": "Items", "components": [{"type": "RectTransform"}]}]}]})";
  }
  return s + "]}";
}

struct MenuWorld {
  std::unique_ptr<eng::World> world;
  game::InventorySystem* bag = nullptr;
  const game::InventoryItem* wood = nullptr;

  MenuWorld() {
    eng::log::setCapture(true);
    world = std::make_unique<eng::World>();
    eng::Resources::addMemory("CraftEntry", R"({"object": {"name": "E", "components": [
        {"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"},
        {"type": "ObjectMenuCraftItemUI", "selfButton": ".", "iconImage": "./Icon", "bgrImage": ".",
         "bgrSprites": ["a", "b"], "bgrColors": ["#00ff00", "#808080"], "objectMenuResourceItemUIPrefab": "Row",
         "resourceContents": "./Costs", "bulkAmountText": "./Count", "titleText": "./Title"}], "children": [
        {"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
        {"name": "Title", "components": [{"type": "Text"}]},
        {"name": "Count", "components": [{"type": "Text"}]},
        {"name": "Costs", "components": [{"type": "RectTransform"}]}]}})");
    eng::Resources::addMemory("Row", R"({"object": {"name": "Row", "components": [{"type": "RectTransform"},
        {"type": "ObjectMenuResourceItemUI", "icon": "./Icon", "amountText": "./Amount"}], "children": [
        {"name": "Icon", "components": [{"type": "Image"}]}, {"name": "Amount", "components": [{"type": "Text"}]}]}})");
    world->loadSceneJson(sceneJson(), "menus");
    bag = world->find("Bag")->getComponent<game::InventorySystem>();
    game::InventoryUtil::setPlayerInventory(bag);
    wood = eng::Resources::load<game::InventoryItem>("Items/Wood");
    for (int i = 0; i < 3; ++i) world->frame(0.02);
    game::ObjectMenuUtil::syncAll();
    eng::log::clearCaptured();
  }
  ~MenuWorld() {
    game::InventoryUtil::setPlayerInventory(nullptr);
    world.reset();
    eng::Resources::clearMemory();
  }
};

void BM_MenuSyncAllUnchanged(benchmark::State& state) {
  MenuWorld w;
  bench::AllocationScope scope;
  for (auto _ : state) game::ObjectMenuUtil::syncAll();
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(scope.count()), benchmark::Counter::kAvgIterations);
  state.counters["menus"] = static_cast<double>(game::ObjectMenuUtil::allMenus().size());
}
BENCHMARK(BM_MenuSyncAllUnchanged)->Unit(benchmark::kMicrosecond);

// Wood between 15 and 14: the bulk batch of the wood recipes changes from 5
// to 4, so one cost line of each of 20 menus is rewritten.
void BM_MenuTransferChangesOneCostLine(benchmark::State& state) {
  MenuWorld w;
  w.bag->addInventory(w.wood, 3);
  bench::AllocationScope scope;
  int sign = -1;
  for (auto _ : state) {
    w.bag->addInventory(w.wood, sign);
    sign = -sign;
  }
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(scope.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MenuTransferChangesOneCostLine)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The menus' own share of a transfer: one cost line changed in place, then
// the sync every transfer runs (the inventory's change report left out).
void BM_MenuSyncAfterOneCostLineChanged(benchmark::State& state) {
  MenuWorld w;
  game::InventoryItemContainer* slot = w.bag->findByName(w.wood);
  slot->amount = 15;
  game::ObjectMenuUtil::syncAll();
  bench::AllocationScope scope;
  int sign = -1;
  for (auto _ : state) {
    slot->amount += sign;
    sign = -sign;
    game::ObjectMenuUtil::syncAll();
  }
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(scope.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MenuSyncAfterOneCostLineChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
