#pragma once
// The windowed front end: an SDL2 window with an OpenGL 3.3 core context
// that draws the world, its interface and the debug inspector, feeds mouse,
// touch, keyboard and gamepad input to the engine, plays the engine's sound
// and sends haptic pulses to gamepad rumble.
//
// The program drives it frame by frame:
//
//   render::FrontEnd fe(options);
//   if (!fe.open(world)) ...run headless...
//   while (fe.pollEvents(world)) { world.frame(dt); fe.present(world); }
//
// open() installs World::setDrawCallback, so the scene is drawn in the
// frame's drawing phase; present() shows it (drawing first when no frame
// ran since the last present, e.g. while paused).
//
// Escape opens and closes the scene's pause menu when it registered one
// (engine/pause_hook.h), so the key and the on-screen button are one pause;
// without one Escape pauses here: the time scale drops to 0 (restored on
// resume), "Paused" shows and the game gets OnApplicationPause. A minimised
// window is a paused application (OnApplicationPause), a window behind
// another one an unfocused one (OnApplicationFocus); either way game time
// stands still until it comes back, so play-time counters and frame-rate
// telemetry skip it. F1 shows the inspector, F11 (or Alt+Enter) toggles
// fullscreen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace eng {
class World;
}

namespace render {

struct FrontEndOptions {
  std::string title = "Isleforge";
  int width = 540;  // portrait, like a phone
  int height = 1170;
  bool fullscreen = false;
  bool resizable = true;
  bool hidden = false;  // no window on screen (tests render off screen)
  bool vsync = false;   // pacing is the program's job (target frame rate)
  bool audio = true;
  // Written once, when both this many frames were presented and this much
  // unscaled game time has passed (the island opens behind a fade); empty
  // writes none. A window closed before then writes its last frame.
  std::string screenshotPath;
  int screenshotAfterFrames = 5;
  double screenshotAfterSeconds = 0.0;
};

struct PresentStats {
  long long frames = 0;
  double lastFrameMs = 0.0;
  double averageFps = 0.0;
  int drawCalls = 0;
  int modelInstances = 0;
  int combinedMeshes = 0;  // merged static meshes drawn
  int combinedVertices = 0;
  int particles = 0;
  int shadows = 0;
};

class FrontEnd {
 public:
  explicit FrontEnd(FrontEndOptions options = {});
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  // Opens window, GL context, ImGui and (optionally) audio. False after
  // logging why (no display, no GL 3.3); the world is then left untouched.
  bool open(eng::World& world);
  bool isOpen() const;
  // Closes everything and removes the draw callback; also done on destruction.
  void close();

  // Handles pending window and input events; false once the window was
  // closed or the player asked to quit.
  bool pollEvents(eng::World& world);
  // Shows the drawn frame, plays sound, sends rumble, writes the screenshot
  // when due.
  void present(eng::World& world);

  // The front end's own pause (Escape without a pause menu, or setPaused).
  bool paused() const;
  void setPaused(eng::World& world, bool paused);
  // Game time held by any reason: paused, minimised or unfocused.
  bool halted() const;
  void toggleFullscreen();
  bool inspectorVisible() const;
  void setInspectorVisible(bool on);

  // Window size in pixels (the drawable area).
  glm::ivec2 drawableSize() const;
  // Keeps a copy of the next presented frame (read back before it is shown).
  void captureNextFrame();
  // The last captured frame: RGBA, top row first; empty before any capture.
  std::vector<std::uint8_t> readPixels(int& width, int& height) const;
  // Writes the last captured frame as PNG; false after logging why.
  bool saveScreenshot(const std::string& path) const;
  // Whether the screenshot of the options was written.
  bool screenshotWritten() const;
  PresentStats stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace render
