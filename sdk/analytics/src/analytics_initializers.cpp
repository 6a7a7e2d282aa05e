/*
 * Starts the outside analytics services as SDK modules, each calling FinalizeInit when the modules
 * that wait for it may go on. Firebase finishes from an asynchronous check, GameAnalytics finishes
 * within its own step, and attribution is set up at once but finishes from a routine that waits
 * for consent. The attribution module can also act as the service's conversion listener, which
 * ties its lifetime to the service until OnDestroy clears it.
 */
#include "sdk/analytics_initializers.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "sdk/vorn_core.h"
#include "services/firebase.h"
#include "services/game_analytics.h"
#include "services/service_hub.h"

namespace vorn {

// ---- Firebase -------------------------------------------------------------------

void FirebaseInitializer::InitStep() {
  eng::log::info("[VORN][FIR] Initializing Firebase");
  // The check can outlast this object, so the callback holds a Ref, which yields null after
  // destruction, instead of a raw this.
  eng::Ref<FirebaseInitializer> self = this;
  svc::FirebaseApp::instance().checkAndFixDependencies([self](svc::DependencyStatus status) {
    FirebaseInitializer* me = self.get();
    if (!me) return;  // the SDK object went away while the check ran
    if (status != svc::DependencyStatus::Available) {
      eng::log::error("Could not resolve all Firebase dependencies: {}", svc::dependencyStatusName(status));
    } else if (!svc::FirebaseApp::instance().defaultInstance()) {
      // The dependencies can be available while no default app exists; this is logged as a warning
      // rather than an error.
      eng::log::warn("[VORN][FIR] No Firebase configuration found in project; Firebase services stay off.");
    } else {
      eng::log::info("[VORN][FIR] Firebase Initialized! Crashlytics: {}",
                     svc::Crashlytics::instance().isCrashlyticsCollectionEnabled() ? "True" : "False");
    }
    // Reached on all three outcomes. If a failed check did not finalize, the Firebase analytics
    // provider would cache events without end.
    me->FinalizeInit();
  });
}

// ---- GameAnalytics ----------------------------------------------------------------

void GAInitializer::InitStep() {
  // No consent check is needed here, because the declared dependency on ConsentInitializer holds
  // this step back.
  svc::GameAnalytics::instance().initialize();
  FinalizeInit();
}

// ---- attribution --------------------------------------------------------------------

void AFInitializer::InitStep() {
  std::string key = devKey;
  std::string app = appID;
  bool debug = isDebug;
  bool conversion = getConversionData;
  _attribConfiguration = eng::Resources::load<AttributionConfiguration>(kConfigurationPath);
  // An existing asset replaces all four values together, even those it leaves empty; they are not
  // merged with the component's fields. The app id is taken from the Android entry.
  if (_attribConfiguration) {
    debug = _attribConfiguration->IsDebug();
    key = _attribConfiguration->AppsFlyerDevKey();
    app = _attribConfiguration->AppsFlyerAppIDAndroid();
    conversion = _attribConfiguration->GetConversionData();
  } else {
    eng::log::error(
        "No attribution configuration is found in the project. Please create one under the path "
        "\"Resources/VornConfigs\" with the default name.");
  }
  svc::Attribution& service = svc::Attribution::instance();
  service.setIsDebug(debug);
  // The module registers as listener only when conversion data is wanted; with null, the four
  // callbacks below are not requested.
  service.initSDK(key, app, conversion ? this : nullptr);
  startRoutine(WaitForConsent());
}

eng::Routine AFInitializer::WaitForConsent() {
  for (;;) {
    // A missing core counts as consent not yet finished, so the routine keeps polling once per
    // frame instead of failing.
    VornCore* core = VornCore::Instance();
    if (core && core->IsModuleFinalized(VornModuleKey::ConsentInitializer)) break;
    co_await eng::NextFrame{};
  }
  // The service is started before the module finalizes, so modules that depend on this one find it
  // already running.
  svc::Attribution::instance().startSDK();
  FinalizeInit();
}

void AFInitializer::OnDestroy() {
  // The service outlives this module in the world; it must not call back into it.
  if (svc::ServiceHub* hub = svc::ServiceHub::find()) hub->attribution().clearConversionListener(this);
}

void AFInitializer::onConversionDataSuccess(const std::string& conversionData) {
  svc::Attribution::instance().log("didReceiveConversionData", conversionData);
  // Read by nothing yet; parsed so that a malformed answer shows up in the
  // service's own log as it would on a device.
  [[maybe_unused]] const auto data = svc::Attribution::callbackDataToMap(conversionData);
}

void AFInitializer::onConversionDataFail(const std::string& error) {
  svc::Attribution::instance().log("didReceiveConversionDataWithError", error);
}

void AFInitializer::onAppOpenAttribution(const std::string& attributionData) {
  svc::Attribution::instance().log("onAppOpenAttribution", attributionData);
  [[maybe_unused]] const auto data = svc::Attribution::callbackDataToMap(attributionData);
}

void AFInitializer::onAppOpenAttributionFailure(const std::string& error) {
  svc::Attribution::instance().log("onAppOpenAttributionFailure", error);
}

ISLE_ASSET(AttributionConfiguration) {
  r.field("_appsFlyerAppIDIOS", &AttributionConfiguration::_appsFlyerAppIDIOS);
  r.field("_appsFlyerAppIDAndroid", &AttributionConfiguration::_appsFlyerAppIDAndroid);
  r.field("_appsFlyerDevKey", &AttributionConfiguration::_appsFlyerDevKey);
  r.field("_isDebug", &AttributionConfiguration::_isDebug);
  r.field("_getConversionData", &AttributionConfiguration::_getConversionData);
}

ISLE_COMPONENT(FirebaseInitializer, BaseInitializer) {}
ISLE_COMPONENT(GAInitializer, BaseInitializer) {}
// These authored values are the fallback that InitStep reads before it looks for the configuration
// asset.
ISLE_COMPONENT(AFInitializer, BaseInitializer) {
  t.field("devKey", &AFInitializer::devKey);
  t.field("appID", &AFInitializer::appID);
  t.field("UWPAppID", &AFInitializer::UWPAppID);
  t.field("isDebug", &AFInitializer::isDebug);
  t.field("getConversionData", &AFInitializer::getConversionData);
}

}  // namespace vorn
