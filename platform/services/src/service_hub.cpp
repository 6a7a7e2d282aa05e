/*
 * Builds the platform services as one group and gives access to it through the world's service
 * lookup. The settings are loaded once, before any service exists, and the same settings object is
 * handed to each service that takes settings. Services that need another service take a reference
 * to it, so the order of creation matters.
 */
#include "services/service_hub.h"

#include "services/ad_mediation.h"
#include "services/attribution.h"
#include "services/firebase.h"
#include "services/game_analytics.h"
#include "services/settings.h"
#include "services/tracking_prompt.h"

namespace svc {

ServiceHub::ServiceHub(eng::World& world) : world_(world), dispatcher_(world), settings_(loadSettingsFile()) {
  ads_ = std::make_unique<AdMediation>(*this, settings_);
  tracking_ = std::make_unique<TrackingPrompt>(*this, settings_);
  firebaseApp_ = std::make_unique<FirebaseApp>(*this, settings_);
  firebaseAnalytics_ = std::make_unique<FirebaseAnalytics>(*this);
  // Crashlytics and the remote config below dereference firebaseApp_, so it must already be
  // created when these lines run.
  crashlytics_ = std::make_unique<Crashlytics>(*firebaseApp_);
  remoteConfig_ = std::make_unique<FirebaseRemoteConfig>(*this, *firebaseApp_, settings_);
  attribution_ = std::make_unique<Attribution>(*this, settings_);
  gameAnalytics_ = std::make_unique<GameAnalytics>();
}

ServiceHub::~ServiceHub() = default;

ServiceHub& ServiceHub::get() { return eng::World::get().service<ServiceHub>(); }

// Unlike get(), this first checks for a current world and returns null when there is none, so
// callers must test the result.
ServiceHub* ServiceHub::find() {
  eng::World* w = eng::World::current();
  return w ? w->findService<ServiceHub>() : nullptr;
}

}  // namespace svc
