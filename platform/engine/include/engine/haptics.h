#pragma once
// Haptic pulses. Every pulse is recorded (tests read them back) and handed
// to the sink the front end sets, with a rumble pattern for a gamepad.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/world.h"

namespace eng {

enum class HapticPulse : std::uint8_t { Light, Medium, Heavy, Success, Failure };
const char* hapticName(HapticPulse p);

// One step of a rumble: after delayMs from the pulse, run the low and high
// frequency motors (0..1) for durationMs.
struct RumbleStep {
  int delayMs = 0;
  float low = 0.f;
  float high = 0.f;
  int durationMs = 0;
};

struct HapticRecord {
  HapticPulse pulse;
  double time;  // game time (Time::time) of the pulse
  bool operator==(const HapticRecord&) const = default;
};

class Haptics : public WorldService {
 public:
  explicit Haptics(World& w) : world_(w) {}
  static Haptics& get();

  void pulse(HapticPulse p);

  using Sink = std::function<void(HapticPulse, const std::vector<RumbleStep>&)>;
  void setSink(Sink sink) { sink_ = std::move(sink); }
  // A switched-off facility (a player setting) neither records nor sends.
  void setEnabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }

  const std::vector<HapticRecord>& pulses() const { return pulses_; }
  void clear() { pulses_.clear(); }
  void setRecording(bool on) { recording_ = on; }

  static const std::vector<RumbleStep>& rumbleOf(HapticPulse p);

 private:
  World& world_;
  Sink sink_;
  std::vector<HapticRecord> pulses_;
  bool enabled_ = true;
  bool recording_ = true;
};

// A pulse on the current world's haptics.
inline void haptic(HapticPulse p) { Haptics::get().pulse(p); }

}  // namespace eng
