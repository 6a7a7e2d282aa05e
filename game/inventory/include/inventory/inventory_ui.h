#pragma once
// Rows of icons and numbers that mirror an inventory on screen.
//
// InventoryUI is the backpack display: one row per item the player has ever
// held (a slot whose amount was never stored gets no row), placed in the
// group of its category and ordered by priority. A row is never removed, even
// at amount 0. The first time an item gets a row it is announced with the
// new-resource banner (shown once per game lifetime).
//
// Rows are copies of inventoryItemUIPrefab; a template without an
// InventoryItemUI is reported and the slot is left without a row.
#include <string>
#include <vector>

#include "engine/handle.h"
#include "inventory/inventory_display.h"
#include "inventory/inventory_records.h"

namespace eng {
class Image;
class Template;
class Text;
}  // namespace eng

namespace game {

// One row: the item's icon and a decimal number.
class InventoryItemUI : public eng::Component {
 public:
  eng::Ref<eng::Image> icon;
  eng::Ref<eng::Text> valueText;
  const InventoryItem* inventoryItem = nullptr;

  // Remembers the item and shows its small icon.
  virtual void init(const InventoryItem* item);
  // Shows amount; a rise over the number shown pulses the row (1.2, then 1).
  virtual void setAmount(int amount);
  // Shows what is still missing: fullAmount - amount.
  virtual void setAmount(int amount, int fullAmount);
  virtual void setAmountText(const std::string& text);

  // The number the label shows (0 when it holds no number).
  int shownAmount() const;
};

// A building's row: also how many of the item the building still needs.
class InventoryBuildingItemUI : public InventoryItemUI {
 public:
  int remaining = 0;
};

// One category block of the backpack display. Its first child is a header,
// so a group with more than one child holds rows. resourcesLine is a
// separator object beside the group (a sibling), drawn after it.
class InventoryGroupUI : public eng::Component {
 public:
  eng::ObjRef resourcesLine;

  bool holdsRows() const;
};

class InventoryUI : public InventoryDisplay {
 public:
  const eng::Template* inventoryItemUIPrefab = nullptr;
  // Indexed by item category; displays with groups have exactly four (0..3).
  std::vector<eng::Ref<InventoryGroupUI>> groups;
  std::vector<eng::Ref<InventoryItemUI>> items;

  void sync(InventorySystem& inventory) override;
  // Shows each report line's info text in the line item's row (creating it).
  virtual void syncResult(const InventoryEventResult& result);

  // The row showing this item (matched by asset name), or none.
  InventoryItemUI* findRow(const InventoryItem* item) const;

 protected:
  // A new row from the template under parent, initialised with the item and
  // kept in items; none (reported) when the template cannot make one.
  InventoryItemUI* createRow(const InventoryItem* item, eng::GameObject& parent);
  // Destroys the row's object and drops it from items.
  void removeRow(InventoryItemUI* row);

 private:
  eng::GameObject& parentFor(const InventoryItem* item) const;
  void arrangeGroups();
};

}  // namespace game
