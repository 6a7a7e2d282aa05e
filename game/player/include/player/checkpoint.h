#pragma once
// Checkpoint: a trigger volume that records where the player returns to and
// in which biome. Entering it stores "PlayerPosition" (the checkpoint's own
// position as JSON {"x", "y", "z"}) and "CheckpointType" (its biome) unless
// it only counts for quests, runs the mission check with itself as the
// subject and bumps the counter "<name>Checkpoint".
#include "core/mission_item.h"
#include "engine/component.h"

namespace game {

class Checkpoint : public eng::Component, public IMissionItem {
 public:
  static constexpr const char* kPositionKey = "PlayerPosition";
  static constexpr const char* kTypeKey = "CheckpointType";

  bool justForQuest = false;
  int type = 0;  // biome: 0 Island, 1 Mineshaft, 2 SecondDungeon; authored as "checkpointType"
  bool isTriggering = false;

  void OnTriggerEnter(const eng::TriggerInfo& other) override;
  // True only while the checkpoint runs its own mission check, so an
  // objective to reach it completes exactly when the player enters.
  bool completed(const MissionObjective& objective) const override;
};

}  // namespace game
