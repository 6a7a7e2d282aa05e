#include "engine/ui/tweens.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/canvas.h"
#include "engine/ui/graphics.h"
#include "engine/ui/rect_transform.h"

namespace eng::ui {

// The setters capture raw pointers: a tween only calls them while its target
// component is alive.

Tween anchorPos(TweenManager& tw, RectTransform& rect, glm::vec2 end, float duration) {
  RectTransform* r = &rect;
  return tw.to(
      rect, [r] { return r->anchoredPosition; }, [r](glm::vec2 p) { r->setAnchoredPosition(p); }, end, duration);
}

Tween anchorPosX(TweenManager& tw, RectTransform& rect, float end, float duration) {
  RectTransform* r = &rect;
  return tw.to(
      rect, [r] { return r->anchoredPosition.x; }, [r](float x) { r->setAnchoredX(x); }, end, duration);
}

Tween anchorPosY(TweenManager& tw, RectTransform& rect, float end, float duration) {
  RectTransform* r = &rect;
  return tw.to(
      rect, [r] { return r->anchoredPosition.y; }, [r](float y) { r->setAnchoredY(y); }, end, duration);
}

Tween sizeDelta(TweenManager& tw, RectTransform& rect, glm::vec2 end, float duration) {
  RectTransform* r = &rect;
  return tw.to(
      rect, [r] { return r->sizeDelta; }, [r](glm::vec2 s) { r->setSizeDelta(s); }, end, duration);
}

Tween fill(TweenManager& tw, Image& image, float end, float duration) {
  Image* i = &image;
  return tw.to(
      image, [i] { return i->fillAmount; }, [i](float f) { i->setFillAmount(f); }, end, duration);
}

Tween fade(TweenManager& tw, Graphic& graphic, float end, float duration) {
  Graphic* g = &graphic;
  return tw.to(
      graphic, [g] { return g->alpha(); }, [g](float a) { g->setAlpha(std::clamp(a, 0.f, 1.f)); }, end, duration);
}

Tween fade(TweenManager& tw, CanvasGroup& group, float end, float duration) {
  CanvasGroup* g = &group;
  return tw.to(
      group, [g] { return g->alpha; }, [g](float a) { g->setAlpha(std::clamp(a, 0.f, 1.f)); }, end, duration);
}

namespace {
// Byte offsets where the code points of s start, plus s.size() at the end.
// A stray continuation byte counts as a character of its own, so broken
// text is never cut inside a valid sequence.
std::vector<std::size_t> codePointStarts(const std::string& s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const bool continuation = (b & 0xC0u) == 0x80u;
    if (!continuation || starts.empty() || i - starts.back() >= 4) starts.push_back(i);
  }
  starts.push_back(s.size());
  return starts;
}

// Characters of `to` typed at progress t: floor(t * count) while it runs,
// and count + 1 at the very end, when the rest of the old text goes too.
std::size_t typedCount(std::size_t toCount, float t) {
  if (!(t < 1.f)) return toCount + 1;
  const float typed = std::floor(std::max(0.f, t) * static_cast<float>(toCount));
  return std::min(toCount, static_cast<std::size_t>(typed));
}

std::string typedText(const std::vector<std::size_t>& fromStarts, const std::string& from,
                      const std::vector<std::size_t>& toStarts, const std::string& to, std::size_t k) {
  const std::size_t toCount = toStarts.size() - 1;
  if (k > toCount) return to;
  std::string out = to.substr(0, toStarts[k]);
  if (k + 1 < fromStarts.size()) out.append(from, fromStarts[k], std::string::npos);
  return out;
}

struct Typing {
  std::string from;
  std::string to;
  std::vector<std::size_t> fromStarts;
  std::vector<std::size_t> toStarts;
  std::size_t shown = SIZE_MAX;  // characters of `to` on the label
};
}  // namespace

std::string typedText(const std::string& from, const std::string& to, float t) {
  const auto toStarts = codePointStarts(to);
  return typedText(codePointStarts(from), from, toStarts, to, typedCount(toStarts.size() - 1, t));
}

Tween typeText(TweenManager& tw, Text& label, std::string end, float duration) {
  Text* l = &label;
  auto state = std::make_shared<Typing>();
  state->to = std::move(end);
  state->toStarts = codePointStarts(state->to);
  return tw.to(
      label,
      [l, state] {
        // The old text is the one shown when the tween starts (after any delay).
        state->from = l->text;
        state->fromStarts = codePointStarts(state->from);
        state->shown = SIZE_MAX;
        return 0.f;
      },
      [l, state](float t) {
        // The label changes only when another character appears.
        const std::size_t k = typedCount(state->toStarts.size() - 1, t);
        if (k == state->shown) return;
        state->shown = k;
        l->setText(typedText(state->fromStarts, state->from, state->toStarts, state->to, k));
      },
      1.f, duration);
}

}  // namespace eng::ui
