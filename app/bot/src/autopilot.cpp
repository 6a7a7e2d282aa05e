#include "bot/autopilot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "bot/finger.h"
#include "buildings/building.h"
#include "buildings/cooking.h"
#include "buildings/crafter.h"
#include "buildings/doors.h"
#include "buildings/object_menu.h"
#include "buildings/upgrade_system.h"
#include "core/tool_user.h"
#include "core/world_names.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/world.h"
#include "gathering/interactable.h"
#include "gathering/pickups.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "player/biome_manager.h"
#include "player/effect_trigger.h"
#include "player/enemy.h"
#include "player/fishing_spot.h"
#include "player/health_system.h"
#include "player/player.h"
#include "progress/mission_system.h"
#include "progress/mission_system_ui.h"
#include "progress/quest_definition.h"
#include "progress/quests_canvas.h"
#include "progress/quests_controller.h"
#include "sdk/pre_permission_popup.h"
#include "trade/merchant_panel.h"
#include "trade/order_board.h"

namespace bot {
namespace {

constexpr double kStuckSeconds = 8.0;      // no progress for this long is stuck
constexpr double kAvoidSeconds = 90.0;     // a source given up on is left alone this long
constexpr double kChoiceSeconds = 0.5;     // how often an idle autopilot looks for a goal again
constexpr double kBoardSeconds = 20.0;     // between openings of the board for claims
constexpr double kBoardSettle = 0.9;       // the board's opening and its tutorial's delay
constexpr double kBoardTapSeconds = 0.45;  // between presses on the board (rows pop in and out)
constexpr double kDoorSwingSeconds = 2.5;  // a door's leaves and its gate swinging open
constexpr double kWaitAtGoal = 10.0;
constexpr double kBuildingLookSeconds = 2.0;  // how often the buildings are counted
constexpr double kPopupLookSeconds = 0.25;    // how often the scene is searched for the consent popup
constexpr double kPanelLookSeconds = 0.5;     // a panel with nothing to press is looked at again after this       //
                                              // standing at a place with nothing happening, before looking further
constexpr double kMenuTapSeconds = 1.0;       // between presses of one menu entry
constexpr float kWaypointReach = 0.6f;        // a waypoint closer than this is passed
constexpr std::size_t kLookAhead = 10;        // waypoints ahead that a straight line may skip to
constexpr float kSteerPixels = 2.f;           // drag changes smaller than this are not fed
constexpr float kLowHealth = 0.35f;           // retreat below this share of health
constexpr float kHealed = 0.9f;               // and come back above this
constexpr int kMaxDepth = 3;                  // recipes whose cost needs a recipe, and so on
constexpr float kUndergroundProbe = 1.f;      // metres above the feet the underground's probes start
// The volumes that show the trade panels when the player walks in.
constexpr const char* kMerchantStandTag = "MerchantStand";
constexpr const char* kOrderBoardTag = "OrderBoard";

float planar(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// The most the player holds of `item` in one slot (what objectives count).
int heldOf(const game::InventorySystem* bag, const game::InventoryItem* item) {
  int best = 0;
  if (!bag || !item) return 0;
  for (const auto& c : bag->containers)
    if (c.item == item) best = std::max(best, c.amount);
  return best;
}

const game::InventoryItemContainer* firstSlot(const game::InventorySystem* inv) {
  return inv && !inv->containers.empty() ? &inv->containers.front() : nullptr;
}

std::string itemName(const game::InventoryItem* item) { return item ? item->name : std::string("nothing"); }

// How close to an object's centre the player must stand to be inside its
// trigger volume (the game gathers, fishes and picks up on trigger reports):
// most of the widest trigger's radius; `fallback` without one.
float insideTrigger(const eng::GameObject& o, float fallback, float factor = 0.7f) {
  float r = -1.f;
  for (const auto* c : o.getComponents<eng::CapsuleCollider>())
    if (c->isTrigger && c->enabled()) r = std::max(r, c->radius);
  for (const auto* c : o.getComponents<eng::SphereCollider>())
    if (c->isTrigger && c->enabled()) r = std::max(r, c->radius);
  for (const auto* c : o.getComponents<eng::BoxCollider>())
    if (c->isTrigger && c->enabled()) r = std::max(r, 0.5f * std::min(c->size.x, c->size.z));
  return r > 0.f ? std::max(0.2f, r * factor) : fallback;
}

game::InventorySystem* playerBag() {
  game::Player* p = findPlayer();
  return p ? p->gameObject().getComponent<game::InventorySystem>() : nullptr;
}

eng::RectTransform* rectOf(const eng::GameObject* o) { return o ? o->getComponent<eng::RectTransform>() : nullptr; }

// Whether a press at the middle of the button reaches it.
// A finger reaches it: active, its centre on the screen, and the hit test
// there finds it (nothing lies over it).
bool pressable(eng::World& w, const eng::Button* b) {
  if (!b || !b->gameObject().activeInHierarchy()) return false;
  const eng::RectTransform* r = rectOf(&b->gameObject());
  if (!r) return false;
  const glm::vec2 c = r->screenRect().center();
  const glm::vec2 screen = eng::ui::screenSize(w);
  if (c.x < 0.f || c.y < 0.f || c.x > screen.x || c.y > screen.y) return false;
  return eng::ui::hitTest(w, c) == b;
}

void tapButton(eng::World& w, Finger& finger, const eng::Button& b) {
  finger.tap(w, rectOf(&b.gameObject())->screenRect().center());
}

// The building whose menu offers `offer` (a recipe, a research, an upgrade).
game::Building* menuBuildingOf(eng::World& w, const eng::GameObject& offer) {
  for (auto* menu : w.findObjectsOfType<game::ObjectMenuUI>(true))
    for (const eng::ObjRef& r : menu->relatedObjects)
      if (r.get() == &offer)
        for (eng::GameObject* o = menu->gameObject().parent(); o; o = o->parent())
          if (auto* b = o->getComponent<game::Building>()) return b;
  return nullptr;
}

game::ObjectMenuItemUI* menuEntryFor(const game::Building& b, const eng::GameObject& offer) {
  const eng::GameObject* ui = b.optionsUI.get();
  const auto* menu = ui ? ui->getComponent<game::ObjectMenuUI>() : nullptr;
  if (!menu) return nullptr;
  game::ObjectMenuItemUI* best = nullptr;
  for (const auto& ref : menu->menuItems) {
    game::ObjectMenuItemUI* e = ref.get();
    if (!e || e->relatedObject.get() != &offer || !e->gameObject().activeInHierarchy()) continue;
    // The bulk entry of a recipe serves best: one press, many units.
    if (auto* craft = dynamic_cast<game::ObjectMenuCraftItemUI*>(e); craft && craft->isBulk) return e;
    if (!best) best = e;
  }
  return best;
}

// What one press of a menu entry costs: a recipe's, a research's, a
// cook's or a tailor's resources, or an upgrade's current level.
std::vector<game::UpgradeLevelInventory> menuCost(const eng::GameObject& offer) {
  std::vector<game::UpgradeLevelInventory> cost;
  if (const auto* c = offer.getComponent<game::Crafter>()) cost = c->resources;
  if (const auto* c = offer.getComponent<game::Cooker>()) cost = c->resources;
  if (const auto* t = offer.getComponent<game::Tailor>()) cost = t->resources;
  if (auto* u = const_cast<eng::GameObject&>(offer).getComponent<game::UpgradeSystem>())
    if (const auto* def = u->currentLevelDef()) cost = def->inventories;
  return cost;
}

bool menuBusy(const game::Building& b) {
  const eng::GameObject* ui = b.optionsUI.get();
  const auto* menu = ui ? ui->getComponent<game::ObjectMenuUI>() : nullptr;
  return menu && menu->isWorking;
}

// Whether something in the world yields the item when gathered.
bool gatherable(eng::World& w, const game::InventoryItem* item) {
  for (auto* node : w.findObjectsOfType<game::ResourceNode>(true))
    if (const auto* slot = node->resource(); slot && slot->item == item) return true;
  for (auto* c : w.findObjectsOfType<game::ConsumableItem>(true))
    if (const auto* slot = firstSlot(c->inventorySystem.get()); slot && slot->item == item) return true;
  for (auto* spot : w.findObjectsOfType<game::FishingSpot>(true)) {
    const eng::GameObject* marker = spot->marker();
    if (const auto* slot = marker ? firstSlot(marker->getComponent<game::InventorySystem>()) : nullptr;
        slot && slot->item == item)
      return true;
  }
  return false;
}

// What a site still lacks, line by line.
std::vector<Autopilot::Need> siteNeeds(const game::Building& site) {
  std::vector<Autopilot::Need> out;
  if (const auto* inv = site.inventorySystem.get())
    for (const auto& c : inv->containers)
      if (c.item && c.fullAmount > c.amount) out.push_back({c.item, c.fullAmount - c.amount});
  return out;
}

// One offer of a trade panel: the slot object (its button buys), what it
// costs, and whether the player can pay it now.
struct TradeOffer {
  eng::GameObject* slot = nullptr;
  eng::Button* button = nullptr;
  const game::InventoryItem* cost = nullptr;
  int amount = 0;
  bool payable = false;
  const game::InventoryItem* product = nullptr;  // what the player gets
};

eng::Button* buttonOf(const eng::ObjRef& o) {
  eng::GameObject* g = o.get();
  return g ? g->getComponent<eng::Button>() : nullptr;
}

std::vector<TradeOffer> offersOf(eng::GameObject& panel) {
  std::vector<TradeOffer> out;
  if (auto* shop = panel.getComponent<game::MerchantPanel>()) {
    for (auto* slot : panel.getComponentsInChildren<game::PurchaseItem>()) {
      game::PurchaseItemData d = slot->currentPurchaseData;
      const int id = slot->purchasePossibilityId();
      if (!d.costItem && id >= 0 && id < static_cast<int>(shop->purchasePossibilityList.size()))
        d = shop->purchasePossibilityList[id];
      if (d.costItem)
        out.push_back({&slot->gameObject(), buttonOf(slot->purchasePanel), d.costItem, d.costAmount, d.HasEnough(),
                       d.purchaseItem});
    }
  }
  if (auto* board = panel.getComponent<game::OrderBoardPanel>()) {
    for (game::OrderItem* slot : board->slots()) {
      const game::OfferItemData* d = slot->currentOrderData;
      eng::GameObject* view = slot->purchasePanel.get();
      if (!d || !d->offerItem || !view || !view->activeSelf()) continue;  // cooling down
      out.push_back({&slot->gameObject(), buttonOf(slot->purchasePanel), d->offerItem, d->offerAmount, d->HasEnough(),
                     d->rewardItem});
    }
  }
  return out;
}

}  // namespace

void Autopilot::followBiome(eng::World& w, double now) {
  const game::BiomeManager* biomes = game::BiomeManager::instance();
  const game::Player* player = findPlayer();
  if (!biomes || !player) return;
  auto on = [](const eng::ObjRef& r) { return r.get() && r.get()->activeSelf(); };
  const int key =
      (on(biomes->island0) ? 1 : 0) | (on(biomes->mineshaft1) ? 2 : 0) | (on(biomes->secondDungeon2) ? 4 : 0);
  if (key == biomeKey_) return;
  const bool first = biomeKey_ < 0;
  biomeKey_ = key;
  if (key & 1) {
    if (!first) grid_ = islandGrid_;
  } else {
    // Probed from just above the player's feet: below the mountain's rock.
    undergroundProbe_ = player->transform().position().y + kUndergroundProbe;
    grid_ = NavGrid::build(w, 1.f, undergroundProbe_);
    undergroundGrid_ = grid_;
    noteUnderground();
  }
  if (first) return;
  note(now, "goal", fmt::format("the biome changed: planning on the {} grid", key & 1 ? "island's" : "underground's"),
       player->transform().position());
  goal_.reset();
  path_.clear();
  nextChoice_ = 0.0;
}

void Autopilot::noteUnderground() {
  const NavGrid& u = undergroundGrid_;
  if (u.width() != islandGrid_.width() || u.depth() != islandGrid_.depth()) return;
  undergroundSeen_.resize(static_cast<std::size_t>(u.width()) * u.depth(), false);
  for (int z = 0; z < u.depth(); ++z)
    for (int x = 0; x < u.width(); ++x)
      if (u.walkable(x, z)) undergroundSeen_[static_cast<std::size_t>(z) * u.width() + x] = true;
}

std::optional<Autopilot::Goal> Autopilot::wayToward(eng::World& w, const eng::GameObject& place,
                                                    const std::string& why) {
  const game::Player* player = findPlayer();
  if (!player) return std::nullopt;
  const glm::vec3 me = player->transform().position();
  const glm::vec3 to = place.transform().position();
  std::vector<Goal> options;
  // A locked door in the way: knocked open by standing at it.
  for (game::LockDoor* door : w.findObjectsOfType<game::LockDoor>())
    if (!door->isBroken() && planar(door->transform().position(), to) < planar(me, to))
      options.push_back({&door->gameObject(), door->transform().position(), 2.f, 1.2f, Approach::Visit,
                         fmt::format("the locked door {} on the way to {}", door->gameObject().name, why)});
  // A doorway nearer the place than the player: walking through it may
  // switch to the place's biome.
  for (game::Door* door : w.findObjectsOfType<game::Door>())
    if (planar(door->transform().position(), to) + 1.f < planar(me, to))
      options.push_back({&door->gameObject(), door->transform().position(), 1.5f, 0.4f, Approach::Visit,
                         fmt::format("the doorway {} toward {}", door->gameObject().name, why)});
  // The one nearest the place that a path reaches.
  std::sort(options.begin(), options.end(),
            [&](const Goal& a, const Goal& b) { return planar(a.at, to) < planar(b.at, to); });
  for (Goal& g : options)
    if (grid_.plan(me, g.at, g.reach)) {
      g.opensWay = g.object.get() && g.object.get()->getComponent<game::LockDoor>();
      return g;
    }
  // Nothing leads on from here: a locked door anywhere may open the way (a
  // door's opening switches on what lies behind it).
  options.clear();
  for (game::LockDoor* door : w.findObjectsOfType<game::LockDoor>())
    if (!door->isBroken())
      options.push_back(
          {&door->gameObject(), door->transform().position(), 2.f, 1.2f, Approach::Visit,
           fmt::format("the locked door {}, which may open the way to {}", door->gameObject().name, why)});
  std::sort(options.begin(), options.end(),
            [&](const Goal& a, const Goal& b) { return planar(a.at, me) < planar(b.at, me); });
  for (Goal& g : options)
    if (grid_.plan(me, g.at, g.reach)) {
      g.opensWay = true;
      return g;
    }
  return std::nullopt;
}

game::Player* findPlayer() {
  static eng::Ref<game::Player> kept;
  eng::World* w = eng::World::current();
  if (game::Player* p = kept.get(); p && w && &p->gameObject().world() == w && p->gameObject().activeInHierarchy() &&
                                    p->enabled() && p->gameObject().name == game::Name::Player)
    return p;
  game::Player* p = game::Player::find();
  kept = p;
  return p;
}

void Autopilot::start(eng::World& w) {
  grid_ = NavGrid::build(w);
  islandGrid_ = grid_;
  followBiome(w, 0.0);
  int walkable = 0;
  for (int z = 0; z < grid_.depth(); ++z)
    for (int x = 0; x < grid_.width(); ++x) walkable += grid_.walkable(x, z);
  eng::log::info("bot: navigation grid {} x {} cells of {:g} m, {} walkable", grid_.width(), grid_.depth(),
                 grid_.cellSize(), walkable);
}

void Autopilot::note(double now, const std::string& kind, const std::string& text, glm::vec3 at) {
  events_.push_back({now, kind, text, at});
  if (kind == "goal")
    eng::log::info("bot: [{:.1f} s] {}", now, text);
  else
    eng::log::warn("bot: [{:.1f} s] {}", now, text);
}

void Autopilot::release(eng::World& w, Finger& finger) {
  if (finger.held()) finger.up(w, finger.position());
  stickDir_ = glm::vec2(0.f);
}

void Autopilot::steer(eng::World& w, Finger& finger, glm::vec2 worldDir) {
  eng::Joystick* stick = stickObject_.get() ? stickObject_.get()->getComponent<eng::Joystick>() : nullptr;
  if (!stick || !stick->isActiveAndEnabled()) {
    stick = w.findObjectOfType<eng::Joystick>();
    stickObject_ = stick ? &stick->gameObject() : nullptr;
  }
  if (!stick || glm::length(worldDir) < 1e-4f) {
    release(w, finger);
    return;
  }
  // The game turns the stick's (x, y) to the world's (-x, -z): up the screen
  // walks toward -z, where the camera looks.
  const glm::vec2 d = glm::normalize(glm::vec2(-worldDir.x, -worldDir.y));
  if (finger.held() && !stick->dragging()) {
    // The game ended the drag (a pick-up, a popup): lift and press again.
    release(w, finger);
    return;
  }
  if (!finger.held()) {
    // A panel lay over the joystick's area a moment ago: not yet again.
    if (now_ < nextPanelLook_) return;
    const glm::vec2 screen = eng::ui::screenSize(w);
    fingerOrigin_ = stick->restPosition * screen;
    // Press where no interface element takes the finger: up the middle of
    // the joystick's area, then beside it (a menu open in the middle).
    const glm::vec2 rest = stick->restPosition;
    bool free = false;
    for (float x : {rest.x, 0.2f, 0.8f}) {
      for (float y = rest.y; y < 0.6f && !free; y += 0.05f) {
        fingerOrigin_ = glm::vec2(x, y) * screen;
        free = !eng::ui::pointerTarget(w, fingerOrigin_);
      }
      if (free) break;
    }
    if (!free) fingerOrigin_ = rest * screen;
    if (const eng::GameObject* cover = eng::ui::pointerTarget(w, fingerOrigin_)) {
      // A panel covers the joystick's area: deal with it as a player would
      // (and when it offers nothing to press, look again a little later).
      if (!pressPanelButton(w, finger, cover)) {
        nextPanelLook_ = now_ + kPanelLookSeconds;
        if (coverSeen_ != cover) {
          coverSeen_ = cover;
          eng::log::info("bot: [{:.1f} s] a panel ({}) covers the joystick with nothing to press yet; waiting", now_,
                         cover->path());
        }
      }
      return;
    }
    coverSeen_ = nullptr;
    finger.down(w, fingerOrigin_);
    stickDir_ = glm::vec2(0.f);
  }
  const glm::vec2 to = fingerOrigin_ + d * stick->radius * 0.95f;
  if (glm::length(to - finger.position()) >= kSteerPixels) finger.move(w, to);
  stickDir_ = d;
}

bool Autopilot::pressPanelButton(eng::World& w, Finger& finger, const eng::GameObject* cover) {
  // What a player presses on a panel in the way, best first: the button a
  // tutorial points at (claim, show), then the way out; one on the panel
  // that covers the joystick before any other.
  static const char* const kOrder[] = {"Claim", "Show", "Start", "Yes", "Ok", "OK", "Continue", "Close", "Back"};
  constexpr int kNone = 1000, kElsewhere = 100;
  const eng::GameObject* panel = cover && cover->parent() ? cover->parent() : cover;
  eng::Button* best = nullptr;
  int bestRank = kNone;
  for (eng::Button* b : w.findObjectsOfType<eng::Button>()) {
    const std::string& name = b->gameObject().name;
    int rank = kNone;
    for (int i = 0; i < static_cast<int>(std::size(kOrder)) && rank == kNone; ++i)
      if (name.find(kOrder[i]) != std::string::npos) rank = i;
    if (rank != kNone && panel && &b->gameObject() != panel && !b->gameObject().isChildOf(panel)) rank += kElsewhere;
    // The hit test only for a name that would rank better.
    if (rank < bestRank && pressable(w, b)) {
      bestRank = rank;
      best = b;
    }
  }
  if (!best) return false;
  eng::log::info("bot: [{:.1f} s] a panel ({}) is in the way; tapping {}", now_, cover ? cover->path() : "?",
                 best->gameObject().path());
  tapButton(w, finger, *best);
  return true;
}

// ---- the quest board --------------------------------------------------------------------

bool Autopilot::handleBoard(eng::World& w, Finger& finger, double now) {
  game::QuestsCanvas* board = game::QuestsCanvas::current();
  if (!board) {
    boardOpenedAt_ = -1.0;
    return false;
  }
  release(w, finger);
  if (boardOpenedAt_ < 0.0) boardOpenedAt_ = now;
  if (now - boardOpenedAt_ < kBoardSettle || now < nextTap_) return true;
  nextTap_ = now + kBoardTapSeconds;
  nextBoard_ = now + kBoardSeconds;
  // The tutorial dims the board and lets through only the button it points
  // at: press that one.
  if (eng::GameObject* panel = board->tutorialPanel.get(); panel && panel->activeInHierarchy()) {
    for (eng::Button* b : panel->getComponentsInChildren<eng::Button>())
      if (pressable(w, b)) {
        note(now, "goal", fmt::format("quest board: tapping {}, which the tutorial points at", b->gameObject().name),
             {});
        tapButton(w, finger, *b);
        return true;
      }
    return true;  // the button is still on its way
  }
  for (game::QuestItem* row : board->rows()) {
    eng::GameObject* claim = row->claimButton.get();
    auto* button = claim ? claim->getComponent<eng::Button>() : nullptr;
    if (button && pressable(w, button)) {
      note(now, "goal",
           fmt::format("quest board: claiming \"{}\"", row->definition ? row->definition->title : claim->name), {});
      tapButton(w, finger, *button);
      return true;
    }
  }
  // Nothing left to claim: close it.
  for (eng::Button* b : board->gameObject().getComponentsInChildren<eng::Button>())
    if (b->gameObject().name.find("Close") != std::string::npos && pressable(w, b)) {
      tapButton(w, finger, *b);
      return true;
    }
  return true;
}

bool Autopilot::openBoardForClaims(eng::World& w, Finger& finger, double now) {
  if (now < nextBoard_) return false;
  game::QuestsController* quests = game::QuestsController::Instance();
  if (!quests) return false;
  bool claimable = false;
  for (const auto& q : game::QuestsController::Data().questsContainer.List)
    claimable |= q.GetState() == game::QuestState::CLAIMABLE;
  if (!claimable) return false;
  eng::GameObject* o = quests->questButton.get();
  auto* button = o ? o->getComponent<eng::Button>() : nullptr;
  if (!pressable(w, button)) return false;
  release(w, finger);
  nextBoard_ = now + kBoardSeconds;
  note(now, "goal", "a quest is claimable: opening the quest board", {});
  tapButton(w, finger, *button);
  return true;
}

// ---- goals ------------------------------------------------------------------------------

bool Autopilot::goalValid(eng::World& w) const {
  if (!goal_) return false;
  const eng::GameObject* o = goal_->object.get();
  if (!o || !o->activeInHierarchy()) return false;
  if (goal_->until && heldOf(playerBag(), goal_->until) >= goal_->untilAmount) return false;
  // A locked door knocked open is done with.
  if (const auto* door = o->getComponent<game::LockDoor>(); door && door->isBroken()) return false;
  switch (goal_->approach) {
    case Approach::Gather:
      if (const auto* node = o->getComponent<game::ResourceNode>()) return !node->isEmpty();
      if (const auto* item = o->getComponent<game::ConsumableItem>()) {
        const auto* slot = firstSlot(item->inventorySystem.get());
        return slot && slot->amount > 0;
      }
      return true;
    case Approach::Enter:
      if (const auto* spot = o->getComponent<game::FishingSpot>()) return spot->hasFish() && spot->enabled();
      return true;
    case Approach::Build: {
      const auto* site = goal_->building.get() ? goal_->building.get()->getComponent<game::Building>() : nullptr;
      if (!site || site->isBuilt) return false;
      // Standing there pays only what the player holds.
      for (const Need& n : siteNeeds(*site))
        if (heldOf(playerBag(), n.item) > 0) return true;
      return false;
    }
    case Approach::Menu: {
      const eng::GameObject* offer = goal_->offer.get();
      if (!offer) return false;
      if (const auto* c = offer->getComponent<game::Crafter>(); c && c->isResearch() && c->isUnlocked()) return false;
      const auto* b = goal_->building.get() ? goal_->building.get()->getComponent<game::Building>() : nullptr;
      if (!b || !b->isBuilt) return false;
      if (menuBusy(*b)) return true;
      // A tailor's job is sewn once.
      if (const auto* t = offer->getComponent<game::Tailor>(); t && t->isCompleted()) return false;
      // Another press must be paid for.
      for (const auto& line : menuCost(*offer))
        if (line.inventoryItem && heldOf(playerBag(), line.inventoryItem) < line.amount) return false;
      return true;
    }
    case Approach::Trade: {
      eng::GameObject* slot = goal_->offer.get();
      if (!slot) return false;
      for (eng::GameObject* p = slot->parent(); p; p = p->parent())
        if (p->getComponent<game::MerchantPanel>() || p->getComponent<game::OrderBoardPanel>()) {
          for (const TradeOffer& o : offersOf(*p))
            if (o.slot == slot) return o.payable;
          return false;
        }
      return false;
    }
    case Approach::Fight:
      if (const auto* e = o->getComponent<game::Enemy>()) return !e->isDead();
      return true;
    case Approach::Retreat: {
      const game::Player* p = findPlayer();
      const game::HealthSystem* h = p ? p->healthSystem.get() : nullptr;
      return h && h->currentHealth < h->maxHealth * kHealed;
    }
    default: return true;
  }
}

std::optional<Autopilot::Goal> Autopilot::nearestReachable(std::vector<Goal> options, double now) {
  if (options.empty()) return std::nullopt;
  const game::Player* player = findPlayer();
  if (!player) return std::nullopt;
  const glm::vec3 me = player->transform().position();
  // The nearest few by air, then the shortest walk among them.
  std::sort(options.begin(), options.end(),
            [&](const Goal& a, const Goal& b) { return planar(a.at, me) < planar(b.at, me); });
  options.resize(std::min<std::size_t>(options.size(), 4));
  std::optional<Goal> best;
  std::size_t bestLength = static_cast<std::size_t>(-1);
  for (int attempt = 0; attempt < 2 && !best; ++attempt) {
    if (attempt && !freeThePlayer(now, me)) break;
    for (const Goal& g : options) {
      auto p = grid_.plan(me, g.at, g.reach);
      if (!p) continue;
      if (p->size() < bestLength) {
        bestLength = p->size();
        best = g;
      }
    }
  }
  if (!best) {
    for (const Goal& g : options) avoid_.push_back({g.object, now + kAvoidSeconds});
    note(now, "no-path",
         fmt::format("no walkable path to {} (nor to {} other choices); trying others later", options.front().label,
                     options.size() - 1),
         me);
  }
  return best;
}

std::optional<Autopilot::Goal> Autopilot::acquire(eng::World& w, double now, const Need& need, int depth) {
  const game::InventoryItem* want = need.item;
  game::Player* player = findPlayer();
  if (!want || !player) return std::nullopt;
  auto avoided = [&](const eng::GameObject* o) {
    for (const auto& [ref, until] : avoid_)
      if (ref.get() == o && until > now) return true;
    return false;
  };
  std::vector<Goal> options;
  const bool hasPickaxe = game::toolLevelOf(&player->gameObject(), game::ToolKind::Pickaxe) > 0;
  bool mineOnly = false;
  for (auto* node : w.findObjectsOfType<game::ResourceNode>()) {
    const auto* slot = node->resource();
    if (!slot || slot->item != want || slot->amount <= 0 || node->isEmpty() || avoided(&node->gameObject())) continue;
    const bool mine = dynamic_cast<game::InteractableMine*>(node) != nullptr;
    if (mine && !hasPickaxe) {
      mineOnly = true;
      continue;
    }
    options.push_back({&node->gameObject(), node->transform().position(), 2.2f, insideTrigger(node->gameObject(), 0.8f),
                       Approach::Gather, fmt::format("{} at {}", itemName(want), node->gameObject().name)});
  }
  for (auto* item : w.findObjectsOfType<game::ConsumableItem>()) {
    const auto* slot = firstSlot(item->inventorySystem.get());
    if (!slot || slot->item != want || slot->amount <= 0 || avoided(&item->gameObject())) continue;
    options.push_back({&item->gameObject(), item->transform().position(), 1.5f, insideTrigger(item->gameObject(), 0.3f),
                       Approach::Gather, fmt::format("{} at {}", itemName(want), item->gameObject().name)});
  }
  for (auto* spot : w.findObjectsOfType<game::FishingSpot>()) {
    const eng::GameObject* marker = spot->marker();
    const auto* slot = marker ? firstSlot(marker->getComponent<game::InventorySystem>()) : nullptr;
    if (!slot || slot->item != want || !spot->hasFish() || !spot->enabled() || avoided(&spot->gameObject())) continue;
    options.push_back(
        {&spot->gameObject(), spot->transform().position(), 2.5f, insideTrigger(spot->gameObject(), 0.6f, 0.4f),
         Approach::Enter,
         fmt::format("{} at the fishing spot {}", itemName(want),
                     spot->gameObject().parent() ? spot->gameObject().parent()->name : spot->gameObject().name)});
  }
  if (options.empty() && mineOnly)
    for (auto* pick : w.findObjectsOfType<game::PickableObject>())
      if (pick->type == game::PickableObjectType::pickaxe && !avoided(&pick->gameObject()))
        options.push_back({&pick->gameObject(), pick->transform().position(), 2.f,
                           insideTrigger(pick->gameObject(), 0.2f), Approach::Visit,
                           fmt::format("the pickaxe at {} (rocks need it)", pick->gameObject().name)});
  if (!options.empty()) {
    for (Goal& g : options)
      if (g.approach != Approach::Visit) {
        g.until = want;
        g.untilAmount = need.amount;
      }
    if (auto g = nearestReachable(std::move(options), now)) return g;
  }
  // Nothing yields it in the world: a recipe of a built building's menu.
  if (depth >= kMaxDepth) return std::nullopt;
  for (auto* crafter : w.findObjectsOfType<game::Crafter>(true)) {
    if (crafter->product != want || !crafter->isAvailable()) continue;
    game::Building* b = menuBuildingOf(w, crafter->gameObject());
    if (!b || !b->isBuilt || !b->gameObject().activeInHierarchy()) continue;
    const int lacking = need.amount - heldOf(playerBag(), want);
    const int crafts = std::min(std::max(1, crafter->bulkAmount),
                                (lacking + std::max(1, crafter->amount) - 1) / std::max(1, crafter->amount));
    auto g = useMenu(w, now, crafter->gameObject(), fmt::format("{} {}", need.amount, itemName(want)), crafts);
    if (!g) continue;
    if (g->approach == Approach::Menu) {
      g->until = want;
      g->untilAmount = need.amount;
    }
    return g;
  }
  // Nor a menu: an offer of the merchant or the board that gives it, its
  // price gathered first.
  for (auto* shop : w.findObjectsOfType<game::MerchantPanel>(true))
    if (auto g = buyFrom(w, now, shop->gameObject(), want, depth)) {
      g->until = want;
      g->untilAmount = need.amount;
      return g;
    }
  for (auto* board : w.findObjectsOfType<game::OrderBoardPanel>(true))
    if (auto g = buyFrom(w, now, board->gameObject(), want, depth)) {
      g->until = want;
      g->untilAmount = need.amount;
      return g;
    }
  return std::nullopt;
}

std::optional<Autopilot::Goal> Autopilot::tradeGoal(eng::World& w, eng::GameObject& panel, eng::GameObject& slot,
                                                    const game::InventoryItem* cost, int amount) {
  const char* tag = panel.getComponent<game::MerchantPanel>() ? kMerchantStandTag : kOrderBoardTag;
  eng::GameObject* volume = nullptr;
  for (eng::GameObject* v : w.findObjectsWithTag(tag))
    if (v->activeInHierarchy()) volume = v;
  // Not shown yet (the stand opens once the merchant is at it).
  if (!volume) return std::nullopt;
  Goal g{volume,
         volume->transform().position(),
         1.2f,
         insideTrigger(*volume, 0.6f, 0.5f),
         Approach::Trade,
         fmt::format("the offer {} at {} ({} {})", slot.name, volume->name, amount, itemName(cost))};
  g.offer = &slot;
  return g;
}

std::optional<Autopilot::Goal> Autopilot::buyFrom(eng::World& w, double now, eng::GameObject& panel,
                                                  const game::InventoryItem* want, int depth) {
  for (const TradeOffer& o : offersOf(panel)) {
    if (o.product != want || !o.button || o.cost == want) continue;
    if (o.payable) return tradeGoal(w, panel, *o.slot, o.cost, o.amount);
    if (depth < kMaxDepth)
      if (auto g = acquire(w, now, {o.cost, o.amount}, depth + 1)) return g;
  }
  return std::nullopt;
}

std::optional<Autopilot::Goal> Autopilot::useMenu(eng::World& w, double now, eng::GameObject& offer,
                                                  const std::string& why, int crafts) {
  game::Building* b = menuBuildingOf(w, offer);
  if (!b) return std::nullopt;
  // The building of the menu first, when its site is open.
  if (!b->isBuilt) return b->gameObject().activeInHierarchy() ? buildSite(w, now, *b) : std::nullopt;
  // The cost of one press (a bulk press pays what it can, a single craft at least).
  const std::vector<game::UpgradeLevelInventory> cost = menuCost(offer);
  game::InventorySystem* bag = playerBag();
  // The cost of every craft wanted (a bulk press makes them in one go); at
  // least one press must be paid before walking there.
  for (const auto& line : cost)
    if (line.inventoryItem && heldOf(bag, line.inventoryItem) < line.amount * std::max(1, crafts))
      if (heldOf(bag, line.inventoryItem) < line.amount || gatherable(w, line.inventoryItem))
        if (auto g = acquire(w, now, {line.inventoryItem, line.amount * std::max(1, crafts)}, 1)) return g;
  for (const auto& line : cost)
    if (line.inventoryItem && heldOf(bag, line.inventoryItem) < line.amount) return std::nullopt;
  const glm::vec3 at = b->transform().position();
  Goal g{&b->gameObject(),
         at,
         2.2f,
         insideTrigger(b->gameObject(), 1.5f, 0.6f),
         Approach::Menu,
         fmt::format("{} from the menu of {} ({})", offer.name, b->gameObject().name, why)};
  g.offer = &offer;
  g.building = &b->gameObject();
  return g;
}

std::optional<Autopilot::Goal> Autopilot::buildSite(eng::World& w, double now, game::Building& site) {
  game::InventorySystem* bag = playerBag();
  const auto needs = siteNeeds(site);
  if (needs.empty()) return std::nullopt;
  // Gather everything it lacks first, then deliver it in one stay. What
  // comes from a menu goes first: its recipe may eat what would be
  // gathered for the site.
  for (int pass = 0; pass < 2; ++pass)
    for (const Need& n : needs)
      if (heldOf(bag, n.item) < n.amount && (pass == 1 || !gatherable(w, n.item)))
        if (auto g = acquire(w, now, n)) return g;
  bool holdsSome = false;
  for (const Need& n : needs) holdsSome |= heldOf(bag, n.item) > 0;
  if (!holdsSome) return std::nullopt;
  eng::GameObject* area = site.interactionArea.get();
  if (!area) area = &site.gameObject();
  Goal g{area,
         area->transform().position(),
         1.5f,
         insideTrigger(*area, 0.8f, 0.5f),
         Approach::Build,
         fmt::format("the construction site {}", site.gameObject().name)};
  g.building = &site.gameObject();
  return g;
}

std::optional<Autopilot::Goal> Autopilot::fight(eng::World& w, double now) {
  (void)now;
  const game::Player* player = findPlayer();
  if (!player) return std::nullopt;
  const glm::vec3 me = player->transform().position();
  game::Enemy* best = nullptr;
  float bestD = 1e9f;
  for (game::Enemy* e : w.findObjectsOfType<game::Enemy>()) {
    if (e->isDead()) continue;
    const float d = planar(me, e->transform().position());
    if (d < bestD) {
      bestD = d;
      best = e;
    }
  }
  if (!best) return std::nullopt;
  return Goal{&best->gameObject(),
              best->transform().position(),
              1.2f,
              std::max(0.6f, best->attackRange * 0.6f),
              Approach::Fight,
              fmt::format("the enemy {}", best->gameObject().name)};
}

std::optional<Autopilot::Goal> Autopilot::trade(eng::World& w, double now, eng::GameObject& panel) {
  const auto offers = offersOf(panel);
  const TradeOffer* cheapest = nullptr;
  for (const TradeOffer& o : offers) {
    // Not shown yet (the stand opens once the merchant is at it): the
    // arrow's place, until it is.
    if (o.payable && o.button) return tradeGoal(w, panel, *o.slot, o.cost, o.amount);
    if (!cheapest || o.amount < cheapest->amount) cheapest = &o;
  }
  if (!cheapest) return std::nullopt;
  return acquire(w, now, {cheapest->cost, cheapest->amount});
}

std::optional<Autopilot::Goal> Autopilot::chooseGoal(eng::World& w, double now) {
  game::MissionSystem* missions = game::Missions::instance();
  game::MissionObjective* objective = missions ? missions->currentObjective() : nullptr;
  game::Player* player = findPlayer();
  if (!objective || !player) return std::nullopt;
  auto avoided = [&](const eng::GameObject* o) {
    for (const auto& [ref, until] : avoid_)
      if (ref.get() == o && until > now) return true;
    return false;
  };

  eng::GameObject* target = objective->relatedObject.get();
  if (!target && objective->product) return acquire(w, now, {objective->product, std::max(1, objective->amount)});
  if (!target) return std::nullopt;

  if (auto* button = target->getComponent<eng::Button>(); button && target->getComponent<eng::RectTransform>())
    return Goal{
        target, {}, 0.f, 0.f, Approach::Tap, fmt::format("the button {} for \"{}\"", target->name, objective->title)};
  if (target->getComponent<game::Enemy>() || target->getComponent<game::EnemySpawner>()) {
    if (auto g = fight(w, now)) return g;
  }
  if (auto* site = target->getComponent<game::Building>()) {
    auto* upgrade = target->getComponent<game::UpgradeSystem>();
    if (!site->isBuilt) {
      if (auto g = buildSite(w, now, *site)) return g;
    } else if (upgrade && upgrade->currentLevel < objective->level) {
      if (auto g = useMenu(w, now, *target, objective->title)) return g;
    }
  }
  if (target->getComponent<game::MerchantPanel>() || target->getComponent<game::OrderBoardPanel>())
    if (auto g = trade(w, now, *target)) return g;
  if (auto* crafter = target->getComponent<game::Crafter>()) {
    if (auto g = useMenu(w, now, *target, objective->title)) {
      if (crafter->product && g->approach == Approach::Menu) {
        g->until = crafter->product;
        g->untilAmount = heldOf(playerBag(), crafter->product) + crafter->amount;
      }
      return g;
    }
  }
  // A cook's or a tailor's job: its menu entry, its ingredients first.
  if (target->getComponent<game::Cooker>() || target->getComponent<game::Tailor>())
    if (auto g = useMenu(w, now, *target, objective->title)) return g;
  // Something may wait on a site that is open (a gate).
  auto openSite = [&]() -> std::optional<Goal> {
    for (auto* site : w.findObjectsOfType<game::Building>())
      if (!site->isBuilt && !siteNeeds(*site).empty() && !avoided(&site->gameObject()) &&
          !avoided(site->interactionArea.get()))
        if (auto g = buildSite(w, now, *site)) {
          note(now, "goal",
               fmt::format("\"{}\" does not move on; building the open site {} meanwhile", objective->title,
                           site->gameObject().name),
               player->transform().position());
          return g;
        }
    return std::nullopt;
  };
  // Standing at the place changed nothing.
  if (lookForSites_)
    if (auto g = openSite()) return g;
  if (avoided(target)) return std::nullopt;
  // Walk to where the guiding arrow points (the objective's object may be
  // a marker somewhere else, a gate, a camp).
  const eng::GameObject* place = objective->target();
  if (!place) return std::nullopt;
  Goal visit{place,
             place->transform().position(),
             2.2f,
             insideTrigger(*place, 0.9f),
             Approach::Visit,
             fmt::format("{} for \"{}\"", place->name, objective->title)};
  // A place switched off is in another biome, and one no path reaches may
  // lie behind a doorway or a locked door.
  if (!place->activeInHierarchy() || !grid_.plan(player->transform().position(), visit.at, visit.reach)) {
    if (auto g = wayToward(w, *place, objective->title)) return g;
    if (!place->activeInHierarchy()) return std::nullopt;
  }
  if (auto g = nearestReachable({visit}, now)) return g;
  // No way to the place (it is walled in): what it waits on may be a site.
  return openSite();
}

bool Autopilot::replan(double now, const glm::vec3& from) {
  path_.clear();
  next_ = 0;
  if (!goal_) return false;
  auto p = grid_.plan(from, goal_->at, goal_->reach);
  if (!p && freeThePlayer(now, from)) p = grid_.plan(from, goal_->at, goal_->reach);
  if (!p) {
    avoid_.push_back({goal_->object, now + kAvoidSeconds});
    note(now, "no-path", fmt::format("no walkable path to {} any more; trying another", goal_->label), from);
    goal_.reset();
    return false;
  }
  path_ = std::move(*p);
  return true;
}

bool Autopilot::freeThePlayer(double now, const glm::vec3& at) {
  constexpr int kEnclosed = 64;  // fewer reachable cells than this: walled in
  constexpr float kOpenRadius = 1.6f;
  if (grid_.reachable(at, kEnclosed) >= kEnclosed) return false;
  const glm::ivec2 c = grid_.cellOf(at);
  const int r = static_cast<int>(std::ceil(kOpenRadius / grid_.cellSize()));
  for (int dz = -r; dz <= r; ++dz)
    for (int dx = -r; dx <= r; ++dx)
      if (glm::length(glm::vec2(dx, dz)) * grid_.cellSize() <= kOpenRadius) grid_.unblock(c.x + dx, c.y + dz);
  note(now, "stuck", "the grid walls the player in here; opening the cells by it", at);
  return true;
}

void Autopilot::onStuck(double now, const glm::vec3& at) {
  ++stuckTries_;
  const std::string what = goal_ ? goal_->label : std::string("nothing");
  const float left = goal_ ? planar(at, goal_->at) : 0.f;
  if (stuckTries_ <= 2 && goal_) {
    // Block the cell ahead and walk another way round.
    glm::ivec2 c = grid_.cellOf(at);
    if (next_ < path_.size()) c = grid_.cellOf(path_[next_]);
    grid_.block(c.x, c.y);
    note(now, "stuck",
         fmt::format("stuck going for {} at ({:.1f}, {:.1f}), {:.1f} m left: no progress for {:.0f} s; "
                     "marking ({}, {}) blocked and planning around it",
                     what, at.x, at.z, left, kStuckSeconds, c.x, c.y),
         at);
    replan(now, at);
  } else {
    if (goal_) avoid_.push_back({goal_->object, now + kAvoidSeconds});
    note(now, "stuck",
         fmt::format("stuck going for {} at ({:.1f}, {:.1f}), {:.1f} m left, after {} new paths; giving it up for "
                     "{:.0f} s and trying another",
                     what, at.x, at.z, left, stuckTries_ - 1, kAvoidSeconds),
         at);
    goal_.reset();
    stuckTries_ = 0;
  }
  lastProgress_ = now;
  bestDistance_ = 1e9f;
}

void Autopilot::pressMenuEntry(eng::World& w, Finger& finger, double now) {
  const eng::GameObject* offer = goal_->offer.get();
  const auto* b = goal_->building.get() ? goal_->building.get()->getComponent<game::Building>() : nullptr;
  if (!offer || !b || now < nextTap_) return;
  if (menuBusy(*b)) {
    lastProgress_ = now;  // waiting for the work in hand is progress
    return;
  }
  game::ObjectMenuItemUI* entry = menuEntryFor(*b, *offer);
  eng::Button* button = entry ? entry->selfButton.get() : nullptr;
  if (!button || !pressable(w, button)) return;
  note(now, "goal", fmt::format("pressing {} in the menu of {}", offer->name, b->gameObject().name), {});
  tapButton(w, finger, *button);
  nextTap_ = now + kMenuTapSeconds;
  lastProgress_ = now;
}

void Autopilot::act(eng::World& w, Finger& finger, double now) {
  now_ = now;
  // The consent popup first: it holds the game until answered. Looked for
  // a few times a second (a search of the whole scene).
  if (now >= nextPopupLook_) {
    nextPopupLook_ = now + kPopupLookSeconds;
    popupObject_ = nullptr;
    for (auto* popup : w.findObjectsOfType<vorn::PrePermissionPopup>())
      if (popup->answering()) popupObject_ = &popup->gameObject();
  }
  auto* popup = popupObject_.get() ? popupObject_.get()->getComponent<vorn::PrePermissionPopup>() : nullptr;
  if (popup && !popup->answering()) {
    popupObject_ = nullptr;
    popup = nullptr;
  }
  if (popup) {
    eng::Button* button = (consent_ ? popup->_yesButton : popup->_noButton).get();
    release(w, finger);
    if (pressable(w, button)) {
      note(now, "consent", fmt::format("consent popup: tapping \"{}\"", button->gameObject().name), {});
      tapButton(w, finger, *button);
    }
    return;
  }
  if (handleBoard(w, finger, now)) {
    lastProgress_ = now;
    return;
  }
  followBiome(w, now);

  game::MissionSystem* missions = game::Missions::instance();
  game::MissionObjective* objective = missions ? missions->currentObjective() : nullptr;
  if (missions && !objective) {
    if (!finished_) eng::log::info("bot: every objective is done at {:.1f} s", now);
    finished_ = true;
    release(w, finger);
    return;
  }
  game::Player* player = findPlayer();
  if (!player || !objective || !player->userInteractionEnabled || player->isDead()) {
    release(w, finger);
    lastProgress_ = now;
    return;
  }
  const glm::vec3 me = player->transform().position();
  const auto* bag = player->gameObject().getComponent<game::InventorySystem>();
  const int held = heldOf(bag, goal_ && goal_->until ? goal_->until : objective->product);

  if (missions->missionCounter != objectiveSeen_) {
    objectiveSeen_ = missions->missionCounter;
    goal_.reset();
    nextChoice_ = 0.0;
    bestHeld_ = held;
    lookForSites_ = false;
    atGoalSince_ = -1.0;
    note(now, "goal", fmt::format("objective \"{}\"", objective->title), me);
  }
  if (held > bestHeld_) {
    bestHeld_ = held;
    lastProgress_ = now;
    stuckTries_ = 0;
  } else if (held < bestHeld_) {
    bestHeld_ = held;
  }

  // Low on health with enemies about: back off to a healing place.
  if (const game::HealthSystem* h = player->healthSystem.get();
      h && !retreating_ && h->currentHealth > 0.f && h->currentHealth < h->maxHealth * kLowHealth) {
    const game::EffectTrigger* best = nullptr;
    for (const auto* zone : w.findObjectsOfType<game::EffectTrigger>())
      if (!best || planar(me, zone->transform().position()) < planar(me, best->transform().position())) best = zone;
    if (best) {
      retreating_ = true;
      goal_ = Goal{&best->gameObject(),
                   best->transform().position(),
                   1.5f,
                   insideTrigger(best->gameObject(), 1.f, 0.5f),
                   Approach::Retreat,
                   fmt::format("the healing place {} ({:.0f} of {:.0f} health)", best->gameObject().name,
                               h->currentHealth, h->maxHealth)};
      note(now, "goal", fmt::format("retreating to {}", goal_->label), me);
      lastProgress_ = now;
      bestDistance_ = 1e9f;
      if (!replan(now, me)) retreating_ = false;
    }
  }

  // A building switched on or finished stands where the grid has none: a
  // look every few seconds, and a new grid when the set changed.
  if (now >= nextBuildingLook_) {
    nextBuildingLook_ = now + kBuildingLookSeconds;
    int standing = 0;
    for (const game::Building* b : w.findObjectsOfType<game::Building>()) standing += 1 + (b->isBuilt ? 1 : 0);
    if (buildingsSeen_ >= 0 && standing != buildingsSeen_ && regridAt_ < 0.0) regridAt_ = now + kDoorSwingSeconds;
    buildingsSeen_ = standing;
  }
  if (regridAt_ >= 0.0 && now >= regridAt_) {
    // A door that opened took its blocker with it: plan on what stands now.
    regridAt_ = -1.0;
    grid_ = biomeKey_ & 1 ? NavGrid::build(w) : NavGrid::build(w, 1.f, undergroundProbe_);
    (biomeKey_ & 1 ? islandGrid_ : undergroundGrid_) = grid_;
    if (!(biomeKey_ & 1)) noteUnderground();
    path_.clear();
    note(now, "goal", "a door opened or a building went up: the grid is built again", me);
  }

  if (!goalValid(w)) {
    if (goal_ && goal_->approach == Approach::Retreat) retreating_ = false;
    if (const eng::GameObject* o = goal_ ? goal_->object.get() : nullptr)
      if (const auto* door = o->getComponent<game::LockDoor>(); door && door->isBroken() && goal_->opensWay) {
        note(now, "goal", fmt::format("{} is open", o->name), me);
        // Once its leaves have swung and its gate has opened.
        regridAt_ = now + kDoorSwingSeconds;
        nextChoice_ = regridAt_;
      }
    goal_.reset();
    if (openBoardForClaims(w, finger, now)) return;
    if (now < nextChoice_) {
      release(w, finger);
      return;
    }
    goal_ = chooseGoal(w, now);
    nextChoice_ = now + kChoiceSeconds;
    atGoalSince_ = -1.0;
    if (!goal_) {
      const std::string key = objective->title;
      if (lastNoSource_ != key) {
        lastNoSource_ = key;
        note(now, "no-source",
             fmt::format("nothing in reach serves \"{}\" now; waiting for a node to regrow", objective->title), me);
      }
      release(w, finger);
      lastProgress_ = now;
      return;
    }
    lastNoSource_.clear();
    lastProgress_ = now;
    bestDistance_ = 1e9f;
    bestHeld_ = heldOf(bag, goal_->until ? goal_->until : objective->product);
    stuckTries_ = 0;
    if (goal_->approach != Approach::Tap) {
      note(now, "goal", fmt::format("going for {}", goal_->label), me);
      if (!replan(now, me)) return;
    }
  }

  if (goal_->approach == Approach::Tap) {
    release(w, finger);
    eng::GameObject* o = goal_->object.get();
    auto* button = o ? o->getComponent<eng::Button>() : nullptr;
    auto* ui = dynamic_cast<game::MissionSystemUI*>(game::Missions::instanceUI());
    // The objective's button counts once it is highlighted (the arrow points at it).
    const bool highlighted = !ui || (button && ui->isHighlighted(*button));
    if (button && highlighted && now >= nextTap_) {
      if (pressable(w, button)) {
        note(now, "goal", fmt::format("tapping {}", goal_->label), me);
        tapButton(w, finger, *button);
      } else {
        eng::GameObject* top = eng::ui::pointerTarget(w, rectOf(o)->screenRect().center());
        note(now, "stuck",
             fmt::format("{} is covered (by {}) or refuses presses; pressing what the panel offers", goal_->label,
                         top ? top->name : std::string("nothing")),
             me);
        pressPanelButton(w, finger);
      }
      nextTap_ = now + 2.0;
    }
    lastProgress_ = now;
    return;
  }
  // A fight follows the enemy as it moves.
  if (goal_->approach == Approach::Fight) {
    if (const eng::GameObject* e = goal_->object.get(); e && planar(e->transform().position(), goal_->at) > 1.5f) {
      goal_->at = e->transform().position();
      if (!replan(now, me)) return;
    }
  }
  const float distance = planar(me, goal_->at);
  if (distance < bestDistance_ - 0.25f) {
    bestDistance_ = distance;
    lastProgress_ = now;
  }
  // At the goal: stand and let the game act.
  if (distance <= goal_->stand) {
    release(w, finger);
    lastProgress_ = now;
    if (goal_->approach == Approach::Menu) pressMenuEntry(w, finger, now);
    if (goal_->approach == Approach::Trade && now >= nextTap_) {
      eng::GameObject* slot = goal_->offer.get();
      eng::Button* button = nullptr;
      if (auto* p = slot ? slot->getComponent<game::PurchaseItem>() : nullptr) button = buttonOf(p->purchasePanel);
      if (auto* o = slot ? slot->getComponent<game::OrderItem>() : nullptr) button = buttonOf(o->purchasePanel);
      if (pressable(w, button)) {
        note(now, "goal", fmt::format("tapping {} for {}", button->gameObject().name, goal_->label), me);
        tapButton(w, finger, *button);
        nextTap_ = now + kMenuTapSeconds;
      }
    }
    if (goal_->approach == Approach::Visit) {
      if (atGoalSince_ < 0.0) atGoalSince_ = now;
      if (now - atGoalSince_ > kWaitAtGoal && !lookForSites_) {
        lookForSites_ = true;
        goal_.reset();
      } else if (now - atGoalSince_ > kWaitAtGoal * 3) {
        // Still nothing after looking for sites: say so and choose again.
        note(now, "stuck", fmt::format("standing at {} changes nothing; choosing again", goal_->label), me);
        goal_.reset();
        atGoalSince_ = -1.0;
      }
    }
    return;
  }
  if (now - lastProgress_ > kStuckSeconds) {
    onStuck(now, me);
    release(w, finger);
    return;
  }
  const bool pathDone = next_ >= path_.size();
  if (pathDone || distance <= goal_->reach + 0.3f) {
    // The last metres straight at it (into the water for a fishing spot).
    steer(w, finger, glm::vec2(goal_->at.x - me.x, goal_->at.z - me.z));
    return;
  }
  // Passing a waypoint is progress too: a path may lead away from the goal
  // to get round something. The waypoint nearest the player among the next
  // few is passed when the player is by it (the steering cuts corners, so it
  // seldom steps on one).
  {
    std::size_t nearest = next_;
    float nearestDistance = 1e9f;
    for (std::size_t k = next_; k < path_.size() && k <= next_ + kLookAhead; ++k)
      if (const float d = planar(me, path_[k]); d < nearestDistance) {
        nearestDistance = d;
        nearest = k;
      }
    if (nearestDistance < kWaypointReach * 2.f) {
      next_ = nearest + 1;
      lastProgress_ = now;
    }
  }
  if (next_ >= path_.size()) {
    steer(w, finger, glm::vec2(goal_->at.x - me.x, goal_->at.z - me.z));
    return;
  }
  std::size_t aim = next_;
  for (std::size_t j = std::min(path_.size() - 1, next_ + kLookAhead); j > next_; --j)
    if (grid_.clearLine(me, path_[j])) {
      aim = j;
      break;
    }
  if (aim >= path_.size()) aim = path_.size() - 1;
  steer(w, finger, glm::vec2(path_[aim].x - me.x, path_[aim].z - me.z));
}

}  // namespace bot
