#pragma once
// Timed routines: C++20 coroutines owned by a component.
//
//   eng::Routine Blink() {
//     for (;;) {
//       co_await eng::WaitSeconds{0.5f};
//       ...
//     }
//   }
//   handle_ = startRoutine(Blink());
//
// A routine may co_await another Routine: it runs at once and the caller
// resumes when it ends. The scheduler owns the coroutine frames; when the
// owner is disabled, switched off or destroyed the frames are destroyed, so a
// routine must not keep raw pointers to objects that may die while it waits
// (keep handles and check them after each wait).
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/handle.h"

namespace eng {

class World;
struct TweenId;

class Routine {
 public:
  struct promise_type {
    std::coroutine_handle<> continuation;  // the awaiting parent routine, if any
    std::uint32_t record = 0;              // scheduler record of the whole chain
    Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Routine() = default;
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() { reset(); }

  // Awaiting a routine runs it as a sub-routine of the awaiting one.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
  void await_resume() const noexcept {}

  std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  std::coroutine_handle<promise_type> h_;
};

// Identifies one started routine; reads as not running once it has ended or
// was stopped.
struct RoutineHandle {
  std::uint32_t index = 0;
  std::uint32_t gen = 0;
  bool running() const;
  explicit operator bool() const { return running(); }
};

namespace detail {
enum class WaitKind : std::uint8_t { None, Seconds, Realtime, NextFrame, EndOfFrame, PhysicsStep, Until, Tween };
void suspendRoutine(std::coroutine_handle<Routine::promise_type> h, WaitKind kind, double amount,
                    std::function<bool()> until, std::uint32_t tweenIndex, std::uint32_t tweenGen);

template <WaitKind K>
struct SimpleWait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const { suspendRoutine(h, K, 0.0, {}, 0, 0); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Scaled seconds: frozen while the time scale is 0.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    detail::suspendRoutine(h, detail::WaitKind::Seconds, seconds, {}, 0, 0);
  }
  void await_resume() const noexcept {}
};

// Unscaled seconds of real (simulated wall) time.
struct WaitRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    detail::suspendRoutine(h, detail::WaitKind::Realtime, seconds, {}, 0, 0);
  }
  void await_resume() const noexcept {}
};

// Resumes in the next frame's routine phase (after every Update).
using NextFrame = detail::SimpleWait<detail::WaitKind::NextFrame>;
// Resumes after LateUpdate and drawing of this frame.
using EndOfFrame = detail::SimpleWait<detail::WaitKind::EndOfFrame>;
// Resumes after the next physics step's trigger reports.
using NextPhysicsStep = detail::SimpleWait<detail::WaitKind::PhysicsStep>;

// Resumes in the first frame routine phase where the condition holds.
//
// g++ 12 destroys the temporaries of a co_await expression twice. A
// constructor (not an aggregate) keeps the awaitable's own condition safe,
// and a condition passed as a temporary must own nothing (captures of
// numbers, pointers, references and handles): one capturing a string or a
// vector would be freed twice, so the compiler refuses it. Name such a
// lambda first and pass the name.
struct WaitUntil {
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, WaitUntil>) WaitUntil(F&& f)
      : condition(std::forward<F>(f)) {  // NOLINT(google-explicit-constructor): braced in co_await
    static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>,
                  "a WaitUntil condition passed as a temporary must own nothing; name the lambda first");
  }
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    detail::suspendRoutine(h, detail::WaitKind::Until, 0.0, std::move(condition), 0, 0);
  }
  void await_resume() const noexcept {}
};

}  // namespace eng
