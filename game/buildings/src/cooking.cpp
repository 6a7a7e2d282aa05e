/*
 * Runs timed work at world objects: paid cooking that repeats after a cooldown, and one-off
 * tailoring that fires an outfit change. Menu rules turn a related object into an entry; a click
 * there goes through the menu's work() into the worker's cook(), which takes the price and lets
 * FixedUpdate count up to the duration. Progress returns to the menu panel through three
 * callbacks, and the last of them starts the next queued cooker. Cooldowns, finished jobs and
 * outfit levels live in the prefs, so they outlast a session, and values read back are
 * range-checked where a bad one would matter.
 */
#include "buildings/cooking.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <variant>

#include "buildings/upgrade_system.h"
#include "core/audio_manager.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "player/player.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"

namespace game {
namespace {

// After the upgrade and crafter rules.
constexpr int kCookRuleOrder = 20;
constexpr int kTailorRuleOrder = 30;

// Returns true as soon as the object has a Cooker, even if createEntry yields no entry; false
// means this rule does not apply to the object.
bool cookEntries(ObjectMenuUI& menu, eng::GameObject& related) {
  Cooker* cooker = related.getComponent<Cooker>();
  if (!cooker) return false;
  if (auto* e = menu.createEntry<ObjectMenuCookItemUI>(menu.objectMenuCookItemUIPrefab, "objectMenuCookItemUIPrefab"))
    e->init(&menu, cooker);
  return true;
}

bool tailorEntries(ObjectMenuUI& menu, eng::GameObject& related) {
  Tailor* tailor = related.getComponent<Tailor>();
  if (!tailor) return false;
  if (auto* e =
          menu.createEntry<ObjectMenuTailorItemUI>(menu.objectMenuTailorItemUIPrefab, "objectMenuTailorItemUIPrefab"))
    e->init(&menu, tailor);
  return true;
}

// The initializer runs for its side effect: both rules are registered during static
// initialization, and the bool only gives the lambda something to initialize.
const bool kRules = [] {
  ObjectMenuUI::addEntryRule(kCookRuleOrder, cookEntries);
  ObjectMenuUI::addEntryRule(kTailorRuleOrder, tailorEntries);
  return true;
}();

// An empty objective key means no objective is required, and a dependency without an upgradeSystem
// is skipped. With neither set, the work is open from the start.
bool dependenciesHold(const std::string& objectiveKey, const std::vector<UpgradeLevelDependency>& deps) {
  if (!objectiveKey.empty() && !eng::prefs().hasKey(objectiveKey)) return false;
  for (const UpgradeLevelDependency& dep : deps)
    if (dep.upgradeSystem && !dep.check()) return false;
  return true;
}

// The feedback of a finished meal or job: sound, a success pulse and the
// result floating over the player.
void celebrate(const std::string& icon, const std::string& text) {
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::RewardClaimed);
  eng::haptic(eng::HapticPulse::Success);
  if (FloatingTextSpawner* ft = FloatingTextSpawner::instance()) ft->SpawnFloatingText(icon, text, 1.f);
}

// Animates the icon's parent, so whatever else hangs under that parent moves with the icon.
void punchIcon(ObjectMenuItemUI& entry) {
  eng::Image* i = entry.iconImage.get();
  eng::GameObject* parent = i ? i->gameObject().parent() : nullptr;
  if (!parent) return;
  eng::TweenManager& tw = entry.gameObject().world().tweens();
  // The tween can outlive the entry, so the callback holds an ObjRef instead of the raw pointer.
  // It ends on a scale of exactly one, which assumes the parent rests at that scale.
  tw.punchScale(parent->transform(), glm::vec3(-0.3f), 0.2f, eng::Punch{.vibrato = 2, .elasticity = 1.f})
      .onComplete([p = eng::ObjRef(parent)] {
        if (eng::GameObject* g = p.get()) g->transform().localScale = glm::vec3(1.f);
      });
}

// The title's first child, if it carries a Text, is its shadow and must hold the same string.
void setTitle(eng::Text* title, const std::string& text) {
  if (!title) return;
  title->text = text;
  if (eng::GameObject* shadow = title->gameObject().child(0))
    if (eng::Text* s = shadow->getComponent<eng::Text>()) s->text = text;
}

}  // namespace

// ---- cooker ---------------------------------------------------------------------------------

const std::string& Cooker::remainingKey() const {
  // The key is cached because the countdown reads it every second. keyFor_ remembers which
  // uniqueId it was built from, so a changed id rebuilds it.
  if (key_.empty() || keyFor_ != uniqueId) {
    keyFor_ = uniqueId;
    key_ = uniqueId + kRemainingSuffix;
  }
  return key_;
}

// Reads the cooldown left, forced into 0 to cooldownSeconds. With a cooldown of 300, a stored 120
// is returned as is, 500 becomes 300 and -4 becomes 0. The stored value itself is not corrected
// here.
int Cooker::remainingSeconds() const {
  eng::Prefs& store = eng::prefs();
  const std::string& key = remainingKey();
  if (!store.hasKey(key)) return 0;
  // INT_MIN serves as the marker for a key that exists but does not read as an integer, so it is
  // kept apart from the too-long case.
  const int value = store.getInt(key, INT_MIN);
  const int most = std::max(cooldownSeconds, 0);
  if (value != INT_MIN && value >= 0 && value <= most) return value;
  const bool tooLong = value != INT_MIN && value > most;
  // A bad value is logged once, not on every read; setRemainingSeconds arms the report again.
  if (!reported_) {
    reported_ = true;
    if (tooLong)
      eng::log::error("Cooker '{}': stored {} = {} is longer than the cooldown, read as {}", gameObject().path(), key,
                      value, most);
    else
      eng::log::error("Cooker '{}': stored {} is not a count of seconds (negative or not a number), read as 0",
                      gameObject().path(), key);
  }
  return tooLong ? most : 0;
}

void Cooker::setRemainingSeconds(int value) {
  eng::prefs().setInt(remainingKey(), value);
  reported_ = false;
}

bool Cooker::isAvailable() const { return dependenciesHold(dependentObjectiveId, dependencies); }

// Starts a meal, or picks up a cooldown that is still running. The price is taken up front, before
// any progress. Without enough resources only the passed complete callback runs, so a menu that is
// working through its queue can move on.
void Cooker::cook(ObjectMenuCookItemUI* ui, std::function<void()> start, std::function<void()> update,
                  std::function<void()> complete) {
  if (!InventoryUtil::hasEnough(resources, 1)) {
    if (complete) complete();
    return;
  }
  connectedCookUI = ui;
  // Still cooling down: nothing is spent and the callbacks are not stored. The countdown routine
  // is started only if none is running, since two would each subtract a second per second.
  if (remainingSeconds() > 0) {
    isCooking = false;
    workingProgress = duration;
    if (!isWaiting) startRoutine(StartWaiting());
    return;
  }
  InventoryUtil::spend(resources, 1);
  workingProgress = 0.f;
  onStartAction = std::move(start);
  onUpdateAction = std::move(update);
  onCompleteAction = std::move(complete);
  // The state is complete before the callbacks run, because start handlers may read the progress
  // or the flag.
  isCooking = true;
  if (onStartAction) onStartAction();
  onStart.invoke(this);
}

void Cooker::FixedUpdate() {
  if (!isCooking) return;
  workingProgress += eng::Time::fixedDeltaTime();
  if (workingProgress >= duration) {
    // Handlers run by CookCompleted may destroy this cooker, so the weak reference is tested
    // before the member callback is touched.
    const eng::Ref<Cooker> self(this);
    CookCompleted();
    if (self && onCompleteAction) onCompleteAction();
  } else if (onUpdateAction) {
    onUpdateAction();
  }
}

// Ends the cooking and opens the cooldown. It is also a registered op, so it can be called outside
// FixedUpdate; while a cooldown is running it gives no second reward.
void Cooker::CookCompleted() {
  isCooking = false;
  if (remainingSeconds() <= 0) {
    isCompleted = true;
    // The cooldown is stored before onCooked fires, so handlers already see the cooker as cooling
    // down.
    setRemainingSeconds(cooldownSeconds);
    onCooked.invoke(this);
    celebrate(icon, title);
    QuestsController::AddQuestData(gameObject().name + "Cook", 1, false);
    Missions::checkObjective();
  }
  if (!isWaiting) startRoutine(StartWaiting());
}

// Counts the cooldown down in the prefs, one second per pass, so the remainder survives leaving
// the game. Time spent away is not subtracted. The entry is looked up again on each use because it
// may vanish between passes while the countdown goes on.
eng::Routine Cooker::StartWaiting() {
  isWaiting = true;
  if (ObjectMenuCookItemUI* ui = connectedCookUI.get()) ui->showTimer(true);
  for (;;) {
    const int left = remainingSeconds();
    if (left <= 0) {
      if (ObjectMenuCookItemUI* ui = connectedCookUI.get()) ui->showTimer(false);
      // Cleared before the sync, because an entry that refreshes now reads isWaiting to decide
      // whether it is blocked.
      isWaiting = false;
      if (ObjectMenuCookItemUI* ui = connectedCookUI.get())
        if (ObjectMenuUI* m = ui->owner.get()) m->sync();
      // The quest value set to 1 when the meal was done goes out as 0 once the cooker is ready
      // again.
      QuestsController::AddQuestData(gameObject().name + "Cook", 0, false);
      co_return;
    }
    if (ObjectMenuCookItemUI* ui = connectedCookUI.get()) ui->setTime(left);
    co_await eng::WaitSeconds{1.f};
    // The value is read anew after the wait, so a change made to it meanwhile is counted from, not
    // overwritten.
    setRemainingSeconds(remainingSeconds() - 1);
  }
}

// ---- cook entry -----------------------------------------------------------------------------

std::string ObjectMenuCookItemUI::convertTime(float time) {
  if (!std::isfinite(time) || time < 0.f) time = 0.f;
  const long long whole = static_cast<long long>(std::floor(time));
  const long long minutes = (whole / 60) % 60;
  const long long seconds = whole % 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", minutes, seconds);
  return buf;
}

void ObjectMenuCookItemUI::setTime(int time) {
  if (eng::Text* t = timerText.get()) t->text = convertTime(static_cast<float>(time));
}

void ObjectMenuCookItemUI::showTimer(bool on) {
  if (eng::Text* t = timerText.get())
    if (t->gameObject().activeSelf() != on) t->gameObject().setActive(on);
}

void ObjectMenuCookItemUI::init(ObjectMenuUI* menu, Cooker* c) {
  ObjectMenuItemUI::init(menu, c ? &c->gameObject() : nullptr, true);
  cooker = c;
  if (!c) return;
  showTimer(false);
  // initEntry removes the entry when the cooker has no resources listed, so this object may be
  // gone when it returns.
  const eng::Ref<ObjectMenuCookItemUI> self(this);
  initEntry(c, titleText.get());
  if (!self) return;
  // Seconds left in the prefs but no routine running means the cooldown was interrupted, for
  // instance by a restart. Going through work() gives cook() the chance to resume it.
  if (menu && c->remainingSeconds() > 0 && !c->isWaiting) menu->work(*c);
}

// settle() dereferences both the worker and the menu, so either one missing hides the entry and
// ends here.
void ObjectMenuCookItemUI::refresh() {
  ObjectMenuItemUI::init(owner.get(), relatedObject.get(), true);
  Cooker* c = cooker.get();
  if (!c || !owner) {
    show(false);
    return;
  }
  settle(c->isAvailable(), c->isWaiting);
}

// ---- tailor ---------------------------------------------------------------------------------

bool Tailor::isCompleted() const { return eng::prefs().getInt(uniqueId + kCompletedSuffix, 0) == 1; }

void Tailor::setCompleted(bool done) { eng::prefs().setInt(uniqueId + kCompletedSuffix, done ? 1 : 0); }

bool Tailor::isAvailable() const { return dependenciesHold(dependentObjectiveId, dependencies) && resultExists(); }

// Checks that each outfit upgrade wired into onEnd can really take place, so the player is not
// charged for a job without a result. Calls to other ops or types are ignored, and a job with no
// such call passes.
bool Tailor::resultExists() const {
  for (const eng::PersistentCall& call : onEnd.persistentCalls()) {
    if (call.op != "Upgrade" || call.type != "ClothesSystem") continue;
    eng::GameObject* target = call.target.get();
    const ClothesSystem* clothes = target ? target->getComponent<ClothesSystem>() : nullptr;
    const int* level = std::get_if<int>(&call.arg);
    const int defined = clothes ? static_cast<int>(clothes->definitions.size()) : 0;
    // Level 0 is refused because Upgrade only moves upward from at least 0. With four definitions,
    // 1 to 3 are accepted.
    if (clothes && level && *level >= 1 && *level < defined) continue;
    if (!reported_) {
      reported_ = true;
      if (!clothes)
        eng::log::error(
            "Tailor '{}' ({}): onEnd raises the outfit of {}, which has no ClothesSystem; the job is not "
            "offered",
            gameObject().path(), uniqueId + kCompletedSuffix, target ? target->path() : "a missing object");
      else if (!level)
        eng::log::error("Tailor '{}' ({}): onEnd raises '{}' without a whole outfit level; the job is not offered",
                        gameObject().path(), uniqueId + kCompletedSuffix, target->path());
      else
        eng::log::error(
            "Tailor '{}' ({}): onEnd raises '{}' to outfit level {}, which is none of the outfits it can be raised "
            "to (1 to {}); the job is not offered",
            gameObject().path(), uniqueId + kCompletedSuffix, target->path(), *level, defined - 1);
    }
    return false;
  }
  return true;
}

// A finished job fires onEnd again on each start, restoring results that are not stored
// themselves. Handlers must therefore tolerate repetition, as ClothesSystem::Upgrade does by
// ignoring levels already reached.
void Tailor::Start() {
  if (isCompleted()) onEnd.invoke(this);
}

// Same contract as Cooker::cook without the cooldown: too few resources runs only the complete
// callback, otherwise the price is paid before work begins.
void Tailor::cook(std::function<void()> start, std::function<void()> update, std::function<void()> complete) {
  if (!InventoryUtil::hasEnough(resources, 1)) {
    if (complete) complete();
    return;
  }
  InventoryUtil::spend(resources, 1);
  workingProgress = 0.f;
  onStartAction = std::move(start);
  onUpdateAction = std::move(update);
  onCompleteAction = std::move(complete);
  isWorking = true;
  if (onStartAction) onStartAction();
}

void Tailor::FixedUpdate() {
  if (!isWorking) return;
  workingProgress += eng::Time::fixedDeltaTime();
  if (workingProgress >= duration) {
    // As with the cooker, onEnd handlers may destroy this object before the callback is due.
    const eng::Ref<Tailor> self(this);
    Completed();
    if (self && onCompleteAction) onCompleteAction();
  } else if (onUpdateAction) {
    onUpdateAction();
  }
}

void Tailor::Completed() {
  isWorking = false;
  // Stored before onEnd fires, so handlers that ask already find the job completed and Start will
  // replay it in later sessions.
  setCompleted(true);
  onEnd.invoke(this);
  celebrate(icon, effect.empty() ? title : effect);
  QuestsController::AddQuestData(gameObject().name + "Tailor", 1, false);
  Missions::checkObjective();
}

// ---- tailor entry ---------------------------------------------------------------------------

void ObjectMenuTailorItemUI::init(ObjectMenuUI* menu, Tailor* tl) {
  ObjectMenuItemUI::init(menu, tl ? &tl->gameObject() : nullptr, true);
  tailor = tl;
  if (!tl) return;
  if (eng::Text* e = effectText.get()) e->text = tl->effect;
  initEntry(tl, titleText.get());
}

void ObjectMenuTailorItemUI::refresh() {
  ObjectMenuItemUI::init(owner.get(), relatedObject.get(), true);
  Tailor* tl = tailor.get();
  // A finished job can't be repeated, so its entry disappears instead of being greyed out.
  if (!tl || !owner || tl->isCompleted()) {
    show(false);
    return;
  }
  settle(tl->isAvailable(), false);
}

// ---- what both entries share ------------------------------------------------------------------

template <class W>
void ObjectMenuWorkItemUI<W>::initEntry(W* w, eng::Text* title) {
  if (eng::Image* i = iconImage.get()) i->sprite = w->icon;
  setBackground(true);
  setTitle(title, w->title);
  addResourceItems();
}

template <class W>
void ObjectMenuWorkItemUI<W>::addResourceItems() {
  W* w = worker();
  if (!w || w->resources.empty()) {
    removeSelf();
    return;
  }
  syncCostRows(w->resources, 1);
}

template <class W>
void ObjectMenuWorkItemUI<W>::settle(bool offered, bool busy) {
  W* w = worker();
  ObjectMenuUI* menu = owner.get();
  show(offered);
  const InventorySystem* bag = menu->playerBag();
  const bool blocked = (menu->isWorking && menu->workingObject.get() == &w->gameObject()) || busy || !bag ||
                       !InventoryUtil::hasEnough(*bag, w->resources, 1);
  isAvailable = !blocked;
  setBackground(isAvailable);
  reset();
}

template <class W>
void ObjectMenuWorkItemUI<W>::onClick() {
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::MenuConfirm);
  W* w = worker();
  ObjectMenuUI* menu = owner.get();
  // Worker and menu are tested again, since either may have gone after the last refresh set
  // isAvailable.
  if (!isAvailable || !w || !menu) {
    ObjectMenuUI::refuse(*this);
    return;
  }
  punchIcon(*this);
  menu->work(*w);
}

// The template bodies are defined in this source file, so both instantiations are made here for
// other translation units to link against.
template class ObjectMenuWorkItemUI<Cooker>;
template class ObjectMenuWorkItemUI<Tailor>;

// ---- the menu's cooking and tailoring work ----------------------------------------------------

namespace {

template <class T>
struct PanelCallbacks {
  std::function<void()> start, update, complete;
};

// Builds the callbacks that let a worker drive the menu panel. The worker stores them and may
// outlive the menu, so they capture weak references and do nothing once a needed object is gone.
template <class T>
PanelCallbacks<T> panelCallbacks(ObjectMenuUI& menu, T& worker) {
  const eng::Ref<ObjectMenuUI> self(&menu);
  const eng::Ref<T> ref(&worker);
  PanelCallbacks<T> cb;
  cb.start = [self, ref] {
    ObjectMenuUI* m = self.get();
    T* w = ref.get();
    if (!m || !w) return;
    m->workingObject = eng::ObjRef(&w->gameObject());
    m->popIn(w->icon);
    // The amount counts the running job plus those queued: two waiting cookers show 3.
    m->setWorkingAmount(static_cast<int>(m->cookingQueue.size()) + 1, true);
  };
  cb.update = [self, ref] {
    ObjectMenuUI* m = self.get();
    T* w = ref.get();
    // A duration of 10 with progress 2.5 fills a quarter; a duration of zero counts as full and
    // avoids the division.
    if (m && w) m->setWorkingFill(w->duration > 0.f ? w->workingProgress / w->duration : 1.f);
  };
  cb.complete = [self] {
    ObjectMenuUI* m = self.get();
    if (!m) return;
    // The next cooker starts only after the panel has popped out, so its own popIn does not
    // overlap.
    m->popOut([self] {
      ObjectMenuUI* menu = self.get();
      if (!menu) return;
      // Destroyed cookers are dropped until a live one is found. Just one is started, as its own
      // complete callback continues the queue. It leaves the queue before work() runs, because
      // work() may append to the same vector.
      while (!menu->cookingQueue.empty()) {
        Cooker* next = menu->cookingQueue.front().get();
        menu->cookingQueue.erase(menu->cookingQueue.begin());
        if (next) {
          menu->work(*next);
          break;
        }
      }
    });
  };
  return cb;
}

}  // namespace

// While the menu is busy the cooker is queued, once at most, and nothing is paid until its turn
// comes. Its resources are therefore checked at that time by cook(), not here.
void ObjectMenuUI::work(Cooker& cooker) {
  if (isWorking) {
    const eng::Ref<Cooker> ref(&cooker);
    if (std::find(cookingQueue.begin(), cookingQueue.end(), ref) == cookingQueue.end()) cookingQueue.push_back(ref);
    setWorkingAmount(static_cast<int>(cookingQueue.size()) + 1, true);
    return;
  }
  auto cb = panelCallbacks(*this, cooker);
  cooker.cook(findEntry<ObjectMenuCookItemUI>(&cooker.gameObject()), cb.start, cb.update, cb.complete);
  sync();
}

void ObjectMenuUI::work(Tailor& tailor) {
  auto cb = panelCallbacks(*this, tailor);
  tailor.cook(cb.start, cb.update, cb.complete);
  sync();
}

// ---- clothes --------------------------------------------------------------------------------

int ClothesSystem::currentLevel() const {
  const int stored = eng::prefs().getInt(gameObject().name + kLevelSuffix, 0);
  const int most = static_cast<int>(definitions.size()) - 1;
  if (stored >= 0 && stored <= std::max(most, 0)) return stored;
  const int sane = stored < 0 ? 0 : std::max(most, 0);
  if (!reported_) {
    reported_ = true;
    eng::log::error("ClothesSystem '{}': stored {}{} = {} names no outfit level (0 to {}), read as {}",
                    gameObject().path(), gameObject().name, kLevelSuffix, stored, most, sane);
  }
  return sane;
}

void ClothesSystem::setCurrentLevel(int level) {
  eng::prefs().setInt(gameObject().name + kLevelSuffix, level);
  reported_ = false;
}

// Shows the object of the current level, hides the others and applies the level's speed. Safe to
// repeat, since only the difference to what was already given reaches the player.
void ClothesSystem::Setup() {
  const int level = currentLevel();
  for (std::size_t i = 0; i < definitions.size(); ++i)
    if (eng::GameObject* o = definitions[i].relatedObject.get()) o->setActive(static_cast<int>(i) == level);
  if (definitions.empty()) return;
  const float gain = definitions[static_cast<std::size_t>(level)].speedIncrease;
  OnUpgrade.invoke(gain);
  if (Player* p = player.get()) {
    // Going from a gain of 0.5 to 0.8 adds 0.3, and a second call adds 0. applied_ changes only
    // when a player was there to receive the speed; otherwise a later Setup still owes the whole
    // difference.
    p->IncreaseMoveSpeed(gain - applied_);
    applied_ = gain;
  }
}

// Moves upward only: a level at or below the current one is ignored, so replayed onEnd events
// neither lower the outfit nor touch the prefs.
void ClothesSystem::Upgrade(int level) {
  if (level >= static_cast<int>(definitions.size())) {
    eng::log::error(
        "ClothesSystem '{}': Upgrade({}) names no outfit level (the definitions end at {}), nothing changes",
        gameObject().path(), level, static_cast<int>(definitions.size()) - 1);
    return;
  }
  if (currentLevel() >= level) return;
  setCurrentLevel(level);
  Setup();
}

void ClothesSystem::Start() { Setup(); }

// ---- registration ---------------------------------------------------------------------------

ISLE_RECORD(ClothesDefinition) {
  r.field("relatedObject", &ClothesDefinition::relatedObject);
  r.field("speedIncrease", &ClothesDefinition::speedIncrease);
}

// The strings are the names by which data refers to members, so renaming one breaks data that uses
// it, even if the C++ member keeps its name.
ISLE_COMPONENT(Cooker, eng::Component) {
  t.field("uniqueId", &Cooker::uniqueId);
  t.field("icon", &Cooker::icon);
  t.field("title", &Cooker::title);
  t.field("dependentObjectiveId", &Cooker::dependentObjectiveId);
  t.field("dependencies", &Cooker::dependencies);
  t.field("resources", &Cooker::resources);
  t.field("onCooked", &Cooker::onCooked);
  t.field("onStart", &Cooker::onStart);
  t.field("duration", &Cooker::duration);
  t.field("cooldownSeconds", &Cooker::cooldownSeconds);
  t.op("CookCompleted", &Cooker::CookCompleted);
}

ISLE_COMPONENT(Tailor, eng::Component) {
  t.field("uniqueId", &Tailor::uniqueId);
  t.field("icon", &Tailor::icon);
  t.field("title", &Tailor::title);
  t.field("effect", &Tailor::effect);
  t.field("dependentObjectiveId", &Tailor::dependentObjectiveId);
  t.field("dependencies", &Tailor::dependencies);
  t.field("resources", &Tailor::resources);
  t.field("onEnd", &Tailor::onEnd);
  t.field("duration", &Tailor::duration);
  t.op("Completed", &Tailor::Completed);
}

ISLE_COMPONENT(ClothesSystem, eng::Component) {
  t.field("definitions", &ClothesSystem::definitions);
  t.field("OnUpgrade", &ClothesSystem::OnUpgrade);
  t.field("player", &ClothesSystem::player);
  // Tailor::resultExists compares against this op name and the component's type name as text; a
  // rename must be made there too, or the level check no longer applies.
  t.op("Upgrade", &ClothesSystem::Upgrade);
  t.op("Setup", &ClothesSystem::Setup);
}

}  // namespace game
