/*
 * Shows a ratio from 0 to 1 as the length and colour of a fill image, set at once or tweened, with
 * a separate glow pulse. Awake() finds the parts by child index, and later calls test each one, so
 * an incomplete bar still shows what it has.
 */
#include "player/health_bar.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace game {

// Expects the keys in ascending order of time. Outside their range the end colours hold; between
// two keys each channel is blended: with keys at 0.2 and 0.6, t = 0.3 gives f = 0.25.
eng::Color ColorGradient::evaluate(float t) const {
  if (keys.empty()) return eng::Color::white();
  if (t <= keys.front().time) return keys.front().color;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const Key& a = keys[i - 1];
    const Key& b = keys[i];
    if (t <= b.time) {
      const float span = b.time - a.time;
      // A span of zero or less takes the later key's colour instead of dividing by it.
      const float f = span > 0.f ? (t - a.time) / span : 1.f;
      return {a.color.r + (b.color.r - a.color.r) * f, a.color.g + (b.color.g - a.color.g) * f,
              a.color.b + (b.color.b - a.color.b) * f, a.color.a + (b.color.a - a.color.a) * f};
    }
  }
  return keys.back().color;
}

namespace {
void setActive(eng::Component* c, bool on) {
  if (c) c->gameObject().setActive(on);
}
}  // namespace

void HealthBar::Awake() {
  eng::GameObject& self = gameObject();
  if (eng::GameObject* c = self.child(0)) bar = c->getComponent<eng::Image>();
  if (eng::GameObject* c = self.child(1)) border = c;
  if (eng::GameObject* c = self.child(2)) glow = c->getComponent<eng::Image>();
  if (!bar || !border || !glow)
    eng::log::warn("HealthBar on " + self.path() +
                   " needs three children: 0 the fill image, 1 the border, 2 the glow image");
}

void HealthBar::apply(float value) {
  if (eng::Image* fill = bar.get()) {
    fill->setFillAmount(value);
    fill->color = gradient.evaluate(value);
  }
}

void HealthBar::SetHealth(float value) {
  // Setting a value also shows the bar, so a caller that wants it hidden has to hide it
  // afterwards, as HealthSystem::Regenerate does.
  ShowHealthBar();
  apply(value);
}

void HealthBar::ShowHealthBar() {
  setActive(bar.get(), true);
  if (eng::GameObject* b = border.get()) b->setActive(true);
}

void HealthBar::HideHealthBar() {
  setActive(bar.get(), false);
  if (eng::GameObject* b = border.get()) b->setActive(false);
  setActive(glow.get(), false);
}

void HealthBar::TweenBar(float start, float end, float duration) {
  ShowHealthBar();
  // Held by shared_ptr because the getter and setter share the value and both outlive this call.
  auto value = std::make_shared<float>(start);
  gameObject()
      .world()
      .tweens()
      .to(
          *this, [value] { return *value; },
          [this, value](float v) {
            *value = v;
            apply(v);
          },
          end, duration)
      .from(start)
      .ease(eng::Ease::InOutSine);
}

void HealthBar::Glow() {
  eng::Image* g = glow.get();
  if (!g) return;
  eng::TweenManager& tw = gameObject().world().tweens();
  // A pulse still running is stopped first; its closing step would otherwise hide the image in the
  // middle of the new one.
  tw.stopAll(static_cast<const eng::Component&>(*g));
  g->gameObject().setActive(true);
  eng::Ref<eng::Image> ref = g;
  tw.to(
        *g, [g] { return g->alpha(); }, [g](float a) { g->setAlpha(a); }, 0.75f, 0.5f)
      .ease(eng::Ease::OutSine)
      .onComplete([ref] {
        // The way back down starts only when the rise to 0.75 is complete. The image is looked up
        // again because it may have been destroyed in that half second.
        eng::Image* img = ref.get();
        if (!img) return;
        img->gameObject()
            .world()
            .tweens()
            .to(
                *img, [img] { return img->alpha(); }, [img](float a) { img->setAlpha(a); }, 0.f, 0.5f)
            .ease(eng::Ease::InSine)
            .onComplete([ref] {
              if (eng::Image* done = ref.get()) done->gameObject().setActive(false);
            });
      });
}

ISLE_RECORD(ColorGradient::Key) {
  r.field("time", &ColorGradient::Key::time);
  r.field("color", &ColorGradient::Key::color);
}

ISLE_RECORD(ColorGradient) { r.field("keys", &ColorGradient::keys); }

ISLE_COMPONENT(HealthBar, eng::Component) {
  t.field("gradient", &HealthBar::gradient);
  t.op("ShowHealthBar", &HealthBar::ShowHealthBar);
  t.op("HideHealthBar", &HealthBar::HideHealthBar);
  t.op("Glow", &HealthBar::Glow);
  t.op("SetHealth", &HealthBar::SetHealth);
}

}  // namespace game
