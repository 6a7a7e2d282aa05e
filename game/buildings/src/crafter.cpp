/*
 * Runs timed recipes and puts them into the building menu. A click on a menu entry goes through
 * ObjectMenuUI::work() to Crafter::craft(), which takes the resources and stores how many crafts
 * are left. FixedUpdate() then counts the time and finishes one craft at a time. Progress travels
 * back to the menu through the three callbacks handed to craft(). The count left lives in prefs
 * under a key derived from uniqueId, so a later session can pick the work up through
 * checkRemaining() without paying again. A recipe without a product is research: it switches on
 * unlockObject once and stores that under uniqueId itself.
 */
#include "buildings/crafter.h"

#include <algorithm>
#include <climits>

#include "buildings/upgrade_system.h"
#include "core/audio_manager.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"

namespace game {
namespace {

// The crafter rule of the building menu: after the upgrade rule, before
// cooking and tailoring.
constexpr int kCrafterRuleOrder = 10;

// Returning true claims the object and keeps later rules from seeing it, even when no entry is
// made. Only an object without a Crafter is passed on with false.
bool crafterEntries(ObjectMenuUI& menu, eng::GameObject& related) {
  Crafter* crafter = related.getComponent<Crafter>();
  if (!crafter) return false;
  if (!crafter->isValid()) return true;
  // This concerns research only. The isWorking test matters because work() removes the research
  // entry and then syncs; without it that sync would create the entry again while the research is
  // running.
  if (!crafter->product && (!crafter->unlockObject || crafter->isUnlocked() || menu.isWorking)) return true;
  if (auto* single =
          menu.createEntry<ObjectMenuCraftItemUI>(menu.objectMenuCraftItemUIPrefab, "objectMenuCraftItemUIPrefab"))
    single->init(&menu, crafter, false);
  // A recipe with a bulkAmount of 1 gets just the single entry, as a bulk one would offer the same
  // thing twice.
  if (crafter->product && crafter->bulkAmount > 1)
    if (auto* bulk =
            menu.createEntry<ObjectMenuCraftItemUI>(menu.objectMenuCraftItemUIPrefab, "objectMenuCraftItemUIPrefab"))
      bulk->init(&menu, crafter, true);
  if (crafter->product) ObjectMenuUI::runCraftCompanions(menu, *crafter);
  return true;
}

// The rule registers itself during static initialisation. That is fine in whatever order the
// source files initialise, because addEntryRule() reaches a list that is built on first use.
const bool kRule = [] {
  ObjectMenuUI::addEntryRule(kCrafterRuleOrder, crafterEntries);
  return true;
}();

}  // namespace

// ---- crafter --------------------------------------------------------------------------------

const std::string& Crafter::remainingKey() const {
  // The key is cached because FixedUpdate() asks for it on each step. It is rebuilt when uniqueId
  // differs from the one it was made for, so an id assigned late does not leave the count under
  // the old key.
  if (remainingKey_.empty() || keyFor_ != uniqueId) {
    keyFor_ = uniqueId;
    remainingKey_ = uniqueId + kRemainingSuffix;
  }
  return remainingKey_;
}

int Crafter::remainingAmount() const {
  eng::Prefs& store = eng::prefs();
  const std::string& key = remainingKey();
  if (!store.hasKey(key)) return 0;
  // A value stored as something else than an int reads as the default.
  const int value = store.getInt(key, INT_MIN);
  // INT_MIN is the default passed above, so it marks a value of another type; a real count is
  // never negative. The error is logged once, until setRemainingAmount() writes a new value and
  // clears reported_. isValid() uses the same flag.
  if (value == INT_MIN || value < 0) {
    if (!reported_) {
      reported_ = true;
      eng::log::error("Crafter '{}': stored {} is not a count of crafts (negative or not a number), read as 0",
                      gameObject().path(), key);
    }
    return 0;
  }
  return value;
}

void Crafter::setRemainingAmount(int value) {
  eng::prefs().setInt(remainingKey(), value);
  reported_ = false;
}

// Checks the recipe's setup, not whether it can be paid or is open yet. The first problem found is
// the one logged, and crafterEntries() then makes no entry for it.
bool Crafter::isValid() const {
  const char* problem = nullptr;
  if (!product && !unlockObject)
    problem = "has neither product nor unlockObject";
  else if (uniqueId.empty())
    problem = "has no uniqueId, so its progress cannot be stored";
  else if (std::any_of(resources.begin(), resources.end(), [](const auto& l) { return !l.inventoryItem; }))
    problem = "lists a resource without an item";
  if (!problem) return true;
  if (!reported_) {
    reported_ = true;
    eng::log::error("Crafter '{}' {}: the recipe is left out of the menu", gameObject().path(), problem);
  }
  return false;
}

// Reads the bare uniqueId, while the count of crafts left uses the id plus a suffix, so the two
// values do not overwrite each other.
bool Crafter::isUnlocked() const { return unlockObject && eng::prefs().getInt(uniqueId, 0) == 1; }

bool Crafter::isAvailable() const {
  // Only the presence of the key counts here, not the value stored under it.
  if (!dependentObjectiveId.empty() && !eng::prefs().hasKey(dependentObjectiveId)) return false;
  // Each dependency that names an upgrade system must pass; one without a system is skipped and
  // blocks nothing.
  for (const UpgradeLevelDependency& dep : dependencies)
    if (dep.upgradeSystem && !dep.check()) return false;
  return true;
}

// Returns true when the work was accepted. A false return happens before anything is spent or
// stored, and work() relies on that to put its own state back. With resume set, the resources are
// neither checked nor taken, since they were paid when the count was first stored.
bool Crafter::craft(std::function<void()> start, std::function<void()> update, std::function<void(bool)> complete,
                    bool resume, int multiplier) {
  if (multiplier < 1) return false;
  if (!resume && !InventoryUtil::hasEnough(resources, multiplier)) return false;
  if (!resume) InventoryUtil::spend(resources, multiplier);
  onStartAction = std::move(start);
  onUpdateAction = std::move(update);
  onCompleteAction = std::move(complete);
  if (!resume) {
    // Ordering more while this crafter is busy extends the running batch: with 3 left and a
    // multiplier of 2 the count becomes 5. The progress of the current craft is kept and the start
    // callbacks are not run again, though the three callbacks are replaced by the new ones.
    if (const int left = remainingAmount(); left > 0) {
      setRemainingAmount(left + multiplier);
      return true;
    }
  }
  // The count has to be stored before the start callback runs, because that callback reads
  // remainingAmount() to show the number in the menu.
  setRemainingAmount(multiplier);
  workingProgress = 0.f;
  if (onStartAction) onStartAction();
  onStart.invoke(this);
  return true;
}

void Crafter::FixedUpdate() {
  // The stored count alone drives the timer, so work left from an earlier session advances even
  // before a menu has attached callbacks. That is why each callback is tested before it is called.
  if (remainingAmount() <= 0) return;
  workingProgress += eng::Time::fixedDeltaTime();
  // Time beyond the duration is dropped, not carried into the next craft. With a duration of 0,
  // each fixed step finishes one craft.
  if (workingProgress < duration) {
    if (onUpdateAction) onUpdateAction();
    return;
  }
  // Finishing a craft runs listeners that may destroy this object. The handle is tested before
  // members are touched again, and once more after the menu's callback.
  const eng::Ref<Crafter> self(this);
  oneCraftCompleted();
  if (!self) return;
  // The count has already been lowered at this point, so 0 means the whole batch is done, and true
  // tells the menu to close its working panel. Otherwise false makes it show the new count and an
  // empty bar.
  if (remainingAmount() <= 0) {
    workingProgress = 0.f;
    if (onCompleteAction) onCompleteAction(true);
    if (self) onComplete.invoke(this);
  } else {
    if (onCompleteAction) onCompleteAction(false);
    workingProgress = 0.f;
  }
}

void Crafter::oneCraftCompleted() {
  // A product takes precedence: a crafter that has both a product and an unlockObject never
  // reaches the unlock branch below.
  if (product) {
    // Listeners run before the product is gathered and before the count drops, so they still see
    // the finished craft as outstanding.
    onStepComplete.invoke(this);
    InventoryUtil::gather(product, amount);
    setRemainingAmount(remainingAmount() - 1);
    QuestsController::AddQuestData(product->name + "Craft", 1, true);
    if (MissionSystem* ms = Missions::instance())
      if (MissionObjective* o = ms->currentObjective()) {
        o->counter += 1;
        Missions::checkObjective();
      }
    return;
  }
  if (unlockObject) {
    // Research happens once, so the count goes straight to 0 whatever multiplier it was started
    // with.
    setRemainingAmount(0);
    unlock(false);
  }
}

void Crafter::unlock(bool) {
  // Stored before the object is switched on, so whatever reacts to the activation already sees
  // isUnlocked() as true.
  eng::prefs().setInt(uniqueId, 1);
  if (eng::GameObject* target = unlockObject.get()) {
    target->setActive(true);
    if (UpgradeSystem* up = target->getComponent<UpgradeSystem>()) up->currentLevel = 0;
    QuestsController::AddQuestData(target->name + "Research", 1, false);
    Missions::checkObjective();
  }
  onUnlock.invoke(this);
}

void Crafter::Start() {
  // Only the flag is stored, not the active state of the target, so an earlier unlock is applied
  // again at each start.
  if (isUnlocked()) unlock(false);
}

// ---- menu entry -----------------------------------------------------------------------------

void ObjectMenuCraftItemUI::init(ObjectMenuUI* menu, Crafter* c, bool bulk) {
  // Only the single entry may attach itself to the mission; otherwise the single and the bulk
  // entry would compete for the same objective.
  ObjectMenuItemUI::init(menu, c ? &c->gameObject() : nullptr, !bulk);
  crafter = c;
  isBulk = bulk;
  if (!c) return;
  if (eng::Image* i = iconImage.get()) i->sprite = c->icon;
  setBackground(true);
  if (c->unlockObject && !c->product) {
    if (eng::Text* t = titleText.get()) {
      t->text = researchTitle;
      // The title's first child carries a copy of the text, which has to be changed along with it.
      if (eng::GameObject* shadow = t->gameObject().child(0))
        if (eng::Text* s = shadow->getComponent<eng::Text>()) s->text = researchTitle;
    }
    if (eng::Image* i = iconImage.get())
      if (auto* rect = i->gameObject().getComponent<eng::RectTransform>()) rect->anchoredPosition.x = 0.f;
    if (eng::Text* b = bulkAmountText.get()) b->gameObject().setActive(false);
  }
  // Must stay last: a recipe without resources makes this call remove the entry.
  addResourceItems();
}

// The smaller of bulkAmount and what the bag allows: with a bulkAmount of 10 and a maxCount() of 4
// the result is 4. Without a crafter or a bag it is 0.
int ObjectMenuCraftItemUI::batchSize() const {
  const Crafter* c = crafter.get();
  const ObjectMenuUI* menu = owner.get();
  const InventorySystem* bag = menu ? menu->playerBag() : InventoryUtil::playerInventory();
  if (!c || !bag) return 0;
  return std::min(c->bulkAmount, InventoryUtil::maxCount(*bag, c->resources));
}

void ObjectMenuCraftItemUI::addResourceItems() {
  Crafter* c = crafter.get();
  if (!c || c->resources.empty()) {
    removeSelf();
    return;
  }
  // During refresh() the batch size is already known and handed over in refreshBatch_; a negative
  // value means it must be worked out here. The lower bound of 1 below keeps the rows from showing
  // a cost of 0 when nothing can be paid.
  const int k = isBulk ? (refreshBatch_ >= 0 ? refreshBatch_ : batchSize()) : 1;
  syncCostRows(c->resources, std::max(k, 1));
}

void ObjectMenuCraftItemUI::reset() { addResourceItems(); }

void ObjectMenuCraftItemUI::refresh() {
  // Calls the base version on purpose. It attaches the entry to the current objective again, while
  // this class's own init() would set up the icon and title anew.
  ObjectMenuItemUI::init(owner.get(), relatedObject.get(), !isBulk);
  Crafter* c = crafter.get();
  ObjectMenuUI* menu = owner.get();
  if (!c || !menu) {
    show(false);
    return;
  }
  if (!isBulk)
    if (MissionObjective* o = menu->missionObjective(); o && c->product && o->product == c->product)
      o->attachedMenuItem = eng::ObjRef(&gameObject());
  const int k = batchSize();
  const int shown = isBulk ? k : 1;
  if (shown != shownBatch_) {
    shownBatch_ = shown;
    if (eng::Text* b = bulkAmountText.get()) b->text = std::to_string(shown);
  }
  // With one craft or none affordable the single entry says it all. The bulk entry is only hidden,
  // so it can return once the bag fills up.
  if (isBulk && k <= 1) {
    show(false);
    return;
  }
  show(c->isAvailable());
  const eng::GameObject* working = menu->workingObject.get();
  const InventorySystem* bag = menu->playerBag();
  // Work on another object blocks the entry, but work on this same crafter does not, since craft()
  // can add to a running batch.
  const bool blocked =
      (menu->isWorking && working != &c->gameObject()) || !bag || !InventoryUtil::hasEnough(*bag, c->resources, 1);
  isAvailable = !blocked;
  setBackground(isAvailable);
  refreshBatch_ = k;
  reset();
  refreshBatch_ = -1;
}

void ObjectMenuCraftItemUI::onClick() {
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::MenuConfirm);
  Crafter* c = crafter.get();
  ObjectMenuUI* menu = owner.get();
  if (!isAvailable || !c || !menu) {
    ObjectMenuUI::refuse(*this);
    return;
  }
  const bool research = c->unlockObject && !c->product;
  if (!research)
    if (eng::Image* i = iconImage.get())
      if (eng::GameObject* parent = i->gameObject().parent()) {
        eng::TweenManager& tw = gameObject().world().tweens();
        tw.punchScale(parent->transform(), glm::vec3(-0.3f), 0.2f, eng::Punch{.vibrato = 2, .elasticity = 1.f})
            .onComplete([p = eng::ObjRef(parent)] {
              // The scale is set to exactly 1 when the punch ends. The handle is needed because
              // the entry may be gone by then.
              if (eng::GameObject* g = p.get()) g->transform().localScale = glm::vec3(1.f);
            });
      }
  // Worked out again at the click, as the bag may have changed since the last refresh.
  const int batch = isBulk ? batchSize() : 1;
  // work() can remove this very entry, so members are not used afterwards except through the
  // handle.
  const eng::Ref<ObjectMenuCraftItemUI> self(this);
  menu->work(*c, batch, false);
  if (research)
    if (ObjectMenuCraftItemUI* e = self.get()) e->removeSelf();
}

bool ObjectMenuCraftItemUI::checkRemaining() {
  Crafter* c = crafter.get();
  ObjectMenuUI* menu = owner.get();
  // Research is not resumed through the menu; its stored count still runs down in FixedUpdate().
  // The isWorking test keeps a second crafter from taking over the panel.
  if (!c || !menu || c->unlockObject || menu->isWorking) return false;
  const int left = c->remainingAmount();
  if (left <= 0) return false;
  menu->work(*c, left, true);
  return true;
}

// ---- the menu's crafting work -----------------------------------------------------------------

bool ObjectMenuUI::hasResearcher() {
  for (const eng::ObjRef& r : relatedObjects)
    if (eng::GameObject* o = r.get())
      if (const Crafter* c = o->getComponent<Crafter>();
          c && c->unlockObject && !c->product && c->isAvailable() && !c->isUnlocked())
        return true;
  return false;
}

void ObjectMenuUI::work(Crafter& crafter, int amount, bool resume) {
  // Kept so that a refused craft can restore both values.
  const bool wasWorking = isWorking;
  const eng::ObjRef wasObject = workingObject;
  // Set before craft() is called, because spending resources can sync the menus, and a sync with
  // isWorking still false would bring back the research entry removed below.
  isWorking = true;
  workingObject = eng::ObjRef(&crafter.gameObject());
  if (crafter.unlockObject && !crafter.product)
    if (auto* e = findEntry<ObjectMenuCraftItemUI>(&crafter.gameObject())) removeEntry(e);
  // The crafter stores these callbacks and calls them over many steps, during which the menu or
  // the crafter may be destroyed. They therefore hold handles and look both up on each call.
  const eng::Ref<ObjectMenuUI> self(this);
  const eng::Ref<Crafter> ref(&crafter);
  auto onStart = [self, ref] {
    ObjectMenuUI* m = self.get();
    Crafter* c = ref.get();
    if (!m || !c) return;
    m->popIn(c->icon);
    m->setWorkingAmount(c->remainingAmount(), true);
  };
  auto onUpdate = [self, ref] {
    ObjectMenuUI* m = self.get();
    Crafter* c = ref.get();
    if (!m || !c) return;
    // For example, 1.5 seconds of a 6 second craft fill a quarter of the bar.
    m->setWorkingFill(c->duration > 0.f ? c->workingProgress / c->duration : 1.f);
    m->setWorkingAmount(c->remainingAmount(), true);
  };
  auto onComplete = [self, ref](bool finished) {
    ObjectMenuUI* m = self.get();
    Crafter* c = ref.get();
    if (!m) return;
    if (finished) {
      // isWorking stays true until the closing animation ends, as popOut() clears it only then.
      m->popOut(nullptr);
      return;
    }
    m->setWorkingFill(0.f);
    if (c) m->setWorkingAmount(c->remainingAmount(), true);
  };
  if (!crafter.craft(onStart, onUpdate, onComplete, resume, amount)) {
    // Nothing was paid or started: the menu is as it was.
    isWorking = wasWorking;
    workingObject = wasObject;
  }
  // Needed after a refusal too: with the menu idle again, it recreates a research entry that was
  // removed above.
  sync();
}

// ---- registration ---------------------------------------------------------------------------

ISLE_COMPONENT(Crafter, eng::Component) {
  // workingProgress is not among the fields. Only the count of crafts survives in prefs, and a
  // resumed craft starts its time from 0.
  t.field("uniqueId", &Crafter::uniqueId);
  t.field("icon", &Crafter::icon);
  t.field("title", &Crafter::title);
  t.field("dependentObjectiveId", &Crafter::dependentObjectiveId);
  t.field("dependencies", &Crafter::dependencies);
  t.field("resources", &Crafter::resources);
  t.field("product", &Crafter::product);
  t.field("unlockObject", &Crafter::unlockObject);
  t.field("onStart", &Crafter::onStart);
  t.field("onStepComplete", &Crafter::onStepComplete);
  t.field("onComplete", &Crafter::onComplete);
  t.field("onUnlock", &Crafter::onUnlock);
  t.field("amount", &Crafter::amount);
  t.field("bulkAmount", &Crafter::bulkAmount);
  t.field("rewardAmount", &Crafter::rewardAmount);
  t.field("duration", &Crafter::duration);
  t.op("oneCraftCompleted", &Crafter::oneCraftCompleted);
  t.op("unlock", &Crafter::unlock);
}

}  // namespace game
