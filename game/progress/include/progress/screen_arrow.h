#pragma once
// The 2D arrow that points at an interface element: the mission display's
// (button objectives) and the quest board's (first-time tutorials) share it.
//
//   pointScreenArrow(*arrowRect, &buttonRect, ArrowClock::Scaled);  // show
//   pointScreenArrow(*arrowRect, nullptr, ArrowClock::Scaled);       // hide
//
// The arrow is placed on the element and drawn above its siblings; its first
// child bounces from anchored Y -100 to -200 over 0.4 s, back and forth for
// as long as it shows. The quest board runs while the game is paused, so its
// arrow bounces on unscaled time.
namespace eng {
class RectTransform;
}  // namespace eng

namespace game {

enum class ArrowClock { Scaled, Unscaled };

// Points `arrow` at `at`, or hides it (and stops its bounce) when `at` is none.
void pointScreenArrow(eng::RectTransform& arrow, eng::RectTransform* at, ArrowClock clock);

}  // namespace game
