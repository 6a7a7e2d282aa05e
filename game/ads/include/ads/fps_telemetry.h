#pragma once
// Frame-rate telemetry.
//
// FPSEventTracker measures the average frame rate over the first seconds of
// play (a window of `_fpsEventDelay` seconds of unpaused real time, sampled
// every `_sampleRate` seconds) and logs "FPS_" followed by it rounded up to a
// multiple of 10. A slow device (average under 30) switches off the
// authored decorative `props` and measures again, logging
// "FPS_Before_After_{before}_{after}". Time spent paused or out of focus is
// not counted and not sampled. A window that took no sample at all (one
// frame longer than the whole window) reports 0.
//
// FPSCounter shows the current frame rate in the text label on its object,
// five times a second, from "00" to "120" (faster rates show "120").
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class Text;
}

namespace game {

class FPSEventTracker : public eng::Component {
 public:
  float _fpsEventDelay = 10.f;
  float _sampleRate = 0.5f;
  std::vector<eng::ObjRef> props;
  bool _paused = false;
  float fps_before = 0.f;
  float fps_after = 0.f;

  // The rounding of the reports: the smallest multiple of 10 not below.
  static int roundUpToTen(float average);

  void Start() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;

 private:
  eng::Routine TrackFPS(bool isFirst);
};

class FPSCounter : public eng::Component {
 public:
  int avgFrameRate = 0;
  eng::Ref<eng::Text> display_Text;

  // "00" ... "120": entry i is i with at least two digits.
  static const std::vector<std::string>& stringsFrom00To120();

  void Start() override;
  void Tick();
};

}  // namespace game
