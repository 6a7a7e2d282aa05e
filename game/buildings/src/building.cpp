/*
 * Turns deliveries of resources into a standing building, then swaps its model as it is upgraded
 * and shows its menu and indicator. The build area moves one unit at a time out of the player's
 * inventory; the building's onTransfer event leads to onBuild, an optional flight of the item, and
 * BuildOnePiece, which counts the unit and reveals the pieces it pays for. The unit that brings
 * usedInventory up to totalInventory runs FinishBuild, after which the menu can be shown. A
 * purchase raises onUpgrade, which lifts the old pieces off and drops the new model's pieces in.
 * At start, startCR replays stored deliveries through the same path with immediate set, then loads
 * the level, so counting must come before the model swap and the indicator.
 */
#include "buildings/building.h"

#include <cmath>

#include "buildings/object_menu.h"
#include "buildings/upgrade_system.h"
#include "core/follow_camera.h"
#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/model.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_ui.h"
#include "inventory/inventory_util.h"
#include "player/player.h"
#include "progress/mission_system.h"
#include "progress/objective_system.h"

namespace game {
namespace {

constexpr glm::vec3 kUp{0.f, 1.f, 0.f};
// glm takes w first here, so this is the identity rotation.
const glm::quat kNoRotation{1.f, 0.f, 0.f, 0.f};

// The static lives inside the function so that it is constructed on first use, even when another
// unit's static initialiser installs the queries.
BuildingMenuQueries& menuQueries() {
  static BuildingMenuQueries queries;
  return queries;
}

// The menu object's ObjectMenuUI answers; a menu object without one asks
// the installed queries (scenes and tests that stand in for the menu).
bool ask(const std::function<bool(eng::GameObject&)>& query, bool (*fromMenu)(ObjectMenuUI&), eng::GameObject& menu) {
  // A menu component has the last word: when it answers no, the installed query is not tried. An
  // empty query counts as no.
  if (ObjectMenuUI* m = menu.getComponent<ObjectMenuUI>()) return fromMenu(*m);
  return query && query(menu);
}
bool menuWorking(ObjectMenuUI& m) { return m.isWorking; }
bool menuResearch(ObjectMenuUI& m) { return m.hasResearcher(); }
bool menuUpgrade(ObjectMenuUI& m) { return m.hasUpgrade(); }

// Runs during static initialisation, so the camera rule is in place without a Building having to
// start first.
const bool kFocusRule = [] {
  Building::installCameraRule();
  return true;
}();

}  // namespace

void Building::installCameraRule() {
  // A camera target that carries a Building is replaced by its interaction area; other targets
  // yield null.
  FollowCamera::setFocusRule([](eng::GameObject& target) -> eng::GameObject* {
    if (Building* b = target.getComponent<Building>()) return b->interactionArea.get();
    return nullptr;
  });
}

void Building::setMenuQueries(BuildingMenuQueries queries) { menuQueries() = std::move(queries); }

// Maps the unit numbered `used` (counted from 0) to the slice of pieces it reveals, by comparing
// the rounded-down share before and after it. With 6 pieces and 4 units the share is 1.5 per unit:
// unit 0 gives piece 0, unit 1 gives 1 and 2, unit 2 gives 3, unit 3 gives 4 and 5. With fewer
// pieces than units some units reveal nothing.
std::vector<int> Building::piecesForUnit(int pieces, int total, int used) {
  std::vector<int> out;
  // Also keeps the division below away from a zero total.
  if (pieces <= 0 || total <= 0) return out;
  const float a = static_cast<float>(pieces) / static_cast<float>(total);
  const int from = static_cast<int>(std::floor(a * static_cast<float>(used)));
  const int to = static_cast<int>(std::floor(a * static_cast<float>(used + 1)));
  // The second bound stops units beyond the total from naming pieces that do not exist.
  for (int i = from; i < to && i < pieces; ++i)
    if (i >= 0) out.push_back(i);
  return out;
}

// ---- start ----------------------------------------------------------------------------------

void Building::Start() {
  // A new current objective may ask something of this building.
  eng::Ref<Building> self(this);
  // The listener holds a Ref and not a bare pointer, so a call that comes after the building is
  // gone finds null and does nothing.
  missionListener_ = Missions::addCurrentChangedListener([self] {
    if (Building* b = self.get()) b->showIndicator();
  });
  startRoutine(startCR());
}

void Building::OnDestroy() {
  // These subscriptions live in objects other than this component, so they are taken back here.
  // The two components may already be gone, hence the checks.
  Missions::removeCurrentChangedListener(missionListener_);
  if (InventorySystem* inv = inventorySystem.get()) inv->onTransfer.removeListener(transferListener_);
  if (UpgradeSystem* up = upgradeSystem.get()) up->onUpgrade.removeListener(upgradeListener_);
}

// Restores the building in stages separated by frame ends: subscribe, replay the stored
// deliveries, load the level and pick the model, then create the indicator. Later stages read what
// earlier ones set.
eng::Routine Building::startCR() {
  inventorySystem = gameObject().getComponent<InventorySystem>();
  upgradeSystem = gameObject().getComponent<UpgradeSystem>();
  if (InventorySystem* inv = inventorySystem.get()) {
    transferListener_ = inv->onTransfer.addListener([self = eng::Ref<Building>(this)](const InventoryEventResult& r) {
      if (Building* b = self.get()) b->onBuild(r);
    });
  } else {
    eng::log::warn("Building '{}': no InventorySystem on the object, it can never be built by delivery", name());
  }
  if (UpgradeSystem* up = upgradeSystem.get())
    upgradeListener_ = up->onUpgrade.addListener([self = eng::Ref<Building>(this)](UpgradeSystem* u) {
      if (Building* b = self.get()) b->onUpgrade(u);
    });
  // The container counts are read after the frame has ended, so components that start in the same
  // frame have had their turn.
  co_await eng::EndOfFrame{};

  if (InventorySystem* inv = inventorySystem.get()) {
    int delivered = 0;
    for (const InventoryItemContainer& c : inv->containers) {
      // fullAmount is the full demand and amount what has been delivered; the sum of the demands
      // is the total that BuildOnePiece counts towards.
      totalInventory += c.fullAmount;
      delivered += c.amount;
    }
    // Replays one unit per delivered item with no result to show in the inventory display.
    // Containers of 3 out of 5 and 2 out of 4 give a total of 9 and 5 replayed units, so the
    // building stays unfinished.
    for (int i = 0; i < delivered && !isBuilt; ++i) BuildOnePiece(true, nullptr);
  }
  co_await eng::EndOfFrame{};

  if (UpgradeSystem* up = upgradeSystem.get()) {
    up->load();
    // Levels 0 and 1 keep the base pieces as they are. A level of -1 means nothing was ever
    // stored, so 0 is written to mark the building as present but unbuilt.
    if (up->currentLevel > 1) {
      replaceModel(up->currentLevel);
    } else if (up->currentLevel == -1) {
      up->currentLevel = 0;
      up->save();
    }
  }
  if (researchIndicatorPrefab) {
    eng::GameObject* o = gameObject().world().instantiate(*researchIndicatorPrefab, &gameObject());
    researchIndicator = o ? o->getComponent<ResearchIndicator>() : nullptr;
    if (ResearchIndicator* ri = researchIndicator.get()) {
      ri->init();
      // The indicator starts switched off at zero scale, and showIndicator grows it if there is
      // something to announce. That call gives up at level 0 or below, which is why the level has
      // been loaded by now.
      o->setActive(false);
      o->transform().localScale = glm::vec3(0.f);
      showIndicator();
    } else {
      eng::log::warn("Building '{}': researchIndicatorPrefab '{}' carries no ResearchIndicator", name(),
                     researchIndicatorPrefab->path());
    }
  }
  co_await eng::EndOfFrame{};
}

// The restored upgraded model replaces the base pieces.
void Building::replaceModel(int level) {
  eng::World& w = gameObject().world();
  // upgradeBuildings starts with the model for level 2, so level 2 reads index 0 and level 3 reads
  // index 1.
  const std::size_t index = static_cast<std::size_t>(level - 2);
  if (index >= upgradeBuildings.size() || !upgradeBuildings[index]) {
    eng::log::warn("Building '{}': no model for level {} (upgradeBuildings has {}), the current model stays", name(),
                   level, upgradeBuildings.size());
    return;
  }
  // The old pieces go only once a replacement is known to be authored; the check above returns
  // with them still standing.
  for (eng::ObjRef& p : buildingPieces)
    if (eng::GameObject* piece = p.get()) w.destroy(piece);
  buildingPieces.clear();
  eng::GameObject* model = w.instantiate(*upgradeBuildings[index], &gameObject());
  if (!model) return;
  // The model's children take over as the building's pieces, so the next upgrade can lift and
  // destroy them like the base ones.
  for (eng::GameObject* child : model->children()) buildingPieces.emplace_back(child);
}

// ---- construction ---------------------------------------------------------------------------

void Building::onBuild(const InventoryEventResult& result) {
  // The first transferred record alone decides whether something flies. However many records the
  // result holds, one call counts as one unit.
  const InventoryItem* item =
      result.transferedInventories.empty() ? nullptr : result.transferedInventories[0].inventoryItem;
  eng::GameObject* player = result.source.get();
  if (item && item->buildPrefab && player) {
    startRoutine(BuildCR(eng::ObjRef(player), item->buildPrefab, result));
  } else {
    BuildOnePiece(false, &result);
  }
}

// Throws a copy of the item from one unit above the player: full force upwards, up to half of it
// forward or back and left or right, plus a random spin. Returns null when nothing could be
// created; a model without a Rigidbody is returned unpushed.
eng::GameObject* Building::launch(eng::GameObject& player, const eng::Template& model) {
  eng::World& w = gameObject().world();
  const eng::Transform& pt = player.transform();
  eng::GameObject* flying = w.instantiate(model, pt.position() + kUp, kNoRotation);
  if (!flying) return nullptr;
  if (auto* body = flying->getComponent<eng::Rigidbody>()) {
    const float r1 = eng::Random::range(-force / 2.f, force / 2.f);
    const float r2 = eng::Random::range(-force / 2.f, force / 2.f);
    body->addForce(pt.up() * force + pt.forward() * r1 + pt.right() * r2);
    const float t1 = eng::Random::range(-torque, torque);
    const float t2 = eng::Random::range(-torque, torque);
    body->addTorque(glm::vec3(1.f, 0.f, 0.f) * t2 + glm::vec3(0.f, 0.f, 1.f) * t1);
  }
  return flying;
}

// Lets physics carry the thrown item for kFlightWait, then glides it to the building in a straight
// line. The caller destroys the object afterwards.
eng::Routine Building::flyIn(eng::ObjRef flying) {
  co_await eng::WaitSeconds{kFlightWait};
  eng::GameObject* f = flying.get();
  if (!f) co_return;
  // Physics must let go of the body first, or gravity and the throw would work against the tween.
  if (auto* body = f->getComponent<eng::Rigidbody>()) body->setKinematic(true);
  const eng::TweenId tw = gameObject()
                              .world()
                              .tweens()
                              .move(f->transform(), transform().position() + kUp, kFlightMove)
                              .ease(eng::Ease::Linear);
  co_await eng::WaitTween{tw};
}

// The result is taken by value because this routine is still running after the transfer event that
// supplied it has returned.
eng::Routine Building::BuildCR(eng::ObjRef player, const eng::Template* model, InventoryEventResult result) {
  eng::GameObject* from = player.get();
  eng::GameObject* flying = from ? launch(*from, *model) : nullptr;
  if (!flying) {
    // Without a flight the unit is still counted, at once; otherwise the delivered item would
    // never show up as progress.
    BuildOnePiece(false, &result);
    co_return;
  }
  const eng::ObjRef ref(flying);
  co_await flyIn(ref);
  BuildOnePiece(false, &result);
  if (eng::GameObject* f = ref.get()) gameObject().world().destroy(f);
}

// Counts one delivered unit. `immediate` marks a replay at start; `result` is null then, which
// leaves the inventory display untouched.
void Building::BuildOnePiece(bool immediate, const InventoryEventResult* result) {
  if (result)
    if (InventorySystem* inv = inventorySystem.get())
      if (auto* ui = dynamic_cast<InventoryUI*>(inv->inventoryUI.get())) ui->syncResult(*result);
  const int pieces = static_cast<int>(buildingPieces.size());
  for (int i : piecesForUnit(pieces, totalInventory, usedInventory)) revealPiece(i, immediate);
  // Raised after the pieces were chosen, since piecesForUnit expects the number of units used
  // before this one.
  ++usedInventory;
  // isBuilt keeps the finish from running a second time.
  if (usedInventory == totalInventory && !isBuilt) FinishBuild(immediate);
}

void Building::revealPiece(int i, bool immediate) {
  eng::TweenManager& tw = gameObject().world().tweens();
  const int n = static_cast<int>(buildingPieces.size());
  // Without destinations the pieces wait switched off in their final place and are dropped in.
  // They are revealed from the back of the list: with 6 pieces, i = 0 shows entry 5 and i = 5
  // shows entry 0.
  if (pieceDestinations.empty()) {
    eng::GameObject* piece = buildingPieces[static_cast<std::size_t>(n - 1 - i)].get();
    if (!piece) return;
    piece->setActive(true);
    eng::Transform& t = piece->transform();
    // Read before the piece is raised, because this height is where the drop has to end.
    const glm::vec3 rest = t.position();
    if (immediate) return;  // raised and put straight back down
    t.setPosition(rest + kUp * pieceHeight);
    tw.moveAxis(t, eng::Axis::Y, rest.y, pieceDropTime)
        .ease(eng::Ease::InSine)
        .onComplete([self = eng::Ref<Building>(this), ref = eng::ObjRef(piece)] {
          // Building and piece are looked up again on landing, as either may have been destroyed
          // during the drop.
          Building* b = self.get();
          eng::GameObject* p = ref.get();
          if (!b || !p) return;
          if (b->buildingCompleteEffect)
            b->gameObject().world().destroy(
                b->gameObject().world().instantiate(*b->buildingCompleteEffect, p->transform().position(), kNoRotation),
                kEffectLifetime);
          eng::haptic(eng::HapticPulse::Light);
        });
    return;
  }
  eng::GameObject* piece = buildingPieces[static_cast<std::size_t>(i)].get();
  if (!piece) return;
  // With destinations the pieces are already visible elsewhere and slide into place in list order.
  // A piece beyond the end of the destinations keeps its local position and just turns to zero
  // rotation.
  const glm::vec3 target = static_cast<std::size_t>(i) < pieceDestinations.size()
                               ? pieceDestinations[static_cast<std::size_t>(i)]
                               : piece->transform().localPosition;
  tw.moveLocal(piece->transform(), target, kMoveIntoPlace).ease(eng::Ease::InOutSine);
  tw.rotateLocal(piece->transform(), glm::vec3(0.f), kMoveIntoPlace).ease(eng::Ease::InOutSine);
}

// Runs when the last unit is counted, both live and on replay. On replay the level is not written
// and the camera does not travel, but events, unlocks and object switches are repeated because
// they restore the scene.
void Building::FinishBuild(bool immediate) {
  // Set before the menu calls below, which leave the canvas alone while the building is unbuilt.
  isBuilt = true;
  onBuildFinished.invoke();
  eng::haptic(eng::HapticPulse::Heavy);
  if (isPlayerInRange)
    ShowBuildingUI();
  else
    HideBuildingUI();
  if (eng::GameObject* menu = optionsUI.get()) menu->setActive(true);
  // A replay must not write 1 here: the stored level may be higher, and startCR has yet to load
  // it.
  if (UpgradeSystem* up = upgradeSystem.get(); up && !immediate) {
    up->currentLevel = 1;
    up->save();
    if (InventorySystem* inv = inventorySystem.get())
      if (InventoryDisplay* ui = inv->inventoryUI.get()) ui->gameObject().setActive(false);
  }
  if (eng::GameObject* area = interactionArea.get()) area->setActive(false);
  for (eng::ObjRef& o : unlockBuildables)
    if (eng::GameObject* g = o.get()) g->setActive(true);
  if (!immediate) FollowCamera::ShowPOI(&gameObject(), unlockBuildables);
  eng::World& w = gameObject().world();
  for (eng::ObjRef& o : destroyObjects)
    if (eng::GameObject* g = o.get()) w.destroy(g);
  for (eng::ObjRef& o : enableObjects)
    if (eng::GameObject* g = o.get()) g->setActive(true);
  invoke("SetCanvasPosWithDelay", kCanvasDelay);
}

float Building::topOfModels() const {
  const eng::Bounds b = eng::modelBoundsInChildren(gameObject());
  return b.empty ? 0.f : b.max.y;
}

// Places the menu above the highest model, or above the building's own origin if that is higher or
// there are no models. With the origin at 2, the top at 5 and an offset of 1, the menu ends at
// height 6.
void Building::setCanvasPos() {
  boundY = transform().position().y;
  const eng::Bounds b = eng::modelBoundsInChildren(gameObject());
  if (!b.empty && b.max.y > boundY) boundY = b.max.y;
  if (eng::GameObject* menu = optionsUI.get()) {
    glm::vec3 p = menu->transform().position();
    p.y = boundY + optionsUIoffsetY;
    menu->transform().setPosition(p);
  }
}

// ---- upgrades -------------------------------------------------------------------------------

void Building::onUpgrade(UpgradeSystem* upgrade) {
  HideBuildingUI();
  // The purchase has already raised currentLevel, so this is the level being moved to, not the one
  // being left.
  if (upgrade) startRoutine(upgradeBuilding(upgrade->currentLevel));
}

eng::Routine Building::upgradeBuilding(int level) {
  eng::World& w = gameObject().world();
  eng::TweenManager& tw = w.tweens();
  UpgradeSystem* up = upgradeSystem.get();
  // One index serves both lists: arriving at level 2 means that levels[0] was paid and
  // upgradeBuildings[0] is the new model.
  const std::size_t step = static_cast<std::size_t>(level - 2);
  if (!up || level < 2 || step >= up->levels.size()) co_return;
  // Copied, because the routine pauses several times while it walks through the price.
  const std::vector<UpgradeLevelInventory> cost = up->levels[step].inventories;
  int totalResources = 0;
  for (const UpgradeLevelInventory& line : cost) totalResources += line.amount;

  const int oldCount = static_cast<int>(buildingPieces.size());
  for (int i = 0; i < oldCount; ++i)
    if (eng::GameObject* piece = buildingPieces[static_cast<std::size_t>(i)].get())
      tw.moveAxis(piece->transform(), eng::Axis::Y, pieceHeight, pieceDropTime)
          .relative()
          .ease(eng::Ease::InSine)
          .delay(pieceDelay * static_cast<float>(i));
  // The last piece starts after count - 1 delays, so this leaves one delay to spare. With a drop
  // time of 0.5, a delay of 0.1 and 6 pieces, the last one stops at 1.0 s and the wait ends at 1.1
  // s.
  co_await eng::WaitSeconds{pieceDropTime + pieceDelay * static_cast<float>(oldCount)};

  for (eng::ObjRef& p : buildingPieces)
    if (eng::GameObject* piece = p.get()) w.destroy(piece);
  // Emptied before createNewBuilding starts, since that routine appends the new pieces to the same
  // list.
  buildingPieces.clear();
  eng::GameObject* model = nullptr;
  if (step < upgradeBuildings.size() && upgradeBuildings[step])
    model = w.instantiate(*upgradeBuildings[step], &gameObject());
  else
    eng::log::warn("Building '{}': no model for level {} (upgradeBuildings has {})", name(), level,
                   upgradeBuildings.size());
  const int newCount = model ? static_cast<int>(model->children().size()) : 0;
  if (model) startRoutine(createNewBuilding(eng::ObjRef(model)));

  if (totalResources > 0) {
    // Spreads the flying items over the time the new model takes to assemble. With a drop time of
    // 0.5, a delay of 0.1, 4 new pieces and 3 paid units, that is 0.9 s in all and one item every
    // 0.3 s.
    const float onePieceTime =
        (pieceDropTime + pieceDelay * static_cast<float>(newCount)) / static_cast<float>(totalResources);
    eng::GameObject* playerObject = nullptr;
    if (InventorySystem* pi = InventoryUtil::playerInventory()) playerObject = &pi->gameObject();
    const eng::ObjRef player(playerObject);
    for (const UpgradeLevelInventory& line : cost) {
      for (int u = 0; u < line.amount; ++u) {
        if (line.inventoryItem && line.inventoryItem->buildPrefab)
          startRoutine(BuildOnePieceCRVisual(player, line.inventoryItem->buildPrefab));
        // Waits for units without a flying model as well, so the pace does not depend on which
        // items have one. A step without a price skips the block and shows the menu straight away.
        co_await eng::WaitSeconds{onePieceTime};
      }
    }
  }
  invoke("SetCanvasPosWithDelay", kCanvasDelay);
  ShowBuildingUI();
}

// Raises the whole model first, then lowers its children one by one from last to first. The
// building keeps them in landing order, which is also the order in which the next upgrade lifts
// them.
eng::Routine Building::createNewBuilding(eng::ObjRef newBuilding) {
  eng::GameObject* model = newBuilding.get();
  if (!model) co_return;
  std::vector<eng::ObjRef> children;
  for (eng::GameObject* c : model->children()) {
    c->transform().translate(kUp * pieceHeight);
    children.emplace_back(c);
  }
  eng::TweenManager& tw = gameObject().world().tweens();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    eng::GameObject* c = it->get();
    if (!c) continue;
    // The child was raised by pieceHeight above, so subtracting it again gives the authored
    // height.
    tw.moveAxis(c->transform(), eng::Axis::Y, c->transform().position().y - pieceHeight, pieceDropTime)
        .ease(eng::Ease::Linear)
        .onComplete([self = eng::Ref<Building>(this), ref = *it] {
          Building* b = self.get();
          eng::GameObject* p = ref.get();
          if (!b || !p || !b->buildingCompleteEffect) return;
          eng::World& w = b->gameObject().world();
          w.destroy(w.instantiate(*b->buildingCompleteEffect, p->transform().position(), kNoRotation), kEffectLifetime);
        });
    buildingPieces.push_back(*it);
    co_await eng::WaitSeconds{pieceDelay};
  }
}

// Just the flight: it counts no unit and reveals no piece, because the upgrade was paid for in
// full when it was bought.
eng::Routine Building::BuildOnePieceCRVisual(eng::ObjRef player, const eng::Template* model) {
  eng::GameObject* from = player.get();
  eng::GameObject* flying = from && model ? launch(*from, *model) : nullptr;
  if (!flying) co_return;
  const eng::ObjRef ref(flying);
  co_await flyIn(ref);
  if (eng::GameObject* f = ref.get()) gameObject().world().destroy(f);
}

// ---- menu -----------------------------------------------------------------------------------

void Building::ShowBuildingUI() {
  // Set even before the building is built, as showIndicator uses it to stay out of the way.
  isShowing = true;
  if (eng::GameObject* c = canvas.get(); c && isBuilt) {
    if (eng::GameObject* menu = optionsUI.get())
      if (eng::GameObject* panel = menu->child(0)) {
        eng::TweenManager& tw = gameObject().world().tweens();
        // Ends a shrink that HideBuildingUI may still have running, so that the two do not pull at
        // the same scale.
        tw.stopAll(*panel);
        panel->transform().localScale = glm::vec3(0.f);
        tw.scale(panel->transform(), 1.f, kMenuPop).ease(eng::Ease::OutBack);
      }
    c->setActive(true);
  }
  if (researchIndicator) tweenIndicator(false);
}

void Building::HideBuildingUI() {
  isShowing = false;
  if (eng::GameObject* c = canvas.get(); c && isBuilt) {
    if (eng::GameObject* menu = optionsUI.get()) {
      if (eng::GameObject* panel = menu->child(0)) {
        eng::TweenManager& tw = gameObject().world().tweens();
        tw.stopAll(*panel);
        tw.scale(panel->transform(), 0.f, kMenuPop)
            .ease(eng::Ease::InBack)
            .onComplete([canvasRef = canvas, menuRef = optionsUI] {
              eng::GameObject* cv = canvasRef.get();
              eng::GameObject* m = menuRef.get();
              // The canvas stays on while a job runs, so that its progress remains visible after
              // the player has left. The question is asked when the shrink ends, not when it
              // begins.
              if (cv) cv->setActive(m && ask(menuQueries().isWorking, menuWorking, *m));
            });
      }
    } else {
      c->setActive(false);
    }
  }
  // Needs isShowing cleared first, or it would return without doing anything.
  showIndicator();
}

// Decides whether the indicator floats above the building and with which icon: research (sprite 0)
// comes before an upgrade (sprite 1), and with neither it is hidden. Nothing changes while the
// menu is open or the building is unbuilt.
void Building::showIndicator() {
  eng::GameObject* menu = optionsUI.get();
  ResearchIndicator* ri = researchIndicator.get();
  UpgradeSystem* up = upgradeSystem.get();
  if (!menu || !ri || !up || up->currentLevel <= 0 || isShowing) return;
  int sprite = -1;
  if (ask(menuQueries().hasResearcher, menuResearch, *menu))
    sprite = 0;
  else if (ask(menuQueries().hasUpgrade, menuUpgrade, *menu))
    sprite = 1;
  if (sprite < 0) {
    tweenIndicator(false);
    return;
  }
  eng::Transform& t = ri->transform();
  glm::vec3 p = t.position();
  // Measured on each showing, because an upgrade can change the height of the building.
  p.y = topOfModels() + 1.f;
  t.setPosition(p);
  ri->setSprite(sprite);
  tweenIndicator(true);
}

void Building::tweenIndicator(bool state) {
  ResearchIndicator* ri = researchIndicator.get();
  if (!ri) return;
  eng::GameObject& o = ri->gameObject();
  eng::TweenManager& tw = gameObject().world().tweens();
  // Show and hide scale the same object, so whichever is running has to end before the other
  // begins.
  tw.stopAll(o);
  if (state) {
    o.setActive(true);
    tw.scale(o.transform(), 1.f, 0.2f).delay(0.2f);
  } else {
    tw.scale(o.transform(), 0.f, 0.1f).onComplete([ref = eng::ObjRef(&o)] {
      if (eng::GameObject* g = ref.get()) g->setActive(false);
    });
  }
}

void Building::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (!other.compareTag("Player")) return;
  // Remembered so that FinishBuild knows whether to open the menu when the last unit lands.
  isPlayerInRange = true;
  ShowBuildingUI();
}

void Building::OnTriggerExit(const eng::TriggerInfo& other) {
  if (!other.compareTag("Player")) return;
  isPlayerInRange = false;
  HideBuildingUI();
}

// ---- build area -----------------------------------------------------------------------------

void BuildingInteractionArea::Start() {
  // Looks at the direct parent and no further up. Without a Building there, the area takes no
  // deliveries.
  if (eng::GameObject* parent = gameObject().parent()) mainBuilding = parent->getComponent<Building>();
  if (!mainBuilding) eng::log::warn("BuildingInteractionArea '{}': its parent carries no Building", name());
}

void BuildingInteractionArea::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (!other.compareTag("Player") || !other.otherObject) return;
  // The collider may belong to a child of the player, so the search goes up through its parents.
  player = other.otherObject->getComponentInParent<Player>();
  explained = false;
}

void BuildingInteractionArea::OnTriggerStay(const eng::TriggerInfo& other) {
  if (!other.compareTag("Player")) return;
  Building* b = mainBuilding.get();
  if (!b || b->isBuilt) return;
  // Counts down in physics steps, and on running out makes one attempt and starts again from
  // kRepeat. It is not reset on entry, so a remainder from the last visit still applies.
  cooldown -= eng::Time::fixedDeltaTime();
  if (cooldown >= 0.f) return;
  // A lacking item shows the icon but does not end the attempt: the transfer below still runs,
  // since other needed items may be at hand.
  if (const InventoryItem* missing = InventoryUtil::hasEnoughInventory(&b->gameObject())) {
    if (Player* p = player.get()) p->showInsufficientInventory(true, missing->itemSprite);
    explainNeverSeen(*missing);
  }
  cooldown = kRepeat;
  eng::GameObject* from = nullptr;
  if (Player* p = player.get())
    from = &p->gameObject();
  else if (other.otherObject)
    from = other.otherObject;
  InventoryUtil::transfer(from, &b->gameObject(), 1);
}

void BuildingInteractionArea::OnTriggerExit(const eng::TriggerInfo& other) {
  if (other.compareTag("Player")) hideIcon();
}

// Covers the area being switched off while the player stands in it, as FinishBuild does, so the
// icon does not depend on an exit event.
void BuildingInteractionArea::OnDisable() { hideIcon(); }

// Tells the player about a needed item that was never found, at most once per visit. An item
// counts as known when it, or a bag slot holding an item of the same name, has been used before.
void BuildingInteractionArea::explainNeverSeen(const InventoryItem& missing) {
  if (explained) return;
  bool held = missing.isFirstUsed();
  if (const InventorySystem* bag = InventoryUtil::playerInventory())
    for (const InventoryItemContainer& slot : bag->containers)
      held |= sameItemName(slot.item, &missing) && slot.isFirstUsed();
  if (held) return;
  const Building* b = mainBuilding.get();
  std::string site = "This site";
  if (b) {
    const UpgradeSystem* u = b->gameObject().getComponent<UpgradeSystem>();
    site = u && !u->title.empty() ? u->title : std::string(b->name());
  }
  const std::string item = missing.title.empty() ? missing.name : missing.title;
  // `explained` is set only if the message was really shown; when the canvas was occupied, the
  // next attempt tries again.
  if (MessageCanvas::showIfClear(site + " needs " + item + ", which you have not found yet: look around the island",
                                 3.f))
    explained = true;
}

void BuildingInteractionArea::hideIcon() {
  if (Player* p = player.get()) p->showInsufficientInventory(false, std::string());
}

// ---- indicator ------------------------------------------------------------------------------

void ResearchIndicator::init() {
  // The camera is looked up once and kept; without one, LateUpdate leaves the rotation alone.
  if (eng::Camera* c = eng::Camera::main(gameObject().world())) cam = eng::ObjRef(&c->gameObject());
  gameObject().world().tweens().scale(transform(), 1.2f, 1.f).loopYoyo();
}

void ResearchIndicator::LateUpdate() {
  eng::GameObject* c = cam.get();
  if (!c) return;
  // Looks along the camera's own direction and not at the camera, so the icon stays parallel to
  // the screen wherever it stands in view.
  transform().lookAt(transform().position() + c->transform().forward());
}

void ResearchIndicator::setSprite(int index) {
  eng::SpriteRenderer* icon = iconSprite.get();
  // An index outside the authored sprites leaves the current icon in place.
  if (!icon || index < 0 || static_cast<std::size_t>(index) >= sprites.size()) return;
  icon->sprite = sprites[static_cast<std::size_t>(index)];
  if (index == 1) icon->gameObject().transform().localScale = glm::vec3(0.3f);
}

// ---- registration (base first) ---------------------------------------------------------------

ISLE_COMPONENT(Buildable, eng::Component) {
  t.field("isBuilt", &Buildable::isBuilt);
  t.field("buildingCompleteEffect", &Buildable::buildingCompleteEffect);
  t.field("buildingPieces", &Buildable::buildingPieces);
  t.field("unlockBuildables", &Buildable::unlockBuildables);
  t.field("destroyObjects", &Buildable::destroyObjects);
  t.field("enableObjects", &Buildable::enableObjects);
  t.field("interactionArea", &Buildable::interactionArea);
  t.field("upgradeBuildings", &Buildable::upgradeBuildings);
  t.field("researchIndicatorPrefab", &Buildable::researchIndicatorPrefab);
}

// The unit counters are not registered here, as startCR works them out again from the inventory
// containers.
ISLE_COMPONENT(Building, Buildable) {
  t.field("force", &Building::force);
  t.field("torque", &Building::torque);
  t.field("pieceDropTime", &Building::pieceDropTime);
  t.field("pieceDelay", &Building::pieceDelay);
  t.field("pieceHeight", &Building::pieceHeight);
  t.field("optionsUI", &Building::optionsUI);
  t.field("optionsUIoffsetY", &Building::optionsUIoffsetY);
  t.field("canvas", &Building::canvas);
  t.field("pieceDestinations", &Building::pieceDestinations);
  t.field("onBuildFinished", &Building::onBuildFinished);
  // FinishBuild and upgradeBuilding invoke this operation by its quoted name, so the spellings
  // have to stay the same.
  t.op("SetCanvasPosWithDelay", &Building::SetCanvasPosWithDelay);
  t.op("setCanvasPos", &Building::setCanvasPos);
  t.op("ShowBuildingUI", &Building::ShowBuildingUI);
  t.op("HideBuildingUI", &Building::HideBuildingUI);
}

ISLE_COMPONENT(BuildingInteractionArea, eng::Component) { t.field("cooldown", &BuildingInteractionArea::cooldown); }

ISLE_COMPONENT(ResearchIndicator, eng::Component) {
  t.field("iconSprite", &ResearchIndicator::iconSprite);
  t.field("sprites", &ResearchIndicator::sprites);
}

}  // namespace game
