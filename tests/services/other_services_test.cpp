// The Firebase, attribution, GameAnalytics and tracking-prompt stand-ins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/attribution.h"
#include "services/firebase.h"
#include "services/game_analytics.h"
#include "services/service_hub.h"
#include "services/tracking_prompt.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

TEST(FirebaseStandIn, DependencyCheckAnswersWithTheConfiguredStatusFramesLater) {
  isletest::TestWorld t;
  svc::FirebaseApp& app = svc::FirebaseApp::instance();
  // An unfavourable status affects only the answer of the check: the default instance is still
  // there afterwards. Only turning configured off makes it null, and Remote Config's along with
  // it.
  app.config().dependencyStatus = svc::DependencyStatus::UnavailableUpdaterequired;
  app.config().checkLatency = {3, 0.0};
  std::optional<svc::DependencyStatus> got;
  app.checkAndFixDependencies([&](svc::DependencyStatus s) { got = s; });
  t.step(2);
  EXPECT_FALSE(got);
  t.step(1);
  EXPECT_EQ(got, svc::DependencyStatus::UnavailableUpdaterequired);
  EXPECT_NE(app.defaultInstance(), nullptr);
  app.config().configured = false;
  EXPECT_EQ(app.defaultInstance(), nullptr);
  EXPECT_EQ(svc::FirebaseRemoteConfig::defaultInstance(), nullptr);
}

TEST(FirebaseStandIn, AnalyticsJournalKeepsNamesAndParametersInOrder) {
  isletest::TestWorld t;
  svc::FirebaseAnalytics& fa = svc::FirebaseAnalytics::instance();
  fa.logEvent("NewSession");
  fa.logEvent("RewardedRewarded", {{"placement", "OrderSkipAd"}, {"b", "2"}});
  const auto events = fa.journal().entriesOf("logEvent");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[0].contains("parameters"));
  // Parameters are written as a list of name and value pairs, which keeps the caller's order. As a
  // JSON object they would be sorted and b would come before placement. An event without
  // parameters has no such field at all.
  EXPECT_EQ(events[1]["parameters"].dump(), R"([{"name":"placement","value":"OrderSkipAd"},{"name":"b","value":"2"}])");
}

class RemoteConfigStandIn : public ::testing::Test {
 protected:
  isletest::TestWorld t;
  // Taken through standIn() because defaultInstance() gives null when Firebase is not configured.
  svc::FirebaseRemoteConfig& rc = svc::FirebaseRemoteConfig::standIn();
};

TEST_F(RemoteConfigStandIn, DefaultsThenFetchAndActivateServeRemoteValuesOverDefaults) {
  // The three names cover each source: InterstitialInterval is in both sets and the remote 30
  // beats the default 90, IntRuleThreshold has only a default, and Greeting is only remote. The
  // keys are the union of both, sorted.
  rc.config().remoteValues = {{"InterstitialInterval", "30"}, {"Greeting", "hi"}};
  std::vector<std::string> done;
  rc.setDefaultsAsync({{"InterstitialInterval", "90"}, {"IntRuleThreshold", "5"}},
                      [&](svc::TaskStatus s) { done.push_back(s.completed ? "defaults" : "defaults-faulted"); });
  rc.fetchAsync(0.0, [&](svc::TaskStatus s) {
    done.push_back(s.completed ? "fetched" : "fetch-faulted");
    // Fetched values wait for activation.
    EXPECT_EQ(rc.getValue("InterstitialInterval").stringValue(), "90");
    // Activation starts from inside the fetch callback, so its own completion comes in a later
    // frame. The five steps leave room for the whole chain.
    rc.activateAsync([&](svc::TaskStatus a, bool changed) {
      done.push_back(a.completed && changed ? "activated" : "activate-faulted");
    });
  });
  t.step(5);
  EXPECT_THAT(done, ElementsAre("defaults", "fetched", "activated"));
  EXPECT_THAT(rc.keys(), ElementsAre("Greeting", "IntRuleThreshold", "InterstitialInterval"));
  EXPECT_EQ(rc.getValue("InterstitialInterval").longValue(), 30);
  EXPECT_EQ(rc.getValue("IntRuleThreshold").longValue(), 5);
  EXPECT_EQ(rc.getValue("Missing").stringValue(), "");
}

TEST_F(RemoteConfigStandIn, ConfiguredFaultsFailTheirTasksWithTheText) {
  // A fault text in the config makes the task end as not completed and comes back as its error.
  // Fetching and activating have separate faults, so each can be made to fail without the other.
  rc.config().fetchFault = "network down";
  std::optional<svc::TaskStatus> fetched;
  rc.fetchAsync(0.0, [&](svc::TaskStatus s) { fetched = s; });
  t.step(3);
  ASSERT_TRUE(fetched);
  EXPECT_FALSE(fetched->completed);
  EXPECT_EQ(fetched->error, "network down");

  rc.config().activateFault = "bad state";
  std::optional<svc::TaskStatus> activated;
  rc.activateAsync([&](svc::TaskStatus s, bool) { activated = s; });
  t.step(1);
  ASSERT_TRUE(activated);
  EXPECT_FALSE(activated->completed);
  EXPECT_EQ(activated->error, "bad state");
}

// An empty optional means that the conversion must be refused, which is different from giving 0 or
// false.
struct ConversionCase {
  const char* text;
  std::optional<std::int64_t> asLong;
  std::optional<double> asDouble;
  std::optional<bool> asBool;
};

class RemoteValueConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(RemoteValueConversion, ConvertsOrRefuses) {
  const ConversionCase& c = GetParam();
  const svc::RemoteConfigValue v(c.text);
  EXPECT_EQ(v.longValue(), c.asLong) << c.text;
  EXPECT_EQ(v.doubleValue(), c.asDouble) << c.text;
  EXPECT_EQ(v.booleanValue(), c.asBool) << c.text;
  EXPECT_EQ(v.stringValue(), c.text);
}

// The whole text has to fit, so 12abc and 1,5 are refused as numbers. 2e3 is a double but no long,
// although its value is whole. 9223372036854775808 is one more than a signed 64-bit integer can
// hold, so only the double takes it. The empty text is false but not a number, and 42 is no
// boolean: among the numbers only 1 and 0 are.
INSTANTIATE_TEST_SUITE_P(
    StandIn, RemoteValueConversion,
    ::testing::Values(ConversionCase{"42", 42, 42.0, std::nullopt}, ConversionCase{"-7", -7, -7.0, std::nullopt},
                      ConversionCase{"+3", 3, 3.0, std::nullopt}, ConversionCase{"1", 1, 1.0, true},
                      ConversionCase{"0", 0, 0.0, false}, ConversionCase{"1.5", std::nullopt, 1.5, std::nullopt},
                      ConversionCase{"2e3", std::nullopt, 2000.0, std::nullopt},
                      ConversionCase{"9223372036854775808", std::nullopt, 9223372036854775808.0, std::nullopt},
                      ConversionCase{"TRUE", std::nullopt, std::nullopt, true},
                      ConversionCase{"off", std::nullopt, std::nullopt, false},
                      ConversionCase{"", std::nullopt, std::nullopt, false},
                      ConversionCase{"12abc", std::nullopt, std::nullopt, std::nullopt},
                      ConversionCase{"1,5", std::nullopt, std::nullopt, std::nullopt},
                      ConversionCase{"nan", std::nullopt, std::nullopt, std::nullopt}));

// Puts a prefix for the callback before its text, so one list shows both which callback came and
// what it carried.
class RecordingListener : public svc::ConversionListener {
 public:
  std::vector<std::string> heard;
  void onConversionDataSuccess(const std::string& d) override { heard.push_back("success:" + d); }
  void onConversionDataFail(const std::string& e) override { heard.push_back("fail:" + e); }
  void onAppOpenAttribution(const std::string& d) override { heard.push_back("open:" + d); }
  void onAppOpenAttributionFailure(const std::string& e) override { heard.push_back("openFail:" + e); }
};

TEST(AttributionStandIn, ListenerHearsConversionDataOnlyAfterStart) {
  isletest::TestWorld t;
  svc::Attribution& af = svc::Attribution::instance();
  af.config().conversionData = R"({"af_status":"Organic"})";
  RecordingListener listener;
  af.initSDK("dev-key-xyz", "com.example.app", &listener);
  af.sendEvent("NewSession", std::map<std::string, std::string>{{"sessionCount", "1"}});
  // Five frames without a start show that initSDK alone brings no conversion data, however long
  // one waits.
  t.step(5);
  EXPECT_THAT(listener.heard, IsEmpty());
  af.startSDK();
  af.sendEvent("Plain", std::nullopt);
  t.step(2);
  EXPECT_THAT(listener.heard, ElementsAre(R"(success:{"af_status":"Organic"})"));

  const auto sent = af.journal().entriesOf("sendEvent");
  ASSERT_EQ(sent.size(), 2u);
  // An event sent before the start is journalled all the same and marked as not started. Missing
  // parameters are written as null here, where the Firebase journal leaves the field out.
  EXPECT_EQ(sent[0]["started"], false);
  EXPECT_EQ(sent[0]["parameters"]["sessionCount"], "1");
  EXPECT_TRUE(sent[1]["parameters"].is_null());
  // Searches the whole entry as text, so the developer key would be found under any field name.
  EXPECT_EQ(af.journal().entriesOf("initSDK").at(0).dump().find("dev-key-xyz"), std::string::npos);
}

TEST(AttributionStandIn, ConfiguredFaultReachesTheFailureCallbackAndAGoneListenerHearsNothing) {
  isletest::TestWorld t;
  svc::Attribution& af = svc::Attribution::instance();
  af.config().conversionFault = "no network";
  RecordingListener listener;
  af.initSDK("k", "app", &listener);
  af.startSDK();
  t.step(2);
  EXPECT_THAT(listener.heard, ElementsAre("fail:no network"));

  // From here on the test works with a second world: instance() is asked again after it is built,
  // and the frames are stepped through t2.
  isletest::TestWorld t2;
  svc::Attribution& af2 = svc::Attribution::instance();
  RecordingListener gone;
  af2.initSDK("k", "app", &gone);
  af2.startSDK();
  // The listener is withdrawn after the start but before any frame has run, so the answer is still
  // outstanding and must find nobody to call.
  af2.clearConversionListener(&gone);
  t2.step(3);
  EXPECT_THAT(gone.heard, IsEmpty());
}

TEST(AttributionStandIn, CallbackTextBecomesAMapOfTexts) {
  // Numbers and booleans become their JSON text, 3 and true. Text that does not parse gives an
  // empty map and not an exception, so callers cannot tell it from an empty object.
  EXPECT_EQ(svc::Attribution::callbackDataToMap(R"({"a":"x","n":3,"b":true})"),
            (std::map<std::string, std::string>{{"a", "x"}, {"b", "true"}, {"n", "3"}}));
  EXPECT_TRUE(svc::Attribution::callbackDataToMap("not json").empty());
}

TEST(GameAnalyticsStandIn, DesignEventsBeforeInitializeAreMarkedDropped) {
  isletest::TestWorld t;
  svc::GameAnalytics& ga = svc::GameAnalytics::instance();
  ga.newDesignEvent("NewSession:1");
  ga.initialize();
  ga.newDesignEvent("RewardedRewarded:OrderSkipAd");
  const auto events = ga.journal().entriesOf("newDesignEvent");
  ASSERT_EQ(events.size(), 2u);
  // The early event stays in the journal with a dropped mark. Initialising takes effect at once,
  // since the next event is unmarked without a step in between. value() supplies false when the
  // field is missing, so that case fails the check and does not throw.
  EXPECT_EQ(events[0].value("dropped", false), true);
  EXPECT_FALSE(events[1].contains("dropped"));
  EXPECT_EQ(events[1]["eventId"], "RewardedRewarded:OrderSkipAd");
}

TEST(TrackingPromptStandIn, PromptAnswersEveryWaiterOnceThenKeepsTheStatus) {
  isletest::TestWorld t;
  svc::TrackingPrompt& p = svc::TrackingPrompt::instance();
  p.config().answer = svc::TrackingAuthorization::Authorized;
  p.config().answerLatency = {2, 0.0};
  std::vector<std::string> got;
  auto rec = [&](const char* who) {
    // The inner lambda copies who, because the parameter is gone by the time the answer arrives,
    // and refers to got, which lives as long as the test.
    return [&got, who](svc::TrackingAuthorization s) {
      got.push_back(who + std::string(":") + svc::trackingAuthorizationName(s));
    };
  };
  p.requestAuthorization(rec("first"));
  // The second request joins the prompt already on screen and is answered with the first, in the
  // order of asking.
  p.requestAuthorization(rec("second"));
  EXPECT_TRUE(p.promptShown());
  t.step(2);
  EXPECT_FALSE(p.promptShown());
  EXPECT_EQ(p.status(), svc::TrackingAuthorization::Authorized);
  // The status is settled by now, so no prompt appears, but the answer still comes through the
  // callback and within one frame.
  p.requestAuthorization(rec("later"));
  EXPECT_FALSE(p.promptShown());
  t.step(1);
  EXPECT_THAT(got, ElementsAre("first:Authorized", "second:Authorized", "later:Authorized"));
}

TEST(TrackingPromptStandIn, FrontEndAnswersAndUnavailablePlatformNeverDetermines) {
  isletest::TestWorld t;
  svc::TrackingPrompt& p = svc::TrackingPrompt::instance();
  p.config().autoAnswer = false;
  std::optional<svc::TrackingAuthorization> got;
  p.requestAuthorization([&](svc::TrackingAuthorization s) { got = s; });
  // Ten frames without an answer show that no timer is running when autoAnswer is off. The request
  // stays open until answer() is called.
  t.step(10);
  EXPECT_FALSE(got);
  p.answer(svc::TrackingAuthorization::Denied);
  t.step(1);
  EXPECT_EQ(got, svc::TrackingAuthorization::Denied);

  isletest::TestWorld t2;
  svc::TrackingPrompt& q = svc::TrackingPrompt::instance();
  q.config().available = false;
  // Clears the Denied from the first half, so the check below can pass only on a new callback.
  // Where the prompt is unavailable the waiter is still answered, with the status left
  // undetermined.
  got.reset();
  q.requestAuthorization([&](svc::TrackingAuthorization s) { got = s; });
  t2.step(1);
  EXPECT_EQ(got, svc::TrackingAuthorization::NotDetermined);
  EXPECT_EQ(q.status(), svc::TrackingAuthorization::NotDetermined);
}

}  // namespace
