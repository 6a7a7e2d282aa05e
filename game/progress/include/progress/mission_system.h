#pragma once
// Missions: the authored list of objectives that leads the player, the one
// hook every game event calls after anything that might finish the current
// objective, and the objective record other systems read and touch.
//
//   // after a change that might complete the current objective:
//   game::Missions::checkObjective();
//
//   // touching the current objective: always check both exist first
//   if (auto* ms = game::Missions::instance())
//     if (auto* o = ms->currentObjective()) o->counter += 1;
//
// The hook is safe to call anywhere at any time: with no mission system in
// the world it does nothing. It may complete at most one objective per call.
// Do not keep a MissionObjective pointer past the current call: the list
// shrinks from its head as objectives complete.
#include <string>
#include <vector>

#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "inventory/inventory_hooks.h"

namespace game {

class InventoryItem;
struct QuestDefiniton;

struct MissionObjective {
  // Preference key of the completed flag; empty keeps completion in memory
  // for this run only.
  std::string uniqueId;
  eng::ObjRef relatedObject;
  bool activateRelatedObject = false;  // switch relatedObject on when this becomes current
  eng::ObjRef cameraTarget;            // the object whose transform the guiding arrow points at
  float targetBoundY = 0.f;            // top of the target's visible bounds, computed
  bool showIndicator = false;
  std::string title;
  eng::ObjRef objectToEnable;              // switched on when this becomes current
  int level = 1;                           // level a target's upgrade component must reach
  const InventoryItem* product = nullptr;  // item the player must hold
  int amount = 0;                          // items held, enemies defeated or units crafted
  int counter = 0;                         // progress counted by other systems for counted objectives
  // The quest this objective guides toward (set by the quest board at run
  // time; points into QuestsController::Data(), never saved).
  QuestDefiniton* relatedQuestDefiniton = nullptr;
  // A building-menu row the arrow should point at (set by the menu).
  eng::ObjRef attachedMenuItem;
  bool m_isCompleted = false;

  // With a uniqueId: the stored int under it equals 1. Otherwise the
  // in-memory flag.
  bool isCompleted() const;
  // true also stops the guidance of the related quest (its isStarted becomes
  // false). Stores 1/0 under uniqueId when there is one, else the in-memory flag.
  void setIsCompleted(bool completed);

  // Whether the objective is done right now; marks it completed when it is.
  // Guidance objectives (no uniqueId, a related quest) are done once their
  // quest is claimable. Then the related object decides: the first of its
  // components that is an IMissionItem answers, and without one the
  // object's own active flag does. Without a related object, the player
  // must hold `amount` of `product` in one slot.
  bool check();
};

// The mission system of the scene. It registers itself as Missions'
// instance when created and stays it for the rest of the run; it also
// receives the inventory model's mission checks (gains, gathering, an
// inventory becoming full or empty).
class MissionSystem : public eng::Component {
 public:
  int missionCounter = 0;                    // objectives completed (rebuilt at start from the saved flags)
  std::vector<MissionObjective> objectives;  // element 0 is the current objective
  eng::Ref<eng::Component> missionSystemUI;  // its display, when the scene has one

  // The head of the list, or none when every objective is done.
  MissionObjective* currentObjective() { return objectives.empty() ? nullptr : &objectives.front(); }

  // Tests the current objective; when it is done: sound 3, success haptic,
  // the objective leaves the list, missionCounter += 1 (the first 37
  // completions each log the analytics event "ObjectiveCompleteCount_<n>"),
  // and the next objective's objects are switched on.
  void checkObjective();

  void Awake() override;
  void OnDestroy() override;

 private:
  // Switches on what an objective brings along when it becomes current.
  static void activate(MissionObjective& objective);

  InventoryHooks::Registration inventoryChecks_;
};

// The static side: who the mission system is, and the hook.
class Missions {
 public:
  // The registered mission system, or none.
  static MissionSystem* instance();
  // Its display component, or none.
  static eng::Component* instanceUI();
  static void setInstance(MissionSystem* system);
  static void setInstanceUI(eng::Component* ui);

  // Runs the registered mission system's objective check; nothing without one.
  static void checkObjective();
};

}  // namespace game
