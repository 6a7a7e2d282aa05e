#pragma once
// The building menu: a small world-space menu above a built building that
// lists one entry per offer of the building's related objects (the next
// upgrade, research and craft recipes, and the kinds other folders add:
// cooking, tailoring, rewarded offers), shows the price as cost rows (white
// when the player can pay that line, red when not) and drives a working
// panel while one job runs.
//
// - ObjectMenuUI: the menu (on the building's optionsUI object). sync()
//   creates the entries that are missing, refreshes all of them and shows
//   the working panel while work runs. Only one job runs at a time.
// - ObjectMenuItemUI: the base of every entry. Entry kinds derive from it
//   and override its virtual operations.
// - ObjectMenuResourceItemUI: one cost row (item icon and amount).
// - ObjectMenuUtil: every menu of the scene, and syncAll(), which every
//   inventory transfer runs.
//
// Adding an entry kind (a cooker, a tailor, a rewarded offer) needs no change
// here: register an entry rule (tried in order after the upgrade rule, first
// match wins for a related object) or a craft companion (runs after a
// recipe's craft entries were created), and add a work operation of the kind
// that uses popIn() / popOut().
//
// Entries keep their cost rows across refreshes and only rewrite what
// changed, so syncing an unchanged menu allocates nothing.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/types.h"
#include "inventory/inventory_records.h"

namespace eng {
class Button;
class Image;
class RectTransform;
class Template;
class Text;
}  // namespace eng

namespace game {

class Cooker;
class Crafter;
class Tailor;
class ObjectMenuItemUI;
struct MissionObjective;
class InventorySystem;
class UpgradeSystem;

class ObjectMenuResourceItemUI : public eng::Component {
 public:
  eng::Ref<eng::Image> icon;
  eng::Ref<eng::Text> amountText;
  const InventoryItem* inventoryItem = nullptr;

  // Remembers the item and shows its small icon.
  void init(const InventoryItem* item);
  // The amount as a plain decimal number (invariant digits, no grouping).
  void setAmount(int amount);
  // White when the player can pay the line, red when not.
  void setEnough(bool enough);

  int shownAmount() const { return shownAmount_; }
  bool shownEnough() const { return shownEnough_ == 1; }

 private:
  int shownAmount_ = INT_MIN;
  int shownEnough_ = -1;
};

class ObjectMenuUI : public eng::Component {
 public:
  static constexpr float kPop = 0.2f;

  eng::Ref<eng::RectTransform> menuItemsRoot;
  std::vector<eng::ObjRef> relatedObjects;
  const eng::Template* objectMenuUpgradeItemUIPrefab = nullptr;
  const eng::Template* objectMenuCraftItemUIPrefab = nullptr;
  const eng::Template* objectMenuCookItemUIPrefab = nullptr;
  const eng::Template* objectMenuTailorItemUIPrefab = nullptr;
  const eng::Template* objectMenuItemWatchAdPrefab = nullptr;
  eng::Ref<eng::RectTransform> workingPanel;
  eng::Ref<eng::Image> workingProductImage;
  eng::Ref<eng::Image> workingProgress;
  eng::Ref<eng::Text> workingAmountText;
  bool isWorking = false;
  eng::ObjRef workingObject;
  std::vector<eng::Ref<ObjectMenuItemUI>> menuItems;
  // Cookers pressed while the panel was busy, served in order as it closes.
  std::vector<eng::Ref<Cooker>> cookingQueue;
  bool remainingChecked = false;

  // Creates the missing entries, refreshes every entry (the first one that
  // resumes interrupted crafting ends the resume checks for this run) and
  // shows the working panel exactly while work runs.
  virtual void sync();

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

  // Some related object has an upgrade that may be offered now.
  bool hasUpgrade();
  // Some related object has an offered research that is not done yet.
  bool hasResearcher();

  // Starts the upgrade's working timer (the step's duration, read before
  // the purchase) with the upgrade's entry hidden; when it runs out the
  // upgrade's onUpgradeComplete is raised and its entry goes away.
  void work(UpgradeSystem& upgrade);
  // Starts (or, resume, continues with the stored count) a crafting batch
  // of `amount` crafts; a research's entry goes away at once. Pressing a
  // recipe of the crafter at work lengthens its batch.
  void work(Crafter& crafter, int amount, bool resume);
  // Cooks (or resumes the stored cooldown of) the cooker; while the menu
  // works the cooker joins cookingQueue instead and the panel count shows
  // the queue's length + 1.
  void work(Cooker& cooker);
  // Starts the one-time job at once, even while other work runs (it drives
  // the same panel); a job the player cannot pay closes the panel.
  void work(Tailor& tailor);

  // The working panel steps every kind of work shares. popIn marks the menu
  // working; popOut ends the work after the panel has shrunk, runs the
  // kind's closing steps, then syncs.
  void popIn(const std::string& productSprite);
  void popOut(std::function<void()> closing);
  void setWorkingAmount(int amount, bool shown);
  void setWorkingFill(float fill);

  // A new entry from the template under menuItemsRoot, appended to
  // menuItems; none (with an error naming the menu and the field) when the
  // template is missing or carries no entry of type T.
  template <class T>
  T* createEntry(const eng::Template* prefab, const char* field) {
    return dynamic_cast<T*>(createEntryFrom(prefab, field));
  }
  // Takes the entry out of menuItems and destroys its object.
  void removeEntry(ObjectMenuItemUI* entry);
  // The entry made for this object of the given kind, or none.
  template <class T>
  T* findEntry(const eng::GameObject* related) const {
    for (const eng::Ref<ObjectMenuItemUI>& e : menuItems)
      if (auto* t = dynamic_cast<T*>(e.get()); t && relatedOf(*t) == related) return t;
    return nullptr;
  }

  // Entry creation for one related object: true when the rule matched
  // (created entries or deliberately none), which ends the search.
  using EntryRule = std::function<bool(ObjectMenuUI& menu, eng::GameObject& related)>;
  // Both return an id for removing the addition again (tests, reloads).
  static int addEntryRule(int order, EntryRule rule);
  // Runs after the craft entries of a product recipe were created.
  using CraftCompanion = std::function<void(ObjectMenuUI& menu, Crafter& crafter)>;
  static int addCraftCompanion(CraftCompanion companion);
  static void removeAddition(int id);
  static void runCraftCompanions(ObjectMenuUI& menu, Crafter& crafter);

  // The mission objective the entries attach to: looked up once per sync
  // (every inventory transfer syncs every menu), else at each call.
  MissionObjective* missionObjective() const;
  // The player's inventory, looked up once per sync the same way.
  InventorySystem* playerBag() const;

  // The refusal of a press: sound, button locked while the icon's parent
  // punch-rotates, then unlocked.
  static void refuse(ObjectMenuItemUI& entry);

 private:
  ObjectMenuItemUI* createEntryFrom(const eng::Template* prefab, const char* field);
  static const eng::GameObject* relatedOf(const ObjectMenuItemUI& e);
  bool hasEntryFor(const eng::GameObject* related) const;
  bool syncing_ = false;
  MissionObjective* syncObjective_ = nullptr;
  InventorySystem* syncBag_ = nullptr;
  void createEntriesFor(eng::GameObject& related);
};

class ObjectMenuItemUI : public eng::Component {
 public:
  static constexpr float kRefusePunch = 0.3f;

  eng::Ref<ObjectMenuUI> owner;
  eng::ObjRef relatedObject;
  eng::Ref<eng::Button> selfButton;
  eng::Ref<eng::Image> iconImage;
  eng::Ref<eng::Image> bgrImage;
  std::vector<std::string> bgrSprites;  // 0: can start, 1: cannot
  // Optional tints in the same order, for a front end that draws sprites
  // as plain shapes: the colour tells the player whether a press starts work.
  std::vector<eng::Color> bgrColors;
  const eng::Template* objectMenuResourceItemUIPrefab = nullptr;
  eng::ObjRef resourceContents;
  bool isAvailable = true;

  // Resumes interrupted work of the entry's offer; true when it did.
  virtual bool checkRemaining() { return false; }
  virtual void refresh() {}
  virtual void onClick() {}
  virtual void addResourceItems() {}
  virtual void reset() {}

  // Remembers the menu and the object; with attachToMission, an entry for
  // the current mission objective's object becomes the objective's
  // attached menu item (the guide points at it).
  void init(ObjectMenuUI* owner, eng::GameObject* relatedObject, bool attachToMission);

  void Awake() override;
  void OnDestroy() override;

  // The cost rows, in line order.
  const std::vector<eng::Ref<ObjectMenuResourceItemUI>>& costRows() const { return rows_; }

 protected:
  // Makes the cost rows show the lines, each amount times `multiplier`, and
  // colours each by whether the player holds one line amount of its item.
  // Rows are reused while the items stay the same.
  void syncCostRows(const std::vector<UpgradeLevelInventory>& lines, int multiplier);
  void clearCostRows();
  void setBackground(bool available);
  // Shows or hides the entry's own object.
  void show(bool on);
  // Out of the menu and destroyed.
  void removeSelf();

 private:
  std::vector<eng::Ref<ObjectMenuResourceItemUI>> rows_;
  int clickListener_ = 0;
  int shownBackground_ = -1;
};

class ObjectMenuUpgradeItemUI : public ObjectMenuItemUI {
 public:
  eng::Ref<UpgradeSystem> relatedUpgradeSystem;

  void init(ObjectMenuUI* owner, UpgradeSystem* upgrade);
  void Start() override;
  void refresh() override;
  void onClick() override;
  void addResourceItems() override;
  void reset() override;

 private:
  eng::Routine widenBackground();
};

class ObjectMenuUtil {
 public:
  static constexpr const char* kLoadedLine =
      "RuntimeMethodLoad: After first Scene loaded and ObjectMenuUI syncAll invoked";

  // Run once after the first scene has loaded: collects every menu of the
  // scene (active or not), syncs them and logs kLoadedLine. Number text is
  // formatted with invariant digits everywhere (the game never formats
  // numbers through the C locale).
  static void OnRuntimeMethodLoad();
  // sync() of every collected menu whose object is active in the scene.
  static void syncAll();
  static std::vector<eng::Ref<ObjectMenuUI>>& allMenus();
};

}  // namespace game
