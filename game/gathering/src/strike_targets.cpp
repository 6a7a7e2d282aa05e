// The player's strike targets that gathering adds: the trees and rocks,
// then what gives way under a hit: breakables and locks (one target), chests
// and crates. The rows take their place in the strike by their order keys.
#include "gathering/breakable.h"
#include "gathering/interactable.h"
#include "player/player.h"
#include "player/player_actions.h"

namespace game {
namespace {

// A volume's breakable or, failing that, its lock, each struck once
// however many of its volumes the scan found.
void strikeBreakables(const std::vector<eng::Collider*>& found) {
  std::vector<eng::Component*> seen;
  for (eng::Collider* volume : found) {
    if (!volume) continue;
    eng::GameObject& o = volume->gameObject();
    eng::Component* target = o.getComponentInParent<Breakable>();
    if (!target) target = dynamic_cast<eng::Component*>(o.getComponentInParent<IBreakableLock>());
    if (!target || std::find(seen.begin(), seen.end(), target) != seen.end()) continue;
    seen.push_back(target);
    if (auto* b = dynamic_cast<Breakable*>(target)) {
      if (b->is2To1)
        b->Break2To1();
      else
        b->Break1();
    } else if (auto* lock = dynamic_cast<IBreakableLock*>(target)) {
      lock->BreakLock();
    }
  }
}

const bool kGatheringTargets = [] {
  StrikeTargets::add(
      "nodes", StrikeOrder::kNodes, [](const Player& p) { return p.ScanForItems(); },
      [](Player& p, const std::vector<eng::Collider*>& found) {
        forEachDistinct<InteractableBase>(found, [&p](InteractableBase& node) { node.interact(&p.gameObject()); });
      });
  StrikeTargets::add(
      "breakables", StrikeOrder::kBreakables, [](const Player& p) { return p.ScanForBreakables(); },
      [](Player&, const std::vector<eng::Collider*>& found) { strikeBreakables(found); });
  StrikeTargets::add(
      "chests", StrikeOrder::kChests, [](const Player& p) { return p.ScanForChests(); },
      [](Player& p, const std::vector<eng::Collider*>& found) {
        forEachDistinct<Chest>(found, [&p](Chest& c) { c.interact(&p.gameObject()); });
      });
  StrikeTargets::add(
      "crates", StrikeOrder::kCrates, [](const Player& p) { return p.ScanForCrates(); },
      [](Player& p, const std::vector<eng::Collider*>& found) {
        forEachDistinct<Crate>(found, [&p](Crate& c) { c.interact(&p.gameObject()); });
      });
  return true;
}();

}  // namespace
}  // namespace game
