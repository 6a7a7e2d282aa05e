/*
 * Binds four fields of the app configuration asset to their text names, so the engine's asset
 * registration knows them by name.
 */
#include "sdk/app_configuration.h"

#include "engine/registry.h"

namespace vorn {

ISLE_ASSET(VornAppConfiguration) {
  r.field("_iosPrePermissionText", &VornAppConfiguration::_iosPrePermissionText);
  r.field("_androidPrePermissionText", &VornAppConfiguration::_androidPrePermissionText);
  r.field("_aTTPromptText", &VornAppConfiguration::_aTTPromptText);
  r.field("_showPrePermissionPopup", &VornAppConfiguration::_showPrePermissionPopup);
}

}  // namespace vorn
