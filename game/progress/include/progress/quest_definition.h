#pragma once
// Authored quests: records of the "Quests" data asset, their derived state and
// their progress formula.
#include <string>
#include <vector>

#include "engine/resources.h"

namespace game {

enum class QuestState { UNAVAILABLE = 0, AVAILABLE = 1, CLAIMABLE = 2, COMPLETED = 3 };

struct QuestDefiniton {
  int id = 0;
  std::string title;
  std::string reward;  // name of the reward item's data asset
  int rewardAmount = 0;
  std::string formula;  // progress over counter keys
  int goal = 0;
  std::string showTarget;         // empty: no show button on the board
  std::string unlockObjectsList;  // comma-separated object names; empty: none
  bool showProgressBar = true;
  std::vector<int> dependencies;  // quests that must be claimed first
  bool isStarted = false;         // guidance active in this run; never saved

  // "Quest_" + id + "_Claimed" holds 1 once the quest is claimed.
  std::string claimedKey() const { return "Quest_" + std::to_string(id) + "_Claimed"; }
  bool isClaimed() const;
  // true: unlockObjects() first, then stores 1; false: stores 0.
  void setClaimed(bool claimed) const;

  int progress() const;
  // COMPLETED when claimed; UNAVAILABLE while a listed prerequisite (one that
  // names a quest of the list) is unclaimed; else AVAILABLE below the goal and
  // CLAIMABLE at or past it. Evaluates the formula on every call.
  QuestState GetState() const;
  // Not claimed and every listed prerequisite claimed.
  bool IsVisible() const;
  // Switches on the first object named in unlockObjectsList that exists in
  // the scene (inactive ones included); later names are not looked at.
  void unlockObjects() const;
};

struct QuestsContainer {
  std::vector<QuestDefiniton> List;
};

// The data asset "Quests".
class Quests : public eng::Asset {
 public:
  QuestsContainer questsContainer;

  // A formula's value for a quest, over the counters visible to it (global
  // ones and the quest's own); empty formulas give 0.
  static int GetIntResult(const std::string& formula, int questId);
};

}  // namespace game
