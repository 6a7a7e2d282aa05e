#include "player/fade_screen.h"

#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/world_instance.h"

namespace game {

namespace {

// Tweens the screen's alpha; a fade still running is replaced so that an
// earlier fade-in cannot switch the screen off in the middle of a fade-out.
eng::Tween fadeTo(eng::Image& img, float alpha) {
  eng::TweenManager& tw = img.gameObject().world().tweens();
  tw.stopAll(static_cast<const eng::Component&>(img));
  eng::Image* p = &img;
  return tw.to(
      img, [p] { return p->alpha(); }, [p](float a) { p->setAlpha(a); }, alpha, FadeScreen::kFadeSeconds);
}
}  // namespace

eng::Image* FadeScreen::screen() {
  FadeScreen* fade = eng::WorldInstance<FadeScreen>::get();
  return fade ? fade->gameObject().getComponent<eng::Image>() : nullptr;
}

void FadeScreen::Start() {
  eng::WorldInstance<FadeScreen>::set(*this);
  Fadein(0.5f);
}

void FadeScreen::Fadeout() {
  eng::Image* img = screen();
  if (!img) return;
  img->gameObject().setActive(true);
  fadeTo(*img, 1.f);
}

void FadeScreen::Fadein(float delay) {
  eng::Image* img = screen();
  if (!img) return;
  eng::Ref<eng::Image> ref = img;
  fadeTo(*img, 0.f).delay(delay).onComplete([ref] {
    if (eng::Image* done = ref.get()) done->gameObject().setActive(false);
  });
}

ISLE_COMPONENT(FadeScreen, eng::Component) {}

}  // namespace game
