// Tween phase cost: 10,000 running tweens of mixed kinds advanced per frame,
// and the heap allocations a steady-state frame makes (expected: none).
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_counter.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

constexpr int kTweens = 10000;
constexpr float kTweenFrame = 1.f / 55.f;

// A world with kTweens endless tweens: a quarter each of local moves, Euler
// rotations, uniform scales and generic floats with an update callback.
struct TweenScene {
  eng::World world;
  std::vector<float> values = std::vector<float>(kTweens / 4, 0.f);
  long updates = 0;

  TweenScene() {
    auto& tw = world.tweens();
    for (int i = 0; i < kTweens; ++i) {
      eng::GameObject* o = world.createObject("T");
      eng::Transform& t = o->transform();
      const float d = 0.5f + 0.001f * static_cast<float>(i % 500);
      switch (i % 4) {
        case 0: tw.moveLocal(t, {1.f, 2.f, 3.f}, d).ease(eng::Ease::OutBack).loopYoyo(); break;
        case 1: tw.rotateLocal(t, {0.f, 510.f, 0.f}, d, eng::RotateMode::Beyond360).loopYoyo(); break;
        case 2: tw.scale(t, 1.2f, d).ease(eng::Ease::InOutSine).loopYoyo(); break;
        default: {
          float* v = &values[static_cast<std::size_t>(i / 4)];
          tw.to(
                *o, [v] { return *v; }, [v](float x) { *v = x; }, 1.f, d)
              .ease(eng::Ease::OutElastic)
              .loopYoyo()
              .onUpdate([this] { ++updates; });
        }
      }
    }
    world.frame(kTweenFrame);  // tweens start in the frame after their creation
    world.frame(kTweenFrame);
  }
};

void BM_TweenAdvance10k(benchmark::State& state) {
  eng::log::setConsole(false);
  TweenScene scene;
  auto& tw = scene.world.tweens();
  tw.advance(kTweenFrame, kTweenFrame);  // warm: every tween has started
  bench::AllocationScope allocations;
  std::int64_t frames = 0;
  for (auto _ : state) {
    tw.advance(kTweenFrame, kTweenFrame);
    ++frames;
  }
  benchmark::DoNotOptimize(scene.values.data());
  state.counters["tweens"] = static_cast<double>(tw.activeCount());
  state.counters["allocs_per_frame"] = static_cast<double>(allocations.count()) / static_cast<double>(frames);
  if (tw.activeCount() != static_cast<std::size_t>(kTweens)) state.SkipWithError("tweens ended early");
}
BENCHMARK(BM_TweenAdvance10k)->Unit(benchmark::kMicrosecond);

// The whole frame with the same tweens (no components, so the tween phase is
// nearly all of it).
void BM_TweenFrame10k(benchmark::State& state) {
  eng::log::setConsole(false);
  TweenScene scene;
  bench::AllocationScope allocations;
  std::int64_t frames = 0;
  for (auto _ : state) {
    scene.world.frame(kTweenFrame);
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations.count()) / static_cast<double>(frames);
}
BENCHMARK(BM_TweenFrame10k)->Unit(benchmark::kMicrosecond);

// Short tweens ending and being replaced every frame: released slots and
// their stored callbacks are reused.
void BM_TweenChurn(benchmark::State& state) {
  eng::log::setConsole(false);
  eng::World world;
  auto& tw = world.tweens();
  std::vector<eng::GameObject*> objects;
  for (int i = 0; i < 1000; ++i) objects.push_back(world.createObject("C"));
  int completed = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    for (int k = 0; k < 100; ++k) {
      eng::GameObject* o = objects[next++ % objects.size()];
      tw.scale(o->transform(), 2.f, 0.05f).onComplete([&completed] { ++completed; });
    }
    world.frame(kTweenFrame);
  }
  state.counters["completed_per_frame"] =
      benchmark::Counter(static_cast<double>(completed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TweenChurn)->Unit(benchmark::kMicrosecond);

}  // namespace
