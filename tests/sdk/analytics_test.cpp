// The analytics manager, its three providers and the start-up modules of the
// outside analytics services, on the stand-ins, with stepped frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sdk/analytics_initializers.h"
#include "sdk/analytics_manager.h"
#include "sdk/analytics_providers.h"
#include "services/attribution.h"
#include "services/firebase.h"
#include "services/game_analytics.h"
#include "services_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vorn::VornAnalyticsEvent;
using vorn::VornCore;
using K = vorn::VornModuleKey;

namespace {

// An event enters through the analytics manager, which hands it to its providers in load order,
// and each provider turns it into its own service's form. The attribution and GameAnalytics
// providers pass events on at once, while the Firebase provider holds them until the Firebase
// module has finished. The tests read what arrived from the journal of each service, which is one
// shared instance. Assets, modules and service settings must be in place before startSdk(),
// because that call already sends the first session event. The manager and its providers can be
// looked up only after it.
VornAnalyticsEvent event(const char* id) {
  VornAnalyticsEvent e;
  e.EventId = id;
  return e;
}

class Analytics : public ::testing::Test, protected sdkservices::ServicesSdkTest {
 protected:
  // The shipped providers in their authored order, the analytics manager, the
  // GameAnalytics module and the Firebase module; consent is held until the
  // test finishes it.
  void standardSdk(bool withFirebaseModule = true) {
    // The providers are taken in the order of the number prefixes, and events are later sent in
    // that same order.
    shipped("AnalyticsProviders/1_Firebase");
    shipped("AnalyticsProviders/2_AppsFlyer");
    shipped("AnalyticsProviders/3_GameAnalytics");
    consent();
    module("AnalyticsManager", "AnalyticsManager");
    module("GAInitializer", "GAInitializer");
    if (withFirebaseModule) module("FirebaseInitializer", "FirebaseInitializer");
  }

  // Null when no such module is present or it has another type. firebaseProvider() uses the result
  // directly, so it needs a started SDK with an analytics manager.
  vorn::AnalyticsManager* manager() {
    return dynamic_cast<vorn::AnalyticsManager*>(VornCore::Instance()->module(K::AnalyticsManager));
  }
  vorn::FirebaseAnalyticsProvider* firebaseProvider() {
    // The providers share a base type, so the concrete one is found by a cast. The result is null
    // when no Firebase provider was loaded.
    for (vorn::BaseAnalyticsProvider* p : manager()->Providers())
      if (auto* f = dynamic_cast<vorn::FirebaseAnalyticsProvider*>(p)) return f;
    return nullptr;
  }

  static std::vector<std::string> names(const std::vector<nlohmann::json>& entries, const char* field) {
    std::vector<std::string> out;
    // An entry without the field still gives a marker, so the list keeps one item for each entry
    // and a missing field shows up in the comparison. The field must hold a string where it is
    // present, or the JSON library throws.
    for (const auto& e : entries) out.push_back(e.value(field, std::string("<none>")));
    return out;
  }

  svc::FirebaseAnalytics& firebase() { return svc::FirebaseAnalytics::instance(); }
  svc::Attribution& attribution() { return svc::Attribution::instance(); }
  svc::GameAnalytics& gameAnalytics() { return svc::GameAnalytics::instance(); }
};

TEST_F(Analytics, EveryEventGoesToEachProviderInLoadOrderUnderItsOwnNamingRules) {
  standardSdk();
  ASSERT_NE(startSdk(), nullptr);
  EXPECT_THAT(linesStartingWith("[ANALYTICS] Found analytics provider: "),
              ElementsAre("[ANALYTICS] Found analytics provider: 1_Firebase (vorn::FirebaseAnalyticsProvider)",
                          "[ANALYTICS] Found analytics provider: 2_AppsFlyer (vorn::AFAnalyticsProvider)",
                          "[ANALYTICS] Found analytics provider: 3_GameAnalytics (vorn::GAAnalyticsProvider)"));
  EXPECT_THAT(t.logTexts(), Contains("Actual Analytics Manager initialized."));
  EXPECT_TRUE(VornCore::Instance()->IsModuleFinalized(K::AnalyticsManager));
  EXPECT_TRUE(manager()->IsInitalized());
  finishConsent();
  t.step(5);  // the Firebase check completes, the provider stops caching
  ASSERT_TRUE(firebaseProvider()->IsInitCompleted());
  // The session event has already written its own "Sending" lines. Clearing the log leaves those
  // of the next event.
  t.clearLog();

  VornCore::AnalyticsManager().LogEvent(
      VornAnalyticsEvent{.EventId = "Rewarded-Rewarded",
                         .Value = 12345.f,
                         .Parameters = vorn::VornEventParameters{
                             {"placement", "Order Skip Ad"}, {"user-id", "u-1"}, {"ad-type", "rewarded video"}}});

  EXPECT_THAT(linesStartingWith("Sending "),
              ElementsAre("Sending Rewarded-Rewarded to the provider FirebaseAnalyticsProvider",
                          "Sending Rewarded-Rewarded to the provider AFAnalyticsProvider",
                          "Sending Rewarded-Rewarded to the provider GAAnalyticsProvider"));

  // Firebase: "-" becomes "_" in the name and in every parameter name, values untouched.
  const auto fir = firebase().journal().entriesOf("logEvent");
  ASSERT_FALSE(fir.empty());
  // The session event is in the journals as well, so the newest entry is the one to check.
  EXPECT_EQ(fir.back()["name"], "Rewarded_Rewarded");
  // Firebase receives an array, which keeps the order in which the parameters were given. The
  // attribution service below receives an object, whose keys the JSON library sorts by name.
  EXPECT_EQ(fir.back()["parameters"].dump(),
            R"([{"name":"placement","value":"Order Skip Ad"},{"name":"user_id","value":"u-1"},)"
            R"({"name":"ad_type","value":"rewarded video"}])");
  // Attribution: id and parameters as they are.
  const auto af = attribution().journal().entriesOf("sendEvent");
  ASSERT_FALSE(af.empty());
  EXPECT_EQ(af.back()["name"], "Rewarded-Rewarded");
  EXPECT_EQ(af.back()["parameters"].dump(),
            R"({"ad-type":"rewarded video","placement":"Order Skip Ad","user-id":"u-1"})");
  // GameAnalytics: values joined by ":" without spaces, "user-id" left out.
  const auto ga = gameAnalytics().journal().entriesOf("newDesignEvent");
  ASSERT_FALSE(ga.empty());
  // The id comes first, then "Order Skip Ad" as OrderSkipAd and "rewarded video" as rewardedvideo.
  EXPECT_EQ(ga.back()["eventId"], "Rewarded-Rewarded:OrderSkipAd:rewardedvideo");
  // The service drops events that arrive before it has started. Consent has finished here, so it
  // is running.
  EXPECT_FALSE(ga.back().contains("dropped"));
  // The value reaches no service.
  for (const auto* entry : {&fir.back(), &af.back(), &ga.back()})
    EXPECT_EQ(entry->dump().find("12345"), std::string::npos) << entry->dump();
}

TEST_F(Analytics, EventWithoutParametersReachesEachServiceInItsBareForm) {
  standardSdk();
  startSdk();
  finishConsent();
  t.step(5);
  VornCore::AnalyticsManager().LogEvent(event("Level-End"));
  const auto fir = firebase().journal().entriesOf("logEvent");
  ASSERT_FALSE(fir.empty());
  EXPECT_EQ(fir.back()["name"], "Level_End");
  // The bare form differs by service: Firebase gets no parameters field at all, the attribution
  // service gets a null one.
  EXPECT_FALSE(fir.back().contains("parameters"));
  EXPECT_TRUE(attribution().journal().entriesOf("sendEvent").back()["parameters"].is_null());
  EXPECT_EQ(gameAnalytics().journal().entriesOf("newDesignEvent").back()["eventId"], "Level-End");
  VornAnalyticsEvent empty = event("A");
  // The list is now present but empty, which is not the same as absent. The id must still come out
  // without a trailing ":".
  empty.Parameters.emplace();
  EXPECT_EQ(vorn::GAAnalyticsProvider::DesignEventId(empty), "A");
}

TEST_F(Analytics, FirebaseHoldsEventsUntilItsModuleFinishesThenSendsThemInArrivalOrder) {
  standardSdk();
  // Holds the check back for four frames, which leaves time to log an event before the module
  // finishes. It is set before the start because the check begins there.
  svc::FirebaseApp::instance().config().checkLatency = {4, 0.0};
  startSdk();
  // The session event of SDK creation reached the other two at once (the
  // GameAnalytics service drops it by its own rule: it is not started yet).
  EXPECT_THAT(names(attribution().journal().entriesOf("sendEvent"), "name"), ElementsAre("NewSession"));
  const auto ga = gameAnalytics().journal().entriesOf("newDesignEvent");
  ASSERT_EQ(ga.size(), 1u);
  // The parts after the name are the session count, 1, and the session time, 0, the same values
  // Firebase receives further down.
  EXPECT_EQ(ga[0]["eventId"], "NewSession:1:0");
  EXPECT_EQ(ga[0].value("dropped", false), true);

  vorn::FirebaseAnalyticsProvider* fp = firebaseProvider();
  ASSERT_NE(fp, nullptr);
  EXPECT_FALSE(fp->IsInitCompleted());
  bool raised = false;
  fp->Initialized.addListener([&] { raised = true; });
  t.step(1);
  VornCore::AnalyticsManager().LogEvent(event("Second"));
  // The session event from the start and "Second" are both waiting, since one of the four frames
  // has passed.
  EXPECT_EQ(fp->CachedEventCount(), 2u);
  EXPECT_THAT(firebase().journal().entriesOf("logEvent"), IsEmpty());
  EXPECT_THAT(t.logTexts(), Not(Contains(::testing::StartsWith("Firebase Analytics ready."))));

  // Consent is still held in this test, so the Firebase module finishes without waiting for it.
  t.step(5);
  EXPECT_TRUE(VornCore::Instance()->IsModuleFinalized(K::FirebaseWrapper));
  EXPECT_TRUE(fp->IsInitCompleted());
  EXPECT_TRUE(raised);
  EXPECT_THAT(linesStartingWith("Firebase Analytics ready."),
              ElementsAre("Firebase Analytics ready. Cached Events: 2"));
  const auto sent = firebase().journal().entriesOf("logEvent");
  // The cache is emptied in the order of arrival, and the session event keeps the parameters it
  // was logged with.
  EXPECT_THAT(names(sent, "name"), ElementsAre("NewSession", "Second"));
  EXPECT_EQ(sent[0]["parameters"].dump(),
            R"([{"name":"sessionCount","value":"1"},{"name":"sessionTime","value":"0"}])");
  EXPECT_EQ(fp->CachedEventCount(), 0u);
  EXPECT_THAT(linesStartingWith("[VORN][FIR] "),
              ElementsAre("[VORN][FIR] Initializing Firebase", "[VORN][FIR] Firebase Initialized! Crashlytics: True"));

  // From now on sent at once.
  VornCore::AnalyticsManager().LogEvent(event("Third"));
  EXPECT_THAT(names(firebase().journal().entriesOf("logEvent"), "name"), ElementsAre("NewSession", "Second", "Third"));
}

TEST_F(Analytics, UnavailableFirebaseDependenciesAreReportedAndTheModuleStillFinishes) {
  standardSdk();
  svc::FirebaseApp::instance().config().dependencyStatus = svc::DependencyStatus::UnavailableUpdaterequired;
  svc::FirebaseApp::instance().config().crashlyticsCollectionEnabled = false;
  startSdk();
  t.step(5);
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error),
              ElementsAre("Could not resolve all Firebase dependencies: UnavailableUpdaterequired"));
  EXPECT_THAT(t.logTexts(), Not(Contains(::testing::HasSubstr("Crashlytics"))));
  // The module finishes in spite of the error. The provider waits for that finish, so its cached
  // session event is sent and not held for the whole run.
  EXPECT_TRUE(VornCore::Instance()->IsModuleFinalized(K::FirebaseWrapper));
  EXPECT_THAT(linesStartingWith("Firebase Analytics ready."),
              ElementsAre("Firebase Analytics ready. Cached Events: 1"));
  EXPECT_THAT(names(firebase().journal().entriesOf("logEvent"), "name"), ElementsAre("NewSession"));
}

TEST_F(Analytics, CrashReportingStateIsLoggedAsFalseWhenCollectionIsOff) {
  standardSdk();
  // Here the dependencies are available, so the line about the finished start is written and shows
  // the collection state.
  svc::FirebaseApp::instance().config().crashlyticsCollectionEnabled = false;
  startSdk();
  t.step(5);
  EXPECT_THAT(t.logTexts(), Contains("[VORN][FIR] Firebase Initialized! Crashlytics: False"));
}

TEST_F(Analytics, WithoutAFirebaseModuleTheFirebaseProviderCachesForTheWholeRun) {
  standardSdk(/*withFirebaseModule=*/false);
  startSdk();
  finishConsent();
  for (int i = 0; i < 3; ++i) VornCore::AnalyticsManager().LogEvent(event("E"));
  t.step(30);
  // The session event and the three logged here make four. Each of them reached the attribution
  // service, so one waiting provider does not hold up the others.
  EXPECT_EQ(firebaseProvider()->CachedEventCount(), 4u);
  EXPECT_FALSE(firebaseProvider()->IsInitCompleted());
  EXPECT_THAT(firebase().journal().entriesOf("logEvent"), IsEmpty());
  EXPECT_EQ(attribution().journal().entriesOf("sendEvent").size(), 4u);
}

TEST_F(Analytics, TemplateWithoutAProviderIsSkippedWithAWarning) {
  // The name sorts before the working provider, so the test also shows that a broken template at
  // the front does not stop the rest from loading.
  resource("AnalyticsProviders/0_Broken", R"({"object": {"name": "Broken", "components": []}})");
  shipped("AnalyticsProviders/2_AppsFlyer");
  module("AnalyticsManager", "AnalyticsManager");
  startSdk();
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning),
              Contains(::testing::AllOf(::testing::HasSubstr("AnalyticsProviders/0_Broken"),
                                        ::testing::HasSubstr("carries no analytics provider"))));
  ASSERT_EQ(manager()->Providers().size(), 1u);
  EXPECT_THAT(names(attribution().journal().entriesOf("sendEvent"), "name"), ElementsAre("NewSession"));
}

// ---- start-up modules ----------------------------------------------------------------

TEST_F(Analytics, GameAnalyticsStartsOnlyAfterConsentFinishes) {
  consent();
  module("GAInitializer", "GAInitializer");
  startSdk();
  t.step(3);
  EXPECT_FALSE(gameAnalytics().initialized());
  EXPECT_FALSE(VornCore::Instance()->IsModuleFinalized(K::GameAnalyticsWrapper));
  finishConsent();
  // No frame is stepped after the consent, so the service starts inside finishConsent(). The
  // attribution module differs: it notices the consent in the next frame.
  EXPECT_TRUE(gameAnalytics().initialized());
  EXPECT_TRUE(VornCore::Instance()->IsModuleFinalized(K::GameAnalyticsWrapper));
}

TEST_F(Analytics, AttributionInitialisesFromTheConfigurationAndStartsOnceConsentFinished) {
  shipped("VornConfigs/AttributionConfiguration");
  consent();
  // These values differ on purpose from those of the configuration, so the checks below show which
  // of the two was used. The configuration wins for both the app id and the debug flag.
  module("AFInitializer", "AFInitializer", R"("appID": "component-app", "isDebug": true)");
  startSdk();
  // The service is initialised during the start, while consent is still held. Just the later start
  // of the service waits for consent.
  const auto init = attribution().journal().entriesOf("initSDK");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]["appId"], "com.vorn.isleforge");  // the Android id of the asset
  EXPECT_EQ(init[0]["devKeyGiven"], true);
  EXPECT_EQ(init[0]["listener"], true);
  EXPECT_FALSE(attribution().isDebug());
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), IsEmpty());

  t.step(4);
  EXPECT_FALSE(attribution().started());
  EXPECT_FALSE(VornCore::Instance()->IsModuleFinalized(K::AppsFlyerWrapper));
  finishConsent();
  EXPECT_FALSE(attribution().started());  // the wait looks once per frame
  t.step(1);
  EXPECT_TRUE(attribution().started());
  EXPECT_TRUE(VornCore::Instance()->IsModuleFinalized(K::AppsFlyerWrapper));

  // The listener hears the conversion data and passes it to the service's log.
  t.step(3);
  EXPECT_THAT(t.logTexts(), Contains(::testing::StartsWith("[AppsFlyer] didReceiveConversionData: {")));
  EXPECT_THAT(names(attribution().journal().entriesOf("log"), "tag"), ElementsAre("didReceiveConversionData"));
}

TEST_F(Analytics, AttributionWithoutConfigurationReportsItAndUsesTheComponentValues) {
  consent(/*finishAtOnce=*/true);
  // Without a configuration these values are the ones that count. Conversion data is switched off,
  // so no listener is registered with the service.
  module("AFInitializer", "AFInitializer",
         R"("devKey": "", "appID": "component-app", "isDebug": true, "getConversionData": false)");
  startSdk();
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error),
              ElementsAre("No attribution configuration is found in the project. Please create one under the path "
                          "\"Resources/VornConfigs\" with the default name."));
  const auto init = attribution().journal().entriesOf("initSDK");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]["appId"], "component-app");
  EXPECT_EQ(init[0]["devKeyGiven"], false);
  EXPECT_EQ(init[0]["listener"], false);
  EXPECT_TRUE(attribution().isDebug());
  // These frames would have brought the conversion data if there were a listener.
  t.step(5);
  EXPECT_TRUE(attribution().started());
  EXPECT_THAT(attribution().journal().entriesOf("log"), IsEmpty());  // no listener, no callbacks
}

TEST_F(Analytics, ConversionCallbacksUseTheirTags) {
  consent(true);
  module("AFInitializer", "AFInitializer");
  startSdk();
  // The callbacks are called directly, as the service would call them, so the module is needed
  // under its own type.
  auto* af = dynamic_cast<vorn::AFInitializer*>(VornCore::Instance()->module(K::AppsFlyerWrapper));
  ASSERT_NE(af, nullptr);
  af->onConversionDataFail("timeout");
  af->onAppOpenAttribution(R"({"link":"x"})");
  af->onAppOpenAttributionFailure("bad link");
  af->onConversionDataSuccess("not json");  // unreadable text parses to nothing, no failure
  // No frame is stepped after the start, so the service has delivered no conversion data of its
  // own and the log holds just these four entries, in the order of the calls.
  EXPECT_THAT(names(attribution().journal().entriesOf("log"), "tag"),
              ElementsAre("didReceiveConversionDataWithError", "onAppOpenAttribution", "onAppOpenAttributionFailure",
                          "didReceiveConversionData"));
  EXPECT_THAT(t.logTexts(), Contains("[AppsFlyer] didReceiveConversionDataWithError: timeout"));
}

}  // namespace
