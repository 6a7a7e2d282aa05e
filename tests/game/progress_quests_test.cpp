// The counter store, quest states, formulas, the claimable badge and the
// saved form of the counters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_records.h"
#include "progress/quest_formula.h"
#include "progress/quests_controller.h"
#include "testing/harness.h"
#include "testing/plain_quests.h"

namespace game {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the record's own
// namespace, not in the anonymous one below. It lets a failed list comparison print key, value and
// owning quest.
void PrintTo(const QuestDataContainer& r, std::ostream* os) {
  *os << "{" << r.key << ", " << r.intValue << ", " << r.questId << "}";
}
}  // namespace game

using game::QuestDataContainer;
using game::QuestsController;
using game::QuestState;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The list text is pasted in unchanged, so it must be a complete JSON array; "[]" gives a store
// without quests.
std::string questsAsset(const std::string& list) {
  return R"({"type": "Quests", "questsContainer": {"List": )" + list + "}}";
}

// A scene with the controller, its quest button and the badge
// (Shaker/Badge/Label).
constexpr const char* kQuestsScene = R"({"objects": [
  {"name": "QuestButton"},
  {"name": "Shaker", "children": [{"name": "Badge", "active": false, "children": [
    {"name": "Label", "components": [{"type": "Text"}]}]}]},
  {"name": "Quests", "components": [{"type": "QuestsController", "questButton": "/QuestButton",
                                      "calloutText": "/Shaker/Badge/Label"}]}]})";

// Quest definitions and the counter store are reached through static calls, while prefs, log and
// scene come from the test's own world t. A test that builds a second TestWorld therefore reads
// the same static accessors against that newer world.
class Quests : public ::testing::Test {
 protected:
  // The in-memory assets are held statically and outlive t; left in place, they would hand one
  // test's quest list to the next.
  void TearDown() override { eng::Resources::clearMemory(); }

  // The asset has to be registered before the scene loads, because the controller in the scene
  // takes its quests from it. Prefs set before this call are kept, which lets a test begin with a
  // quest already claimed.
  void start(const std::string& list, const char* scene = kQuestsScene) {
    eng::Resources::clearMemory();
    eng::Resources::addMemory("Quests", questsAsset(list));
    t.load(scene);
    t.step(1);
  }
  // Returns a copy, so the result is a snapshot that later reports do not change.
  std::vector<QuestDataContainer> records() const { return QuestsController::QuestData().list; }
  // The argument is a position in the list, not a quest id: state(0) is the quest with id 1 in the
  // lists used here. A position past the end throws.
  QuestState state(std::size_t i) const { return QuestsController::Data().questsContainer.List.at(i).GetState(); }
  std::string saved() { return t.prefs().getString("QuestDatas"); }

  isletest::TestWorld t;
};

// Two open quests and one behind an unclaimed prerequisite.
constexpr const char* kThree = R"([
  {"id": 1, "formula": "WoodCollect", "goal": 10},
  {"id": 2, "formula": "WoodCollect + StoneCollect", "goal": 20},
  {"id": 3, "formula": "WoodCollect", "goal": 10, "dependencies": [1]}])";

// With false as the last argument a report replaces the stored value; with true it adds to it,
// separately for the quests that are open.
TEST_F(Quests, SetModeKeepsOneGlobalRecordPerKey) {
  start(kThree);
  QuestsController::AddQuestData("WoodHave", 4, false);
  QuestsController::AddQuestData("StoneHave", 1, false);
  QuestsController::AddQuestData("WoodHave", 2, false);
  // The second WoodHave report overwrites 4 with 2 in place, so the record stays ahead of
  // StoneHave. The -1 marks a record that belongs to no quest.
  EXPECT_THAT(records(), ElementsAre(QuestDataContainer{"WoodHave", 2, -1}, QuestDataContainer{"StoneHave", 1, -1}));
  // Set mode takes the first record with the key, whatever quest owns it.
  QuestsController::AddQuestData("WoodCollect", 5, true);
  // Quest 1's record comes before quest 2's in the list, so it alone goes from 5 to 9 and quest 2
  // keeps its 5.
  QuestsController::AddQuestData("WoodCollect", 9, false);
  EXPECT_THAT(records(), ElementsAre(QuestDataContainer{"WoodHave", 2, -1}, QuestDataContainer{"StoneHave", 1, -1},
                                     QuestDataContainer{"WoodCollect", 9, 1}, QuestDataContainer{"WoodCollect", 5, 2}));
}

// Add mode keeps a separate total for each credited quest. Which quests are credited is settled
// from their states before the new value is applied, so the report that completes a quest still
// counts for it.
TEST_F(Quests, AddModeCreditsOnlyQuestsAvailableBeforeTheReport) {
  start(kThree);
  QuestsController::AddQuestData("WoodCollect", 4, true);
  QuestsController::AddQuestData("WoodCollect", 3, true);
  // Both open quests hold 4 + 3 = 7. Quest 3 waits for quest 1 and gets no record, not even one
  // with 0.
  EXPECT_THAT(records(), ElementsAre(QuestDataContainer{"WoodCollect", 7, 1}, QuestDataContainer{"WoodCollect", 7, 2}));
  EXPECT_EQ(state(0), QuestState::AVAILABLE);
  EXPECT_EQ(state(2), QuestState::UNAVAILABLE);

  // Quest 1 reaches its goal with this report: it was available when the
  // report began, so it is credited; afterwards it is claimable and gets no more.
  QuestsController::AddQuestData("WoodCollect", 3, true);
  EXPECT_EQ(state(0), QuestState::CLAIMABLE);
  QuestsController::AddQuestData("WoodCollect", 1, true);
  // Quest 1 stops at 7 + 3 = 10, while quest 2, with its goal of 20, goes on to 7 + 3 + 1 = 11.
  EXPECT_THAT(records(),
              ElementsAre(QuestDataContainer{"WoodCollect", 10, 1}, QuestDataContainer{"WoodCollect", 11, 2}));

  // Claiming quest 1 opens quest 3, which starts from nothing.
  QuestsController::Data().questsContainer.List[0].setClaimed(true);
  EXPECT_EQ(state(0), QuestState::COMPLETED);
  EXPECT_EQ(state(2), QuestState::AVAILABLE);
  // Progress is read from the quest's own record. The 10 and 11 gathered by the other two quests
  // use the same key but do not count here.
  EXPECT_EQ(QuestsController::Data().questsContainer.List[2].progress(), 0);
  QuestsController::AddQuestData("WoodCollect", 2, true);
  // The completed quest 1 stays at 10, quest 2 moves from 11 to 13, and quest 3's first record is
  // appended at the end with 2.
  EXPECT_THAT(records(), ElementsAre(QuestDataContainer{"WoodCollect", 10, 1}, QuestDataContainer{"WoodCollect", 13, 2},
                                     QuestDataContainer{"WoodCollect", 2, 3}));
  EXPECT_EQ(QuestsController::Data().questsContainer.List[2].progress(), 2);
  EXPECT_EQ(QuestsController::Data().questsContainer.List[1].progress(), 13);
}

// Quest 1's formula is the constant 7 against a goal of 7, so it is claimable without a counter.
// That gives the badge something to show even though the report itself is dropped.
TEST_F(Quests, HiddenQuestButtonDropsAddReportsButStillSavesAndRefreshes) {
  start(R"([{"id": 1, "formula": "3 + 4", "goal": 7}, {"id": 2, "formula": "WoodCollect", "goal": 1}])");
  QuestsController::AddQuestData("StoneHave", 1, false);
  t.step(1);
  // With the stored text removed, whatever saved() finds further down must have been written by
  // the dropped report.
  t.prefs().deleteKey("QuestDatas");
  t.find("QuestButton")->setActive(false);
  QuestsController::AddQuestData("WoodCollect", 5, true);
  EXPECT_THAT(records(), ElementsAre(QuestDataContainer{"StoneHave", 1, -1}));
  // The badge was refreshed: quest 1 is claimable at once. The store was
  // written before the report returned.
  EXPECT_TRUE(t.world().findIncludingInactive("Badge")->activeSelf());
  EXPECT_EQ(saved(), R"({"list":[{"key":"StoneHave","intValue":1,"questId":-1}]})");
  // The dropped value is not remembered for later.
  t.world().findIncludingInactive("QuestButton")->setActive(true);
  QuestsController::AddQuestData("WoodCollect", 1, true);
  // WoodCollect holds 1, not 5 + 1 = 6. Quest 1 gets no record because it is already claimable.
  EXPECT_THAT(records(), ElementsAre(QuestDataContainer{"StoneHave", 1, -1}, QuestDataContainer{"WoodCollect", 1, 2}));
}

// A gain in the player's slot reports twice: the amount in add mode under the item name plus
// "Collect", then the new total in set mode under the name plus "Have". A loss reports the total
// alone, and the chest reports nothing.
TEST_F(Quests, PlayerSlotsReportCollectAndHave) {
  start(kThree);
  game::InventoryItem wood;
  wood.name = "Wood";
  game::InventoryItemContainer player{"PlayerWood", &wood, 0, -1};
  game::InventoryItemContainer chest{"ChestWood", &wood, 10, -1};
  player.add(4, true);
  chest.add(-4, true);
  player.add(-1, true);
  // Adding 4 credits both open quests and sets WoodHave to 4; removing 1 lowers WoodHave to 3 and
  // leaves the collected amounts at 4. The Collect records stand first because they were reported
  // first.
  EXPECT_THAT(records(), ElementsAre(QuestDataContainer{"WoodCollect", 4, 1}, QuestDataContainer{"WoodCollect", 4, 2},
                                     QuestDataContainer{"WoodHave", 3, -1}));
}

// The key contains a quote and the first value is negative, so the round trip covers escaping and
// signs as well as record order.
TEST_F(Quests, SavedCountersComeBackInOrderAfterARestart) {
  start(kThree);
  QuestsController::AddQuestData("Quote\"Have", -3, false);
  QuestsController::AddQuestData("WoodCollect", 2, true);
  t.step(1);
  const std::string text = saved();
  EXPECT_EQ(text, R"({"list":[{"key":"Quote\"Have","intValue":-3,"questId":-1},)"
                  R"({"key":"WoodCollect","intValue":2,"questId":1},{"key":"WoodCollect","intValue":2,"questId":2}]})");

  // The second world stands for the restarted game. It gets nothing but the saved text; the quest
  // asset registered by start() is still in memory, so loading the scene is enough.
  isletest::TestWorld next;
  next.prefs().setString("QuestDatas", text);
  next.load(kQuestsScene);
  EXPECT_THAT(QuestsController::QuestData().list,
              ElementsAre(QuestDataContainer{"Quote\"Have", -3, -1}, QuestDataContainer{"WoodCollect", 2, 1},
                          QuestDataContainer{"WoodCollect", 2, 2}));
  // Quest 2 adds WoodCollect and StoneCollect: 2 from its restored record plus 0 for the name
  // without a record.
  EXPECT_EQ(QuestsController::Data().questsContainer.List[1].progress(), 2);
}

// The saved text is kept in pieces and patched: after every report it must
// equal a fresh serialisation of the whole list.
TEST_F(Quests, SavedTextAfterEveryReportEqualsAFreshWrite) {
  // The goals lie far above what a key is likely to gather in this run, so both quests stay open
  // and add reports keep finding quests to credit.
  start(R"([{"id": 1, "formula": "K7", "goal": 1000000}, {"id": 2, "formula": "K1", "goal": 1000000}])");
  // The ordered JSON type keeps key, intValue and questId in the order written here. The default
  // type sorts object keys and would put intValue first, so the texts would differ even with equal
  // data.
  auto fresh = [] {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QuestDataContainer& r : QuestsController::QuestData().list)
      list.push_back({{"key", r.key}, {"intValue", r.intValue}, {"questId", r.questId}});
    return nlohmann::ordered_json{{"list", list}}.dump();
  };
  // A fixed seed makes a failing report number repeatable.
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    std::string key = "K" + std::to_string(rng() % 700);
    // Values run from -100000 to 99999, so a record's number changes in sign and length and the
    // text after it has to shift. About one report in four uses add mode.
    QuestsController::AddQuestData(key, static_cast<int>(rng() % 200000) - 100000, rng() % 4 == 0);
    // A comparison serialises the whole list, so it is made at 21 evenly spaced reports and at the
    // last nine.
    if (i % 97 == 0 || i > 1990) {
      ASSERT_EQ(saved(), fresh()) << "report " << i;
    }
  }
  // Guards the test itself: the comparisons mean little unless the list has grown to hundreds of
  // records.
  EXPECT_GT(QuestsController::QuestData().list.size(), 600u);
}

// Damaged text must not be lost or half read. It is copied under a backup name that is still free,
// one error names the source, the reason and the backup, and no record from it is kept, not even a
// valid one before the bad entry.
TEST_F(Quests, UnreadableSavedCountersAreKeptAsideAndTheStoreStartsEmpty) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The 100,000 brackets are also left unclosed, yet the expected reason is the nesting, so the
  // depth limit has to stop the reading before the end of the text is reached.
  const std::string deep = R"({"list":[{"key":"A","intValue":1,"questId":)" + std::string(100'000, '[') + "}]}";
  // The reasons for wrongly typed fields give position and name. In the case with two records the
  // first is valid and the second has a number as its key, hence "list[1].key"; 99999999999 is a
  // valid JSON number but does not fit an int.
  const Case cases[] = {
      {deep.c_str(), "nest deeper than 128 levels"},
      {R"({"list":[{"key":"A","intValue":1e400,"questId":-1}]})", "1e400"},
      {R"({"list":[{"key":"WoodHave","intValue":2,"questId":-1})", "parse error"},
      {R"([1, 2])", "expected an object"},
      {R"({"list": 5})", "\"list\" is not an array"},
      {R"({"list":[{"key":"A","intValue":"2","questId":-1}]})", "list[0].intValue"},
      {R"({"list":[{"key":"A","intValue":1,"questId":-1},{"key":7,"intValue":1,"questId":-1}]})", "list[1].key"},
      {R"({"list":[{"key":"A","intValue":99999999999,"questId":-1}]})", "list[0].intValue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    t.clearLog();
    isletest::TestWorld w;
    w.prefs().setString("QuestDatas", c.text);
    // The plain backup name is already taken, so the new backup has to go to the name ending in -2
    // and leave the older one as it was.
    w.prefs().setString("QuestDatas.unreadable", "an older backup");
    // No scene is loaded here: asking for the store is what reads the saved text, and so what
    // triggers the backup and the error.
    EXPECT_TRUE(QuestsController::QuestData().list.empty());
    EXPECT_EQ(w.prefs().getString("QuestDatas.unreadable-2"), c.text);
    EXPECT_EQ(w.prefs().getString("QuestDatas.unreadable"), "an older backup");
    auto errors = w.logTexts(eng::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("\"QuestDatas\""));
    EXPECT_THAT(errors[0], HasSubstr(c.reason));
    EXPECT_THAT(errors[0], HasSubstr("\"QuestDatas.unreadable-2\""));
    // Counting goes on in the empty store.
    QuestsController::AddQuestData("StoneHave", 1, false);
    EXPECT_EQ(QuestsController::QuestData().list.size(), 1u);
  }
  // Not text at all: kept with its own type.
  t.clearLog();
  isletest::TestWorld w;
  // The value is an integer pref, so the backup has to be readable with getInt. No older backup
  // exists in this world, so the name gets no number.
  w.prefs().setInt("QuestDatas", 41);
  EXPECT_TRUE(QuestsController::QuestData().list.empty());
  EXPECT_EQ(w.prefs().getInt("QuestDatas.unreadable"), 41);
  EXPECT_THAT(w.logTexts(eng::LogLevel::Error),
              ElementsAre(::testing::AllOf(HasSubstr("it is not text"), HasSubstr("\"QuestDatas.unreadable\""))));
}

// Names are replaced in the formula text by their stored values, in store order, before the text
// is parsed. The order of these three reports therefore matters: Wood has to come before
// WoodCollect for the prefix case below.
TEST_F(Quests, FormulasEvaluate) {
  start("[]");
  QuestsController::AddQuestData("Wood", 5, false);
  QuestsController::AddQuestData("WoodCollect", 40, false);
  QuestsController::AddQuestData("Minus", -2, false);
  struct Case {
    const char* formula;
    int value;
  };
  // Division keeps fractions and only the final result is cut to an int: (1 + 2) * 3 - 4 / 8 is 9
  // - 0.5 = 8.5, which gives 8. Power binds tighter than the leading minus, so -2^2 is -(2^2) =
  // -4, and 2^3^2 is 2^9 = 512.
  const Case cases[] = {
      {"", 0},
      {"3 + 4", 7},
      {"(1 + 2) * 3 - 4 / 8", 8},
      {"2^3^2", 512},  // right-associative
      {"-2^2", -4},
      {"7 / 2", 3},  // truncated toward zero
      {"-7 / 2", -3},
      {"Unknown * 3 + 1", 1},  // a name without a record reads 0
      {"Minus * 3", -6},
      {"1 / 0", 2147483647},  // saturates
      // Wood comes before WoodCollect in the store, so it also rewrites the
      // front of the longer name: "5Collect" no longer parses.
      {"WoodCollect", 0},
      {"Wood * 2", 10},
      // A formula may assign a name, but no other formula sees it, nor the
      // same one evaluated again.
      {"Leak = 41", 41},
      {"Leak + 1", 1},
      {"Leak = 41, Leak + 1", 42},
      {"Leak", 0},
  };
  // The order of the cases counts: "Leak = 41" has to run before the formulas that expect Leak to
  // read 0 again.
  for (const Case& c : cases) EXPECT_EQ(game::Quests::GetIntResult(c.formula, 1), c.value) << c.formula;
  EXPECT_EQ(game::evaluateFormulaText("Other = 5, Other").value, 5);
  EXPECT_EQ(game::evaluateFormulaText("Other").value, 0);
  // The log shows the text after replacement, "5Collect", and not the formula as it was written in
  // the quest.
  EXPECT_THAT(t.logTexts(), Contains(HasSubstr("5Collect ParseNumber ParseException: ")));
}

TEST_F(Quests, MalformedAndHostileFormulasLogAndReadZero) {
  start(R"([{"id": 1, "formula": "StoneHave * * 2", "goal": 0}, {"id": 2, "formula": "StoneHave * * 2", "goal": 1}])");
  QuestsController::AddQuestData("StoneHave", 3, false);
  // Loading and reporting may already have evaluated the broken formulas, so the log is emptied to
  // count the lines of the single progress() call below.
  t.clearLog();
  EXPECT_EQ(QuestsController::Data().questsContainer.List[1].progress(), 0);
  ASSERT_EQ(t.logTexts().size(), 1u);
  EXPECT_THAT(t.logTexts()[0], testing::StartsWith("3 * * 2 ParseNumber ParseException: "));
  // Something has to follow the prefix, so the parser's own reason is part of the line.
  EXPECT_GT(t.logTexts()[0].size(), std::string("3 * * 2 ParseNumber ParseException: ").size());
  // A goal of 0 makes it claimable at once; otherwise it stays available.
  EXPECT_EQ(state(0), QuestState::CLAIMABLE);
  EXPECT_EQ(state(1), QuestState::AVAILABLE);

  // One level beyond the limit of 32 is refused, while exactly 32 levels, in the next text, still
  // evaluate to 1. This pins the boundary from both sides.
  const std::string deep =
      std::string(game::kMaxFormulaDepth + 1, '(') + "1" + std::string(game::kMaxFormulaDepth + 1, ')');
  const std::string fine = std::string(game::kMaxFormulaDepth, '(') + "1" + std::string(game::kMaxFormulaDepth, ')');
  // A sum of ones is valid arithmetic, so its length is the sole reason it can read 0.
  std::string longText = "1";
  while (longText.size() <= game::kMaxFormulaLength) longText += "+1";
  EXPECT_EQ(game::Quests::GetIntResult(fine, 1), 1);
  t.clearLog();
  EXPECT_EQ(game::Quests::GetIntResult(deep, 1), 0);
  EXPECT_EQ(game::Quests::GetIntResult(longText, 1), 0);
  ASSERT_EQ(t.logTexts().size(), 2u);
  EXPECT_THAT(t.logTexts()[0], HasSubstr(" ParseNumber ParseException: parentheses nested deeper than 32"));
  EXPECT_THAT(t.logTexts()[1], HasSubstr(" ParseNumber ParseException: formula too long"));

  // Replacement that keeps growing the text stops at the bound: key "1" is
  // rewritten to a longer number in every step of its own making.
  QuestsController::AddQuestData("A", 1111111111, false);
  // A is stored before "1", so it is replaced first. The 301 names become 3010 digits 1, and
  // replacing those by ten digits apiece would give 30,100 digits if nothing stopped it.
  QuestsController::AddQuestData("1", 1111111111, false);
  std::string many;
  for (int i = 0; i < 300; ++i) many += "A+";
  many += "A";
  t.clearLog();
  EXPECT_EQ(game::Quests::GetIntResult(many, 1), 0);
  ASSERT_EQ(t.logTexts().size(), 1u);
  EXPECT_THAT(t.logTexts()[0], HasSubstr("formula too long"));
}

// States are worked out from the current counters, the claim prefs and the prerequisites whenever
// they are asked for, so they can move backwards as well as forwards.
TEST_F(Quests, StatesFollowClaimsPrerequisitesAndFallingCounters) {
  start(R"([
    {"id": 1, "formula": "3 + 4", "goal": 7},
    {"id": 2, "formula": "WoodHave", "goal": 5, "dependencies": [99]},
    {"id": 3, "formula": "1", "goal": 1, "dependencies": [1, 99]}])");
  EXPECT_EQ(state(0), QuestState::CLAIMABLE);
  EXPECT_EQ(state(1), QuestState::AVAILABLE);  // 99 names no quest
  // The unknown 99 does not block, but quest 1 does: it is claimable and not yet claimed.
  EXPECT_EQ(state(2), QuestState::UNAVAILABLE);
  EXPECT_FALSE(QuestsController::Data().questsContainer.List[2].IsVisible());
  QuestsController::AddQuestData("WoodHave", 6, false);
  EXPECT_EQ(state(1), QuestState::CLAIMABLE);
  QuestsController::AddQuestData("WoodHave", 2, false);  // spent
  // The counter went from 6 to 2 against a goal of 5. Having been claimable earlier gives no
  // lasting right to the claim.
  EXPECT_EQ(state(1), QuestState::AVAILABLE);
  t.prefs().setInt("Quest_1_Claimed", 2);  // only 1 means claimed
  EXPECT_EQ(state(0), QuestState::CLAIMABLE);
  QuestsController::Data().questsContainer.List[0].setClaimed(true);
  EXPECT_EQ(t.prefs().getInt("Quest_1_Claimed"), 1);
  // Quest 3's constant 1 already meets its goal, so it goes from unavailable straight to claimable
  // once quest 1 is claimed.
  EXPECT_EQ(state(2), QuestState::CLAIMABLE);
  EXPECT_TRUE(QuestsController::Data().questsContainer.List[2].IsVisible());
  EXPECT_FALSE(QuestsController::Data().questsContainer.List[0].IsVisible());
  QuestsController::Data().questsContainer.List[0].setClaimed(false);
  // The default of 7 tells a stored 0 from a missing key: taking a claim back writes 0 and does
  // not delete the entry.
  EXPECT_EQ(t.prefs().getInt("Quest_1_Claimed", 7), 0);
  EXPECT_EQ(state(2), QuestState::UNAVAILABLE);
}

// A quest's unlock list is a choice and not a set: names are tried from the left, and the first
// one that exists in the scene is activated.
TEST_F(Quests, ClaimingUnlocksTheFirstObjectFoundAndStartRepeatsIt) {
  const char* scene = R"({"objects": [
    {"name": "QuestButton"},
    {"name": "Bridge", "active": false}, {"name": "Boat", "active": false},
    {"name": "Gate", "active": false},
    {"name": "Quests", "components": [{"type": "QuestsController", "questButton": "/QuestButton"}]}]})";
  // The claim has to be stored before start(), since the controller repeats the unlocks of claimed
  // quests when it starts.
  t.prefs().setInt("Quest_2_Claimed", 1);
  start(R"([{"id": 1, "formula": "", "goal": 0, "unlockObjectsList": "Nowhere,Bridge,Boat"},
            {"id": 2, "formula": "", "goal": 0, "unlockObjectsList": " Gate,Gate"}])",
        scene);
  auto active = [&](const char* name) { return t.world().findIncludingInactive(name)->activeSelf(); };
  // At start the claimed quest 2 unlocks again; " Gate" is not trimmed.
  EXPECT_TRUE(active("Gate"));
  EXPECT_FALSE(active("Bridge"));
  QuestsController::Data().questsContainer.List[0].setClaimed(true);
  // "Nowhere" matches no object and is passed over, so Bridge is the first hit and the search ends
  // before Boat.
  EXPECT_TRUE(active("Bridge"));
  EXPECT_FALSE(active("Boat"));
}

// The label and the badge follow the count in both directions, but the shake compares it with the
// previous count and starts on an increase.
TEST_F(Quests, BadgeShowsTheClaimableCountAndShakesOnlyWhenItRises) {
  start(R"([{"id": 1, "formula": "AHave", "goal": 1}, {"id": 2, "formula": "BHave", "goal": 1}])");
  eng::GameObject* shaker = t.find("Shaker");
  eng::GameObject* badge = t.world().findIncludingInactive("Badge");
  auto* label = t.world().findIncludingInactive("Label")->getComponent<eng::Text>();
  // Runs the world for 30 frames and returns the largest rotation seen, in radians. A single
  // reading afterwards would miss the shake, because the rotation is back at zero by then.
  auto shaking = [&] {
    float maxAngle = 0.f;
    for (int i = 0; i < 30; ++i) {
      t.step(1);
      maxAngle = std::max(maxAngle, glm::angle(shaker->transform().localRotation));
    }
    return maxAngle;
  };

  QuestsController::AddQuestData("AHave", 1, false);  // one claimable
  QuestsController::AddQuestData("BHave", 1, false);  // two
  EXPECT_TRUE(badge->activeSelf());
  EXPECT_EQ(label->text, "2");
  EXPECT_GT(shaking(), 0.05f);
  EXPECT_FLOAT_EQ(glm::angle(shaker->transform().localRotation), 0.f);  // set back when done

  QuestsController::AddQuestData("AHave", 0, false);
  EXPECT_EQ(label->text, "1");
  // The remembered count has to follow falls too; if it stayed at 2, a later rise from 1 to 2
  // would not be noticed.
  EXPECT_EQ(QuestsController::Instance()->prevCount, 1);
  EXPECT_FLOAT_EQ(shaking(), 0.f);

  QuestsController::AddQuestData("BHave", 0, false);
  EXPECT_FALSE(badge->activeSelf());
  EXPECT_FLOAT_EQ(shaking(), 0.f);
}

// ---- the cached store against the plain algorithm -----------------------------

TEST_F(Quests, RandomReportsGiveTheSameCountersAndStatesAsThePlainAlgorithm) {
  // Keys that are prefixes of each other and digit keys exercise the textual
  // replacement; a broken formula exercises the log lines.
  const std::vector<std::string> keys = {"Wood", "WoodCollect", "WoodHave",     "Stone", "StoneCollect",
                                         "1",    "2Have",       "GoblinDefeat", "Fish",  "FishCollect"};
  // The seed fixes both the generated quests and the reports, so a mismatch can be reproduced.
  std::mt19937 rng(7);
  std::string list = "[";
  const int kQuests = 12;
  for (int id = 1; id <= kQuests; ++id) {
    std::string formula = keys[rng() % keys.size()];
    if (rng() % 2) formula += " + " + keys[rng() % keys.size()] + " * 2";
    // One formula is made malformed on purpose, so that the comparison of log lines at the end has
    // lines to compare.
    if (id == 5) formula = "Wood * * 1";
    // Quests with an id above 3 may get one prerequisite from 1 to 12. It can be the quest itself
    // or a later one, so self-references and cycles are possible.
    std::string deps = id > 3 && rng() % 3 == 0 ? std::to_string(rng() % kQuests + 1) : "";
    list += std::string(id > 1 ? "," : "") + R"({"id": )" + std::to_string(id) + R"(, "formula": ")" + formula +
            R"(", "goal": )" + std::to_string(20 + rng() % 60) + R"(, "dependencies": [)" + deps + "]}";
  }
  list += "]";
  start(list);
  const auto& quests = QuestsController::Data().questsContainer.List;
  // The plain version shares the quest list and the prefs, so a claim made once is seen by both.
  // The counters are its own.
  isletest::PlainQuests plain(quests, t.prefs());
  eng::GameObject* button = t.find("QuestButton");
  for (int i = 0; i < 3000; ++i) {
    // Of 100 values, 3 toggle the button, 2 change a claim, 60 report in add mode and 35 in set
    // mode.
    int op = static_cast<int>(rng() % 100);
    const std::string& key = keys[rng() % keys.size()];
    int value = static_cast<int>(rng() % 7) - 1;
    if (op < 3) {
      button->setActive(!button->activeSelf());
    } else if (op < 5) {
      const auto& q = quests[rng() % quests.size()];
      q.setClaimed(rng() % 4 != 0);
    } else {
      bool add = op < 65;
      // The plain version does not look at the scene, so the button's state has to be handed over
      // before the report is made.
      plain.questButtonActive = button->activeSelf();
      plain.AddQuestData(key, value, add);
      QuestsController::AddQuestData(key, value, add);
    }
    if (i % 100 == 0) {
      for (std::size_t q = 0; q < quests.size(); ++q)
        ASSERT_EQ(quests[q].GetState(), plain.state(quests[q])) << "report " << i << " quest " << q;
    }
  }
  // Record order is compared too, since replacement in formulas depends on it.
  ASSERT_EQ(QuestsController::QuestData().list, plain.list);
  // Both logs are emptied so that they cover the same final calls, made in the same order on both
  // sides.
  t.clearLog();
  plain.errorLines.clear();
  for (const auto& q : quests) {
    EXPECT_EQ(q.GetState(), plain.state(q));
    EXPECT_EQ(q.progress(), plain.result(q.formula, q.id));
  }
  // Equal lines mean that a cached result may not swallow the message: evaluating the broken
  // formula has to log as often as the plain algorithm does.
  EXPECT_EQ(t.logTexts(), plain.errorLines);
  EXPECT_FALSE(plain.errorLines.empty());
}

}  // namespace
