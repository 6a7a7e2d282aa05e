#pragma once
// Timed buffs in the on-screen buff bar.
//
// - Skill: one buff widget. Gain() plays the introduction (a big icon and
//   caption pop up mid-screen and shrink away), grows the widget into the
//   bar, raises onStart(percentage + 1), then counts down once a second
//   (stored under the object's name + "remainingSeconds", so a buff survives
//   a restart and replays its introduction) and raises onEnd(1) at the end.
//   Whatever grants the buff calls Gain(); onStart / onEnd switch it.
// - SkillSystem: the buff bar, registered as the one instance, naming its
//   two buffs.
// - SkillShrine: a place in the world that grants buffs: when the player
//   steps in while it is charged it raises onGranted (authored calls to the
//   buffs' Gain), plays the menu sound and recharges for `recharge` seconds
//   with its glow switched off.
#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class Image;
class RectTransform;
class Text;
}  // namespace eng

namespace game {

class Skill : public eng::Component {
 public:
  static constexpr const char* kRemainingSuffix = "remainingSeconds";
  static constexpr float kPop = 0.3f;
  static constexpr float kCaptionHold = 1.5f;
  static constexpr float kShrink = 0.5f;

  eng::Event<float> onStart;  // with percentage + 1
  eng::Event<float> onEnd;    // with 1
  eng::Ref<eng::Image> progressImage;
  float percentageData = 1.f;
  int duration = 0;
  eng::Ref<eng::RectTransform> selfRect;
  eng::Ref<eng::RectTransform> parentRect;
  float startSize_x = 0.f;
  float startSize_y = 0.f;
  std::string iconSprite;
  eng::Ref<eng::RectTransform> bigIcon;
  std::string iconTextString;
  eng::Ref<eng::RectTransform> bigIconText;

  int remainingSeconds() const;
  void setRemainingSeconds(int seconds);
  // 0 while the buff is not running, else percentageData.
  float percentage() const;
  // Whether the countdown (or its introduction) runs.
  bool running() const { return static_cast<bool>(cooldown_); }

  // A full `duration` from now, with the introduction replayed.
  void Gain();

  void Start() override;

 private:
  eng::Routine Cooldown();
  eng::Routine resize(float x, float y);
  eng::RoutineHandle cooldown_;
};

class SkillSystem : public eng::Component {
 public:
  eng::Ref<Skill> movementSpeedBuff;
  eng::Ref<Skill> chopBuff;

  static SkillSystem* instance();
  void Awake() override;
  void OnDestroy() override;
};

class SkillShrine : public eng::Component {
 public:
  eng::Event<> onGranted;
  float recharge = 90.f;  // seconds before it grants again
  eng::ObjRef glow;       // shown while charged
  float charge = 0.f;     // seconds still to wait; 0 = charged

  void Start() override;
  void FixedUpdate() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;
};

}  // namespace game
