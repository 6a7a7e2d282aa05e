/*
 * Moves the camera a fraction of the way toward a followed object plus an offset on each late
 * update. Tours of points of interest are routines that only change those two fields, so the same
 * easing carries the camera there and back. The target followed at start is remembered as the
 * player, and both finished tours and lost targets return to it. Starting a tour stops the running
 * one, because two would overwrite each other's target.
 */
#include "core/follow_camera.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

namespace {
// One rule serves all cameras. Being a local static, it is constructed on first use and so is
// ready even when setFocusRule is called during static initialisation.
FollowCamera::FocusRule& focusRule() {
  static FollowCamera::FocusRule rule;
  return rule;
}

// Looks only at whether the list has entries; visitEach passes over destroyed ones when their turn
// comes.
bool anyLive(const std::vector<eng::ObjRef>& targets) { return !targets.empty(); }
}  // namespace

void FollowCamera::setFocusRule(FocusRule rule) { focusRule() = std::move(rule); }

eng::GameObject* FollowCamera::focusOf(eng::GameObject& target) {
  // The rule may decline by returning null, and the target itself is then the focus.
  if (focusRule())
    if (eng::GameObject* focus = focusRule()(target)) return focus;
  return &target;
}

FollowCamera* FollowCamera::main() {
  eng::Camera* cam = eng::Camera::main();
  return cam ? cam->gameObject().getComponent<FollowCamera>() : nullptr;
}

// Replaces any authored player with the object being followed at this moment.
void FollowCamera::Start() { player = followTransform; }

void FollowCamera::LateUpdate() {
  eng::GameObject* target = followTransform.get();
  // The followed object is gone: switch back now and start moving on the next update.
  if (!target) {
    followTransform = player;
    return;
  }
  // With a speed of 5 and a 0.02 s frame, the camera covers 0.1 of the remaining distance. The
  // clamp keeps a long frame from overshooting the goal.
  const float t = std::clamp(eng::Time::deltaTime() * followSpeed, 0.f, 1.f);
  eng::Transform& self = transform();
  const glm::vec3 goal = target->transform().position() + offset;
  const glm::vec3 from = self.position();
  self.setPosition(from + (goal - from) * t);
}

void FollowCamera::FromToOffset(float fromX, float fromY, float fromZ, float toX, float toY, float toZ,
                                float duration) {
  eng::TweenManager& tw = gameObject().world().tweens();
  // Earlier tweens of this component would keep writing the same offset, so they end before the
  // new start value is set.
  tw.stopAll(static_cast<const eng::Component&>(*this));
  offset = {fromX, fromY, fromZ};
  const float to[3] = {toX, toY, toZ};
  for (int axis = 0; axis < 3; ++axis) {
    tw.to(
        *this, [this, axis] { return offset[axis]; }, [this, axis](float v) { offset[axis] = v; }, to[axis], duration);
  }
}

void FollowCamera::ShowPOI(const std::vector<eng::ObjRef>& targets) {
  // An empty list leaves the camera as it is here, whereas ShowPOIClass sends it to the player.
  if (!anyLive(targets)) return;
  if (FollowCamera* cam = main()) cam->ShowPOIClass(targets);
}

void FollowCamera::ShowPOI(eng::GameObject* firstObject, const std::vector<eng::ObjRef>& targets) {
  if (FollowCamera* cam = main()) cam->ShowPOIClass(firstObject, targets);
}

void FollowCamera::ShowPOIClass(const std::vector<eng::ObjRef>& targets) {
  if (!anyLive(targets)) {
    followTransform = player;
    return;
  }
  stopAllRoutines();
  startRoutine(ShowPOICR(targets));
}

void FollowCamera::ShowPOIClass(eng::GameObject* firstObject, const std::vector<eng::ObjRef>& targets) {
  // No test for an empty list: the first object alone still makes a tour.
  stopAllRoutines();
  startRoutine(ShowPOICR(eng::ObjRef(firstObject), targets));
}

void FollowCamera::ShowPOIClassSingle(eng::GameObject* target) { followTransform = target; }

void FollowCamera::followPlayer() {
  followTransform = player;
  offset = kNormalOffset;
}

// The list is taken by value because the routine outlives the call that started it.
eng::Routine FollowCamera::visitEach(std::vector<eng::ObjRef> targets) {
  for (const eng::ObjRef& target : targets) {
    // A target destroyed before its turn is skipped rather than leaving the
    // camera on nothing for two seconds.
    eng::GameObject* o = target.get();
    if (!o) continue;
    followTransform = focusOf(*o);
    co_await eng::WaitSeconds{2.f};
  }
}

eng::Routine FollowCamera::ShowPOICR(std::vector<eng::ObjRef> targets) {
  // With three living targets the tour lasts 1.5 + 3 × 2 = 7.5 seconds before the camera heads
  // back.
  co_await eng::WaitSeconds{1.5f};
  offset = kTourOffset;
  co_await visitEach(std::move(targets));
  followPlayer();
}

eng::Routine FollowCamera::ShowPOICR(eng::ObjRef firstObject, std::vector<eng::ObjRef> targets) {
  co_await eng::WaitSeconds{1.f};
  // The first object is followed directly, without asking the focus rule.
  followTransform = firstObject;
  offset = kTourOffset;
  co_await eng::WaitSeconds{1.5f};
  offset = kTourOffset;
  co_await visitEach(std::move(targets));
  followPlayer();
}

ISLE_COMPONENT(FollowCamera, eng::Component) {
  t.field("player", &FollowCamera::player);
  t.field("followTransform", &FollowCamera::followTransform);
  t.field("offset", &FollowCamera::offset);
  t.field("followSpeed", &FollowCamera::followSpeed);
  t.op("ShowPOIClassSingle", &FollowCamera::ShowPOIClassSingle);
}

}  // namespace game
