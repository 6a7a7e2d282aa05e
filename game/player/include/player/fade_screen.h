#pragma once
// FadeScreen: the full-screen image the player's respawn fades through. The
// last one started registers its image as `screen` and fades in after half
// a second.
#include "engine/component.h"
#include "engine/handle.h"

namespace eng {
class Image;
}

namespace game {

class FadeScreen : public eng::Component {
 public:
  static constexpr float kFadeSeconds = 1.f;

  static eng::Image* screen();

  void Start() override;

  // Activates the screen and fades it to opaque over a second.
  static void Fadeout();
  // After `delay` seconds fades the screen to clear over a second, then
  // switches it off. Either call replaces a fade still running.
  static void Fadein(float delay);
};

}  // namespace game
