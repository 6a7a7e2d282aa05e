#pragma once
// What the window tests share: driver choice and what to do when no window
// can be made.
#include <cstdlib>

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

}  // namespace rendertest

// Skips the test with the message, or fails it when a window was required.
#define SKIP_WITHOUT_WINDOW(message)                                             \
  do {                                                                           \
    if (::rendertest::windowRequired()) FAIL() << "the window must open here: " << message; \
    GTEST_SKIP() << message;                                                     \
  } while (0)
