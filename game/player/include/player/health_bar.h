#pragma once
// HealthBar: the small bar that shows a HealthSystem (and the player's
// stamina). Its children, in order: 0 the fill image, 1 the border, 2 the
// glow image; they are taken when the component is created, so a bar object
// authored without them is reported then.
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/types.h"

namespace eng {
class Image;
}

namespace game {

// A colour ramp over 0..1, authored as keys sorted by time; between keys the
// colour is blended linearly, outside them the end keys hold. No keys gives
// white.
struct ColorGradient {
  struct Key {
    float time = 0.f;
    eng::Color color;
  };
  std::vector<Key> keys;
  eng::Color evaluate(float t) const;
};

class HealthBar : public eng::Component {
 public:
  eng::Ref<eng::Image> bar;   // child 0
  eng::ObjRef border;         // child 1
  eng::Ref<eng::Image> glow;  // child 2
  ColorGradient gradient;

  void Awake() override;

  // Shows the bar with the fill at `value` (0..1) in the gradient's colour.
  void SetHealth(float value);
  void ShowHealthBar();
  void HideHealthBar();
  // Shows the bar and tweens the fill from start to end (in-out-sine).
  void TweenBar(float start, float end, float duration);
  // Switches the glow on, fades it to 0.75 and back to 0, then off.
  void Glow();

 private:
  void apply(float value);
};

}  // namespace game
