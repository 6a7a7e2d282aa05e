/*
 * Keeps a button dimmed and unclickable until a rewarded ad is available. A routine polls once a
 * second and ends at the first success, so a later loss of the ad is noticed only after a restart,
 * by enabling or through restartAll.
 */
#include "ads/reward_video_button.h"

#include "engine/object.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "sdk/vorn_core.h"

namespace game {

void RewardVideoButton::OnEnable() {
  selfButton = gameObject().getComponent<eng::Button>();
  // Captured only once, because on a later enable the graphics may already be dimmed.
  if (_graphicColors.empty())
    for (eng::Graphic* g : gameObject().getComponentsInChildren<eng::Graphic>(true))
      _graphicColors.emplace_back(g, g->color);
  restart();
}

void RewardVideoButton::restart() {
  // Stopping the old routine first leaves one poller per button; an inactive button waits for
  // OnEnable.
  if (checking_) stopRoutine(checking_);
  if (isActiveAndEnabled()) checking_ = startRoutine(check());
}

eng::Routine RewardVideoButton::check() {
  setInteractableColorState(false);
  co_await eng::EndOfFrame{};
  for (;;) {
    if (vorn::VornCore::AdManager().IsRewardedAvailable()) {
      if (selfButton) setInteractableColorState(true);
      co_return;
    }
    co_await eng::WaitRealtime{1.f};
  }
}

void RewardVideoButton::setInteractableColorState(bool state) {
  eng::Button* button = selfButton.get();
  // Skipping an unchanged state stops repeated dimming from halving 0.8 to 0.4 and then 0.2.
  if (!button || button->interactable == state) return;
  button->setInteractable(state);
  for (auto& [ref, authored] : _graphicColors) {
    eng::Graphic* g = ref.get();
    if (!g) continue;
    if (state)
      g->setColor(authored);
    else
      g->setColor({g->color.r * 0.5f, g->color.g * 0.5f, g->color.b * 0.5f, 1.f});
  }
}

void RewardVideoButton::restartAll() {
  eng::World* w = eng::World::current();
  if (!w) return;
  for (RewardVideoButton* b : w->findObjectsOfType<RewardVideoButton>()) b->restart();
}

ISLE_COMPONENT(RewardVideoButton, eng::Component) { t.field("selfButton", &RewardVideoButton::selfButton); }

}  // namespace game
