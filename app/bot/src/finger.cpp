/*
 * Turns input events into calls on the engine's input, UI, clock, camera and world. The helpers
 * down, move, up, key and stick only build an event and hand it to apply, so whatever record_
 * points to receives their events too, in the order they were made. held_, at_ and pressedAt_
 * carry the pointer's state from one event to the next.
 */
#include "bot/finger.h"

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/pause_hook.h"
#include "engine/time.h"
#include "engine/ui/screen.h"
#include "engine/world.h"

namespace bot {

void Finger::apply(eng::World& w, const InputEvent& e) {
  if (record_) record_->push_back(e);
  eng::Input& in = w.service<eng::Input>();
  switch (e.kind) {
    case InputEvent::Kind::Down:
      held_ = true;
      at_ = pressedAt_ = e.at;
      in.pointerDown(e.at);
      break;
    case InputEvent::Kind::Move:
      at_ = e.at;
      in.pointerMove(e.at);
      break;
    case InputEvent::Kind::Up: {
      held_ = false;
      at_ = e.at;
      in.pointerUp(e.at);
      // A click needs press and release over the same button. Moves leave pressedAt_ alone, so
      // pressing on one button and lifting over another gives two different hits and no click; a
      // press on empty space gives null and is ruled out first.
      eng::Button* pressed = eng::ui::hitTest(w, pressedAt_);
      if (pressed && eng::ui::hitTest(w, e.at) == pressed) eng::ui::click(w, e.at);
      break;
    }
    case InputEvent::Kind::Key:
      // The key travels as a plain int, so its range is checked before the cast; a number outside
      // the enum has no effect, though it has already been recorded.
      if (e.key >= 0 && e.key < static_cast<int>(eng::Key::Count)) in.setKey(static_cast<eng::Key>(e.key), e.down);
      break;
    case InputEvent::Kind::Stick: in.setGamepadStick(e.at); break;
    case InputEvent::Kind::ReleaseAll:
      held_ = false;
      in.releaseAll();
      break;
    case InputEvent::Kind::Halt:
      // As the window holds time: the scale it had comes back.
      if (e.down) {
        heldScale_ = w.time().timeScale;
        w.time().timeScale = 0.f;
      } else {
        w.time().timeScale = heldScale_;
      }
      break;
    case InputEvent::Kind::Pause: w.notifyPause(e.down); break;
    case InputEvent::Kind::Focus: w.notifyFocus(e.down); break;
    case InputEvent::Kind::Menu:
      if (eng::PauseMenuHook* menu = w.findService<eng::PauseMenuHook>()) menu->toggle();
      break;
    case InputEvent::Kind::Zoom:
      // The zoom amount travels in the x of the event's point; y is ignored.
      if (eng::Camera* cam = eng::Camera::main(w)) cam->zoomBy(e.at.x);
      break;
    case InputEvent::Kind::Screen: eng::ui::setScreenSize(w, e.at); break;
  }
}

void Finger::down(eng::World& w, glm::vec2 at) { apply(w, {InputEvent::Kind::Down, at}); }
void Finger::move(eng::World& w, glm::vec2 at) { apply(w, {InputEvent::Kind::Move, at}); }
void Finger::up(eng::World& w, glm::vec2 at) { apply(w, {InputEvent::Kind::Up, at}); }
void Finger::key(eng::World& w, int key, bool down) { apply(w, {InputEvent::Kind::Key, {}, key, down}); }
void Finger::stick(eng::World& w, glm::vec2 axes) { apply(w, {InputEvent::Kind::Stick, axes}); }

}  // namespace bot
