#pragma once
// The consent module: every ad and attribution start waits for it. When the
// player has not opted in and the application configuration asks for it, it
// shows the pre-permission popup (at most twice in all, never twice on the
// same day of the month), with game time frozen while the popup is open, and
// finishes when the player answers. Otherwise it finishes at once. No
// platform tracking prompt is shown: the tracking status always reads
// Incompatible once the module has finished.
#include <optional>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/handle.h"
#include "engine/resources.h"
#include "engine/routine.h"
#include "sdk/base_initializer.h"
#include "sdk/managers.h"
#include "sdk/pre_permission_popup.h"

namespace vorn {

class ConsentInitializer : public BaseInitializer, public IConsentManager {
 public:
  static constexpr const char* ConsentResultKey = "vorn-consent-result";  // reserved; nothing reads it
  static constexpr const char* PrePopupAcceptKey = "vorn-prepopup-accepted";
  static constexpr const char* PrePopupShowCountKey = "vorn-prepopup-show-count";
  static constexpr const char* PrePopupShowDateKey = "vorn-prepopup-show-date";
  static constexpr float PrePopupOpenDelay = 1.0f;
  static constexpr int PrePopupMaxCount = 2;

  // The popup, created when it is due (authored).
  const eng::Template* _prePermissionPopupPrefab = nullptr;

  VornModuleKey ModuleKey() const override { return VornModuleKey::ConsentInitializer; }
  std::vector<VornModuleKey> ModuleDependencies() const override { return {}; }

  ATTResponseStatus ATTStatus() const override { return _attStatus; }
  bool IsInitalized() const override { return _preInit; }
  void Initialize() override {}
  void Dispose() override {}

  // The popup while it exists (from its creation until it closes), or none.
  PrePermissionPopup* popup() const;

  // An answer given ahead (automated runs): once the popup is fully open,
  // its own opt-in (true) or opt-out (false) button is pressed through the
  // interface, so the module finishes through the popup's own handlers.
  // Empty (the default) leaves the popup to the player. Process-wide; set
  // it before the SDK starts.
  static void setScriptedAnswer(std::optional<bool> optIn);
  static std::optional<bool> scriptedAnswer();

  // The text form of a saved showing date, and its reading; false when the
  // text is no date.
  static std::string dateText(const eng::CalendarDate& d);
  static bool parseDate(const std::string& text, eng::CalendarDate& out);

 protected:
  void InitStep() override;

 private:
  void FinalizeIncompatible();
  eng::Routine openAfter(float delay);
  void pressScripted(PrePermissionPopup& popup, bool optIn);
  void answered(bool optIn);

  ATTResponseStatus _attStatus = ATTResponseStatus::NotDetermined;
  bool _preInit = false;
  eng::ObjRef _prePermissionPopup;
  float savedTimeScale_ = 1.f;
};

}  // namespace vorn
