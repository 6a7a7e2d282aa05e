/*
 * Runs timed buffs: a bar widget that counts one down, and a shrine that raises onGranted when the
 * player enters it and then recharges. Gain stores the full duration and restarts Cooldown, which
 * plays the introduction, opens the bar, raises onStart, ticks once a second and raises onEnd
 * before closing the bar. The seconds left live in the prefs and not in a field, so Start can
 * resume a countdown left from an earlier run.
 */
#include "buildings/skill.h"

#include "core/audio_manager.h"
#include "core/world_names.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/world_instance.h"

namespace game {
namespace {

// The image on an object's third child, where the bar widget and the big
// introduction icon show the buff's icon.
eng::Image* thirdChildImage(eng::GameObject& o) {
  eng::GameObject* c = o.child(2);
  return c ? c->getComponent<eng::Image>() : nullptr;
}

}  // namespace

// The key comes from the object's name, so two skills with the same name would share one
// countdown. With nothing stored the result is 0, which counts as not running.
int Skill::remainingSeconds() const { return eng::prefs().getInt(name() + kRemainingSuffix, 0); }

void Skill::setRemainingSeconds(int seconds) { eng::prefs().setInt(name() + kRemainingSuffix, seconds); }

float Skill::percentage() const { return remainingSeconds() <= 0 ? 0.f : percentageData; }

void Skill::Start() {
  selfRect = gameObject().getComponent<eng::RectTransform>();
  if (eng::GameObject* p = gameObject().parent()) parentRect = p->getComponent<eng::RectTransform>();
  if (eng::RectTransform* r = selfRect.get()) {
    // The authored size is kept for Cooldown to open the bar to, so it has to be read before the
    // bar is collapsed to zero and before a countdown is resumed below.
    startSize_x = r->sizeDelta.x;
    startSize_y = r->sizeDelta.y;
    r->sizeDelta = glm::vec2(0.f);
  } else {
    eng::log::warn("Skill '{}': no RectTransform on the widget, the bar cannot show it", gameObject().path());
  }
  if (duration <= 0) eng::log::warn("Skill '{}': duration {} s, the buff ends at once", gameObject().path(), duration);
  if (remainingSeconds() > 0) cooldown_ = startRoutine(Cooldown());
}

void Skill::Gain() {
  // Stored before the routine starts, because Cooldown takes its count from the prefs. Gaining
  // again refills the time and does not add to it: with 12 of 30 seconds left it goes back to 30.
  setRemainingSeconds(duration);
  // Two countdowns would both subtract from the same stored value. The stopped one does not reach
  // its onEnd, so listeners can get onStart twice in a row.
  if (cooldown_) stopRoutine(cooldown_);
  cooldown_ = startRoutine(Cooldown());
}

eng::Routine Skill::resize(float x, float y) {
  eng::RectTransform* self = selfRect.get();
  if (!self) co_return;
  eng::TweenManager& tw = gameObject().world().tweens();
  // An earlier resize may still be running, and two tweens would pull the size in different
  // directions.
  tw.stopAll(*self);
  const eng::Ref<eng::RectTransform> bar = parentRect;
  // The parent's layout is rebuilt at each tween step so that its other children make room as the
  // bar grows or shrinks. The callback holds a Ref, not a pointer, as the parent may go away
  // before the tween ends.
  const eng::TweenId id = eng::ui::sizeDelta(tw, *self, glm::vec2(x, y), kPop).onUpdate([bar] {
    if (eng::RectTransform* b = bar.get()) eng::LayoutRebuilder::forceRebuild(*b);
  });
  co_await eng::WaitTween{id};
}

eng::Routine Skill::Cooldown() {
  eng::TweenManager& tw = gameObject().world().tweens();
  eng::RectTransform* big = bigIcon.get();
  eng::RectTransform* caption = bigIconText.get();
  if (caption)
    if (eng::Text* t = caption->gameObject().getComponent<eng::Text>()) t->text = iconTextString;
  if (big)
    if (eng::Image* i = thirdChildImage(big->gameObject())) i->sprite = iconSprite;
  if (eng::Image* i = thirdChildImage(gameObject())) i->sprite = iconSprite;

  if (big) co_await eng::WaitTween{tw.scale(big->gameObject().transform(), 1.f, kPop).ease(eng::Ease::OutBack)};
  if (caption) co_await eng::WaitTween{tw.scale(caption->gameObject().transform(), 1.f, kPop).ease(eng::Ease::OutBack)};
  co_await eng::WaitSeconds{kCaptionHold};
  if (caption) co_await eng::WaitTween{tw.scale(caption->gameObject().transform(), 0.f, kPop).ease(eng::Ease::InBack)};
  if (eng::RectTransform* b = bigIcon.get()) {
    // The shrink and the move run side by side for kShrink seconds, so waiting for the move covers
    // both.
    tw.scale(b->gameObject().transform(), 0.2f, kShrink).ease(eng::Ease::InSine);
    co_await eng::WaitTween{eng::ui::anchorPos(tw, *b, glm::vec2(0.f), kShrink).ease(eng::Ease::InSine)};
  }
  if (eng::RectTransform* b = bigIcon.get()) {
    // The icon is hidden and put back where the next introduction starts, since the tween above
    // left it at the anchor.
    b->gameObject().transform().localScale = glm::vec3(0.f);
    b->anchoredPosition = {720.f, -600.f};
  }
  if (eng::RectTransform* c = bigIconText.get()) c->anchoredPosition = {720.f, -820.f};
  co_await resize(startSize_x, startSize_y);
  // Listeners receive a factor: a percentageData of 0.5 arrives as 1.5, and the 1 sent by onEnd
  // restores the normal value. No time is taken off the count until the introduction is over.
  onStart.invoke(percentage() + 1.f);
  for (;;) {
    // The first pass does not wait: from 30 it stores 29 at once and, with a duration of 30, fills
    // 29/30 of the bar. A duration of 0 gives -1 and leaves the loop on that pass.
    const int left = remainingSeconds() - 1;
    setRemainingSeconds(left);
    if (eng::Image* fill = progressImage.get())
      fill->setFillAmount(duration > 0 ? static_cast<float>(left) / static_cast<float>(duration) : 0.f);
    if (left <= 0) break;
    co_await eng::WaitSeconds{1.f};
  }
  onEnd.invoke(1.f);
  co_await resize(0.f, 0.f);
}

// The bar's buff system: the first one of a world stays it until it goes away.
SkillSystem* SkillSystem::instance() { return eng::WorldInstance<SkillSystem>::get(); }

void SkillSystem::Awake() { eng::WorldInstance<SkillSystem>::claim(*this); }

void SkillSystem::OnDestroy() { eng::WorldInstance<SkillSystem>::release(*this); }

void SkillShrine::Start() {
  if (eng::GameObject* g = glow.get()) g->setActive(charge <= 0.f);
}

void SkillShrine::FixedUpdate() {
  // A charge above 0 is the time left until the shrine is ready again; at 0 it is ready and there
  // is nothing to count.
  if (charge <= 0.f) return;
  charge -= eng::Time::fixedDeltaTime();
  if (charge <= 0.f) {
    charge = 0.f;
    if (eng::GameObject* g = glow.get()) g->setActive(true);
  }
}

void SkillShrine::OnTriggerEnter(const eng::TriggerInfo& other) {
  // Granting happens only on entering, so a recharge that runs out does not grant anything by
  // itself.
  if (!other.compareTag(Tag::Player) || charge > 0.f) return;
  charge = recharge;
  if (eng::GameObject* g = glow.get()) g->setActive(false);
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::MenuConfirm);
  eng::haptic(eng::HapticPulse::Success);
  onGranted.invoke();
}

ISLE_COMPONENT(SkillShrine, eng::Component) {
  t.field("onGranted", &SkillShrine::onGranted);
  t.field("recharge", &SkillShrine::recharge);
  t.field("glow", &SkillShrine::glow);
}

ISLE_COMPONENT(Skill, eng::Component) {
  t.field("onStart", &Skill::onStart);
  t.field("onEnd", &Skill::onEnd);
  t.field("progressImage", &Skill::progressImage);
  t.field("percentageData", &Skill::percentageData);
  t.field("duration", &Skill::duration);
  t.field("iconSprite", &Skill::iconSprite);
  t.field("bigIcon", &Skill::bigIcon);
  t.field("iconTextString", &Skill::iconTextString);
  t.field("bigIconText", &Skill::bigIconText);
  t.op("Gain", &Skill::Gain);
}

ISLE_COMPONENT(SkillSystem, eng::Component) {
  t.field("movementSpeedBuff", &SkillSystem::movementSpeedBuff);
  t.field("chopBuff", &SkillSystem::chopBuff);
}

}  // namespace game
