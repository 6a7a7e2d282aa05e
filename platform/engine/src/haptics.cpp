/*
 * Hands each haptic pulse to an installed sink together with its rumble steps, and can record
 * pulses with their world time. While haptics are disabled, a pulse is neither recorded nor sent.
 */
#include "engine/haptics.h"

namespace eng {

const char* hapticName(HapticPulse p) {
  switch (p) {
    case HapticPulse::Light: return "light";
    case HapticPulse::Medium: return "medium";
    case HapticPulse::Heavy: return "heavy";
    case HapticPulse::Success: return "success";
    case HapticPulse::Failure: return "failure";
  }
  // Reached only by a value outside the named pulses, such as one cast from a number.
  return "?";
}

Haptics& Haptics::get() { return World::get().service<Haptics>(); }

void Haptics::pulse(HapticPulse p) {
  if (!enabled_) return;
  if (recording_) {
    const TimeState& t = world_.time();
    // Recorded before the sink is tried, so recording works without one. Inside a fixed step the
    // stamp is the fixed time, otherwise the frame time.
    pulses_.push_back(HapticRecord{p, t.inFixedStep ? t.fixedTime : t.time});
  }
  if (sink_) sink_(p, rumbleOf(p));
}

const std::vector<RumbleStep>& Haptics::rumbleOf(HapticPulse p) {
  // Short ticks for the impacts; success is two rising taps, failure three
  // heavy ones, as phone pulses of those names feel.
  static const std::vector<RumbleStep> kLight{{0, 0.f, 0.35f, 20}};
  static const std::vector<RumbleStep> kMedium{{0, 0.3f, 0.6f, 35}};
  static const std::vector<RumbleStep> kHeavy{{0, 0.9f, 0.8f, 60}};
  static const std::vector<RumbleStep> kSuccess{{0, 0.2f, 0.5f, 40}, {90, 0.4f, 0.9f, 60}};
  static const std::vector<RumbleStep> kFailure{{0, 0.8f, 0.3f, 50}, {90, 0.8f, 0.3f, 50}, {180, 1.f, 0.4f, 70}};
  // The tables are static, so the returned reference stays valid after the call.
  switch (p) {
    case HapticPulse::Light: return kLight;
    case HapticPulse::Medium: return kMedium;
    case HapticPulse::Heavy: return kHeavy;
    case HapticPulse::Success: return kSuccess;
    case HapticPulse::Failure: return kFailure;
  }
  return kLight;
}

}  // namespace eng
