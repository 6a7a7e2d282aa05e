#pragma once
// What the game fed back since the last clear: the sound-effect indices
// played (scenes without authored clips play the built-in "sfx_<index>")
// and the haptic pulses.
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/haptics.h"

namespace feedbacktest {

inline std::vector<int> sounds() {
  std::vector<int> out;
  for (const eng::AudioPlay& p : eng::Audio::get().played())
    if (p.clip.rfind("sfx_", 0) == 0) out.push_back(std::stoi(p.clip.substr(4)));
  return out;
}

inline void clearFeedback() {
  eng::Audio::get().clearPlayed();
  eng::Haptics::get().clear();
}

}  // namespace feedbacktest
