// The program around the engine: command line, save folder, headless and
// windowed loops, the closing summary and what is on disk afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include <unistd.h>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Writes a value when the application quits, so a test can see that the
// quit notification ran and its change reached the file.
class QuitWriter : public eng::Component {
 public:
  std::string key = "quit";
  // Adds one instead of storing a fixed value, so the number shows how many runs have quit with
  // the same save folder. The first run counts up from 0.
  void OnApplicationQuit() override { eng::prefs().setInt(key, eng::prefs().getInt(key) + 1); }
};

}  // namespace

// kSmallScene refers to the component by this registered name, and its \"key\" entry sets the
// field, so the count is kept under \"quits\".
ISLE_COMPONENT_NAMED(QuitWriter, eng::Component, "AppTestQuitWriter") { t.field("key", &QuitWriter::key); }

namespace {

// A scratch folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    static int n = 0;
    // The process id separates test programs running side by side, and the counter separates
    // folders within one program.
    path_ = fs::temp_directory_path() / ("isle-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    // Process ids are reused, so a folder left by an earlier program may already have this name.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a file system error, which matters in a destructor.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, const std::string& text) const {
    fs::path p = path_ / name;
    // Lets name contain subfolders.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p;
  }

 private:
  fs::path path_;
};

// A file that cannot be opened gives an empty string, so a missing log fails the content checks of
// the caller.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Four objects in all: Base with its child Top, Keeper, and the inactive Off, which still counts.
// Top turns 90 degrees per second, and Keeper writes a value at quit, so a run leaves marks in
// both the summary and the preferences.
constexpr const char* kSmallScene = R"({"objects": [
  {"name": "Base", "children": [
    {"name": "Top", "components": [{"type": "Spinner", "degreesPerSecond": [0, 90, 0]}]}]},
  {"name": "Keeper", "components": [{"type": "AppTestQuitWriter", "key": "quits"}]},
  {"name": "Off", "active": false}
]})";

// A wall clock that moves half a second per reading.
std::function<double()> halfSecondSteps() {
  auto t = std::make_shared<double>(9.5);
  // The reading is shared through the pointer, so copies of this function advance one clock. The
  // first call returns 10.0, the second 10.5.
  return [t] { return *t += 0.5; };
}

class AppRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Captured messages outlive a single test, so they are cleared to let errors() report this
    // test only.
    eng::log::clearCaptured();
    scene = dir.write("scene.json", kSmallScene).string();
    save = dir.path() / "save";
  }
  // The factory is global and may capture a test's local variables by reference; it must be gone
  // before another test starts an App.
  void TearDown() override { isle::setFrontEndFactory(nullptr); }

  // Each call gives a fresh clock but the same save folder, so several runs in one test build on
  // each other's files.
  isle::AppOptions options(double seconds) {
    isle::AppOptions o;
    o.headless = true;
    o.seconds = seconds;
    o.saveDir = save;
    o.seed = 3;
    o.scene = scene;
    o.wallSeconds = halfSecondSteps();
    return o;
  }
  std::vector<std::string> errors() const { return eng::log::capturedTexts(eng::LogLevel::Error); }

  TempDir dir;
  std::string scene;
  fs::path save;
};

TEST_F(AppRun, HeadlessRunsExactFramesAndLeavesLogPrefsAndSummary) {
  for (int run = 1; run <= 2; ++run) {
    // Created inside the loop, so the first App is destroyed before the second opens the same
    // folder.
    isle::App app(options(2.0));
    ASSERT_EQ(app.run(), 0) << ::testing::PrintToString(errors());
    const auto& s = app.summary();
    EXPECT_EQ(s.frames, 110);  // 2 s at 55 frames per second
    EXPECT_NEAR(s.simulatedSeconds, 2.0, 1e-9);
    // The wall clock moves 0.5 s between two readings, and 2.0 s simulated in 0.5 s gives 4x.
    // Top's 180 degrees are 90 per second for 2 s.
    EXPECT_THAT(s.lines, ::testing::ElementsAre("headless: 110 frames, 2.0 s simulated, 0.50 s wall, 4x real time",
                                                "scene scene: 4 objects; at the root: Base, Keeper, Off",
                                                "degrees turned: Top 180"));
  }
  EXPECT_THAT(errors(), ::testing::IsEmpty());
  // The log file holds both runs' summaries; the quit hook ran once per run
  // and its change was flushed before the process would end.
  std::string log = readFile(save / isle::kLogFileName);
  EXPECT_THAT(log, HasSubstr("headless: 110 frames"));
  // The first and last match differ only if the text occurs at least twice, which shows that the
  // second run appended to the log instead of replacing it.
  EXPECT_NE(log.find("headless: 110 frames"), log.rfind("headless: 110 frames"));
  eng::log::clearCaptured();
  // Opened afresh from disk, so the check sees what was written and not what a run still held in
  // memory.
  auto prefs = eng::Prefs::openFile((save / isle::kPrefsFileName).string());
  EXPECT_EQ(prefs->getInt("quits"), 2);
  EXPECT_THAT(eng::log::capturedTexts(eng::LogLevel::Error), ::testing::IsEmpty());
  EXPECT_TRUE(fs::exists(save / isle::kSaveMarker));
}

TEST_F(AppRun, BundledIslandLoadsAndRuns) {
  isle::AppOptions o = options(1.0);
  // An empty scene option selects the bundled scene.
  o.scene.clear();  // the default scene of the content folder
  isle::App app(std::move(o));
  ASSERT_EQ(app.run(), 0) << ::testing::PrintToString(errors());
  EXPECT_EQ(app.summary().frames, 55);
  EXPECT_EQ(app.summary().sceneName, "island");
  EXPECT_GE(app.summary().objects, 4u);
  EXPECT_THAT(app.summary().lines, Contains(HasSubstr("degrees turned: ")));
  EXPECT_THAT(errors(), ::testing::IsEmpty());
}

// One scene that must fail to load, with a piece of the error text that tells the user why.
struct BrokenScene {
  const char* name;
  const char* text;  // nullptr: no such file
  const char* expectedError;
};

void PrintTo(const BrokenScene& c, std::ostream* os) { *os << c.name; }

class AppBrokenScene : public AppRun, public ::testing::WithParamInterface<BrokenScene> {};

TEST_P(AppBrokenScene, FailsWithMessageAndKeepsTheSaveFolder) {
  const BrokenScene c = GetParam();
  {  // a save folder from an earlier run
    // This run leaves \"quits\" at 1 and is destroyed at the end of the block, before the failing
    // run uses the same folder.
    isle::App first(options(0.1));
    ASSERT_EQ(first.run(), 0);
  }
  // For the null case the path is only named and no file is written, so opening it must fail.
  const std::string bad = c.text ? dir.write("bad.json", c.text).string() : (dir.path() / "none.json").string();
  // Drops the messages of the first run, so the errors checked below come from the broken scene.
  eng::log::clearCaptured();
  isle::AppOptions o = options(1.0);
  o.scene = bad;
  isle::App app(std::move(o));
  EXPECT_EQ(app.run(), 1);
  EXPECT_THAT(errors(), Contains(HasSubstr(c.expectedError)));
  EXPECT_THAT(errors(), Contains(HasSubstr("Cannot start: scene " + bad)));
  EXPECT_EQ(app.summary().frames, 0);
  auto prefs = eng::Prefs::openFile((save / isle::kPrefsFileName).string());
  // Still the 1 from the first run: the failed start neither counted a quit nor lost the stored
  // value.
  EXPECT_EQ(prefs->getInt("quits"), 1);
}

// The three cases fail at different stages: opening the file, parsing text that breaks off in the
// middle, and creating a component whose type is not registered.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppBrokenScene,
    ::testing::Values(BrokenScene{"Missing", nullptr, "cannot be opened"},
                      BrokenScene{"NotJson", R"({"objects": [ {"name": )", "bad.json"},
                      BrokenScene{"UnknownComponent",
                                  R"({"objects": [{"name": "A", "components": [{"type": "NoSuch"}]}]})", "NoSuch"}),
    [](const auto& info) { return std::string(info.param.name); });

// The state of the save folder before the run, whether a reset is asked for, and what must be true
// afterwards.
struct ResetCase {
  const char* name;
  bool marked;     // the folder holds the save marker
  bool withFiles;  // the folder holds other files
  bool reset;
  int exitCode;
  bool filesRemain;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class AppReset : public AppRun, public ::testing::WithParamInterface<ResetCase> {};

// A reset may delete files only from a folder with the marker. A folder with foreign files and no
// marker makes the run fail with exit code 1 and stays whole, while an empty folder is accepted
// and marked.
TEST_P(AppReset, ClearsOnlyFoldersThisGameMade) {
  const ResetCase c = GetParam();
  fs::create_directories(save);
  if (c.marked) std::ofstream(save / isle::kSaveMarker) << "x";
  if (c.withFiles) {
    std::ofstream(save / "notes.txt") << "keep me?";
    // A nested file shows whether clearing, or leaving alone, reaches below the top level.
    fs::create_directories(save / "sub");
    std::ofstream(save / "sub" / "deep.txt") << "and me?";
  }
  isle::AppOptions o = options(0.1);
  o.reset = c.reset;
  isle::App app(std::move(o));
  EXPECT_EQ(app.run(), c.exitCode) << ::testing::PrintToString(errors());
  if (c.withFiles) {
    EXPECT_EQ(fs::exists(save / "notes.txt"), c.filesRemain);
    EXPECT_EQ(fs::exists(save / "sub" / "deep.txt"), c.filesRemain);
  }
  if (c.exitCode != 0) {
    EXPECT_THAT(errors(), Contains(HasSubstr("Refusing to reset")));
  }
  // A folder of someone else's files never gets the marker, so no later
  // --reset can clear it.
  EXPECT_EQ(fs::exists(save / isle::kSaveMarker), c.marked || !c.withFiles);
}

// The last two cases run without a reset, and there the files stay whether or not the folder is
// marked.
INSTANTIATE_TEST_SUITE_P(Cases, AppReset,
                         ::testing::Values(ResetCase{"MarkedFolderIsCleared", true, true, true, 0, false},
                                           ResetCase{"EmptyFolderIsClaimed", false, false, true, 0, false},
                                           ResetCase{"ForeignFolderIsRefused", false, true, true, 1, true},
                                           ResetCase{"ForeignFolderUsedWithoutReset", false, true, false, 0, true},
                                           ResetCase{"MarkedFolderKeptWithoutReset", true, true, false, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two runs would bring \"quits\" to 2; the reset before the second one brings the count back to 1.
TEST_F(AppRun, ResetRemovesEarlierPrefs) {
  {
    isle::App app(options(0.1));
    ASSERT_EQ(app.run(), 0);
  }
  isle::AppOptions o = options(0.1);
  o.reset = true;
  isle::App app(std::move(o));
  ASSERT_EQ(app.run(), 0);
  auto prefs = eng::Prefs::openFile((save / isle::kPrefsFileName).string());
  EXPECT_EQ(prefs->getInt("quits"), 1);  // only this run's quit
}

// A window that stays open for a number of polls.
class FakeFrontEnd : public isle::FrontEnd {
 public:
  FakeFrontEnd(bool opens, int polls, int* presented, bool closesWell = true)
      : opens_(opens), closesWell_(closesWell), polls_(polls), presented_(presented) {}
  bool open(eng::World&) override { return opens_; }
  // Returns true for as many calls as polls says and then false: with 4 the window lives for four
  // frames and closes at the fifth poll.
  bool pollEvents(eng::World&) override { return polls_-- > 0; }
  // The counter belongs to the test, because the App is given the front end and the test keeps no
  // pointer to it.
  void present(eng::World&) override { ++*presented_; }
  bool close() override { return closesWell_; }

 private:
  bool opens_;
  bool closesWell_;
  int polls_;
  int* presented_;
};

// Describes whether a front end exists and opens, and how the summary must begin. A warning text
// marks the cases that fall back to headless.
struct WindowCase {
  const char* name;
  bool haveFrontEnd;
  bool opens;
  const char* firstLine;
  const char* warning;  // empty: none
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class AppWindow : public AppRun, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(AppWindow, RunsWindowedOrSaysWhyNot) {
  const WindowCase c = GetParam();
  int presented = 0;
  // Without this call no factory is set, which is how the \"NotBuilt\" case arises.
  if (c.haveFrontEnd) isle::setFrontEndFactory([&] { return std::make_unique<FakeFrontEnd>(c.opens, 4, &presented); });
  isle::AppOptions o = options(2.0);
  o.headless = false;
  o.seconds.reset();  // windowed: until closed; headless fallback: 30 s
  // Each reading moves 4 ms, so a 1/55 s frame budget leaves time to sleep.
  auto t = std::make_shared<double>(0.0);
  // Clock and sleep share the same time value, so a sleep moves the clock forward as a real one
  // would, without the test having to wait.
  o.wallSeconds = [t] { return *t += 0.004; };
  std::vector<double> sleeps;
  o.sleep = [&, t](double s) {
    sleeps.push_back(s);
    *t += s;
  };
  isle::App app(std::move(o));
  ASSERT_EQ(app.run(), 0);
  EXPECT_THAT(app.summary().lines.front(), ::testing::StartsWith(c.firstLine));
  auto warnings = eng::log::capturedTexts(eng::LogLevel::Warning);
  // An empty warning text means the window ran. Otherwise the run was headless for 30 s, and 30
  // times 55 gives the 1650 frames that the summary line names.
  if (*c.warning) {
    EXPECT_THAT(warnings, Contains(std::string(c.warning)));
    EXPECT_EQ(app.summary().frames, 30 * 55);
  } else {
    EXPECT_THAT(warnings, ::testing::IsEmpty());
    EXPECT_EQ(app.summary().frames, 4);
    EXPECT_EQ(presented, 4);
    // Paced to 55 fps on a fixed schedule: the first frame sleeps what is
    // left of its budget after its one clock reading; later frames also make
    // up the reading that started them, which fell after their due time.
    ASSERT_EQ(sleeps.size(), 4u);
    // 1/55 s is about 18.18 ms. One reading leaves about 14.18 ms to sleep in the first frame, and
    // two readings leave about 10.18 ms in the later ones.
    EXPECT_NEAR(sleeps[0], 1.0 / 55 - 0.004, 1e-9);
    for (std::size_t i = 1; i < sleeps.size(); ++i) EXPECT_NEAR(sleeps[i], 1.0 / 55 - 0.008, 1e-9);
  }
}

// A window that could not do what it was asked (write a screenshot) makes
// the run fail, whether it opened or the run fell back to headless.
TEST_F(AppRun, AWindowThatFailsItsTaskFailsTheRun) {
  for (const bool opens : {true, false}) {
    int presented = 0;
    // The final false makes close() report failure, the only thing wrong in this run; the exit
    // code must carry it in both rounds.
    isle::setFrontEndFactory([&] { return std::make_unique<FakeFrontEnd>(opens, 2, &presented, false); });
    isle::AppOptions o = options(0.1);
    o.headless = false;
    isle::App app(std::move(o));
    EXPECT_EQ(app.run(), 1) << (opens ? "opened" : "fell back to headless");
  }
}

// \"NotBuilt\" and \"CannotOpen\" end in the same headless run and differ only in the warning,
// which has to name the right cause.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppWindow,
    ::testing::Values(WindowCase{"Opens", true, true, "windowed: 4 frames", ""},
                      WindowCase{"NotBuilt", false, false, "headless: 1650 frames",
                                 "The window is not built yet: running headless for 30.0 s instead"},
                      WindowCase{"CannotOpen", true, false, "headless: 1650 frames",
                                 "The window could not be opened: running headless for 30.0 s instead"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct CliCase {
  std::vector<const char*> args;
  const char* errorText;  // expected in the error output
};

void PrintTo(const CliCase& c, std::ostream* os) {
  for (const char* a : c.args) *os << a << ' ';
}

class CommandLine : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, RejectsBadValuesWithAMessage) {
  const CliCase c = GetParam();
  // The program name comes first, as in a real argument list, followed by the arguments of the
  // case.
  std::vector<const char*> argv{"isleforge"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  std::ostringstream out, err;
  auto r = isle::parseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  EXPECT_FALSE(r.options.has_value());
  // A non-zero code sets a rejection apart from --help, which also returns no options but exits
  // with 0.
  EXPECT_NE(r.exitCode, 0);
  EXPECT_THAT(err.str(), HasSubstr(c.errorText));
}

// The seed 18446744073709551616 is 2^64, one more than an unsigned 64-bit number can hold. In the
// safe-area list the fourth part takes the rest of the text, so a fifth number shows up as '0,5',
// and a doubled comma leaves an empty part.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(CliCase{{"--seconds", "0"}, "positive number"}, CliCase{{"--seconds", "-3"}, "positive number"},
                      CliCase{{"--seconds", "inf"}, "positive number"}, CliCase{{"--seconds", "abc"}, "--seconds"},
                      CliCase{{"--seed", "-1"}, "--seed: expected a whole number"},
                      CliCase{{"--seed", "12x"}, "--seed: expected a whole number"},
                      CliCase{{"--seed", "18446744073709551616"}, "--seed: expected"},
                      CliCase{{"--save-dir"}, "--save-dir"}, CliCase{{"--window-size", "3"}, "--window-size"},
                      CliCase{{"--consent", "maybe"}, "--consent"}, CliCase{{"--consent"}, "--consent"},
                      CliCase{{"--safe-area", "80,0,0"}, "--safe-area: expected four numbers"},
                      CliCase{{"--safe-area", "80,0,0,0,5"}, "'0,5'"}, CliCase{{"--safe-area", "80,-4,0,0"}, "'-4'"},
                      CliCase{{"--safe-area", "80,,0,0"}, "''"}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so other characters
      // are dropped. The index keeps names unique when two cases reduce to the same text.
      std::string n;
      for (const char* a : info.param.args)
        for (const char* ch = a; *ch; ++ch)
          if (std::isalnum(static_cast<unsigned char>(*ch))) n += *ch;
      return n + "_" + std::to_string(info.index);
    });

TEST(CommandLineParse, ReadsEveryOptionAndLeavesDefaultsEmpty) {
  const char* full[] = {"isleforge", "--headless",           "--seconds", "50",      "--save-dir",   "saves/a",
                        "--seed",    "18446744073709551615", "--reset",   "--scene", "scenes/x.json"};
  std::ostringstream out, err;
  // 11 is the number of entries in full and has to follow when an option is added there.
  auto r = isle::parseCommandLine(11, full, out, err);
  ASSERT_TRUE(r.options) << err.str();
  EXPECT_TRUE(r.options->headless);
  EXPECT_EQ(r.options->seconds, 50.0);
  EXPECT_EQ(r.options->saveDir, fs::path("saves/a"));
  // The largest unsigned 64-bit value must come through unchanged; one more is refused in the
  // CommandLine cases.
  EXPECT_EQ(r.options->seed, 18446744073709551615ull);
  EXPECT_TRUE(r.options->reset);
  EXPECT_EQ(r.options->scene, "scenes/x.json");

  const char* none[] = {"isleforge"};
  r = isle::parseCommandLine(1, none, out, err);
  ASSERT_TRUE(r.options);
  EXPECT_FALSE(r.options->headless);
  // An unset option stays empty instead of taking a value here, so the App can tell \"not given\"
  // from a number the user chose.
  EXPECT_FALSE(r.options->seconds);
  EXPECT_FALSE(r.options->seed);
  EXPECT_TRUE(r.options->saveDir.empty());
  EXPECT_FALSE(r.options->reset);

  const char* help[] = {"isleforge", "--help"};
  r = isle::parseCommandLine(2, help, out, err);
  // Help is not an error: there are no options to run with, but the exit code is 0 and the text
  // goes to out.
  EXPECT_FALSE(r.options);
  EXPECT_EQ(r.exitCode, 0);
  for (const char* opt : {"--headless", "--seconds", "--save-dir", "--seed", "--reset", "--scene"})
    EXPECT_THAT(out.str(), HasSubstr(opt));
}

TEST(CommandLineParse, ConsentAnswerIsAcceptDeclineOrNone) {
  std::ostringstream out, err;
  for (auto [arg, expected] : {std::pair{"accept", true}, std::pair{"decline", false}}) {
    const char* argv[] = {"isleforge", "--consent", arg};
    auto r = isle::parseCommandLine(3, argv, out, err);
    ASSERT_TRUE(r.options) << err.str();
    // Compared as an optional, because \"decline\" must be a stored false and not the empty value
    // that stands for no answer.
    EXPECT_EQ(r.options->consent, std::optional<bool>(expected)) << arg;
  }
  const char* none[] = {"isleforge"};
  auto r = isle::parseCommandLine(1, none, out, err);
  ASSERT_TRUE(r.options);
  EXPECT_FALSE(r.options->consent.has_value());
}

TEST(CommandLineParse, SafeAreaIsTopBottomLeftRightInPixels) {
  std::ostringstream out, err;
  const char* argv[] = {"isleforge", "--safe-area", "120,60.5,0,16"};
  auto r = isle::parseCommandLine(3, argv, out, err);
  ASSERT_TRUE(r.options) << err.str();
  // Exact comparison works here because each of these numbers, 60.5 included, has an exact float
  // form.
  EXPECT_EQ(r.options->safeArea, (std::array<float, 4>{120.f, 60.5f, 0.f, 16.f}));
}

// Both values are passed in as arguments, so the test does not touch the real environment.
TEST(DefaultSaveDir, FollowsTheDataHomeRules) {
  struct Case {
    const char* xdg;
    const char* home;
    fs::path expected;
  };
  // An absolute data home is used as it is. An unset, empty or relative one is ignored in favour
  // of .local/share under the home folder, and with neither value the result is an empty path.
  const Case cases[] = {
      {"/xdg", "/users/ana", fs::path("/xdg/isleforge")},
      {nullptr, "/users/ana", fs::path("/users/ana/.local/share/isleforge")},
      {"", "/users/ana", fs::path("/users/ana/.local/share/isleforge")},
      {"relative/data", "/users/ana", fs::path("/users/ana/.local/share/isleforge")},
      {nullptr, nullptr, fs::path()},
  };
  for (const Case& c : cases) EXPECT_EQ(isle::defaultSaveDir(c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "(unset)");
}

}  // namespace
