/*
 * Takes the game from its options to an exit code: it readies the save folder, builds the world,
 * runs frames headless or in a window, and then saves and logs a summary. The order in run()
 * matters, because the log and the preferences live in the save folder and a driver must settle
 * seed and clock before the world exists. A driver also wraps each headless frame, where it can
 * change the step and end the run. summary_ gathers lines along the way, and finish() logs them.
 */
#include "app.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#include "engine/clock.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/registry_core.h"
#include "engine/resources.h"
#include "engine/terrain.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "services/settings.h"
#include "spinner.h"

namespace fs = std::filesystem;

namespace isle {
namespace {

// A local static is built on first use, so a factory can be set even while other files' globals
// are still being initialised. It stays empty until then, and run() tests for that.
FrontEndFactory& frontEndFactory() {
  static FrontEndFactory f;
  return f;
}

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// random_device yields 32 bits a call, so two draws fill the upper and lower halves of the seed.
std::uint64_t drawSeed() {
  std::random_device rd;
  return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

// Root names for the summary, at most a handful.
std::string describeRoots(const eng::World& w) {
  // With 11 roots the text names the first eight and ends in " and 3 more".
  constexpr std::size_t kShown = 8;
  std::string out;
  const auto& roots = w.roots();
  for (std::size_t i = 0; i < roots.size() && i < kShown; ++i) {
    if (i) out += ", ";
    out += roots[i]->name;
  }
  if (roots.size() > kShown) out += fmt::format(" and {} more", roots.size() - kShown);
  return out;
}

}  // namespace

void setFrontEndFactory(FrontEndFactory factory) { frontEndFactory() = std::move(factory); }

// Takes the environment values as arguments, and either may be null or empty. Gives an empty path
// when neither is usable, which prepareSaveDir() reports as an error.
fs::path defaultSaveDir(const char* xdgDataHome, const char* home) {
  // The XDG rules ignore relative values.
  if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute()) return fs::path(xdgDataHome) / "isleforge";
  if (home && *home) return fs::path(home) / ".local" / "share" / "isleforge";
  return {};
}

// Real time and real sleeping are only defaults, so a caller can run the loops on a clock of its
// own.
App::App(AppOptions options) : options_(std::move(options)) {
  if (!options_.wallSeconds) options_.wallSeconds = steadySeconds;
  if (!options_.sleep) options_.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
}

App::~App() {
  // The world goes first, while the log file and the save folder setting are still in place for
  // its teardown.
  world_.reset();
  // Both settings are global to the process, so they are undone only if this App got as far as
  // making them.
  if (logOpened_) {
    eng::log::closeFile();
    svc::setSaveFolder({});
  }
}

// Returns 0 only if the folder and the world came up, the front end closed well and the driver was
// satisfied. Falling back to headless is not in itself a failure.
int App::run() {
  if (!options_.contentDir.empty()) eng::Resources::setContentDir(options_.contentDir);
  if (!prepareSaveDir()) return 1;
  if (!startWorld()) return 1;

  std::unique_ptr<FrontEnd> frontEnd;
  // Only runHeadless() calls the driver around its frames, so a run with a driver cannot go
  // through the window loop.
  if (options_.driver && !options_.headless) {
    eng::log::warn("The autopilot and replays run headless: no window");
    options_.headless = true;
  }
  if (options_.headless) {
    // An explicit length wins. Otherwise a driver gets its own budget, as an upper limit on a run
    // it normally ends itself through done().
    runHeadless(options_.seconds.value_or(options_.driver ? kDriverBudgetSeconds : kDefaultHeadlessSeconds));
  } else {
    frontEnd = frontEndFactory() ? frontEndFactory()() : nullptr;
    const double seconds = options_.seconds.value_or(kDefaultHeadlessSeconds);
    if (!frontEnd) {
      eng::log::warn("The window is not built yet: running headless for {:.1f} s instead", seconds);
      runHeadless(seconds);
    } else if (!frontEnd->open(*world_)) {
      eng::log::warn("The window could not be opened: running headless for {:.1f} s instead", seconds);
      runHeadless(seconds);
    } else {
      runWindowed(*frontEnd);
    }
  }
  // The front end closes while the world still exists, and finish() runs whatever close()
  // returned, so the game is saved either way.
  const bool windowDone = !frontEnd || frontEnd->close();
  finish();
  return windowDone && driverOk_ ? 0 : 1;
}

// Settles the folder, clears it if asked, and only then opens the log in it. On false nothing has
// been opened, but a reset that failed halfway may already have removed some entries.
bool App::prepareSaveDir() {
  saveDir_ =
      options_.saveDir.empty() ? defaultSaveDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")) : options_.saveDir;
  if (saveDir_.empty()) {
    eng::log::error("No save folder: pass --save-dir DIR, or set XDG_DATA_HOME or HOME");
    return false;
  }
  std::error_code ec;
  const fs::path marker = saveDir_ / kSaveMarker;
  if (options_.reset && fs::exists(saveDir_, ec)) {
    if (!fs::is_directory(saveDir_, ec)) {
      eng::log::error("Cannot reset save folder {}: it is not a folder", saveDir_.string());
      return false;
    }
    const bool empty = fs::is_empty(saveDir_, ec);
    // An empty folder passes without the marker, as there is nothing in it to lose.
    if (!empty && !fs::exists(marker, ec)) {
      eng::log::error(
          "Refusing to reset {}: it holds files but no {} marker, so it is not a save folder this game made; "
          "pick another --save-dir or empty it yourself",
          saveDir_.string(), kSaveMarker);
      return false;
    }
    // The entries are listed before any is removed, since it is unspecified whether a directory
    // iterator notices changes made while it runs. The folder itself stays; its marker goes with
    // the rest, and the claim below writes it anew.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(saveDir_, ec)) entries.push_back(entry.path());
    if (ec) {
      eng::log::error("Cannot reset save folder {}: {}", saveDir_.string(), ec.message());
      return false;
    }
    for (const fs::path& p : entries) {
      fs::remove_all(p, ec);
      if (ec) {
        eng::log::error("Cannot reset save folder {}: removing {} failed: {}", saveDir_.string(), p.filename().string(),
                        ec.message());
        return false;
      }
    }
  }
  // Only a folder this program made (or found empty) gets the marker, so a
  // folder of other files never becomes resettable.
  const bool claim = !fs::exists(saveDir_, ec) || fs::is_empty(saveDir_, ec);
  fs::create_directories(saveDir_, ec);
  if (ec || !fs::is_directory(saveDir_)) {
    eng::log::error("Cannot create save folder {}: {}", saveDir_.string(),
                    ec ? ec.message() : std::string("a file of that name is in the way"));
    return false;
  }
  if (claim) {
    std::ofstream m(marker);
    m << "Isleforge save folder: --reset clears folders holding this file.\n";
  }
  summary_.saveDir = saveDir_;
  // Opened only after the reset, which would otherwise delete the new log along with the old
  // files.
  eng::log::openFile((saveDir_ / kLogFileName).string());
  logOpened_ = true;
  // The stand-in services write their event journals here and read their
  // settings file from here.
  svc::setSaveFolder(saveDir_);
  if (options_.reset) eng::log::info("Save folder {} reset", saveDir_.string());
  return true;
}

// Builds the world from the seed, clock and preferences, then loads the scene. On false, run()
// leaves without calling finish().
bool App::startWorld() {
  std::uint64_t seed = options_.seed.value_or(drawSeed());
  std::unique_ptr<eng::WallClock> clock = std::make_unique<eng::SystemClock>();
  // The driver may replace both values, so it is asked before they are moved into the world's
  // options.
  if (options_.driver && !options_.driver->prepare(seed, clock)) return false;
  eng::WorldOptions wo;
  wo.prefs = eng::Prefs::openFile((saveDir_ / kPrefsFileName).string());
  wo.clock = std::move(clock);
  wo.seed = seed;
  world_ = std::make_unique<eng::World>(std::move(wo));
  if (options_.safeArea) {
    const auto& a = *options_.safeArea;
    eng::ui::setSafeInsets(*world_, {a[0], a[1], a[2], a[3]});
    eng::log::info("Safe area: {} px off the top, {} the bottom, {} the left, {} the right", a[0], a[1], a[2], a[3]);
  }
  // The game's own rate; a scene component may set another in its Awake.
  eng::Application::setTargetFrameRate(kGameFrameRate);

  const std::string scene =
      options_.scene.empty() ? eng::Resources::contentDir() + "/scenes/island.json" : options_.scene;
  summary_.sceneName = fs::path(scene).stem().string();
  eng::log::info("Isleforge starting: scene {}, seed {}, save folder {}", scene, seed, saveDir_.string());
  if (!world_->loadScene(scene)) {
    eng::log::error("Cannot start: scene {} did not load (see the error above)", scene);
    return false;
  }
  // Called once the scene is loaded, so the driver can find its objects.
  if (options_.driver) options_.driver->started(*world_);
  // Taken after loading, so the time spent on it does not drag down the speeds in the summary.
  wallStart_ = options_.wallSeconds();
  return true;
}

// Steps simulated time as fast as the machine allows, with no sleeping. Ends on a quit, at the
// time limit or when the driver is done.
void App::runHeadless(double seconds) {
  eng::World& w = *world_;
  double simulated = 0.0;
  while (!w.quitRequested()) {
    // Read anew each frame because the game may change its rate as it runs. A rate of zero or less
    // falls back to the game's own, so dt stays finite.
    const int fps = eng::Application::targetFrameRate();
    const double dt = 1.0 / (fps > 0 ? fps : kGameFrameRate);
    // Half a frame of slack so 50 s at 55 fps is exactly 2750 frames.
    if (simulated + dt * 0.5 > seconds) break;
    RunDriver* driver = options_.driver.get();
    // A replay answers with the step from its tape, so the world and the total must both use this
    // value and not dt.
    const double used = driver ? driver->beforeFrame(w, dt) : dt;
    w.frame(used);
    simulated += used;
    ++summary_.frames;
    if (driver) {
      driver->afterFrame(w);
      // Asked after afterFrame(), so the last frame is measured too.
      if (driver->done()) break;
    }
  }
  summary_.simulatedSeconds = simulated;
  summary_.wallSeconds = options_.wallSeconds() - wallStart_;
  // The floor avoids dividing by zero when the supplied clock has not moved.
  const double ratio = simulated / std::max(summary_.wallSeconds, 1e-6);
  summary_.lines.push_back(fmt::format("headless: {} frames, {:.1f} s simulated, {:.2f} s wall, {:.0f}x real time",
                                       summary_.frames, simulated, summary_.wallSeconds, ratio));
}

// Runs on real time, passing the world the time measured between loop starts and sleeping away
// what is left of each frame's budget.
void App::runWindowed(FrontEnd& frontEnd) {
  eng::World& w = *world_;
  double last = options_.wallSeconds();
  // When the next frame is due. Frames keep to this schedule, so one that
  // ran long is made up by shorter sleeps after it, and the window holds its
  // rate; a loop that fell more than a frame behind starts a new schedule
  // rather than racing.
  double due = 0.0;
  bool scheduled = false;
  while (!w.quitRequested()) {
    // The frame's budget starts before the events are handled, so their time
    // counts against it.
    const double now = options_.wallSeconds();
    const int fps = eng::Application::targetFrameRate();
    const double budget = fps > 0 ? 1.0 / fps : 0.0;
    // At 50 fps the budget is 0.02 s. If a frame was due at 1.02 and the loop gets here at 1.03,
    // the lag of 0.01 is kept, so the next is due at 1.04 and the sleep is shorter. Arriving at
    // 1.05 is a lag of 0.03, so the schedule restarts there.
    if (!scheduled || now - due > budget) due = now;
    scheduled = true;
    if (!frontEnd.pollEvents(w)) break;
    w.frame(now - last);
    last = now;
    frontEnd.present(w);
    ++summary_.frames;
    // The tiny allowance keeps rounding in the summed time from costing one extra frame.
    if (options_.seconds && w.time().unscaledTime + 1e-9 >= *options_.seconds) break;
    // With no target rate the loop does not sleep, and any pacing is left to present().
    if (fps > 0) {
      due += budget;
      const double left = due - options_.wallSeconds();
      if (left > 0.0) options_.sleep(left);
    }
  }
  summary_.simulatedSeconds = w.time().unscaledTime;
  summary_.wallSeconds = options_.wallSeconds() - wallStart_;
  summary_.lines.push_back(fmt::format("windowed: {} frames, {:.1f} s, {:.1f} fps average", summary_.frames,
                                       summary_.wallSeconds, summary_.frames / std::max(summary_.wallSeconds, 1e-6)));
}

// Must run before the world is destroyed, since it saves through it and reads names and counts
// from it.
void App::finish() {
  eng::World& w = *world_;
  // Everything the game keeps is written here; a crash before this point
  // loses at most the last frame's preference changes.
  w.notifyQuit();
  // Comes after notifyQuit() because a driver such as bot::Session reads the saved preferences
  // from disk, and before the logging below because it adds lines of its own.
  if (options_.driver) driverOk_ = options_.driver->finish(w, summary_);
  summary_.objects = w.objectCount();
  summary_.lines.push_back(
      fmt::format("scene {}: {} objects; at the root: {}", summary_.sceneName, summary_.objects, describeRoots(w)));
  std::string turned;
  for (const Spinner* s : w.findObjectsOfType<Spinner>(true)) {
    if (!turned.empty()) turned += ", ";
    turned += fmt::format("{} {:.0f}", s->name(), s->turnedDegrees());
  }
  if (!turned.empty()) summary_.lines.push_back("degrees turned: " + turned);
  for (const eng::Terrain* t : w.findObjectsOfType<eng::Terrain>(true)) {
    const eng::TerrainData& d = t->data();
    summary_.lines.push_back(fmt::format("terrain {}: {} x {} cells of {:g} m, heights {:.1f} to {:.1f} m", t->name(),
                                         d.cellsX(), d.cellsZ(), d.cellSize, d.minHeight(), d.maxHeight()));
  }
  // Logged in one go at the end, so the lines from the frame loop, the driver and this method
  // stand together.
  for (const std::string& line : summary_.lines) eng::log::info(line);
}

}  // namespace isle
