/*
 * Spins a saw blade and feeds a log through it while crafting runs. Both halves hang on the
 * isActive flag: Update turns the blade while it is set, and Animate starts itself again after a
 * cycle if it still is. Clearing the flag stops the blade at the next update but lets the log
 * finish its cycle.
 */
#include "buildings/sawmill_animation.h"

#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

void SawmillAnimation::Awake() {
  // The slide in Animate is relative, so each cycle ends by restoring this position; without it
  // the log would start kLogTravel further along every time.
  if (eng::GameObject* l = log_.get()) logRest_ = l->transform().localPosition;
}

void SawmillAnimation::Start() {
  if (isActive) startRoutine(Animate());
}

void SawmillAnimation::Update() {
  if (!isActive) return;
  if (eng::GameObject* s = saw.get())
    s->transform().rotate(glm::vec3(sawRotateSpeed_x, sawRotateSpeed_y, sawRotateSpeed_z));
}

void SawmillAnimation::onCraftStart() {
  // An inactive object ignores the start and leaves isActive as it was.
  if (!gameObject().activeInHierarchy()) return;
  isActive = true;
  startRoutine(Animate());
}

void SawmillAnimation::onCraftCompleted() { isActive = false; }

eng::Routine SawmillAnimation::Animate() {
  eng::GameObject* log = log_.get();
  if (!log) co_return;
  ++cycles_;
  // Resolved again after each wait, since the log may be gone by the time the routine wakes.
  const eng::ObjRef logRef = log_;
  eng::TweenManager& tw = gameObject().world().tweens();
  tw.scale(log->transform(), 1.f, kLogPop).ease(eng::Ease::InOutSine);
  co_await eng::WaitSeconds{kLogPop};
  if (eng::GameObject* l = logRef.get())
    tw.moveLocalAxis(l->transform(), eng::Axis::Z, kLogTravel, kLogSlide).relative().ease(eng::Ease::Linear);
  if (eng::GameObject* s = sparks.get()) s->setActive(true);
  co_await eng::WaitSeconds{kLogSlide};
  if (eng::GameObject* s = sparks.get()) s->setActive(false);
  if (eng::GameObject* l = logRef.get()) tw.scale(l->transform(), 0.f, kLogPop).ease(eng::Ease::InOutSine);
  co_await eng::WaitSeconds{kLogPop};
  // The log has shrunk to scale 0 by now, so the jump back is not seen.
  if (eng::GameObject* l = logRef.get()) l->transform().localPosition = logRest_;
  --cycles_;
  if (isActive) startRoutine(Animate());
}

ISLE_COMPONENT(SawmillAnimation, eng::Component) {
  t.field("saw", &SawmillAnimation::saw);
  t.field("log_", &SawmillAnimation::log_);
  t.field("sparks", &SawmillAnimation::sparks);
  t.field("isActive", &SawmillAnimation::isActive);
  t.field("sawRotateSpeed_x", &SawmillAnimation::sawRotateSpeed_x);
  t.field("sawRotateSpeed_y", &SawmillAnimation::sawRotateSpeed_y);
  t.field("sawRotateSpeed_z", &SawmillAnimation::sawRotateSpeed_z);
  t.op("onCraftStart", &SawmillAnimation::onCraftStart);
  t.op("onCraftCompleted", &SawmillAnimation::onCraftCompleted);
}

}  // namespace game
