/*
 * Places an arrow on a canvas target and bounces its first child, or stops the bounce and hides
 * the arrow when there is no target.
 */
#include "progress/screen_arrow.h"

#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace game {

void pointScreenArrow(eng::RectTransform& arrow, eng::RectTransform* at, ArrowClock clock) {
  eng::GameObject& self = arrow.gameObject();
  auto& tw = self.world().tweens();
  eng::GameObject* bouncer = self.child(0);
  if (!at) {
    if (bouncer) tw.stopAll(*bouncer);
    self.setActive(false);
    return;
  }
  arrow.setCanvasPosition(at->canvasPosition());
  self.setActive(true);
  if (bouncer)
    if (auto* r = bouncer->getComponent<eng::RectTransform>()) {
      // Ends the earlier bounce first, so repeated calls do not leave two tweens moving the same
      // child.
      tw.stopAll(*bouncer);
      eng::ui::anchorPosY(tw, *r, -200.f, 0.4f).from(-100.f).loopYoyo().unscaled(clock == ArrowClock::Unscaled);
    }
  // As last sibling the arrow is drawn over the others.
  if (eng::GameObject* parent = self.parent()) self.setSiblingIndex(parent->children().size() - 1);
}

}  // namespace game
