#pragma once
// Fades in the audio source on the same object: kDelay seconds after the
// component's first frame its volume goes from 0 to 1 over kFade seconds
// (an ambient loop that should not start at full strength). The source is
// silent from the first frame until the fade begins.
#include "engine/component.h"

namespace game {

class AutoActivateSound : public eng::Component {
 public:
  static constexpr float kDelay = 0.5f;
  static constexpr float kFade = 3.f;
  void Start() override;
};

}  // namespace game
