/*
 * When the player enters, stores this place in the preferences, unless it serves only a quest, and
 * then has the objectives and the quest data brought up to date.
 */
#include "player/checkpoint.h"

#include "core/world_names.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"

namespace game {

void Checkpoint::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (!other.compareTag(Tag::Player)) return;
  if (!justForQuest) {
    eng::Prefs& store = eng::prefs();
    // The stored position is this object's own, not the player's.
    store.setString(kPositionKey, eng::toJsonText(transform().position()));
    store.setInt(kTypeKey, type);
  }
  // completed() returns this flag, so it must be up before checkObjective() runs and down again
  // afterwards.
  isTriggering = true;
  Missions::checkObjective();
  QuestsController::AddQuestData(name() + "Checkpoint", 1, true);
  isTriggering = false;
}

bool Checkpoint::completed(const MissionObjective&) const { return isTriggering; }

ISLE_COMPONENT(Checkpoint, eng::Component) {
  t.field("justForQuest", &Checkpoint::justForQuest);
  // "type" names the component in scene files, so the biome is authored as
  // "checkpointType".
  t.field("checkpointType", &Checkpoint::type);
  t.field("isTriggering", &Checkpoint::isTriggering);
}

}  // namespace game
