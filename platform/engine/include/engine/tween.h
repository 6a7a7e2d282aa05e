#pragma once
// Tweens. (The full builder API is added by the tween module; the world only
// relies on the parts declared here.)
#include <coroutine>
#include <cstdint>

#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {

class World;

struct TweenId {
  std::uint32_t index = 0;
  std::uint32_t gen = 0;
  explicit operator bool() const { return gen != 0; }
};

class TweenManager {
 public:
  explicit TweenManager(World& w);
  ~TweenManager();
  // Advances every running tween (frame phase 2, after the routines).
  void advance(float scaledDelta, float unscaledDelta);
  bool isActive(TweenId id) const;
  // Tweens of a destroyed target end without their completion callbacks.
  void targetDestroyed(SlotId object);
  std::size_t activeCount() const;

 private:
  World& world_;
};

// co_await WaitTween{id}: resumes in the routine phase after the tween ended.
struct WaitTween {
  TweenId id;
  bool await_ready() const;
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    detail::suspendRoutine(h, detail::WaitKind::Tween, 0.0, {}, id.index, id.gen);
  }
  void await_resume() const noexcept {}
};

}  // namespace eng
