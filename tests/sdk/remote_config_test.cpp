// The remote configuration manager: the local asset, the remote step on the
// Remote Config stand-in, modes, typed lookups and their failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sdk/remote_config_manager.h"
#include "services/firebase.h"
#include "services_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using vorn::RemoteConfigMode;
using vorn::RemoteVariable;
using vorn::RemoteVariableType;
using vorn::VornCore;
using K = vorn::VornModuleKey;

namespace {

// ---- the value record ------------------------------------------------------------

struct ParseCase {
  const char* text;
  RemoteVariableType type;
  bool parses;
  // A case sets only the value of its own type; the others keep these defaults, and the test
  // expects the record to hold the same zeros.
  bool b = false;
  int i = 0;
  float f = 0.f;
};

class RemoteVariableParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RemoteVariableParse, ParsesOnlyForTheDeclaredType) {
  const ParseCase& c = GetParam();
  if (!c.parses) {
    // Numbers out of range must give invalid_argument too, not the out_of_range that the standard
    // conversions throw.
    EXPECT_THROW(RemoteVariable("k", c.text, c.type), std::invalid_argument);
    return;
  }
  const RemoteVariable v("k", c.text, c.type);
  EXPECT_EQ(v.Key, "k");
  // The text is kept as given: "TRUE" stays in capitals although it reads as true.
  EXPECT_EQ(v.StringValue, c.text);
  EXPECT_EQ(v.Type, c.type);
  EXPECT_EQ(v.BooleanValue, c.b);
  EXPECT_EQ(v.IntegerValue, c.i);
  EXPECT_FLOAT_EQ(v.FloatValue, c.f);
}

// Numbers must fill the whole text, so a leading space, a decimal comma or an empty text is
// refused. 4294967296 is 2^32 and would wrap to 0 in 32 bits; 1e60 is beyond the range of a float;
// "nan" is refused although it is a float notation. Bool ignores case but takes only the words,
// not 1 or yes. String takes anything, the empty text included.
INSTANTIATE_TEST_SUITE_P(Cases, RemoteVariableParse,
                         ::testing::Values(ParseCase{"5", RemoteVariableType::Int, true, false, 5},
                                           ParseCase{"-12", RemoteVariableType::Int, true, false, -12},
                                           ParseCase{"+3", RemoteVariableType::Int, true, false, 3},
                                           ParseCase{"1.5", RemoteVariableType::Int, false},
                                           ParseCase{"", RemoteVariableType::Int, false},
                                           ParseCase{" 5", RemoteVariableType::Int, false},
                                           ParseCase{"4294967296", RemoteVariableType::Int, false},
                                           ParseCase{"30", RemoteVariableType::Float, true, false, 0, 30.f},
                                           ParseCase{"-0.25", RemoteVariableType::Float, true, false, 0, -0.25f},
                                           ParseCase{"1e3", RemoteVariableType::Float, true, false, 0, 1000.f},
                                           ParseCase{"1,5", RemoteVariableType::Float, false},
                                           ParseCase{"fast", RemoteVariableType::Float, false},
                                           ParseCase{"1e60", RemoteVariableType::Float, false},
                                           ParseCase{"nan", RemoteVariableType::Float, false},
                                           ParseCase{"TRUE", RemoteVariableType::Bool, true, true},
                                           ParseCase{"False", RemoteVariableType::Bool, true, false},
                                           ParseCase{"1", RemoteVariableType::Bool, false},
                                           ParseCase{"yes", RemoteVariableType::Bool, false},
                                           ParseCase{"anything at all", RemoteVariableType::String, true},
                                           ParseCase{"", RemoteVariableType::String, true}));

TEST(RemoteConfiguration, NewConfigurationHoldsTheFourPacingEntries) {
  const vorn::RemoteConfiguration c;
  // Asserted, because the loop below indexes by the expected list.
  ASSERT_EQ(c.Variables.size(), 4u);
  // The type is stored with the entry and can't be told from the key:
  // IntIntervalBeforeThresholdSeconds is a Float.
  const std::vector<std::tuple<std::string, std::string, RemoteVariableType>> want = {
      {"IntIntervalBeforeThresholdSeconds", "30", RemoteVariableType::Float},
      {"IntRuleThreshold", "5", RemoteVariableType::Int},
      {"IntIntervalAfterThresholdLevel", "0", RemoteVariableType::Int},
      {"PreventIntAfterRewarded", "true", RemoteVariableType::Bool}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(c.Variables[i].Key, std::get<0>(want[i]));
    EXPECT_EQ(c.Variables[i].StringValue, std::get<1>(want[i]));
    EXPECT_EQ(c.Variables[i].Type, std::get<2>(want[i]));
  }
}

// ---- the manager -----------------------------------------------------------------------

class RemoteConfig : public ::testing::Test, protected sdkservices::ServicesSdkTest {
 protected:
  // entries: a JSON array of {"Key", "StringValue", "Type"}.
  void asset(const std::string& entries) {
    // The text is joined in as it is, so entries must be a complete JSON array, "[]" at the least.
    resource("VornConfigs/RemoteConfiguration", R"({"type": "RemoteConfiguration", "Variables": )" + entries + "}");
  }
  void modules() {
    // Needed even by tests that look only at local values, since the remote step runs on Firebase.
    module("FirebaseInitializer", "FirebaseInitializer");
    module("RemoteConfigManager", "RemoteConfigManager");
  }
  vorn::RemoteConfigManager* manager() {
    // The concrete type is needed for the Initialized event; the reference from VornCore is typed
    // as the lookup interface.
    return dynamic_cast<vorn::RemoteConfigManager*>(VornCore::Instance()->module(K::RemoteConfigManager));
  }
  // One shared object: values and faults set here before startSdk are what the later fetch meets.
  svc::FirebaseRemoteConfig& service() { return svc::FirebaseRemoteConfig::standIn(); }
  // Long enough for the Firebase check, defaults, fetch and activation.
  void finishRemoteStep() { t.step(12); }
};

// The numbers under "Type" are 0 for Int, 1 for Float, 2 for String and 3 for Bool.
TEST_F(RemoteConfig, LocalModeAnswersOnlyKeysOfTheRequestedType) {
  asset(R"([{"Key": "InterstitialInterval", "StringValue": "45", "Type": 1},
            {"Key": "IntRuleThreshold", "StringValue": "5", "Type": 0},
            {"Key": "PreventIntAfterRewarded", "StringValue": "TRUE", "Type": 3},
            {"Key": "Greeting", "StringValue": "Ahoy", "Type": 2}])");
  modules();
  startSdk();
  vorn::IRemoteConfigManager& rc = VornCore::RemoteConfigManager();
  // Cast to the interface first, because a base class part can lie at another address than the
  // whole object.
  ASSERT_EQ(&rc, static_cast<vorn::IRemoteConfigManager*>(manager()));
  // Local values answer as soon as the scene is loaded; IsInitalized stays false until the remote
  // step has ended, so it says nothing about whether lookups work.
  EXPECT_EQ(rc.GetMode(), RemoteConfigMode::Local);
  EXPECT_FALSE(rc.IsInitalized());
  EXPECT_THAT(t.logTexts(), Contains("[VORN][REMOTE] Setting default values."));
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), IsEmpty());

  EXPECT_FLOAT_EQ(rc.GetFloat("InterstitialInterval", 90.f), 45.f);
  // Local mode doesn't convert. The entry is a Float holding 45, so an int lookup gets the
  // caller's 7, and the Int entry 5 read as a float gives 2.5. Even GetString returns its default
  // for a Bool entry, though the text is there.
  EXPECT_EQ(rc.GetInt("InterstitialInterval", 7), 7);
  EXPECT_EQ(rc.GetInt("IntRuleThreshold", 1), 5);
  EXPECT_FLOAT_EQ(rc.GetFloat("IntRuleThreshold", 2.5f), 2.5f);
  EXPECT_TRUE(rc.GetBool("PreventIntAfterRewarded", false));
  EXPECT_EQ(rc.GetString("PreventIntAfterRewarded", "d"), "d");
  EXPECT_EQ(rc.GetString("Greeting", "d"), "Ahoy");
  EXPECT_FLOAT_EQ(rc.GetFloat("Missing", 90.f), 90.f);
  EXPECT_TRUE(rc.HasKey("Greeting"));
  EXPECT_FALSE(rc.HasKey("Missing"));

  // In this mode the asset is passed over and each lookup returns what the caller passed in.
  rc.SetMode(RemoteConfigMode::DefaultParameter);
  EXPECT_EQ(rc.GetInt("IntRuleThreshold", 1), 1);
  EXPECT_EQ(rc.GetString("Greeting", "d"), "d");
}

TEST_F(RemoteConfig, EntriesThatDoNotParseAreReportedAndLeftOutOfBothMaps) {
  asset(R"([{"Key": "InterstitialInterval", "StringValue": "fast", "Type": 1},
            {"Key": "IntRuleThreshold", "StringValue": "5", "Type": 0},
            {"Key": "IntRuleThreshold", "StringValue": "6", "Type": 0},
            {"Key": "PreventIntAfterRewarded", "StringValue": "maybe", "Type": 3},
            {"Key": "Odd", "StringValue": "1", "Type": 9}])");
  modules();
  startSdk();
  vorn::IRemoteConfigManager& rc = VornCore::RemoteConfigManager();
  // Exactly four errors in the order of the asset. The second IntRuleThreshold is a valid number
  // but its key is taken, and it is reported with the same message as a parse failure. A type
  // without a name appears as its number, here 9.
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error),
              ElementsAre("[VORN][REMOTE] Could not parse 'InterstitialInterval' value into Float. Value: 'fast'",
                          "[VORN][REMOTE] Could not parse 'IntRuleThreshold' value into Int. Value: '6'",
                          "[VORN][REMOTE] Could not parse 'PreventIntAfterRewarded' value into Bool. Value: 'maybe'",
                          "[VORN][REMOTE] Could not parse 'Odd' value into 9. Value: '1'"));
  EXPECT_FALSE(rc.HasKey("InterstitialInterval"));
  EXPECT_EQ(rc.GetInt("IntRuleThreshold", 0), 5);  // the first entry stays
  // The default is true, so this shows that the entry is absent rather than read as false.
  EXPECT_TRUE(rc.GetBool("PreventIntAfterRewarded", true));

  finishRemoteStep();
  const auto defaults = service().journal().entriesOf("setDefaults");
  ASSERT_EQ(defaults.size(), 1u);
  // What was dropped locally must not reach the service as a default either. Values are handed
  // over as text, hence the quoted "5".
  EXPECT_EQ(defaults[0]["defaults"].dump(), R"({"IntRuleThreshold":"5"})");
  // Checked again, since the manager now answers from the service.
  EXPECT_FALSE(rc.HasKey("InterstitialInterval"));
}

TEST_F(RemoteConfig, SuccessfulRemoteStepServesServiceValuesOverTheLocalOnes) {
  asset(R"([{"Key": "IntRuleThreshold", "StringValue": "5", "Type": 0},
            {"Key": "InterstitialInterval", "StringValue": "90", "Type": 1},
            {"Key": "PreventIntAfterRewarded", "StringValue": "true", "Type": 3}])");
  modules();
  // One key overrides a local value, one exists only on the service and one changes a bool;
  // InterstitialInterval is left out so that its local default has to serve.
  service().config().remoteValues = {
      {"IntRuleThreshold", "8"}, {"ServerOnly", "hello"}, {"PreventIntAfterRewarded", "false"}};
  startSdk();
  vorn::RemoteConfigManager* rc = manager();
  int raised = 0;
  // Adding the listener after the start is early enough, since the event comes only at the end of
  // the remote step.
  rc->Initialized.addListener([&] { ++raised; });
  EXPECT_FALSE(rc->HasKey("ServerOnly"));

  // Until the step ends the module is pending and the local values serve.
  t.step(4);
  // Four steps see the Firebase module through but not the remote step that waits for it, which
  // exposes the state in between.
  EXPECT_TRUE(VornCore::Instance()->IsModuleFinalized(K::FirebaseWrapper));
  EXPECT_FALSE(VornCore::Instance()->IsModuleFinalized(K::RemoteConfigManager));
  EXPECT_FALSE(rc->IsInitalized());
  EXPECT_EQ(rc->GetInt("IntRuleThreshold", 0), 5);

  finishRemoteStep();
  EXPECT_TRUE(rc->IsInitalized());
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(VornCore::Instance()->IsModuleFinalized(K::RemoteConfigManager));
  EXPECT_EQ(rc->GetMode(), RemoteConfigMode::Remote);
  // The fetch message comes before the one saying that the defaults are set. The prefix ends in a
  // space, so conversion warnings, which have none after the tag, would not be listed here.
  EXPECT_THAT(linesStartingWith("[VORN][REMOTE] "),
              ElementsAre("[VORN][REMOTE] Setting default values.", "[VORN][REMOTE] Fetching remote tasks.",
                          "[VORN][REMOTE] Defaults are set."));
  // An expiration of 0 makes Firebase fetch anew instead of reusing cached values.
  EXPECT_EQ(service().journal().entriesOf("fetch").at(0)["cacheExpirationSeconds"], 0.0);

  // The service's 8 replaces the asset's 5.
  EXPECT_EQ(rc->GetInt("IntRuleThreshold", 0), 8);
  EXPECT_FALSE(rc->GetBool("PreventIntAfterRewarded", true));
  EXPECT_FLOAT_EQ(rc->GetFloat("InterstitialInterval", 1.f), 90.f);  // a local default the service now holds
  EXPECT_TRUE(rc->HasKey("ServerOnly"));
  EXPECT_EQ(rc->GetString("ServerOnly", "d"), "hello");
  // A remote text read as another type is converted by the service.
  EXPECT_FLOAT_EQ(rc->GetFloat("IntRuleThreshold", 0.f), 8.f);
  // An unknown key returns the default silently; warnings are kept for values that exist but don't
  // convert.
  EXPECT_EQ(rc->GetString("Unknown", "d"), "d");
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning), Not(Contains(HasSubstr("[VORN][REMOTE]"))));

  // Local mode again on request: the asset's values.
  rc->SetMode(RemoteConfigMode::Local);
  // The fetch leaves the local values untouched, so switching back gives 5 again and not 8.
  EXPECT_EQ(rc->GetInt("IntRuleThreshold", 0), 5);
}

TEST_F(RemoteConfig, RemoteValueThatDoesNotConvertReturnsTheDefaultWithAWarningNamingKeyAndValue) {
  // An empty asset rather than a missing one: no error about the asset, and no local value that
  // could answer in place of the service.
  asset("[]");
  modules();
  service().config().remoteValues = {
      {"Threshold", "lots"}, {"Interval", "soon"}, {"Flag", "maybe"}, {"Big", "4294967296"}};
  startSdk();
  finishRemoteStep();
  vorn::IRemoteConfigManager& rc = VornCore::RemoteConfigManager();
  ASSERT_EQ(rc.GetMode(), RemoteConfigMode::Remote);
  // Clears the start-up lines, so that the exact list below holds only what the lookups write.
  t.clearLog();
  // None of the defaults is 0 or false, so a failed conversion that fell back to zero would be
  // noticed.
  EXPECT_EQ(rc.GetInt("Threshold", 3), 3);
  EXPECT_FLOAT_EQ(rc.GetFloat("Interval", 1.5f), 1.5f);
  EXPECT_TRUE(rc.GetBool("Flag", true));
  EXPECT_EQ(rc.GetInt("Big", 4), 4);  // beyond 32 bits: refused, not wrapped
  // Each failed lookup writes two lines, first the type that was asked for, then the text the
  // service holds.
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning),
              ElementsAre("[VORN][REMOTE]Threshold can not be parsed into 'int'. Returning the default value.",
                          "[VORN][REMOTE] Remote value of 'Threshold' is 'lots'.",
                          "[VORN][REMOTE]Interval can not be parsed into 'float'. Returning the default value.",
                          "[VORN][REMOTE] Remote value of 'Interval' is 'soon'.",
                          "[VORN][REMOTE]Flag can not be parsed into 'bool'. Returning the default value.",
                          "[VORN][REMOTE] Remote value of 'Flag' is 'maybe'.",
                          "[VORN][REMOTE]Big can not be parsed into 'int'. Returning the default value.",
                          "[VORN][REMOTE] Remote value of 'Big' is '4294967296'."));
}

struct FaultCase {
  const char* name;
  // False leaves the Firebase app without a configuration, so the step can't reach the service at
  // all.
  bool configured;
  // The fault's text is expected again at the end of the reported line, as is the activation
  // fault's.
  const char* fetchFault;
  const char* activateFault;
  const char* line;  // the error or warning the step reports
};

class RemoteStepFaults : public RemoteConfig, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RemoteStepFaults, StepStillEndsAndLocalValuesKeepServing) {
  const FaultCase& c = GetParam();
  asset(R"([{"Key": "IntRuleThreshold", "StringValue": "5", "Type": 0}])");
  modules();
  // Set before startSdk, since the Firebase check begins with the modules.
  svc::FirebaseApp::instance().config().configured = c.configured;
  // Differs from the asset's 5, so serving the service's value after a failure would show.
  service().config().remoteValues = {{"IntRuleThreshold", "9"}};
  service().config().fetchFault = c.fetchFault;
  service().config().activateFault = c.activateFault;
  startSdk();
  vorn::RemoteConfigManager* rc = manager();
  int raised = 0;
  rc->Initialized.addListener([&] { ++raised; });
  finishRemoteStep();
  EXPECT_TRUE(rc->IsInitalized());
  // The event fires once on failure too. Code waiting for it goes on with local values instead of
  // hanging.
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(VornCore::Instance()->IsModuleFinalized(K::RemoteConfigManager));
  EXPECT_EQ(rc->GetMode(), RemoteConfigMode::Local);
  EXPECT_EQ(rc->GetInt("IntRuleThreshold", 0), 5);
  // Searched in all levels, because a case may report its line as an error or as a warning.
  EXPECT_THAT(t.logTexts(), Contains(c.line));
  EXPECT_THAT(t.logTexts(), Contains("[VORN][REMOTE] Fetching remote tasks."));
}

// The step breaks off at three points: before the service is reached, at the fetch, and at the
// activation. In the last one the fetch has succeeded, yet its values must not be served because
// they never became active.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteStepFaults,
    ::testing::Values(
        FaultCase{"NoInstance", false, "", "",
                  "[VORN][REMOTE] No Firebase configuration found in project. Can't start Firebase."},
        FaultCase{"FetchFaulted", true, "no network", "", "[VORN][REMOTE] Fetch task faulted with: no network"},
        FaultCase{"ActivateFaulted", true, "", "disk full", "[VORN][REMOTE] Activate task faulted with: disk full"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(RemoteConfig, MissingAssetAnswersDefaultsUntilTheRemoteStepSetsTheMode) {
  // No call to asset() here, so the manager finds nothing to load.
  modules();
  service().config().remoteValues = {{"IntRuleThreshold", "9"}};
  startSdk();
  vorn::IRemoteConfigManager& rc = VornCore::RemoteConfigManager();
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error),
              ElementsAre("[VORN][REMOTE] No remote configuration is found in the project. Please create one under "
                          "the path \"Resources/VornConfigs\" with the default name."));
  // Without an asset the manager starts in this mode instead of Local, and the 2 below is the
  // caller's own default.
  EXPECT_EQ(rc.GetMode(), RemoteConfigMode::DefaultParameter);
  EXPECT_EQ(rc.GetInt("IntRuleThreshold", 2), 2);
  finishRemoteStep();
  // A missing asset doesn't stop the remote step; once it succeeds, the service's 9 is served.
  EXPECT_EQ(rc.GetMode(), RemoteConfigMode::Remote);
  EXPECT_EQ(rc.GetInt("IntRuleThreshold", 2), 9);
}

TEST_F(RemoteConfig, MissingAssetAndNoServiceLeaveLocalModeAnsweringDefaults) {
  modules();
  svc::FirebaseApp::instance().config().configured = false;
  startSdk();
  finishRemoteStep();
  vorn::IRemoteConfigManager& rc = VornCore::RemoteConfigManager();
  // The failed step sets Local even though no asset was loaded. There are no local entries then,
  // so lookups still return the caller's default and HasKey is false.
  EXPECT_EQ(rc.GetMode(), RemoteConfigMode::Local);
  EXPECT_TRUE(rc.IsInitalized());
  EXPECT_EQ(rc.GetInt("IntRuleThreshold", 2), 2);
  EXPECT_FALSE(rc.HasKey("IntRuleThreshold"));
}

TEST_F(RemoteConfig, ShippedAssetParsesWithoutErrors) {
  // Uses the real bundled asset in place of a written one, so editing its pacing values means
  // changing the numbers below.
  shipped("VornConfigs/RemoteConfiguration");
  modules();
  startSdk();
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), IsEmpty());
  vorn::IRemoteConfigManager& rc = VornCore::RemoteConfigManager();
  // The defaults passed here differ from the expected values, so an entry that is missing or has
  // the wrong type fails the test.
  EXPECT_EQ(rc.GetInt("IntRuleThreshold", 0), 5);
  EXPECT_FLOAT_EQ(rc.GetFloat("IntIntervalBeforeThresholdSeconds", 0.f), 30.f);
  EXPECT_TRUE(rc.GetBool("PreventIntAfterRewarded", false));
}

}  // namespace
