/*
 * Averages the frame rate over a stretch of unpaused time and logs it as an analytics event, and
 * separately shows a live rate as text. The first measuring pass starts with the component; if it
 * finds a slow device it switches off the listed props and starts a second pass, whose event
 * reports both results. Pause and focus changes only set a flag, which the running pass reads each
 * frame.
 */
#include "ads/fps_telemetry.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/object.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "sdk/vorn_core.h"

namespace game {

// Rounds up to a multiple of ten: 41.2 gives 50, while 40 stays 40 and 0 stays 0.
int FPSEventTracker::roundUpToTen(float average) { return static_cast<int>(std::ceil(average / 10.f)) * 10; }

void FPSEventTracker::Start() { startRoutine(TrackFPS(true)); }

void FPSEventTracker::OnApplicationPause(bool paused) { _paused = paused; }

void FPSEventTracker::OnApplicationFocus(bool focused) { _paused = !focused; }

eng::Routine FPSEventTracker::TrackFPS(bool isFirst) {
  co_await eng::WaitRealtime{1.f};
  float fpsTotal = 0.f;
  int sampleCount = 0;
  float elapsed = 0.f;
  float elapsedFromLastSample = 0.f;
  // Whether the frame that just ended ran while paused: its time is not
  // play time.
  bool previousPaused = _paused;
  for (;;) {
    const float dt = gameObject().world().time().unscaledDeltaTime;
    if (!previousPaused) {
      elapsed += dt;
      elapsedFromLastSample += dt;
    }
    if (elapsed >= _fpsEventDelay) break;
    if (!_paused && elapsedFromLastSample > _sampleRate && dt > 0.f) {
      fpsTotal += std::floor(1.f / dt);
      ++sampleCount;
      // Subtracting the interval instead of zeroing carries the excess over, so samples keep their
      // average spacing.
      elapsedFromLastSample -= _sampleRate;
    }
    previousPaused = _paused;
    co_await eng::NextFrame{};
  }
  const float average = sampleCount > 0 ? fpsTotal / static_cast<float>(sampleCount) : 0.f;
  const int rounded = roundUpToTen(average);
  if (isFirst) {
    fps_before = static_cast<float>(rounded);
    vorn::VornCore::AnalyticsManager().LogEvent({fmt::format("FPS_{}", rounded), 0.f, {}});
    // The unrounded average decides: 29.5 is logged as FPS_30 and still starts the second pass.
    if (average < 30.f) {
      for (eng::ObjRef& p : props)
        if (eng::GameObject* o = p.get()) o->setActive(false);
      startRoutine(TrackFPS(false));
    }
  } else {
    fps_after = static_cast<float>(rounded);
    vorn::VornCore::AnalyticsManager().LogEvent(
        {fmt::format("FPS_Before_After_{}_{}", static_cast<int>(fps_before), rounded), 0.f, {}});
  }
}

const std::vector<std::string>& FPSCounter::stringsFrom00To120() {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> t;
    for (int i = 0; i <= 120; ++i) t.push_back(fmt::format("{:02}", i));
    return t;
  }();
  return table;
}

void FPSCounter::Start() {
  display_Text = gameObject().getComponent<eng::Text>();
  // The name must match the op registered for this class below.
  invokeRepeating("Tick", 0.f, 0.2f);
}

void FPSCounter::Tick() {
  const float dt = gameObject().world().time().unscaledDeltaTime;
  // A frame of no length (the very first) reads as the fastest rate.
  const double rate = dt > 0.f ? std::floor(1.0 / dt) : 120.0;
  // The cap keeps the cast within int range for tiny frame times; the text is clamped further, to
  // the table's last index, 120.
  avgFrameRate = static_cast<int>(std::min(rate, 1000.0));
  if (eng::Text* text = display_Text.get())
    text->setText(stringsFrom00To120()[static_cast<std::size_t>(std::clamp(avgFrameRate, 0, 120))]);
}

ISLE_COMPONENT(FPSEventTracker, eng::Component) {
  t.field("_fpsEventDelay", &FPSEventTracker::_fpsEventDelay);
  t.field("_sampleRate", &FPSEventTracker::_sampleRate);
  t.field("props", &FPSEventTracker::props);
}

ISLE_COMPONENT(FPSCounter, eng::Component) { t.op("Tick", &FPSCounter::Tick); }

}  // namespace game
