#pragma once
// The autopilot: plays the loaded world by reading it, as a person reading
// the screen would, and touches it only through a Finger (the joystick drag
// and button taps through the hit test).
//
// Each frame it answers the consent popup when it is open, deals with the
// quest board while it is open (the tutorial's highlighted button, the
// claims, then the close button), reads the current mission objective and
// picks what serves it:
// - an item: a tree, a rock, a bush, a fishing spot yielding it (the pickaxe
//   first when only rocks yield it and the player has none), else a recipe
//   of a built building's menu that makes it, its own cost gathered first;
// - a construction site: what it still lacks is gathered, then the player
//   stands on its build area until it is paid;
// - a research or a craft: its entry in the building's menu, pressed;
// - an enemy or a camp: the closest living enemy, walked into until it
//   falls, with a retreat to a healing place when health runs low;
// - a highlighted button: pressed;
// - anything else: the place the guiding arrow points at. Standing there
//   with nothing happening, it looks for a construction site that is open
//   and builds it (a gate someone waits behind).
// It plans a path on the navigation grid and drags the joystick along it.
// Standing by a node lets the game gather on its own; the autopilot waits
// there while the item grows. When the quest button shows claimable quests
// it opens the board and claims them.
//
// When nothing moves it closer for a while it is stuck: it logs what it was
// doing and where, and tries another way (the cell ahead blocked and a new
// path, then another node for a while). Every such event is kept for the
// report.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "bot/nav_grid.h"
#include "engine/handle.h"

namespace eng {
class World;
class GameObject;
}  // namespace eng

namespace game {
class Building;
class InventoryItem;
class Player;
}  // namespace game

namespace bot {

class Finger;

// The current world's player, as game::Player::find() gives it, but kept
// between calls while it stays that world's active "Player": the bot asks
// for it many times a frame, and the lookup by name walks the whole scene.
game::Player* findPlayer();

struct BotEvent {
  double time = 0.0;
  std::string kind;  // "stuck", "no-path", "no-source", "consent", "goal"
  std::string text;
  glm::vec3 at{0.f};
};

class Autopilot {
 public:
  // An item the player must hold more of.
  struct Need {
    const game::InventoryItem* item = nullptr;
    int amount = 0;  // to hold in all
  };

  // `consent`: the answer it gives the consent popup.
  explicit Autopilot(bool consent = true) : consent_(consent) {}

  // The scene is loaded: builds the navigation grid.
  void start(eng::World& w);
  // Decides and feeds this frame's input; `now` is the run's simulated time.
  void act(eng::World& w, Finger& finger, double now);
  // Every objective of the mission list is done.
  bool finished() const { return finished_; }

  const NavGrid& grid() const { return grid_; }
  // The island's grid, and the underground's (empty until a doorway led
  // there); both cover the same cells.
  const NavGrid& islandGrid() const { return islandGrid_; }
  const NavGrid& undergroundGrid() const { return undergroundGrid_; }
  // Whether a cell was walkable on any underground grid of the run (the
  // mineshaft's, the dungeon's), by the island grid's cell index; empty
  // until a doorway led below.
  const std::vector<bool>& undergroundWalkable() const { return undergroundSeen_; }
  const std::vector<BotEvent>& events() const { return events_; }
  const std::string& goalLabel() const { return goal_ ? goal_->label : none_; }

 private:
  enum class Approach { Gather, Enter, Visit, Tap, Build, Menu, Fight, Retreat, Trade };
  struct Goal {
    Goal() = default;
    Goal(eng::ObjRef o, glm::vec3 p, float r, float s, Approach a, std::string l)
        : object(o), at(p), reach(r), stand(s), approach(a), label(std::move(l)) {}
    eng::ObjRef object;
    glm::vec3 at{0.f};
    float reach = 1.5f;  // plan to within this of `at`, then approach
    float stand = 1.2f;  // close enough to stop and let the game act
    Approach approach = Approach::Gather;
    std::string label;
    // A gather for something else (a site's or a recipe's cost): done once
    // the player holds this much of the item.
    const game::InventoryItem* until = nullptr;
    int untilAmount = 0;
    // Menu: the entry's offer (a recipe or research, or an upgrade) and the
    // building whose menu shows it. Trade: the slot whose button buys.
    eng::ObjRef offer;
    eng::ObjRef building;
    // A locked door knocked open to get on to a place no path reached: the
    // grid is built again once it is open.
    bool opensWay = false;
  };

  void note(double now, const std::string& kind, const std::string& text, glm::vec3 at);
  std::optional<Goal> chooseGoal(eng::World& w, double now);
  // A goal that gets the player `need` (gathering, or a recipe whose own cost
  // is gathered first); none when nothing yields the item now.
  std::optional<Goal> acquire(eng::World& w, double now, const Need& need, int depth = 0);
  // The cheapest of the options by walk; none when no path reaches any.
  std::optional<Goal> nearestReachable(std::vector<Goal> options, double now);
  // A goal for a construction site: the first thing it lacks that the player
  // does not hold, or standing on its build area.
  std::optional<Goal> buildSite(eng::World& w, double now, game::Building& site);
  // A goal for a menu entry's offer: its cost first, then the building.
  // `crafts`: how many crafts of a recipe are wanted (their cost is gathered
  // first).
  std::optional<Goal> useMenu(eng::World& w, double now, eng::GameObject& offer, const std::string& why,
                              int crafts = 1);
  std::optional<Goal> fight(eng::World& w, double now);
  // A goal for the merchant's purchases or the order board: an offer the
  // player can pay, at the volume that shows its panel; else the cost of
  // the cheapest offer.
  std::optional<Goal> trade(eng::World& w, double now, eng::GameObject& panel);
  // The stay at the stand or the board that shows `panel`, to press the
  // offer in `slot`; none while the panel has nowhere to be shown.
  std::optional<Goal> tradeGoal(eng::World& w, eng::GameObject& panel, eng::GameObject& slot,
                                const game::InventoryItem* cost, int amount);
  // An offer of `panel` that gives `want`: bought when it can be paid, else
  // its price acquired first.
  std::optional<Goal> buyFrom(eng::World& w, double now, eng::GameObject& panel, const game::InventoryItem* want,
                              int depth);
  bool goalValid(eng::World& w) const;
  // The quest board while it is open; true when it took this frame.
  bool handleBoard(eng::World& w, Finger& finger, double now);
  // Opens the board when the quest button shows claimable quests.
  bool openBoardForClaims(eng::World& w, Finger& finger, double now);
  // Presses the goal's menu entry when the menu shows it; true when it
  // pressed or the menu is busy with it.
  void pressMenuEntry(eng::World& w, Finger& finger, double now);
  void steer(eng::World& w, Finger& finger, glm::vec2 worldDir);
  void release(eng::World& w, Finger& finger);
  // Taps the button a panel in the way offers (see the source); false when
  // none can be pressed.
  bool pressPanelButton(eng::World& w, Finger& finger, const eng::GameObject* cover = nullptr);
  bool replan(double now, const glm::vec3& from);
  // When the grid walls the player in (it walked where a closed door's
  // blocker or a wall stood on the grid), the blocked cells by it are opened:
  // it got there, so it can get out. True when some were.
  bool freeThePlayer(double now, const glm::vec3& at);
  void onStuck(double now, const glm::vec3& at);

  // The grid of the place the player is in: the island's, built at load,
  // or the underground's, built when a doorway switches to it (its floors
  // exist only then, under the mountain).
  void followBiome(eng::World& w, double now);
  // When no path reaches `place`: a doorway that leads on toward it, or a
  // locked door in the way; none when there is neither.
  std::optional<Goal> wayToward(eng::World& w, const eng::GameObject& place, const std::string& why);

  bool consent_;
  NavGrid grid_;
  NavGrid islandGrid_;
  NavGrid undergroundGrid_;
  std::vector<bool> undergroundSeen_;
  void noteUnderground();
  int biomeKey_ = -1;             // which biome roots were on when grid_ was chosen
  float undergroundProbe_ = 0.f;  // the height the underground's grid was probed from
  double regridAt_ = -1.0;        // when to build the grid again (a door opened, a building went up)
  double nextBuildingLook_ = 0.0;
  int buildingsSeen_ = -1;  // the buildings switched on, plus those built
  bool finished_ = false;
  std::vector<BotEvent> events_;
  std::string none_;

  std::optional<Goal> goal_;
  std::vector<glm::vec3> path_;
  std::size_t next_ = 0;
  int objectiveSeen_ = -1;
  double nextChoice_ = 0.0;
  double lastProgress_ = 0.0;
  float bestDistance_ = 1e9f;
  int bestHeld_ = 0;
  int stuckTries_ = 0;
  glm::vec2 stickDir_{0.f};
  glm::vec2 fingerOrigin_{0.f};
  std::vector<std::pair<eng::ObjRef, double>> avoid_;  // sources given up on, until a time
  std::string lastNoSource_;
  double nextTap_ = 0.0;
  double nextBoard_ = 0.0;       // when the board may be opened for claims again
  double boardOpenedAt_ = -1.0;  // when the open board was first seen
  double atGoalSince_ = -1.0;    // standing at a Visit goal since
  bool lookForSites_ = false;    // the Visit goal waits on something to be built
  bool retreating_ = false;
  double now_ = 0.0;  // the time act() was called with
  // Found once and kept while they last: scene-wide searches are dear.
  eng::ObjRef stickObject_;
  eng::ObjRef popupObject_;
  double nextPopupLook_ = 0.0;
  double nextPanelLook_ = 0.0;
  eng::ObjRef coverSeen_;  // the last panel over the joystick that was logged
};

}  // namespace bot
