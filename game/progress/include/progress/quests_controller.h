#pragma once
// The quest controller: the counter store every game event reports to, the
// quest list of this run and the badge counting claimable quests.
//
//   game::QuestsController::AddQuestData(item->name + "Collect", 4, true);
//
// The store and the quest list belong to the running world (one per run of
// the game): they are made on first use, survive scene loads, and are
// dropped with the world. The controller component must be in the scene
// before the first add-mode report; until one exists such reports are
// dropped like those made while the quest button is hidden.
//
// Saving: after every report, also a dropped one, "QuestDatas" in the
// preference store holds the whole store's text. The text is made once
// when the key is next read or the store is flushed (the end of the frame),
// however many reports came before.
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "inventory/inventory_hooks.h"
#include "progress/quest_definition.h"
#include "progress/quest_store.h"

namespace eng {
class Text;
}

namespace game {

class InventoryItem;

class QuestsController : public eng::Component {
 public:
  // The button that opens the quest board; its own active flag gates
  // add-mode counting.
  eng::ObjRef questButton;
  std::vector<InventoryItem*> inventoryItems;
  // The number on the claimable badge; its parent is the badge, whose parent
  // shakes when the count rises.
  eng::Ref<eng::Text> calloutText;
  int prevCount = 0;

  static constexpr const char* kStoreKey = "QuestDatas";
  // Where an unreadable "QuestDatas" text is kept before an empty store starts.
  static constexpr const char* kStoreBackupKey = "QuestDatas.unreadable";

  // The controller in the scene, or none.
  static QuestsController* Instance();
  // The counter store, loaded from "QuestDatas" on first access.
  static const AllQuestDataContainers& QuestData();
  static QuestStore& Store();
  // Reports a counter: add = false sets the global counter, add = true adds
  // to the counter of every quest that is AVAILABLE right now (only while the
  // quest button is active). Then saves and refreshes the badge.
  static void AddQuestData(std::string_view key, int value, bool add);
  static void SaveQuestDatas();
  // This run's copy of the "Quests" data asset (an empty list when missing).
  static Quests& Data();

  // The quest button's press: opens the quest board.
  void OnClick();
  void CheckClaimableCount();
  void SetCallOut(int value);
  InventoryItem* getInventoryItemByName(std::string_view name) const;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  InventoryHooks::Registration counters_;
};

}  // namespace game
