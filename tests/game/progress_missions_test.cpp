// Mission objectives, the mission system's list and the objective hook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "buildings/crafter.h"
#include "buildings/upgrade_system.h"
#include "core/audio_manager.h"
#include "engine/audio.h"
#include "engine/haptics.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"

using game::MissionObjective;
using game::Missions;
using game::MissionSystem;
using ::testing::Contains;
using ::testing::Not;

namespace {

// A subject whose completion the test decides; counts how often it is asked.
class MissionTestSubject : public eng::Component, public game::IMissionItem {
 public:
  // The answer is fixed by the test, so an objective can be held open or released at a chosen
  // moment.
  bool done = false;
  // Mutable because completed() is const and still has to count its calls.
  mutable int asked = 0;
  bool completed(const MissionObjective&) const override {
    ++asked;
    return done;
  }
};
// Registers the type by name. The scenes below create it from JSON, which needs this entry.
ISLE_COMPONENT(MissionTestSubject, eng::Component) { t.field("done", &MissionTestSubject::done); }

// The trailing underscore keeps the fixture apart from game::Missions, which the using declaration
// above brings into the same scope. TearDown clears the player inventory and the resources because
// both outlive the world.
class Missions_ : public ::testing::Test {
 protected:
  void TearDown() override {
    game::InventoryUtil::setPlayerInventory(nullptr);
    eng::Resources::clearMemory();
  }
  MissionSystem* system() { return Missions::instance(); }
  // The objectives still open, in order; the first is the one the hook will test next.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& o : system()->objectives) out.push_back(o.title);
    return out;
  }
  // Inactive objects included.
  eng::GameObject* any(std::string_view name) { return t.world().findIncludingInactive(name); }
  isletest::TestWorld t;
};

// Objectives: a subject answering through IMissionItem, a plain object whose
// active flag decides, and an item the player must hold.
constexpr const char* kMissionsScene = R"({"objects": [
  {"name": "Chest", "components": [{"type": "MissionTestSubject"}]},
  {"name": "Gate", "active": false},
  {"name": "Reward", "active": false},
  {"name": "Bridge", "active": false},
  {"name": "Player", "components": [{"type": "InventorySystem", "containers": [
    {"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 2}]}]},
  {"name": "Sound", "components": [{"type": "AudioSource"}, {"type": "AudioManager", "audioSourceSFX": "/Sound"}]},
  {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
    {"uniqueId": "Mission_Chest", "title": "Open the chest", "relatedObject": "/Chest", "objectToEnable": "/Reward"},
    {"title": "Open the gate", "relatedObject": "/Gate", "activateRelatedObject": false, "objectToEnable": "/Bridge"},
    {"uniqueId": "Mission_Wood", "title": "Gather wood", "product": "Items/Wood", "amount": 5}]}]}]})";

// Has to run before the scene that names Items/Wood is loaded.
void addWood() { eng::Resources::addMemory("Items/Wood", R"({"type": "InventoryItem", "title": "Wood"})"); }

// Game code calls the hook without knowing whether a mission system exists, so with none present
// the call must do nothing: no object changes and no sound plays.
TEST_F(Missions_, TheHookWithoutAMissionSystemChangesNothing) {
  t.load(R"({"objects": [{"name": "Gate"}]})");
  t.step();
  EXPECT_EQ(Missions::instance(), nullptr);
  Missions::checkObjective();
  EXPECT_EQ(Missions::instance(), nullptr);
  EXPECT_TRUE(any("Gate")->activeSelf());
  EXPECT_TRUE(eng::Audio::get().played().empty());
}

// An objective with a uniqueId keeps its flag in the prefs and leaves its own member false; one
// without an id has only the member. Both ways are read back through isCompleted().
TEST_F(Missions_, CompletedFlagLivesUnderTheUniqueIdOrInMemory) {
  eng::Resources::addMemory("Quests", R"({"type": "Quests", "questsContainer": {"List": [{"id": 4, "goal": 1}]}})");
  t.load(R"({"objects": [{"name": "QuestButton"},
    {"name": "Q", "components": [{"type": "QuestsController", "questButton": "/QuestButton"}]}]})");
  // A reference to the controller's live quest, so the later check sees the change made through
  // the objective's pointer.
  game::QuestDefiniton& quest = game::QuestsController::Data().questsContainer.List.at(0);
  quest.isStarted = true;

  MissionObjective saved;
  saved.uniqueId = "Mission_Saved";
  saved.setIsCompleted(true);
  EXPECT_EQ(t.prefs().getInt("Mission_Saved", -1), 1);
  // The member stays false, so the prefs are the only record and two copies cannot disagree.
  EXPECT_FALSE(saved.m_isCompleted);
  MissionObjective later;  // what a later run sees
  later.uniqueId = "Mission_Saved";
  // A separate object with the same id reads the same key, which is how completion survives a
  // restart.
  EXPECT_TRUE(later.isCompleted());

  MissionObjective guidance;
  guidance.relatedQuestDefiniton = &quest;
  guidance.setIsCompleted(true);
  EXPECT_TRUE(guidance.isCompleted());
  // Completing guidance also clears the started flag of the quest it points to.
  EXPECT_FALSE(quest.isStarted);
  // Without an id nothing may be written, or all objectives lacking one would share the empty key
  // and complete each other.
  EXPECT_FALSE(t.prefs().hasKey(""));
  EXPECT_FALSE(MissionObjective{}.isCompleted());  // a fresh copy, as at the next launch

  saved.setIsCompleted(false);
  // Resetting stores 0 and does not delete the key; the default of -1 tells a stored 0 from a
  // missing entry.
  EXPECT_EQ(t.prefs().getInt("Mission_Saved", -1), 0);
  EXPECT_FALSE(saved.isCompleted());
}

// Walks one list through three kinds of subject: a component that answers, an active flag and a
// held item. Only the front objective is tested, so the gate, though open, has to wait for a
// second call.
TEST_F(Missions_, OneHookCallCompletesOnlyTheCurrentObjective) {
  addWood();
  t.load(kMissionsScene);
  game::InventoryUtil::setPlayerInventory(t.find("Player")->getComponent<game::InventorySystem>());
  t.step();
  ASSERT_NE(system(), nullptr);
  ASSERT_NE(system()->currentObjective(), nullptr);
  EXPECT_EQ(system()->currentObjective()->title, "Open the chest");
  auto* chest = t.find("Chest")->getComponent<MissionTestSubject>();

  Missions::checkObjective();  // not done yet
  EXPECT_EQ(titles().size(), 3u);
  // Shows that the subject was really asked. The exact number is left open, since how often it is
  // polled is not part of the rule.
  EXPECT_GT(chest->asked, 0);

  // The chest and the gate are both done: the first call completes only the chest.
  chest->done = true;
  any("Gate")->setActive(true);
  Missions::checkObjective();
  EXPECT_THAT(titles(), ::testing::ElementsAre("Open the gate", "Gather wood"));
  EXPECT_EQ(system()->missionCounter, 1);
  EXPECT_EQ(t.prefs().getInt("Mission_Chest"), 1);
  // The bridge belongs to the gate objective and comes on when that one becomes current, not when
  // it is completed.
  EXPECT_TRUE(any("Bridge")->activeSelf());  // the gate objective's object to enable
  // One sound for one completion; a second entry would mean the gate had been completed in the
  // same call.
  ASSERT_EQ(eng::Audio::get().played().size(), 1u);
  EXPECT_EQ(eng::Audio::get().played()[0].clip, "sfx_3");
  EXPECT_THAT(t.logTexts(), Contains("[Analytics Event]: ObjectiveCompleteCount_1"));

  Missions::checkObjective();
  EXPECT_THAT(titles(), ::testing::ElementsAre("Gather wood"));

  // Two wood are not five; the product must be held in one slot. Gathering
  // runs the hook through the inventory model.
  Missions::checkObjective();
  EXPECT_EQ(titles().size(), 1u);
  const game::InventoryItem* wood = eng::Resources::load<game::InventoryItem>("Items/Wood");
  // The player starts with 2, so this makes 4 of 5 and the objective stays. The next single piece
  // makes 5 and completes it without the test calling the hook.
  game::InventoryUtil::gather(wood, 2);
  EXPECT_EQ(titles().size(), 1u);
  game::InventoryUtil::gather(wood, 1);
  EXPECT_EQ(system()->currentObjective(), nullptr);
  EXPECT_EQ(system()->missionCounter, 3);
  Missions::checkObjective();  // an empty list stays empty
  // The count must not grow when the hook finds no objective left.
  EXPECT_EQ(system()->missionCounter, 3);
}

// Subjects whose own stock would answer wrongly: a building site's is empty
// until the first delivery, a crate's full until it breaks. A recipe counts
// the crafts made while its objective is current.
TEST_F(Missions_, AStockAnswersOnlyWhereNothingElseDoesAndARecipeCountsItsCrafts) {
  addWood();
  t.load(R"({"objects": [
    {"name": "Player", "components": [{"type": "InventorySystem", "containers": [
      {"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 0}]}]},
    {"name": "Site", "components": [
      {"type": "InventorySystem", "containers": [{"uniqueId": "SiteWood", "item": "Items/Wood", "amount": 0, "fullAmount": 5}]},
      {"type": "UpgradeSystem", "uniqueId": "Site", "currentLevel": 0}]},
    {"name": "Crate", "components": [
      {"type": "InventorySystem", "containers": [{"uniqueId": "CrateWood", "item": "Items/Wood", "amount": 2, "fullAmount": 2}]},
      {"type": "MissionTestSubject"}]},
    {"name": "Recipe", "components": [{"type": "Crafter", "uniqueId": "Recipe", "product": "Items/Wood", "amount": 1}]},
    {"name": "Log", "components": [
      {"type": "InventorySystem", "containers": [{"uniqueId": "LogWood", "item": "Items/Wood", "amount": 1, "fullAmount": 4}]}]},
    {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
      {"title": "Build the site", "relatedObject": "/Site", "level": 1},
      {"title": "Break the crate", "relatedObject": "/Crate"},
      {"title": "Craft 2", "relatedObject": "/Recipe", "amount": 2},
      {"title": "Empty the log", "relatedObject": "/Log"}]}]}]})");
  game::InventoryUtil::setPlayerInventory(t.find("Player")->getComponent<game::InventorySystem>());
  t.step();

  // The site's own stock is empty, which would count as done for a plain stock, but its level 0 is
  // below the required 1 and decides.
  Missions::checkObjective();
  ASSERT_EQ(titles().front(), "Build the site");
  t.find("Site")->getComponent<game::UpgradeSystem>()->storeLevel(1);  // its save runs the hook
  ASSERT_EQ(titles().front(), "Break the crate");

  // The crate's stock is full at 2 of 2, yet the subject component on the same object still says
  // no and takes precedence.
  Missions::checkObjective();
  ASSERT_EQ(titles().front(), "Break the crate");
  t.find("Crate")->getComponent<MissionTestSubject>()->done = true;
  Missions::checkObjective();
  ASSERT_EQ(titles().front(), "Craft 2");

  auto* recipe = t.find("Recipe")->getComponent<game::Crafter>();
  Missions::checkObjective();
  // One of two crafts. The second one completes the objective with no explicit check, so the
  // crafter itself must run the hook.
  recipe->oneCraftCompleted();
  ASSERT_EQ(titles().front(), "Craft 2");
  recipe->oneCraftCompleted();
  ASSERT_EQ(titles().front(), "Empty the log");

  // Alone on its object, the stock answers: done once empty (or full).
  Missions::checkObjective();
  // The log holds 1 of 4, neither empty nor full, so it is not done yet.
  ASSERT_EQ(titles().size(), 1u);
  // Written straight into the field, which notifies nobody, so the hook has to be called by hand
  // afterwards.
  t.find("Log")->getComponent<game::InventorySystem>()->containers[0].amount = 0;
  Missions::checkObjective();
  EXPECT_TRUE(titles().empty());
}

// A treasure dug up while another objective led removes itself from the
// world; its objective is done when it comes up, not reported as broken.
TEST_F(Missions_, AnObjectiveWhoseSubjectRemovedItselfIsDone) {
  t.load(R"({"objects": [{"name": "Treasure", "components": [{"type": "MissionTestSubject"}]}, {"name": "Gate"},
    {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
      {"uniqueId": "M_Gate", "title": "Open the gate", "relatedObject": "/Gate", "activateRelatedObject": false},
      {"uniqueId": "M_Treasure", "title": "Dig up the treasure", "relatedObject": "/Treasure"}]}]}]})");
  // Closed before the first frame so that the gate objective leads while the treasure disappears
  // behind it.
  any("Gate")->setActive(false);
  t.step();
  t.world().destroy(t.find("Treasure"));
  // The extra frame lets the removal take effect before anything is checked.
  t.step();
  any("Gate")->setActive(true);
  Missions::checkObjective();
  ASSERT_THAT(titles(), ::testing::ElementsAre("Dig up the treasure"));
  // The objective did name a subject and that subject is gone, which counts as done; an objective
  // that names nothing is logged as an error instead.
  Missions::checkObjective();
  EXPECT_TRUE(titles().empty());
  EXPECT_EQ(t.prefs().getInt("M_Treasure"), 1);
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), ::testing::IsEmpty());
}

// The helper finishes an objective on an event: the watched rock reporting
// that its last stone went, or the end of an escort (which also brings out
// the caravan). Only the event counts, not the state it leaves.
TEST_F(Missions_, TheHelperCompletesOnTheWatchedRocksLastStoneAndOnTheEscortsEnd) {
  eng::Resources::addMemory("Items/Stone", R"({"type": "InventoryItem", "title": "Stone"})");
  t.load(R"({"objects": [
    {"name": "Rock", "components": [{"type": "InventorySystem", "containers": [
      {"uniqueId": "RockStone", "item": "Items/Stone", "amount": 2}]}]},
    {"name": "Player", "components": [{"type": "InventorySystem", "containers": [
      {"uniqueId": "PlayerStone", "item": "Items/Stone", "amount": 0}]}]},
    {"name": "FirstStone", "components": [{"type": "MissionSystemHelper", "watchedInventory": "/Rock"}]},
    {"name": "Escort", "components": [{"type": "MissionSystemHelper", "caravan": "/Caravan"}]},
    {"name": "Caravan", "active": false},
    {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
      {"title": "Mine the rock down", "relatedObject": "/FirstStone"},
      {"title": "Bring the caravan in", "relatedObject": "/Escort"}]}]}]})");
  t.step();
  eng::GameObject* rock = t.find("Rock");
  eng::GameObject* bag = t.find("Player");
  // The rock holds 2 stones. Taking the first leaves 1 and reports nothing that matters here;
  // taking the second empties it and completes the objective without a call to the hook.
  ASSERT_TRUE(game::InventoryUtil::transfer(rock, bag, 1));
  EXPECT_THAT(titles(), ::testing::ElementsAre("Mine the rock down", "Bring the caravan in"));
  ASSERT_TRUE(game::InventoryUtil::transfer(rock, bag, 1));
  EXPECT_THAT(titles(), ::testing::ElementsAre("Bring the caravan in"));
  // The hook alone must not finish the escort, because its helper has not yet received the event.
  Missions::checkObjective();
  EXPECT_THAT(titles(), ::testing::ElementsAre("Bring the caravan in"));
  // The event both completes the objective and activates the caravan, again without a separate
  // check.
  any("Escort")->getComponent<game::MissionSystemHelper>()->onEscortFinished();
  EXPECT_TRUE(titles().empty());
  EXPECT_TRUE(any("Caravan")->activeSelf());
}

// Chest and wood are flagged, so only the gate remains and the count starts at 2. Finishing the
// gate is therefore logged as number 3.
TEST_F(Missions_, ARestartDropsCompletedObjectivesAndCountsThem) {
  addWood();
  // Stored before loading, since the system filters its list when the scene comes up.
  t.prefs().setInt("Mission_Chest", 1);
  t.prefs().setInt("Mission_Wood", 1);  // completed out of order: dropped too
  t.load(kMissionsScene);
  t.step();
  ASSERT_NE(system(), nullptr);
  EXPECT_THAT(titles(), ::testing::ElementsAre("Open the gate"));
  EXPECT_EQ(system()->missionCounter, 2);
  EXPECT_TRUE(any("Reward")->activeSelf());  // brought along by the completed chest
  EXPECT_TRUE(any("Bridge")->activeSelf());  // the current objective's
  EXPECT_FALSE(any("Gate")->activeSelf());   // activateRelatedObject is off

  Missions::checkObjective();
  EXPECT_EQ(titles().size(), 1u);
  any("Gate")->setActive(true);
  Missions::checkObjective();
  EXPECT_TRUE(titles().empty());
  EXPECT_THAT(t.logTexts(), Contains("[Analytics Event]: ObjectiveCompleteCount_3"));
}

// With the only objective flagged as done the list is empty from the first frame, so there is no
// completion to hide the banner and the start itself has to do it.
TEST_F(Missions_, EveryObjectiveAlreadyDoneHidesTheBannerAtStart) {
  t.prefs().setInt("A", 1);
  t.load(R"({"objects": [{"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
    {"uniqueId": "A", "title": "a"}]}]}]})");
  t.step();
  ASSERT_NE(system(), nullptr);
  EXPECT_EQ(system()->currentObjective(), nullptr);
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning), Contains("Awake HideMissionUI"));
}

TEST_F(Missions_, OnlyTheFirst37CompletionsAreLogged) {
  std::string list;
  // Forty equal objectives whose object is active from the start, so each call to the hook
  // completes exactly one. They have no id, so nothing is stored that could make them share a
  // flag. The comma is left out before the first.
  for (int i = 0; i < 40; ++i) list += std::string(i ? "," : "") + R"({"title": "t", "relatedObject": "/On"})";
  t.load(
      R"({"objects": [{"name": "On"}, {"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [)" +
      list + "]}]}]}");
  t.step();
  for (int i = 0; i < 40; ++i) Missions::checkObjective();
  // The counter goes on to 40; only the log entries stop after number 37.
  EXPECT_EQ(system()->missionCounter, 40);
  EXPECT_THAT(t.logTexts(), Contains("[Analytics Event]: ObjectiveCompleteCount_37"));
  EXPECT_THAT(t.logTexts(), Not(Contains("[Analytics Event]: ObjectiveCompleteCount_38")));
}

}  // namespace
