/*
 * Gives module keys and numbers a text form and looks up an event's parameter by name.
 */
#include "sdk/vorn_types.h"

#include <fmt/format.h>

namespace vorn {

std::string toString(VornModuleKey key) {
  switch (key) {
    case VornModuleKey::Custom: return "Custom";
    case VornModuleKey::AdManager: return "AdManager";
    case VornModuleKey::AnalyticsManager: return "AnalyticsManager";
    case VornModuleKey::ConsentInitializer: return "ConsentInitializer";
    case VornModuleKey::RemoteConfigManager: return "RemoteConfigManager";
    case VornModuleKey::FirebaseWrapper: return "FirebaseWrapper";
    case VornModuleKey::AppsFlyerWrapper: return "AppsFlyerWrapper";
    case VornModuleKey::FacebookWrapper: return "FacebookWrapper";
    case VornModuleKey::GameAnalyticsWrapper: return "GameAnalyticsWrapper";
  }
  // A key without a name above is shown as its decimal number.
  return std::to_string(static_cast<std::int32_t>(key));
}

// The pointer leads into this event's own parameters, so it must not outlive them. The first match
// wins; null means no match or no parameters.
const std::string* VornAnalyticsEvent::parameter(std::string_view name) const {
  if (!Parameters) return nullptr;
  for (const auto& [k, v] : *Parameters)
    if (k == name) return &v;
  return nullptr;
}

// fmt writes the shortest digits that read back as the same float, so 0.1f gives \"0.1\".
std::string decimalText(float value) { return fmt::format("{}", value); }

}  // namespace vorn
