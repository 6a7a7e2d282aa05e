#include "player/auto_activate_sound.h"

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

void AutoActivateSound::Start() {
  eng::AudioSource* src = gameObject().getComponent<eng::AudioSource>();
  if (!src) {
    eng::log::warn("AutoActivateSound: '{}' has no audio source to fade in", gameObject().path());
    return;
  }
  // The tween ends with the source; its setter only runs while it lives.
  eng::World::get()
      .tweens()
      .to(
          *src, [src] { return src->volume; }, [src](float v) { src->volume = v; }, 1.f, kFade)
      .from(0.f)
      .delay(kDelay)
      .ease(eng::Ease::Linear);
}

ISLE_COMPONENT(AutoActivateSound, eng::Component) {}

}  // namespace game
