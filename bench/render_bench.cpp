// The bundled island drawn in a portrait window of 540 × 1170, as a phone
// shows it, at four places of the route: the beach where a new game starts,
// the village, the plateau by the lake and the mineshaft. The goal is 55
// frames per second with mesa's software renderer on two threads:
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1080x2340x24"
//       build/ci/bench/isle_bench --benchmark_filter=BM_IslandDrawn
// BM_IslandDrawnPasses waits for the renderer after each pass and reports
// the milliseconds of each (terrain, models, water, interface, swap...):
// where a slow frame spends its time; BM_IslandDrawnBlobShadowsOnly draws
// the daylight places without the sun's shadow map, for what the map costs.
// Skips when no window can be made.
#include <benchmark/benchmark.h>

// Only where the front end is built.
#if __has_include("render/front_end.h")

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "engine/clock.h"
#include "engine/log.h"
#include "engine/model.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "render/front_end.h"

namespace {

struct Place {
  const char* name;
  const char* position;
  int biome;
};
constexpr Place kPlaces[] = {{"beach", "[27, -0.4, 118]", 0},
                             {"village", "[22, 0.906, 102]", 0},
                             {"plateau", "[6, 3.2, 4]", 0},
                             {"mineshaft", "[32, 3.9, -37]", 1}};
constexpr double kFrame = 1.0 / 55.0;

// The island with the player stored at a place, past the opening fade and
// the camera's glide, in a window of its own.
struct DrawnIsland {
  DrawnIsland(const Place& place, bool timePasses) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_VIDEO_X11_XRANDR", "0", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    eng::log::setConsole(false);
    eng::WorldOptions o;
    o.prefs = eng::Prefs::inMemory();
    o.clock = std::make_unique<eng::SystemClock>();
    o.seed = 7;
    world = std::make_unique<eng::World>(std::move(o));
    world->prefs().setInt("vorn-prepopup-accepted", 1);
    world->prefs().setString("PlayerPosition", place.position);
    world->prefs().setInt("CheckpointType", place.biome);
    if (!world->loadScene(eng::Resources::contentDir() + "/scenes/island.json")) {
      failure = "the island did not load";
      return;
    }
    // The opening fade and the glide need no drawing.
    for (int i = 0; i < 9 * 55; ++i) world->frame(kFrame);
    render::FrontEndOptions fo;
    fo.width = 540;
    fo.height = 1170;
    fo.hidden = !std::getenv("DISPLAY");
    fo.audio = false;
    fo.timePasses = timePasses;
    window = std::make_unique<render::FrontEnd>(fo);
    if (!window->open(*world)) {
      failure = "no window";
      return;
    }
    for (int i = 0; i < 5; ++i) frame();
  }
  ~DrawnIsland() {
    window.reset();
    world.reset();
    eng::Resources::clearMemory();
  }
  void frame() {
    window->pollEvents(*world);
    world->frame(kFrame);
    window->present(*world);
  }

  std::unique_ptr<eng::World> world;
  std::unique_ptr<render::FrontEnd> window;
  std::string failure;
};

void drawnFrames(benchmark::State& state, bool timePasses, bool sunShadows = true) {
  const Place& place = kPlaces[state.range(0)];
  state.SetLabel(place.name);
  DrawnIsland island(place, timePasses);
  if (!island.failure.empty()) {
    state.SkipWithError(island.failure.c_str());
    return;
  }
  // Without the sun's shadow map (blob shadows only): what the map costs.
  if (!sunShadows)
    for (eng::Light* l : island.world->findObjectsOfType<eng::Light>())
      if (l->type == eng::LightType::Directional) l->shadows = eng::LightShadows::None;
  // Processor time of the whole process (the renderer's threads too): a
  // figure that a busy machine disturbs less than the frame rate.
  auto cpuSeconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  };
  std::map<std::string, double> passes;
  long frames = 0;
  double seconds = 0.0;
  const double cpuStart = cpuSeconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    island.frame();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    seconds += took;
    for (const render::PassTime& p : island.window->stats().passes) passes[p.name] += p.ms;
    ++frames;
  }
  const double cpu = cpuSeconds() - cpuStart;
  const render::PresentStats s = island.window->stats();
  state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(std::max(1L, frames));
  state.counters["fps"] = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["primitives"] = s.modelInstances;
  state.counters["terrain_tris"] = s.terrainTriangles;
  state.counters["point_lights"] = s.pointLights;
  state.counters["shadow_casters"] = s.shadowCasters;
  for (const auto& [name, ms] : passes) state.counters[name + "_ms"] = ms / static_cast<double>(std::max(1L, frames));
}

void BM_IslandDrawn(benchmark::State& state) { drawnFrames(state, false); }
void BM_IslandDrawnPasses(benchmark::State& state) { drawnFrames(state, true); }
void BM_IslandDrawnBlobShadowsOnly(benchmark::State& state) { drawnFrames(state, false, false); }
BENCHMARK(BM_IslandDrawn)->DenseRange(0, 3)->Iterations(165)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IslandDrawnPasses)->DenseRange(0, 3)->Iterations(110)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IslandDrawnBlobShadowsOnly)
    ->DenseRange(0, 2)
    ->Iterations(165)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

#endif
