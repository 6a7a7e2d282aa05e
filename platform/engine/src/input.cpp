/*
 * Collects pointer, key and stick input for a world and turns it into a joystick direction. A
 * press is offered to the listeners in the order they were added, and the first to accept owns it
 * and alone receives its moves and release. Press, release and key edges stay set until
 * afterLateUpdate clears them. The joystick is such a listener; when not dragged it reads the
 * gamepad stick, then the keyboard.
 */
#include "engine/input.h"

#include <algorithm>

#include "engine/object.h"
#include "engine/registry.h"
#include "engine/ui/screen.h"

namespace eng {

// ---- the input service ----------------------------------------------------------
Input& Input::get() { return World::get().service<Input>(); }

void Input::pointerDown(glm::vec2 position) {
  if (pointerHeld_) pointerUp(pointer_);  // a lost release: finish that press first
  pointer_ = position;
  pointerHeld_ = true;
  pressedEdge_ = true;
  owner_ = 0;
  // Iterates over a copy because a handler may add or remove listeners. One added during the press
  // is not offered it.
  auto copy = listeners_;
  for (auto& [id, l] : copy) {
    if (!l.down) continue;
    if (std::none_of(listeners_.begin(), listeners_.end(), [id = id](const auto& e) { return e.first == id; }))
      continue;  // removed by an earlier listener
    if (l.down(position)) {
      owner_ = id;
      break;
    }
  }
}

void Input::pointerMove(glm::vec2 position) {
  pointer_ = position;
  // Without an owner (0) a move changes nothing but the stored position.
  if (!pointerHeld_ || !owner_) return;
  for (auto& [id, l] : listeners_)
    if (id == owner_) {
      // Calls a copy of the handler, since it may remove its own listener and destroy the stored
      // one while running. The return follows at once because the loop's iterators may then be
      // invalid.
      if (auto fn = l.move) fn(position);
      return;
    }
}

void Input::pointerUp(glm::vec2 position) {
  pointer_ = position;
  if (!pointerHeld_) return;
  pointerHeld_ = false;
  releasedEdge_ = true;
  const int owner = owner_;
  // Press state is cleared before the handler runs, so a handler that calls pointerUp again finds
  // nothing to release.
  owner_ = 0;
  for (auto& [id, l] : listeners_)
    if (id == owner) {
      if (auto fn = l.up) fn(position);
      return;
    }
}

void Input::setKey(Key key, bool down) {
  const int k = static_cast<int>(key);
  if (k < 0 || k >= static_cast<int>(Key::Count)) return;
  // Only a change from up to down makes an edge, so repeated down events from a held key do not
  // count as new presses.
  if (down && !keys_[k]) keyEdges_[k] = true;
  keys_[k] = down;
}

// Each axis is clamped on its own, so a diagonal can still be about 1.41 long; Direction limits
// the length.
void Input::setGamepadStick(glm::vec2 stick) { stick_ = glm::clamp(stick, glm::vec2(-1.f), glm::vec2(1.f)); }

void Input::releaseAll() {
  // Goes through pointerUp so that the owner of a running press still gets its release.
  pointerUp(pointer_);
  for (bool& k : keys_) k = false;
  stick_ = glm::vec2(0.f);
}

glm::vec2 Input::keyboardAxes() const {
  glm::vec2 v{0.f};
  if (key(Key::D) || key(Key::Right)) v.x += 1.f;
  if (key(Key::A) || key(Key::Left)) v.x -= 1.f;
  if (key(Key::W) || key(Key::Up)) v.y += 1.f;
  if (key(Key::S) || key(Key::Down)) v.y -= 1.f;
  const float len = glm::length(v);
  // Opposite keys cancel out, and a diagonal (1, 1) shrinks to about (0.71, 0.71), so it is no
  // faster than one axis.
  return len > 1.f ? v / len : v;
}

int Input::addPointerListener(PointerListener l) {
  listeners_.emplace_back(++nextId_, std::move(l));
  return nextId_;
}

void Input::removePointerListener(int id) {
  std::erase_if(listeners_, [id](const auto& e) { return e.first == id; });
  // The rest of a press whose owner has gone goes to nobody.
  if (owner_ == id) owner_ = 0;
}

void Input::afterLateUpdate() {
  pressedEdge_ = releasedEdge_ = false;
  std::fill(std::begin(keyEdges_), std::end(keyEdges_), false);
}

// ---- the joystick -------------------------------------------------------------------
ISLE_COMPONENT(Joystick, eng::Component) {
  t.field("radius", &Joystick::radius);
  t.field("deadZone", &Joystick::deadZone);
  t.field("gamepadDeadZone", &Joystick::gamepadDeadZone);
  t.field("areaMin", &Joystick::areaMin);
  t.field("areaMax", &Joystick::areaMax);
  t.field("restPosition", &Joystick::restPosition);
  t.op("Zero", &Joystick::Zero);
  t.op("Show", &Joystick::Show);
  t.op("Hide", &Joystick::Hide);
}

void Joystick::OnEnable() {
  Input& in = gameObject().world().service<Input>();
  // The handlers hold a Ref and test it at each call, so they do nothing once the joystick is
  // gone.
  Ref<Joystick> self(this);
  listener_ = in.addPointerListener({
      .down =
          [self](glm::vec2 p) {
            Joystick* j = self.get();
            if (!j || !j->takes(p)) return false;
            j->dragging_ = true;
            // The origin is wherever the press lands, so each drag starts from a zero direction.
            j->origin_ = j->current_ = p;
            return true;
          },
      .move =
          [self](glm::vec2 p) {
            if (Joystick* j = self.get(); j && j->dragging_) j->current_ = p;
          },
      .up =
          [self](glm::vec2) {
            if (Joystick* j = self.get()) j->dragging_ = false;
          },
  });
}

void Joystick::OnDisable() {
  if (Input* in = gameObject().world().findService<Input>()) in->removePointerListener(listener_);
  listener_ = 0;
  // With its listener removed the joystick will get no release, so the drag is ended here.
  dragging_ = false;
}

bool Joystick::takes(glm::vec2 p) const {
  World& w = gameObject().world();
  const glm::vec2 screen = ui::screenSize(w);
  // The area is given in fractions of the screen: areaMax.x = 0.5 on a screen 1000 wide ends at
  // 500.
  const glm::vec2 lo = areaMin * screen, hi = areaMax * screen;
  if (p.x < lo.x || p.y < lo.y || p.x > hi.x || p.y > hi.y) return false;
  // A press on the interface belongs to it.
  return ui::pointerTarget(w, p) == nullptr;
}

glm::vec2 Joystick::dragDirection() const {
  if (radius <= 0.f) return glm::vec2(0.f);
  glm::vec2 d = (current_ - origin_) / radius;
  const float len = glm::length(d);
  return len > 1.f ? d / len : d;
}

glm::vec2 Joystick::Direction() const {
  if (!isActiveAndEnabled()) return glm::vec2(0.f);
  glm::vec2 d{0.f};
  if (dragging_) {
    d = dragDirection();
  } else if (const Input* in = gameObject().world().findService<Input>()) {
    const glm::vec2 stick = in->gamepadStick();
    const float len = glm::length(stick);
    // The second test guards the division below when the dead zone is negative and the stick is at
    // rest.
    if (len > gamepadDeadZone && len > 0.f) {
      const float dz = std::clamp(gamepadDeadZone, 0.f, 0.99f);
      // Rescales the range beyond the dead zone to start at 0, avoiding a jump at its edge: length
      // 0.6 with a dead zone of 0.2 gives 0.4 / 0.8 = 0.5.
      d = stick / len * ((std::min(len, 1.f) - dz) / (1.f - dz));
    } else {
      d = in->keyboardAxes();
    }
  }
  const float len = glm::length(d);
  if (len > 1.f) d /= len;
  // This dead zone applies to all sources and cuts without rescaling: at 0.1, a length of 0.05
  // gives zero and 0.2 stays 0.2.
  if (len < deadZone) return glm::vec2(0.f);
  return d;
}

// The listener still owns the press, but its moves are ignored until a new press sets dragging_
// again.
void Joystick::Zero() { dragging_ = false; }
void Joystick::Show() { gameObject().setActive(true); }
void Joystick::Hide() { gameObject().setActive(false); }

glm::vec2 Joystick::basePosition() const {
  if (dragging_) return origin_;
  return restPosition * ui::screenSize(gameObject().world());
}

// Built from Direction, so the knob also follows the gamepad and keys, and rests on the base
// inside the dead zone.
glm::vec2 Joystick::knobPosition() const { return basePosition() + Direction() * radius; }

}  // namespace eng
