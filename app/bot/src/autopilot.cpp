#include "bot/autopilot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "bot/finger.h"
#include "core/tool_user.h"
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
#include "player/fishing_spot.h"
#include "player/player.h"
#include "progress/mission_system.h"
#include "sdk/pre_permission_popup.h"

namespace bot {
namespace {

constexpr double kStuckSeconds = 8.0;   // no progress for this long is stuck
constexpr double kAvoidSeconds = 90.0;  // a source given up on is left alone this long
constexpr double kChoiceSeconds = 0.5;  // how often an idle autopilot looks for a goal again
constexpr float kWaypointReach = 0.6f;  // a waypoint closer than this is passed
constexpr std::size_t kLookAhead = 10;  // waypoints ahead that a straight line may skip to
constexpr float kSteerPixels = 2.f;     // drag changes smaller than this are not fed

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
  return r > 0.f ? std::max(0.2f, r * factor) : fallback;
}

}  // namespace

void Autopilot::start(eng::World& w) {
  grid_ = NavGrid::build(w);
  int walkable = 0;
  for (int z = 0; z < grid_.depth(); ++z)
    for (int x = 0; x < grid_.width(); ++x) walkable += grid_.walkable(x, z);
  eng::log::info("bot: navigation grid {} x {} cells of {:g} m, {} walkable", grid_.width(), grid_.depth(),
                 grid_.cellSize(), walkable);
}

void Autopilot::note(double now, const std::string& kind, const std::string& text, glm::vec3 at) {
  events_.push_back({now, kind, text, at});
  if (kind == "goal")
    eng::log::info("bot: {}", text);
  else
    eng::log::warn("bot: {}", text);
}

void Autopilot::release(eng::World& w, Finger& finger) {
  if (finger.held()) finger.up(w, finger.position());
  stickDir_ = glm::vec2(0.f);
}

void Autopilot::steer(eng::World& w, Finger& finger, glm::vec2 worldDir) {
  eng::Joystick* stick = w.findObjectOfType<eng::Joystick>();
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
    const glm::vec2 screen = eng::ui::screenSize(w);
    fingerOrigin_ = stick->restPosition * screen;
    // Press where no interface element takes the finger.
    for (float y = stick->restPosition.y; y < 0.6f && eng::ui::pointerTarget(w, fingerOrigin_); y += 0.05f)
      fingerOrigin_ = glm::vec2(stick->restPosition.x, y) * screen;
    if (eng::ui::pointerTarget(w, fingerOrigin_)) {
      // A panel covers the joystick's area: deal with it as a player would.
      pressPanelButton(w, finger);
      return;
    }
    finger.down(w, fingerOrigin_);
    stickDir_ = glm::vec2(0.f);
  }
  const glm::vec2 to = fingerOrigin_ + d * stick->radius * 0.95f;
  if (glm::length(to - finger.position()) >= kSteerPixels) finger.move(w, to);
  stickDir_ = d;
}

bool Autopilot::pressPanelButton(eng::World& w, Finger& finger) {
  // What a player presses on a panel in the way, best first: the button a
  // tutorial points at (claim, show), then the way out.
  static const char* const kOrder[] = {"Claim", "Show", "Start", "Yes", "Ok", "OK", "Continue", "Close", "Back"};
  eng::Button* best = nullptr;
  int bestRank = 1000;
  for (eng::Button* b : w.findObjectsOfType<eng::Button>()) {
    auto* rect = b->gameObject().getComponent<eng::RectTransform>();
    if (!rect || eng::ui::hitTest(w, rect->screenRect().center()) != b) continue;
    const std::string& name = b->gameObject().name;
    for (int i = 0; i < static_cast<int>(std::size(kOrder)); ++i)
      if (name.find(kOrder[i]) != std::string::npos && i < bestRank) {
        bestRank = i;
        best = b;
      }
  }
  if (!best) {
    return false;
  }
  eng::log::info("bot: a panel is in the way; tapping {}", best->gameObject().name);
  finger.tap(w, best->gameObject().getComponent<eng::RectTransform>()->screenRect().center());
  return true;
}

bool Autopilot::goalValid(eng::World& w) const {
  (void)w;
  if (!goal_) return false;
  const eng::GameObject* o = goal_->object.get();
  if (!o || !o->activeInHierarchy()) return false;
  if (goal_->approach == Approach::Gather) {
    if (const auto* node = o->getComponent<game::ResourceNode>()) return !node->isEmpty();
    if (const auto* item = o->getComponent<game::ConsumableItem>()) {
      const auto* slot = firstSlot(item->inventorySystem.get());
      return slot && slot->amount > 0;
    }
  }
  if (goal_->approach == Approach::Enter)
    if (const auto* spot = o->getComponent<game::FishingSpot>()) return spot->hasFish() && spot->enabled();
  return true;
}

std::optional<Autopilot::Goal> Autopilot::chooseGoal(eng::World& w, double now) {
  game::MissionSystem* missions = game::Missions::instance();
  game::MissionObjective* objective = missions ? missions->currentObjective() : nullptr;
  game::Player* player = game::Player::find();
  if (!objective || !player) return std::nullopt;
  const glm::vec3 me = player->transform().position();
  auto avoided = [&](const eng::GameObject* o) {
    for (const auto& [ref, until] : avoid_)
      if (ref.get() == o && until > now) return true;
    return false;
  };

  std::vector<Goal> options;
  const game::InventoryItem* want = objective->product;
  if (!objective->relatedObject.get() && want) {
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
      options.push_back({&node->gameObject(), node->transform().position(), 2.2f,
                         insideTrigger(node->gameObject(), 0.8f), Approach::Gather,
                         fmt::format("{} at {}", itemName(want), node->gameObject().name)});
    }
    for (auto* item : w.findObjectsOfType<game::ConsumableItem>()) {
      const auto* slot = firstSlot(item->inventorySystem.get());
      if (!slot || slot->item != want || slot->amount <= 0 || avoided(&item->gameObject())) continue;
      options.push_back({&item->gameObject(), item->transform().position(), 1.5f,
                         insideTrigger(item->gameObject(), 0.3f), Approach::Gather,
                         fmt::format("{} at {}", itemName(want), item->gameObject().name)});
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
  } else if (eng::GameObject* target = objective->relatedObject.get()) {
    if (target->getComponent<eng::RectTransform>()) {
      // An interface element (a button of the screen): pressed, not walked to.
      if (target->getComponent<eng::Button>())
        return Goal{target,        {},
                    0.f,           0.f,
                    Approach::Tap, fmt::format("the button {} for \"{}\"", target->name, objective->title)};
    } else if (!avoided(target)) {
      // Walk to where the guiding arrow points (the objective's object may be
      // a marker somewhere else, a gate, a camp).
      const eng::GameObject* place = objective->cameraTarget.get() ? objective->cameraTarget.get() : target;
      options.push_back({place, place->transform().position(), 2.2f, insideTrigger(*place, 0.9f), Approach::Visit,
                         fmt::format("{} for \"{}\"", place->name, objective->title)});
    }
  }
  if (options.empty()) return std::nullopt;
  // The nearest few by air, then the shortest walk among them.
  std::sort(options.begin(), options.end(),
            [&](const Goal& a, const Goal& b) { return planar(a.at, me) < planar(b.at, me); });
  options.resize(std::min<std::size_t>(options.size(), 4));
  std::optional<Goal> best;
  std::size_t bestLength = static_cast<std::size_t>(-1);
  for (const Goal& g : options) {
    auto p = grid_.plan(me, g.at, g.reach);
    if (!p) continue;
    if (p->size() < bestLength) {
      bestLength = p->size();
      best = g;
    }
  }
  if (!best) {
    for (const Goal& g : options) avoid_.push_back({g.object, now + kAvoidSeconds});
    note(now, "no-path",
         fmt::format("no walkable path to {} (nor to {} other sources); trying others later", options.front().label,
                     options.size() - 1),
         me);
  }
  return best;
}

bool Autopilot::replan(double now, const glm::vec3& from) {
  path_.clear();
  next_ = 0;
  if (!goal_) return false;
  auto p = grid_.plan(from, goal_->at, goal_->reach);
  if (!p) {
    avoid_.push_back({goal_->object, now + kAvoidSeconds});
    note(now, "no-path", fmt::format("no walkable path to {} any more; trying another", goal_->label), from);
    goal_.reset();
    return false;
  }
  path_ = std::move(*p);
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

void Autopilot::act(eng::World& w, Finger& finger, double now) {
  // The consent popup first: it holds the game until answered.
  for (auto* popup : w.findObjectsOfType<vorn::PrePermissionPopup>()) {
    if (!popup->answering()) continue;
    eng::Button* button = (consent_ ? popup->_yesButton : popup->_noButton).get();
    auto* rect = button ? button->gameObject().getComponent<eng::RectTransform>() : nullptr;
    release(w, finger);
    if (!rect) return;
    const glm::vec2 at = rect->screenRect().center();
    if (eng::ui::hitTest(w, at) == button) {
      note(now, "consent", fmt::format("consent popup: tapping \"{}\"", button->gameObject().name), {});
      finger.tap(w, at);
    }
    return;
  }

  game::MissionSystem* missions = game::Missions::instance();
  game::MissionObjective* objective = missions ? missions->currentObjective() : nullptr;
  if (missions && !objective) {
    if (!finished_) eng::log::info("bot: every objective is done at {:.1f} s", now);
    finished_ = true;
    release(w, finger);
    return;
  }
  game::Player* player = game::Player::find();
  if (!player || !objective || !player->userInteractionEnabled || player->isDead()) {
    release(w, finger);
    lastProgress_ = now;
    return;
  }
  const glm::vec3 me = player->transform().position();
  const auto* bag = player->gameObject().getComponent<game::InventorySystem>();
  const int held = heldOf(bag, objective->product);

  if (missions->missionCounter != objectiveSeen_) {
    objectiveSeen_ = missions->missionCounter;
    goal_.reset();
    nextChoice_ = 0.0;
    bestHeld_ = held;
    note(now, "goal", fmt::format("objective \"{}\"", objective->title), me);
  }
  if (held > bestHeld_) {
    bestHeld_ = held;
    lastProgress_ = now;
    stuckTries_ = 0;
  } else if (held < bestHeld_) {
    bestHeld_ = held;
  }

  if (!goalValid(w)) {
    goal_.reset();
    if (now < nextChoice_) {
      release(w, finger);
      return;
    }
    goal_ = chooseGoal(w, now);
    nextChoice_ = now + kChoiceSeconds;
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
    stuckTries_ = 0;
    if (goal_->approach != Approach::Tap && !replan(now, me)) return;
  }

  if (goal_->approach == Approach::Tap) {
    release(w, finger);
    eng::GameObject* o = goal_->object.get();
    auto* rect = o ? o->getComponent<eng::RectTransform>() : nullptr;
    if (rect && now >= nextTap_) {
      const glm::vec2 at = rect->screenRect().center();
      if (eng::ui::hitTest(w, at) == o->getComponent<eng::Button>()) {
        note(now, "goal", fmt::format("tapping {}", goal_->label), me);
        finger.tap(w, at);
      } else {
        eng::GameObject* top = eng::ui::pointerTarget(w, at);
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
  const float distance = planar(me, goal_->at);
  if (distance < bestDistance_ - 0.25f) {
    bestDistance_ = distance;
    lastProgress_ = now;
  }
  if (now - lastProgress_ > kStuckSeconds) {
    onStuck(now, me);
    release(w, finger);
    return;
  }

  // At the goal: stand and let the game act; nudge toward it now and then
  // when nothing comes.
  if (distance <= goal_->stand) {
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
  // to get round something.
  // The waypoint nearest the player among the next few is passed when the
  // player is by it (the steering cuts corners, so it seldom steps on one).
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
