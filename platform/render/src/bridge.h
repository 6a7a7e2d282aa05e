#pragma once
// Where the front end meets the engine's camera, input, audio and haptics
// services: one place, so the window code does not depend on their details.
#include <cstdint>
#include <deque>
#include <vector>

#include <glm/glm.hpp>

#include "camera_view.h"
#include "engine/input.h"

namespace eng {
class World;
}

namespace render::bridge {

// Tells the engine the screen size (window pixels) and returns the view to
// draw with this frame: the main camera's, or a fallback view, through
// which world points then project for the interface.
CameraView camera(eng::World& world, glm::vec2 screen);

// Pointer and keys as the engine's input sees them (screen pixels, origin
// bottom-left). A press that lands on the interface goes to its buttons
// instead and reaches the joystick not at all.
void pointerDown(eng::World& world, glm::vec2 p);
void pointerMove(eng::World& world, glm::vec2 p);
void pointerUp(eng::World& world, glm::vec2 p);
void setKey(eng::World& world, eng::Key key, bool down);
void setGamepadStick(eng::World& world, glm::vec2 stick);
void releaseAll(eng::World& world);
// Zooms the main camera by a factor (below 1 closer), within its limits.
void zoomCamera(eng::World& world, float factor);
// The window's doings that reach the game. Each of these, and each feeding
// above, is told to the world's input journal first (when it has one), so
// a recorder sees the session as the game got it. holdTime only tells: the
// caller changes the time scale itself.
void holdTime(eng::World& world, bool on);
void notifyPause(eng::World& world, bool paused);
void notifyFocus(eng::World& world, bool focused);
// Toggles the scene's pause menu; false (and nothing told) without one.
bool togglePauseMenu(eng::World& world);

// The joystick to draw: base and knob in screen pixels while a drag holds it.
struct StickDrawing {
  bool visible = false;
  glm::vec2 base{0.f};
  glm::vec2 knob{0.f};
  float radius = 0.f;
};
StickDrawing joystick(eng::World& world);

// Output of the engine's sound through a device: fixes the rate and lets
// the device's pull set the voices' pace (or not, when there is none).
void startAudio(eng::World& world, int rate, bool deviceDriven);
// Mixes `frames` stereo frames of the engine's sound into out (interleaved).
void mixAudio(eng::World& world, float* out, int frames);

// Rumble requests from haptic pulses, in wall-clock milliseconds.
struct Rumble {
  double dueMs = 0.0;
  std::uint16_t low = 0, high = 0;
  std::uint32_t ms = 0;
};
// Routes the world's haptic pulses into `queue` (stamped with nowMs() at
// the pulse) until stopHaptics. The queue must outlive the routing.
void routeHaptics(eng::World& world, std::deque<Rumble>& queue, double (*nowMs)());
void stopHaptics(eng::World& world);

}  // namespace render::bridge
