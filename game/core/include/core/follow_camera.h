#pragma once
// FollowCamera: sits on the main camera and, after every frame's updates,
// glides toward its follow target plus an offset. Tours visit points of
// interest in turn and come back to the player; camera zones hold a fixed
// framing while the player stands in them.
//
// Tours and zones only change `followTransform` and `offset`; the smoothing
// in LateUpdate turns every change into a glide. A new tour stops every
// routine of the camera first, so a cancelled tour leaves the offset where
// it was and the new tour restores the normal offset at its end.
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace game {

class FollowCamera : public eng::Component {
 public:
  // Offsets used across the game.
  static constexpr glm::vec3 kNormalOffset{0.f, 10.f, 9.f};
  static constexpr glm::vec3 kTourOffset{0.f, 8.f, 6.5f};
  static constexpr glm::vec3 kZoneOffset{0.f, 14.f, 13.f};

  eng::ObjRef player;           // the home target, copied from followTransform before the first frame
  eng::ObjRef followTransform;  // the current target
  glm::vec3 offset = kNormalOffset;
  float followSpeed = 3.f;

  // What a tour looks at when it visits a target. The default is the target
  // itself; the building code installs a rule that turns a target carrying a
  // building into that building's interaction area. Must return the target
  // (or another live object); none falls back to the target.
  using FocusRule = std::function<eng::GameObject*(eng::GameObject& target)>;
  static void setFocusRule(FocusRule rule);
  static eng::GameObject* focusOf(eng::GameObject& target);

  // The FollowCamera on the main camera, or none.
  static FollowCamera* main();

  void Start() override;
  void LateUpdate() override;

  // Puts the offset at `from`, then tweens each component to `to` over
  // `duration` seconds (three tweens, default easing). A later call replaces
  // the tweens of an earlier one.
  void FromToOffset(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float duration);

  // Asks the main camera to visit the targets; an empty or missing list does
  // nothing.
  static void ShowPOI(const std::vector<eng::ObjRef>& targets);
  // Visits firstObject, then the targets (which may be empty).
  static void ShowPOI(eng::GameObject* firstObject, const std::vector<eng::ObjRef>& targets);
  // Starts a tour over the targets, or, for an empty list, follows the
  // player again (a running tour is then left running).
  void ShowPOIClass(const std::vector<eng::ObjRef>& targets);
  void ShowPOIClass(eng::GameObject* firstObject, const std::vector<eng::ObjRef>& targets);
  // Follows one target (for authored events).
  void ShowPOIClassSingle(eng::GameObject* target);

 private:
  eng::Routine ShowPOICR(std::vector<eng::ObjRef> targets);
  eng::Routine ShowPOICR(eng::ObjRef firstObject, std::vector<eng::ObjRef> targets);
  eng::Routine visitEach(std::vector<eng::ObjRef> targets);
  void followPlayer();
};

}  // namespace game
