#pragma once
// The ad on screen, as the player sees it in the window: a full-screen panel
// over everything, naming the kind of ad, counting down its seconds and
// offering a close button (shown) once the countdown has run out. Pressing it ends
// the ad as watched to the end.
//
// It follows the ad mediation service's ad on screen and needs nothing from
// the provider. While a front end draws the world the ad stays until the
// player closes it; headless (nothing draws) the service closes it by itself
// after its length, and the panel only mirrors that.
#include "engine/component.h"
#include "engine/handle.h"

namespace eng {
class Button;
class Text;
}  // namespace eng

namespace vorn {

class AdScreen : public eng::Component {
 public:
  eng::ObjRef _panel;  // shown while an ad is on screen
  eng::Ref<eng::Text> _titleText;
  eng::Ref<eng::Text> _countdownText;
  eng::Ref<eng::Button> _closeButton;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void closePressed();
  int closeListener_ = -1;
};

}  // namespace vorn
