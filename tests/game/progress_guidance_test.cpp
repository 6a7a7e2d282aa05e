// The guidance around the mission list: the banner's celebration pacing the
// next check, counted enemy objectives, button objectives, restarts, the 3D
// arrow and its edge pointer, the quest board (claims, guidance, tutorial
// arrows) and the objective guide with its toast.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "progress/mission_system_ui.h"
#include "progress/objective_system.h"
#include "progress/quests_canvas.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"

using game::MissionObjective;
using game::Missions;
using game::MissionSystem;
using game::QuestsCanvas;
using game::QuestsController;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The banner and overlay of the mission display, as the island has them.
constexpr const char* kDisplay = R"(
  {"name": "Player", "components": [{"type": "InventorySystem", "containers": [
    {"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 0},
    {"uniqueId": "PlayerGold", "item": "Items/Gold", "amount": 0}]}]},
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "QuestButton", "components": [{"type": "RectTransform", "anchoredPosition": [300, 900], "sizeDelta": [150, 150]},
      {"type": "Image"}, {"type": "Button"}], "children": [
      {"name": "Badge", "active": false, "components": [{"type": "RectTransform"}], "children": [
        {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]}]},
  {"name": "QuestsController", "components": [{"type": "QuestsController", "questButton": "/Hud/QuestButton",
    "inventoryItems": ["Items/Wood", "Items/Gold"], "calloutText": "/Hud/QuestButton/Badge/Label"}]},
  {"name": "Arrow3D", "children": [{"name": "Mesh"}]},
  {"name": "Banner", "components": [{"type": "Canvas"}], "children": [
    {"name": "Mask", "active": false, "components": [{"type": "RectTransform"}], "children": [
      {"name": "Top", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "Shadow", "scale": [0, 0, 1], "components": [{"type": "RectTransform"}, {"type": "Text"}], "children": [
        {"name": "Text", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
      {"name": "Bottom", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
    {"name": "Edge", "active": false, "components": [{"type": "RectTransform"}]}]},
  {"name": "Overlay", "components": [{"type": "Canvas", "sortingOrder": 50}], "children": [
    {"name": "Dim", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}]},
    {"name": "Arrow2D", "components": [{"type": "RectTransform"}], "children": [{"name": "Bounce", "components": [{"type": "RectTransform"}]}]}]})";

// A bare component entry that start() puts in front of the MissionSystem entry on the same object.
// Its paths point at objects declared in kDisplay, so renaming or moving one there means changing
// it here as well.
constexpr const char* kUI =
    R"({"type": "MissionSystemUI", "bgrMask": "/Banner/Mask", "text": "/Banner/Mask/Shadow/Text",
  "textShadow": "/Banner/Mask/Shadow", "arrow": "/Arrow3D", "ornamentTop": "/Banner/Mask/Top",
  "ornamentBottom": "/Banner/Mask/Bottom", "MissionCanvas": "/Overlay", "BgrPanel": "/Overlay/Dim",
  "arrowRect": "/Overlay/Arrow2D", "edgePointer": "/Banner/Edge"})";

// Base fixture for the whole file: QuestBoard and Guide inherit its item registration, its cleanup
// and its world. The world is a member, so it is destroyed after TearDown has run, and the player
// inventory pointer is cleared while the component it names still exists.
class Guidance : public ::testing::Test {
 protected:
  // The items have to be registered before a test loads its scene, because the containers in the
  // scene text refer to them by path.
  void SetUp() override {
    eng::Resources::addMemory("Items/Wood", R"({"type": "InventoryItem", "title": "Wood", "itemSprite": "wood"})");
    eng::Resources::addMemory("Items/Gold", R"({"type": "InventoryItem", "title": "Gold", "itemSprite": "gold"})");
  }
  // Undoes what outlives the world: the player inventory, the in-memory resources and the time
  // scale. Opening the quest board sets the scale to 0, so a test that stops at a failed ASSERT
  // with the board open would otherwise leave the next test paused.
  void TearDown() override {
    game::InventoryUtil::setPlayerInventory(nullptr);
    eng::Resources::clearMemory();
    eng::Time::setTimeScale(1.f);
  }
  // The display above plus extra objects and a mission list.
  void start(const std::string& objects, const std::string& objectives) {
    // Builds one JSON text from fragments. The objects fragment follows kDisplay directly, so it
    // must be empty or begin with a comma; the objectives fragment fills an array of its own and
    // must not begin with one.
    t.load(std::string(R"({"objects": [)") + kDisplay + objects + R"(,
      {"name": "Missions", "components": [)" +
           kUI + R"(, {"type": "MissionSystem", "objectives": [)" + objectives + "]}]}]}");
    // The inventory component exists only once the scene is loaded, so it is set here, still ahead
    // of the first frame.
    game::InventoryUtil::setPlayerInventory(t.find("Player")->getComponent<game::InventorySystem>());
    t.step();
  }
  MissionSystem* ms() { return Missions::instance(); }
  // The cast gives null if the registered display is of another type. The tests use the result
  // unchecked, so the scene must contain the entry from kUI.
  game::MissionSystemUI* ui() { return dynamic_cast<game::MissionSystemUI*>(Missions::instanceUI()); }
  // Copies the titles of the objectives still in the list, in order. The first is the current one,
  // so a completion shows up as the front title disappearing.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& o : ms()->objectives) out.push_back(o.title);
    return out;
  }
  // Returns -1 for a slot that does not exist, which keeps a misspelt id apart from a slot holding
  // 0.
  int held(const std::string& slot) {
    for (const auto& c : t.find("Player")->getComponent<game::InventorySystem>()->containers)
      if (c.uniqueId == slot) return c.amount;
    return -1;
  }
  const game::InventoryItem* item(const char* path) { return eng::Resources::load<game::InventoryItem>(path); }
  isletest::TestWorld t;
};

TEST_F(Guidance, TwoSatisfiedObjectivesCompleteOneAfterTheOtherAsTheBannerReopens) {
  start(R"(, {"name": "GateA"}, {"name": "GateB"}, {"name": "GateC", "active": false})",
        R"({"title": "Open A", "relatedObject": "/GateA"}, {"title": "Open B", "relatedObject": "/GateB"},
           {"title": "Open C", "relatedObject": "/GateC"})");
  t.stepSeconds(1.0);  // the first title shows
  EXPECT_EQ(ui()->shownTitle(), "Open A");
  EXPECT_TRUE(t.world().findIncludingInactive("Mask")->activeSelf());

  Missions::checkObjective();
  EXPECT_THAT(titles(), ElementsAre("Open B", "Open C"));  // one per call, though B is done too
  EXPECT_TRUE(ui()->isOrnamentAnimating);
  t.stepSeconds(1.5);
  EXPECT_THAT(titles(), ElementsAre("Open B", "Open C"));  // not before its title has shown
  EXPECT_EQ(ui()->shownTitle(), "Open A");
  t.stepSeconds(1.0);  // the reopening calls the hook, which completes B
  EXPECT_THAT(titles(), ElementsAre("Open C"));
  t.stepSeconds(3.0);
  EXPECT_EQ(ui()->shownTitle(), "Open C");
  // The flag was true right after A completed; it has to be down again once the title of C stands,
  // or the banner would still count as celebrating.
  EXPECT_FALSE(ui()->isOrnamentAnimating);
  // Two completions, A and B, although the test itself called the hook once.
  EXPECT_EQ(ms()->missionCounter, 2);
}

TEST_F(Guidance, AnEnemyObjectiveCountsDefeatsAndIgnoresTheLootInventory) {
  // The goblin carries its loot inventory, which is full: as a plain mission
  // item it would answer done at once.
  start(R"(, {"name": "Goblin", "tag": "Enemy", "position": [50, 0, 0], "components": [
      {"type": "InventorySystem", "containers": [{"uniqueId": "Loot", "item": "Items/Gold", "amount": 1, "fullAmount": 1}]},
      {"type": "HealthSystem"}, {"type": "Enemy"}]},
      {"name": "Camp", "components": [{"type": "EnemySpawner"}]})",
        R"({"uniqueId": "M_Goblins", "title": "Defeat 3 goblins", "relatedObject": "/Goblin", "amount": 3},
           {"uniqueId": "M_Camp", "title": "Clear the camp", "relatedObject": "/Camp", "amount": 1})");
  // Each pass checks twice. With the counter at 0, 1 and 2 the first check must leave the
  // objective in place; the second check of the last pass sees 3 of 3 and removes it. The ASSERT
  // matters because the increment goes to whichever objective is current, which after an early
  // completion would be the camp.
  for (int defeat = 1; defeat <= 3; ++defeat) {
    Missions::checkObjective();
    ASSERT_EQ(titles().front(), "Defeat 3 goblins") << defeat;
    ms()->currentObjective()->counter += 1;  // what a goblin's death does before the hook
    Missions::checkObjective();
  }
  EXPECT_THAT(titles(), ElementsAre("Clear the camp"));
  // Completion is stored under the objective's uniqueId, the key a later start reads to drop it
  // from the list.
  EXPECT_EQ(t.prefs().getInt("M_Goblins"), 1);
  // A camp (its spawner) is an enemy subject too.
  Missions::checkObjective();
  // The counter is still 0 of 1, so the camp's mere presence as an active object does not complete
  // it.
  EXPECT_EQ(titles().size(), 1u);
  ms()->currentObjective()->counter = 1;
  Missions::checkObjective();
  EXPECT_TRUE(titles().empty());
  EXPECT_FALSE(t.world().findIncludingInactive("Mask")->activeSelf());  // the list ran out
}

// The first check moves the button onto the overlay and adds a click handler. The press must undo
// both and complete the objective, all within the click, since no frame is stepped in this test
// after start().
TEST_F(Guidance, AButtonObjectiveHighlightsItsButtonOnceAndCompletesOnThePress) {
  start("", R"({"uniqueId": "M_Board", "title": "Open the quest board", "relatedObject": "/Hud/QuestButton"},
               {"title": "Chop 1 wood", "product": "Items/Wood", "amount": 1})");
  // The pointer is taken before the check because highlighting changes the button's parent: from
  // then on it lies below /Overlay/Dim and this path no longer describes it.
  eng::GameObject* button = t.find("/Hud/QuestButton");
  Missions::checkObjective();
  // The overlay canvas has sorting order 50 and Dim stretches over all of it, so a button left on
  // the Hud canvas would be covered by the dimming. As a child of Dim it stays in front.
  EXPECT_EQ(button->parent(), t.find("/Overlay/Dim"));
  EXPECT_TRUE(t.world().findIncludingInactive("Overlay")->activeSelf());
  EXPECT_TRUE(t.world().findIncludingInactive("Arrow2D")->activeSelf());
  Missions::checkObjective();  // already highlighted: no second handler
  // With two handlers a single press would be answered twice.
  EXPECT_EQ(button->getComponent<eng::Button>()->onClick.listenerCount(), 1u);

  EXPECT_TRUE(button->getComponent<eng::Button>()->click());
  EXPECT_EQ(button->parent(), t.find("/Hud"));
  EXPECT_FALSE(t.world().findIncludingInactive("Overlay")->activeSelf());
  // The handler takes itself off again, so later presses of the quest button have nothing to do
  // with this objective.
  EXPECT_EQ(button->getComponent<eng::Button>()->onClick.listenerCount(), 0u);
  EXPECT_THAT(titles(), ElementsAre("Chop 1 wood"));
  EXPECT_EQ(t.prefs().getInt("M_Board"), 1);
}

TEST_F(Guidance, ARestartResumesAtTheFirstUnfinishedObjectiveOnceThePlayerCanMove) {
  // The flags must be stored before start(), because the list is trimmed while the scene comes up.
  t.prefs().setInt("M_1", 1);
  t.prefs().setInt("M_2", 1);
  start(
      R"(, {"name": "Reward1", "active": false}, {"name": "Reward2", "active": false}, {"name": "Gate", "active": false})",
      R"({"uniqueId": "M_1", "title": "First", "relatedObject": "/Gate", "objectToEnable": "/Reward1"},
           {"uniqueId": "M_2", "title": "Second", "relatedObject": "/Gate", "objectToEnable": "/Reward2"},
           {"uniqueId": "M_3", "title": "Third", "relatedObject": "/Gate"})");
  EXPECT_EQ(ms()->missionCounter, 2);
  // The scene loads with both rewards inactive, so objectives dropped at start still have to
  // switch on what they had enabled in an earlier session.
  EXPECT_TRUE(t.world().findIncludingInactive("Reward1")->activeSelf());
  EXPECT_TRUE(t.world().findIncludingInactive("Reward2")->activeSelf());
  EXPECT_THAT(titles(), ElementsAre("Third"));
  t.stepSeconds(1.0);
  EXPECT_EQ(ui()->shownTitle(), "Third");
  EXPECT_TRUE(t.world().findIncludingInactive("Arrow3D")->activeSelf());
  t.world().findIncludingInactive("Gate")->setActive(true);
  Missions::checkObjective();
  // Numbering goes on from the restored count: two objectives were dropped at start, so this
  // completion is logged as 3 and not as 1.
  EXPECT_THAT(t.logTexts(), Contains("[Analytics Event]: ObjectiveCompleteCount_3"));
}

// One call deals with both entries. The objective without a subject is logged and removed, and the
// same call goes on to test the next, whose gate is active.
TEST_F(Guidance, AnObjectiveWithNothingToTestIsReportedAndSkipped) {
  start(R"(, {"name": "Gate"})",
        R"({"uniqueId": "M_Bad", "title": "Nothing here"}, {"title": "Open", "relatedObject": "/Gate"})");
  Missions::checkObjective();
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error),
              Contains(HasSubstr("objective \"Nothing here\" (M_Bad) names no object, item or quest; it is skipped")));
  EXPECT_TRUE(titles().empty());  // and the next one was tested and completed
  // Two entries left the list but the count is 1: a skipped objective is not counted as completed.
  EXPECT_EQ(ms()->missionCounter, 1);
}

// Far and Near serve as camera targets at about 60 units and at about 1.4 units from the player,
// who stands at the origin. The same arrow object is followed through three states: lying flat,
// hovering, and shrunk away once no objective is left.
TEST_F(Guidance, TheArrowPointsFlatAtAFarTargetHoversOverANearOneAndTheEdgePointerShowsWhenItIsOffScreen) {
  start(
      R"(, {"name": "Cam", "tag": "MainCamera", "position": [0, 10, -9], "rotation": [48, 0, 0], "components": [{"type": "Camera", "fieldOfView": 50}]},
      {"name": "Far", "position": [0, 0, 60]}, {"name": "Near", "position": [1, 0, 1], "components": [{"type": "Model", "primitives": [{"shape": "box", "scale": [1, 2, 1]}]}]},
      {"name": "NearGate", "active": false})",
      R"({"title": "Go far", "relatedObject": "/Far", "cameraTarget": "/Far"},
           {"title": "Go near", "relatedObject": "/NearGate", "cameraTarget": "/Near", "showIndicator": true})");
  // Far is also the related object of its objective, and an active one would satisfy it at the
  // next check. Switched off, it keeps the objective open while the arrow goes on using its
  // position.
  t.world().findIncludingInactive("Far")->setActive(false);
  t.stepSeconds(3.0);
  // The reference is kept for the whole test, which works because the display moves and scales
  // this one object instead of creating new ones.
  eng::Transform& arrow = t.world().findIncludingInactive("Arrow3D")->transform();
  // Far ahead (+z): the arrow lies flat pointing at it, between the player and the target.
  EXPECT_NEAR(arrow.forward().z, 1.f, 0.05f);
  EXPECT_NEAR(arrow.localScale.x, 1.f, 0.05f);
  // The target is at z 60, yet the arrow has to stay between 1 and 10: it keeps near the player
  // and only shows the direction.
  EXPECT_GT(arrow.position().z, 1.f);
  EXPECT_LT(arrow.position().z, 10.f);
  // The camera stands 10 up and 9 behind the player, pitched 48 degrees with a field of view of
  // 50, so the view begins about 23 degrees below the horizontal. Far lies only about 8 degrees
  // below it and falls outside the upper edge.
  EXPECT_TRUE(ui()->edgePointerShown());

  // An active Far completes the first objective at the next check, which makes Near the arrow's
  // target.
  t.world().findIncludingInactive("Far")->setActive(true);
  Missions::checkObjective();
  t.stepSeconds(4.0);
  // Near, with the indicator: it hovers over the target's top, pointing down.
  EXPECT_NEAR(arrow.forward().y, -1.f, 0.05f);
  EXPECT_NEAR(arrow.position().x, 1.f, 0.1f);
  EXPECT_GT(arrow.position().y, 0.6f);
  // Seen from the camera, Near lies 45 degrees below the horizontal, close to the 48 degrees of
  // the view's centre, so no edge pointer is needed.
  EXPECT_FALSE(ui()->edgePointerShown());

  t.world().findIncludingInactive("NearGate")->setActive(true);
  Missions::checkObjective();
  t.stepSeconds(4.0);
  EXPECT_LT(arrow.localScale.x, 0.05f);  // no target: it shrinks away at the player
}

// ---- the quest board ------------------------------------------------------------------

constexpr const char* kQuests = R"({"type": "Quests", "questsContainer": {"List": [
  {"id": 1, "title": "Chop 3 wood", "reward": "Gold", "rewardAmount": 5, "formula": "WoodCollect", "goal": 3, "showTarget": "Wood,Tree"},
  {"id": 2, "title": "Visit the gate", "reward": "Gold", "rewardAmount": 2, "formula": "GateCheckpoint", "goal": 1, "showTarget": "Gate"},
  {"id": 3, "title": "After the wood", "reward": "Gold", "rewardAmount": 1, "formula": "1", "goal": 1, "dependencies": [1]}]}})";

// Adds three quests and one island mission that stays open because its Lock is inactive. That
// mission shows whether quest guidance was put in front of the list and whether it was taken out
// again.
class QuestBoard : public Guidance {
 protected:
  // Loads the scene but does not show the board; each test does that itself, after setting up
  // progress or editing a quest. The quest data has to be registered before start(), since the
  // controller needs it when the scene comes up.
  void open() {
    eng::Resources::addMemory("Quests", kQuests);
    start(
        R"(, {"name": "Tree", "components": [{"type": "InventorySystem", "containers": [{"uniqueId": "T", "item": "Items/Wood", "amount": 4, "fullAmount": 4}]}]},
        {"name": "Gate"}, {"name": "Lock", "active": false})",
        R"({"uniqueId": "M_Lock", "title": "Find the lock", "relatedObject": "/Lock"})");
    t.find("/Hud/QuestButton")->setActive(true);
  }
  // Null while no board is shown, which the tests use to tell that it has closed.
  QuestsCanvas* board() { return QuestsCanvas::current(); }
  std::vector<std::string> rowTitles() {
    std::vector<std::string> out;
    for (game::QuestItem* r : board()->rows()) out.push_back(r->titleText->text);
    return out;
  }
  // Gives the first row with that title, or null. Rows are replaced when the board is rebuilt, so
  // the row is looked up again after each change instead of being kept.
  game::QuestItem* row(const std::string& title) {
    for (game::QuestItem* r : board()->rows())
      if (r->titleText->text == title) return r;
    return nullptr;
  }
  // Returns a reference into the controller's own data, so a test can read live state and also
  // edit a quest in place. A reference cannot be null, hence the exception for an unknown id.
  game::QuestDefiniton& quest(int id) {
    for (auto& q : QuestsController::Data().questsContainer.List)
      if (q.id == id) return q;
    throw std::runtime_error("no quest");
  }
};

TEST_F(QuestBoard, OpeningPausesAndListsVisibleQuestsClaimingPaysAndShowsTheDependentQuest) {
  open();
  // The name matches the formula of quest 1 and the amount its goal of 3, which makes the quest
  // claimable before the board opens.
  QuestsController::AddQuestData("WoodCollect", 3, true);
  QuestsController::Instance()->OnClick();
  ASSERT_NE(board(), nullptr);
  EXPECT_EQ(board()->gameObject().name, "QuestsCanvas(Clone)");
  EXPECT_EQ(eng::Time::timeScale(), 0.f);
  // These frames run with a time scale of 0, so whatever the board does while opening must not
  // depend on scaled time.
  t.step(20);
  // Quest 3 depends on quest 1, which is finished but not yet claimed, so it stays out of the
  // list.
  EXPECT_THAT(rowTitles(), ElementsAre("Chop 3 wood", "Visit the gate"));
  game::QuestItem* wood = row("Chop 3 wood");
  EXPECT_EQ(wood->progressText->text, "3 / 3");
  EXPECT_FLOAT_EQ(wood->progressBar->fillAmount, 1.f);
  EXPECT_TRUE(wood->claimButton->activeSelf());
  EXPECT_FALSE(wood->startButton->activeSelf());
  EXPECT_EQ(row("Visit the gate")->showText->text, "SHOW");

  wood->claimButton->getComponent<eng::Button>()->click();
  // The reward arrives within the click, before the row's closing animation, so leaving the board
  // early cannot lose it.
  EXPECT_EQ(held("PlayerGold"), 5);
  EXPECT_TRUE(quest(1).isClaimed());
  EXPECT_EQ(t.prefs().getInt("quest_1"), 1);
  EXPECT_THAT(t.logTexts(), Contains("[Analytics Event]: QuestClaimID_1"));
  t.step(30);  // the row shrinks away and the board is rebuilt
  // Quest 1 is gone because it is claimed, and the same claim fulfils the dependency of quest 3.
  EXPECT_THAT(rowTitles(), ElementsAre("Visit the gate", "After the wood"));

  board()->onCloseClick();
  t.step(30);
  EXPECT_EQ(board(), nullptr);
  // Closing has to restore the time scale, or the game would stay paused with no board on screen.
  EXPECT_EQ(eng::Time::timeScale(), 1.f);
}

// Three visits to the board: the first starts quest 1, the second switches to quest 2, the third
// presses the button of the running quest 2. At most one quest is started at a time, and the
// island mission stays behind it in the list.
TEST_F(QuestBoard, ShowAThenShowBSwapsTheGuidanceAndShowingTheRunningOneStopsIt) {
  open();
  QuestsCanvas::show();
  t.step(20);
  row("Chop 3 wood")->startButton->getComponent<eng::Button>()->click();
  ASSERT_NE(ms()->currentObjective(), nullptr);
  EXPECT_EQ(ms()->currentObjective()->title, "Chop 3 wood");
  // The quest's showTarget is "Wood,Tree"; it ends at the Tree object, which also is the one that
  // stocks Items/Wood.
  EXPECT_EQ(ms()->currentObjective()->cameraTarget.get(), t.find("Tree"));
  EXPECT_TRUE(quest(1).isStarted);
  t.step(30);
  EXPECT_EQ(board(), nullptr);  // the board closed to let the player go

  QuestsCanvas::show();
  t.step(20);
  // The started flag decides the label, so the same button now offers to stop the guidance.
  EXPECT_EQ(row("Chop 3 wood")->showText->text, "HIDE");
  row("Visit the gate")->startButton->getComponent<eng::Button>()->click();
  // Exactly two titles: starting quest 2 replaces the objective of quest 1 instead of being
  // stacked on top of it.
  EXPECT_THAT(titles(), ElementsAre("Visit the gate", "Find the lock"));  // A's guidance is gone
  EXPECT_FALSE(quest(1).isStarted);
  EXPECT_TRUE(quest(2).isStarted);
  EXPECT_EQ(ms()->currentObjective()->cameraTarget.get(), t.find("Gate"));
  t.step(30);

  QuestsCanvas::show();
  t.step(20);
  EXPECT_EQ(row("Chop 3 wood")->showText->text, "SHOW");
  row("Visit the gate")->startButton->getComponent<eng::Button>()->click();
  // Stopping only removes the guidance objective, and the interrupted mission is current again.
  EXPECT_THAT(titles(), ElementsAre("Find the lock"));
  EXPECT_FALSE(quest(2).isStarted);
  EXPECT_NE(board(), nullptr);  // stopping leaves the board open, refreshed
  t.step(5);
  EXPECT_EQ(row("Visit the gate")->showText->text, "SHOW");
}

// Quest 2 has a goal of 1, so one reported checkpoint makes it claimable. The following check then
// ends the guidance although the quest itself has not been claimed.
TEST_F(QuestBoard, GuidanceCompletesAsSoonAsItsQuestIsClaimable) {
  open();
  QuestsCanvas::show();
  t.step(20);
  row("Visit the gate")->startButton->getComponent<eng::Button>()->click();
  ASSERT_EQ(titles().front(), "Visit the gate");
  // The object test never passes on its own (level and amount 999999); the
  // quest turning claimable ends the guidance.
  QuestsController::AddQuestData("GateCheckpoint", 1, true);
  Missions::checkObjective();
  EXPECT_THAT(titles(), ElementsAre("Find the lock"));
  // Completing a guidance objective also clears the started flag of its quest, so the board would
  // offer SHOW again.
  EXPECT_FALSE(quest(2).isStarted);
  // Finished guidance is counted like any island mission.
  EXPECT_EQ(ms()->missionCounter, 1);
}

TEST_F(QuestBoard, AShowTargetNamingNothingIsReportedAndLeavesTheMissionsAlone) {
  open();
  // Edits the live quest, so it has to come after open() has loaded the data and before the button
  // resolves the target.
  quest(2).showTarget = "Ghost";  // no item of that name, no object
  QuestsCanvas::show();
  t.step(20);
  row("Visit the gate")->startButton->getComponent<eng::Button>()->click();
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning),
              Contains(HasSubstr("quest 2 shows \"Ghost\", which names no item or active object")));
  EXPECT_THAT(titles(), ElementsAre("Find the lock"));
  // The flag must stay off after the failed start, or the row would offer to hide guidance that
  // does not exist.
  EXPECT_FALSE(quest(2).isStarted);
  EXPECT_NE(board(), nullptr);  // the board stays open: there is nowhere to go
}

// One arrow is shown for each opening, and each is remembered in the prefs. The three openings
// give show 1, then claim 1 once the wood is collected, then show 2.
TEST_F(QuestBoard, TutorialArrowsShowOncePerQuestAndTypeAndTheClaimArrowComesFirst) {
  // Registers a board prefab that carries the two lists of tutorial ids. Quest 1 is in both, so
  // the order between claim and show arrows can be seen; 99 matches no quest and must be reported
  // without stopping the others.
  eng::Resources::addMemory("QuestsCanvas", R"({"object": {"name": "QuestsCanvas", "components": [
      {"type": "Canvas"}, {"type": "QuestsCanvas", "contents": "Contents", "questItemPrefab": "UI/QuestItem",
       "tutorialPanel": "Tutorial", "arrowRect": "Arrow", "tutorialArrowQuestClaimIds": [1, 99],
       "tutorialArrowQuestShowIds": [1, 2]}],
    "children": [{"name": "Contents", "components": [{"type": "RectTransform"}]},
      {"name": "Tutorial", "active": false, "components": [{"type": "RectTransform"}]},
      {"name": "Arrow", "active": false, "components": [{"type": "RectTransform"}], "children": [{"name": "B", "components": [{"type": "RectTransform"}]}]}]}})");
  open();
  auto showAndWait = [&] {
    QuestsCanvas::show();
    t.step(40);  // real time passes while the game is paused
  };
  showAndWait();
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), Contains(HasSubstr("names quest 99, which is not in the quest list")));
  // Quest 1 is not claimable yet: its show arrow comes first.
  EXPECT_EQ(t.prefs().getInt("TutorialArrowShownShow1"), 1);
  EXPECT_FALSE(t.prefs().hasKey("TutorialArrowShownShow2"));
  EXPECT_TRUE(board()->tutorialPanel->activeSelf());
  game::QuestItem* wood = row("Chop 3 wood");
  // The button is moved into the tutorial panel for as long as the arrow points at it, so it is
  // not found under its row during that time.
  EXPECT_EQ(wood->startButton->parent(), board()->tutorialPanel.get());
  // Closes the board without pressing the highlighted button. The arrow already counts as shown,
  // since its key was stored when it appeared.
  board()->hideClass();
  t.step(30);

  QuestsController::AddQuestData("WoodCollect", 3, true);
  showAndWait();  // now claimable: the claim arrow takes precedence, quest 2 waits
  EXPECT_EQ(t.prefs().getInt("TutorialArrowShownClaim1"), 1);
  EXPECT_FALSE(t.prefs().hasKey("TutorialArrowShownShow2"));
  row("Chop 3 wood")->claimButton->getComponent<eng::Button>()->click();  // the arrow goes, the claim runs
  EXPECT_FALSE(board()->tutorialPanel->activeSelf());
  EXPECT_TRUE(quest(1).isClaimed());
  board()->hideClass();
  t.step(30);

  showAndWait();
  // Both arrows of quest 1 are used up by now, so the one for quest 2 gets its turn on the third
  // opening.
  EXPECT_EQ(t.prefs().getInt("TutorialArrowShownShow2"), 1);
}

// ---- the objective guide ------------------------------------------------------------------

constexpr const char* kGuide = R"({"objects": [
  {"name": "Player"},
  {"name": "Stone", "components": [{"type": "InventorySystem", "containers": [{"uniqueId": "S", "item": "Items/Wood", "amount": 1, "fullAmount": 1}]}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Guide", "components": [{"type": "RectTransform"},
      {"type": "ObjectiveSystem", "text": "/Canvas/Guide/Text", "textShadow": "/Canvas/Guide/Text", "firstStoneInventory": "/Stone",
       "objectives": ["one", "two", "three"]}], "children": [
      {"name": "Text", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]},
  {"name": "Marker", "components": [{"type": "Objective", "objectiveIndex": 0}]}]})";

// These tests load kGuide themselves and do not call start(), so there is no mission list here.
// The base fixture is still needed for the items, because Stone holds Items/Wood.
class Guide : public Guidance {
 protected:
  game::ObjectiveSystem* guide() { return game::ObjectiveSystem::instance(); }
  // Looks among inactive objects too, so the text can be read even while the guide is hidden.
  std::string shown() { return t.world().findIncludingInactive("Text")->getComponent<eng::Text>()->text; }
};

// The stone starts with 1 of 1. Taking one leaves 0, a completed report that moves the index from
// 0 to 1; putting it back makes it full, a second report that must leave the index at 1.
TEST_F(Guide, AFreshGameShowsTheFirstLineAtOnceAndTheFirstStoneStepsItOnce) {
  t.load(kGuide);
  t.step();
  EXPECT_EQ(shown(), "one");
  EXPECT_TRUE(t.find("Marker")->getComponent<game::Objective>());
  auto* stone = t.find("Stone")->getComponent<game::InventorySystem>();
  game::InventoryUtil::setPlayerInventory(nullptr);
  stone->addInventory(item("Items/Wood"), -1);  // emptied: a completed report
  EXPECT_EQ(t.prefs().getInt("currentObjectiveIndex"), 1);
  EXPECT_TRUE(game::ObjectiveSystem::firstStoneCollected());
  stone->addInventory(item("Items/Wood"), 1);  // full again: completed, but only the first counts
  EXPECT_EQ(t.prefs().getInt("currentObjectiveIndex"), 1);
  // The index is stored at once, but the text on screen changes only after a delay.
  t.stepSeconds(3.0);
  EXPECT_EQ(shown(), "two");
}

TEST_F(Guide, ARestartShowsTheStoredLineAfterAHalfSecondAndTheLastStepHidesTheGuide) {
  // The index counts from 0, so 2 means the third and last line.
  t.prefs().setInt("currentObjectiveIndex", 2);
  t.load(kGuide);
  t.step();
  EXPECT_EQ(shown(), "");
  t.stepSeconds(1.2);
  EXPECT_EQ(shown(), "three");
  // The marker belongs to step 0, which lies behind the stored step 2, so its Objective component
  // is gone while the object itself remains.
  EXPECT_FALSE(t.world().findIncludingInactive("Marker")->getComponent<game::Objective>());  // passed its step
  guide()->SetNewObjective();
  EXPECT_FALSE(t.world().findIncludingInactive("Guide")->activeSelf());
  // The step past the end is not stored. A saved 3 would lie outside the three lines and be
  // reported as an error at the next start.
  EXPECT_EQ(t.prefs().getInt("currentObjectiveIndex"), 2);
}

// Only 0 to 2 are valid for three lines. A stored 7 must neither read past the list nor leave the
// guide blank, so the last line stands in.
TEST_F(Guide, AStoredLineBeyondTheListIsReportedAndTheLastLineShown) {
  t.prefs().setInt("currentObjectiveIndex", 7);
  t.load(kGuide);
  t.stepSeconds(1.5);
  EXPECT_EQ(shown(), "three");
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error),
              Contains(HasSubstr("the stored line 7 under \"currentObjectiveIndex\" is outside its 3 lines")));
}

TEST_F(Guide, AToastDropsInStaysAndRemovesItself) {
  // The world is empty on purpose: the toast has to bring its own canvas and cannot rely on one in
  // the scene.
  t.load(R"({"objects": []})");
  game::MessageCanvas* toast = game::MessageCanvas::show("The door is locked", 1.f);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->messageText->text, "The door is locked");
  t.stepSeconds(0.5);
  EXPECT_NE(t.find("MessageCanvas"), nullptr);
  // 2.5 seconds in all, which leaves room for the movement in and out around the 1 second the
  // toast was asked to stay.
  t.stepSeconds(2.0);
  EXPECT_EQ(t.find("MessageCanvas"), nullptr);
}

}  // namespace
