#pragma once
// Player input: one pointer (touch or mouse), a few keys and a gamepad
// stick, fed by whoever drives the game (the front end, tests, the
// autopilot), and the on-screen joystick that turns them into a direction.
//
// Screen positions are pixels from the bottom-left corner, y up (see
// engine/camera.h). Feed events before World::frame; the "this frame" edges
// hold until the end of that frame.
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/world.h"

namespace eng {

enum class Key : std::uint8_t { W, A, S, D, Up, Down, Left, Right, Space, Enter, Escape, Count };

class Input : public WorldService {
 public:
  explicit Input(World& w) : world_(w) {}

  // The current world's input.
  static Input& get();

  // ---- feeding ------------------------------------------------------------
  void pointerDown(glm::vec2 position);
  void pointerMove(glm::vec2 position);
  void pointerUp(glm::vec2 position);
  void setKey(Key key, bool down);
  // Each axis in -1..1, y up (away from the player); larger values are clamped.
  void setGamepadStick(glm::vec2 stick);
  // Lifts the pointer and every key, and centres the stick (focus lost).
  void releaseAll();

  // ---- reading ------------------------------------------------------------
  bool pointerHeld() const { return pointerHeld_; }
  glm::vec2 pointerPosition() const { return pointer_; }
  bool pointerPressedThisFrame() const { return pressedEdge_; }
  bool pointerReleasedThisFrame() const { return releasedEdge_; }
  bool key(Key k) const { return keys_[static_cast<int>(k)]; }
  bool keyPressedThisFrame(Key k) const { return keyEdges_[static_cast<int>(k)]; }
  // WASD and the arrows: each axis -1, 0 or 1, scaled so a diagonal has length 1.
  glm::vec2 keyboardAxes() const;
  glm::vec2 gamepadStick() const { return stick_; }

  // ---- pointer listeners --------------------------------------------------
  // A listener sees every press; one that returns true from `down` takes the
  // pointer, and only it hears the moves and the release of that press.
  // Listeners are asked in the order they were added.
  struct PointerListener {
    std::function<bool(glm::vec2)> down;
    std::function<void(glm::vec2)> move;
    std::function<void(glm::vec2)> up;
  };
  int addPointerListener(PointerListener l);
  void removePointerListener(int id);

  void afterLateUpdate() override;

 private:
  World& world_;
  glm::vec2 pointer_{0.f};
  bool pointerHeld_ = false;
  bool pressedEdge_ = false;
  bool releasedEdge_ = false;
  bool keys_[static_cast<int>(Key::Count)] = {};
  bool keyEdges_[static_cast<int>(Key::Count)] = {};
  glm::vec2 stick_{0.f};
  std::vector<std::pair<int, PointerListener>> listeners_;
  int nextId_ = 0;
  int owner_ = 0;  // listener that took the current press
};

// The on-screen floating joystick. A press in its area (and not on an
// interface element) puts the joystick's base where the finger went down;
// dragging up to `radius` pixels away gives full deflection. Without a drag,
// the gamepad stick (beyond its dead zone) and then WASD/arrows steer it.
// Hiding its object releases the drag and reads as zero.
class Joystick : public Component {
 public:
  float radius = 180.f;  // pixels of drag for full deflection
  float deadZone = 0.f;  // deflections shorter than this read as 0
  float gamepadDeadZone = 0.15f;
  glm::vec2 areaMin{0.f, 0.f};          // the part of the screen that takes presses,
  glm::vec2 areaMax{1.f, 1.f};          // in 0..1 of the screen size
  glm::vec2 restPosition{0.5f, 0.18f};  // where the base is drawn between drags (0..1)

  // Axes in -1..1; the direction has length at most 1.
  glm::vec2 Direction() const;
  float Horizontal() const { return Direction().x; }
  float Vertical() const { return Direction().y; }
  // Ends the current drag, so a finger still down steers no more until it
  // is lifted and pressed again (held keys and the stick still steer).
  void Zero();
  void Show();
  void Hide();

  bool dragging() const { return dragging_; }
  // For drawing: base and knob in screen pixels.
  glm::vec2 basePosition() const;
  glm::vec2 knobPosition() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool takes(glm::vec2 p) const;
  glm::vec2 dragDirection() const;

  int listener_ = 0;
  bool dragging_ = false;
  glm::vec2 origin_{0.f};
  glm::vec2 current_{0.f};
};

}  // namespace eng
