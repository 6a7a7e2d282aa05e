#pragma once
// The autopilot: plays the loaded world by reading it, as a person reading
// the screen would, and touches it only through a Finger (the joystick drag
// and button taps through the hit test).
//
// Each frame it answers the consent popup when it is open, reads the current
// mission objective, picks what serves it (a tree, a rock, a bush, a fishing
// spot that yields the item the objective wants; the pickaxe first when only
// rocks yield it and the player has none; the objective's own object
// otherwise), plans a path on the navigation grid and drags the joystick
// along it. Standing by a node lets the game gather on its own; the
// autopilot waits there while the objective's item grows.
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

namespace bot {

class Finger;

struct BotEvent {
  double time = 0.0;
  std::string kind;  // "stuck", "no-path", "no-source", "consent", "goal"
  std::string text;
  glm::vec3 at{0.f};
};

class Autopilot {
 public:
  // `consent`: the answer it gives the consent popup.
  explicit Autopilot(bool consent = true) : consent_(consent) {}

  // The scene is loaded: builds the navigation grid.
  void start(eng::World& w);
  // Decides and feeds this frame's input; `now` is the run's simulated time.
  void act(eng::World& w, Finger& finger, double now);
  // Every objective of the mission list is done.
  bool finished() const { return finished_; }

  const NavGrid& grid() const { return grid_; }
  const std::vector<BotEvent>& events() const { return events_; }
  const std::string& goalLabel() const { return goal_ ? goal_->label : none_; }

 private:
  enum class Approach { Gather, Enter, Visit, Tap };
  struct Goal {
    eng::ObjRef object;
    glm::vec3 at{0.f};
    float reach = 1.5f;  // plan to within this of `at`, then approach
    float stand = 1.2f;  // close enough to stop and let the game act
    Approach approach = Approach::Gather;
    std::string label;
  };

  void note(double now, const std::string& kind, const std::string& text, glm::vec3 at);
  std::optional<Goal> chooseGoal(eng::World& w, double now);
  bool goalValid(eng::World& w) const;
  void steer(eng::World& w, Finger& finger, glm::vec2 worldDir);
  void release(eng::World& w, Finger& finger);
  // Taps the button a panel in the way offers (see the source); false when
  // none can be pressed.
  bool pressPanelButton(eng::World& w, Finger& finger);
  bool replan(double now, const glm::vec3& from);
  void onStuck(double now, const glm::vec3& at);

  bool consent_;
  NavGrid grid_;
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
};

}  // namespace bot
