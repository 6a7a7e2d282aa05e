// Frame-rate telemetry with controlled frame times. Without an SDK object
// the analytics fallback writes each event to the log as
// "[Analytics Event]: <id>", which is where these tests read them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ads/fps_telemetry.h"
#include "engine/ui.h"
#include "testing/harness.h"

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr const char* kTelemetryScene = R"({"objects": [
  {"name": "Tracker", "components": [{"type": "FPSEventTracker", "props": ["/Lantern", "/Flag"]}]},
  {"name": "Lantern"}, {"name": "Flag"},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Counter", "components": [{"type": "RectTransform"}, {"type": "Text", "text": ""}, {"type": "FPSCounter"}]}]}
]})";

class FpsTelemetry : public ::testing::Test {
 protected:
  void SetUp() override {
    t.clearLog();
    t.load(kTelemetryScene);
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const std::string& line : t.logTexts())
      if (line.rfind("[Analytics Event]: FPS", 0) == 0) out.push_back(line.substr(19));
    return out;
  }
  bool propsOn() { return t.find("/Lantern") && t.find("/Flag"); }
  std::string counter() { return t.find("/Canvas/Counter")->getComponent<eng::Text>()->text; }

  isletest::TestWorld t;
};

// Steady frame times: the first report, whether the props go off, and the
// second report for slow devices.
struct SteadyCase {
  double frameSeconds;
  const char* first;
  bool slow;
  const char* second;
};

class SteadyRate : public FpsTelemetry, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P(SteadyRate, ReportsTheRoundedAverageAndMeasuresAgainWhenSlow) {
  const SteadyCase& c = GetParam();
  t.stepSeconds(11.5, c.frameSeconds);
  ASSERT_THAT(events(), ::testing::ElementsAre(c.first));
  EXPECT_EQ(propsOn(), !c.slow);
  t.stepSeconds(11.5, c.frameSeconds);
  if (c.slow)
    EXPECT_THAT(events(), ::testing::ElementsAre(c.first, c.second));
  else
    EXPECT_THAT(events(), ::testing::ElementsAre(c.first));
}

INSTANTIATE_TEST_SUITE_P(Rates, SteadyRate,
                         ::testing::Values(SteadyCase{1.0 / 60.0, "FPS_60", false, ""},
                                           SteadyCase{0.05 - 1e-5, "FPS_20", true, "FPS_Before_After_20_20"},
                                           // Every sample exactly 30: not slow.
                                           SteadyCase{0.0333, "FPS_30", false, ""},
                                           // Every sample 29: slow, though it also rounds up to 30.
                                           SteadyCase{0.0334, "FPS_30", true, "FPS_Before_After_30_30"},
                                           SteadyCase{1.0 / 41.3, "FPS_50", false, ""}));

TEST_F(FpsTelemetry, TimeOutOfFocusOrPausedIsNeitherCountedNorSampled) {
  t.stepSeconds(4.0, 1.0 / 60.0);
  t.world().notifyFocus(false);
  t.stepSeconds(20.0, 0.25);  // slow frames that must not be sampled
  t.world().notifyFocus(true);
  t.stepSeconds(4.0, 1.0 / 60.0);
  t.world().notifyPause(true);
  t.stepSeconds(20.0, 0.25);
  t.world().notifyPause(false);
  EXPECT_THAT(events(), ::testing::IsEmpty()) << "only about 7 s of the window have been played";
  t.stepSeconds(3.5, 1.0 / 60.0);
  EXPECT_THAT(events(), ::testing::ElementsAre("FPS_60"));
  EXPECT_TRUE(propsOn());
}

TEST_F(FpsTelemetry, TheCounterShowsTwoDigitsUpToTheCap) {
  t.stepSeconds(0.5, 1.0 / 200.0);
  EXPECT_EQ(counter(), "120");
  t.stepSeconds(0.5, 1.0 / 55.0 - 1e-6);
  EXPECT_EQ(counter(), "55");
  t.step(2, 2.0);
  EXPECT_EQ(counter(), "00");
  EXPECT_EQ(game::FPSCounter::stringsFrom00To120()[7], "07");
  EXPECT_EQ(game::FPSCounter::stringsFrom00To120().size(), 121u);
}

}  // namespace
