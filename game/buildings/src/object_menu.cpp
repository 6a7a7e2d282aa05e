/*
 * Keeps each building menu in step with its buildings, the player's bag and the current mission.
 * sync() is the centre: it creates entries for related objects that have none, refreshes those
 * present, resumes stored work and shows or hides the working panel. It runs after inventory
 * transfers, when a menu is enabled, and when work starts or ends. Which entry an object gets is
 * decided by the upgrade check first and then by rules that other source files register. Entries
 * can vanish during these calls, so the code holds handles and checks them after each step that
 * may remove something.
 */
#include "buildings/object_menu.h"

#include <algorithm>
#include <clocale>
#include <locale>
#include <string>

#include "buildings/building.h"
#include "buildings/cooking.h"
#include "buildings/crafter.h"
#include "buildings/upgrade_system.h"
#include "core/audio_manager.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_hooks.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "progress/mission_system.h"

namespace game {
namespace {

// Text colours of a cost row: this one when the bag covers the price, the next when it falls
// short.
const eng::Color kEnough = eng::Color::white();
const eng::Color kShort{0.93f, 0.26f, 0.21f, 1.f};

// Both lists draw their ids from one counter, so an id is unique across them and removeAddition()
// needs no hint about which list it belongs to.
struct Rules {
  struct Rule {
    int order;
    int id;
    ObjectMenuUI::EntryRule fn;
  };
  std::vector<Rule> entryRules;
  std::vector<std::pair<int, ObjectMenuUI::CraftCompanion>> companions;
  int nextId = 0;
};

// Built on first use, because rules are added by static initialisers in other source files, which
// may run before those of this one.
Rules& rules() {
  static Rules r;
  return r;
}

// The menus of a world, kept by the world (handles only answer there).
struct MenuList : eng::WorldService {
  explicit MenuList(eng::World&) {}
  std::vector<eng::Ref<ObjectMenuUI>> menus;
  InventoryHooks::Registration transfers;
};

// Refers to the current world, so the list changes along with it.
MenuList& menuList() { return eng::World::get().service<MenuList>(); }

// Every inventory transfer refreshes the menus, once a world has any. A
// test may have taken the hook over for itself; the next menu takes it back.
void listenToTransfers() {
  MenuList& list = menuList();
  // Tested first so that many menus share one registration, and a transfer does not sync them
  // several times over.
  if (!list.transfers.active()) list.transfers = InventoryHooks::onMenusSync([] { ObjectMenuUtil::syncAll(); });
}

void addMenu(ObjectMenuUI* menu) {
  listenToTransfers();
  auto& menus = menuList().menus;
  // A menu can arrive both from its own Awake() and from the scan after the scene load, so it is
  // added only if absent.
  if (std::find(menus.begin(), menus.end(), eng::Ref<ObjectMenuUI>(menu)) == menus.end()) menus.emplace_back(menu);
}

const bool kHooks = [] {
  eng::World::addAfterFirstSceneLoad([] { ObjectMenuUtil::OnRuntimeMethodLoad(); });
  return true;
}();

}  // namespace

// ---- cost row -------------------------------------------------------------------------------

void ObjectMenuResourceItemUI::init(const InventoryItem* item) {
  inventoryItem = item;
  if (eng::Image* i = icon.get()) i->sprite = item ? item->itemSprite : std::string();
}

void ObjectMenuResourceItemUI::setAmount(int value) {
  // Rows are refreshed on each transfer, and this keeps unchanged text from being written again.
  if (value == shownAmount_) return;
  shownAmount_ = value;
  // std::to_string writes plain digits whatever the locale says.
  if (eng::Text* t = amountText.get()) t->text = std::to_string(value);
}

void ObjectMenuResourceItemUI::setEnough(bool enough) {
  const int v = enough ? 1 : 0;
  if (v == shownEnough_) return;
  shownEnough_ = v;
  const eng::Color c = enough ? kEnough : kShort;
  if (eng::Text* t = amountText.get()) t->color = c;
}

// ---- entry base -----------------------------------------------------------------------------

void ObjectMenuItemUI::Awake() {
  // The listener holds a handle, and its id is kept so OnDestroy() can take it off a button that
  // outlives the entry.
  if (eng::Button* b = selfButton.get())
    clickListener_ = b->onClick.addListener([self = eng::Ref<ObjectMenuItemUI>(this)] {
      if (ObjectMenuItemUI* e = self.get()) e->onClick();
    });
}

void ObjectMenuItemUI::OnDestroy() {
  if (eng::Button* b = selfButton.get()) b->onClick.removeListener(clickListener_);
}

// Also called from each refresh, because the current objective may have changed since the entry
// was made. Callers pass false for attachToMission when another entry of the same object should be
// the one the mission points to.
void ObjectMenuItemUI::init(ObjectMenuUI* menu, eng::GameObject* related, bool attachToMission) {
  owner = menu;
  relatedObject = related;
  if (!attachToMission || !related || !menu) return;
  if (MissionObjective* o = menu->missionObjective(); o && o->relatedObject.get() == related)
    o->attachedMenuItem = eng::ObjRef(&gameObject());
}

void ObjectMenuItemUI::setBackground(bool available) {
  // The index into both lists: 0 for available, 1 for not. Lists that are too short leave that
  // part of the look unchanged.
  const int shown = available ? 0 : 1;
  if (shown == shownBackground_) return;
  shownBackground_ = shown;
  eng::Image* bg = bgrImage.get();
  const std::size_t i = static_cast<std::size_t>(shown);
  if (bg && i < bgrSprites.size() && bg->sprite != bgrSprites[i]) bg->sprite = bgrSprites[i];
  if (bg && i < bgrColors.size()) bg->color = bgrColors[i];
}

void ObjectMenuItemUI::show(bool on) {
  // Writes the flag only on a real change, so that a refresh does not set off activation work for
  // nothing.
  if (gameObject().activeSelf() != on) gameObject().setActive(on);
}

void ObjectMenuItemUI::removeSelf() {
  // Going through the menu also takes the entry out of menuItems; destroying it directly is only
  // right without an owner.
  if (ObjectMenuUI* m = owner.get())
    m->removeEntry(this);
  else
    gameObject().world().destroy(&gameObject());
}

void ObjectMenuItemUI::clearCostRows() {
  eng::World& w = gameObject().world();
  for (eng::Ref<ObjectMenuResourceItemUI>& r : rows_)
    if (ObjectMenuResourceItemUI* row = r.get()) {
      // Detached at once so the row layout no longer counts it.
      row->gameObject().setActive(false);
      w.destroy(&row->gameObject());
    }
  rows_.clear();
}

// Brings the cost rows in line with a price list. Existing rows are kept when they show the same
// items in the same order, so the usual refresh only updates numbers and colours. Any difference
// in length, order or item rebuilds them all.
void ObjectMenuItemUI::syncCostRows(const std::vector<UpgradeLevelInventory>& lines, int multiplier) {
  bool same = rows_.size() == lines.size();
  for (std::size_t i = 0; same && i < lines.size(); ++i) {
    const ObjectMenuResourceItemUI* row = rows_[i].get();
    same = row && row->inventoryItem == lines[i].inventoryItem;
  }
  if (!same) {
    clearCostRows();
    eng::GameObject* parent = resourceContents.get();
    if (!objectMenuResourceItemUIPrefab || !parent) {
      if (!lines.empty())
        eng::log::error("Menu entry '{}': objectMenuResourceItemUIPrefab or resourceContents is not set, no cost rows",
                        gameObject().path());
      return;
    }
    for (const UpgradeLevelInventory& line : lines) {
      eng::GameObject* o = gameObject().world().instantiate(*objectMenuResourceItemUIPrefab, parent);
      ObjectMenuResourceItemUI* row = o ? o->getComponent<ObjectMenuResourceItemUI>() : nullptr;
      if (!row) {
        eng::log::error("Menu entry '{}': the cost row template '{}' carries no ObjectMenuResourceItemUI",
                        gameObject().path(), objectMenuResourceItemUIPrefab->path());
        // The object just created is not in rows_ yet, so clearCostRows() would not find it and it
        // has to be destroyed here.
        if (o) gameObject().world().destroy(o);
        return;
      }
      row->init(line.inventoryItem);
      rows_.emplace_back(row);
    }
  }
  // From here rows_ holds exactly one row per line, as the failing paths above have returned;
  // indexing both lists together depends on that.
  const ObjectMenuUI* menu = owner.get();
  const InventorySystem* bag = menu ? menu->playerBag() : InventoryUtil::playerInventory();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ObjectMenuResourceItemUI* row = rows_[i].get();
    if (!row) continue;
    // A line of 3 with a multiplier of 4 shows 12.
    row->setAmount(lines[i].amount * multiplier);
    const InventoryItemContainer* slot = bag ? bag->findByReference(lines[i].inventoryItem) : nullptr;
    // The colour is judged by the price of a single craft, not by the multiplied amount shown. An
    // item without a slot in the bag counts as short.
    row->setEnough(slot && slot->amount >= lines[i].amount);
  }
}

// ---- upgrade entry --------------------------------------------------------------------------

void ObjectMenuUpgradeItemUI::init(ObjectMenuUI* menu, UpgradeSystem* upgrade) {
  ObjectMenuItemUI::init(menu, upgrade ? &upgrade->gameObject() : nullptr, true);
  relatedUpgradeSystem = upgrade;
  if (eng::Image* i = iconImage.get(); i && upgrade) i->sprite = upgrade->icon;
  setBackground(true);
  // Kept last, since it removes the entry when the upgrade has no definition for its current
  // level.
  addResourceItems();
}

void ObjectMenuUpgradeItemUI::Start() { startRoutine(widenBackground()); }

eng::Routine ObjectMenuUpgradeItemUI::widenBackground() {
  // The rows are laid out during the frame, so their width is read only at its end. Rows 180 wide
  // then give a background of 200.
  co_await eng::EndOfFrame{};
  eng::Image* bg = bgrImage.get();
  eng::GameObject* rows = resourceContents.get();
  auto* bgRect = bg ? bg->gameObject().getComponent<eng::RectTransform>() : nullptr;
  auto* rowsRect = rows ? rows->getComponent<eng::RectTransform>() : nullptr;
  if (bgRect && rowsRect) bgRect->sizeDelta.x = rowsRect->size().x + 20.f;
}

void ObjectMenuUpgradeItemUI::addResourceItems() {
  UpgradeSystem* up = relatedUpgradeSystem.get();
  const UpgradeLevelDefinition* def = up ? up->currentLevelDef() : nullptr;
  if (!def) {
    removeSelf();
    return;
  }
  syncCostRows(def->inventories, 1);
}

void ObjectMenuUpgradeItemUI::reset() {
  // Starts from empty rows instead of reusing them, as this runs after a purchase.
  clearCostRows();
  addResourceItems();
}

void ObjectMenuUpgradeItemUI::refresh() {
  ObjectMenuItemUI::init(owner.get(), relatedObject.get(), true);
  UpgradeSystem* up = relatedUpgradeSystem.get();
  const UpgradeLevelDefinition* def = up ? up->currentLevelDef() : nullptr;
  // Here the entry is hidden, not removed; removal is left to addResourceItems().
  if (!def) {
    show(false);
    return;
  }
  show(up->isAvailable());
  const ObjectMenuUI* menu = owner.get();
  // Work of any kind blocks an upgrade. Craft entries differ, as they stay open for the crafter
  // that is already busy.
  isAvailable = !(menu && menu->isWorking) && up->hasEnoughResources();
  setBackground(isAvailable);
  syncCostRows(def->inventories, 1);
}

void ObjectMenuUpgradeItemUI::onClick() {
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::MenuConfirm);
  UpgradeSystem* up = relatedUpgradeSystem.get();
  ObjectMenuUI* menu = owner.get();
  if (!isAvailable || !up || !menu) {
    ObjectMenuUI::refuse(*this);
    return;
  }
  // Both calls below can lead to a sync that removes this entry, so the handle is checked before
  // reset().
  const eng::Ref<ObjectMenuUpgradeItemUI> self(this);
  // Comes before the purchase, so that the duration is read from the level as it stands before
  // buyWithInventory() runs.
  menu->work(*up);
  up->buyWithInventory();
  if (ObjectMenuUpgradeItemUI* e = self.get()) e->reset();
}

// ---- menu -----------------------------------------------------------------------------------

int ObjectMenuUI::addEntryRule(int order, EntryRule rule) {
  Rules& r = rules();
  // The id is what removeAddition() expects. It stays with the rule, whose position changes with
  // the sorting.
  r.entryRules.push_back({order, ++r.nextId, std::move(rule)});
  // A stable sort keeps rules of equal order in the sequence they were added, so the first of them
  // is asked first.
  std::stable_sort(r.entryRules.begin(), r.entryRules.end(),
                   [](const auto& a, const auto& b) { return a.order < b.order; });
  return r.nextId;
}

int ObjectMenuUI::addCraftCompanion(CraftCompanion companion) {
  Rules& r = rules();
  r.companions.emplace_back(++r.nextId, std::move(companion));
  return r.nextId;
}

void ObjectMenuUI::removeAddition(int id) {
  Rules& r = rules();
  std::erase_if(r.entryRules, [id](const auto& rule) { return rule.id == id; });
  std::erase_if(r.companions, [id](const auto& c) { return c.first == id; });
}

// Called by crafterEntries() once a product's own entries exist, so whatever companions add comes
// after them in the list.
void ObjectMenuUI::runCraftCompanions(ObjectMenuUI& menu, Crafter& crafter) {
  for (const auto& [id, fn] : rules().companions)
    if (fn) fn(menu, crafter);
}

void ObjectMenuUI::Awake() { addMenu(this); }

// syncAll() passes over inactive menus, so a menu catches up here on what it missed.
void ObjectMenuUI::OnEnable() { sync(); }

void ObjectMenuUI::OnDestroy() {
  // Asks the menu's own world and accepts that the service may not be there, whereas menuList()
  // would go to the current world.
  if (MenuList* list = gameObject().world().findService<MenuList>())
    std::erase(list->menus, eng::Ref<ObjectMenuUI>(this));
}

const eng::GameObject* ObjectMenuUI::relatedOf(const ObjectMenuItemUI& e) { return e.relatedObject.get(); }

// The slower check, used by sync() when a menu has too many entries for its quick table.
bool ObjectMenuUI::hasEntryFor(const eng::GameObject* related) const {
  for (const eng::Ref<ObjectMenuItemUI>& e : menuItems)
    if (const ObjectMenuItemUI* item = e.get(); item && item->relatedObject.get() == related) return true;
  return false;
}

void ObjectMenuUI::createEntriesFor(eng::GameObject& related) {
  // An upgrade takes the object for itself only from level 1 on and while available. At level 0
  // the object goes to the rules, which are tried in order until one returns true.
  if (UpgradeSystem* up = related.getComponent<UpgradeSystem>(); up && up->currentLevel > 0 && up->isAvailable()) {
    if (auto* e = createEntry<ObjectMenuUpgradeItemUI>(objectMenuUpgradeItemUIPrefab, "objectMenuUpgradeItemUIPrefab"))
      e->init(this, up);
    return;
  }
  for (const auto& rule : rules().entryRules)
    if (rule.fn && rule.fn(*this, related)) return;
}

ObjectMenuItemUI* ObjectMenuUI::createEntryFrom(const eng::Template* prefab, const char* field) {
  eng::RectTransform* root = menuItemsRoot.get();
  if (!prefab || !root) {
    // Names the field that is missing: the root if a template was given, otherwise the template.
    eng::log::error("ObjectMenuUI '{}': {} is not set, the entry is left out", gameObject().path(),
                    prefab ? "menuItemsRoot" : field);
    return nullptr;
  }
  eng::GameObject* o = gameObject().world().instantiate(*prefab, &root->gameObject());
  ObjectMenuItemUI* e = o ? o->getComponent<ObjectMenuItemUI>() : nullptr;
  if (!e) {
    eng::log::error("ObjectMenuUI '{}': {} '{}' carries no menu entry, the entry is left out", gameObject().path(),
                    field, prefab->path());
    if (o) gameObject().world().destroy(o);
    return nullptr;
  }
  // Owner and list are set before the caller runs init(), because init() may decide to remove the
  // entry, and removeSelf() then has to find its menu.
  e->owner = this;
  menuItems.emplace_back(e);
  return e;
}

void ObjectMenuUI::removeEntry(ObjectMenuItemUI* entry) {
  if (!entry) return;
  // Taken off the list before it is destroyed, so a sync running further up the call chain notices
  // that the slot has changed. Switching it off hides it at once.
  std::erase(menuItems, eng::Ref<ObjectMenuItemUI>(entry));
  entry->gameObject().setActive(false);
  gameObject().world().destroy(&entry->gameObject());
}

MissionObjective* ObjectMenuUI::missionObjective() const {
  // During a sync the answer comes from the value looked up at its start, so the entries do not
  // repeat the lookup. playerBag() works the same way.
  if (syncing_) return syncObjective_;
  MissionSystem* ms = Missions::instance();
  return ms ? ms->currentObjective() : nullptr;
}

InventorySystem* ObjectMenuUI::playerBag() const { return syncing_ ? syncBag_ : InventoryUtil::playerInventory(); }

void ObjectMenuUI::sync() {
  // Resuming work syncs again from inside this one: the outer pass keeps
  // its lookups and its flag.
  const bool outer = !syncing_;
  if (outer) {
    // Must be read before syncing_ is set: once the flag is true, missionObjective() returns the
    // stored value, which would still be empty.
    syncObjective_ = missionObjective();
    syncBag_ = InventoryUtil::playerInventory();
    syncing_ = true;
  }
  // Which related objects have entries, gathered in one pass over the
  // entries (this runs on every transfer for every menu).
  constexpr std::size_t kQuick = 32;
  eng::SlotId have[kQuick];
  std::size_t haveCount = 0;
  // Up to 32 entries are compared through a small array on the stack. Beyond that the table is not
  // filled, and hasEntryFor() is asked for each object.
  const bool quick = menuItems.size() <= kQuick;
  if (quick)
    for (const eng::Ref<ObjectMenuItemUI>& e : menuItems)
      if (const ObjectMenuItemUI* item = e.get()) have[haveCount++] = item->relatedObject.id();
  // Objects for which no rule made an entry are offered again at each sync, so a recipe or upgrade
  // that opens later gets its entry then.
  for (const eng::ObjRef& r : relatedObjects) {
    if (quick && std::find(have, have + haveCount, r.id()) != have + haveCount) continue;
    eng::GameObject* o = r.get();
    if (o && (quick || !hasEntryFor(o))) createEntriesFor(*o);
  }
  // Entries may remove themselves (and resuming work syncs again), so walk
  // by index and only step past an entry that is still in its place.
  for (std::size_t i = 0; i < menuItems.size();) {
    ObjectMenuItemUI* e = menuItems[i].get();
    // The object is already gone. Erasing moves the next entry into this slot, so i stays as it
    // is.
    if (!e) {
      menuItems.erase(menuItems.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    e->refresh();
    // If refresh() removed the entry, another one now sits at this index and must be handled
    // before moving on.
    if (i >= menuItems.size() || menuItems[i].get() != e) continue;
    // Once one entry has resumed stored work, no further ones are asked, as the panel can follow
    // only one job. Until then each sync asks again.
    if (!remainingChecked) remainingChecked = e->checkRemaining();
    if (i < menuItems.size() && menuItems[i].get() == e) ++i;
  }
  if (eng::RectTransform* panel = workingPanel.get())
    if (panel->gameObject().activeSelf() != isWorking) panel->gameObject().setActive(isWorking);
  // Only the outermost pass clears these. An inner one doing so would leave the rest of the outer
  // walk without its lookups, and the pointers must not outlive the pass.
  if (outer) {
    syncing_ = false;
    syncObjective_ = nullptr;
    syncBag_ = nullptr;
  }
}

bool ObjectMenuUI::hasUpgrade() {
  for (const eng::ObjRef& r : relatedObjects)
    if (eng::GameObject* o = r.get())
      if (UpgradeSystem* up = o->getComponent<UpgradeSystem>(); up && up->isAvailable()) return true;
  return false;
}

void ObjectMenuUI::popIn(const std::string& productSprite) {
  // The upgrade path relies on this line, as work() for upgrades does not set the flag itself.
  isWorking = true;
  if (eng::RectTransform* panel = workingPanel.get()) {
    panel->gameObject().setActive(true);
    eng::TweenManager& tw = gameObject().world().tweens();
    eng::Transform& t = panel->gameObject().transform();
    // A closing animation may still be shrinking the panel. It is stopped first, so that two
    // tweens do not pull the scale in opposite directions.
    tw.stopAll(t);
    t.localScale = glm::vec3(0.f);
    tw.scale(t, 1.f, kPop).ease(eng::Ease::OutBack);
  }
  setWorkingFill(0.f);
  if (eng::Image* img = workingProductImage.get()) img->sprite = productSprite;
}

// Shrinks the panel and ends the work only when the animation is over; until then the menu still
// counts as busy. The optional closing step runs in between, and a menu destroyed in the meantime
// runs none of it.
void ObjectMenuUI::popOut(std::function<void()> closing) {
  auto finish = [self = eng::Ref<ObjectMenuUI>(this), closing = std::move(closing)] {
    ObjectMenuUI* m = self.get();
    if (!m) return;
    // Cleared before closing() and sync(), so both find an idle menu and entries can become
    // available again.
    m->isWorking = false;
    m->workingObject = nullptr;
    if (eng::RectTransform* panel = m->workingPanel.get()) panel->gameObject().setActive(false);
    // Runs before the sync, so that entries removed here can be replaced by that same sync.
    if (closing) closing();
    m->sync();
  };
  eng::RectTransform* panel = workingPanel.get();
  if (!panel) {
    // Without a panel there is nothing to animate, yet the state still has to be cleared, so it
    // finishes at once.
    finish();
    return;
  }
  eng::TweenManager& tw = gameObject().world().tweens();
  tw.stopAll(panel->gameObject().transform());
  tw.scale(panel->gameObject().transform(), 0.f, kPop).ease(eng::Ease::OutBack).onComplete(std::move(finish));
}

void ObjectMenuUI::setWorkingAmount(int value, bool shown) {
  eng::Text* t = workingAmountText.get();
  if (!t) return;
  // Upgrades pass false, as they have no count to show; crafts pass true.
  if (t->gameObject().activeSelf() != shown) t->gameObject().setActive(shown);
  if (shown) t->text = std::to_string(value);
}

void ObjectMenuUI::setWorkingFill(float fill) {
  if (eng::Image* img = workingProgress.get()) img->setFillAmount(fill);
}

// Runs the time of an upgrade; the payment is made by the caller. When the bar is full the panel
// closes, and only then is onUpgradeComplete raised and the old entry removed, after which
// popOut() syncs to build the next one.
void ObjectMenuUI::work(UpgradeSystem& upgrade) {
  workingObject = eng::ObjRef(&upgrade.gameObject());
  ObjectMenuUpgradeItemUI* entry = nullptr;
  for (const eng::Ref<ObjectMenuItemUI>& e : menuItems)
    if (auto* u = dynamic_cast<ObjectMenuUpgradeItemUI*>(e.get()); u && u->relatedUpgradeSystem.get() == &upgrade)
      entry = u;
  if (entry) entry->gameObject().setActive(false);
  const UpgradeLevelDefinition* def = upgrade.currentLevelDef();
  // Without a level definition the duration is 0, so the work still goes through its normal end.
  const float duration = def ? def->duration : 0.f;
  popIn(upgrade.icon);
  setWorkingAmount(0, false);
  // The completion runs much later, so menu, upgrade and entry are each held by handle and checked
  // separately. A lost entry does not stop the event.
  const eng::Ref<ObjectMenuUI> self(this);
  const eng::Ref<UpgradeSystem> up(&upgrade);
  const eng::Ref<ObjectMenuUpgradeItemUI> entryRef(entry);
  auto done = [self, up, entryRef] {
    ObjectMenuUI* m = self.get();
    if (!m) return;
    m->popOut([self, up, entryRef] {
      ObjectMenuUI* menu = self.get();
      if (!menu) return;
      menu->setWorkingFill(0.f);
      if (UpgradeSystem* u = up.get()) u->onUpgradeComplete.invoke(u);
      if (ObjectMenuUpgradeItemUI* e = entryRef.get()) menu->removeEntry(e);
    });
  };
  // The fill animation is also the timer. Without an image a tween that changes nothing runs for
  // the same duration, so the upgrade still completes. Unlike a crafter's count, this time is not
  // written to prefs.
  if (eng::Image* fill = workingProgress.get())
    eng::ui::fill(gameObject().world().tweens(), *fill, 1.f, duration)
        .from(0.f)
        .ease(eng::Ease::Linear)
        .onComplete(done);
  else
    gameObject()
        .world()
        .tweens()
        .to(
            *this, [] { return 0.f; }, [](float) {}, 1.f, duration)
        .onComplete(done);
  sync();
}

void ObjectMenuUI::refuse(ObjectMenuItemUI& entry) {
  eng::Button* button = entry.selfButton.get();
  eng::Image* icon = entry.iconImage.get();
  eng::GameObject* parent = icon ? icon->gameObject().parent() : nullptr;
  // The button is locked while the shake runs, so repeated clicks do not stack rotations on top of
  // each other.
  if (button) button->setInteractable(false);
  if (!parent) {
    // With no icon to shake there is no animation end to unlock the button, so it is done here.
    if (button) button->setInteractable(true);
    return;
  }
  eng::TweenManager& tw = entry.gameObject().world().tweens();
  tw.punchRotation(parent->transform(), glm::vec3(0.f, 0.f, 20.f), ObjectMenuItemUI::kRefusePunch,
                   eng::Punch{.vibrato = 15, .elasticity = 1.f})
      .onComplete([b = eng::Ref<eng::Button>(button)] {
        if (eng::Button* btn = b.get()) btn->setInteractable(true);
      });
}

// ---- all menus ------------------------------------------------------------------------------

std::vector<eng::Ref<ObjectMenuUI>>& ObjectMenuUtil::allMenus() { return menuList().menus; }

void ObjectMenuUtil::OnRuntimeMethodLoad() {
  // Sets C functions and newly created C++ streams to a decimal point, whatever the system
  // language says. Streams that already exist keep their locale.
  std::setlocale(LC_NUMERIC, "C");
  std::locale::global(std::locale::classic());
  eng::World& w = eng::World::get();
  auto& menus = allMenus();
  // The list is rebuilt from what the world really holds, so menus already added by Awake() do not
  // appear twice.
  menus.clear();
  for (ObjectMenuUI* m : w.findObjectsOfType<ObjectMenuUI>(true)) menus.emplace_back(m);
  // A world without menus does not take the hook; its first menu does so through addMenu().
  if (!menus.empty()) listenToTransfers();
  syncAll();
  eng::log::info(kLoadedLine);
}

void ObjectMenuUtil::syncAll() {
  auto& menus = allMenus();
  // A sync may create or remove menus (an unlocked site): walk by index.
  for (std::size_t i = 0; i < menus.size(); ++i)
    if (ObjectMenuUI* m = menus[i].get(); m && m->gameObject().activeInHierarchy()) m->sync();
}

// ---- registration ---------------------------------------------------------------------------

ISLE_COMPONENT(ObjectMenuResourceItemUI, eng::Component) {
  // The item of a row is not registered, since init() sets it when the row is made.
  t.field("icon", &ObjectMenuResourceItemUI::icon);
  t.field("amountText", &ObjectMenuResourceItemUI::amountText);
}

ISLE_COMPONENT(ObjectMenuItemUI, eng::Component) {
  t.field("selfButton", &ObjectMenuItemUI::selfButton);
  t.field("iconImage", &ObjectMenuItemUI::iconImage);
  t.field("bgrImage", &ObjectMenuItemUI::bgrImage);
  t.field("bgrSprites", &ObjectMenuItemUI::bgrSprites);
  t.field("bgrColors", &ObjectMenuItemUI::bgrColors);
  t.field("objectMenuResourceItemUIPrefab", &ObjectMenuItemUI::objectMenuResourceItemUIPrefab);
  t.field("resourceContents", &ObjectMenuItemUI::resourceContents);
  // Registered once on the base; the derived entries below add only fields.
  t.op("onClick", &ObjectMenuItemUI::onClick);
}

// Every entry kind registers here, after its base: static initialisers of
// separate source files run in no fixed order.
ISLE_COMPONENT(ObjectMenuUpgradeItemUI, ObjectMenuItemUI) {}

ISLE_COMPONENT(ObjectMenuCraftItemUI, ObjectMenuItemUI) {
  t.field("bulkAmountText", &ObjectMenuCraftItemUI::bulkAmountText);
  t.field("titleText", &ObjectMenuCraftItemUI::titleText);
  t.field("researchTitle", &ObjectMenuCraftItemUI::researchTitle);
}

// Cooking and tailoring entries are registered here as well, to keep them after their base.
ISLE_COMPONENT(ObjectMenuCookItemUI, ObjectMenuItemUI) {
  t.field("titleText", &ObjectMenuCookItemUI::titleText);
  t.field("timerText", &ObjectMenuCookItemUI::timerText);
}

ISLE_COMPONENT(ObjectMenuTailorItemUI, ObjectMenuItemUI) {
  t.field("titleText", &ObjectMenuTailorItemUI::titleText);
  t.field("effectText", &ObjectMenuTailorItemUI::effectText);
}

ISLE_COMPONENT(ObjectMenuUI, eng::Component) {
  // isWorking and workingObject are left out on purpose of this list's role: they describe running
  // work and are set again when work starts or resumes.
  t.field("menuItemsRoot", &ObjectMenuUI::menuItemsRoot);
  t.field("relatedObjects", &ObjectMenuUI::relatedObjects);
  t.field("objectMenuUpgradeItemUIPrefab", &ObjectMenuUI::objectMenuUpgradeItemUIPrefab);
  t.field("objectMenuCraftItemUIPrefab", &ObjectMenuUI::objectMenuCraftItemUIPrefab);
  t.field("objectMenuCookItemUIPrefab", &ObjectMenuUI::objectMenuCookItemUIPrefab);
  t.field("objectMenuTailorItemUIPrefab", &ObjectMenuUI::objectMenuTailorItemUIPrefab);
  t.field("objectMenuItemWatchAdPrefab", &ObjectMenuUI::objectMenuItemWatchAdPrefab);
  t.field("workingPanel", &ObjectMenuUI::workingPanel);
  t.field("workingProductImage", &ObjectMenuUI::workingProductImage);
  t.field("workingProgress", &ObjectMenuUI::workingProgress);
  t.field("workingAmountText", &ObjectMenuUI::workingAmountText);
  t.op("sync", &ObjectMenuUI::sync);
}

}  // namespace game
