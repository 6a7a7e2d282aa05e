#pragma once
// The one way the autopilot and a replay touch the game: the input a person
// gives, fed to the engine's input and, for presses, to the interface's hit
// test, exactly as the window's front end does. Every event can be appended
// to a tape frame, so what the finger did can be played again.
//
//   bot::Finger finger;
//   finger.down(w, {540, 400});   // a press where the joystick takes it
//   finger.move(w, {540, 560});   // drag: the joystick steers up the screen
//   finger.up(w, {540, 560});     // lift
//   finger.tap(w, button->screenRect().center());  // a button, through the hit test
#include <vector>

#include <glm/vec2.hpp>

#include "bot/tape.h"

namespace eng {
class World;
}

namespace bot {

class Finger {
 public:
  // Events go to `record` too while it is set.
  void setRecord(std::vector<InputEvent>* record) { record_ = record; }

  void down(eng::World& w, glm::vec2 at);
  void move(eng::World& w, glm::vec2 at);
  // Lifts the finger; when the press and the lift reach the same button
  // through the hit test, that button is clicked (as a tap on a screen).
  void up(eng::World& w, glm::vec2 at);
  void tap(eng::World& w, glm::vec2 at) {
    down(w, at);
    up(w, at);
  }
  void key(eng::World& w, int key, bool down);
  void stick(eng::World& w, glm::vec2 axes);

  // Feeds a recorded event (replay) the way it was fed first: the
  // window's own events too (a halt of game time, the application's pause
  // and focus, the pause menu, a zoom, the screen size).
  void apply(eng::World& w, const InputEvent& e);

  bool held() const { return held_; }
  glm::vec2 position() const { return at_; }

 private:
  std::vector<InputEvent>* record_ = nullptr;
  bool held_ = false;
  glm::vec2 at_{0.f};
  glm::vec2 pressedAt_{0.f};
  float heldScale_ = 1.f;  // the time scale a halt took away
};

}  // namespace bot
