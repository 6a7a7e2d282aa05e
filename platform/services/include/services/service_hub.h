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

class ServiceHub final : public eng::WorldService {
 public:
  explicit ServiceHub(eng::World& world);
  ~ServiceHub() override;

  // The current world's hub, created on first use.
  static ServiceHub& get();

  eng::World& world() { return world_; }
  MainThreadDispatcher& dispatcher() { return dispatcher_; }
  // The settings file as read when the hub was created.
  const nlohmann::json& settings() const { return settings_; }

  AdMediation& ads() { return *ads_; }
  TrackingPrompt& trackingPrompt() { return *tracking_; }

  void afterLateUpdate() override { dispatcher_.run(); }

 private:
  eng::World& world_;
  MainThreadDispatcher dispatcher_;
  nlohmann::json settings_;
  std::unique_ptr<AdMediation> ads_;
  std::unique_ptr<TrackingPrompt> tracking_;
};

}  // namespace svc
