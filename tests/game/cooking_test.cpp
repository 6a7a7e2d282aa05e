// Cooking, tailoring and clothes through the building menu: a meal paid once
// and cooked on the working panel, the stored cooldown counting down and
// continuing after a restart, two cookers queueing for the one panel, the
// time text, one-time tailoring jobs and the outfit levels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buildings/cooking.h"
#include "buildings/object_menu.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"
#include "testing/menu_scene.h"

namespace {

using game::ClothesSystem;
using game::Cooker;
using game::ObjectMenuCookItemUI;
using game::ObjectMenuTailorItemUI;
using game::ObjectMenuUI;
using game::Tailor;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;

// Registers the items and entry templates in memory under the names the scene text refers to.
// openScene() receives this function together with the scene, so a new item or prefab name in the
// scene needs its entry here too.
void addCampTemplates() {
  eng::Resources::addMemory("Items/Fish", R"({"type": "InventoryItem", "itemSprite": "icons/Fish"})");
  eng::Resources::addMemory("Items/Fiber", R"({"type": "InventoryItem", "itemSprite": "icons/Fiber"})");
  isletest::addCostRowTemplate();
  isletest::addEntryTemplate(
      {"CookEntry", "ObjectMenuCookItemUI", R"("timerText": "./Timer", "titleText": "./Title",)", "Timer"});
  isletest::addEntryTemplate(
      {"TailorEntry", "ObjectMenuTailorItemUI", R"("effectText": "./Timer", "titleText": "./Title",)", "Timer"});
}

// A camp with two meals (one fish each, 2 s, cooldown 10 s), a tailoring
// job (two fiber, 1 s) whose onEnd raises the outfit to level 2, and a
// character with three outfit levels.
std::string campScene() {
  // Two objects are called Coat: the tailoring job under /Camp and the outfit under /Hero.
  // References therefore use full paths, and the job's onEnd targets /Hero, where the
  // ClothesSystem sits, not the outfit object. The bag starts with zero of both items, so tests
  // hand out exactly what they want to see paid.
  return R"({"objects": [
  {"name": "Bag", "components": [{"type": "InventorySystem", "containers": [
    {"uniqueId": "PlayerFish", "item": "Items/Fish", "amount": 0},
    {"uniqueId": "PlayerFiber", "item": "Items/Fiber", "amount": 0}]}]},
  {"name": "Hero", "components": [{"type": "ClothesSystem", "definitions": [
      {"relatedObject": "/Hero/Rags", "speedIncrease": 0},
      {"relatedObject": "/Hero/Tunic", "speedIncrease": 0.1},
      {"relatedObject": "/Hero/Coat", "speedIncrease": 0.25}]}], "children": [
    {"name": "Rags"}, {"name": "Tunic", "active": false}, {"name": "Coat", "active": false}]},
  {"name": "Camp", "children": [
    {"name": "Stew", "components": [{"type": "Cooker", "uniqueId": "stew", "icon": "icons/Stew", "title": "Stew",
      "resources": [{"inventoryItem": "Items/Fish", "amount": 1}], "duration": 2, "cooldownSeconds": 10}]},
    {"name": "Grill", "components": [{"type": "Cooker", "uniqueId": "grill", "icon": "icons/Grill",
      "resources": [{"inventoryItem": "Items/Fish", "amount": 1}], "duration": 2, "cooldownSeconds": 10}]},
    {"name": "Coat", "components": [{"type": "Tailor", "uniqueId": "coat", "icon": "icons/Coat", "title": "Coat",
      "effect": "Speed +25%", "resources": [{"inventoryItem": "Items/Fiber", "amount": 2}], "duration": 1,
      "onEnd": [{"target": "/Hero", "type": "ClothesSystem", "op": "Upgrade", "arg": 2}]}]},
    )" +
         isletest::menuObject(
             "/Camp", {"/Camp/Stew", "/Camp/Grill", "/Camp/Coat"},
             R"("objectMenuCookItemUIPrefab": "CookEntry", "objectMenuTailorItemUIPrefab": "TailorEntry")") +
         "]}]}";
}

// Searches the shared quest list by key. The -1 for a missing key keeps "never counted" apart from
// a counter that has gone back to 0, which the cooldown test relies on.
int cookCounter(const std::string& key) {
  for (const auto& r : game::QuestsController::QuestData().list)
    if (r.key == key) return r.intValue;
  return -1;
}

// Adds the camp to the shared menu fixture. A test may call open() several times to play a
// restart. Each call loads the scene anew and reads the four component pointers again, so pointers
// or entries a test took before the call must not be used after it.
class Cooking : public isletest::MenuTest {
 protected:
  // A fresh run; `before` writes an earlier run's saves.
  void open(const std::function<void(eng::Prefs&)>& before = {}, const std::string& more = "") {
    openScene(
        campScene(), addCampTemplates,
        [&](isletest::TestWorld& w) {
          // `before` is empty by default, and calling an empty std::function throws, hence the
          // check.
          if (before) before(w.prefs());
        },
        more);
    stew = t->find("/Camp/Stew")->getComponent<Cooker>();
    grill = t->find("/Camp/Grill")->getComponent<Cooker>();
    coat = t->find("/Camp/Coat")->getComponent<Tailor>();
    clothes = t->find("Hero")->getComponent<ClothesSystem>();
  }
  // Entries are looked up by the object they stand for, so the cooker's GameObject is the key, not
  // the component.
  ObjectMenuCookItemUI* cookEntry(const Cooker* c) const {
    return menu->findEntry<ObjectMenuCookItemUI>(&c->gameObject());
  }
  ObjectMenuTailorItemUI* tailorEntry() const { return menu->findEntry<ObjectMenuTailorItemUI>(&coat->gameObject()); }
  // A switched-off timer may still hold its old text, so its active state is looked at first and
  // reported as a word that no time text can equal.
  static std::string timer(const ObjectMenuCookItemUI* e) {
    return e->timerText->gameObject().activeSelf() ? e->timerText->text : std::string("hidden");
  }
  // The outfit objects by level (inactive objects are not found by path).
  bool active(const char* path) const {
    // Reaches the outfits by their child order under Hero: Rags 0, Tunic 1, Coat 2. A path that is
    // neither Rags nor Tunic counts as Coat, so a misspelled one does not fail by itself.
    const std::string p(path);
    const int i = p == "/Hero/Rags" ? 0 : p == "/Hero/Tunic" ? 1 : 2;
    return t->find("Hero")->child(i)->activeSelf();
  }

  Cooker* stew = nullptr;
  Cooker* grill = nullptr;
  Tailor* coat = nullptr;
  ClothesSystem* clothes = nullptr;
};

// The text has no hours: 3661 s is 61 minutes and 1 second, and 61 wraps to 01, giving "01:01".
// Fractions are dropped, not rounded, so 9.7 s shows "00:09".
TEST(CookTime, WholeMinutesWrapAtAnHourAndSecondsAreCutDown) {
  const std::vector<std::pair<float, std::string>> cases = {{75.f, "01:15"}, {3600.f, "00:00"}, {9.7f, "00:09"},
                                                            {0.f, "00:00"},  {3599.f, "59:59"}, {3661.f, "01:01"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(ObjectMenuCookItemUI::convertTime(in), want) << in;
}

// Follows one meal through its states: the press pays one of three fish and opens the panel,
// cooking takes 2 s, and only then does the 10 s cooldown start. The entry is unavailable during
// the cook and available again once the cooldown is over.
TEST_F(Cooking, AMealIsPaidOnceCooksOnThePanelThenCountsDownItsCooldownWithTheCounterUp) {
  open();
  give("Items/Fish", 3);
  int cooked = 0;
  stew->onCooked.addListener([&](Cooker*) { ++cooked; });
  ObjectMenuCookItemUI* e = cookEntry(stew);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->titleText->text, "Stew");
  EXPECT_EQ(timer(e), "hidden");
  ASSERT_TRUE(e->selfButton->click());
  EXPECT_EQ(held("PlayerFish"), 2);
  EXPECT_TRUE(stew->isCooking);
  EXPECT_TRUE(panelShown());
  EXPECT_EQ(menu->workingProductImage->sprite, "icons/Stew");
  EXPECT_EQ(panelCount(), "1");
  EXPECT_FALSE(e->isAvailable);
  t->stepSeconds(1.0);
  // One of two seconds has passed, so the bar is half full; the tolerance allows for the progress
  // being a frame or so off.
  EXPECT_NEAR(menu->workingProgress->fillAmount, 0.5f, 0.05f);
  EXPECT_EQ(cooked, 0);
  // The extra 0.02 s takes the total just past the 2 s duration, so the end of cooking does not
  // hang on rounding.
  t->stepSeconds(1.02);
  EXPECT_EQ(cooked, 1);
  EXPECT_TRUE(stew->isCompleted);
  EXPECT_EQ(held("PlayerFish"), 2);  // paid once
  // The counter is 1 while the meal is cooling down and drops back to 0 when the cooldown ends, as
  // checked further down.
  EXPECT_EQ(cookCounter("StewCook"), 1);
  EXPECT_EQ(timer(e), "00:10");
  // The save key is the cooker's uniqueId directly followed by "remainingSeconds", with no
  // separator. The tests that write earlier saves depend on the same spelling.
  EXPECT_EQ(t->prefs().getInt("stewremainingSeconds"), 10);
  // The first reading is taken before any step, so ten steps give eleven readings: index 0 is
  // "00:10", index 9 is "00:01" and index 10 is the hidden timer.
  std::vector<std::string> shown{timer(e)};
  for (int i = 0; i < 10; ++i) {
    t->stepSeconds(1.0);
    shown.push_back(timer(e));
  }
  EXPECT_EQ(shown.front(), "00:10");
  EXPECT_EQ(shown[9], "00:01");
  EXPECT_EQ(shown.back(), "hidden");
  EXPECT_FALSE(stew->isWaiting);
  EXPECT_EQ(cookCounter("StewCook"), 0);
  EXPECT_TRUE(e->isAvailable);
  EXPECT_FALSE(panelShown());
}

// Pressing the second cooker only queues it. Its fish is taken when it starts, so one of the two
// fish is still held while it waits.
TEST_F(Cooking, TheSecondCookerPressedQueuesWithTheCountAtTwoAndStartsWhenThePanelCloses) {
  open();
  give("Items/Fish", 2);
  ASSERT_TRUE(cookEntry(stew)->selfButton->click());
  ASSERT_TRUE(cookEntry(grill)->isAvailable);  // other cookers stay pressable
  ASSERT_TRUE(cookEntry(grill)->selfButton->click());
  EXPECT_EQ(panelCount(), "2");
  EXPECT_FALSE(grill->isCooking);
  EXPECT_EQ(held("PlayerFish"), 1);
  // The queue holds only cookers that wait. The panel's count of 2 also includes the one that is
  // cooking.
  ASSERT_EQ(menu->cookingQueue.size(), 1u);
  // Ends the first cook but not yet the panel's closing. The queued cooker starts in the half
  // second after that, so completion and start are checked apart.
  t->stepSeconds(2.1);
  EXPECT_TRUE(stew->isCompleted);
  t->stepSeconds(0.5);  // the panel pops out, the queue is served
  EXPECT_TRUE(grill->isCooking);
  EXPECT_TRUE(menu->cookingQueue.empty());
  EXPECT_EQ(held("PlayerFish"), 0);
  EXPECT_EQ(menu->workingProductImage->sprite, "icons/Grill");
  t->stepSeconds(2.1);
  EXPECT_TRUE(grill->isCompleted);
}

// A stored value above zero means that the meal was already paid for in an earlier run. The press
// therefore continues from 4 s, and the single fish given here must still be held at the end.
TEST_F(Cooking, AStoredCooldownContinuesAfterARestartWithoutAPayment) {
  open([](eng::Prefs& p) { p.setInt("stewremainingSeconds", 4); });
  // The player could not pay at the first sync: the countdown waits for the
  // first press, which resumes it without taking the fish.
  ObjectMenuCookItemUI* e = cookEntry(stew);
  EXPECT_FALSE(stew->isWaiting);
  give("Items/Fish", 1);
  ASSERT_TRUE(e->selfButton->click());
  EXPECT_TRUE(stew->isWaiting);
  EXPECT_EQ(timer(e), "00:04");
  EXPECT_EQ(held("PlayerFish"), 1);
  t->stepSeconds(1.0);
  EXPECT_EQ(timer(e), "00:03");
  EXPECT_EQ(t->prefs().getInt("stewremainingSeconds"), 3);
  // About 4.1 s have passed since the press, just beyond the stored 4 s.
  t->stepSeconds(3.1);
  EXPECT_EQ(timer(e), "hidden");
  EXPECT_FALSE(stew->isCompleted);  // nothing cooked in this run
  EXPECT_EQ(held("PlayerFish"), 1);
}

// Each case loads a new run with one bad value. Negative numbers and text read as 0, while a huge
// number is cut to the cooker's own cooldown of 10 s, so a bad save can never lock the meal for
// longer than a normal wait.
TEST_F(Cooking, AStoredCooldownThatIsNegativeHugeOrNotANumberIsReportedAndReadSanely) {
  struct Case {
    std::function<void(eng::Prefs&)> store;
    int want;
  };
  const std::vector<Case> cases = {
      {[](eng::Prefs& p) { p.setInt("stewremainingSeconds", -3); }, 0},
      {[](eng::Prefs& p) { p.setInt("stewremainingSeconds", 2000000000); }, 10},
      {[](eng::Prefs& p) { p.setString("stewremainingSeconds", "soon"); }, 0},
  };
  for (const Case& c : cases) {
    open(c.store);
    EXPECT_EQ(stew->remainingSeconds(), c.want);
    // The error must name both the save key and the cooker, so that the bad entry can be traced to
    // its object.
    EXPECT_THAT(t->logTexts(eng::LogLevel::Error), Contains(HasSubstr("stewremainingSeconds")));
    EXPECT_THAT(t->logTexts(eng::LogLevel::Error), Contains(HasSubstr("Stew")));
    t->clearLog();
  }
}

TEST_F(Cooking, ACookOrJobThePlayerCannotPayClosesThePanelAtOnce) {
  open();
  give("Items/Fish", 1);
  ASSERT_TRUE(cookEntry(stew)->selfButton->click());
  give("Items/Fiber", 2);
  // A job pressed while a cook runs starts at once on the same panel.
  ASSERT_TRUE(tailorEntry()->selfButton->click());
  EXPECT_TRUE(coat->isWorking);
  EXPECT_EQ(held("PlayerFiber"), 0);
  // Long enough for both the 2 s cook and the 1 s job to finish and for the panel to close.
  t->stepSeconds(3.0);
  EXPECT_FALSE(panelShown());

  // Pressed through the menu without the fiber: the panel never stays open.
  open();
  // Calls the menu directly instead of clicking the entry, which reaches the payment step with an
  // empty bag. The half second leaves time for the panel to close.
  menu->work(*coat);
  EXPECT_FALSE(coat->isWorking);
  t->stepSeconds(0.5);
  EXPECT_FALSE(panelShown());
  EXPECT_FALSE(menu->isWorking);
}

// The outfit changes through the scene's onEnd call, Upgrade with the argument 2, and not through
// code in this test. The job takes 1 s, so 1.1 s completes it.
TEST_F(Cooking, AFinishedJobRaisesTheOutfitAndItsEntryNeverShowsAgainWhileOnEndFiresAtEveryStart) {
  open();
  give("Items/Fiber", 2);
  EXPECT_TRUE(active("/Hero/Rags"));
  ASSERT_TRUE(tailorEntry()->selfButton->click());
  t->stepSeconds(1.1);
  EXPECT_TRUE(coat->isCompleted());
  EXPECT_EQ(cookCounter("CoatTailor"), 1);
  EXPECT_EQ(clothes->currentLevel(), 2);
  EXPECT_TRUE(active("/Hero/Coat"));
  EXPECT_FALSE(active("/Hero/Rags"));
  t->stepSeconds(0.5);
  EXPECT_FALSE(tailorEntry()->gameObject().activeSelf());
  // Five fiber is more than the cost of two, so the entry stays hidden because the job is done and
  // not because it cannot be paid.
  give("Items/Fiber", 5);
  EXPECT_FALSE(tailorEntry()->gameObject().activeSelf());

  // The next run, with only the job stored as done: its onEnd at the start
  // applies the outfit again; the entry stays hidden and nothing fires later.
  open([](eng::Prefs& p) { p.setInt("coat_isCompleted", 1); });
  EXPECT_TRUE(active("/Hero/Coat"));
  EXPECT_EQ(clothes->currentLevel(), 2);
  EXPECT_FALSE(tailorEntry()->gameObject().activeSelf());
  int ends = 0;
  // The listener is added after open(), so it misses the call made at the start and counts only
  // later ones. That is why 0 is right even though the outfit has already been applied.
  coat->onEnd.addListener([&](Tailor*) { ++ends; });
  t->stepSeconds(5.0);
  EXPECT_EQ(ends, 0);
}

// As mission subjects: a cooker is done once its meal is cooked, a tailor
// once its job is finished, and an outfit never (it only shows the level).
TEST_F(Cooking, ACookedMealAndAFinishedJobCompleteTheirMissionStepsAndAnOutfitNever) {
  // The second scene text adds a mission list whose three objectives point at the camp's cooker,
  // its tailor and the hero. They are worked through in order, so the current title shows which
  // subject counts as done.
  open({}, R"({"objects": [{"name": "Missions", "components": [{"type": "MissionSystem", "objectives": [
      {"title": "Cook a stew", "relatedObject": "/Camp/Stew"},
      {"title": "Sew a coat", "relatedObject": "/Camp/Coat"},
      {"title": "Wear it", "relatedObject": "/Hero"}]}]}]})");
  game::MissionSystem* ms = game::Missions::instance();
  ASSERT_NE(ms, nullptr);
  // Gives "-" when no objective is left, so a mission list that ran out fails as a plain text
  // difference and not as a null access.
  auto current = [&] { return ms->currentObjective() ? ms->currentObjective()->title : std::string("-"); };
  give("Items/Fish", 1);
  give("Items/Fiber", 2);
  ASSERT_TRUE(cookEntry(stew)->selfButton->click());
  t->stepSeconds(1.0);
  EXPECT_EQ(current(), "Cook a stew");  // paid, still cooking
  t->stepSeconds(1.1);
  EXPECT_EQ(current(), "Sew a coat");
  t->stepSeconds(0.6);  // the panel pops out
  ASSERT_TRUE(tailorEntry()->selfButton->click());
  // Half of the 1 s job: paying and starting must not complete the step. The next 0.7 s takes it
  // past the end.
  t->stepSeconds(0.5);
  EXPECT_EQ(current(), "Sew a coat");
  t->stepSeconds(0.7);
  EXPECT_EQ(current(), "Wear it");
  EXPECT_EQ(clothes->currentLevel(), 2);
  // Asks for the check explicitly while the outfit is already at its highest level, which shows
  // that the step is not just waiting for the next check.
  game::Missions::checkObjective();
  EXPECT_EQ(current(), "Wear it");
}

// The levels run from 0 to 2, one per outfit, and exactly one outfit is shown at a time. A lower
// level is ignored without an event; a level past the end is also ignored, but logged.
TEST_F(Cooking, UpgradeOnlyRaisesTheLevelAndALevelBeyondTheOutfitsIsRefused) {
  open();
  std::vector<float> gains;
  clothes->OnUpgrade.addListener([&](float g) { gains.push_back(g); });
  clothes->Upgrade(2);
  EXPECT_EQ(t->prefs().getInt("Hero_clothesCurrentLevel"), 2);
  EXPECT_TRUE(active("/Hero/Coat"));
  EXPECT_FALSE(active("/Hero/Tunic"));
  EXPECT_FALSE(active("/Hero/Rags"));
  ASSERT_EQ(gains.size(), 1u);
  // The event carries the speed gain of the new level, 0.25 for the third outfit, and not the
  // level number.
  EXPECT_FLOAT_EQ(gains[0], 0.25f);
  clothes->Upgrade(1);
  EXPECT_EQ(clothes->currentLevel(), 2);
  EXPECT_EQ(gains.size(), 1u);
  clothes->Upgrade(7);
  EXPECT_EQ(clothes->currentLevel(), 2);
  EXPECT_THAT(t->logTexts(eng::LogLevel::Error), Contains(HasSubstr("Upgrade(7)")));

  // A stored level past the last outfit is cut to 2 and reported, so the hero still wears
  // something that exists.
  open([](eng::Prefs& p) { p.setInt("Hero_clothesCurrentLevel", 9); });
  EXPECT_EQ(clothes->currentLevel(), 2);
  EXPECT_TRUE(active("/Hero/Coat"));
  EXPECT_THAT(t->logTexts(eng::LogLevel::Error), Contains(HasSubstr("Hero_clothesCurrentLevel")));
}

// Each case breaks the job's onEnd call in a different way after loading. A job that could not
// deliver its outfit must be refused before payment, so the test checks the fiber, the outfit
// level and the entry as well as the message.
TEST_F(Cooking, AJobWhoseOutfitDoesNotExistIsReportedOnceAndNeverOfferedSoNothingIsPaid) {
  struct Case {
    const char* what;
    std::function<void(eng::PersistentCall&, isletest::TestWorld&)> spoil;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a level past the last outfit", [](eng::PersistentCall& c, auto&) { c.arg = 5; }, "level 5"},
      {"the level without an outfit", [](eng::PersistentCall& c, auto&) { c.arg = 0; }, "level 0"},
      {"a level that is not a whole number", [](eng::PersistentCall& c, auto&) { c.arg = std::string("two"); },
       "without a whole outfit level"},
      {"an object without clothes", [](eng::PersistentCall& c, auto& w) { c.target = eng::ObjRef(w.find("Bag")); },
       "/Bag, which has no ClothesSystem"},
      {"an object that is not there", [](eng::PersistentCall& c, auto&) { c.target = eng::ObjRef(); },
       "a missing object"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    open();
    // Guards the [0] below: without a call in the list, that access would be out of range.
    ASSERT_EQ(coat->onEnd.persistentCalls().size(), 1u);
    k.spoil(coat->onEnd.persistentCalls()[0], *t);
    // Gives the full price, so a refusal can only come from the broken call. The sync runs twice
    // to show that the error is not repeated.
    give("Items/Fiber", 2);
    game::ObjectMenuUtil::syncAll();
    game::ObjectMenuUtil::syncAll();
    EXPECT_FALSE(coat->isAvailable());
    EXPECT_FALSE(tailorEntry()->gameObject().activeSelf());
    // Clicks the hidden entry anyway and lets time pass, to show that the job cannot be started
    // this way either.
    tailorEntry()->selfButton->click();
    t->step(60);
    EXPECT_FALSE(coat->isCompleted());
    EXPECT_EQ(held("PlayerFiber"), 2);
    EXPECT_EQ(clothes->currentLevel(), 0);
    const auto errors = t->logTexts(eng::LogLevel::Error);
    // AllOf inside Contains asks for one message that holds the object's path, its save key and
    // the reason together. Separate matchers could be met by different messages.
    EXPECT_THAT(errors, Contains(AllOf(HasSubstr("/Camp/Coat"), HasSubstr("coat_isCompleted"), HasSubstr(k.says))));
    EXPECT_EQ(
        std::count_if(errors.begin(), errors.end(), [](const std::string& e) { return e.find("Tailor") != e.npos; }), 1)
        << "reported once, not at every sync";
  }
}

}  // namespace
