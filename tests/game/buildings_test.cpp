// Construction sites: units delivered from the build area, flying resource
// models, pieces spread over the units, the finish with its level, unlocks
// and camera tour, restoring at start, upgrades with their model swap and
// flights, the menu canvas and the missing-resource bubble.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "buildings/building.h"
#include "buildings/upgrade_system.h"
#include "core/follow_camera.h"
#include "engine/model.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "player_fixture.h"
#include "progress/objective_system.h"

namespace {

// Counts the resource models created for flights.
class FlightProbe : public eng::Component {
 public:
  static inline int created = 0;
  void Awake() override { ++created; }
};

}  // namespace

ISLE_COMPONENT(FlightProbe, eng::Component) {}

namespace {

using game::Building;
using game::UpgradeSystem;

std::string pieces(const std::string& prefix, int n, bool active) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ", ";
    s += R"({"name": ")" + prefix + std::to_string(i) + R"(", "active": )" + (active ? "true" : "false") +
         R"(, "position": [0, )" + std::to_string(i) +
         R"(, 0], "components": [{"type": "Model", "primitives": [{"shape": "box"}]}]})";
  }
  return s;
}

std::string pieceRefs(const std::string& parent, const std::string& prefix, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ", ";
    s += "\"/" + parent + "/" + prefix + std::to_string(i) + "\"";
  }
  return s;
}

// A site at x = 5 needing `units` logs over `n` pieces; level 2 costs 4 logs,
// its model has 10 pieces; level 3's model has 3. The player stands at the
// origin until it is moved onto the build area.
std::string siteObjects(int units, int n) {
  return R"(,
  {"name": "WorkbenchSite", "active": false},
  {"name": "Campfire", "position": [5, 0, 0], "components": [
    {"type": "InventorySystem", "isSaved": true, "containers": [
      {"uniqueId": "CampfireLog", "item": "Items/Log", "amount": 0, "fullAmount": )" +
         std::to_string(units) + R"(}]},
    {"type": "UpgradeSystem", "uniqueId": "campfire", "levels": [
      {"inventories": [{"inventoryItem": "Items/Log", "amount": 4}]}, {}]},
    {"type": "Building", "buildingPieces": [)" +
         pieceRefs("Campfire", "P", n) + R"(], "interactionArea": "/Campfire/Area",
     "unlockBuildables": ["/WorkbenchSite"], "upgradeBuildings": ["CampfireL2", "CampfireL3"],
     "optionsUI": "/Campfire/Canvas/Menu", "canvas": "/Campfire/Canvas", "researchIndicatorPrefab": "Hint"},
    {"type": "BoxCollider", "isTrigger": true, "size": [6, 2, 6]}],
   "children": [)" +
         pieces("P", n, false) + R"(,
    {"name": "Area", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
      {"type": "BuildingInteractionArea"}]},
    {"name": "Canvas", "active": false, "children": [
      {"name": "Menu", "active": false, "children": [{"name": "Panel"}]}]}]})";
}

class Buildings : public playertest::PlayerWorld {
 protected:
  // Other suites may have replaced the camera's focus rule.
  void SetUp() override { Building::installCameraRule(); }
  void TearDown() override {
    Building::setMenuQueries({});
    PlayerWorld::TearDown();
  }
  void addResources() {
    eng::Resources::addMemory("Flight", R"({"object": {"name": "Flight", "components": [{"type": "FlightProbe"}]}})");
    eng::Resources::addMemory("Items/Log",
                              R"({"type": "InventoryItem", "itemSprite": "icons/Log", "buildPrefab": "Flight"})");
    eng::Resources::addMemory("Hint", R"({"object": {"name": "Hint", "components": [
        {"type": "ResearchIndicator", "iconSprite": "./Icon", "sprites": ["research", "upgrade"]}],
        "children": [{"name": "Icon", "components": [{"type": "SpriteRenderer"}]}]}})");
    eng::Resources::addMemory("Items/Nail", R"({"type": "InventoryItem", "itemSprite": "icons/Nail"})");
    eng::Resources::addMemory("CampfireL2",
                              "{\"object\": {\"name\": \"L2\", \"children\": [" + pieces("Q", 10, true) + "]}}");
    eng::Resources::addMemory("CampfireL3",
                              "{\"object\": {\"name\": \"L3\", \"children\": [" + pieces("R", 3, true) + "]}}");
  }
  // Starts the world with the player holding `logs` and optional stored state.
  void open(int units, int n, int logs, int storedDelivered = -1, int storedLevel = -1) {
    FlightProbe::created = 0;
    eng::Resources::clearMemory();
    eng::Resources::clearCache();
    t = std::make_unique<isletest::TestWorld>();
    addTemplates();
    addResources();
    t->prefs().setString(game::Player::kPositionKey, R"({"x":0,"y":0,"z":0})");
    if (logs >= 0) t->prefs().setInt("PlayerLog", logs);  // below 0: never held
    if (storedDelivered >= 0) t->prefs().setInt("CampfireLog", storedDelivered);
    if (storedLevel >= 0) t->prefs().setInt("campfire", storedLevel);
    std::string scene = playertest::playerScene("", siteObjects(units, n));
    // The player carries logs for these sites.
    const std::string wood = R"({"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 0})";
    scene.replace(scene.find(wood), wood.size(),
                  wood + R"(, {"uniqueId": "PlayerLog", "item": "Items/Log", "amount": 0})");
    t->load(scene);
    playerObject = t->find("Player");
    player = playerObject->getComponent<game::Player>();
    inventory = playerObject->getComponent<game::InventorySystem>();
    building = t->find("Campfire")->getComponent<Building>();
    upgrade = t->find("Campfire")->getComponent<UpgradeSystem>();
    t->step(4);
  }
  // An object by path from a root, active or not.
  eng::GameObject* obj(const std::string& path) {
    const std::size_t slash = path.find('/');
    eng::GameObject* root = t->world().findIncludingInactive(path.substr(0, slash));
    if (!root || slash == std::string::npos) return root;
    return root->findChild(path.substr(slash + 1));
  }
  bool on(const std::string& path) {
    eng::GameObject* o = obj(path);
    return o && o->activeInHierarchy();
  }
  int delivered() { return building->inventorySystem->containers[0].amount; }
  int shownPieces(const char* prefix, int n) {
    int c = 0;
    for (int i = 0; i < n; ++i) c += on("Campfire/" + std::string(prefix) + std::to_string(i)) ? 1 : 0;
    return c;
  }
  void enterArea() { teleport({5.f, 0.f, 0.f}); }
  void leave() { teleport({0.f, 0.f, 0.f}); }

  Building* building = nullptr;
  UpgradeSystem* upgrade = nullptr;
};

TEST(BuildingPieces, UnitsAreSpreadEvenlyOverThePieces) {
  struct Case {
    int pieces, total, used;
    std::vector<int> revealed;
  };
  const Case cases[] = {
      {10, 20, 0, {}},      {10, 20, 1, {0}},      {10, 20, 2, {}}, {10, 20, 19, {9}},
      {20, 10, 0, {0, 1}},  {20, 10, 9, {18, 19}}, {3, 3, 2, {2}},  {7, 3, 0, {0, 1}},
      {7, 3, 2, {4, 5, 6}}, {0, 5, 0, {}},         {5, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pieces << " pieces, " << c.total << " units, unit " << c.used);
    EXPECT_EQ(Building::piecesForUnit(c.pieces, c.total, c.used), c.revealed);
  }
}

TEST_F(Buildings, StandingInTheAreaDeliversOneUnitEach005SecondsAfterAFirstWait) {
  open(20, 10, 30);
  enterArea();
  t->stepSeconds(0.16);
  EXPECT_EQ(delivered(), 0);
  t->stepSeconds(0.1);  // 0.26 s in: the first unit
  EXPECT_EQ(delivered(), 1);
  const int before = delivered();
  t->stepSeconds(0.6);  // one unit every 3 physics steps (0.05 s rounded up to steps of 0.02 s)
  EXPECT_EQ(delivered() - before, 10);
  EXPECT_EQ(game::InventoryUtil::getTotalAmountByItem(eng::Resources::load<game::InventoryItem>("Items/Log")),
            30 - delivered());
  // Leaving keeps the countdown; coming back does not restart the first wait.
  leave();
  t->step(5);
  const int stopped = delivered();
  t->stepSeconds(0.5);
  EXPECT_EQ(delivered(), stopped);
  enterArea();
  t->stepSeconds(0.1);
  EXPECT_GT(delivered(), stopped);
}

TEST_F(Buildings, EachUnitFliesInBeforeItRevealsItsPiecesFromTheEndOfTheList) {
  open(10, 10, 10);
  enterArea();
  t->stepSeconds(0.24);
  ASSERT_EQ(delivered(), 1);
  leave();
  EXPECT_EQ(FlightProbe::created, 1);
  EXPECT_EQ(shownPieces("P", 10), 0);  // still in the air
  t->stepSeconds(0.7);
  EXPECT_TRUE(on("Campfire/P9"));
  EXPECT_EQ(shownPieces("P", 10), 1);
  // The revealed piece has dropped back onto its place.
  t->stepSeconds(0.4);
  EXPECT_NEAR(obj("Campfire/P9")->transform().position().y, 9.f, 1e-3f);
}

TEST_F(Buildings, TheLastUnitFinishesTheBuildingAndTheCameraVisitsItsAreaThenTheUnlocks) {
  open(6, 3, 10);
  int finished = 0;
  building->onBuildFinished.addListener([&] { ++finished; });
  enterArea();
  t->stepSeconds(0.6);  // six units handed over, the last flights still in the air
  EXPECT_EQ(delivered(), 6);
  EXPECT_FALSE(building->isBuilt);
  t->stepSeconds(0.7);
  EXPECT_TRUE(building->isBuilt);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(shownPieces("P", 3), 3);
  EXPECT_EQ(upgrade->currentLevel, 1);
  EXPECT_EQ(t->prefs().getInt("campfire"), 1);
  EXPECT_FALSE(on("Campfire/Area"));
  EXPECT_TRUE(on("WorkbenchSite"));
  EXPECT_TRUE(obj("Campfire/Canvas/Menu")->activeSelf());
  // The player stays where the area was: nothing more is taken.
  EXPECT_EQ(game::InventoryUtil::getTotalAmountByItem(eng::Resources::load<game::InventoryItem>("Items/Log")), 4);

  // The building itself 1 s after the finish (about 1.1 s in), then the unlocks.
  auto* cam = game::FollowCamera::main();
  t->stepSeconds(1.2);
  EXPECT_EQ(cam->followTransform.get(), &building->gameObject());
  t->stepSeconds(2.2);
  EXPECT_EQ(cam->followTransform.get(), obj("WorkbenchSite"));
  t->stepSeconds(2.0);
  EXPECT_EQ(cam->followTransform.get(), playerObject);
}

TEST_F(Buildings, ATourThatVisitsABuildingLooksAtItsBuildArea) {
  open(6, 3, 0);
  auto* cam = game::FollowCamera::main();
  eng::GameObject* site = obj("WorkbenchSite");
  EXPECT_EQ(game::FollowCamera::focusOf(building->gameObject()), obj("Campfire/Area"));
  EXPECT_EQ(game::FollowCamera::focusOf(*site), site);
  game::FollowCamera::ShowPOI({eng::ObjRef(site), eng::ObjRef(&building->gameObject())});
  t->stepSeconds(1.6);
  EXPECT_EQ(cam->followTransform.get(), site);
  t->stepSeconds(2.0);
  EXPECT_EQ(cam->followTransform.get(), obj("Campfire/Area"));
}

TEST_F(Buildings, RestartWithSevenOfTwentyUnitsShowsTheirPiecesAtOnceAndTheNextUnitGoesOn) {
  open(20, 20, 5, 7);
  EXPECT_EQ(building->usedInventory, 7);
  EXPECT_EQ(shownPieces("P", 20), 7);
  for (int i = 13; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(on("Campfire/P" + std::to_string(i)));
    EXPECT_NEAR(obj("Campfire/P" + std::to_string(i))->transform().position().y, static_cast<float>(i), 1e-4f);
  }
  EXPECT_EQ(FlightProbe::created, 0);
  EXPECT_FALSE(building->isBuilt);
  EXPECT_EQ(upgrade->currentLevel, 0);  // a level never set becomes 0 and is stored
  EXPECT_EQ(t->prefs().getInt("campfire", -5), 0);
  enterArea();
  t->stepSeconds(0.24);
  leave();
  t->stepSeconds(1.0);
  EXPECT_TRUE(on("Campfire/P12"));
  EXPECT_EQ(shownPieces("P", 20), 8);
}

TEST_F(Buildings, RestartDeliveredInFullAtLevelThreeStandsAsTheLevelThreeModelWithoutATour) {
  open(6, 3, 0, 6, 3);
  EXPECT_TRUE(building->isBuilt);
  EXPECT_EQ(upgrade->currentLevel, 3);
  EXPECT_EQ(t->prefs().getInt("campfire"), 3);
  EXPECT_EQ(obj("Campfire/P0"), nullptr);  // the base pieces are gone
  ASSERT_EQ(building->buildingPieces.size(), 3u);
  EXPECT_EQ(building->buildingPieces[0].get(), obj("Campfire/L3/R0"));
  EXPECT_TRUE(obj("Campfire/Canvas/Menu")->activeSelf());
  EXPECT_FALSE(on("Campfire/Area"));
  auto* cam = game::FollowCamera::main();
  t->stepSeconds(4.0);
  EXPECT_EQ(cam->followTransform.get(), playerObject);
  // The menu sits half a unit above the top of the standing model.
  EXPECT_NEAR(building->boundY, 2.5f, 1e-3f);
  EXPECT_NEAR(obj("Campfire/Canvas/Menu")->transform().position().y, 3.f, 1e-3f);
}

TEST_F(Buildings, AnUpgradeLiftsTheOldModelDropsTheNewOneAndSpacesItsFlights) {
  open(6, 3, 4, 6, 1);
  ASSERT_TRUE(building->isBuilt);
  ASSERT_TRUE(upgrade->buyWithInventory());
  EXPECT_EQ(t->prefs().getInt("campfire"), 2);  // saved at payment
  // Lifting the three old pieces takes 0.3 + 0.03 x 3 s; no flight before.
  t->stepSeconds(0.36);
  EXPECT_EQ(FlightProbe::created, 0);
  EXPECT_NE(obj("Campfire/P0"), nullptr);
  t->stepSeconds(0.06);
  EXPECT_EQ(obj("Campfire/P0"), nullptr);
  ASSERT_NE(obj("Campfire/L2"), nullptr);
  EXPECT_EQ(FlightProbe::created, 1);
  // Four flights over a ten-piece model: (0.3 + 0.03 x 10) / 4 = 0.15 s apart.
  t->stepSeconds(0.14);
  EXPECT_EQ(FlightProbe::created, 2);
  t->stepSeconds(0.15);
  EXPECT_EQ(FlightProbe::created, 3);
  t->stepSeconds(0.15);
  EXPECT_EQ(FlightProbe::created, 4);
  t->stepSeconds(1.0);
  EXPECT_EQ(FlightProbe::created, 4);
  ASSERT_EQ(building->buildingPieces.size(), 10u);
  // Added from the last child down, each landing back on its place.
  EXPECT_EQ(building->buildingPieces[0].get(), obj("Campfire/L2/Q9"));
  EXPECT_NEAR(obj("Campfire/L2/Q9")->transform().position().y, 9.f, 1e-3f);
  EXPECT_TRUE(building->isShowing);
}

TEST_F(Buildings, LeavingWhileTheMenuWorksKeepsTheCanvasLeavingWhileIdleHidesIt) {
  bool working = false;
  Building::setMenuQueries({[&](eng::GameObject&) { return working; }, nullptr, nullptr});
  open(6, 3, 0, 6, 1);
  for (bool busy : {true, false}) {
    SCOPED_TRACE(busy);
    working = busy;
    enterArea();
    t->step(3);
    EXPECT_TRUE(building->isPlayerInRange);
    EXPECT_TRUE(on("Campfire/Canvas"));
    leave();
    t->stepSeconds(0.4);
    EXPECT_FALSE(building->isPlayerInRange);
    EXPECT_EQ(on("Campfire/Canvas"), busy);
  }
}

TEST_F(Buildings, TheHintAboveABuiltBuildingOffersResearchBeforeAnUpgradeAndHidesWhileTheMenuShows) {
  bool research = false, upgradeOffered = false;
  Building::setMenuQueries(
      {nullptr, [&](eng::GameObject&) { return research; }, [&](eng::GameObject&) { return upgradeOffered; }});
  open(6, 3, 0, 6, 1);
  ASSERT_NE(building->researchIndicator.get(), nullptr);
  eng::GameObject& hint = building->researchIndicator->gameObject();
  auto* icon = obj("Campfire/Hint/Icon")->getComponent<eng::SpriteRenderer>();
  EXPECT_FALSE(hint.activeSelf());  // nothing to offer
  struct Case {
    bool research, upgrade;
    const char* sprite;  // none: hidden
  };
  for (const Case& c : {Case{true, true, "research"}, Case{false, true, "upgrade"}, Case{false, false, nullptr}}) {
    SCOPED_TRACE(::testing::Message() << c.research << " " << c.upgrade);
    research = c.research;
    upgradeOffered = c.upgrade;
    building->showIndicator();
    t->stepSeconds(0.5);
    EXPECT_EQ(hint.activeSelf(), c.sprite != nullptr);
    if (c.sprite) {
      EXPECT_EQ(icon->sprite, c.sprite);
      EXPECT_NEAR(hint.transform().localScale.x, 1.f, 1e-4f);
      // One above the top of the models (the stacked pieces reach y = 2.5).
      EXPECT_NEAR(hint.transform().position().y, 3.5f, 1e-3f);
    }
  }
  // The menu showing hides the hint; leaving brings it back.
  research = true;
  enterArea();
  t->stepSeconds(0.5);
  EXPECT_FALSE(hint.activeSelf());
  leave();
  t->stepSeconds(0.6);
  EXPECT_TRUE(hint.activeSelf());
}

TEST_F(Buildings, TheBubbleShowsTheMissingItemAndGoesWhenThePlayerLeaves) {
  open(10, 5, 2);
  eng::GameObject* bubble = obj("Canvas/Bubble");
  enterArea();
  t->stepSeconds(0.3);
  EXPECT_TRUE(bubble->activeSelf());
  EXPECT_EQ(obj("Canvas/Bubble/Icon")->getComponent<eng::SpriteRenderer>()->sprite, "icons/Log");
  t->stepSeconds(0.5);
  EXPECT_EQ(delivered(), 2);  // what the player had, then nothing more moves
  leave();
  t->stepSeconds(0.5);
  EXPECT_FALSE(bubble->activeSelf());
  EXPECT_FALSE(building->isBuilt);
}

// Nothing in the backpack shows an item never held: the site says what it
// needs in a toast, once per visit. An item held before (even if spent) is
// known and the bubble is enough.
TEST_F(Buildings, ASiteNeedingAnItemNeverHeldSaysSoInAToastOncePerVisit) {
  auto toasts = [&] { return t->world().findObjectsOfType<game::MessageCanvas>(); };
  for (int logs : {-1, 0}) {
    SCOPED_TRACE(logs);
    open(10, 5, logs);
    enterArea();
    t->stepSeconds(0.5);
    if (logs == 0) {
      EXPECT_TRUE(toasts().empty());
      continue;
    }
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts()[0]->messageText->text,
              "Campfire needs Log, which you have not found yet: look around the island");
    t->stepSeconds(6.0);  // the toast has gone; standing on adds no other
    EXPECT_TRUE(toasts().empty());
    leave();
    t->stepSeconds(0.5);
    enterArea();
    t->stepSeconds(0.5);
    EXPECT_EQ(toasts().size(), 1u);
  }
}

TEST_F(Buildings, AUnitWithoutAModelIsAppliedAtOnce) {
  open(2, 2, 0);
  building->inventorySystem->containers[0].item = eng::Resources::load<game::InventoryItem>("Items/Nail");
  inventory->containers[2].item = eng::Resources::load<game::InventoryItem>("Items/Nail");
  inventory->containers[2].amount = 1;
  ASSERT_TRUE(game::InventoryUtil::transfer(playerObject, &building->gameObject(), 1));
  EXPECT_EQ(FlightProbe::created, 0);
  EXPECT_EQ(building->usedInventory, 1);
  EXPECT_TRUE(on("Campfire/P1"));
}

}  // namespace
