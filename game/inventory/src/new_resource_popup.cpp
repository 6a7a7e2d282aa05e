/*
 * Announces a newly found item with a banner, showing the banners of a world one after another. A
 * new banner joins the queue, and the front of the queue is the one on screen. Its tweens run in a
 * chain: slide in, wait, then slide further while fading out, after which it leaves the queue and
 * starts the next. A banner destroyed early hands over in the same way, so both exits must remove
 * it from the queue before the next one starts.
 */
#include "inventory/new_resource_popup.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_item.h"

namespace game {

namespace {

// The banners of a world, kept by the world: handles answer only in the
// world that is current, so a queue shared by every world would see another
// world's banners as gone (and drop them) or, slot for slot, as its own.
struct BannerQueue : eng::WorldService {
  explicit BannerQueue(eng::World&) {}
  std::vector<eng::Ref<NewResourcePopup>> banners;
};

std::vector<eng::Ref<NewResourcePopup>>& queueOf(eng::World& w) { return w.service<BannerQueue>().banners; }

}  // namespace

// Uses the current world, whereas finished and OnDestroy ask the world their own banner belongs
// to.
std::vector<eng::Ref<NewResourcePopup>>& NewResourcePopup::queueList() { return queueOf(eng::World::get()); }

void NewResourcePopup::show(const InventoryItem* item, float duration) {
  if (!item || item->isFirstUsed()) return;
  // The flag is set only once a banner exists, so a missing template does
  // not swallow the announcement for good.
  NewResourcePopup* banner = create();
  if (!banner) return;
  item->setFirstUsed(true);
  banner->prepare(item, duration);
  auto& queue = queueList();
  // Empty handles must go before the test below; a leftover one would look like a banner on
  // screen, and the new one would wait for a turn that nobody gives it.
  std::erase_if(queue, [](const eng::Ref<NewResourcePopup>& r) { return !r; });
  const bool nothingOnScreen = queue.empty();
  queue.emplace_back(banner);
  if (nothingOnScreen) banner->showClass();
}

NewResourcePopup* NewResourcePopup::create() {
  const eng::Template* tmpl = eng::Resources::loadTemplate(kTemplatePath);
  if (!tmpl) {
    eng::log::error("NewResourcePopup: no template '{}' in the resources", kTemplatePath);
    return nullptr;
  }
  eng::World& w = eng::World::get();
  eng::GameObject* o = w.instantiate(*tmpl);
  o->name = "NewResourcePopup";
  auto* banner = o->getComponent<NewResourcePopup>();
  if (!banner) {
    eng::log::error("NewResourcePopup: template '{}' has no NewResourcePopup component", kTemplatePath);
    w.destroyImmediate(o);
  }
  // Null when the component is missing, so show stops before setting the item's flag.
  return banner;
}

void NewResourcePopup::prepare(const InventoryItem* shown, float seconds) {
  duration = seconds;
  item = shown;
  if (eng::Image* img = itemImage.get()) img->sprite = shown ? shown->itemSpriteHD : std::string();
  if (eng::Text* label = messageText.get()) label->setText((shown ? shown->title : std::string()) + kDiscoveredSuffix);
  // The background stays hidden while the banner waits in the queue; showClass turns it on.
  if (eng::RectTransform* bgr = bgrRect.get()) bgr->gameObject().setActive(false);
}

void NewResourcePopup::showClass() {
  eng::RectTransform* bgr = bgrRect.get();
  if (!bgr) {
    eng::log::error("NewResourcePopup '{}': bgrRect is not set", name());
    // Ending the banner instead of just returning lets the queue move on.
    finished();
    return;
  }
  bgr->gameObject().setActive(true);
  auto& tw = gameObject().world().tweens();
  const float height = bgr->size().y;
  // The background moves from its own height to -400 in 0.3 seconds, and the OutBack easing
  // overshoots a little before settling.
  tw.to(
        *bgr, [bgr] { return bgr->anchoredPosition.y; }, [bgr](float y) { bgr->setAnchoredY(y); }, -400.f, 0.3f)
      .from(height)
      .ease(eng::Ease::OutBack)
      .onComplete([self = eng::Ref<NewResourcePopup>(this)] {
        NewResourcePopup* p = self.get();
        if (!p) return;
        auto& tw = p->gameObject().world().tweens();
        // The second slide starts shortly before the fade. With a duration of 2 it runs from 1.85
        // to 2.15 seconds after the entrance, and the fade from 2 to 2.3. The lower bound of 0
        // keeps a duration under 0.15 from giving a negative delay.
        if (eng::RectTransform* r = p->bgrRect.get())
          tw.to(
                *r, [r] { return r->anchoredPosition.y; }, [r](float y) { r->setAnchoredY(y); }, -500.f, 0.3f)
              .delay(std::max(0.f, p->duration - 0.15f));
        eng::CanvasGroup* group = p->canvasGroup.get();
        // The end of the fade is what finishes the banner, so without a group to fade it has to
        // finish here.
        if (!group) {
          p->finished();
          return;
        }
        tw.to(
              *group, [group] { return group->alpha; }, [group](float a) { group->setAlpha(a); }, 0.f, 0.3f)
            .delay(p->duration)
            .onComplete([self] {
              if (NewResourcePopup* done = self.get()) done->finished();
            });
      });
}

void NewResourcePopup::finished() {
  auto& queue = queueOf(gameObject().world());
  // Removing itself first makes the front of the queue the next banner. It also means that
  // OnDestroy, which follows from the destroy below, no longer finds this one in front and does
  // not start the next a second time.
  std::erase_if(queue, [this](const eng::Ref<NewResourcePopup>& r) { return !r || r.get() == this; });
  if (!queue.empty()) queue.front()->showClass();
  gameObject().world().destroy(&gameObject());
}

void NewResourcePopup::Update() {
  // Scaled by the frame time, so the ray turns at the same speed at any frame rate.
  if (eng::RectTransform* ray = rayRect.get()) ray->transform().rotate({0.f, 0.f, -30.f * eng::Time::deltaTime()});
}

void NewResourcePopup::OnDestroy() {
  // A banner destroyed while queued (a scene change) must not hold up the rest.
  auto& queue = queueOf(gameObject().world());
  // Has to be read before the erase changes the front. If a waiting banner is destroyed, the one
  // on screen is still running and must not be started again.
  const bool wasOnScreen = !queue.empty() && queue.front().get() == this;
  std::erase_if(queue, [this](const eng::Ref<NewResourcePopup>& r) { return !r || r.get() == this; });
  if (wasOnScreen && !queue.empty()) queue.front()->showClass();
}

ISLE_COMPONENT(NewResourcePopup, eng::Component) {
  t.field("bgrRect", &NewResourcePopup::bgrRect);
  t.field("itemImage", &NewResourcePopup::itemImage);
  t.field("canvasGroup", &NewResourcePopup::canvasGroup);
  t.field("messageText", &NewResourcePopup::messageText);
  t.field("rayRect", &NewResourcePopup::rayRect);
  t.field("item", &NewResourcePopup::item);
  t.field("duration", &NewResourcePopup::duration);
}

}  // namespace game
