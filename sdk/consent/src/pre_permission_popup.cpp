/*
 * Runs the popup's life as two scale animations with a callback at the end of each. Open stores
 * the two answers, fills in the text and grows the panel; when that ends, the button listeners are
 * attached and presses count. A press goes to Close, which locks the buttons, shrinks the panel,
 * calls the chosen answer and destroys the object. Open must be called for the panel to appear,
 * since enabling it sets its scale to zero.
 */
#include "sdk/pre_permission_popup.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "sdk/vorn_core.h"

namespace vorn {

float ScaleCurve::evaluate(float t) const {
  if (keys.empty()) return 1.f;
  if (t <= keys.front().time) return keys.front().value;
  // The first key at or after t ends the span to blend. With keys (0, 0) and (0.5, 1.2), t = 0.25
  // is halfway and gives 0.6, while t = 0.8 passes both and gives the last value, 1.2.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const CurveKey& a = keys[i - 1];
    const CurveKey& b = keys[i];
    if (t <= b.time) {
      const float span = b.time - a.time;
      return span > 0.f ? a.value + (b.value - a.value) * ((t - a.time) / span) : b.value;
    }
  }
  return keys.back().value;
}

// The popup is created some time before Open is called, and zero scale keeps it out of sight until
// then.
void PrePermissionPopup::OnEnable() { setScale(0.f); }

void PrePermissionPopup::OnDestroy() {
  _noAction = nullptr;
  _yesAction = nullptr;
}

void PrePermissionPopup::setScale(float s) {
  if (eng::GameObject* parent = _animParent.get()) parent->transform().localScale = glm::vec3(s);
}

void PrePermissionPopup::setButtonsInteractable(bool on) {
  if (eng::Button* b = _noButton.get()) b->setInteractable(on);
  if (eng::Button* b = _yesButton.get()) b->setInteractable(on);
}

void PrePermissionPopup::Open(float duration, Action noAction, Action yesAction) {
  _noAction = std::move(noAction);
  _yesAction = std::move(yesAction);
  IRemoteConfigManager& remote = VornCore::RemoteConfigManager();
  if (remote.IsInitalized()) {
    const std::string content = remote.GetString("PrePermissionContent", "");
    if (!content.empty()) {
      if (eng::Text* t = _text.get()) t->text = content;
      if (eng::Text* t = _tmpText.get()) t->text = content;
    }
  }
  setButtonsInteractable(false);
  _animDuration = duration;
  // Listeners are added only when the opening animation has ended, and answering_ is set last, so
  // whoever sees it true can rely on the buttons being ready.
  startRoutine(animate(duration, &_openAnim, [this] {
    if (eng::Button* b = _noButton.get()) noListener_ = b->onClick.addListener([this] { Close(_noAction); });
    if (eng::Button* b = _yesButton.get()) yesListener_ = b->onClick.addListener([this] { Close(_yesAction); });
    setButtonsInteractable(true);
    answering_ = true;
  }));
}

void PrePermissionPopup::Close(Action closeCallback) {
  answering_ = false;
  setButtonsInteractable(false);
  // Closing takes about two thirds of the opening time: 0.25 s gives 0.165 s. The answer runs
  // before the object is destroyed, so the popup still exists while the callback works.
  startRoutine(animate(_animDuration * 0.66f, &_closeAnim, [this, closeCallback = std::move(closeCallback)] {
    if (closeCallback) closeCallback();
    _noAction = nullptr;
    _yesAction = nullptr;
    gameObject().world().destroy(&gameObject());
  }));
}

eng::Routine PrePermissionPopup::animate(float duration, const ScaleCurve* curve, std::function<void()> then) {
  // Unscaled: the game is frozen while the popup is open.
  float t = 0.f;
  while (t < duration) {
    setScale(curve->evaluate(t / duration));
    co_await eng::NextFrame{};
    t += eng::Time::unscaledDeltaTime();
  }
  // The loop stops short of the end, so the final scale is set here. With 0.25 s and frames of 0.1
  // s the curve is read at 0, 0.4 and 0.8, then at 1. A duration of zero skips the loop and lands
  // here directly.
  setScale(curve->evaluate(1.f));
  then();
  eng::log::info("Callback called");
}

ISLE_RECORD(CurveKey) {
  r.field("time", &CurveKey::time);
  r.field("value", &CurveKey::value);
}

ISLE_RECORD(ScaleCurve) { r.field("keys", &ScaleCurve::keys); }

ISLE_COMPONENT(PrePermissionPopup, eng::Component) {
  t.field("_animParent", &PrePermissionPopup::_animParent);
  t.field("_noButton", &PrePermissionPopup::_noButton);
  t.field("_yesButton", &PrePermissionPopup::_yesButton);
  t.field("_openAnim", &PrePermissionPopup::_openAnim);
  t.field("_closeAnim", &PrePermissionPopup::_closeAnim);
  t.field("_text", &PrePermissionPopup::_text);
  t.field("_tmpText", &PrePermissionPopup::_tmpText);
  t.field("_animDuration", &PrePermissionPopup::_animDuration);
}

ISLE_COMPONENT(IosTrackingBridge, eng::Component) {}

}  // namespace vorn
