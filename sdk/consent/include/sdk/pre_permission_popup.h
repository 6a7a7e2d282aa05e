#pragma once
// The pre-permission popup: a modal panel with a text and two buttons
// (opt out, opt in). It grows in with its opening curve, and only then do the
// buttons answer; a press shrinks it out with the closing curve, calls the
// answer and removes the popup. Both animations run on unscaled time, since
// the game is frozen while the popup is open.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class Button;
class Text;
}  // namespace eng

namespace vorn {

// One key of a scale curve.
struct CurveKey {
  float time = 0.f;
  float value = 0.f;
};

// An authored curve from 0..1 to a scale: keys in rising time, linear in
// between, flat outside the first and last key. Without keys it is 1.
struct ScaleCurve {
  std::vector<CurveKey> keys;
  float evaluate(float t) const;
};

class PrePermissionPopup : public eng::Component {
 public:
  using Action = std::function<void()>;

  eng::ObjRef _animParent;  // scaled by the animations
  eng::Ref<eng::Button> _noButton;
  eng::Ref<eng::Button> _yesButton;
  ScaleCurve _openAnim;
  ScaleCurve _closeAnim;
  eng::Ref<eng::Text> _text;     // may be none
  eng::Ref<eng::Text> _tmpText;  // rich-text label; may be none
  float _animDuration = 0.25f;

  // Opens over duration seconds; the buttons answer once it is fully open.
  // A remote "PrePermissionContent" text, when the remote configuration is
  // ready and has one, replaces the authored text.
  void Open(float duration, Action noAction, Action yesAction);
  // Fully open: a button press now answers. False while opening and from the
  // first press on.
  bool answering() const { return answering_; }

  void OnEnable() override;
  void OnDestroy() override;

 private:
  void Close(Action closeCallback);
  eng::Routine animate(float duration, const ScaleCurve* curve, std::function<void()> then);
  void setScale(float s);
  void setButtonsInteractable(bool on);

  Action _noAction;
  Action _yesAction;
  int noListener_ = -1;
  int yesListener_ = -1;
  bool answering_ = false;
};

// An empty component the SDK object carries on every platform; it has no
// work of its own here.
class IosTrackingBridge : public eng::Component {};

}  // namespace vorn
