/*
 * Drives a list of objectives in which the front one leads: it is tested, completed, erased, and
 * the next is activated and titled. Game events arrive through Missions::checkObjective, which
 * forwards to the system of the running world; that system asks the front objective's check() and
 * then tells the display, the sound, the haptics and the listeners. Unfinished objectives stay in
 * the list, and completions of objectives with a uniqueId are kept in the preference store, so
 * Awake can sort out the ones done in earlier runs. Quest guidance is a temporary objective put in
 * at the front, ahead of the regular one. Erasing or inserting moves the elements, so a pointer to
 * an objective must be fetched again after either.
 */
#include "progress/mission_system.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/audio_manager.h"
#include "core/follow_camera.h"
#include "core/levelled.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/world_instance.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system_ui.h"
#include "progress/quest_definition.h"
#include "sdk/vorn_core.h"

namespace game {
namespace {

// The slot of the mission system's display, beside the system's own.
struct MissionDisplay;
using SystemSlot = eng::WorldInstance<MissionSystem>;
using DisplaySlot = eng::WorldInstance<eng::Component, MissionDisplay>;

// What others hooked into the mission system of the running world.
struct MissionContext : eng::WorldService {
  explicit MissionContext(eng::World&) {}
  // While this is empty, Missions::inputReady() answers true, so nothing waits for a test that was
  // not installed.
  std::function<bool()> inputReady;
  std::vector<std::pair<int, std::function<void()>>> currentChanged;
  // The last id handed out. It is raised before use, so ids start at 1 and 0 can stand for "not
  // registered".
  int nextListener = 0;
};

// None while no world is running; each caller tests for it and then does nothing or falls back to
// a default.
MissionContext* context() {
  eng::World* w = eng::World::current();
  return w ? &w->service<MissionContext>() : nullptr;
}

// Completions past this many log nothing.
constexpr int kLoggedCompletions = 37;

}  // namespace

// ---- objective ----------------------------------------------------------------

bool MissionObjective::isCompleted() const {
  // With a uniqueId the preference store is the sole authority and m_isCompleted is ignored, which
  // is how completion outlives a run. Without one, the flag lasts as long as the objective does.
  if (!uniqueId.empty()) return eng::prefs().getInt(uniqueId, 0) == 1;
  return m_isCompleted;
}

// Completing also ends the quest's guidance by clearing isStarted. Passing false does not set it
// again.
void MissionObjective::setIsCompleted(bool completed) {
  if (completed && relatedQuestDefiniton) relatedQuestDefiniton->isStarted = false;
  if (!uniqueId.empty())
    eng::prefs().setInt(uniqueId, completed ? 1 : 0);
  else
    m_isCompleted = completed;
}

namespace {

// The top of every model on the target and its active descendants, and at
// least the target's own height.
float boundTop(const eng::GameObject& target) {
  float top = target.transform().position().y;
  eng::Bounds b = eng::modelBoundsInChildren(target);
  if (!b.empty) top = std::max(top, b.max.y);
  return top;
}

// An inventory that is no building: a tree or a rock whose stock ran out
// leads on to the nearest sibling that still has stock.
bool isSpentStock(const eng::GameObject& o) {
  const InventorySystem* inv = o.getComponent<InventorySystem>();
  return inv && inv->isEmpty() && !o.getComponent<Levelled>();
}

// With a product, only stock of that item counts: guidance toward wood
// never moves on to a rock.
eng::GameObject* nearestStockedSibling(const eng::GameObject& of, const glm::vec3& from, const InventoryItem* product) {
  eng::GameObject* parent = of.parent();
  if (!parent) return nullptr;
  eng::GameObject* best = nullptr;
  float bestDistance = 0.f;
  for (eng::GameObject* c : parent->children()) {
    // The spent object itself and inactive siblings are no candidates.
    if (c == &of || !c->activeInHierarchy()) continue;
    const InventorySystem* inv = c->getComponent<InventorySystem>();
    if (!inv || inv->isEmpty()) continue;
    if (product && std::none_of(inv->containers.begin(), inv->containers.end(),
                                [product](const auto& slot) { return slot.item == product && slot.amount > 0; }))
      continue;
    const float d = glm::distance(from, c->transform().position());
    // The strict comparison keeps the earlier child on a tie: distances 5, 3, 3 choose the second
    // child.
    if (!best || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

// Marks the temporary objectives that lead to a quest's target. They have no uniqueId, so their
// completion is not written to the preference store, and removeGuidance may take them out early.
bool MissionObjective::isGuidance() const {
  return uniqueId.empty() && relatedQuestDefiniton && !relatedQuestDefiniton->title.empty();
}

// The camera target wins over the related object, so an objective can test one object while
// pointing at another. The result is none when neither handle leads to a living object.
eng::GameObject* MissionObjective::target() const {
  if (eng::GameObject* t = cameraTarget.get()) return t;
  return relatedObject.get();
}

// Tests the objective and returns true once it is complete. The tests run in order: a claimable
// quest, a subject that is gone, the related object, then the product in the player's inventory.
// While it is unfinished, the call may also highlight a button, move cameraTarget or refresh
// targetBoundY, so it is more than a query.
bool MissionObjective::check() {
  if (uniqueId.empty() && relatedQuestDefiniton && relatedQuestDefiniton->GetState() == QuestState::CLAIMABLE) {
    setIsCompleted(true);
    return true;
  }
  // A subject that was there and is gone has finished and removed itself (a
  // broken crate, a dug-up treasure, a picked-up tool), often while another
  // objective led: nothing is left to do.
  if (relatedObject.id() && !relatedObject) {
    setIsCompleted(true);
    return true;
  }
  bool done = false;
  if (eng::GameObject* related = relatedObject.get(); related && isGuidance()) {
    // Guidance toward an object ends with its quest: a plain object would
    // answer by its active flag and end the guidance as soon as it started.
  } else if (related) {
    // A button objective is not measured here. The click listener added by
    // MissionSystemUI::highlightButton marks it complete and calls for another check, and this
    // branch then reads the mark.
    if (auto* button = related->getComponent<eng::Button>()) {
      if (isCompleted()) return true;
      auto* ui = dynamic_cast<MissionSystemUI*>(Missions::instanceUI());
      // This runs on every check, so the isHighlighted test keeps the same button from being moved
      // and given a listener again.
      if (ui && !ui->isHighlighted(*button)) ui->highlightButton(*this, *button);
      return false;
    }
    const IMissionItem* item = nullptr;
    const IMissionItem* fallback = nullptr;
    const IMissionItem* counted = nullptr;
    for (const auto& c : related->components())
      if (const auto* m = dynamic_cast<const IMissionItem*>(c.get())) {
        // A component that counts units overrides the others, wherever it stands in the component
        // list, so the search can stop here.
        if (m->countsUnits()) {
          counted = m;
          break;
        }
        // A stock answers only where nothing else does: a building site's,
        // a crate's or a treasure's is empty or full from the start, long
        // before it is built, broken or dug up.
        if (dynamic_cast<const InventorySystem*>(m)) {
          if (!fallback) fallback = m;
        } else if (!item) {
          item = m;
        }
      }
    // The first component that is no stock decides; a stock is asked only if there was none.
    if (!item) item = fallback;
    if (counted) {
      // The counter is compared with the amount: with amount 5, a counter of 4 goes on and 5
      // completes. While no camera target is alive, the counting component is asked to lead the
      // objective on.
      done = counter >= amount;
      if (!done && !cameraTarget) counted->leadTo(*this);
    } else {
      // An object without any mission component counts as done as soon as its own active flag is
      // set.
      done = item ? item->completed(*this) : related->activeSelf();
    }
  } else if (product) {
    // One slot has to reach the amount: for an amount of 10, a slot holding 10 completes the
    // objective and one holding 9 does not.
    if (InventorySystem* inv = InventoryUtil::playerInventory())
      for (const InventoryItemContainer& slot : inv->containers)
        if (slot.item == product && slot.amount >= amount) {
          done = true;
          break;
        }
    // The distance is taken from the spent target, not from the player. When no sibling has stock
    // left, the old target stays.
    if (!done)
      if (eng::GameObject* t = cameraTarget.get(); t && isSpentStock(*t))
        if (eng::GameObject* next = nearestStockedSibling(*t, t->transform().position(), product)) cameraTarget = next;
  }
  if (done) {
    setIsCompleted(true);
    return true;
  }
  // Measured after cameraTarget may have moved on, so the height belongs to the new target.
  // MissionSystemUI::placeArrow hovers the arrow at this height.
  if (eng::GameObject* t = cameraTarget.get()) targetBoundY = boundTop(*t);
  return false;
}

// ---- mission system -------------------------------------------------------------

void MissionSystem::activate(MissionObjective& objective, bool show) {
  // The camera visit depends on show and on the related object being switched on here;
  // objectToEnable is switched on in either case.
  if (objective.activateRelatedObject)
    if (eng::GameObject* o = objective.relatedObject.get()) {
      o->setActive(true);
      if (show) FollowCamera::ShowPOI(std::vector<eng::ObjRef>{eng::ObjRef(o)});
    }
  if (eng::GameObject* o = objective.objectToEnable.get()) o->setActive(true);
}

// Registers this system before anything else, so that Missions::checkObjective() can reach it,
// then splits the list into finished and open objectives.
void MissionSystem::Awake() {
  Missions::setInstance(this);
  if (!missionSystemUI) missionSystemUI = gameObject().getComponent<MissionSystemUI>();
  inventoryChecks_ = InventoryHooks::onMissionCheck([] { Missions::checkObjective(); });
  // Completed objectives of earlier runs: what they switched on stays on,
  // they count, and they leave the list so the first unfinished one leads.
  std::vector<MissionObjective> open;
  open.reserve(objectives.size());
  for (MissionObjective& o : objectives) {
    if (o.isCompleted()) {
      // No camera visit for what was finished in an earlier run.
      activate(o, false);
      ++missionCounter;
    } else {
      // Moving leaves emptied objectives behind in the old list, which is why the whole list is
      // replaced after the loop.
      open.push_back(std::move(o));
    }
  }
  objectives = std::move(open);
  if (objectives.empty()) {
    eng::log::warn("Awake HideMissionUI");
    hideBanner();
    return;
  }
  activate(objectives.front(), true);
}

void MissionSystem::Start() { startRoutine(starting()); }

// Keeps the arrow hidden until input is ready, then shows it and opens the banner. The title is
// read after the wait, so it belongs to the objective that leads by then.
eng::Routine MissionSystem::starting() {
  auto* ui = dynamic_cast<MissionSystemUI*>(missionSystemUI.get());
  if (ui) ui->showArrow(false);
  co_await eng::WaitUntil{[] { return Missions::inputReady(); }};
  // Looked up again because the display may have been destroyed during the wait.
  ui = dynamic_cast<MissionSystemUI*>(missionSystemUI.get());
  if (!ui) co_return;
  ui->showArrow(true);
  if (MissionObjective* o = currentObjective()) ui->ShowPanel(o->title, 0.f, 0.3f);
}

void MissionSystem::OnDestroy() { SystemSlot::release(*this); }

void MissionSystem::setTitle(const std::string& title, bool animate) {
  if (auto* ui = dynamic_cast<MissionSystemUI*>(missionSystemUI.get())) ui->setTitle(title, animate);
}

void MissionSystem::hideBanner() {
  if (auto* ui = dynamic_cast<MissionSystemUI*>(missionSystemUI.get())) ui->HideMissionUI();
}

// Completes at most one objective per call. The next one is tested on a later call, and the banner
// itself makes one when the new title has finished opening, so an objective that is already met
// follows without a further game event.
void MissionSystem::checkObjective() {
  MissionObjective* current = currentObjective();
  if (!current) {
    hideBanner();
    return;
  }
  // An objective with nothing to test could never complete and would hold
  // the banner for good: it is reported and left out.
  while (current && !current->relatedObject.id() && !current->product && !current->relatedQuestDefiniton) {
    eng::log::error("MissionSystem '{}': objective \"{}\"{} names no object, item or quest; it is skipped",
                    gameObject().path(), current->title,
                    current->uniqueId.empty() ? "" : " (" + current->uniqueId + ")");
    // The erase invalidates current, so it is fetched again at once.
    objectives.erase(objectives.begin());
    current = currentObjective();
    if (current) {
      activate(*current, true);
      setTitle(current->title, false);
    } else {
      hideBanner();
      return;
    }
  }
  if (!current->check()) return;
  if (auto* ui = dynamic_cast<MissionSystemUI*>(missionSystemUI.get())) ui->ShowAchievementEffect();
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::MissionAchieved);
  eng::Haptics::get().pulse(eng::HapticPulse::Success);
  // The title is copied before the erase below destroys the objective.
  completedTitles_.push_back(current->title);
  objectives.erase(objectives.begin());
  // Awake has already counted the completions of earlier runs, so the numbering goes on from
  // there: with the counter at 4, this completion logs ObjectiveCompleteCount_5.
  ++missionCounter;
  if (missionCounter <= kLoggedCompletions)
    vorn::VornCore::AnalyticsManager().LogEvent({fmt::format("ObjectiveCompleteCount_{}", missionCounter), 0.f, {}});
  MissionObjective* next = currentObjective();
  if (!next) {
    hideBanner();
    return;
  }
  activate(*next, true);
  setTitle(next->title, true);
  // Whoever shows what an objective asks of it (the buildings) follows.
  if (MissionContext* c = context()) {
    // Iterates over a copy, so a listener may add or remove listeners while it is called. One
    // removed during the round is still called in that round.
    auto listeners = c->currentChanged;
    for (auto& [id, fn] : listeners) fn();
  }
}

// An empty id finds nothing, since several objectives may have none. Completed objectives have
// left the list, so their ids give an empty title too.
std::string MissionSystem::titleOf(std::string_view id) const {
  for (const MissionObjective& o : objectives)
    if (!id.empty() && o.uniqueId == id) return o.title;
  return {};
}

// Puts the objective in front of the current one, which waits behind it and leads again once the
// guidance ends.
void MissionSystem::insertGuidance(MissionObjective objective) {
  if (objective.relatedQuestDefiniton) objective.relatedQuestDefiniton->isStarted = true;
  objectives.insert(objectives.begin(), std::move(objective));
  checkObjective();
  // The check may already have completed the new objective, for instance when its quest is
  // claimable, so the title is taken from whatever leads now.
  if (MissionObjective* o = currentObjective()) setTitle(o->title, false);
}

// Removes guidance only from the front of the list. Returns false and changes nothing when the
// leading objective is a regular one or the list is empty.
bool MissionSystem::removeGuidance() {
  MissionObjective* o = currentObjective();
  if (!o || !o->isGuidance()) return false;
  // Must come before the erase, after which o no longer points at this objective.
  o->relatedQuestDefiniton->isStarted = false;
  objectives.erase(objectives.begin());
  checkObjective();
  if (MissionObjective* next = currentObjective()) setTitle(next->title, false);
  return true;
}

// ---- the helper -------------------------------------------------------------------

void MissionSystemHelper::onFirstStoneCollected(const InventoryEventResult& result) {
  // A transfer that is not yet completed does not count.
  if (!result.completed) return;
  isCompleted = true;
  Missions::checkObjective();
}

void MissionSystemHelper::Start() {
  if (InventorySystem* inv = watchedInventory.get())
    inv->onTransfer.addListener([self = eng::Ref<MissionSystemHelper>(this)](const InventoryEventResult& r) {
      if (MissionSystemHelper* h = self.get()) h->onFirstStoneCollected(r);
    });
}

void MissionSystemHelper::onEscortFinished() {
  isCompleted = true;
  // Switched on before the check, so an objective that tests the caravan's active flag can
  // complete in the same call.
  if (eng::GameObject* c = caravan.get()) c->setActive(true);
  Missions::checkObjective();
}

// ---- static side ----------------------------------------------------------------

MissionSystem* Missions::instance() { return SystemSlot::get(); }

eng::Component* Missions::instanceUI() { return DisplaySlot::get(); }

// Passing none empties the slot.
void Missions::setInstance(MissionSystem* system) {
  if (system)
    SystemSlot::set(*system);
  else
    SystemSlot::clear();
}

void Missions::setInstanceUI(eng::Component* ui) {
  if (ui)
    DisplaySlot::set(*ui);
  else
    DisplaySlot::clear();
}

void Missions::setInputReady(std::function<bool()> ready) {
  if (MissionContext* c = context()) c->inputReady = std::move(ready);
}

// Ready when there is no world or no test is installed, so the start routine cannot hang on a
// missing hook.
bool Missions::inputReady() {
  MissionContext* c = context();
  return !c || !c->inputReady || c->inputReady();
}

// Returns the id needed for removal, or 0 without a world, in which case fn is dropped.
int Missions::addCurrentChangedListener(std::function<void()> fn) {
  MissionContext* c = context();
  if (!c) return 0;
  c->currentChanged.emplace_back(++c->nextListener, std::move(fn));
  return c->nextListener;
}

// An unknown id, 0 included, removes nothing.
void Missions::removeCurrentChangedListener(int id) {
  if (MissionContext* c = context()) std::erase_if(c->currentChanged, [id](const auto& l) { return l.first == id; });
}

void Missions::checkObjective() {
  if (MissionSystem* ms = instance()) ms->checkObjective();
}

// ---- registration ---------------------------------------------------------------

ISLE_RECORD(MissionObjective) {
  using O = MissionObjective;
  // relatedQuestDefiniton has no field here; it is set by code, as for the objectives passed to
  // insertGuidance.
  r.field("uniqueId", &O::uniqueId);
  r.field("relatedObject", &O::relatedObject);
  r.field("activateRelatedObject", &O::activateRelatedObject);
  r.field("cameraTarget", &O::cameraTarget);
  r.field("targetBoundY", &O::targetBoundY);
  r.field("showIndicator", &O::showIndicator);
  r.field("title", &O::title);
  r.field("objectToEnable", &O::objectToEnable);
  r.field("level", &O::level);
  r.field("product", &O::product);
  r.field("amount", &O::amount);
  r.field("counter", &O::counter);
  r.field("attachedMenuItem", &O::attachedMenuItem);
  r.field("m_isCompleted", &O::m_isCompleted);
}

ISLE_COMPONENT(MissionSystemHelper, eng::Component) {
  using H = MissionSystemHelper;
  t.field("isCompleted", &H::isCompleted);
  t.field("caravan", &H::caravan);
  t.op("onEscortFinished", &H::onEscortFinished);
  t.field("watchedInventory", &H::watchedInventory);
}

ISLE_COMPONENT(MissionSystem, eng::Component) {
  using M = MissionSystem;
  t.field("missionCounter", &M::missionCounter);
  t.field("objectives", &M::objectives);
  t.field("missionSystemUI", &M::missionSystemUI);
  t.op("checkObjective", &M::checkObjective);
}

}  // namespace game
