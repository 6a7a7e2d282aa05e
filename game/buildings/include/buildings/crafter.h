#pragma once
// Crafting and research.
//
// A Crafter with a product is a recipe: pay its resources, wait `duration`
// seconds of physics time per craft, receive `amount` units per craft into
// the player's inventory; a batch runs several crafts. Without a product but
// with an unlockObject it is a research: pay once, wait, and the object is
// switched on for good.
//
// Stored: uniqueId -> 1 once a research is done; uniqueId + "remainingAmount"
// -> crafts still to do, so a batch resumes after a restart without a second
// payment (the unit in hand starts again from 0).
//
// ObjectMenuCraftItemUI is the menu entry of a crafter: the single craft, the
// bulk craft (the largest batch the player can pay, up to bulkAmount), or
// the research.
#include <functional>
#include <string>
#include <vector>

#include "buildings/object_menu.h"
#include "buildings/upgrade_level.h"
#include "core/mission_item.h"
#include "engine/component.h"
#include "engine/event.h"

namespace game {

class Crafter : public eng::Component, public IMissionItem {
 public:
  static constexpr const char* kRemainingSuffix = "remainingAmount";

  std::string uniqueId;
  std::string icon;
  std::string title;
  std::string dependentObjectiveId;  // a store key that must exist for the recipe to be offered
  std::vector<UpgradeLevelDependency> dependencies;
  std::vector<UpgradeLevelInventory> resources;  // the cost of one craft
  const InventoryItem* product = nullptr;        // none makes this a research
  eng::ObjRef unlockObject;                      // what a research switches on
  eng::Event<Crafter*> onStart;                  // a batch starts
  eng::Event<Crafter*> onStepComplete;           // one craft yields its products
  eng::Event<Crafter*> onComplete;               // the batch is done
  eng::Event<Crafter*> onUnlock;                 // the research is done
  int amount = 1;                                // product units per craft
  int bulkAmount = 1;                            // largest bulk batch; above 1 the menu offers one
  int rewardAmount = 10;                         // units a rewarded offer gives
  float duration = 1.f;                          // seconds per craft
  float workingProgress = 0.f;                   // seconds into the current craft; not stored

  std::function<void()> onStartAction;
  std::function<void()> onUpdateAction;
  std::function<void(bool finished)> onCompleteAction;

  // Crafts still to do. A stored value that is negative or not a whole
  // number is reported (object and key) and read as 0.
  int remainingAmount() const;
  void setRemainingAmount(int value);
  // uniqueId + "remainingAmount", built once per uniqueId (the timer and
  // every menu sync read it).
  const std::string& remainingKey() const;

  bool isResearch() const { return product == nullptr && unlockObject; }
  // Whether the recipe or research is authored so that it can be offered:
  // a product or an unlock object, a cost list without unknown items.
  // Reports what is wrong (once) naming the object and the field.
  bool isValid() const;
  // A research that is done.
  bool isUnlocked() const;
  // Offered now: the stored key exists when one is named, every set
  // dependency holds.
  bool isAvailable() const;

  // Pays multiplier x resources (unless resume) and starts the batch, or
  // lengthens the one that runs. False when the player cannot pay (nothing
  // changes then).
  bool craft(std::function<void()> onStartAction, std::function<void()> onUpdateAction,
             std::function<void(bool)> onCompleteAction, bool resume, int multiplier);
  // One craft done: the products for a recipe, the unlock for a research.
  void oneCraftCompleted();
  // Stores the research as done and switches its object on (with level 0
  // for an unlocked building site), sets "<object>Research" to 1 and runs
  // the mission check. poi has no effect.
  void unlock(bool poi);

  // A research is done once unlocked; a recipe counts the units crafted while
  // its objective is current (the objective's counter against its amount).
  bool completed(const MissionObjective& objective) const override { return isUnlocked(); }
  bool countsUnits() const override { return !unlockObject; }

  void Start() override;
  void FixedUpdate() override;

 private:
  mutable bool reported_ = false;
  mutable std::string keyFor_;
  mutable std::string remainingKey_;
};

class ObjectMenuCraftItemUI : public ObjectMenuItemUI {
 public:
  static constexpr const char* kResearchTitle = "研发";

  // The title a research entry shows. Authored in the entry template too,
  // so the front end's font carries its glyphs.
  std::string researchTitle = kResearchTitle;
  eng::Ref<Crafter> crafter;
  eng::Ref<eng::Text> bulkAmountText;
  eng::Ref<eng::Text> titleText;
  bool isBulk = false;

  void init(ObjectMenuUI* owner, Crafter* crafter, bool isBulk);
  // The largest batch the player can pay now, at most bulkAmount.
  int batchSize() const;

  void refresh() override;
  void onClick() override;
  void addResourceItems() override;
  void reset() override;
  bool checkRemaining() override;

 private:
  int shownBatch_ = -1;
  int refreshBatch_ = -1;  // the batch size refresh() computed, for its own reset()
};

}  // namespace game
