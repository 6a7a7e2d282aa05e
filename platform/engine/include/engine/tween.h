#pragma once
// Tweens: values that move from a start to an end over time along an easing
// curve.
//
//   auto& tw = world.tweens();
//   TweenId id = tw.moveLocal(transform(), {0.f, 1.f, 0.f}, 0.4f)
//                    .relative().ease(Ease::InOutSine).delay(0.2f).id("lift")
//                    .onComplete([self = Ref<Door>(this)] { if (self) self->Opened(); });
//   co_await WaitTween{id};   // inside a timed routine
//
// Timing. Tweens advance once per frame, after the frame's routines (frame
// phase 2), by the scaled frame time, or by the unscaled one after
// unscaled(). A tween created during a frame first advances in the next
// frame; its start value is read when it starts, that is after its delay,
// so a tween queued behind a delay starts from wherever the target is then.
// from(v) is the exception: it puts the target at v at once.
//
// Targets. Every tween has a target: a scene object (the Transform tweens),
// a component, or none. A tween whose target is destroyed ends on the spot,
// without its completion callback; one whose target object is merely
// switched off keeps running. The target is kept as a handle, and the
// setter of a generic tween is only ever called while the target is alive,
// so a setter may capture a raw pointer to its target component.
//
// Adding a tween for a new kind of value (a widget's alpha, an audio
// source's volume, a light's intensity) is one line over to():
//
//   inline Tween fade(TweenManager& tw, Image& img, float alpha, float d) {
//     return tw.to(img, [&img] { return img.alpha; }, [&img](float a) { img.alpha = a; }, alpha, d);
//   }
//
// Callbacks and setters run on the main thread inside the tween phase. They
// may start, stop and destroy anything, including their own tween and its
// target. Callbacks are stored when the tween is set up; a running tween
// does not allocate.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {

class World;
class GameObject;
class Component;
class Transform;

struct TweenId {
  std::uint32_t index = 0;
  std::uint32_t gen = 0;
  explicit operator bool() const { return gen != 0; }
  bool operator==(const TweenId&) const = default;
};

// Easing curves: progress 0..1 in, eased progress out (0 at 0, 1 at 1; the
// back and elastic curves leave 0..1 on the way).
enum class Ease : std::uint8_t { Linear, InSine, OutSine, InOutSine, InBack, OutBack, OutElastic, OutQuad };
// The curve of a tween that does not choose one (punches and shakes excepted:
// they run linearly in time, their shape is their own).
inline constexpr Ease kDefaultEase = Ease::OutQuad;
float easeValue(Ease e, float t);

enum class LoopType : std::uint8_t {
  Restart,  // each cycle runs start to end again
  Yoyo,     // cycles alternate start to end, end to start
};

enum class RotateMode : std::uint8_t {
  Shortest,   // the shortest turn to the target orientation
  Beyond360,  // the angles themselves move: 0 to 510 on y turns one and a half times
};

enum class Axis : std::uint8_t { X = 0, Y = 1, Z = 2 };

// What a tween acts on, kept by handle. An object target covers the
// object's Transform; a component target also names the component's object,
// so stopping an object's tweens stops its components' tweens too.
struct TweenTarget {
  SlotId object;
  SlotId component;
  TweenTarget() = default;
  TweenTarget(std::nullptr_t) {}
  TweenTarget(const GameObject& o);
  TweenTarget(const Component& c);
};

class TweenManager;

// A tween being set up, and a handle to it afterwards. Every setter returns
// the same tween so calls chain; it converts to TweenId for keeping. Calls on
// a tween that has ended do nothing.
class Tween {
 public:
  Tween() = default;

  Tween& ease(Ease e);
  Tween& delay(float seconds);
  // A name for stop(name) / isActive(name). Several tweens may share one.
  Tween& id(std::string name);
  // Runs on unscaled time: it plays while the time scale is 0.
  Tween& unscaled(bool on = true);
  // The end value is an offset from the start value.
  Tween& relative(bool on = true);
  // Starts at this value instead of the current one, and puts the target
  // there at once. The value's dimension must match the tween's.
  Tween& from(float v);
  Tween& from(const glm::vec2& v);
  Tween& from(const glm::vec3& v);
  // count cycles (-1: endless; an endless tween never completes).
  Tween& loops(int count, LoopType type = LoopType::Restart);
  // Endless back and forth.
  Tween& loopYoyo() { return loops(-1, LoopType::Yoyo); }
  // Once, when the tween starts (after its delay), before its first update.
  Tween& onStart(std::function<void()> fn);
  // Every frame the tween has moved its target.
  Tween& onUpdate(std::function<void()> fn);
  // Once, after the last update, when the tween ends on its own. Not called
  // when it is stopped or its target is destroyed.
  Tween& onComplete(std::function<void()> fn);

  TweenId handle() const { return id_; }
  operator TweenId() const { return id_; }
  bool isActive() const;
  void stop();

 private:
  friend class TweenManager;
  Tween(TweenManager* m, TweenId id) : manager_(m), id_(id) {}
  Tween& from(const glm::vec3& v, int dims);
  TweenManager* manager_ = nullptr;
  TweenId id_;
};

// Punch: the target is pushed by the punch vector and swings back to where it
// started, swinging `vibrato` times per second and settling at the end.
// Elasticity 0..1 is how far it swings past its start (0: not at all).
struct Punch {
  int vibrato = 10;
  float elasticity = 1.f;
};

// Shake: the target jumps between random offsets within the strength,
// `vibrato` new offsets per second, and returns to its start at the end.
// Randomness 0..180 degrees is how far each jump's direction may stray from
// straight back across the start; fadeOut shrinks the offsets to nothing
// over the duration.
struct Shake {
  int vibrato = 10;
  float randomness = 90.f;
  bool fadeOut = true;
};

class TweenManager {
 public:
  explicit TweenManager(World& w);
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // ---- transform tweens ------------------------------------------------------
  Tween move(Transform& t, const glm::vec3& worldPosition, float duration);
  Tween moveLocal(Transform& t, const glm::vec3& localPosition, float duration);
  // One coordinate; the other two stay free for other tweens and code.
  Tween moveAxis(Transform& t, Axis axis, float worldValue, float duration);
  Tween moveLocalAxis(Transform& t, Axis axis, float localValue, float duration);
  // Euler angles in degrees (see Transform::setEulerAngles).
  Tween rotate(Transform& t, const glm::vec3& worldEuler, float duration, RotateMode mode = RotateMode::Shortest);
  Tween rotateLocal(Transform& t, const glm::vec3& localEuler, float duration, RotateMode mode = RotateMode::Shortest);
  // Turns to face a world point (+z toward it, y up), read when it starts.
  Tween lookAt(Transform& t, const glm::vec3& worldPoint, float duration);
  Tween scale(Transform& t, const glm::vec3& localScale, float duration);
  Tween scale(Transform& t, float uniform, float duration);

  // Punches and shakes work on local values (position, Euler angles in
  // degrees, scale) as offsets from where the target was when they started;
  // they end exactly there.
  Tween punchPosition(Transform& t, const glm::vec3& punch, float duration, Punch p = {});
  Tween punchRotation(Transform& t, const glm::vec3& punchDegrees, float duration, Punch p = {});
  Tween punchScale(Transform& t, const glm::vec3& punch, float duration, Punch p = {});
  Tween shakePosition(Transform& t, float duration, const glm::vec3& strength, Shake s = {});
  Tween shakeRotation(Transform& t, float duration, const glm::vec3& strengthDegrees, Shake s = {});
  Tween shakeScale(Transform& t, float duration, const glm::vec3& strength, Shake s = {});
  Tween shakePosition(Transform& t, float duration, float strength, Shake s = {});
  Tween shakeRotation(Transform& t, float duration, float strengthDegrees, Shake s = {});
  Tween shakeScale(Transform& t, float duration, float strength, Shake s = {});

  // ---- any value through a getter and a setter -------------------------------
  // The getter is read once, when the tween starts (not at all with from()).
  // With a target, the tween ends when the target is destroyed; with none
  // (nullptr), whatever the functions capture must outlive the tween.
  Tween to(TweenTarget target, std::function<float()> get, std::function<void(float)> set, float end, float duration);
  Tween to(TweenTarget target, std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, const glm::vec2& end,
           float duration);
  Tween to(TweenTarget target, std::function<glm::vec3()> get, std::function<void(glm::vec3)> set, const glm::vec3& end,
           float duration);

  // ---- stopping ----------------------------------------------------------------
  // Stopped tweens end where they are, without their completion callback.
  void stop(TweenId id);
  void stop(std::string_view name);
  // Every tween of the object, its Transform's and its components'.
  void stopAll(const GameObject& o);
  // Only the Transform tweens of its object.
  void stopAll(const Transform& t);
  // Only the tweens whose target is this component.
  void stopAll(const Component& c);
  // Every tween of the world.
  void stopAll();

  bool isActive(TweenId id) const;
  bool isActive(std::string_view name) const;
  std::size_t activeCount() const { return live_; }

  // ---- used by the world ---------------------------------------------------------
  // Advances every running tween (frame phase 2, after the routines).
  void advance(float scaledDelta, float unscaledDelta);
  // Tweens of a destroyed target end without their completion callbacks.
  void targetDestroyed(SlotId object);

 private:
  friend class Tween;
  struct Slot;
  enum class Kind : std::uint8_t;
  static constexpr std::uint32_t kChunkBits = 8;
  static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;

  Slot& slot(std::uint32_t index) const;
  Slot* live(TweenId id) const;
  Tween create(Kind kind, TweenTarget target, float duration);
  Tween createTransform(Kind kind, Transform& t, float duration, const glm::vec3& end);
  // A shake of the transform channel `kind`: its vibrato, randomness and fade-out.
  Tween createShake(Kind kind, Transform& t, float duration, const glm::vec3& strength, Shake s);
  bool targetAlive(const Slot& s) const;
  void end(Slot& s);
  void release(std::uint32_t index);
  void startValues(Slot& s);
  void apply(Slot& s, float easedProgress);
  void writeValue(Slot& s, const glm::vec3& v);
  glm::vec3 readValue(const Slot& s) const;
  void sweep();

  World& world_;
  std::vector<std::unique_ptr<Slot[]>> chunks_;  // never moves a slot, so callbacks may run in place
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> running_;  // live slots in creation order; dead ones leave at the sweep
  std::vector<std::uint32_t> dead_;     // ended, waiting for the sweep to release them
  std::size_t live_ = 0;
  std::uint64_t seedCounter_ = 0;
};

// co_await WaitTween{id}: resumes in the routine phase after the tween ended
// (completed, stopped or its target destroyed). An id that is not running
// does not wait.
struct WaitTween {
  TweenId id;
  bool await_ready() const;
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    detail::suspendRoutine(h, detail::WaitKind::Tween, 0.0, {}, id.index, id.gen);
  }
  void await_resume() const noexcept {}
};

}  // namespace eng
