/*
 * Registers the provider base type with the engine without describing any fields; the static local
 * makes repeated calls harmless.
 */
#include "sdk/base_ad_provider.h"

#include "engine/registry.h"

namespace vorn {

namespace {
void describeBaseAdProvider(eng::TypeBuilder<BaseAdProvider>&) {}
}  // namespace

bool detail::registerBaseAdProviderType() {
  static const bool registered =
      eng::detail::registerComponent<BaseAdProvider, eng::Component>("BaseAdProvider", &describeBaseAdProvider);
  return registered;
}

}  // namespace vorn
