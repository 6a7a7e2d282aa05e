#pragma once
// What a front end hands the world from outside its frames, told to whoever
// listens: the pointer, keys and stick it feeds to the input, and the
// window's own doings that reach the game (time held while the window is
// away or paused, the application pause and focus, the scene's pause menu
// opened by a key, the camera zoomed by the wheel or a pinch). A recorder
// sets the sink, so a person's window session can be played again without
// the window. Nothing is kept here; without a sink a note is dropped.
//
//   world.service<eng::InputJournal>().setSink([&](const eng::FedInput& e) { tape.push_back(e); });
#include <functional>

#include <glm/vec2.hpp>

#include "engine/world.h"

namespace eng {

struct FedInput {
  enum class Kind : char {
    Down,        // pointer pressed at `at` (screen pixels, y up)
    Move,        // pointer dragged to `at`
    Up,          // pointer lifted at `at`; a button pressed and lifted on is clicked
    Key,         // `key` (eng::Key) down or up (`on`)
    Stick,       // gamepad stick at `at`
    ReleaseAll,  // every key and the pointer lifted, the stick centred
    Halt,        // game time held (`on`) or given back at the scale it had
    Pause,       // OnApplicationPause(`on`)
    Focus,       // OnApplicationFocus(`on`)
    Menu,        // the scene's pause menu toggled
    Zoom,        // the main camera zoomed by `value`
  };
  Kind kind = Kind::Down;
  glm::vec2 at{0.f};
  int key = 0;
  bool on = false;
  float value = 0.f;
};

class InputJournal : public WorldService {
 public:
  explicit InputJournal(World&) {}
  void setSink(std::function<void(const FedInput&)> sink) { sink_ = std::move(sink); }
  void note(const FedInput& e) const {
    if (sink_) sink_(e);
  }

  // Notes `e` when the world has a journal; makes none.
  static void noteIn(World& w, const FedInput& e) {
    if (const InputJournal* j = w.findService<InputJournal>()) j->note(e);
  }

 private:
  std::function<void(const FedInput&)> sink_;
};

}  // namespace eng
