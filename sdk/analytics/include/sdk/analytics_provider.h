#pragma once
// The base of every analytics provider: one per outside analytics service,
// each translating VornAnalyticsEvent into its service's form. Providers are
// object templates under the "AnalyticsProviders" resource folder; the
// analytics manager creates a copy of each as its child.
#include "engine/component.h"
#include "engine/event.h"
#include "sdk/vorn_types.h"

namespace vorn {

class BaseAnalyticsProvider : public eng::Component {
 public:
  // Raised once when the provider can send to its service.
  eng::Event<> Initialized;

  virtual void Initialize() = 0;
  virtual bool IsInitCompleted() const = 0;
  // Never sends the event's Value: the services get the id and parameters.
  virtual void LogEvent(const VornAnalyticsEvent& evnt) = 0;
};

namespace detail {
// Provider types register from static initialisers in their own files; the
// base must be registered before them (see base_initializer.h).
bool registerBaseAnalyticsProviderType();
inline const bool kBaseAnalyticsProviderTypeRegistered = registerBaseAnalyticsProviderType();
}  // namespace detail

}  // namespace vorn
