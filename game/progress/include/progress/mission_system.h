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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "inventory/inventory_hooks.h"
#include "inventory/inventory_records.h"

namespace game {

class InventoryItem;
class InventorySystem;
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
  // quest is claimable. A related object that has since been destroyed
  // (a broken crate, a picked-up item) counts as done. Otherwise the
  // related object decides, first match wins:
  // a button is done once pressed while highlighted (the check highlights
  // it); an enemy once `counter` defeats reached `amount` (the check points
  // the arrow at the closest living enemy meanwhile); a subject that
  // countsUnits() once `counter` reached `amount`; else the first of its
  // components that is an IMissionItem answers (an inventory only when no
  // other one does), and without one the object's own active flag does. Without a related object, the player
  // must hold `amount` of `product` in one slot. While not done, the
  // camera target's top (targetBoundY) is brought up to date.
  bool check();

  // Where the objective leads: the camera target, else the related object;
  // none when it has neither (or they were destroyed). What the arrow and an
  // autopilot head for.
  eng::GameObject* target() const;
  // A temporary objective the quest board inserted (no uniqueId, a quest).
  bool isGuidance() const;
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

  // Quest guidance (the quest board): puts the objective at the head of the
  // list, links it to its quest and marks that quest started, runs the hook
  // and shows its title without the completion animation.
  void insertGuidance(MissionObjective objective);
  // Removes the current objective when it is quest guidance (its quest stops
  // being started), runs the hook and shows the next title without the
  // completion animation. Returns whether one was removed.
  bool removeGuidance();

  // The title of the authored objective stored under uniqueId, or empty.
  std::string titleOf(std::string_view uniqueId) const;

  // Objectives completed in this run, in order (titles), for tests and tools.
  const std::vector<std::string>& completedTitles() const { return completedTitles_; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // Switches on what an objective brings along when it becomes current;
  // `show` also tours the camera to a related object it switched on.
  static void activate(MissionObjective& objective, bool show);
  eng::Routine starting();
  void setTitle(const std::string& title, bool animate);
  void hideBanner();

  std::vector<std::string> completedTitles_;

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

  // Whether the player accepts input yet: the first title waits for it. The
  // player installs the question; without one the answer is yes.
  static void setInputReady(std::function<bool()> ready);
  static bool inputReady();
  // Called after an objective completed and the next one became current
  // (buildings refresh what they show). Returns an id for removal.
  static int addCurrentChangedListener(std::function<void()> fn);
  static void removeCurrentChangedListener(int id);
};

// Scene glue for objectives finished by an event rather than a state: the
// first stone (reports of `watchedInventory`'s onTransfer, which authored
// calls cannot carry, so the helper listens itself) or the end of an escort
// (an authored call of onEscortFinished). Its isCompleted lives in memory only.
class MissionSystemHelper : public eng::Component, public IMissionItem {
 public:
  bool isCompleted = false;
  eng::ObjRef caravan;  // switched on when the escort ends
  eng::Ref<InventorySystem> watchedInventory;

  void onFirstStoneCollected(const InventoryEventResult& result);
  void onEscortFinished();
  bool completed(const MissionObjective&) const override { return isCompleted; }
  void Start() override;
};

}  // namespace game
