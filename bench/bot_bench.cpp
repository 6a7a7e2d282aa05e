// The autopilot: planning a path across the bundled island on its
// navigation grid, and the whole headless bot run of the bundled world.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>

#include "app.h"
#include "bot/nav_grid.h"
#include "bot/session.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "sdk/consent_initializer.h"

namespace fs = std::filesystem;

namespace {

// From the beach in the south to the far side of the plateau in the north.
void BM_BotPlanAcrossTheIsland(benchmark::State& state) {
  eng::log::setCapture(false);
  eng::WorldOptions wo;
  wo.prefs = eng::Prefs::inMemory();
  wo.clock = std::make_unique<eng::FakeClock>();
  wo.seed = 1;
  eng::World world(std::move(wo));
  vorn::ConsentInitializer::setScriptedAnswer(true);
  if (!world.loadScene(eng::Resources::contentDir() + "/scenes/island.json")) {
    state.SkipWithError("the island does not load");
    return;
  }
  world.frame(1.0 / 55.0);
  const bot::NavGrid grid = bot::NavGrid::build(world);
  const glm::vec3 from{27.f, 0.f, 118.f}, to{-10.f, 0.f, -20.f};
  std::size_t cells = 0, expanded = 0;
  for (auto _ : state) {
    auto path = grid.plan(from, to, 1.5f);
    if (!path) {
      state.SkipWithError("no path across the island");
      return;
    }
    cells = path->size();
    expanded = grid.lastExpanded();
    benchmark::DoNotOptimize(path);
  }
  state.counters["path_cells"] = static_cast<double>(cells);
  state.counters["cells_expanded"] = static_cast<double>(expanded);
  vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
}
BENCHMARK(BM_BotPlanAcrossTheIsland)->Unit(benchmark::kMicrosecond);

// The whole run as CI plays it (a fresh save each time), timed on the wall:
// `x_real_time` is simulated seconds per wall second.
void BM_BotRunTheBundledWorld(benchmark::State& state) {
  eng::log::setCapture(false);
  const fs::path save = fs::temp_directory_path() / ("isle-bot-bench-" + std::to_string(::getpid()));
  double simulated = 0.0, wall = 0.0;
  int missions = 0;
  for (auto _ : state) {
    fs::remove_all(save);
    bot::Session::Options so;
    so.bot = true;
    so.clock = [] { return std::make_unique<eng::FakeClock>(); };
    std::string error;
    auto session = bot::Session::create(so, error);
    isle::AppOptions o;
    o.headless = true;
    o.seconds = 1250.0;  // the bot run test's budget
    o.saveDir = save;
    o.seed = 11;
    o.driver = session;
    isle::App app(std::move(o));
    app.run();
    simulated = app.summary().simulatedSeconds;
    wall = app.summary().wallSeconds;
    missions = session->playtest().completed();
  }
  fs::remove_all(save);
  state.counters["simulated_s"] = simulated;
  state.counters["x_real_time"] = simulated / std::max(wall, 1e-9);
  state.counters["missions_done"] = missions;
}
BENCHMARK(BM_BotRunTheBundledWorld)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
