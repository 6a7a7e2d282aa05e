#pragma once
// The player's open lists: how it reacts to the tags of the volumes it meets,
// and what its strike (Player::Hit) scans for. Features elsewhere add their
// rows from a static initialiser in their own source:
//
//   const bool kMerchantRows = [] {
//     game::PlayerReactions::add(game::TriggerPhase::Enter, "MerchantStand",
//                                game::ReactionOrder::kEnterMerchantStand,
//                                [](game::Player& p, const eng::TriggerInfo& t) { ... });
//     return true;
//   }();
//
// Rows are kept sorted by their order key (rows with the same key keep the
// order they were added in). A report's tag is tested against the rows of its
// phase in that order and only the first match acts. The strike walks its
// rows in order; the first row whose scan finds at least one volume acts on
// every volume found and ends the strike.
//
// The order keys below are the places the game gives each row; a new row
// takes the key of its place, so the order holds whatever the order of the
// static initialisers.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/physics.h"

namespace game {

class Player;

enum class TriggerPhase { Enter = 0, Stay = 1, Exit = 2 };

namespace ReactionOrder {
// On enter.
inline constexpr int kEnterADObject = 100;
inline constexpr int kEnterMerchantStand = 200;
inline constexpr int kEnterOrderBoard = 300;
inline constexpr int kEnterMerchantChest = 400;
inline constexpr int kEnterOceanSound = 500;
// While inside.
inline constexpr int kStayTree = 100;
inline constexpr int kStayMine = 200;
inline constexpr int kStayAttack = 300;  // "Enemy", "Breakable", "Container"
// On leave.
inline constexpr int kExitTree = 100;
inline constexpr int kExitMine = 200;
inline constexpr int kExitAttack = 300;  // "Enemy", "Breakable"
inline constexpr int kExitADObject = 400;
inline constexpr int kExitMerchantStand = 500;
inline constexpr int kExitOrderBoard = 600;
inline constexpr int kExitMerchantChest = 700;
inline constexpr int kExitOceanSound = 800;
}  // namespace ReactionOrder

class PlayerReactions {
 public:
  using Action = std::function<void(Player&, const eng::TriggerInfo&)>;
  struct Row {
    std::string tag;
    int order = 0;
    Action act;
  };
  static void add(TriggerPhase phase, std::string tag, int order, Action act);
  static const std::vector<Row>& rows(TriggerPhase phase);
  // Runs the first row of the phase whose tag the report carries; false when
  // none matches.
  static bool dispatch(TriggerPhase phase, Player& player, const eng::TriggerInfo& report);
};

namespace StrikeOrder {
inline constexpr int kEnemies = 100;
inline constexpr int kNodes = 200;
inline constexpr int kBreakables = 300;  // breakables and door locks
inline constexpr int kChests = 400;
inline constexpr int kCrates = 500;
}  // namespace StrikeOrder

class StrikeTargets {
 public:
  // The volumes a row acts on (one of the Player's Scan operations).
  using Scan = std::function<std::vector<eng::Collider*>(const Player&)>;
  // The reaction to the volumes found (never empty). A row skips volumes
  // without its component, and strikes a component reached through several
  // of its volumes once (forEachDistinct).
  using Strike = std::function<void(Player&, const std::vector<eng::Collider*>&)>;
  struct Row {
    std::string name;  // for log lines and tests
    int order = 0;
    Scan scan;
    Strike strike;
  };
  static void add(std::string name, int order, Scan scan, Strike strike);
  static const std::vector<Row>& rows();
  // The strike: returns the name of the row that acted, or empty.
  static std::string strike(Player& player);
};

// Calls fn once for each distinct T found on the volumes' objects or their
// parents, in the order of the volumes.
template <class T, class Fn>
void forEachDistinct(const std::vector<eng::Collider*>& volumes, Fn&& fn) {
  std::vector<T*> seen;
  for (eng::Collider* volume : volumes) {
    if (!volume) continue;
    T* target = volume->gameObject().template getComponentInParent<T>();
    if (!target || std::find(seen.begin(), seen.end(), target) != seen.end()) continue;
    seen.push_back(target);
    fn(*target);
  }
}

}  // namespace game
