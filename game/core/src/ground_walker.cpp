/*
 * Movement steps for walkers, free of state of their own: the caller keeps the target, the
 * on-ground flag and the fall speed, and passes them from step to step. climbStep probes the
 * ground and sets the target height; its result then tells fallStep how far the drop is.
 * easeToward closes in on the target, and stayClear pushes the body out of obstacles. climbStep
 * resets the target to the walker's position, so sideways movement has to be added after it.
 */
#include "core/ground_walker.h"

#include <algorithm>
#include <limits>

#include "core/timed_effect.h"
#include "engine/animator.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

Surface surfaceOf(int layer) {
  switch (layer) {
    case Layer::Ground: return Surface::Ground;
    case Layer::Lake: return Surface::Lake;
    case Layer::Sea: return Surface::Sea;
    default: return Surface::Unknown;
  }
}

// Trigger volumes are ignored, so an area trigger never counts as a floor.
std::optional<GroundHit> probeGround(const glm::vec3& from, int mask, float radius, float distance) {
  auto hit = eng::physics::sphereCastDown(from, radius, distance, mask, eng::QueryTriggers::Ignore);
  if (!hit) return std::nullopt;
  return GroundHit{.surface = surfaceOf(hit->layer), .layer = hit->layer, .point = hit->point};
}

Climb climbStep(const eng::Transform& walker, const ClimbProbe& probe, bool& onGround, glm::vec3& target) {
  target = walker.position();
  const glm::vec3 from = probe.origin ? probe.origin->transform().position() : walker.position();
  const std::optional<GroundHit> hit = probeGround(from, probe.mask);
  Climb out;
  if (!hit) {
    // A miss counts as a void only when the probe starts from a separate object above the walker.
    // A miss from the walker's own position reports nothing, and fallStep then does not drop it.
    out.nothingBelow = probe.origin && probe.origin != &walker.gameObject() && from.y > walker.position().y;
    return out;
  }
  // Set for unknown surfaces too, so fallStep can land on them although the target height stays
  // unchanged.
  out.below = hit->point.y;
  out.surface = hit->surface == Surface::Lake && !probe.lakes ? Surface::Unknown : hit->surface;
  eng::Animator* anim = probe.animator;
  switch (out.surface) {
    case Surface::Ground:
      // Read before the flag changes, so it is true only on the step that returns to ground.
      out.landed = !onGround;
      onGround = true;
      if (anim) {
        anim->SetBool("IsOnWater", false);
        if (probe.lakes) anim->SetBool("IsOnLake", false);
      }
      break;
    case Surface::Lake:
    case Surface::Sea:
      out.leftGround = onGround;
      onGround = false;
      if (anim) anim->SetBool(out.surface == Surface::Lake ? "IsOnLake" : "IsOnWater", true);
      break;
    case Surface::Unknown: return out;
  }
  // Water surfaces set the height as well as ground does.
  target.y = hit->point.y;
  return out;
}

void easeToward(eng::Transform& walker, const glm::vec3& target, float dt, float rate) {
  walker.setPosition(glm::mix(walker.position(), target, std::clamp(dt * rate, 0.f, 1.f)));
}

bool fallStep(eng::Transform& walker, const Climb& climb, glm::vec3& target, float& fallSpeed, float dt) {
  glm::vec3 at = walker.position();
  float gap = 0.f;
  if (climb.below)
    gap = at.y - *climb.below;
  else if (climb.nothingBelow)
    gap = std::numeric_limits<float>::infinity();
  // A fall begins only beyond kStepDown, but once begun it lasts until the gap closes. Without the
  // second condition it would end kStepDown above the ground. Ground above the feet gives a
  // negative gap and no fall.
  if (!(gap > kStepDown || (fallSpeed > 0.f && gap > 0.f))) {
    fallSpeed = 0.f;
    return false;
  }
  fallSpeed += kGravity * dt;
  // Capped by the gap: a step of 0.5 with 0.2 left drops 0.2. Over a void the gap is infinite and
  // the full step applies.
  at.y -= std::min(fallSpeed * dt, gap);
  if (climb.below && at.y <= *climb.below) fallSpeed = 0.f;  // landed this step
  walker.setPosition(at);
  // Keeps a later easeToward from pulling the walker back to its height before the fall.
  target.y = at.y;
  return fallSpeed > 0.f;
}

bool stayClear(eng::Transform& walker, glm::vec3& target, const BodyShape& body) {
  const glm::vec3 at = walker.position();
  const glm::vec3 push = eng::physics::clearUpright(at + glm::vec3(0.f, body.lift, 0.f), body.radius, body.height,
                                                    body.mask, &walker.gameObject());
  if (push == glm::vec3(0.f)) return false;
  walker.setPosition(at + push);
  // The target shifts sideways too, or easing would draw the walker back into the obstacle. Its
  // height is left to the ground probe.
  target.x += push.x;
  target.z += push.z;
  return true;
}

namespace {
glm::vec3 levelWith(const eng::Transform& walker, glm::vec3 point) {
  point.y = walker.position().y;
  return point;
}
}  // namespace

void faceFlat(eng::Transform& walker, const glm::vec3& point) {
  const glm::vec3 flat = levelWith(walker, point);
  // A point at the walker's own spot gives no direction to face, so the rotation stays.
  if (glm::distance(flat, walker.position()) > 1e-4f) walker.lookAt(flat);
}

void turnTowards(eng::Transform& walker, const glm::vec3& point, float seconds) {
  const glm::vec3 flat = levelWith(walker, point);
  if (glm::distance(flat, walker.position()) <= 1e-4f) return;
  walker.gameObject().world().tweens().lookAt(walker, flat, seconds);
}

bool reached(const eng::Transform& walker, const glm::vec3& point, float distance) {
  // Height counts: a point 2 units overhead is not reached at distance 1.
  return glm::distance(walker.position(), point) < distance;
}

eng::GameObject* splash(eng::World& world, const eng::Template* prefab, const glm::vec3& at) {
  return spawnEffect(world, prefab, at + glm::vec3(0.f, kSplashHeight, 0.f), kSplashSeconds);
}

}  // namespace game
