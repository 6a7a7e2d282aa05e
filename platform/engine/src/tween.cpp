/*
 * Runs timed animations on transforms and on values reached through getter and setter functions.
 * Creating a tween takes a slot from a pool and returns a small handle, whose chained calls set
 * options while the tween is live. Each frame advance() steps the running slots: it waits out
 * delays, captures start values, applies the eased value and fires callbacks. Ended slots are only
 * marked at first, and sweep() later frees their functions and returns them to the pool.
 * Generation counters make old handles harmless once a slot has ended or been reused.
 */
#include "engine/tween.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "engine/component.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "world_internal.h"

namespace eng {

// ---- easing -------------------------------------------------------------------
float easeValue(Ease e, float t) {
  if (!(t > 0.f)) return 0.f;  // also NaN
  // The ends are returned exactly because not all formulas hit them: the elastic one would give
  // about 1.0005 at t = 1.
  if (t >= 1.f) return 1.f;
  constexpr float pi = glm::pi<float>();
  constexpr float c1 = 1.70158f;  // back overshoot
  constexpr float c3 = c1 + 1.f;
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.f - std::cos(t * pi * 0.5f);
    case Ease::OutSine: return std::sin(t * pi * 0.5f);
    case Ease::InOutSine: return -(std::cos(pi * t) - 1.f) * 0.5f;
    // Dips below 0 before rising: at t = 0.5 the result is about -0.088. Callers must accept
    // values outside 0..1; OutBack mirrors this and rises above 1.
    case Ease::InBack: return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: {
      const float u = t - 1.f;
      return 1.f + c3 * u * u * u + c1 * u * u;
    }
    case Ease::OutElastic: {
      constexpr float c4 = 2.f * pi / 3.f;
      // A sine with a period of 0.3 in t around the end value, shrinking by half with every 0.1 of
      // progress.
      return std::exp2(-10.f * t) * std::sin((t * 10.f - 0.75f) * c4) + 1.f;
    }
    case Ease::OutQuad: return 1.f - (1.f - t) * (1.f - t);
  }
  return t;
}

namespace {
constexpr float kEps = 1e-6f;

// Exact at both ends, so a finished tween lands on its end value.
inline glm::vec3 lerp(const glm::vec3& a, const glm::vec3& b, float t) { return a * (1.f - t) + b * t; }

// The SplitMix64 step. It scatters neighbouring inputs, so seeds taken from a simple counter give
// unrelated sequences.
std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
// Uniform in [-1, 1].
float unit(std::uint64_t& state) {
  state = splitmix(state);
  // Keeps the top 24 bits, as many as a float holds exactly, so the conversion doesn't round. The
  // largest result lies just below 1.
  return static_cast<float>(state >> 40) / static_cast<float>(1ull << 23) - 1.f;
}
glm::vec3 randomDirection(std::uint64_t& state) {
  // Picks points in a cube and keeps those inside the unit ball, because normalizing the corners
  // too would favour diagonals. Very short vectors are rejected since their direction is
  // imprecise. After eight misses a fixed direction ends the search.
  for (int i = 0; i < 8; ++i) {
    glm::vec3 v{unit(state), unit(state), unit(state)};
    const float l2 = glm::dot(v, v);
    if (l2 > 1e-4f && l2 <= 1.f) return v / std::sqrt(l2);
  }
  return {1.f, 0.f, 0.f};
}

// vibrato counts swings per second: 10 over 0.25 seconds is 2.5, rounded to 3. At least one swing
// is kept, so short tweens still move.
int oscillations(int vibrato, float duration) {
  return std::max(1, static_cast<int>(std::lround(std::max(0, vibrato) * duration)));
}

// Offset of a punch at progress u: swings that decay to nothing at u = 1.
glm::vec3 punchOffset(const glm::vec3& punch, int swings, float elasticity, float u) {
  // Each swing is half a sine wave, alternately along the punch and against it. With 4 swings, u =
  // 0.125 is the first peak, at 0.875 of the punch.
  float s = std::sin(glm::pi<float>() * static_cast<float>(swings) * u);
  // Elasticity scales only the backward swings; at 0 the value doesn't go behind its start.
  if (s < 0.f) s *= std::clamp(elasticity, 0.f, 1.f);
  return punch * ((1.f - u) * s);
}

// Shake point k of n + 2 (the first and the last are the start itself).
// Points alternate around a base direction, each straying by up to
// `randomness` degrees, and stay within the strength on every axis.
glm::vec3 shakePoint(std::uint64_t seed, int k, int n, const glm::vec3& strength, float randomness, bool fadeOut) {
  if (k <= 0 || k > n) return glm::vec3(0.f);
  // The base direction depends on the seed alone, so all points of a shake share it. The flip for
  // even k then makes them alternate sides.
  std::uint64_t base = seed;
  glm::vec3 dir = randomDirection(base);
  if (k % 2 == 0) dir = -dir;
  // Each point draws from its own sequence, so it comes out the same every frame without being
  // stored.
  std::uint64_t state = seed ^ (0xD1B54A32D192ED03ull * static_cast<std::uint64_t>(k));
  // unit() is mapped from -1..1 to 0..1 here, so the angle runs from 0 to the full randomness.
  const float angle = glm::radians(std::clamp(randomness, 0.f, 180.f)) * (unit(state) * 0.5f + 0.5f);
  glm::vec3 axis = glm::cross(dir, randomDirection(state));
  // If the random vector is almost parallel to dir, the cross product gives no usable axis and the
  // direction stays unturned.
  if (glm::dot(axis, axis) > 1e-8f) dir = glm::angleAxis(angle, glm::normalize(axis)) * dir;
  // Stretch the direction onto the box of the strength, so the largest axis
  // that may move does move fully (a one-axis shake swings its full width).
  float m = 0.f;
  for (int i = 0; i < 3; ++i)
    if (strength[i] != 0.f) m = std::max(m, std::abs(dir[i]));
  // With strength (2, 0, 0) and dir.x = 0.5, m is 0.5, so x becomes 1 and the offset reaches the
  // full 2.
  if (m > 1e-4f) dir /= m;
  // Fades in equal steps: with n = 4 the points have 0.8, 0.6, 0.4 and 0.2 of the strength.
  const float magnitude = fadeOut ? 1.f - static_cast<float>(k) / static_cast<float>(n + 1) : 1.f;
  return glm::clamp(dir, -1.f, 1.f) * strength * magnitude;
}

glm::vec3 shakeOffset(std::uint64_t seed, const glm::vec3& strength, int n, float randomness, bool fadeOut, float u) {
  // n + 2 points make n + 1 segments. With n = 4, u = 0.5 gives x = 2.5, halfway between points 2
  // and 3. At u = 1 both points used are the zero offset, so the shake ends where it began.
  const float x = u * static_cast<float>(n + 1);
  const int k = std::clamp(static_cast<int>(std::floor(x)), 0, n + 1);
  const float f = x - static_cast<float>(k);
  return lerp(shakePoint(seed, k, n, strength, randomness, fadeOut),
              shakePoint(seed, k + 1, n, strength, randomness, fadeOut), f);
}
}  // namespace

// ---- storage ------------------------------------------------------------------
enum class TweenManager::Kind : std::uint8_t {
  // The order matters. isPunch(), isShake() and startValues() test ranges from the first to the
  // last kind of a group, so a new kind must not be placed inside a group it doesn't belong to.
  Move,
  MoveLocal,
  MoveAxis,
  MoveLocalAxis,
  Rotate,
  RotateLocal,
  LookAt,
  Scale,
  PunchPosition,
  PunchRotation,
  PunchScale,
  ShakePosition,
  ShakeRotation,
  ShakeScale,
  Value,
};

struct TweenManager::Slot {
  // Free slots wait in free_ and Live ones run. Dead ones have ended but keep their functions
  // until sweep(), as one of those may be running at that moment.
  enum class State : std::uint8_t { Free, Live, Dead };
  std::uint32_t index = 0;
  // Starts at 1 because 0 marks an id that refers to nothing.
  std::uint32_t gen = 1;
  State state = State::Free;
  Kind kind = Kind::Value;
  Ease ease = kDefaultEase;
  LoopType loopType = LoopType::Restart;
  RotateMode mode = RotateMode::Shortest;
  std::uint8_t axis = 0;
  std::uint8_t dims = 3;  // dimension of the value (1, 2 or 3)
  bool unscaled = false;
  bool relative = false;
  bool hasFrom = false;
  bool started = false;
  bool fadeOut = true;
  int vibrato = 10;
  float shape = 1.f;  // elasticity of a punch, randomness of a shake
  // -1 means endless.
  int loops = 1;
  std::int64_t cycle = 0;
  // The frame of creation; advance() skips the tween during it.
  std::int64_t bornFrame = 0;
  double delayLeft = 0.0;
  float duration = 0.f;
  double cycleTime = 0.0;  // double: endless loops run for hours without drifting
  // A tween on a component stores both ids; one on an object or transform leaves component empty.
  // The stopAll() overloads rely on the difference.
  SlotId object, component;
  // For punches and shakes `end` holds the strength, and for a look-at the point to face.
  // Single-axis and one-number tweens use just the x part.
  glm::vec3 start{0.f}, end{0.f}, fromValue{0.f};
  glm::quat qStart{1.f, 0.f, 0.f, 0.f}, qEnd{1.f, 0.f, 0.f, 0.f};
  std::uint64_t seed = 0;
  std::string name;
  // The value of a generic tween, read and written through the pair of its
  // dimension (`dims`).
  std::function<float()> get1;
  std::function<void(float)> set1;
  std::function<glm::vec2()> get2;
  std::function<void(glm::vec2)> set2;
  std::function<glm::vec3()> get3;
  std::function<void(glm::vec3)> set3;
  std::function<void()> onStart, onUpdate, onComplete;

  bool isPunch() const { return kind >= Kind::PunchPosition && kind <= Kind::PunchScale; }
  bool isShake() const { return kind >= Kind::ShakePosition && kind <= Kind::ShakeScale; }
  bool isRotation() const { return kind == Kind::Rotate || kind == Kind::RotateLocal; }
};

TweenTarget::TweenTarget(const GameObject& o) : object(o.id()) {}
TweenTarget::TweenTarget(const Component& c) : object(c.gameObject().id()), component(c.id()) {}

TweenManager::TweenManager(World& w) : world_(w) {}
TweenManager::~TweenManager() = default;

TweenManager::Slot& TweenManager::slot(std::uint32_t index) const {
  // The high bits pick the chunk and the low bits the place in it, which needs a power-of-two
  // chunk size. Chunks don't move when more are added, so advance() can hold a Slot reference
  // while a callback starts new tweens.
  return chunks_[index >> kChunkBits][index & (kChunkSize - 1)];
}

// Turns a handle into its slot, or null if that tween has ended. Handles come from callers and may
// be old or empty, so generation and range are checked before the slot is touched.
TweenManager::Slot* TweenManager::live(TweenId id) const {
  if (!id.gen || (id.index >> kChunkBits) >= chunks_.size()) return nullptr;
  Slot& s = slot(id.index);
  return s.state == Slot::State::Live && s.gen == id.gen ? &s : nullptr;
}

bool TweenManager::targetAlive(const Slot& s) const {
  // The component is checked first, as it can be gone while its object lives on. A tween without a
  // target counts as alive and runs until it finishes or is stopped.
  if (s.component.gen) return WorldInternals::resolveComponent(world_, s.component) != nullptr;
  if (s.object.gen) return WorldInternals::resolve(world_, s.object) != nullptr;
  return true;
}

Tween TweenManager::create(Kind kind, TweenTarget target, float duration) {
  if (free_.empty()) {
    const auto first = static_cast<std::uint32_t>(chunks_.size() * kChunkSize);
    chunks_.push_back(std::make_unique<Slot[]>(kChunkSize));
    // Filled from the top down so that pop_back() hands out the lowest index first.
    for (std::uint32_t i = kChunkSize; i-- > 0;) {
      slot(first + i).index = first + i;
      free_.push_back(first + i);
    }
  }
  const std::uint32_t index = free_.back();
  free_.pop_back();
  Slot& s = slot(index);
  // The generation must survive the reset below. Back at 1, it could match handles from the slot's
  // earlier use.
  const std::uint32_t gen = s.gen;
  s = Slot{};
  s.index = index;
  s.gen = gen;
  s.state = Slot::State::Live;
  s.kind = kind;
  s.object = target.object;
  s.component = target.component;
  // A negative, infinite or NaN duration becomes 0, and such a tween finishes in its first step.
  s.duration = std::isfinite(duration) ? std::max(0.f, duration) : 0.f;
  s.bornFrame = world_.time().frameCount;
  s.seed = splitmix(++seedCounter_);
  // Punches and shakes shape their own motion from plain progress, so the default ease would
  // distort their timing.
  if (s.isPunch() || s.isShake()) s.ease = Ease::Linear;
  running_.push_back(index);
  ++live_;
  return Tween(this, TweenId{index, gen});
}

Tween TweenManager::createTransform(Kind kind, Transform& t, float duration, const glm::vec3& end) {
  // The tween is tied to the object, not to a component id. createTransform() leaves kind-specific
  // settings to its callers, who write them into the slot afterwards.
  Tween tw = create(kind, TweenTarget(t.gameObject()), duration);
  slot(tw.id_.index).end = end;
  return tw;
}

void TweenManager::end(Slot& s) {
  s.state = Slot::State::Dead;
  // Changing the generation cuts off all handles at once and tells advance() that a callback ended
  // this tween. Wrapping skips 0, the empty id.
  if (++s.gen == 0) s.gen = 1;
  --live_;
  dead_.push_back(s.index);
}

void TweenManager::release(std::uint32_t index) {
  Slot& s = slot(index);
  // Dropping the functions frees what they captured, possibly the last reference to some object.
  // That can run arbitrary destructors, so release() is kept out of end().
  s.get1 = nullptr;
  s.set1 = nullptr;
  s.get2 = nullptr;
  s.set2 = nullptr;
  s.get3 = nullptr;
  s.set3 = nullptr;
  s.onStart = nullptr;
  s.onUpdate = nullptr;
  s.onComplete = nullptr;
  s.state = Slot::State::Free;
  free_.push_back(index);
}

void TweenManager::sweep() {
  if (dead_.empty()) return;
  // running_ is cleaned before any slot is released. Otherwise a slot could be handed out again
  // while its old index was still listed, and it would then be stepped twice a frame.
  std::erase_if(running_, [this](std::uint32_t i) { return slot(i).state != Slot::State::Live; });
  // Releasing runs the destructors of captured state, which may end more
  // tweens; those join the list being walked.
  for (std::size_t i = 0; i < dead_.size(); ++i) release(dead_[i]);
  dead_.clear();
}

// ---- transform tweens ---------------------------------------------------------
Tween TweenManager::move(Transform& t, const glm::vec3& p, float d) { return createTransform(Kind::Move, t, d, p); }
Tween TweenManager::moveLocal(Transform& t, const glm::vec3& p, float d) {
  return createTransform(Kind::MoveLocal, t, d, p);
}
Tween TweenManager::moveAxis(Transform& t, Axis axis, float v, float d) {
  Tween tw = createTransform(Kind::MoveAxis, t, d, glm::vec3(v, 0.f, 0.f));
  slot(tw.id_.index).axis = static_cast<std::uint8_t>(axis);
  // One dimension, so that from() accepts a single number for the one axis.
  slot(tw.id_.index).dims = 1;
  return tw;
}
Tween TweenManager::moveLocalAxis(Transform& t, Axis axis, float v, float d) {
  Tween tw = createTransform(Kind::MoveLocalAxis, t, d, glm::vec3(v, 0.f, 0.f));
  slot(tw.id_.index).axis = static_cast<std::uint8_t>(axis);
  slot(tw.id_.index).dims = 1;
  return tw;
}
Tween TweenManager::rotate(Transform& t, const glm::vec3& e, float d, RotateMode mode) {
  Tween tw = createTransform(Kind::Rotate, t, d, e);
  slot(tw.id_.index).mode = mode;
  return tw;
}
Tween TweenManager::rotateLocal(Transform& t, const glm::vec3& e, float d, RotateMode mode) {
  Tween tw = createTransform(Kind::RotateLocal, t, d, e);
  slot(tw.id_.index).mode = mode;
  return tw;
}
Tween TweenManager::lookAt(Transform& t, const glm::vec3& p, float d) { return createTransform(Kind::LookAt, t, d, p); }
Tween TweenManager::scale(Transform& t, const glm::vec3& s, float d) { return createTransform(Kind::Scale, t, d, s); }
Tween TweenManager::scale(Transform& t, float s, float d) { return createTransform(Kind::Scale, t, d, glm::vec3(s)); }

Tween TweenManager::punchPosition(Transform& t, const glm::vec3& v, float d, Punch p) {
  Tween tw = createTransform(Kind::PunchPosition, t, d, v);
  slot(tw.id_.index).vibrato = p.vibrato;
  slot(tw.id_.index).shape = p.elasticity;
  return tw;
}
Tween TweenManager::punchRotation(Transform& t, const glm::vec3& v, float d, Punch p) {
  Tween tw = createTransform(Kind::PunchRotation, t, d, v);
  slot(tw.id_.index).vibrato = p.vibrato;
  slot(tw.id_.index).shape = p.elasticity;
  return tw;
}
Tween TweenManager::punchScale(Transform& t, const glm::vec3& v, float d, Punch p) {
  Tween tw = createTransform(Kind::PunchScale, t, d, v);
  slot(tw.id_.index).vibrato = p.vibrato;
  slot(tw.id_.index).shape = p.elasticity;
  return tw;
}
Tween TweenManager::createShake(Kind k, Transform& t, float d, const glm::vec3& strength, Shake s) {
  Tween tw = createTransform(k, t, d, strength);
  Slot& sl = slot(tw.id_.index);
  sl.vibrato = s.vibrato;
  // The same slot field that holds elasticity for punches.
  sl.shape = s.randomness;
  sl.fadeOut = s.fadeOut;
  return tw;
}
Tween TweenManager::shakePosition(Transform& t, float d, const glm::vec3& strength, Shake s) {
  return createShake(Kind::ShakePosition, t, d, strength, s);
}
Tween TweenManager::shakeRotation(Transform& t, float d, const glm::vec3& strength, Shake s) {
  return createShake(Kind::ShakeRotation, t, d, strength, s);
}
Tween TweenManager::shakeScale(Transform& t, float d, const glm::vec3& strength, Shake s) {
  return createShake(Kind::ShakeScale, t, d, strength, s);
}
Tween TweenManager::shakePosition(Transform& t, float d, float s, Shake sh) {
  return shakePosition(t, d, glm::vec3(s), sh);
}
Tween TweenManager::shakeRotation(Transform& t, float d, float s, Shake sh) {
  return shakeRotation(t, d, glm::vec3(s), sh);
}
Tween TweenManager::shakeScale(Transform& t, float d, float s, Shake sh) { return shakeScale(t, d, glm::vec3(s), sh); }

// ---- generic tweens -----------------------------------------------------------
// The caller's functions are kept as they come, one pair per dimension, so
// setting up a tween copies no function into a wrapper (which would take
// the heap for every tween started).
Tween TweenManager::to(TweenTarget target, std::function<float()> get, std::function<void(float)> set, float end,
                       float duration) {
  Tween tw = create(Kind::Value, target, duration);
  Slot& s = slot(tw.id_.index);
  s.dims = 1;
  // Values of any dimension are stored in a vec3 with unused parts at 0, so interpolation needs no
  // separate paths.
  s.end = glm::vec3(end, 0.f, 0.f);
  s.get1 = std::move(get);
  s.set1 = std::move(set);
  return tw;
}

Tween TweenManager::to(TweenTarget target, std::function<glm::vec2()> get, std::function<void(glm::vec2)> set,
                       const glm::vec2& end, float duration) {
  Tween tw = create(Kind::Value, target, duration);
  Slot& s = slot(tw.id_.index);
  s.dims = 2;
  s.end = glm::vec3(end, 0.f);
  s.get2 = std::move(get);
  s.set2 = std::move(set);
  return tw;
}

Tween TweenManager::to(TweenTarget target, std::function<glm::vec3()> get, std::function<void(glm::vec3)> set,
                       const glm::vec3& end, float duration) {
  Tween tw = create(Kind::Value, target, duration);
  Slot& s = slot(tw.id_.index);
  s.dims = 3;
  s.end = end;
  s.get3 = std::move(get);
  s.set3 = std::move(set);
  return tw;
}

// ---- values -------------------------------------------------------------------
glm::vec3 TweenManager::readValue(const Slot& s) const {
  if (s.kind == Kind::Value) {
    switch (s.dims) {
      // A missing getter reads as 0.
      case 1: return glm::vec3(s.get1 ? s.get1() : 0.f, 0.f, 0.f);
      case 2: return glm::vec3(s.get2 ? s.get2() : glm::vec2(0.f), 0.f);
      default: return s.get3 ? s.get3() : glm::vec3(0.f);
    }
  }
  // The object is used without a null test, so callers must have checked targetAlive() first.
  const Transform& t = WorldInternals::resolve(world_, s.object)->transform();
  switch (s.kind) {
    case Kind::Move: return t.position();
    case Kind::MoveLocal: return t.localPosition;
    case Kind::MoveAxis: return glm::vec3(t.position()[s.axis], 0.f, 0.f);
    case Kind::MoveLocalAxis: return glm::vec3(t.localPosition[s.axis], 0.f, 0.f);
    case Kind::Rotate: return t.eulerAngles();
    case Kind::RotateLocal: return t.localEulerAngles();
    case Kind::Scale: return t.localScale;
    default: return glm::vec3(0.f);
  }
}

// Puts a plain value (position, Euler angles, scale, or the generic value)
// on the target.
void TweenManager::writeValue(Slot& s, const glm::vec3& v) {
  if (s.kind == Kind::Value) {
    switch (s.dims) {
      case 1:
        if (s.set1) s.set1(v.x);
        return;
      case 2:
        if (s.set2) s.set2(glm::vec2(v));
        return;
      default:
        if (s.set3) s.set3(v);
        return;
    }
  }
  Transform& t = WorldInternals::resolve(world_, s.object)->transform();
  switch (s.kind) {
    case Kind::Move: t.setPosition(v); break;
    case Kind::MoveLocal: t.localPosition = v; break;
    case Kind::MoveAxis: {
      // Reads the current position and replaces one axis, so separate tweens can drive x, y and z
      // of the same object together.
      glm::vec3 p = t.position();
      p[s.axis] = v.x;
      t.setPosition(p);
      break;
    }
    case Kind::MoveLocalAxis: t.localPosition[s.axis] = v.x; break;
    case Kind::Rotate: t.setRotation(quatFromEuler(v)); break;
    case Kind::RotateLocal: t.localRotation = quatFromEuler(v); break;
    case Kind::Scale: t.localScale = v; break;
    default: break;
  }
}

// Runs once, after any delay, so a tween begins from wherever its target is by then and not from
// where it was when created.
void TweenManager::startValues(Slot& s) {
  if (s.kind == Kind::Value || (s.kind >= Kind::Move && s.kind <= Kind::MoveLocalAxis) || s.kind == Kind::Scale) {
    s.start = s.hasFrom ? s.fromValue : readValue(s);
    // From 3 with a relative end of 2, the tween runs to 5. `end` is overwritten, so this must
    // happen only once.
    if (s.relative) s.end += s.start;
    return;
  }
  Transform& t = WorldInternals::resolve(world_, s.object)->transform();
  switch (s.kind) {
    case Kind::Rotate:
    case Kind::RotateLocal: {
      const bool world = s.kind == Kind::Rotate;
      if (s.relative) s.mode = RotateMode::Beyond360;  // "by 360" means a full turn
      // This mode interpolates the angles as numbers, so 0 to 720 makes two full turns. The other
      // mode blends quaternions along the shorter arc, so 350 to 10 turns 20 degrees.
      if (s.mode == RotateMode::Beyond360) {
        s.start = s.hasFrom ? s.fromValue : (world ? t.eulerAngles() : t.localEulerAngles());
        if (s.relative) s.end += s.start;
      } else {
        s.qStart = s.hasFrom ? quatFromEuler(s.fromValue) : (world ? t.rotation() : t.localRotation);
        s.qEnd = quatFromEuler(s.end);
      }
      break;
    }
    case Kind::LookAt: {
      s.qStart = t.rotation();
      // Stands if the point lies at the object's own position, where there is no direction to
      // face. The tween then runs its time without turning.
      s.qEnd = s.qStart;
      glm::vec3 dir = s.end - t.position();
      if (glm::dot(dir, dir) > 1e-12f) {
        dir = glm::normalize(dir);
        glm::vec3 up(0.f, 1.f, 0.f);
        if (std::abs(glm::dot(dir, up)) > 0.9999f) up = glm::vec3(0.f, 0.f, 1.f);
        s.qEnd = glm::quatLookAtLH(dir, up);  // +z toward the point, as Transform::lookAt
      }
      break;
    }
    case Kind::PunchPosition:
    // Punches and shakes work on local values, so a parent that moves meanwhile carries them
    // along.
    case Kind::ShakePosition: s.start = t.localPosition; break;
    case Kind::PunchScale:
    case Kind::ShakeScale: s.start = t.localScale; break;
    case Kind::PunchRotation:
    case Kind::ShakeRotation: s.qStart = t.localRotation; break;
    default: break;
  }
}

void TweenManager::apply(Slot& s, float e) {
  switch (s.kind) {
    case Kind::Rotate:
    case Kind::RotateLocal: {
      if (s.mode == RotateMode::Beyond360) {
        writeValue(s, lerp(s.start, s.end, e));
        return;
      }
      // From 1 on, qEnd is used as it is: the turn lands exactly on it, and an ease that runs past
      // 1 is held there.
      const glm::quat q = e >= 1.f ? s.qEnd : glm::normalize(glm::slerp(s.qStart, s.qEnd, e));
      Transform& t = WorldInternals::resolve(world_, s.object)->transform();
      if (s.kind == Kind::Rotate)
        t.setRotation(q);
      else
        t.localRotation = q;
      return;
    }
    case Kind::LookAt: {
      const glm::quat q = e >= 1.f ? s.qEnd : glm::normalize(glm::slerp(s.qStart, s.qEnd, e));
      WorldInternals::resolve(world_, s.object)->transform().setRotation(q);
      return;
    }
    case Kind::PunchPosition:
    case Kind::PunchRotation:
    case Kind::PunchScale:
    case Kind::ShakePosition:
    case Kind::ShakeRotation:
    case Kind::ShakeScale: {
      // The offset is added to the stored start, not to the current value, so frames don't
      // accumulate error and the zero offset at the end restores the start. Anything else that
      // writes the same local value meanwhile is overwritten.
      const int n = oscillations(s.vibrato, s.duration);
      const glm::vec3 off =
          s.isPunch() ? punchOffset(s.end, n, s.shape, e) : shakeOffset(s.seed, s.end, n, s.shape, s.fadeOut, e);
      Transform& t = WorldInternals::resolve(world_, s.object)->transform();
      if (s.kind == Kind::PunchPosition || s.kind == Kind::ShakePosition)
        t.localPosition = s.start + off;
      else if (s.kind == Kind::PunchScale || s.kind == Kind::ShakeScale)
        t.localScale = s.start + off;
      else
        t.localRotation = s.qStart * quatFromEuler(off);
      return;
    }
    default: writeValue(s, lerp(s.start, s.end, e));
  }
}

// ---- the tween phase ------------------------------------------------------------
void TweenManager::advance(float scaledDelta, float unscaledDelta) {
  const std::int64_t frame = world_.time().frameCount;
  // Tweens started by callbacks below join running_ behind n and wait for
  // the next frame anyway.
  const std::size_t n = running_.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Looked up by index each time, since a callback that starts a tween can make running_
    // reallocate. Nothing leaves the list before sweep().
    Slot& s = slot(running_[k]);
    if (s.state != Slot::State::Live || s.bornFrame == frame) continue;
    // When the target is gone the tween ends quietly, without onComplete.
    if (!targetAlive(s)) {
      end(s);
      continue;
    }
    double dt = s.unscaled ? unscaledDelta : scaledDelta;
    // A negative or NaN time step counts as no time.
    if (!(dt >= 0.0)) dt = 0.0;
    if (s.delayLeft > 0.0) {
      // With 0.05 left and a step of 0.08, delayLeft becomes -0.03 and the tween starts with 0.03
      // already elapsed. Chained timings thus don't slip by part of a frame.
      s.delayLeft -= dt;
      if (s.delayLeft > kEps) continue;
      dt = std::max(0.0, -s.delayLeft);  // the rest of the frame goes to the tween
      s.delayLeft = 0.0;
    }
    // Remembered so that the checks after each callback can notice that the callback stopped this
    // very tween.
    const std::uint32_t gen = s.gen;
    if (!s.started) {
      s.started = true;
      startValues(s);
      if (s.onStart) {
        s.onStart();
        if (s.gen != gen) continue;
        // onStart may have destroyed the target, which apply() would then dereference. After
        // onUpdate no such check is needed, as this pass doesn't touch the target again.
        if (!targetAlive(s)) {
          end(s);
          continue;
        }
      }
    }
    bool finished = false;
    if (s.duration <= 0.f) {
      finished = true;
      // Jumps to the last cycle, whose parity decides where a Yoyo tween ends. Endless loops
      // finish here as well, since cycles without length can't be stepped.
      s.cycle = s.loops > 0 ? s.loops - 1 : 0;
      s.cycleTime = 0.0;
    } else {
      const double d = s.duration;
      s.cycleTime += dt;
      if (s.cycleTime >= d - kEps) {
        // One step can cover several cycles. With d = 0.5 and cycleTime = 1.2, two are complete
        // and 0.2 remains for the next. The small tolerance keeps rounding from delaying the end
        // of a cycle by a frame.
        const auto whole = static_cast<std::int64_t>(std::floor((s.cycleTime + kEps) / d));
        if (s.loops >= 0 && s.cycle + whole >= s.loops) {
          finished = true;
          s.cycle = s.loops - 1;
          s.cycleTime = d;
        } else {
          s.cycle += whole;
          s.cycleTime = std::max(0.0, s.cycleTime - static_cast<double>(whole) * d);
        }
      }
    }
    const float u = finished ? 1.f : static_cast<float>(s.cycleTime / s.duration);
    // Odd cycles of a Yoyo run backward, so with 2 loops the tween finishes at its start value,
    // not its end.
    const bool forward = !(s.loopType == LoopType::Yoyo && (s.cycle & 1));
    apply(s, easeValue(s.ease, forward ? u : 1.f - u));
    if (s.onUpdate) {
      s.onUpdate();
      if (s.gen != gen) continue;
    }
    if (finished) {
      // Ended before the callback, so onComplete sees the tween as inactive and can start a new
      // one on the same target. The function stays intact because slots are released in the sweep
      // below.
      end(s);
      if (s.onComplete) s.onComplete();
    }
  }
  sweep();
}

// ---- control ------------------------------------------------------------------
bool TweenManager::isActive(TweenId id) const {
  const Slot* s = live(id);
  // The target is checked as well, because a tween whose target has vanished stays Live until the
  // next advance().
  return s && targetAlive(*s);
}

bool TweenManager::isActive(std::string_view name) const {
  for (std::uint32_t i : running_) {
    const Slot& s = slot(i);
    if (s.state == Slot::State::Live && s.name == name && targetAlive(s)) return true;
  }
  return false;
}

void TweenManager::stop(TweenId id) {
  if (Slot* s = live(id)) end(*s);
}

void TweenManager::stop(std::string_view name) {
  // end() only marks slots and leaves running_ unchanged, so the loop can go on. Every live tween
  // with this name is stopped.
  for (std::size_t k = 0; k < running_.size(); ++k) {
    Slot& s = slot(running_[k]);
    if (s.state == Slot::State::Live && s.name == name) end(s);
  }
}

// Also ends tweens on the object's components, since those store the object's id too.
void TweenManager::stopAll(const GameObject& o) { targetDestroyed(o.id()); }

void TweenManager::stopAll(const Transform& t) {
  const SlotId obj = t.gameObject().id();
  for (std::size_t k = 0; k < running_.size(); ++k) {
    Slot& s = slot(running_[k]);
    // Leaves out tweens tied to one of the object's components; the GameObject overload takes
    // those as well.
    if (s.state == Slot::State::Live && s.object == obj && !s.component.gen) end(s);
  }
}

void TweenManager::stopAll(const Component& c) {
  const SlotId id = c.id();
  for (std::size_t k = 0; k < running_.size(); ++k) {
    Slot& s = slot(running_[k]);
    if (s.state == Slot::State::Live && s.component == id) end(s);
  }
}

void TweenManager::stopAll() {
  for (std::size_t k = 0; k < running_.size(); ++k) {
    Slot& s = slot(running_[k]);
    if (s.state == Slot::State::Live) end(s);
  }
}

void TweenManager::targetDestroyed(SlotId object) {
  // An empty id must be turned away, as it would match every tween that has no target object.
  if (!object.gen || live_ == 0) return;
  for (std::size_t k = 0; k < running_.size(); ++k) {
    Slot& s = slot(running_[k]);
    if (s.state == Slot::State::Live && s.object == object) end(s);
  }
}

// ---- the builder ----------------------------------------------------------------
bool Tween::isActive() const { return manager_ && manager_->isActive(id_); }

void Tween::stop() {
  if (manager_) manager_->stop(id_);
}

Tween& Tween::ease(Ease e) {
  // Like all option calls here, this does nothing on an empty handle or an ended tween, so a chain
  // can be written without checks.
  if (auto* s = manager_ ? manager_->live(id_) : nullptr) s->ease = e;
  return *this;
}

Tween& Tween::delay(float seconds) {
  // Ignored once the tween has started, when the delay is already over. Negative or non-finite
  // values mean no delay.
  if (auto* s = manager_ ? manager_->live(id_) : nullptr)
    if (!s->started) s->delayLeft = std::isfinite(seconds) ? std::max(0.f, seconds) : 0.0;
  return *this;
}

Tween& Tween::id(std::string name) {
  if (auto* s = manager_ ? manager_->live(id_) : nullptr) s->name = std::move(name);
  return *this;
}

Tween& Tween::unscaled(bool on) {
  if (auto* s = manager_ ? manager_->live(id_) : nullptr) s->unscaled = on;
  return *this;
}

Tween& Tween::relative(bool on) {
  if (auto* s = manager_ ? manager_->live(id_) : nullptr) {
    // startValues() has already fixed the end by then, so a later change would have no effect on
    // it.
    if (s->started) return *this;
    if (s->isPunch() || s->isShake() || s->kind == TweenManager::Kind::LookAt)
      log::warn("Tween: relative() has no meaning for a punch, shake or look-at; ignored");
    else
      s->relative = on;
  }
  return *this;
}

Tween& Tween::from(float v) {
  if (auto* s = manager_ ? manager_->live(id_) : nullptr) {
    // A single number on a three-part value (scale 0 to 1) means all three.
    return from(s->dims == 1 ? glm::vec3(v, 0.f, 0.f) : glm::vec3(v), s->dims == 1 ? 1 : s->dims);
  }
  return *this;
}

Tween& Tween::from(const glm::vec2& v) { return from(glm::vec3(v, 0.f), 2); }

Tween& Tween::from(const glm::vec3& v, int dims) {
  auto* s = manager_ ? manager_->live(id_) : nullptr;
  if (!s || s->started) return *this;
  if (s->isPunch() || s->isShake() || s->kind == TweenManager::Kind::LookAt) {
    log::warn("Tween: from() has no meaning for a punch, shake or look-at; ignored");
    return *this;
  }
  // Stops a vec2 from silently setting part of a three-part value.
  if (dims != s->dims) {
    log::warn("Tween: from() with {} values on a tween of {}; ignored", dims, static_cast<int>(s->dims));
    return *this;
  }
  s->hasFrom = true;
  s->fromValue = v;
  // Written at once, so the target already shows the starting value during the creation frame and
  // any delay instead of jumping to it later.
  if (manager_->targetAlive(*s)) manager_->writeValue(*s, v);
  return *this;
}
Tween& Tween::from(const glm::vec3& v) { return from(v, 3); }

Tween& Tween::loops(int count, LoopType type) {
  if (auto* s = manager_ ? manager_->live(id_) : nullptr) {
    // Any negative count means endless, and 0 is raised to one run.
    s->loops = count < 0 ? -1 : std::max(1, count);
    s->loopType = type;
  }
  return *this;
}

// One function is kept per event, so a second call replaces the first. A tween that has started
// won't fire a newly set onStart.
Tween& Tween::onStart(std::function<void()> fn) {
  if (auto* s = manager_ ? manager_->live(id_) : nullptr) s->onStart = std::move(fn);
  return *this;
}

Tween& Tween::onUpdate(std::function<void()> fn) {
  if (auto* s = manager_ ? manager_->live(id_) : nullptr) s->onUpdate = std::move(fn);
  return *this;
}

Tween& Tween::onComplete(std::function<void()> fn) {
  if (auto* s = manager_ ? manager_->live(id_) : nullptr) s->onComplete = std::move(fn);
  return *this;
}

}  // namespace eng
