#pragma once
// The quest counter store written the plain way, kept as the reference the
// cached store in progress/quests_controller must agree with: linear
// first-match lookups, every formula rebuilt by textual replacement over every
// record on each evaluation, and the whole store serialised and written on
// every report. The quest suite checks the cached store against it and the
// quest benchmark times both, so both use this one copy.
//
// It shares the formula evaluator with the game (which remembers results per
// text), so if anything it is faster than a parse per evaluation.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/prefs.h"
#include "progress/quest_formula.h"
#include "progress/quests_controller.h"

namespace isletest {

class PlainQuests {
 public:
  // `claims` is the store the claimed flags are read from (the world's).
  PlainQuests(const std::vector<game::QuestDefiniton>& quests, eng::Prefs& claims)
      : quests_(quests), claims_(claims), saved_(eng::Prefs::inMemory()) {}

  std::vector<game::QuestDataContainer> list;
  // Add-mode reports count only while the quest button is active.
  bool questButtonActive = true;
  // The formula error lines the controller would log, in order.
  std::vector<std::string> errorLines;

  void AddQuestData(const std::string& key, int value, bool add) {
    if (!add) {
      bool found = false;
      for (auto& r : list)
        if (r.key == key) {
          r.intValue = value;
          found = true;
          break;
        }
      if (!found) list.push_back({key, value, -1});
    } else if (questButtonActive) {
      std::vector<int> open;
      for (const auto& q : quests_)
        if (state(q) == game::QuestState::AVAILABLE) open.push_back(q.id);
      for (int id : open) {
        bool found = false;
        for (auto& r : list)
          if (r.key == key && r.questId == id) {
            r.intValue += value;
            found = true;
            break;
          }
        if (!found) list.push_back({key, value, id});
      }
    }
    SaveQuestDatas();
    CheckClaimableCount();
  }

  void SaveQuestDatas() {
    nlohmann::ordered_json j;
    j["list"] = nlohmann::ordered_json::array();
    for (const auto& r : list) {
      nlohmann::ordered_json e;
      e["key"] = r.key;
      e["intValue"] = r.intValue;
      e["questId"] = r.questId;
      j["list"].push_back(std::move(e));
    }
    saved_->setString("QuestDatas", j.dump());
  }
  // The text the last report saved.
  std::string saved() const { return saved_->getString("QuestDatas"); }

  int CheckClaimableCount() {
    int n = 0;
    for (const auto& q : quests_)
      if (state(q) == game::QuestState::CLAIMABLE) ++n;
    return n;
  }

  bool claimed(int id) const { return claims_.getInt("Quest_" + std::to_string(id) + "_Claimed") == 1; }

  game::QuestState state(const game::QuestDefiniton& q) {
    if (claimed(q.id)) return game::QuestState::COMPLETED;
    for (const auto& other : quests_)
      for (int d : q.dependencies)
        if (other.id == d && !claimed(d)) return game::QuestState::UNAVAILABLE;
    return result(q.formula, q.id) < q.goal ? game::QuestState::AVAILABLE : game::QuestState::CLAIMABLE;
  }

  int result(const std::string& formula, int questId) {
    if (formula.empty()) return 0;
    std::string text = formula;
    for (const auto& r : list) {
      if (text.size() > game::kMaxFormulaLength) break;
      if (r.questId == -1 || r.questId == questId) game::replaceAll(text, r.key, std::to_string(r.intValue));
    }
    game::FormulaResult f = game::evaluateFormulaText(text);
    if (f.error) errorLines.push_back(game::formulaErrorLine(text, f.message));
    return f.value;
  }

 private:
  const std::vector<game::QuestDefiniton>& quests_;
  eng::Prefs& claims_;
  std::unique_ptr<eng::Prefs> saved_;
};

}  // namespace isletest
