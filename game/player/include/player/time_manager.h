#pragma once
// TimeManager: counts play ticks, one every 3 seconds of play, across
// launches ("playTime"), and reports each as the analytics event
// "MinutesPlayed_" followed by the new count.
#include "engine/component.h"
#include "sdk/vorn_types.h"

namespace game {

class TimeManager : public eng::Component {
 public:
  static constexpr const char* kStoreKey = "playTime";
  static constexpr float kTickSeconds = 3.f;

  int playTime = 0;

  void Start() override;
  // One play tick.
  void MinutePassed();

 private:
  // The tick's event, reused so a tick takes no heap.
  vorn::VornAnalyticsEvent tick_;
};

}  // namespace game
