/*
 * Registers the analytics provider base type and its Initialized event with the engine; the static
 * local keeps repeated calls from registering it twice.
 */
#include "sdk/analytics_provider.h"

#include "engine/registry.h"

namespace vorn {
namespace {
void describeBaseAnalyticsProvider(eng::TypeBuilder<BaseAnalyticsProvider>& t) {
  t.field("Initialized", &BaseAnalyticsProvider::Initialized);
}
}  // namespace

bool detail::registerBaseAnalyticsProviderType() {
  static const bool registered = eng::detail::registerComponent<BaseAnalyticsProvider, eng::Component>(
      "BaseAnalyticsProvider", &describeBaseAnalyticsProvider);
  return registered;
}

}  // namespace vorn
