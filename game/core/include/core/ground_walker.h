#pragma once
// Walking over the island's ground and water, shared by everything that
// walks: the player, the enemies, the wildlife and the merchants.
//
// Land movement comes from root motion: the walk clip moves the object
// forward (authored speed x "Speed" x playback speed). Each physics step
// the walker's own code turns it, runs the climb step, which probes what it
// stands on and puts a target point at that surface's height, and eases the
// object toward the target. Only in water, in a knockback or without a walk
// clip does the walker move the target itself.
//
//   void Enemy::FixedUpdate() {
//     const game::Climb c = game::climbStep(transform(), {.mask = groundLayer, .animator = animator.get()},
//                                           onGround, targetPosition);
//     if (c.leftGround) invoke("Splash", game::kSplashDelay);
//     game::easeToward(transform(), targetPosition, eng::Time::fixedDeltaTime());
//   }
//
// A merchant walking from point to point on root motion turns, sets its
// speed and waits until it is there (in a timed routine of its component):
//
//   game::turnTowards(transform(), pointA, 0.1f);
//   animator->SetFloat("Speed", 1.f);
//   co_await eng::WaitUntil{[this] { return game::reached(transform(), pointA, 0.4f); }};
//   // and in its physics step, to follow the ground's height while it walks:
//   game::climbStep(transform(), {.mask = game::Layer::maskOf(game::Layer::Ground)}, onGround, target);
//   game::easeToward(transform(), target, eng::Time::fixedDeltaTime());
//
// The walker's fields (its authored ground mask, its on-ground flag, its
// target point) stay on its component, where the scene and the tests see
// them; these functions read and write them.
#include <optional>

#include <glm/glm.hpp>

#include "core/world_names.h"

namespace eng {
class Animator;
class GameObject;
class Template;
class Transform;
class World;
}  // namespace eng

namespace game {

// The probe: a sphere of this radius cast this far down.
inline constexpr float kProbeRadius = 0.3f;
inline constexpr float kProbeDistance = 10.f;
// How fast a walker closes on its target point, per second of physics time.
inline constexpr float kFollowRate = 25.f;
// A splash on going into the water: played this long after the step that
// left the ground, this high above the walker, and removed after this long.
inline constexpr float kSplashDelay = 0.08f;
inline constexpr float kSplashHeight = 0.7f;
inline constexpr float kSplashSeconds = 2.f;

// What a walker can stand on.
enum class Surface { Unknown = 0, Ground, Lake, Sea };

// The surface a layer stands for: Layer::Ground, Lake and Sea; any other
// layer is Unknown.
Surface surfaceOf(int layer);

struct GroundHit {
  Surface surface = Surface::Unknown;
  int layer = 0;
  glm::vec3 point{0.f};
};

// The nearest solid volume under `from` on the mask. Trigger volumes (a
// fishing spot, a sound volume on a water layer) are not ground. None when
// the cast hits nothing.
std::optional<GroundHit> probeGround(const glm::vec3& from, int mask, float radius = kProbeRadius,
                                     float distance = kProbeDistance);

struct ClimbProbe {
  int mask = Layer::maskOf(Layer::Ground) | Layer::maskOf(Layer::Sea);  // the layers the probe hits
  bool lakes = true;                        // false: a lake counts as nothing known (enemies know no lakes)
  const eng::GameObject* origin = nullptr;  // where the probe starts (stepRayUpper); the walker itself when none
  // Told what the walker stands on: bools "IsOnWater" (sea) and, when
  // lakes count, "IsOnLake". None leaves the animator alone.
  eng::Animator* animator = nullptr;
};

// What one climb step found.
struct Climb {
  Surface surface = Surface::Unknown;  // Unknown: nothing known below; the target stays level with the walker
  bool landed = false;                 // was in the water, now on ground
  bool leftGround = false;             // was on ground, now in the water (time for a splash)
  // The height of whatever solid the probe met (also a surface the walker
  // does not know); none when it met nothing within kProbeDistance.
  std::optional<float> below;
  // Nothing below for sure: the probe started above the walker (its origin)
  // and met nothing. A probe from the walker's own feet misses the ground
  // it already touches, so there nothing found proves nothing.
  bool nothingBelow = false;
};

// The climb step: the target point becomes the walker's position; when the
// probe finds a known surface the target takes its height, onGround follows
// ground against water and the animator's bools are set (on ground both
// false; in a lake "IsOnLake"; in the sea "IsOnWater"). Nothing known below
// changes neither onGround nor the animator.
Climb climbStep(const eng::Transform& walker, const ClimbProbe& probe, bool& onGround, glm::vec3& target);

// One physics step of easing toward the target point (kFollowRate per
// second, never past it).
void easeToward(eng::Transform& walker, const glm::vec3& target, float dt, float rate = kFollowRate);

// Falling. A walker whose ground lies more than kStepDown below it (a floor
// edge, a ledge) or that has nothing under it at all (Climb::nothingBelow)
// falls under kGravity
// from rest until it meets what is below; smaller steps down are eased like
// any other. The walker's fall speed stays on its component (0 while it
// stands).
inline constexpr float kStepDown = 0.6f;
inline constexpr float kGravity = 9.81f;

// One physics step of falling, after the climb step and before easing:
// while the walker falls it drops at its fall speed (never below the
// ground the climb found) and the target's height follows it, so that the
// easing after it moves the walker only along the ground plane. True while
// the walker is in the air.
bool fallStep(eng::Transform& walker, const Climb& climb, glm::vec3& target, float& fallSpeed, float dt);

// Walls. A walker fills an upright capsule standing kBodyLift above its
// feet (so the floor it stands on and low kerbs do not push it), which is
// kept out of every static solid volume on the mask: walls, closed doors,
// props. Ground and water are for the probe and do not block.
inline constexpr float kBodyRadius = 0.35f;
inline constexpr float kBodyHeight = 1.25f;
inline constexpr float kBodyLift = 0.35f;
inline constexpr int kSolidMask =
    ~(Layer::maskOf(Layer::Ground) | Layer::maskOf(Layer::Sea) | Layer::maskOf(Layer::Lake));

struct BodyShape {
  float radius = kBodyRadius;
  float height = kBodyHeight;
  float lift = kBodyLift;
  int mask = kSolidMask;
};

// Moves the walker out of the solid volumes it has walked into, along the
// ground plane only, so that it slides along a wall instead of passing it;
// the target point moves with it. Volumes of the walker itself (and of its
// children) never block it. Run it last in the physics step, after the
// easing. True when something was in the way.
bool stayClear(eng::Transform& walker, glm::vec3& target, const BodyShape& body = {});

// Turns the walker about the vertical only to face `point`, so a point
// above or below does not tilt it. A point straight above or below changes
// nothing.
void faceFlat(eng::Transform& walker, const glm::vec3& point);
// The same as a tween over `seconds` (a look-at of the point at the
// walker's height); it replaces nothing that already runs.
void turnTowards(eng::Transform& walker, const glm::vec3& point, float seconds);
// True once the walker is closer than `distance` to `point`.
bool reached(const eng::Transform& walker, const glm::vec3& point, float distance);

// The splash of a walker going into the water: an effect copy
// (core/timed_effect.h) kSplashHeight above `at` for kSplashSeconds.
eng::GameObject* splash(eng::World& world, const eng::Template* prefab, const glm::vec3& at);

}  // namespace game
