#pragma once
// Frame and physics-step times of the current world.
//
// Inside FixedUpdate and physics-step routines deltaTime() is the fixed step
// (0.02 s). A time scale of 0 freezes physics steps and scaled waits; the
// unscaled values keep running.
#include <cstdint>

namespace eng {

// Durations are authored in float seconds (0.1f is 0.1000000015 s) while time
// accumulates in double; a wait falls due in the frame whose time reaches it
// within this tolerance, so five 0.02 s frames complete a 0.1 s wait.
inline constexpr double kTimeEpsilon = 1e-6;

struct TimeState {
  float deltaTime = 0.f;          // scaled, capped at maximumDeltaTime
  float unscaledDeltaTime = 0.f;  // as given to the frame
  float fixedDeltaTime = 0.02f;
  float timeScale = 1.f;
  float maximumDeltaTime = 1.f / 3.f;
  double time = 0.0;           // scaled seconds since start
  double unscaledTime = 0.0;   // unscaled seconds since start
  double fixedTime = 0.0;      // scaled time of the last physics step
  double levelLoadTime = 0.0;  // scaled time when the current scene loaded
  std::int64_t frameCount = 0;
  bool inFixedStep = false;
};

namespace Time {
float deltaTime();
float unscaledDeltaTime();
float fixedDeltaTime();
float timeScale();
void setTimeScale(float s);
double time();
double unscaledTime();
double timeSinceLevelLoad();
double realtimeSinceStartup();
std::int64_t frameCount();
}  // namespace Time

// Frame rate the game asks for; the front end paces frames to it and the
// headless loop uses 1/target as its simulated frame time.
namespace Application {
int targetFrameRate();
void setTargetFrameRate(int fps);
}  // namespace Application

}  // namespace eng
