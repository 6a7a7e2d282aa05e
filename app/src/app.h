#pragma once
// The program around the engine: command line, save folder, log and
// preference files, scene loading and the main loop (headless or windowed).
//
// main() only parses the command line and runs an App; the windowed front
// end plugs in through setFrontEndFactory() from its own library.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run_driver.h"

namespace eng {
class World;
}

namespace isle {

struct AppOptions {
  bool headless = false;
  // Simulated seconds to run before quitting; empty runs until the game or the
  // player quits (headless without a time runs kDefaultHeadlessSeconds).
  std::optional<double> seconds;
  std::filesystem::path saveDir;      // empty: defaultSaveDir()
  std::optional<std::uint64_t> seed;  // empty: drawn at start and logged
  bool reset = false;                 // clear the save folder before starting
  std::string scene;                  // empty: scenes/island.json in the content folder
  std::string contentDir;             // empty: ISLE_CONTENT_DIR or the source tree's content/
  std::string screenshot;             // windowed: PNG of the window after the first frames
  // A simulated notch: pixels the screen's safe area leaves out at the top,
  // bottom, left and right (--safe-area T,B,L,R, or ISLE_SAFE_AREA), in
  // window pixels; headless, in pixels of the 1080 x 2340 reference screen.
  std::optional<std::array<float, 4>> safeArea;
  // The answer to the pre-permission popup, pressed on its own button once it
  // is open (true: accept); empty leaves the popup to the player.
  std::optional<bool> consent;
  // The autopilot plays (--bot); the input of the run is written to
  // `record` (--record FILE), or the run plays back `replay` (--replay FILE);
  // `report` (--report DIR) gets the playtest report. The program builds the
  // driver for these (see driver); the App itself only reads `driver`.
  bool bot = false;
  std::string record;
  std::string replay;
  std::string report;
  // Drives a headless run from outside the game; none leaves it to the
  // player (or to nobody, headless).
  std::shared_ptr<RunDriver> driver;

  // Monotonic seconds for the wall-time figures and for pacing windowed
  // frames; tests replace it so the summary is exact.
  std::function<double()> wallSeconds;
  // Sleeps for the given seconds between windowed frames.
  std::function<void(double)> sleep;
};

inline constexpr double kDefaultHeadlessSeconds = 30.0;
// A driven run (the autopilot) without --seconds stops after this much
// simulated time: the budget the first hour must fit in.
inline constexpr double kDriverBudgetSeconds = 45.0 * 60.0;
inline constexpr int kGameFrameRate = 55;
// Written into every save folder the program creates; --reset clears only
// folders that hold it, so a mistyped --save-dir cannot wipe unrelated files.
inline constexpr const char* kSaveMarker = ".isleforge-save";
inline constexpr const char* kPrefsFileName = "prefs.sqlite";
inline constexpr const char* kLogFileName = "isleforge.log";

// Outcome of parsing: either options to run with or an exit code (--help
// printed, or an error message written).
struct ParseResult {
  std::optional<AppOptions> options;
  int exitCode = 0;
};
// "T,B,L,R": four numbers of pixels, none negative; none with a message in `error`.
std::optional<std::array<float, 4>> parseSafeArea(const std::string& text, std::string& error);
ParseResult parseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// $XDG_DATA_HOME/isleforge when that is an absolute path, else
// $HOME/.local/share/isleforge; empty when neither is usable.
std::filesystem::path defaultSaveDir(const char* xdgDataHome, const char* home);

// What a finished run did. Its lines are logged (console and log file) when
// the run ends.
struct RunSummary {
  long long frames = 0;
  double simulatedSeconds = 0.0;
  double wallSeconds = 0.0;
  std::size_t objects = 0;
  std::string sceneName;
  std::filesystem::path saveDir;
  std::vector<std::string> lines;  // the closing summary, as logged
};

// A window the App drives frame by frame.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Opens the window; false (after logging why) makes the App run headless.
  virtual bool open(eng::World& world) = 0;
  // Handles pending input; false once the player closed the window.
  virtual bool pollEvents(eng::World& world) = 0;
  // Shows the frame drawn through World::setDrawCallback.
  virtual void present(eng::World& world) = 0;
  // Closes the window after the run (also when it never opened); false when
  // something asked of it was not done (a screenshot not written), which
  // makes the program exit with 1.
  virtual bool close() { return true; }
};
using FrontEndFactory = std::function<std::unique_ptr<FrontEnd>()>;
// Set once by the front end library at start-up; without one, windowed runs
// say so and run headless.
void setFrontEndFactory(FrontEndFactory factory);

class App {
 public:
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Prepares the save folder, opens log and store, loads the scene and runs
  // the loop; returns the process exit code.
  int run();
  const RunSummary& summary() const { return summary_; }
  const std::filesystem::path& saveDir() const { return saveDir_; }

 private:
  bool prepareSaveDir();
  bool startWorld();
  void runHeadless(double seconds);
  void runWindowed(FrontEnd& frontEnd);
  void finish();

  AppOptions options_;
  std::filesystem::path saveDir_;
  std::unique_ptr<eng::World> world_;
  RunSummary summary_;
  double wallStart_ = 0.0;
  bool logOpened_ = false;
  bool driverOk_ = true;
};

}  // namespace isle
