#include "ads/my_ad_manager.h"

#include <memory>
#include <string>
#include <utility>

#include "ads/reward_video_button.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "sdk/vorn_core.h"

namespace game {
namespace {

// The state of the game's advertising in one world (one run of the game).
struct AdState : eng::WorldService {
  explicit AdState(eng::World&) {}
  MyAdManager::Result interstitialResultAction;
  MyAdManager::Result rewardedResultAction;
  float timePassedSinceLastAD = 0.f;
  eng::Ref<eng::RectTransform> adPanel;
  std::string panelPlacement;
  std::string defaultPlacement = "ADPanel";
  // Each offer set gets a new number; a rewarded ad pays only the offer
  // whose number it was asked for.
  std::uint64_t offerSerial = 0;
  std::uint64_t currentOffer = 0;
  bool rewardedInFlight = false;
};

AdState* state() {
  eng::World* w = eng::World::current();
  return w ? &w->service<AdState>() : nullptr;
}

// A new offer replaces whatever was waiting.
void setOffer(AdState& s, MyAdManager::Result action) {
  s.rewardedResultAction = std::move(action);
  s.currentOffer = s.rewardedResultAction ? ++s.offerSerial : 0;
}

void clearOffer(AdState& s) {
  s.rewardedResultAction = {};
  s.currentOffer = 0;
}

MyAdManager::Result& fallbackResult() {
  static MyAdManager::Result none;
  none = {};
  return none;
}

float& fallbackTimer() {
  static float none = 0.f;
  none = 0.f;
  return none;
}

// The panel's parts as the code addresses them: the body is the panel's
// first child, the amount text the body's second child, the icon the
// body's third child (on it or below it).
eng::GameObject* panelBody(eng::RectTransform& panel) { return panel.gameObject().child(0); }

}  // namespace

MyAdManager::Result& MyAdManager::interstitialResultAction() {
  AdState* s = state();
  return s ? s->interstitialResultAction : fallbackResult();
}

const MyAdManager::Result& MyAdManager::rewardedResultAction() {
  AdState* s = state();
  return s ? s->rewardedResultAction : fallbackResult();
}

void MyAdManager::setRewardedResultAction(Result action) {
  if (AdState* s = state()) setOffer(*s, std::move(action));
}

float& MyAdManager::timePassedSinceLastAD() {
  AdState* s = state();
  return s ? s->timePassedSinceLastAD : fallbackTimer();
}

eng::RectTransform* MyAdManager::adPanel() {
  AdState* s = state();
  return s ? s->adPanel.get() : nullptr;
}

// Read every frame: the key is made once, so a frame builds no string.
float MyAdManager::ADCD() {
  static const std::string key = kIntervalKey;
  return vorn::VornCore::RemoteConfigManager().GetFloat(key, kDefaultInterval);
}

bool MyAdManager::rewardedInFlight() {
  AdState* s = state();
  return s && s->rewardedInFlight;
}

bool MyAdManager::showInterstitial(const std::string& placement, Result result) {
  AdState* s = state();
  if (!s) return false;
  s->interstitialResultAction = result;
  vorn::IAdManager& ads = vorn::VornCore::AdManager();
  if (!ads.IsInterstitialAvailable()) return false;
  // The ad manager does not pass the callback on; the outcome arrives
  // through InterstitialClosed (OnInterstitialClosed).
  ads.ShowInterstitial(placement, [result](bool ok) {
    if (result) result(ok);
  });
  s->timePassedSinceLastAD = 0.f;
  return true;
}

void MyAdManager::OnInterstitialClosed(bool obj) {
  AdState* s = state();
  if (!s || !s->interstitialResultAction) return;
  Result r = std::exchange(s->interstitialResultAction, {});
  r(obj);
}

void MyAdManager::showRewarded(const std::string& placement) {
  AdState* s = state();
  if (!s) return;
  if (s->rewardedInFlight) {
    // One ad at a time: the network would refuse a second show and its
    // failure would reach the first ad's caller.
    eng::log::warn("Rewarded ad '{}' asked for while another is on its way; refused", placement);
    if (s->rewardedResultAction) {
      Result r = s->rewardedResultAction;
      clearOffer(*s);
      r(false);
    }
    return;
  }
  vorn::IAdManager& ads = vorn::VornCore::AdManager();
  if (ads.IsRewardedAvailable()) {
    const std::uint64_t offer = s->currentOffer;
    s->rewardedInFlight = true;
    // The provider answers once per show; a stray second answer is dropped
    // so nothing is paid twice.
    auto answered = std::make_shared<bool>(false);
    ads.ShowRewardedVideo(placement, [offer, answered](bool success) {
      if (*answered) return;
      *answered = true;
      AdState* st = state();
      if (!st) return;
      st->rewardedInFlight = false;
      st->timePassedSinceLastAD = 0.f;
      const bool ours = st->currentOffer == offer;
      if (ours && st->rewardedResultAction) {
        Result r = std::exchange(st->rewardedResultAction, {});
        st->currentOffer = 0;
        r(success);
      } else if (offer != 0) {
        eng::log::info("Rewarded ad ended ({}) after its offer was withdrawn; nothing paid",
                       success ? "earned" : "not earned");
      }
      RewardVideoButton::restartAll();
      // A newer offer on the panel stays for its own ad.
      if (success && (ours || st->currentOffer == 0)) HideADPopup();
    });
    return;
  }
  if (ads.IsInterstitialAvailable()) {
    // No rewarded ad: an interstitial in its place, which pays nothing.
    s->timePassedSinceLastAD = 0.f;
    showInterstitial("", {});
    if (s->rewardedResultAction) {
      Result r = s->rewardedResultAction;
      clearOffer(*s);
      r(false);
    }
    RewardVideoButton::restartAll();
  } else {
    if (s->rewardedResultAction) {
      Result r = s->rewardedResultAction;
      clearOffer(*s);
      r(false);
    }
    RewardVideoButton::restartAll();
  }
  HideADPopup();
}

void MyAdManager::ShowAdPanel(const std::string& iconSprite, int amount, Result resultAction,
                              const std::string& placement) {
  AdState* s = state();
  if (!s) return;
  setOffer(*s, std::move(resultAction));
  s->panelPlacement = placement;
  eng::RectTransform* panel = s->adPanel.get();
  if (!panel) {
    eng::log::warn("MyAdManager: no \"{}\" to show an offer on", kPanelName);
    return;
  }
  if (eng::GameObject* body = panelBody(*panel)) {
    if (eng::GameObject* iconHolder = body->child(2))
      if (eng::Image* icon = iconHolder->getComponentInChildren<eng::Image>(true)) icon->sprite = iconSprite;
    if (eng::GameObject* amountHolder = body->child(1))
      if (eng::Text* text = amountHolder->getComponentInChildren<eng::Text>(true))
        text->setText(std::to_string(amount));
  }
  eng::TweenManager& tw = panel->gameObject().world().tweens();
  tw.stopAll(*panel);
  eng::ui::anchorPosY(tw, *panel, kPanelShownY, 0.5f).ease(eng::Ease::OutBack);
}

void MyAdManager::HideADPopup() {
  AdState* s = state();
  if (!s) return;
  if (eng::RectTransform* panel = s->adPanel.get()) {
    eng::TweenManager& tw = panel->gameObject().world().tweens();
    tw.stopAll(*panel);
    eng::ui::anchorPosY(tw, *panel, kPanelHiddenY, 0.3f).ease(eng::Ease::InSine);
  }
  clearOffer(*s);
}

void MyAdManager::watchPressed() {
  AdState* s = state();
  if (!s) return;
  if (!s->rewardedResultAction) return;  // the offer is gone (the player walked away)
  showRewarded(s->panelPlacement.empty() ? defaultPlacement : s->panelPlacement);
}

void MyAdManager::closePressed() { HideADPopup(); }

void MyAdManager::Initialize() { RegisterToEvents(); }

void MyAdManager::RegisterToEvents() {
  if (closedListener_ >= 0) return;
  vorn::VornCore* core = vorn::VornCore::Instance();
  if (!core) {
    eng::log::warn("MyAdManager: no SDK object; interstitial outcomes will not be heard");
    return;
  }
  subscribedTo_ = core;
  closedListener_ = vorn::VornCore::AdManager().InterstitialClosed.addListener(&MyAdManager::OnInterstitialClosed);
}

void MyAdManager::UnregisterFromEvents() {
  if (closedListener_ < 0) return;
  // The manager belongs to the SDK object: only while it lives is the
  // manager the one subscribed to.
  if (subscribedTo_) vorn::VornCore::AdManager().InterstitialClosed.removeListener(closedListener_);
  closedListener_ = -1;
  subscribedTo_ = nullptr;
}

void MyAdManager::Awake() {
  if (AdState* s = state()) s->defaultPlacement = defaultPlacement;
}

void MyAdManager::Start() {
  Initialize();
  AdState* s = state();
  if (!s) return;
  eng::GameObject* panel = gameObject().world().findIncludingInactive(kPanelName);
  s->adPanel = panel ? panel->getComponent<eng::RectTransform>() : nullptr;
  if (!s->adPanel) eng::log::warn("MyAdManager: the scene has no \"{}\" with a rectangle", kPanelName);
}

void MyAdManager::Update() {
  AdState* s = state();
  if (!s) return;
  s->timePassedSinceLastAD += gameObject().world().time().deltaTime;
  if (s->timePassedSinceLastAD > ADCD()) {
    s->timePassedSinceLastAD -= kRetrySeconds;
    showInterstitial("", {});
  }
}

void MyAdManager::OnDestroy() { UnregisterFromEvents(); }

ISLE_COMPONENT(MyAdManager, eng::Component) {
  t.field("defaultPlacement", &MyAdManager::defaultPlacement);
  t.op("watchPressed", &MyAdManager::watchPressed);
  t.op("closePressed", &MyAdManager::closePressed);
  t.op("HideADPopup", &MyAdManager::closePressed);
}

}  // namespace game
