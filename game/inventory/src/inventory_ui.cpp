/*
 * Shows an inventory as rows, placed under category groups and ordered by priority. The full pass
 * creates missing rows, updates amounts, reorders the rows and then arranges the groups; the
 * transfer pass only writes the text of the lines in a result. Rows are found by item name in a
 * shared list of handles, which the building display uses as well. A handle turns empty when its
 * row is destroyed elsewhere, so empty ones must be skipped or erased before use.
 */
#include "inventory/inventory_ui.h"

#include <charconv>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_building_ui.h"
#include "inventory/inventory_system.h"
#include "inventory/new_resource_popup.h"

namespace game {

// ---- rows ---------------------------------------------------------------------

void InventoryItemUI::init(const InventoryItem* item) {
  inventoryItem = item;
  if (eng::Image* img = icon.get()) img->sprite = item ? item->itemSprite : std::string();
}

// The label doubles as the memory of the last amount: "12" reads as 12, while a missing label or
// text that does not start with a number reads as 0.
int InventoryItemUI::shownAmount() const {
  const eng::Text* label = valueText.get();
  if (!label) return 0;
  int value = 0;
  const std::string& s = label->text;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

void InventoryItemUI::setAmount(int amount) {
  // Only a rise makes the row pulse: 5 to 8 does, 8 to 5 does not. The comparison has to come
  // before the new text is written, because it reads the old one.
  if (amount > shownAmount()) {
    auto& tw = gameObject().world().tweens();
    eng::Transform& t = transform();
    // An earlier pulse still running would fight over the same scale.
    tw.stopAll(t);
    tw.scale(t, 1.2f, 0.1f).ease(eng::Ease::Linear).onComplete([&t] { t.localScale = glm::vec3(1.f); });
  }
  setAmountText(std::to_string(amount));
}

// Shows what is missing rather than what is held: 4 of 10 gives "6", without a pulse.
void InventoryItemUI::setAmount(int amount, int fullAmount) { setAmountText(std::to_string(fullAmount - amount)); }

void InventoryItemUI::setAmountText(const std::string& text) {
  if (eng::Text* label = valueText.get()) label->setText(text);
}

// A group needs at least two children to count as holding rows; a single child is taken as a fixed
// part of the group.
bool InventoryGroupUI::holdsRows() const { return gameObject().children().size() > 1; }

// ---- the backpack display -----------------------------------------------------

InventoryItemUI* InventoryUI::findRow(const InventoryItem* item) const {
  for (const auto& r : items)
    if (InventoryItemUI* row = r.get(); row && sameItemName(row->inventoryItem, item)) return row;
  return nullptr;
}

InventoryItemUI* InventoryUI::createRow(const InventoryItem* item, eng::GameObject& parent) {
  if (!inventoryItemUIPrefab) {
    eng::log::error("InventoryUI '{}': inventoryItemUIPrefab is not set, no row for '{}'", name(),
                    item ? item->name : std::string("?"));
    return nullptr;
  }
  eng::GameObject* o = gameObject().world().instantiate(*inventoryItemUIPrefab, &parent);
  InventoryItemUI* row = o ? o->getComponent<InventoryItemUI>() : nullptr;
  if (!row) {
    eng::log::error("InventoryUI '{}': row template '{}' has no InventoryItemUI", name(),
                    inventoryItemUIPrefab->path());
    // Without the component the object cannot be listed as a row, so it is destroyed here rather
    // than left under the parent.
    if (o) gameObject().world().destroyImmediate(o);
    return nullptr;
  }
  row->init(item);
  items.emplace_back(row);
  return row;
}

void InventoryUI::removeRow(InventoryItemUI* row) {
  // The row leaves the list before its object is destroyed, and handles that are already empty go
  // with it.
  std::erase_if(items, [row](const eng::Ref<InventoryItemUI>& r) { return !r || r.get() == row; });
  gameObject().world().destroy(&row->gameObject());
}

eng::GameObject& InventoryUI::parentFor(const InventoryItem* item) const {
  const int category = item ? item->categoryId : -1;
  // With 4 groups, category 2 picks groups[2]. A negative category, one past the end or an unset
  // group falls back to the display's own object.
  if (category >= 0 && static_cast<std::size_t>(category) < groups.size())
    if (InventoryGroupUI* g = groups[static_cast<std::size_t>(category)].get()) return g->gameObject();
  return gameObject();
}

void InventoryUI::sync(InventorySystem& inventory) {
  eng::Prefs& store = gameObject().world().prefs();
  // Indexes: announcing an item or creating a row may run code that changes
  // the inventory's list.
  for (std::size_t i = 0; i < inventory.containers.size(); ++i) {
    // A copy, since a reference into the list would dangle if the list were reallocated during
    // this pass.
    const InventoryItemContainer slot = inventory.containers[i];
    InventoryItemUI* row = findRow(slot.item);
    // The stored key decides, not the amount, so an item spent down to 0 keeps its row.
    if (!store.hasKey(slot.uniqueId)) continue;  // never held: no row
    if (!row) {
      // The popup ignores items announced before, so building the rows again does not repeat the
      // banner.
      NewResourcePopup::show(slot.item, 2.f);
      row = createRow(slot.item, parentFor(slot.item));
      if (!row) continue;
    }
    row->setAmount(slot.amount);
  }
  // Clearing empty handles here lets the loop below use each row without a null check.
  std::erase_if(items, [](const eng::Ref<InventoryItemUI>& r) { return !r; });
  for (const auto& r : items) {
    InventoryItemUI* row = r.get();
    const int priority = row->inventoryItem ? row->inventoryItem->priority : 0;
    eng::GameObject* parent = row->gameObject().parent();
    // The priority serves directly as the sibling index, so it must be below the child count:
    // among 3 children, priority 2 moves the row to the end and priority 3 leaves it where it is.
    if (parent && priority >= 0 && static_cast<std::size_t>(priority) < parent->children().size())
      row->gameObject().setSiblingIndex(static_cast<std::size_t>(priority));
  }
  arrangeGroups();
  gameObject().setActive(!items.empty());
}

void InventoryUI::arrangeGroups() {
  for (const auto& g : groups) {
    InventoryGroupUI* group = g.get();
    if (!group) continue;
    group->gameObject().setActive(group->holdsRows());
    // Rows are added behind the separator line, so it is moved back to the end of its parent on
    // each pass.
    if (eng::GameObject* line = group->resourcesLine.get())
      if (eng::GameObject* p = line->parent()) line->setSiblingIndex(p->children().size() - 1);
  }
  if (groups.size() < 4) return;  // the separator rule is made for the four categories
  auto rows = [this](std::size_t i) {
    const InventoryGroupUI* g = groups[i].get();
    return g && g->holdsRows();
  };
  // A separator shows only if some later category has rows. With rows in categories 0 and 2 the
  // flags are true, true, false, false, and the line of category 1 belongs to a group switched off
  // above.
  const bool later[4] = {rows(1) || rows(2) || rows(3), rows(2) || rows(3), rows(3), false};
  for (std::size_t i = 0; i < 4; ++i)
    if (InventoryGroupUI* g = groups[i].get())
      if (eng::GameObject* line = g->resourcesLine.get()) line->setActive(later[i]);
}

void InventoryUI::syncResult(const InventoryEventResult& result) {
  for (const InventoryInfo& line : result.transferedInventories) {
    InventoryItemUI* row = findRow(line.inventoryItem);
    // Rows made here go directly under the display, not under a category group.
    if (!row) row = createRow(line.inventoryItem, gameObject());
    if (row) row->setAmountText(line.info);
  }
}

// ---- registration (bases before the types derived from them) ---------------------

ISLE_COMPONENT(InventoryItemUI, eng::Component) {
  t.field("icon", &InventoryItemUI::icon);
  t.field("valueText", &InventoryItemUI::valueText);
  t.field("inventoryItem", &InventoryItemUI::inventoryItem);
  // setAmount is overloaded, so the lambda picks the version with one argument.
  t.opWith("setAmount", eng::ArgKind::Int,
           [](InventoryItemUI& r, const eng::ArgValue& a) { r.setAmount(std::get<int>(a)); });
  t.op("setAmountText", &InventoryItemUI::setAmountText);
}

ISLE_COMPONENT(InventoryBuildingItemUI, InventoryItemUI) { t.field("remaining", &InventoryBuildingItemUI::remaining); }

ISLE_COMPONENT(InventoryGroupUI, eng::Component) { t.field("resourcesLine", &InventoryGroupUI::resourcesLine); }

ISLE_COMPONENT(InventoryUI, InventoryDisplay) {
  t.field("inventoryItemUIPrefab", &InventoryUI::inventoryItemUIPrefab);
  t.field("groups", &InventoryUI::groups);
  t.field("items", &InventoryUI::items);
}

ISLE_COMPONENT(InventoryBuildingUI, InventoryUI) {}

}  // namespace game
