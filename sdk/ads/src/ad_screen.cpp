/*
 * Shows the placeholder screen for a running ad by polling the mediation service every frame,
 * instead of listening to its display events. Update opens or hides the panel to match shownAd(),
 * refreshes the countdown and reveals the close button once the ad may be closed. A press goes
 * back to the service, and the panel disappears on a later Update, when the service no longer
 * reports an ad.
 */
#include "sdk/ad_screen.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/object.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "services/ad_mediation.h"
#include "services/service_hub.h"

namespace vorn {

void AdScreen::Start() {
  if (eng::Button* b = _closeButton.get()) closeListener_ = b->onClick.addListener([this] { closePressed(); });
  if (eng::GameObject* panel = _panel.get()) panel->setActive(false);
}

void AdScreen::OnDestroy() {
  // Listener id -1 means that nothing is registered, so a screen destroyed before Start, or
  // without a button, skips the removal.
  if (eng::Button* b = _closeButton.get(); b && closeListener_ >= 0) b->onClick.removeListener(closeListener_);
  closeListener_ = -1;
}

void AdScreen::closePressed() {
  if (svc::ServiceHub* hub = svc::ServiceHub::find()) hub->ads().closeShownAd(true);
}

void AdScreen::Update() {
  svc::ServiceHub* hub = svc::ServiceHub::find();
  eng::GameObject* panel = _panel.get();
  if (!hub || !panel) return;
  svc::AdMediation& ads = hub->ads();
  // In a window the player closes the ad. Set before any ad is displayed:
  // the service reads it when it shows one. Headless the service's own
  // setting stands.
  if (gameObject().world().drawing()) ads.config().autoClose = false;

  const auto& shown = ads.shownAd();
  if (!shown) {
    if (panel->activeSelf()) panel->setActive(false);
    return;
  }
  // The title is written only on the change from hidden to shown; later frames refresh just the
  // countdown and button.
  if (!panel->activeSelf()) {
    panel->setActive(true);
    if (eng::Text* title = _titleText.get())
      title->setText(fmt::format("{} ad from {}", shown->kind == svc::AdKind::Rewarded ? "Rewarded" : "Sponsored",
                                 shown->info.networkName));
  }
  const double left = shown->closesAt - gameObject().world().time().unscaledTime;
  // Rounding up keeps a number visible until the time is over: 2.3 seconds left shows 3, 0.1 shows
  // 1, and 0 or less clears the text.
  if (eng::Text* countdown = _countdownText.get())
    countdown->setText(left > 0 ? fmt::format("{}", static_cast<int>(std::ceil(left))) : std::string());
  if (eng::Button* close = _closeButton.get()) {
    close->setInteractable(left <= 0);
    if (close->gameObject().activeSelf() != (left <= 0)) close->gameObject().setActive(left <= 0);
  }
}

ISLE_COMPONENT(AdScreen, eng::Component) {
  t.field("_panel", &AdScreen::_panel);
  t.field("_titleText", &AdScreen::_titleText);
  t.field("_countdownText", &AdScreen::_countdownText);
  t.field("_closeButton", &AdScreen::_closeButton);
}

}  // namespace vorn
