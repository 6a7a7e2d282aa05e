// The bundled island played headless, as the program runs it: a fresh save
// folder with its preference file, log file and service journals, the
// consent popup answered, 55 frames per second. After start-up it plays on
// for ten simulated minutes and counts what each frame allocates (goal: no
// frame allocates) and how fast the frames run. Run in a release build on
// one core:
//   taskset -c 0 build/release/bench/isle_bench --benchmark_filter=BM_Island
// ISLE_ALLOC_TRACE=N prints where the first N counted allocations come from
// (see alloc_counter.h).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/world.h"
#include "sdk/consent_initializer.h"
#include "services/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrameRate = 55;
constexpr double kIslandFrame = 1.0 / kFrameRate;
constexpr double kStartUpSeconds = 60.0;
constexpr double kPlayedSeconds = 600.0;

// A save folder of its own for one run, removed afterwards.
class ScratchSave {
 public:
  ScratchSave() {
    path_ = fs::temp_directory_path() / ("isle-bench-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchSave() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The program's start-up, without its command line: the log file and the
// services' journals in the save folder, the store on disk, the island.
struct PlayedIsland {
  // `sceneText`: the scene to play instead of the bundled file.
  explicit PlayedIsland(const fs::path& save, const std::string* sceneText = nullptr) {
    eng::log::setConsole(false);
    // Kept while the scene loads, to name what failed; off for the play.
    eng::log::setCapture(true);
    eng::log::clearCaptured();
    eng::log::openFile((save / "isleforge.log").string());
    svc::setSaveFolder(save);
    vorn::ConsentInitializer::setScriptedAnswer(true);
    eng::WorldOptions o;
    o.prefs = eng::Prefs::openFileWrittenBehind((save / "prefs.sqlite").string());
    o.clock = std::make_unique<eng::SystemClock>();
    o.seed = 7;
    world = std::make_unique<eng::World>(std::move(o));
    eng::Application::setTargetFrameRate(kFrameRate);
    const std::string file = eng::Resources::contentDir() + "/scenes/island.json";
    loaded = sceneText ? world->loadSceneJson(*sceneText, file) : world->loadScene(file);
    const auto errors = eng::log::capturedTexts(eng::LogLevel::Error);
    if (!errors.empty()) failure = errors.front();
    eng::log::setCapture(false);
    eng::log::clearCaptured();
  }
  ~PlayedIsland() {
    if (world) world->notifyQuit();
    world.reset();
    vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
    svc::setSaveFolder({});
    eng::log::closeFile();
  }
  std::unique_ptr<eng::World> world;
  bool loaded = false;
  std::string failure;  // the first error logged while loading
};

// One iteration is the whole ten minutes (its time is theirs, start-up
// left out); the counters are per frame.
void BM_IslandSteadyFrames(benchmark::State& state) {
  for (auto _ : state) {
    ScratchSave save;
    PlayedIsland island(save.path());
    if (!island.loaded) {
      state.SkipWithError(("the island did not load: " + island.failure).c_str());
      return;
    }
    eng::World& w = *island.world;
    for (double t = 0; t < kStartUpSeconds; t += kIslandFrame) w.frame(kIslandFrame);

    const auto frames = static_cast<long>(kPlayedSeconds * kFrameRate + 0.5);
    std::uint64_t allocations = 0, worst = 0;
    long allocatingFrames = 0;
    const auto started = std::chrono::steady_clock::now();
    {
      bench::AllocationTrace trace;
      for (long i = 0; i < frames; ++i) {
        bench::AllocationScope scope;
        w.frame(kIslandFrame);
        const std::uint64_t n = scope.count();
        allocations += n;
        worst = std::max(worst, n);
        if (n) ++allocatingFrames;
      }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(wall);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["us_per_frame"] = wall * 1e6 / static_cast<double>(frames);
    state.counters["x_real_time"] = kPlayedSeconds / wall;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
    state.counters["allocs_worst_frame"] = static_cast<double>(worst);
    state.counters["objects"] = static_cast<double>(w.objectCount());
  }
}
BENCHMARK(BM_IslandSteadyFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Strips an authored object and everything under it to bare objects: no
// components, no templates. What other objects name stays there to be found.
void stripToBareObjects(nlohmann::ordered_json& o) {
  o.erase("components");
  o.erase("template");
  if (auto c = o.find("children"); c != o.end())
    for (auto& child : *c) stripToBareObjects(child);
}

// The bundled scene with the switched-off biomes (the mineshaft and the
// second dungeon) reduced to bare objects, as text.
std::string islandWithoutUnderground() {
  std::ifstream in(eng::Resources::contentDir() + "/scenes/island.json");
  nlohmann::ordered_json scene = nlohmann::ordered_json::parse(in);
  for (auto& root : scene["objects"]) {
    const auto name = root.find("name");
    if (name != root.end() && (*name == "Mineshaft" || *name == "SecondDungeon")) stripToBareObjects(root);
  }
  return scene.dump();
}

// What the switched-off underground costs a frame while the player is on the
// island: Arg(0) 1 plays the bundled scene (both biomes present, switched
// off), 0 the same scene with their objects bare (no component, nothing
// to run or to collide). The two times per frame should
// differ by no more than the noise between repetitions; the counters show
// what each world holds (objects, and volumes in the physics world).
void BM_IslandSwitchedOffBiomes(benchmark::State& state) {
  const bool present = state.range(0) != 0;
  const std::string without = present ? std::string() : islandWithoutUnderground();
  ScratchSave save;
  PlayedIsland island(save.path(), present ? nullptr : &without);
  if (!island.loaded) {
    state.SkipWithError(("the island did not load: " + island.failure).c_str());
    return;
  }
  eng::World& w = *island.world;
  for (double t = 0; t < 10.0; t += kFrame) w.frame(kFrame);
  for (auto _ : state) w.frame(kFrame);
  state.counters["objects"] = static_cast<double>(w.objectCount());
  state.counters["volumes"] = static_cast<double>(w.service<eng::Physics>().volumeCount());
}
BENCHMARK(BM_IslandSwitchedOffBiomes)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
