#pragma once
// What the window tests share: driver choice and what to do when no window
// can be made.
#include <cstdlib>

#include <SDL.h>

#include "render/front_end.h"

namespace rendertest {

// Off screen (SDL's EGL "offscreen" driver) unless a display was given, as
// Xvfb does in CI; silent sound either way.
inline void chooseDrivers() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // Xvfb offers no RandR output SDL accepts as a display.
  setenv("SDL_VIDEO_X11_XRANDR", "0", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// Set where a display is known to exist (the Xvfb run): there a window that
// does not open is a failure, not a reason to skip.
inline bool windowRequired() { return std::getenv("ISLE_REQUIRE_WINDOW") != nullptr; }

// A small hidden window, silent unless asked.
inline render::FrontEndOptions hiddenWindow(int width, int height, bool audio = false) {
  render::FrontEndOptions o;
  o.width = width;
  o.height = height;
  o.hidden = true;
  o.audio = audio;
  return o;
}

// Queues a left-button mouse event at window pixels (origin top-left), as a
// finger on a touch screen also arrives.
inline void pushMouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  }
  SDL_PushEvent(&e);
}

// Queues a window event (SDL_WINDOWEVENT_MINIMIZED, _FOCUS_LOST, ...), as the
// system sends when the window is hidden, restored or loses its focus.
inline void pushWindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  SDL_PushEvent(&e);
}

}  // namespace rendertest

// Skips the test with the message, or fails it when a window was required.
#define SKIP_WITHOUT_WINDOW(message)                                                        \
  do {                                                                                      \
    if (::rendertest::windowRequired()) FAIL() << "the window must open here: " << message; \
    GTEST_SKIP() << message;                                                                \
  } while (0)
