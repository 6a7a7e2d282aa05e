#pragma once
// Tweens of interface widgets, on top of TweenManager::to():
//
//   auto& tw = world.tweens();
//   ui::anchorPosY(tw, rect, 200.f, 1.f).relative().unscaled();
//   ui::fade(tw, group, 0.f, 0.3f).onComplete(...);
//   ui::typeText(tw, label, "Quest complete!", 0.8f);
//
// Each tween targets the widget component itself, so stopAll(widget) or
// stopAll(its object) stops it and destroying the widget ends it. They write
// through the widgets' setters every update; alpha and fill values stay in
// 0..1 even when an easing curve overshoots (out-back, out-elastic).
#include <string>

#include <glm/glm.hpp>

#include "engine/tween.h"

namespace eng {
class RectTransform;
class Graphic;
class Image;
class Text;
class CanvasGroup;
}  // namespace eng

namespace eng::ui {

// RectTransform::anchoredPosition, both axes or one (the other stays free
// for code and other tweens).
Tween anchorPos(TweenManager& tw, RectTransform& rect, glm::vec2 end, float duration);
Tween anchorPosX(TweenManager& tw, RectTransform& rect, float end, float duration);
Tween anchorPosY(TweenManager& tw, RectTransform& rect, float end, float duration);
// RectTransform::sizeDelta (the plain size when the anchors meet).
Tween sizeDelta(TweenManager& tw, RectTransform& rect, glm::vec2 end, float duration);

// Image::fillAmount.
Tween fill(TweenManager& tw, Image& image, float end, float duration);
// The alpha of an image's or a label's colour.
Tween fade(TweenManager& tw, Graphic& graphic, float end, float duration);
// CanvasGroup::alpha: fades a whole branch.
Tween fade(TweenManager& tw, CanvasGroup& group, float end, float duration);

// Types `end` into the label over the duration, one character (UTF-8 code
// point) at a time, overwriting the text the label shows when the tween
// starts: after k characters it reads the first k characters of `end`
// followed by the old text's characters from k on ("Hello" typed over
// "Goodbye" reads "Heodbye" after two). It ends showing exactly `end`.
// relative() and from() have no meaning here.
Tween typeText(TweenManager& tw, Text& label, std::string end, float duration);

// The label text shown at progress t (0..1) of a typeText from `from` to `to`.
std::string typedText(const std::string& from, const std::string& to, float t);

}  // namespace eng::ui
