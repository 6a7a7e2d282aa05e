// The engine's per-frame costs: hooks, waiting routines, and what a
// steady-state frame allocates. Run in a release build on one core:
//   taskset -c 0 build/release/bench/isle_bench --benchmark_filter=BM_Frame
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/routine.h"
#include "engine/scheduler.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

constexpr double kFrame = 1.0 / 55;

// One per-frame hook, as cheap as a hook gets.
class BenchTicker : public eng::Component {
 public:
  std::uint64_t ticks = 0;
  void Update() override { ++ticks; }
};

// A physics-step and an after-frame hook.
class BenchStepper : public eng::Component {
 public:
  std::uint64_t steps = 0, lates = 0;
  void FixedUpdate() override { ++steps; }
  void LateUpdate() override { ++lates; }
};

// No per-frame hook at all: must cost nothing per frame.
class BenchIdle : public eng::Component {
 public:
  int value = 0;
};

// Waits on scaled time over and over; `period` 0 waits a frame instead.
class BenchWaiter : public eng::Component {
 public:
  float period = 1.f;
  std::uint64_t wakes = 0;
  void Start() override { startRoutine(Loop()); }

 private:
  eng::Routine Loop() {
    for (;;) {
      if (period > 0.f)
        co_await eng::WaitSeconds{period};
      else
        co_await eng::NextFrame{};
      ++wakes;
    }
  }
};

}  // namespace

ISLE_COMPONENT(BenchTicker, eng::Component) {}
ISLE_COMPONENT(BenchStepper, eng::Component) {}
ISLE_COMPONENT(BenchIdle, eng::Component) {}
ISLE_COMPONENT(BenchWaiter, eng::Component) {}

namespace {

std::unique_ptr<eng::World> makeWorld() {
  eng::log::setConsole(false);
  eng::log::setCapture(false);
  eng::WorldOptions o;
  o.prefs = eng::Prefs::inMemory();
  o.clock = std::make_unique<eng::FakeClock>();
  return std::make_unique<eng::World>(std::move(o));
}

// Objects with one component of type T each; the first frames run their Start.
template <class T, class Init>
void populate(eng::World& w, int count, Init init) {
  for (int i = 0; i < count; ++i) init(*w.createObject("o")->addComponent<T>(), i);
}
template <class T>
void populate(eng::World& w, int count) {
  populate<T>(w, count, [](T&, int) {});
}

void warmUp(eng::World& w, int frames = 120) {
  for (int i = 0; i < frames; ++i) w.frame(kFrame);
}

// A whole frame of a world whose only per-frame work is one Update hook on
// each of N components; reported per component.
void BM_FrameUpdateHook(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto w = makeWorld();
  populate<BenchTicker>(*w, n);
  warmUp(*w);
  for (auto _ : state) w->frame(kFrame);
  state.counters["per_component"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameUpdateHook)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same frame with N components that override no per-frame hook: the
// frame must not visit them.
void BM_FrameIdleComponents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto w = makeWorld();
  populate<BenchIdle>(*w, n);
  warmUp(*w);
  for (auto _ : state) w->frame(kFrame);
}
BENCHMARK(BM_FrameIdleComponents)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

// N routines each waiting on scaled time. Arg 1: the waits are long, so no
// routine wakes during the run (the pure cost of waiting). Arg 0: periods
// spread over 0.5..2 s, so about 1% of them wake and wait again every frame.
void BM_FrameWaitingRoutines(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool idle = state.range(1) != 0;
  auto w = makeWorld();
  populate<BenchWaiter>(*w, n, [&](BenchWaiter& c, int i) {
    c.period = idle ? 1e6f : 0.5f + 1.5f * static_cast<float>(i % 1000) / 1000.f;
  });
  warmUp(*w);
  for (auto _ : state) w->frame(kFrame);
  state.counters["routines"] = static_cast<double>(w->scheduler().runningCount());
}
BENCHMARK(BM_FrameWaitingRoutines)->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMicrosecond);

// A steady-state frame with every kind of per-frame work in it: Update,
// FixedUpdate and LateUpdate hooks, routines waking from timed and
// next-frame waits, endless tweens of transforms and of a value through a
// setter with an update callback. After warm-up it must not touch the heap.
void BM_FrameSteadyStateAllocations(benchmark::State& state) {
  bench::AllocationScope setup;  // non-zero: shows the counter is live
  auto w = makeWorld();
  populate<BenchTicker>(*w, 10000);
  populate<BenchStepper>(*w, 1000);
  populate<BenchWaiter>(*w, 10000,
                        [](BenchWaiter& c, int i) { c.period = 0.5f + 1.5f * static_cast<float>(i % 1000) / 1000.f; });
  populate<BenchWaiter>(*w, 100, [](BenchWaiter& c, int) { c.period = 0.f; });
  std::vector<float> values(1000, 0.f);
  std::uint64_t updates = 0;
  auto& tw = w->tweens();
  for (int i = 0; i < 3000; ++i) {
    eng::GameObject* o = w->createObject("t");
    const float d = 0.5f + 0.001f * static_cast<float>(i % 500);
    switch (i % 3) {
      case 0: tw.moveLocal(o->transform(), {1.f, 2.f, 3.f}, d).ease(eng::Ease::OutBack).loopYoyo(); break;
      case 1: tw.rotateLocal(o->transform(), {0.f, 510.f, 0.f}, d, eng::RotateMode::Beyond360).loopYoyo(); break;
      default: {
        float* v = &values[static_cast<std::size_t>(i / 3)];
        tw.to(
              *o, [v] { return *v; }, [v](float x) { *v = x; }, 1.f, d)
            .loopYoyo()
            .onUpdate([&updates] { ++updates; });
      }
    }
  }
  // Long enough for every timed routine to have woken and waited again.
  warmUp(*w, 200);
  state.counters["allocs_setup"] = static_cast<double>(setup.count());
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    bench::AllocationScope scope;
    w->frame(kFrame);
    allocations += scope.count();
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["allocs_total"] = static_cast<double>(allocations);
  state.counters["tweens"] = static_cast<double>(tw.activeCount());
  if (tw.activeCount() != 3000 || updates == 0) state.SkipWithError("the tweens did not keep running");
}
BENCHMARK(BM_FrameSteadyStateAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace
