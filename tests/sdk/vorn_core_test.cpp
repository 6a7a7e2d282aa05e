// The SDK object: module registration and dependency-ordered start, manager
// look-up and fallbacks, sessions, and its life across scene loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "sdk/dummy_managers.h"
#include "sdk/vorn_core.h"
#include "test_modules.h"
#include "testing/harness.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using vorn::VornCore;
using K = vorn::VornModuleKey;

namespace {

// One module template in short form. The number that starts a name decides when the core meets the
// module, so it is part of what a case tests.
struct ModuleSpec {
  std::string name;  // template name; the loader returns templates in name order
  K key;
  std::vector<K> deps;
  bool sync = false;  // finishes inside StartInit
  std::string type = "TestModule";
};

// Writes the template in the shape the loader reads, with enum keys as their integer values. kAds
// becomes an object named "2_Ads" with one TestModule component whose dependsOn array holds the
// number of ConsentInitializer.
std::string templateJson(const ModuleSpec& m) {
  eng::Json deps = eng::Json::array();
  for (K d : m.deps) deps.push_back(static_cast<int>(d));
  eng::Json j = {{"object",
                  {{"name", m.name},
                   {"components", eng::Json::array({{{"type", m.type},
                                                     {"key", static_cast<int>(m.key)},
                                                     {"dependsOn", deps},
                                                     {"finishOnStart", m.sync}}})}}}};
  return j.dump();
}

// Has to run before startSdk(), because the core collects the templates while the scene loads.
void addModules(const std::vector<ModuleSpec>& modules) {
  for (const ModuleSpec& m : modules) eng::Resources::addMemory("Initializers/" + m.name, templateJson(m));
}

constexpr const char* kSdkScene = R"({"objects": [{"name": "VornSDK", "components": [{"type": "VornCore"}]}]})";

// These helpers repeat the core's log wording letter for letter, so a change to a message there
// has to be made here as well.
std::string started(K k) { return "[VORN] Starting initialization for " + vorn::toString(k); }
std::string finished(K k) { return "[VORN] Finalized initialization for " + vorn::toString(k); }
std::string skipped(K k, int n) {
  return "[VORN] Skipping module initialization " + vorn::toString(k) + ". It has " + std::to_string(n) +
         " more dependencies to be initialized.";
}
std::string allDone(int n) { return "[VORN] All modules are initialized. Module Count: " + std::to_string(n); }

// The space after the bracket matters: lines that begin "[VORN][CORE]" do not match and stay out
// of the start-order checks.
std::vector<std::string> vornLines(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind("[VORN] ", 0) == 0) out.push_back(l);
  return out;
}

// Gives null when the module under the key is not a TestModule. An SDK object must exist, since
// Instance() is dereferenced unchecked.
sdktest::TestModule* moduleOf(K key) { return dynamic_cast<sdktest::TestModule*>(VornCore::Instance()->module(key)); }

// Member order counts: content is declared before t, so the private folder is in place before the
// world is built, and the world is destroyed before the folder setting is restored.
class SdkTest : public ::testing::Test {
 protected:
  // The list is a function-local static shared by the whole process, so entries from an earlier
  // test would otherwise show up in this one.
  void SetUp() override { sdktest::starts().clear(); }
  VornCore* startSdk() {
    t.load(kSdkScene);
    return VornCore::Instance();
  }
  // Only the bundled application configuration: the test's own templates
  // are the only modules.
  sdktest::IsolatedContent content{{"VornConfigs/AppConfiguration.json", "VornSDK.json"}};
  isletest::TestWorld t;
};

// ---- start order ------------------------------------------------------------

struct StartOrderCase {
  // Becomes the last part of the generated test name, so it may hold letters and digits but no
  // spaces.
  const char* name;
  std::vector<ModuleSpec> modules;
  std::vector<K> finishLater;  // modules finished one by one after creation
  std::vector<std::string> expected;
};

class StartOrder : public SdkTest, public ::testing::WithParamInterface<StartOrderCase> {};

// Creates the modules, finishes the listed ones one at a time, then compares the complete "[VORN]
// " log with the expected lines. Because the match is exact and ordered, a module started twice or
// too early fails the case.
TEST_P(StartOrder, ModulesStartOnceAfterTheirDependencies) {
  const StartOrderCase& c = GetParam();
  addModules(c.modules);
  ASSERT_NE(startSdk(), nullptr);
  for (K k : c.finishLater) {
    // Stops the test with the key's name before the next line would call finish() through null.
    ASSERT_NE(moduleOf(k), nullptr) << vorn::toString(k);
    moduleOf(k)->finish();
  }
  EXPECT_THAT(vornLines(t.logTexts()), ElementsAreArray(c.expected));
}

// The digits give the default registration order. kRemote sorts ahead of kFirebase, the module it
// needs, so a case with both covers waiting for a later entry.
const ModuleSpec kConsent{"1_Consent", K::ConsentInitializer, {}};
const ModuleSpec kAds{"2_Ads", K::AdManager, {K::ConsentInitializer}};
const ModuleSpec kAnalytics{"3_Analytics", K::AnalyticsManager, {}};
const ModuleSpec kRemote{"4_Remote", K::RemoteConfigManager, {K::FirebaseWrapper}};
const ModuleSpec kFirebase{"5_Firebase", K::FirebaseWrapper, {}};
const ModuleSpec kAppsFlyer{"6_AppsFlyer", K::AppsFlyerWrapper, {}};
const ModuleSpec kGameAnalytics{"7_GameAnalytics", K::GameAnalyticsWrapper, {K::ConsentInitializer}};

// Works on a copy, so the shared constants stay unchanged for the other cases.
ModuleSpec sync(ModuleSpec m) {
  m.sync = true;
  return m;
}
// Moves a module to another place in the registration order; its key and dependencies stay the
// same.
ModuleSpec renamed(ModuleSpec m, std::string name) {
  m.name = std::move(name);
  return m;
}

// In AdsWaitForConsent ads is skipped with 1 open dependency while consent is pending. Finishing
// consent starts ads, finishing analytics starts nothing new, and finishing ads completes all 3.
// When a module finishes inside its own start, the check runs nested: in AllSevenModules
// Firebase's finish starts RemoteConfig before the outer pass reaches AppsFlyer. Without Firebase,
// RemoteConfig is skipped with 1 again on the second check and no "All modules" line appears.
INSTANTIATE_TEST_SUITE_P(
    Sdk, StartOrder,
    ::testing::Values(
        StartOrderCase{"AdsWaitForConsent",
                       {kConsent, kAds, kAnalytics},
                       {K::ConsentInitializer, K::AnalyticsManager, K::AdManager},
                       {started(K::ConsentInitializer), skipped(K::AdManager, 1), started(K::AnalyticsManager),
                        finished(K::ConsentInitializer), started(K::AdManager),  //
                        finished(K::AnalyticsManager),                           //
                        finished(K::AdManager), allDone(3)}},
        StartOrderCase{
            "SynchronousFinishesNest",
            {sync(kConsent), sync(kAds), sync(kAnalytics)},
            {},
            {started(K::ConsentInitializer), finished(K::ConsentInitializer), started(K::AdManager),
             finished(K::AdManager), started(K::AnalyticsManager), finished(K::AnalyticsManager), allDone(3)}},
        StartOrderCase{"AllSevenModules",
                       {sync(kConsent), sync(kAds), sync(kAnalytics), sync(kRemote), sync(kFirebase), sync(kAppsFlyer),
                        sync(kGameAnalytics)},
                       {},
                       {started(K::ConsentInitializer), finished(K::ConsentInitializer), started(K::AdManager),
                        finished(K::AdManager), started(K::AnalyticsManager), finished(K::AnalyticsManager),
                        skipped(K::RemoteConfigManager, 1), started(K::FirebaseWrapper), finished(K::FirebaseWrapper),
                        started(K::RemoteConfigManager), finished(K::RemoteConfigManager), started(K::AppsFlyerWrapper),
                        finished(K::AppsFlyerWrapper), started(K::GameAnalyticsWrapper),
                        finished(K::GameAnalyticsWrapper), allDone(7)}},
        StartOrderCase{"RemoteConfigWithoutFirebaseNeverStarts",
                       {renamed(kAnalytics, "1_Analytics"), renamed(kRemote, "2_Remote")},
                       {K::AnalyticsManager},
                       {started(K::AnalyticsManager), skipped(K::RemoteConfigManager, 1), finished(K::AnalyticsManager),
                        skipped(K::RemoteConfigManager, 1)}},
        StartOrderCase{"TwoDependenciesCountDown",
                       {kConsent, renamed(kAnalytics, "2_Analytics"),
                        ModuleSpec{"3_Custom", K::Custom, {K::ConsentInitializer, K::AnalyticsManager}}},
                       {K::AnalyticsManager, K::ConsentInitializer, K::Custom},
                       {started(K::ConsentInitializer), started(K::AnalyticsManager), skipped(K::Custom, 2),
                        finished(K::AnalyticsManager), skipped(K::Custom, 1),  //
                        finished(K::ConsentInitializer), started(K::Custom),   //
                        finished(K::Custom), allDone(3)}},
        StartOrderCase{
            "EarlierEntryStartsInTheNestedCheck",
            {renamed(sync(kGameAnalytics), "1_GameAnalytics"), renamed(sync(kConsent), "2_Consent")},
            {},
            {skipped(K::GameAnalyticsWrapper, 1), started(K::ConsentInitializer), finished(K::ConsentInitializer),
             started(K::GameAnalyticsWrapper), finished(K::GameAnalyticsWrapper), allDone(2)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdkTest, ModuleStateAndFinishSetFollowTheStart) {
  addModules({kConsent, kAds});
  VornCore* core = startSdk();
  auto* consent = moduleOf(K::ConsentInitializer);
  auto* ads = moduleOf(K::AdManager);
  // Consent has begun but its InitStep returned without finishing, which is what Pending means
  // here; ads was skipped and never entered StartInit.
  EXPECT_EQ(consent->Status(), vorn::InitStatus::Pending);
  EXPECT_EQ(ads->Status(), vorn::InitStatus::NotStarted);
  EXPECT_FALSE(consent->StartInit());  // already started: nothing happens
  EXPECT_FALSE(core->IsModuleFinalized(K::ConsentInitializer));
  consent->finish();
  EXPECT_TRUE(consent->Finalized());
  EXPECT_TRUE(core->IsModuleFinalized(K::ConsentInitializer));
  // Ads is already pending when finish() returns, so the dependency check ran inside that call and
  // not on a later frame.
  EXPECT_EQ(ads->Status(), vorn::InitStatus::Pending);
  // A second finish of the same module is no second report.
  consent->finish();
  // One entry per module shows that neither the refused StartInit() nor the repeated finish() ran
  // an InitStep again.
  EXPECT_THAT(sdktest::starts(), ElementsAre("start:ConsentInitializer", "start:AdManager"));
  // A second report would have added a line after the start of ads.
  EXPECT_EQ(vornLines(t.logTexts()).back(), started(K::AdManager));
}

TEST_F(SdkTest, FinishInsideTheCheckTakesTheSetLockUnderTheMapLock) {
  // Consent finishes inside its own start, so the probe's InitStep runs while consent's finish is
  // still being handled. That is the moment at which the probe asks its question from the other
  // thread.
  addModules({sync(kConsent), ModuleSpec{"2_Probe", K::Custom, {K::ConsentInitializer}, false, "ProbeModule"}});
  startSdk();
  auto* probe = dynamic_cast<sdktest::ProbeModule*>(VornCore::Instance()->module(K::Custom));
  ASSERT_NE(probe, nullptr);
  // The probe started inside consent's finish handler, with the map locked;
  // another thread could still read the finished set.
  ASSERT_TRUE(probe->answeredFromOtherThread.has_value()) << "IsModuleFinalized blocked during the check";
  // Reading the optional is valid only after the assertion above: it stays unset when the other
  // thread gave no answer within 5 seconds.
  EXPECT_TRUE(*probe->answeredFromOtherThread);
  // Each report comes after the key is in the finished set.
  EXPECT_THAT(probe->reported, ElementsAre(std::pair{K::ConsentInitializer, true}, std::pair{K::Custom, true}));
  // The probe finishes itself at the end of its InitStep, so both modules are done without further
  // calls from the test.
  EXPECT_EQ(vornLines(t.logTexts()).back(), allDone(2));
}

// ---- registration -----------------------------------------------------------

TEST_F(SdkTest, StartUpLogFromAuthoredTemplates) {
  // Neither module is synchronous, so the log stops with consent pending and ads waiting for it.
  addModules({kConsent, kAds});
  VornCore* core = startSdk();
  ASSERT_NE(core, nullptr);
  // Plain TestModules do not implement the manager interfaces, so the dummy managers announce
  // themselves and take the first event. In "NewSession:1:0" the 1 is the session count and the 0
  // the stored play time. The list is exact, so any added start-up message has to be entered here
  // at its place.
  EXPECT_THAT(t.logTexts(),
              ElementsAre("[CORE] Found initializer: 1_Consent (sdktest::TestModule)",
                          "[CORE] Found initializer: 2_Ads (sdktest::TestModule)", "Dummy UI Manager initialized.",
                          "Dummy Analytics Manager Initialized.", "Dummy Ad Manager Initialization.",
                          started(K::ConsentInitializer), skipped(K::AdManager, 1), "[Analytics Event]: NewSession:1:0",
                          // The game's own first-scene hook (the building menus), linked in every program.
                          "RuntimeMethodLoad: After first Scene loaded and ObjectMenuUI syncAll invoked"));
  // The modules are copies under the SDK object, in registration order.
  eng::GameObject* sdk = t.find("VornSDK");
  // An assertion rather than an expectation, because the lines below index both children.
  ASSERT_EQ(sdk->children().size(), 2u);
  EXPECT_EQ(sdk->children()[0]->name, "1_Consent");
  // Comparing addresses proves that the registered module lives on that child object, not merely
  // on one with the same name.
  EXPECT_EQ(&moduleOf(K::AdManager)->gameObject(), sdk->children()[1]);
  EXPECT_THAT(core->registeredModules(), ElementsAre(K::ConsentInitializer, K::AdManager));
  // The bundled configuration asks for the consent popup.
  ASSERT_NE(core->Configuration(), nullptr);
  EXPECT_TRUE(core->Configuration()->ShowPrePermissionPopup());
}

TEST_F(SdkTest, BadInitializerFolderEntries) {
  // A template without an initializer is skipped; a second module under a
  // key already taken stops registration but not the SDK.
  eng::Resources::addMemory("Initializers/0_Plain", R"({"object": {"name": "Plain"}})");
  // In name order the core meets 0_Plain, 1_Consent, 2_ConsentAgain and 3_Analytics. The first is
  // passed over with a warning, the second registers, and the third hits the taken key.
  addModules({sync(kConsent), renamed(kConsent, "2_ConsentAgain"), renamed(sync(kAnalytics), "3_Analytics")});
  VornCore* core = startSdk();
  const auto log = t.logTexts();
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning), Contains(HasSubstr("\"Initializers/0_Plain\"")));
  EXPECT_THAT(
      t.logTexts(eng::LogLevel::Error),
      ElementsAre(AllOf(HasSubstr("\"2_ConsentAgain\""), HasSubstr("ConsentInitializer"), HasSubstr("already holds"))));
  // Analytics is valid but sorts behind the duplicate, so it shows that registration ended there
  // instead of skipping one entry.
  EXPECT_THAT(log, Not(Contains(HasSubstr("Found initializer: 3_Analytics"))));
  EXPECT_THAT(core->registeredModules(), ElementsAre(K::ConsentInitializer));
  // The rejected duplicate must leave no copy behind under the SDK object.
  EXPECT_EQ(t.find("VornSDK")->children().size(), 1u);
  // The total counts registered modules, so consent alone is enough to complete the start.
  EXPECT_THAT(vornLines(log), ElementsAre(started(K::ConsentInitializer), finished(K::ConsentInitializer), allDone(1)));
  EXPECT_THAT(log, Contains("[Analytics Event]: NewSession:1:0"));
}

TEST_F(SdkTest, MissingConfigurationIsReportedAndTheSdkCarriesOn) {
  // This is the fixture's private folder, not the original one; the fixture restores that itself
  // on destruction.
  const std::string saved = eng::Resources::contentDir();
  const auto empty = std::filesystem::path(::testing::TempDir()) / "sdk-empty-content";
  std::filesystem::create_directories(empty);
  eng::Resources::setContentDir(empty.string());
  VornCore* core = startSdk();
  // Restored ahead of the first assertion, because a failing ASSERT returns from the test at once
  // and would skip it.
  eng::Resources::setContentDir(saved);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->Configuration(), nullptr);
  // The exact list also shows that the missing configuration is reported once and causes no
  // further errors.
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error),
              ElementsAre("[VORN][CORE] No app configuration is found in the project. Please create one under the "
                          "path \"Resources/VornConfigs\" with the default name."));
  EXPECT_THAT(t.logTexts(), Contains("[Analytics Event]: NewSession:1:0"));
}

// ---- one SDK across scene loads -----------------------------------------------

TEST_F(SdkTest, FirstSdkSurvivesSceneLoadsAndLaterOnesRemoveThemselves) {
  // Consent stays pending for the whole test, so a second start of it would be visible in
  // starts().
  addModules({kConsent});
  VornCore* core = startSdk();
  t.step(1);
  ASSERT_TRUE(t.loadScene(R"({"objects": [{"name": "Game"},
      {"name": "SecondSdk", "components": [{"type": "VornCore"}]}]})"));
  // The new scene brings its own VornCore, yet the instance must remain the one from the first
  // scene.
  EXPECT_EQ(VornCore::Instance(), core);
  EXPECT_EQ(t.find("VornSDK"), &core->gameObject());
  EXPECT_NE(t.find("Game"), nullptr);
  EXPECT_EQ(core->SessionCount(), 1);
  // The second component is looked for only after a frame has passed, which gives its removal time
  // to take effect.
  t.step(1);
  eng::GameObject* second = t.find("SecondSdk");
  ASSERT_NE(second, nullptr);  // its object stays
  EXPECT_EQ(second->getComponent<VornCore>(), nullptr);
  // An SDK that gives way must not have copied any module templates under its object first.
  EXPECT_TRUE(second->children().empty());
  const auto log = t.logTexts();
  // Exactly one of each line across both scene loads means that the second SDK neither registered
  // modules nor opened a session.
  EXPECT_EQ(std::count(log.begin(), log.end(), "[CORE] Found initializer: 1_Consent (sdktest::TestModule)"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "[Analytics Event]: NewSession:1:0"), 1);
  EXPECT_THAT(sdktest::starts(), ElementsAre("start:ConsentInitializer"));
  // Only the first reports play time.
  t.clearLog();
  // Pausing makes a live SDK report its play time, so a single line in the cleared log means a
  // single listener is left.
  t.world().notifyPause(true);
  EXPECT_THAT(t.logTexts(), ElementsAre(HasSubstr("[Analytics Event]: SessionTime:1:")));
}

TEST_F(SdkTest, BootstrapPlacesTheSdkObjectOnce) {
  // No scene is loaded here, so the object has to come from Bootstrap() itself.
  VornCore* core = VornCore::Bootstrap();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->gameObject().name, "VornSDK");
  EXPECT_TRUE(core->gameObject().survivesSceneLoad());
  // A repeated call returns the existing core, and the root count below confirms that no second
  // object was placed.
  EXPECT_EQ(VornCore::Bootstrap(), core);
  EXPECT_EQ(t.world().roots().size(), 1u);
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), IsEmpty());
}

// ---- sessions ---------------------------------------------------------------

struct LaunchCase {
  const char* name;
  int storedCount;  // -1: nothing stored yet
  // Stored together with the count, so it has no effect when storedCount is -1.
  float storedSeconds;
  const char* count;    // "sessionCount" of NewSession
  const char* seconds;  // "sessionTime" of NewSession (the total before this session)
  // Total play time in seconds as text: the stored time plus the 30 seconds played before the
  // pause.
  const char* afterPause;
  // The same total plus the 10 seconds played between resuming and quitting.
  const char* afterQuit;
};

class Sessions : public SdkTest, public ::testing::WithParamInterface<LaunchCase> {};

// Follows one launch through pause, resume and quit on a clock that the test moves by hand. For
// ReturningPlayer the stored 12.5 s grows by 30 to 42.5 at the pause, the 100 s spent paused add
// nothing, and 10 more give 52.5 at quit.
TEST_P(Sessions, CountAndPlayTimeAreStoredAndReported) {
  const LaunchCase& c = GetParam();
  // With -1 the keys are left absent, which is a different start from a stored count of 0.
  if (c.storedCount >= 0) {
    t.prefs().setInt(VornCore::kSessionCountKey, c.storedCount);
    t.prefs().setFloat(VornCore::kSessionTimeKey, c.storedSeconds);
  }
  addModules({ModuleSpec{"1_Analytics", K::AnalyticsManager, {}, true, "RecordingAnalytics"}});
  VornCore* core = startSdk();
  // The cast yields null if the core fell back to the dummy manager instead of picking up the
  // registered module.
  auto* analytics = dynamic_cast<sdktest::RecordingAnalytics*>(&VornCore::AnalyticsManager());
  ASSERT_NE(analytics, nullptr) << "the analytics module should be the analytics manager";
  EXPECT_EQ(analytics->initializeCalls, 1);
  // A failing ASSERT inside the lambda leaves the lambda, not the test. The size check therefore
  // protects the indexing below it, while later events are still checked.
  auto expectEvent = [&](std::size_t i, const char* id, const char* count, const char* seconds) {
    ASSERT_GT(analytics->events.size(), i);
    const vorn::VornAnalyticsEvent& e = analytics->events[i];
    EXPECT_EQ(e.EventId, id);
    EXPECT_EQ(e.Value, 0.f);
    ASSERT_TRUE(e.Parameters.has_value());
    // The order of the parameters is checked too, with the count ahead of the time.
    EXPECT_THAT(*e.Parameters, ElementsAre(std::pair<std::string, std::string>{"sessionCount", count},
                                           std::pair<std::string, std::string>{"sessionTime", seconds}));
  };
  // This event was sent during startSdk(), so it carries the total from before this session.
  expectEvent(0, "NewSession", c.count, c.seconds);
  EXPECT_EQ(core->SessionCount(), std::stoi(c.count));

  t.clock().advance(std::chrono::seconds(30));
  t.world().notifyPause(true);
  expectEvent(1, "SessionTime", c.count, c.afterPause);
  // Paused time does not count once the application resumes.
  t.clock().advance(std::chrono::seconds(100));
  t.world().notifyPause(false);
  t.clock().advance(std::chrono::seconds(10));
  t.world().notifyQuit();
  expectEvent(2, "SessionTimeQuit", c.count, c.afterQuit);
  // The total must also reach the preferences, since the next launch starts counting from there.
  EXPECT_FLOAT_EQ(t.prefs().getFloat(VornCore::kSessionTimeKey), std::stof(c.afterQuit));
  EXPECT_EQ(core->SessionCount(), std::stoi(c.count));  // pausing is no new session
}

// FirstRun goes from nothing stored to 1 and ReturningPlayer from 4 to 5. 2147483647 is the
// largest 32-bit signed integer, so adding one would overflow; the case expects the same number
// back.
INSTANTIATE_TEST_SUITE_P(Sdk, Sessions,
                         ::testing::Values(LaunchCase{"FirstRun", -1, 0.f, "1", "0", "30", "40"},
                                           LaunchCase{"ReturningPlayer", 4, 12.5f, "5", "12.5", "42.5", "52.5"},
                                           // At the limit the count stays there.
                                           LaunchCase{"CountAtTheLimit", 2147483647, 0.f, "2147483647", "0", "30",
                                                      "40"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- fallbacks ----------------------------------------------------------------

TEST_F(SdkTest, FallbackManagersAnswerEveryCall) {
  startSdk();
  EXPECT_EQ(VornCore::ConsentManager(), nullptr);
  // Events and callbacks write to one list, so their order relative to each other can be checked.
  std::vector<std::string> seen;
  vorn::IAdManager& ads = VornCore::AdManager();
  ads.RewardedVideoRewarded.addListener([&](const std::string& p) { seen.push_back("rewarded:" + p); });
  ads.RewardedVideoClosed.addListener([&](bool ok) { seen.push_back(ok ? "closed:true" : "closed:false"); });
  ads.InterstitialClosed.addListener([&](bool ok) { seen.push_back(ok ? "iclosed:true" : "iclosed:false"); });
  EXPECT_TRUE(ads.IsRewardedAvailable());
  EXPECT_TRUE(ads.IsInterstitialAvailable());
  EXPECT_FALSE(ads.NoAdsEnabled());
  // A dummy show completes within the call: first the reward with its placement name, then the
  // closed event, then the callback. Game code can thus run its reward path without an ad
  // provider.
  ads.ShowRewardedVideo("Chest", [&](bool ok) { seen.push_back(ok ? "callback:true" : "callback:false"); });
  ads.ShowInterstitial("Level", [&](bool ok) { seen.push_back(ok ? "icallback:true" : "icallback:false"); });
  // A null callback is allowed; the two events are raised as before and no callback entry follows.
  ads.ShowRewardedVideo("NoCallback", nullptr);
  EXPECT_THAT(seen, ElementsAre("rewarded:Chest", "closed:true", "callback:true", "iclosed:true", "icallback:true",
                                "rewarded:NoCallback", "closed:true"));

  vorn::IRemoteConfigManager& remote = VornCore::RemoteConfigManager();
  // The fallback knows no keys and hands back the caller's default, which is why HasKey() is false
  // for the same name below.
  EXPECT_EQ(remote.GetFloat("InterstitialInterval", 45.f), 45.f);
  EXPECT_EQ(remote.GetInt("n", 7), 7);
  EXPECT_EQ(remote.GetString("s", "d"), "d");
  EXPECT_TRUE(remote.GetBool("b", true));
  EXPECT_FALSE(remote.HasKey("InterstitialInterval"));
  EXPECT_EQ(remote.GetMode(), vorn::RemoteConfigMode::DefaultParameter);
  EXPECT_FALSE(VornCore::AnalyticsManager().IsInitalized());

  // Drops the start-up lines, so the exact matches below see just these three calls.
  t.clearLog();
  VornCore::UIManager().LevelEnd();
  VornCore::AnalyticsManager().LogEvent({.EventId = "Quit", .Value = 0.f, .Parameters = std::nullopt});
  // The values are logged in the order given, not sorted by key: z=55 before a=30 prints as
  // "55:30".
  VornCore::AnalyticsManager().LogEvent(
      {.EventId = "FPS", .Value = 0.f, .Parameters = vorn::VornEventParameters{{"z", "55"}, {"a", "30"}}});
  EXPECT_THAT(t.logTexts(), ElementsAre("Dummy UI", "[Analytics Event]: Quit", "[Analytics Event]: FPS:55:30"));
  // The dummy analytics lines are logged as warnings, whereas "Dummy UI" is absent from this
  // level.
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning),
              ElementsAre("[Analytics Event]: Quit", "[Analytics Event]: FPS:55:30"));
}

TEST_F(SdkTest, AccessorsWithoutAnSdkObjectStillAnswer) {
  // Makes sure that no core is left over from an earlier test, which would answer in place of the
  // static fallbacks.
  ASSERT_EQ(VornCore::Instance(), nullptr);
  bool rewarded = false;
  // The callback has to run before the call returns, as the flag is read on the very next line.
  VornCore::AdManager().ShowRewardedVideo("x", [&](bool ok) { rewarded = ok; });
  EXPECT_TRUE(rewarded);
  EXPECT_EQ(VornCore::RemoteConfigManager().GetInt("InterstitialInterval", 60), 60);
  EXPECT_EQ(VornCore::ConsentManager(), nullptr);
}

}  // namespace
