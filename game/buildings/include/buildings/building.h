#pragma once
// Construction sites and the buildings they grow into.
//
// - Building: its InventorySystem's slots are the construction costs
//   (fullAmount = units needed, amount = units delivered, a saved inventory).
//   Each unit that arrives reveals the next share of `buildingPieces`, so the
//   pieces are spread evenly over all the units; the last unit finishes the
//   building: menu on, build area off, unlocked sites on and shown by the
//   camera, level 1 saved. Upgrades paid through the UpgradeSystem lift the old
//   model away and drop the model of the new level while resource models fly
//   in. At start the building rebuilds itself from its stored inventory and
//   level, without drops, level change or camera tour.
// - BuildingInteractionArea: the build area, a child of the building. While
//   the player stands in it, one unit moves from the player to the building
//   every 0.05 s after a first wait of 0.2 s.
// - ResearchIndicator: a floating hint above a built building that has
//   research or an upgrade to offer.
//
// The building listens to its inventory's onTransfer and its upgrade
// system's onUpgrade itself (authored calls cannot carry the transfer
// report), so scenes need no wiring for either.
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class Template;
class SpriteRenderer;
}  // namespace eng

namespace game {

class InventoryItem;
class InventorySystem;
class Player;
class UpgradeSystem;
struct InventoryEventResult;
class ResearchIndicator;

// What the building asks of a menu object (optionsUI) that carries no
// ObjectMenuUI (which answers itself). Without queries such a menu is never
// busy and offers nothing.
struct BuildingMenuQueries {
  std::function<bool(eng::GameObject& optionsUI)> isWorking;
  std::function<bool(eng::GameObject& optionsUI)> hasResearcher;
  std::function<bool(eng::GameObject& optionsUI)> hasUpgrade;
};

class Buildable : public eng::Component {
 public:
  bool isBuilt = false;
  const eng::Template* buildingCompleteEffect = nullptr;
  std::vector<eng::ObjRef> buildingPieces;
  std::vector<eng::ObjRef> unlockBuildables;
  std::vector<eng::ObjRef> destroyObjects;
  std::vector<eng::ObjRef> enableObjects;
  eng::ObjRef interactionArea;
  std::vector<const eng::Template*> upgradeBuildings;  // model of level L >= 2 is entry L - 2
  const eng::Template* researchIndicatorPrefab = nullptr;
};

class Building : public Buildable {
 public:
  static constexpr float kFlightWait = 0.4f;
  static constexpr float kFlightMove = 0.2f;
  static constexpr float kMoveIntoPlace = 0.4f;
  static constexpr float kMenuPop = 0.2f;
  static constexpr float kCanvasDelay = 0.5f;
  static constexpr float kEffectLifetime = 3.f;

  eng::Ref<InventorySystem> inventorySystem;
  eng::Ref<UpgradeSystem> upgradeSystem;
  float force = 350.f;
  float torque = 100.f;
  float pieceDropTime = 0.3f;
  float pieceDelay = 0.03f;
  float pieceHeight = 30.f;
  eng::ObjRef optionsUI;
  float optionsUIoffsetY = 0.5f;
  eng::ObjRef canvas;
  bool isPlayerInRange = false;
  int totalInventory = 0;
  int usedInventory = 0;
  std::vector<glm::vec3> pieceDestinations;
  eng::Ref<ResearchIndicator> researchIndicator;
  eng::Event<> onBuildFinished;
  float boundY = 0.f;
  bool isShowing = false;

  static void setMenuQueries(BuildingMenuQueries queries);
  // A tour that visits a building looks at its build area. Installed when the
  // program loads; whoever replaces the camera's focus rule puts it back here.
  static void installCameraRule();

  void Start() override;
  void OnDestroy() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;
  void OnTriggerExit(const eng::TriggerInfo& other) override;

  // A unit arrived in the building's inventory: it flies in from the player
  // when its item has a model, else it is applied at once.
  void onBuild(const InventoryEventResult& result);
  // Applies one delivered unit; result may be none (restoring at start).
  void BuildOnePiece(bool immediate, const InventoryEventResult* result);
  void FinishBuild(bool immediate);
  void setCanvasPos();
  void SetCanvasPosWithDelay() { setCanvasPos(); }
  void onUpgrade(UpgradeSystem* upgrade);
  void ShowBuildingUI();
  void HideBuildingUI();
  void showIndicator();
  void tweenIndicator(bool state);

  // The pieces a unit reveals: indices i with floor(a*u) <= i < floor(a*(u+1))
  // and i < pieces, a = pieces / total in single precision.
  static std::vector<int> piecesForUnit(int pieces, int total, int used);

 private:
  eng::Routine startCR();
  // Waits while the model tumbles, then moves it to the building.
  eng::Routine flyIn(eng::ObjRef flying);
  eng::Routine BuildCR(eng::ObjRef player, const eng::Template* model, InventoryEventResult result);
  eng::Routine upgradeBuilding(int level);
  eng::Routine createNewBuilding(eng::ObjRef newBuilding);
  eng::Routine BuildOnePieceCRVisual(eng::ObjRef player, const eng::Template* model);
  // Creates the flying model at the player and pushes it; none without model or player.
  eng::GameObject* launch(eng::GameObject& player, const eng::Template& model);
  void revealPiece(int index, bool immediate);
  void replaceModel(int level);
  float topOfModels() const;

  int transferListener_ = 0;
  int upgradeListener_ = 0;
  int missionListener_ = 0;
};

class BuildingInteractionArea : public eng::Component {
 public:
  static constexpr float kRepeat = 0.05f;

  eng::Ref<Building> mainBuilding;
  float cooldown = 0.2f;
  eng::Ref<Player> player;

  void Start() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;
  void OnTriggerStay(const eng::TriggerInfo& other) override;
  void OnTriggerExit(const eng::TriggerInfo& other) override;
  void OnDisable() override;

 private:
  void hideIcon();
  // Once per visit: a toast when the missing item is one the player has
  // never held, so nothing in the backpack tells them what it is.
  void explainNeverSeen(const InventoryItem& missing);
  bool explained = false;
};

class ResearchIndicator : public eng::Component {
 public:
  eng::ObjRef cam;
  eng::Ref<eng::SpriteRenderer> iconSprite;
  std::vector<std::string> sprites;  // 0: research available, 1: upgrade available

  void init();
  void LateUpdate() override;
  void setSprite(int index);
};

}  // namespace game
