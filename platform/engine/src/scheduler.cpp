/*
 * Runs coroutines and delayed calls on behalf of components. start runs a routine at once up to
 * its first wait, where suspend files an entry in the queue for that kind of wait. The frame,
 * physics and end-of-frame passes later drain those queues through resume, and release frees a
 * record when its routine is done. Stopping a routine leaves its queue entries behind, so each
 * entry carries a generation and a wait token, and stale ones are skipped. Delayed calls sit in a
 * list of their own, run at the end of resumeFrame.
 */
#include "engine/scheduler.h"

#include <algorithm>

#include "engine/component.h"
#include "engine/log.h"
#include "engine/registry_core.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "world_internal.h"

namespace eng {

// ---- the coroutine plumbing -------------------------------------------------------
namespace detail {
void suspendRoutine(std::coroutine_handle<Routine::promise_type> h, WaitKind kind, double amount,
                    std::function<bool()> until, std::uint32_t tweenIndex, std::uint32_t tweenGen) {
  World::get().scheduler().suspend(h, kind, amount, std::move(until), tweenIndex, tweenGen);
}
}  // namespace detail

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  // A finished sub-routine passes control straight to the routine awaiting it. A root is only
  // marked as finished, and the no-op handle returns control to resume, which then destroys the
  // frame.
  promise_type& p = h.promise();
  if (p.continuation) return p.continuation;
  if (p.record) World::get().scheduler().rootFinished(p.record);
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
  h_.promise().continuation = parent;
  // Must happen before the child runs: its first wait looks up the record in its own promise.
  // Returning the child's handle starts it immediately.
  World::get().scheduler().childStarted(parent, h_);
  return h_;
}

bool RoutineHandle::running() const {
  World* w = World::current();
  return w && gen != 0 && w->scheduler().running(*this);
}

// A tween that is already over does not suspend the routine at all.
bool WaitTween::await_ready() const { return !World::get().tweens().isActive(id); }

// ---- scheduler ----------------------------------------------------------------------
Scheduler::~Scheduler() {
  for (std::uint32_t i = 1; i < records_.size(); ++i)
    if (records_[i].live) release(i);
}

RoutineHandle Scheduler::start(Component& owner, Routine r) {
  // The frame belongs to this function from here on, so the inactive path below has to destroy it.
  auto h = r.release();
  if (!h) return {};
  if (!owner.isActiveAndEnabled()) {
    log::warn("Routine could not be started on '{}': the component is inactive", owner.name());
    h.destroy();
    return {};
  }
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (records_.empty()) records_.emplace_back();  // index 0 is never used
    index = static_cast<std::uint32_t>(records_.size());
    records_.emplace_back();
  }
  Record& rec = records_[index];
  rec.live = true;
  rec.finished = false;
  rec.owner = owner.id();
  rec.root = h;
  rec.current = h;
  rec.wait = detail::WaitKind::None;
  h.promise().record = index;
  ++live_;
  // Taken before resume, which may finish the routine and raise the generation, or grow records_
  // and leave rec dangling. A routine that ends without waiting thus yields a handle that already
  // reports not running.
  RoutineHandle handle{index, rec.gen};
  resume(index);
  return handle;
}

void Scheduler::childStarted(std::coroutine_handle<Routine::promise_type> parent,
                             std::coroutine_handle<Routine::promise_type> child) {
  const std::uint32_t rec = parent.promise().record;
  // Sub-routines share the root's record, so a whole chain of awaits has one wait and one handle.
  child.promise().record = rec;
  if (rec) records_[rec].current = child;
}

void Scheduler::suspend(std::coroutine_handle<Routine::promise_type> h, detail::WaitKind kind, double amount,
                        std::function<bool()> until, std::uint32_t tweenIndex, std::uint32_t tweenGen) {
  const std::uint32_t index = h.promise().record;
  // Record 0 means the routine was not started through start, so there is nothing to queue.
  if (!index || index >= records_.size()) return;
  Record& rec = records_[index];
  rec.current = h;
  rec.wait = kind;
  // Each wait gets a new token, so an entry left from an earlier wait of the same routine no
  // longer matches.
  ++rec.waitToken;
  const Ref ref{index, rec.gen, rec.waitToken};
  const TimeState& t = world_.time();
  switch (kind) {
    // The due time is fixed now: 0.5 seconds at time 10 falls due at 10.5. Realtime waits do the
    // same on the unscaled clock.
    case detail::WaitKind::Seconds: scaled_.push({t.time + amount, seq_++, index, rec.gen, rec.waitToken}); break;
    case detail::WaitKind::Realtime:
      realtime_.push({t.unscaledTime + amount, seq_++, index, rec.gen, rec.waitToken});
      break;
    case detail::WaitKind::NextFrame: nextFrame_.push_back(ref); break;
    case detail::WaitKind::EndOfFrame: endOfFrame_.push_back(ref); break;
    case detail::WaitKind::PhysicsStep: physics_.push_back(ref); break;
    case detail::WaitKind::Until:
      rec.condition = std::move(until);
      conditions_.push_back(ref);
      break;
    case detail::WaitKind::Tween:
      rec.tweenIndex = tweenIndex;
      rec.tweenGen = tweenGen;
      tweenWaits_.push_back(ref);
      break;
    case detail::WaitKind::None: break;
  }
}

void Scheduler::rootFinished(std::uint32_t record) {
  if (record < records_.size()) records_[record].finished = true;
}

void Scheduler::resume(std::uint32_t index) {
  Record& rec = records_[index];
  // None means the routine is running now; stop and stopAll test for it.
  rec.wait = detail::WaitKind::None;
  // Kept by value, because the routine may start others and move records_. After the resume, rec
  // must not be used.
  const std::uint32_t gen = rec.gen;
  std::coroutine_handle<> h = rec.current;
  h.resume();
  // The routine may have been stopped (or its owner destroyed) while it ran.
  if (index < records_.size() && records_[index].live && records_[index].gen == gen && records_[index].finished)
    release(index);
}

void Scheduler::release(std::uint32_t index) {
  Record& rec = records_[index];
  if (!rec.live) return;
  // The record is fully reset and back in free_ before the frame is destroyed, since destructors
  // in that frame may call back into the scheduler.
  rec.live = false;
  auto root = rec.root;
  rec.root = {};
  rec.current = {};
  rec.condition = nullptr;
  rec.finished = false;
  // Makes old handles and queue entries invalid. Zero is skipped because it marks an empty handle.
  if (++rec.gen == 0) rec.gen = 1;
  --live_;
  free_.push_back(index);
  // Destroying the root frame destroys awaited sub-routines with it.
  if (root) root.destroy();
}

void Scheduler::stop(RoutineHandle h) {
  if (!running(h)) return;
  Record& rec = records_[h.index];
  // A routine that stops itself while running is released after it suspends.
  rec.finished = true;
  // Destroying a coroutine that is not suspended is undefined behaviour, so a running one is only
  // marked and resume releases it later.
  if (rec.wait != detail::WaitKind::None) release(h.index);
}

void Scheduler::stopAll(const Component& owner) {
  for (std::uint32_t i = 1; i < records_.size(); ++i) {
    Record& rec = records_[i];
    if (!rec.live || rec.owner != owner.id()) continue;
    if (rec.wait != detail::WaitKind::None)
      release(i);
    else
      rec.finished = true;  // running now: released when it next suspends
  }
}

bool Scheduler::running(RoutineHandle h) const {
  return h.index > 0 && h.index < records_.size() && records_[h.index].live && records_[h.index].gen == h.gen &&
         !records_[h.index].finished;
}

void Scheduler::forget(const Component& owner) {
  stopAll(owner);
  // Marked, not erased: runInvocations may be in the middle of its loop, holding indices into this
  // list.
  for (auto& inv : invocations_)
    if (inv.owner == owner.id()) inv.cancelled = true;
}

void Scheduler::resumeList(std::vector<Ref>& list, std::vector<Ref>& scratch) {
  // Entries added while resuming belong to the next pass.
  scratch.clear();
  // A routine that waits for the next frame in a loop lands in the emptied list and so runs once
  // per pass.
  scratch.swap(list);
  for (const Ref& r : scratch) {
    Record& rec = records_[r.record];
    if (!rec.live || rec.gen != r.gen || rec.waitToken != r.token) continue;
    if (rec.finished) {
      release(r.record);
      continue;
    }
    resume(r.record);
  }
  scratch.clear();
}

void Scheduler::runTimed(std::priority_queue<Timed, std::vector<Timed>, std::greater<>>& q, double now) {
  // Works on the live queue, so a wait added during the loop also runs in this call if it is
  // already due. The epsilon keeps rounding from delaying a wait by a frame.
  while (!q.empty() && q.top().at <= now + kTimeEpsilon) {
    const Timed t = q.top();
    q.pop();
    Record& rec = records_[t.record];
    if (!rec.live || rec.gen != t.gen || rec.waitToken != t.token) continue;
    if (rec.finished) {
      release(t.record);
      continue;
    }
    resume(t.record);
  }
}

void Scheduler::resumePhysicsStep() { resumeList(physics_, scratch_); }

// The order of the stages shows: a routine resumed by an earlier stage that then waits on a
// condition or tween is checked in this same call, while a next-frame wait holds until the next
// call.
void Scheduler::resumeFrame() {
  resumeList(nextFrame_, scratch_);
  runTimed(scaled_, world_.time().time);
  runTimed(realtime_, world_.time().unscaledTime);
  if (!conditions_.empty()) {
    std::vector<Ref> pending;
    pending.swap(conditions_);
    for (const Ref& r : pending) {
      Record& rec = records_[r.record];
      if (!rec.live || rec.gen != r.gen || rec.waitToken != r.token) continue;
      if (rec.finished) {
        release(r.record);
        continue;
      }
      if (rec.condition && rec.condition()) {
        // Cleared before the resume, because the routine may set a new condition while it runs.
        records_[r.record].condition = nullptr;  // the condition may have grown records_
        resume(r.record);
      } else {
        conditions_.push_back(r);
      }
    }
  }
  if (!tweenWaits_.empty()) {
    // Kept across frames, so waiting on tweens takes no heap once warm.
    std::vector<Ref>& pending = tweenScratch_;
    pending.clear();
    pending.swap(tweenWaits_);
    for (const Ref& r : pending) {
      Record& rec = records_[r.record];
      if (!rec.live || rec.gen != r.gen || rec.waitToken != r.token) continue;
      if (rec.finished) {
        release(r.record);
        continue;
      }
      if (!world_.tweens().isActive(TweenId{rec.tweenIndex, rec.tweenGen}))
        resume(r.record);
      else
        tweenWaits_.push_back(r);
    }
  }
  runInvocations();
}

void Scheduler::resumeEndOfFrame() { resumeList(endOfFrame_, scratch_); }

// ---- delayed calls ------------------------------------------------------------------
void Scheduler::invoke(Component& owner, std::string op, double delay, double rate) {
  // A negative delay counts as zero. A negative rate means a single call, zero a call every frame,
  // and a positive rate the interval.
  invocations_.push_back({owner.id(), std::move(op), world_.time().time + std::max(0.0, delay), rate, seq_++});
}

void Scheduler::cancelInvoke(const Component& owner, std::string_view op) {
  for (auto& inv : invocations_)
    if (inv.owner == owner.id() && (op.empty() || inv.op == op)) inv.cancelled = true;
}

bool Scheduler::isInvoking(const Component& owner, std::string_view op) const {
  return std::any_of(invocations_.begin(), invocations_.end(), [&](const Invocation& inv) {
    return !inv.cancelled && inv.owner == owner.id() && (op.empty() || inv.op == op);
  });
}

void Scheduler::runInvocations() {
  if (invocations_.empty()) return;
  const double now = world_.time().time;
  // Due calls run in the order they fall due; calls scheduled by them wait.
  // The buffers are kept across frames, so repeating calls take no heap.
  std::vector<std::size_t>& due = dueScratch_;
  due.clear();
  for (std::size_t i = 0; i < invocations_.size(); ++i)
    if (!invocations_[i].cancelled && invocations_[i].at <= now + kTimeEpsilon) due.push_back(i);
  std::sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
    const auto& x = invocations_[a];
    const auto& y = invocations_[b];
    return x.at != y.at ? x.at < y.at : x.seq < y.seq;
  });
  for (std::size_t i : due) {
    Invocation& inv = invocations_[i];
    // A call made earlier in this loop may have cancelled this one.
    if (inv.cancelled) continue;
    Component* c = WorldInternals::resolveComponent(world_, inv.owner);
    if (!c) {
      inv.cancelled = true;
      continue;
    }
    // A copy: the call may schedule others, which moves the list.
    std::string& op = opScratch_;
    op.assign(inv.op);
    // Rescheduled before the call, which may move the list and leave inv dangling. The rate is
    // added to the due time, not to now: due at 3.0 with rate 0.5 and run at 3.2, the next is due
    // at 3.5.
    if (inv.rate < 0)
      inv.cancelled = true;
    else
      inv.at += inv.rate > 0 ? inv.rate : world_.time().deltaTime;
    callOperation(*c, op);
  }
  std::erase_if(invocations_, [](const Invocation& inv) { return inv.cancelled; });
}

}  // namespace eng
