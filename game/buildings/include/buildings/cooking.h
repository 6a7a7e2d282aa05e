#pragma once
// Cooking, tailoring and clothes.
//
// A Cooker is a meal recipe of a building's menu: pay the ingredients once,
// cook for `duration` seconds of physics time on the menu's working panel,
// raise onCooked (its authored listeners give the meal's effect), then rest
// `cooldownSeconds` whole seconds. The cooldown is stored at every tick under
// uniqueId + "remainingSeconds", so it continues after a restart. Several
// cookers of one menu queue for the single working panel.
//
// A Tailor is a one-time job: pay once, work `duration` seconds, done for
// good (uniqueId + "_isCompleted" = 1); its onEnd fires then and again at
// every later start so that its authored result (an outfit level) is applied
// again.
//
// ClothesSystem holds the character's outfit level (stored under the
// object's name + "_clothesCurrentLevel"): each level switches on one outfit
// object and raises OnUpgrade with its speed increase. Upgrade only raises.
#include <functional>
#include <string>
#include <vector>

#include "buildings/object_menu.h"
#include "buildings/upgrade_level.h"
#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/routine.h"

namespace game {

class ObjectMenuCookItemUI;

// What the cook and tailor entries share: an entry that sets one worker of
// the menu (a Cooker or a Tailor: icon, title, resources, paid once per
// start) to work. The worker kind supplies its own rules for being offered
// and busy; pressing, the cost rows and the blocked look are the same.
template <class W>
class ObjectMenuWorkItemUI : public ObjectMenuItemUI {
 public:
  // Sound 15; refused unless available; otherwise the icon's parent punches
  // and the menu sets the worker to work.
  void onClick() override;
  // One cost row per line; an entry whose worker has no lines leaves the
  // menu for good.
  void addResourceItems() override;
  void reset() override { addResourceItems(); }

 protected:
  virtual W* worker() const = 0;
  // Icon, ready background, title (and its shadow text), cost rows.
  void initEntry(W* worker, eng::Text* title);
  // Shown exactly while `offered`; blocked while the menu works on this
  // worker, while `busy`, or while the player cannot pay once.
  void settle(bool offered, bool busy);
};

class Cooker : public eng::Component, public IMissionItem {
 public:
  static constexpr const char* kRemainingSuffix = "remainingSeconds";

  std::string uniqueId;
  std::string icon;
  std::string title;
  std::string dependentObjectiveId;
  std::vector<UpgradeLevelDependency> dependencies;
  std::vector<UpgradeLevelInventory> resources;  // the ingredients of one cook
  eng::Event<Cooker*> onCooked;
  eng::Event<Cooker*> onStart;
  bool isCompleted = false;  // a cook completed in this run; not stored
  float duration = 1.f;
  int cooldownSeconds = 10;
  float workingProgress = 0.f;
  std::function<void()> onStartAction;
  std::function<void()> onUpdateAction;
  std::function<void()> onCompleteAction;
  eng::Ref<ObjectMenuCookItemUI> connectedCookUI;
  bool isCooking = false;
  bool isWaiting = false;

  // The stored cooldown seconds left. A stored value that is negative, not
  // a number or longer than cooldownSeconds is reported (object and key)
  // and read as 0 or cooldownSeconds.
  int remainingSeconds() const;
  void setRemainingSeconds(int value);
  const std::string& remainingKey() const;

  bool isAvailable() const;
  bool completed(const MissionObjective&) const override { return isCompleted; }

  // Pays one set of ingredients and starts cooking; a pending stored
  // cooldown resumes instead, without payment. A cook the player cannot pay
  // ends at once through onCompleteAction.
  void cook(ObjectMenuCookItemUI* connectedCookUI, std::function<void()> onStartAction,
            std::function<void()> onUpdateAction, std::function<void()> onCompleteAction);
  void CookCompleted();

  void FixedUpdate() override;

 private:
  eng::Routine StartWaiting();
  mutable bool reported_ = false;
  mutable std::string keyFor_;
  mutable std::string key_;
};

class ObjectMenuCookItemUI : public ObjectMenuWorkItemUI<Cooker> {
 public:
  eng::Ref<Cooker> cooker;
  eng::Ref<eng::Text> titleText;
  eng::Ref<eng::Text> timerText;

  void init(ObjectMenuUI* owner, Cooker* cooker);
  void refresh() override;
  void setTime(int time);
  void showTimer(bool on);
  // Whole minutes (wrapping at 60) and seconds, two digits each: 75 gives
  // "01:15", 3600 gives "00:00", 9.7 gives "00:09".
  static std::string convertTime(float time);

 protected:
  Cooker* worker() const override { return cooker.get(); }
};

class Tailor : public eng::Component, public IMissionItem {
 public:
  static constexpr const char* kCompletedSuffix = "_isCompleted";

  std::string uniqueId;
  std::string icon;
  std::string title;
  std::string effect;
  std::string dependentObjectiveId;
  std::vector<UpgradeLevelDependency> dependencies;
  std::vector<UpgradeLevelInventory> resources;
  eng::Event<Tailor*> onEnd;
  float duration = 1.f;
  float workingProgress = 0.f;
  std::function<void()> onStartAction;
  std::function<void()> onUpdateAction;
  std::function<void()> onCompleteAction;
  bool isWorking = false;

  bool isCompleted() const;
  void setCompleted(bool done);
  // Offered when its dependencies hold and its result can be given: a job
  // whose onEnd calls ClothesSystem.Upgrade on an object without one, or
  // with a level that names none of its outfits (1 up to the last
  // definition), is reported once (object, key, target, level) and not
  // offered, so nobody pays for an outfit that cannot be put on.
  bool isAvailable() const;
  bool completed(const MissionObjective&) const override { return isCompleted(); }

  // Pays once and starts the job, or, when the player cannot pay, calls
  // onCompleteAction at once.
  void cook(std::function<void()> onStartAction, std::function<void()> onUpdateAction,
            std::function<void()> onCompleteAction);
  void Completed();

  void Start() override;
  void FixedUpdate() override;

 private:
  bool resultExists() const;
  mutable bool reported_ = false;
};

class ObjectMenuTailorItemUI : public ObjectMenuWorkItemUI<Tailor> {
 public:
  eng::Ref<Tailor> tailor;
  eng::Ref<eng::Text> titleText;
  eng::Ref<eng::Text> effectText;

  void init(ObjectMenuUI* owner, Tailor* tailor);
  void refresh() override;

 protected:
  Tailor* worker() const override { return tailor.get(); }
};

struct ClothesDefinition {
  eng::ObjRef relatedObject;  // the outfit of this level; may be empty
  float speedIncrease = 0.f;
};

class Player;

class ClothesSystem : public eng::Component, public IMissionItem {
 public:
  static constexpr const char* kLevelSuffix = "_clothesCurrentLevel";

  std::vector<ClothesDefinition> definitions;  // level 0 first
  eng::Event<float> OnUpgrade;
  // Receives OnUpgrade's value as its move-speed increase. Authored calls
  // carry fixed arguments, so the value goes here; the player's speed is
  // its base plus the current level's increase (not a sum over upgrades),
  // the same after a restart as after upgrading in play.
  eng::Ref<Player> player;

  // The stored level. One beyond the definitions is reported (object and
  // key) and read as the highest defined level.
  int currentLevel() const;
  void setCurrentLevel(int level);

  void Setup();
  // Raises the stored level to `level` and applies it; a lower or equal
  // level, or one beyond the definitions (reported), changes nothing.
  void Upgrade(int level);

  void Start() override;
  bool completed(const MissionObjective&) const override { return false; }

 private:
  float applied_ = 0.f;
  mutable bool reported_ = false;
};

}  // namespace game
