#include "services/service_hub.h"

#include "services/ad_mediation.h"
#include "services/settings.h"
#include "services/tracking_prompt.h"

namespace svc {

ServiceHub::ServiceHub(eng::World& world)
    : world_(world), dispatcher_(world), settings_(loadSettingsFile()) {
  ads_ = std::make_unique<AdMediation>(*this, settings_);
  tracking_ = std::make_unique<TrackingPrompt>(*this, settings_);
}

ServiceHub::~ServiceHub() = default;

ServiceHub& ServiceHub::get() { return eng::World::get().service<ServiceHub>(); }

}  // namespace svc
