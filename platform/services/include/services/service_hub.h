#pragma once
// The stand-ins of the outside vendor SDKs, one set per world.
//
// A real vendor SDK is a process-wide singleton; here each world gets a fresh
// set so that tests never see a previous test's loaded ads or fetched values.
// The hub is a world service: it is created on first use, reads the settings
// file then, and runs the frame-delayed completions after LateUpdate.
//
// Reach the stand-ins through their own instance() accessors (AdMediation,
// TrackingPrompt, ...); they need a current world.
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/world.h"
#include "services/dispatcher.h"

namespace svc {

class AdMediation;
class TrackingPrompt;
class FirebaseApp;
class FirebaseAnalytics;
class Crashlytics;
class FirebaseRemoteConfig;
class Attribution;
class GameAnalytics;

class ServiceHub final : public eng::WorldService {
 public:
  explicit ServiceHub(eng::World& world);
  ~ServiceHub() override;

  // The current world's hub, created on first use.
  static ServiceHub& get();
  // The current world's hub if it exists; never creates one (for teardown
  // paths such as OnDestroy, which must not start services).
  static ServiceHub* find();

  eng::World& world() { return world_; }
  MainThreadDispatcher& dispatcher() { return dispatcher_; }
  // The settings file as read when the hub was created.
  const nlohmann::json& settings() const { return settings_; }

  AdMediation& ads() { return *ads_; }
  TrackingPrompt& trackingPrompt() { return *tracking_; }
  FirebaseApp& firebaseApp() { return *firebaseApp_; }
  FirebaseAnalytics& firebaseAnalytics() { return *firebaseAnalytics_; }
  Crashlytics& crashlytics() { return *crashlytics_; }
  FirebaseRemoteConfig& remoteConfig() { return *remoteConfig_; }
  Attribution& attribution() { return *attribution_; }
  GameAnalytics& gameAnalytics() { return *gameAnalytics_; }

  void afterLateUpdate() override { dispatcher_.run(); }

 private:
  eng::World& world_;
  MainThreadDispatcher dispatcher_;
  nlohmann::json settings_;
  std::unique_ptr<AdMediation> ads_;
  std::unique_ptr<TrackingPrompt> tracking_;
  std::unique_ptr<FirebaseApp> firebaseApp_;
  std::unique_ptr<FirebaseAnalytics> firebaseAnalytics_;
  std::unique_ptr<Crashlytics> crashlytics_;
  std::unique_ptr<FirebaseRemoteConfig> remoteConfig_;
  std::unique_ptr<Attribution> attribution_;
  std::unique_ptr<GameAnalytics> gameAnalytics_;
};

}  // namespace svc
