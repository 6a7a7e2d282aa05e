#pragma once
// The application configuration, a data asset at "VornConfigs/AppConfiguration".
// Values come only from the authored asset.
#include <string>

#include "engine/resources.h"

namespace vorn {

class VornAppConfiguration : public eng::Asset {
 public:
  const std::string& IosPrePermissionText() const { return _iosPrePermissionText; }
  const std::string& AndroidPrePermissionText() const { return _androidPrePermissionText; }
  const std::string& ATTPromptText() const { return _aTTPromptText; }
  bool ShowPrePermissionPopup() const { return _showPrePermissionPopup; }

  std::string _iosPrePermissionText;
  std::string _androidPrePermissionText;
  std::string _aTTPromptText;
  bool _showPrePermissionPopup = false;
};

}  // namespace vorn
