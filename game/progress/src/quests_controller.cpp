/*
 * Works out the state of each quest from claimed flags, dependencies and counters, and keeps the
 * counters as one text in the preferences. A QuestContext per world loads the counters and the
 * quest list on first use, and the static functions reach it through context(). Counter reports
 * arrive through the inventory hook in AddQuestData(), which updates the store, marks its text as
 * due and has the component recount its badge. Claimed flags are stored apart from the counters,
 * one key per quest.
 */
#include "progress/quests_controller.h"

#include <charconv>
#include <cstring>
#include <unordered_set>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/world_instance.h"
#include "inventory/inventory_item.h"
#include "progress/quests_canvas.h"

namespace game {
namespace {

// Read back when "QuestDatas" holds a number instead of text.
constexpr std::string_view kNotText = "\x01not text";

// What the controller's static side keeps for the running world.
class QuestContext : public eng::WorldService {
 public:
  explicit QuestContext(eng::World& w) : world_(w) {}
  // The text still owed to the store is taken before the store loses its source.
  ~QuestContext() override {
    // The source is registered in load(), so a context that never loaded has none to remove. Its
    // lambda holds this and must not outlive the context.
    if (loaded_) world_.prefs().removeStringSource(QuestsController::kStoreKey);
  }

  QuestStore& store() {
    if (!loaded_) load();
    return store_;
  }

  Quests& data() {
    if (!data_) {
      // The asset is copied, so changes to a quest such as isStarted stay in this world's list.
      // data_ is set before the load, so a missing asset is logged once and the list stays empty.
      data_ = std::make_unique<Quests>();
      if (auto* asset = eng::Resources::load<Quests>("Quests")) {
        *data_ = *asset;
      } else {
        eng::log::error("Quests: no data asset \"Quests\" in the resources; the quest list is empty");
      }
      for (const QuestDefiniton& q : data_->questsContainer.List) ids_.insert(q.id);
    }
    return *data_;
  }

  // Room for the quests an add-mode report goes to, kept across reports.
  std::vector<int>& available() { return available_; }

  bool hasQuest(int id) {
    // Called for its side effect: ids_ is filled only when the list loads.
    data();
    return ids_.count(id) != 0;
  }

  // The whole store's text is due under "QuestDatas". It is serialised once
  // when the key is next read or the store flushed, however many reports
  // came before (a frame may bring many).
  void write() {
    // Makes sure load() has registered the string source before the key is reported as changed.
    store();
    world_.prefs().sourceChanged(QuestsController::kStoreKey);
  }

 private:
  void load() {
    // Set first, so a text that cannot be read is not tried again on the next access.
    loaded_ = true;
    eng::Prefs& p = world_.prefs();
    p.setStringSource(QuestsController::kStoreKey, [this] { return std::string_view(store_.toJson()); });
    if (!p.hasKey(QuestsController::kStoreKey)) return;
    // The key is known to exist here, so getting the fallback back means that its value has
    // another type.
    std::string text = p.getString(QuestsController::kStoreKey, kNotText);
    std::string error;
    if (text == kNotText)
      error = "it is not text";
    else if (store_.loadJson(text, error))
      return;
    // Keep the unreadable value, whatever its type, where a person (or a
    // later version) can get it back; never overwrite an earlier backup.
    const std::string backup = eng::keepAside(p, QuestsController::kStoreKey, QuestsController::kStoreBackupKey);
    eng::log::error(
        "QuestsController: the saved counters under \"{}\" do not read ({}); the value is kept under \"{}\" "
        "and the counters start empty",
        QuestsController::kStoreKey, error, backup);
  }

  eng::World& world_;
  QuestStore store_;
  bool loaded_ = false;
  std::unique_ptr<Quests> data_;
  std::unordered_set<int> ids_;
  std::vector<int> available_;
};

QuestContext& context() { return eng::World::get().service<QuestContext>(); }

}  // namespace

// ---- quests -------------------------------------------------------------------

namespace {
// "Quest_" + id + "_Claimed" without building a string (asked for every
// quest, twice on every report).
bool claimedFlag(eng::Prefs& p, int id) {
  constexpr std::string_view kHead = "Quest_", kTail = "_Claimed";
  // Six characters of head, at most eleven for an int and eight of tail make 25, which fits in 40.
  // The limit given to to_chars() keeps room for the tail.
  char buf[40];
  std::memcpy(buf, kHead.data(), kHead.size());
  char* end = std::to_chars(buf + kHead.size(), buf + sizeof buf - kTail.size(), id).ptr;
  std::memcpy(end, kTail.data(), kTail.size());
  end += kTail.size();
  // Id 7 reads "Quest_7_Claimed". The format must stay the same as that of claimedKey(), which
  // setClaimed() writes.
  return p.getInt(std::string_view(buf, static_cast<std::size_t>(end - buf)), 0) == 1;
}
}  // namespace

bool QuestDefiniton::isClaimed() const { return claimedFlag(eng::prefs(), id); }

void QuestDefiniton::setClaimed(bool claimed) const {
  if (claimed) {
    unlockObjects();
    eng::prefs().setInt(claimedKey(), 1);
  } else {
    // Taking a claim back clears only the flag; objects already unlocked stay on.
    eng::prefs().setInt(claimedKey(), 0);
  }
}

int QuestDefiniton::progress() const { return Quests::GetIntResult(formula, id); }

QuestState QuestDefiniton::GetState() const {
  // Tested first, so a claimed quest stays COMPLETED whatever its counter or dependencies say
  // later.
  if (isClaimed()) return QuestState::COMPLETED;
  QuestContext& c = context();
  eng::Prefs& p = eng::prefs();
  // A dependency on an id missing from the quest list is ignored; otherwise it could never be met
  // and the quest would stay locked.
  for (int dep : dependencies)
    if (c.hasQuest(dep) && !claimedFlag(p, dep)) return QuestState::UNAVAILABLE;
  // An empty formula counts as 0. With a goal of 10, a value of 9 is AVAILABLE and 10 is
  // CLAIMABLE; a goal of 0 is claimable at once.
  const int value = formula.empty() ? 0 : c.store().intResult(formula, id);
  return value < goal ? QuestState::AVAILABLE : QuestState::CLAIMABLE;
}

// True for the states AVAILABLE and CLAIMABLE, found without evaluating the formula. The
// dependency rule must match the one in GetState().
bool QuestDefiniton::IsVisible() const {
  if (isClaimed()) return false;
  QuestContext& c = context();
  eng::Prefs& p = eng::prefs();
  for (int dep : dependencies)
    if (c.hasQuest(dep) && !claimedFlag(p, dep)) return false;
  return true;
}

void QuestDefiniton::unlockObjects() const {
  if (unlockObjectsList.empty()) return;
  eng::World& w = eng::World::get();
  std::string_view rest(unlockObjectsList);
  for (;;) {
    std::size_t comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    // The search includes inactive objects, since one waiting to be unlocked is switched off. The
    // first name found ends the search, and names that match nothing are passed over.
    if (eng::GameObject* o = w.findIncludingInactive(name)) {
      o->setActive(true);
      return;
    }
    if (comma == std::string_view::npos) return;
    rest.remove_prefix(comma + 1);
  }
}

int Quests::GetIntResult(const std::string& formula, int questId) {
  return context().store().intResult(formula, questId);
}

// ---- the counter store ----------------------------------------------------------

QuestsController* QuestsController::Instance() { return eng::WorldInstance<QuestsController>::get(); }

const AllQuestDataContainers& QuestsController::QuestData() { return context().store().data(); }
QuestStore& QuestsController::Store() { return context().store(); }
Quests& QuestsController::Data() { return context().data(); }

void QuestsController::AddQuestData(std::string_view key, int value, bool add) {
  QuestContext& c = context();
  QuestStore& store = c.store();
  QuestsController* self = Instance();
  if (!add) {
    // Set mode overwrites the counter and needs no controller. Add mode counts only while the
    // quest button is active; at other times the amount is dropped.
    store.setValue(key, value);
  } else if (self && self->questButton && self->questButton->activeSelf()) {
    // States are taken for every quest before any counter changes.
    std::vector<int>& available = c.available();
    // The vector is reused between reports, so the ids of the previous one must go first.
    available.clear();
    for (const QuestDefiniton& q : c.data().questsContainer.List)
      if (q.GetState() == QuestState::AVAILABLE) available.push_back(q.id);
    store.addValue(key, value, available);
  }
  c.write();
  // The new value may have carried a quest to its goal, so the badge is counted again.
  if (self) self->CheckClaimableCount();
}

void QuestsController::SaveQuestDatas() { context().write(); }

// ---- the component ----------------------------------------------------------------

void QuestsController::Awake() {
  eng::WorldInstance<QuestsController>::set(*this);
  // The hook goes through the static AddQuestData() and captures nothing, so it holds no pointer
  // to this component.
  counters_ = InventoryHooks::onCounterReport(
      [](const std::string& key, int value, bool add) { AddQuestData(key, value, add); });
}

void QuestsController::Start() {
  // Unlocks are applied again from the saved claimed flags at each start.
  for (const QuestDefiniton& q : Data().questsContainer.List)
    if (q.GetState() == QuestState::COMPLETED) q.unlockObjects();
}

void QuestsController::OnDestroy() { eng::WorldInstance<QuestsController>::release(*this); }

void QuestsController::OnClick() { QuestsCanvas::show(); }

// Counts the whole list anew each time instead of adjusting a running total, so it can be called
// after any change.
void QuestsController::CheckClaimableCount() {
  int count = 0;
  for (const QuestDefiniton& q : Data().questsContainer.List)
    if (q.GetState() == QuestState::CLAIMABLE) ++count;
  SetCallOut(count);
}

void QuestsController::SetCallOut(int value) {
  eng::Text* label = calloutText.get();
  eng::GameObject* badge = label ? label->gameObject().parent() : nullptr;
  // Only a rise shakes: from 1 to 2 does, from 2 to 1 does not. The parent of the badge is what
  // turns.
  if (prevCount < value && badge && badge->parent()) {
    eng::GameObject* shaker = badge->parent();
    eng::ObjRef target(shaker);
    shaker->world()
        .tweens()
        .shakeRotation(shaker->transform(), 0.5f, glm::vec3(0.f, 0.f, 20.f), eng::Shake{50, 90.f, true})
        .onComplete([target] {
          // Sets the identity rotation (w comes first in glm::quat), so no leftover tilt remains
          // when the shake ends.
          if (eng::GameObject* o = target.get()) o->transform().setRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
        });
  }
  // Stored before the badge check, so the count stays current even when there is no label.
  prevCount = value;
  if (!badge) return;
  if (value == 0) {
    badge->setActive(false);
  } else {
    badge->setActive(true);
    label->setText(std::to_string(value));
  }
}

// Returns the first item with exactly this name, or null if there is none; empty slots in the list
// are skipped.
InventoryItem* QuestsController::getInventoryItemByName(std::string_view name) const {
  for (InventoryItem* item : inventoryItems)
    if (item && item->name == name) return item;
  return nullptr;
}

ISLE_RECORD(QuestDataContainer) {
  r.field("key", &QuestDataContainer::key);
  r.field("intValue", &QuestDataContainer::intValue);
  r.field("questId", &QuestDataContainer::questId);
}

ISLE_RECORD(AllQuestDataContainers) { r.field("list", &AllQuestDataContainers::list); }

ISLE_RECORD(QuestDefiniton) {
  using Q = QuestDefiniton;
  r.field("id", &Q::id);
  r.field("title", &Q::title);
  r.field("reward", &Q::reward);
  r.field("rewardAmount", &Q::rewardAmount);
  r.field("formula", &Q::formula);
  r.field("goal", &Q::goal);
  r.field("showTarget", &Q::showTarget);
  r.field("unlockObjectsList", &Q::unlockObjectsList);
  r.field("showProgressBar", &Q::showProgressBar);
  r.field("dependencies", &Q::dependencies);
  r.field("isStarted", &Q::isStarted);
}

ISLE_RECORD(QuestsContainer) { r.field("List", &QuestsContainer::List); }

ISLE_ASSET(Quests) { r.field("questsContainer", &Quests::questsContainer); }

// counters_ is not registered as a field, because Awake() makes the subscription anew.
ISLE_COMPONENT(QuestsController, eng::Component) {
  using C = QuestsController;
  t.field("questButton", &C::questButton);
  t.field("inventoryItems", &C::inventoryItems);
  t.field("calloutText", &C::calloutText);
  t.field("prevCount", &C::prevCount);
  t.op("OnClick", &C::OnClick);
  t.op("CheckClaimableCount", &C::CheckClaimableCount);
  t.op("SetCallOut", &C::SetCallOut);
}

}  // namespace game
