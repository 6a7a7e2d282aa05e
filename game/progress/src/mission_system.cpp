#include "progress/mission_system.h"

#include <fmt/format.h>

#include "core/audio_manager.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "engine/world_instance.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/quest_definition.h"
#include "sdk/vorn_core.h"

namespace game {
namespace {

// The slot of the mission system's display, beside the system's own.
struct MissionDisplay;
using SystemSlot = eng::WorldInstance<MissionSystem>;
using DisplaySlot = eng::WorldInstance<eng::Component, MissionDisplay>;

// Completions past this many log nothing.
constexpr int kLoggedCompletions = 37;

}  // namespace

// ---- objective ----------------------------------------------------------------

bool MissionObjective::isCompleted() const {
  if (!uniqueId.empty()) return eng::prefs().getInt(uniqueId, 0) == 1;
  return m_isCompleted;
}

void MissionObjective::setIsCompleted(bool completed) {
  if (completed && relatedQuestDefiniton) relatedQuestDefiniton->isStarted = false;
  if (!uniqueId.empty())
    eng::prefs().setInt(uniqueId, completed ? 1 : 0);
  else
    m_isCompleted = completed;
}

bool MissionObjective::check() {
  if (uniqueId.empty() && relatedQuestDefiniton && relatedQuestDefiniton->GetState() == QuestState::CLAIMABLE) {
    setIsCompleted(true);
    return true;
  }
  bool done = false;
  if (eng::GameObject* related = relatedObject.get()) {
    const IMissionItem* item = nullptr;
    for (const auto& c : related->components())
      if ((item = dynamic_cast<const IMissionItem*>(c.get()))) break;
    done = item ? item->completed(*this) : related->activeSelf();
  } else if (product) {
    if (InventorySystem* inv = InventoryUtil::playerInventory())
      for (const InventoryItemContainer& slot : inv->containers)
        if (slot.item == product && slot.amount >= amount) {
          done = true;
          break;
        }
  }
  if (done) setIsCompleted(true);
  return done;
}

// ---- mission system -------------------------------------------------------------

void MissionSystem::activate(MissionObjective& objective) {
  if (objective.activateRelatedObject)
    if (eng::GameObject* o = objective.relatedObject.get()) o->setActive(true);
  if (eng::GameObject* o = objective.objectToEnable.get()) o->setActive(true);
}

void MissionSystem::Awake() {
  Missions::setInstance(this);
  inventoryChecks_ = InventoryHooks::onMissionCheck([] { Missions::checkObjective(); });
  // Completed objectives of earlier runs: what they switched on stays on,
  // they count, and they leave the list so the first unfinished one leads.
  std::vector<MissionObjective> open;
  open.reserve(objectives.size());
  for (MissionObjective& o : objectives) {
    if (o.isCompleted()) {
      if (o.activateRelatedObject)
        if (eng::GameObject* r = o.relatedObject.get()) r->setActive(true);
      if (eng::GameObject* e = o.objectToEnable.get()) e->setActive(true);
      ++missionCounter;
    } else {
      open.push_back(std::move(o));
    }
  }
  objectives = std::move(open);
  if (objectives.empty()) {
    eng::log::warn("Awake HideMissionUI");
    return;
  }
  activate(objectives.front());
}

void MissionSystem::OnDestroy() { SystemSlot::release(*this); }

void MissionSystem::checkObjective() {
  MissionObjective* current = currentObjective();
  if (!current || !current->check()) return;
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::MissionAchieved);
  eng::Haptics::get().pulse(eng::HapticPulse::Success);
  objectives.erase(objectives.begin());
  ++missionCounter;
  if (missionCounter <= kLoggedCompletions)
    vorn::VornCore::AnalyticsManager().LogEvent({fmt::format("ObjectiveCompleteCount_{}", missionCounter), 0.f, {}});
  if (MissionObjective* next = currentObjective()) activate(*next);
}

// ---- static side ----------------------------------------------------------------

MissionSystem* Missions::instance() { return SystemSlot::get(); }

eng::Component* Missions::instanceUI() { return DisplaySlot::get(); }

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

void Missions::checkObjective() {
  if (MissionSystem* ms = instance()) ms->checkObjective();
}

// ---- registration ---------------------------------------------------------------

ISLE_RECORD(MissionObjective) {
  using O = MissionObjective;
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

ISLE_COMPONENT(MissionSystem, eng::Component) {
  using M = MissionSystem;
  t.field("missionCounter", &M::missionCounter);
  t.field("objectives", &M::objectives);
  t.field("missionSystemUI", &M::missionSystemUI);
  t.op("checkObjective", &M::checkObjective);
}

}  // namespace game
