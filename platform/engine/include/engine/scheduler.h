#pragma once
// Runs timed routines and delayed calls for a World. Game code uses it through
// Component::startRoutine / invoke; the frame calls the resume phases.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {

class World;
class Component;

class Scheduler {
 public:
  explicit Scheduler(World& w) : world_(w) {}
  ~Scheduler();

  RoutineHandle start(Component& owner, Routine r);
  void stop(RoutineHandle h);
  void stopAll(const Component& owner);
  bool running(RoutineHandle h) const;
  std::size_t runningCount() const { return live_; }

  void invoke(Component& owner, std::string op, double delay, double rate);
  void cancelInvoke(const Component& owner, std::string_view op);  // empty op: all of them
  bool isInvoking(const Component& owner, std::string_view op) const;
  // The component is going away: its routines and delayed calls end.
  void forget(const Component& owner);

  // Frame phases.
  void resumePhysicsStep();
  void resumeFrame();  // next-frame, elapsed scaled and real waits, conditions, tweens, delayed calls
  void resumeEndOfFrame();

  // Used by the awaitables.
  void suspend(std::coroutine_handle<Routine::promise_type> h, detail::WaitKind kind, double amount,
               std::function<bool()> until, std::uint32_t tweenIndex, std::uint32_t tweenGen);
  void childStarted(std::coroutine_handle<Routine::promise_type> parent,
                    std::coroutine_handle<Routine::promise_type> child);
  void rootFinished(std::uint32_t record);

 private:
  struct Record {
    std::uint32_t gen = 1;
    bool live = false;
    bool finished = false;
    SlotId owner;
    std::coroutine_handle<Routine::promise_type> root;
    std::coroutine_handle<> current;
    detail::WaitKind wait = detail::WaitKind::None;
    double until = 0.0;
    std::function<bool()> condition;
    std::uint32_t tweenIndex = 0, tweenGen = 0;
    std::uint32_t waitToken = 0;  // bumps on each wait so stale queue entries are skipped
  };
  struct Timed {
    double at;
    std::uint64_t seq;
    std::uint32_t record, gen, token;
    bool operator>(const Timed& o) const { return at != o.at ? at > o.at : seq > o.seq; }
  };
  struct Ref {
    std::uint32_t record, gen, token;
  };
  struct Invocation {
    SlotId owner;
    std::string op;
    double at;
    double rate;  // < 0: once
    std::uint64_t seq;
    bool cancelled = false;
  };

  void resume(std::uint32_t index);
  void release(std::uint32_t index);
  void resumeList(std::vector<Ref>& list, std::vector<Ref>& scratch);
  void runTimed(std::priority_queue<Timed, std::vector<Timed>, std::greater<>>& q, double now);
  void runInvocations();

  World& world_;
  std::vector<Record> records_;
  std::vector<std::uint32_t> free_;
  std::size_t live_ = 0;
  std::uint64_t seq_ = 0;
  std::priority_queue<Timed, std::vector<Timed>, std::greater<>> scaled_, realtime_;
  std::vector<Ref> nextFrame_, endOfFrame_, physics_, conditions_, tweenWaits_;
  std::vector<Ref> scratch_, tweenScratch_;
  std::vector<Invocation> invocations_;
  std::vector<std::size_t> dueScratch_;
  std::string opScratch_;
};

}  // namespace eng
