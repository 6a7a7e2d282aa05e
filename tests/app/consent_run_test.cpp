// The bundled game run headless on a fresh save: with an answer given ahead
// the consent popup is answered through its own button and every SDK module
// starts; without one the popup waits, and the modules behind consent with it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app.h"
#include "engine/log.h"
#include "sdk/consent_initializer.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

namespace {

struct RunCase {
  const char* name;
  std::optional<bool> answer;
};

class BundledConsentRun : public ::testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override {
    eng::log::clearCaptured();
    save = fs::temp_directory_path() / ("isle-consent-run-" + std::to_string(::getpid()));
    fs::remove_all(save);
  }
  void TearDown() override {
    vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
    std::error_code ec;
    fs::remove_all(save, ec);
  }
  fs::path save;
};

TEST_P(BundledConsentRun, StartsEveryModuleOnlyOnceThePopupIsAnswered) {
  const RunCase& c = GetParam();
  vorn::ConsentInitializer::setScriptedAnswer(c.answer);
  isle::AppOptions o;
  o.headless = true;
  o.seconds = 5.0;
  o.saveDir = save;
  o.seed = 1;
  isle::App app(std::move(o));
  ASSERT_EQ(app.run(), 0);
  const auto log = eng::log::capturedTexts();
  EXPECT_THAT(log, Contains("[VORN][CONSENT] Opening pre-permission popup."));
  if (c.answer) {
    EXPECT_THAT(log, Contains(*c.answer ? "[CONSENT] OPT-IN" : "[CONSENT] OPT-OUT"));
    EXPECT_THAT(log, Contains("[VORN] Finalized initialization for AdManager"));
    EXPECT_THAT(log, Contains("[VORN] All modules are initialized. Module Count: 7"));
    EXPECT_TRUE(fs::exists(save / "ad_mediation.jsonl"));
  } else {
    EXPECT_THAT(log, Not(Contains("[VORN] Starting initialization for AdManager")));
    EXPECT_THAT(log, Not(Contains(::testing::HasSubstr("All modules are initialized"))));
  }
}

INSTANTIATE_TEST_SUITE_P(App, BundledConsentRun,
                         ::testing::Values(RunCase{"Accept", true}, RunCase{"Decline", false},
                                           RunCase{"NoAnswer", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
