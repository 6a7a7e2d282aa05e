/*
 * Shows short texts that rise and fade, either in the world near the player or a building, or on
 * the open quest board. One spawner per world claims the instance in Awake. World texts go through
 * spawnWorld, which gets a free height from stacked, copies a template and fills in label, icon
 * and duration. The text's own Start then launches the tweens from those values, so they must be
 * set before it runs. Board texts are placed by the caller's coordinates and are not stacked.
 */
#include "inventory/floating_text.h"

#include <algorithm>
#include <cmath>

#include "core/world_names.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/world_instance.h"

namespace game {
namespace {

// Both lambdas keep a reference to g, so the graphic must exist whenever the tween calls them.
eng::Tween fadeTo(eng::TweenManager& tw, eng::Graphic& g, float alpha, float duration) {
  return tw.to(
      g, [&g] { return g.alpha(); }, [&g](float a) { g.setAlpha(a); }, alpha, duration);
}

// The completion of a text's last fade: removes the text when its template asks.
std::function<void()> removal(const eng::Component& text, bool remove) {
  // An empty function stands for no completion step, which leaves the faded object in place.
  if (!remove) return {};
  // Captures a handle instead of a pointer: if something else destroyed the text first, get()
  // yields null and nothing happens.
  return [obj = eng::ObjRef(&text.gameObject())] {
    if (eng::GameObject* o = obj.get()) o->world().destroy(o);
  };
}

}  // namespace

// ---- spawner ------------------------------------------------------------------

FloatingTextSpawner* FloatingTextSpawner::instance() { return eng::WorldInstance<FloatingTextSpawner>::get(); }

// A spawner that loses the claim returns before the player lookup, and the instance test in
// playerPoint keeps it from looking later as well.
void FloatingTextSpawner::Awake() {
  if (!eng::WorldInstance<FloatingTextSpawner>::claim(*this)) return;  // the first spawner stays the one
  player = gameObject().world().find(Name::Player);
}

void FloatingTextSpawner::OnDestroy() { eng::WorldInstance<FloatingTextSpawner>::release(*this); }

glm::vec3 FloatingTextSpawner::playerPoint() {
  // A player placed after the spawner in the scene does not exist yet when
  // the spawner is created: look again rather than float texts at the origin.
  if (!player && instance() == this) player = gameObject().world().find(Name::Player);
  // With no player found, the result is the bare offset from the world origin.
  const eng::GameObject* p = player.get();
  return (p ? p->transform().position() : glm::vec3(0.f)) + glm::vec3(offset_x, offset_y, offset_z);
}

// Picks a height for a new text so that it does not overlap those nearby. For an anchor at y 2
// with texts now at 2.0 and 2.4, the first lifts y to 2.55 and the second, only 0.15 away, lifts
// it to 2.95.
glm::vec3 FloatingTextSpawner::stacked(glm::vec3 at) {
  constexpr double kStackSeconds = 3.0;  // the longest a text lives
  constexpr float kNear = 0.75f;         // metres between anchors that count as one place
  constexpr float kLine = 0.55f;         // metres a text needs to clear the next
  const double now = gameObject().world().time().time;
  // Also drops entries whose text is gone, which is what allows the loop below to dereference
  // r.text unchecked.
  std::erase_if(recent_, [now](const Recent& r) { return !r.text || now - r.time > kStackSeconds; });
  // Start where no text of this place is yet within a line: above the ones
  // still rising from it.
  std::vector<float> heights;
  // Anchors decide whether two texts share a place, since they stay put while the texts drift; the
  // height collected is the text's current one.
  for (const Recent& r : recent_)
    if (glm::distance(glm::vec2(r.anchor.x, r.anchor.z), glm::vec2(at.x, at.z)) < kNear &&
        std::abs(r.anchor.y - at.y) < kNear)
      heights.push_back(r.text->transform().position().y);
  // Ascending order makes one pass enough: y only moves up, so heights already passed stay at
  // least a line below it.
  std::sort(heights.begin(), heights.end());
  float y = at.y;
  // The small tolerance keeps a text exactly one line away, but rounded slightly under 0.55, from
  // causing another lift.
  for (float h : heights)
    if (std::abs(h - y) < kLine - 1e-4f) y = h + kLine;
  // Stores the requested anchor, not the lifted height, so later texts for the same spot still
  // match. The empty handle is filled by spawnWorld.
  recent_.push_back({eng::ObjRef(), at, now});
  return {at.x, y, at.z};
}

// Null sprite or duration keeps what the template has; field only names the missing template in
// the error.
eng::GameObject* FloatingTextSpawner::spawnWorld(const eng::Template* tmpl, const char* field, const glm::vec3& at,
                                                 const std::string* sprite, const std::string& text,
                                                 const float* duration) {
  if (!tmpl) {
    eng::log::error("FloatingTextSpawner '{}': {} is not set, text \"{}\" not shown", name(), field, text);
    return nullptr;
  }
  eng::GameObject* o = gameObject().world().instantiate(*tmpl, stacked(at), glm::quat(1.f, 0.f, 0.f, 0.f));
  // back() is the entry stacked just pushed, so nothing may add to recent_ between the two lines.
  recent_.back().text = o;
  FloatingText* ft = o->getComponent<FloatingText>();
  if (!ft) {
    eng::log::error("FloatingTextSpawner '{}': template '{}' has no FloatingText", name(), tmpl->path());
    return o;
  }
  if (eng::Text* label = ft->text.get()) label->setText(text);
  if (sprite)
    if (eng::Image* img = ft->sprRenderer.get()) img->sprite = *sprite;
  if (duration) ft->duration = *duration;
  return o;
}

void FloatingTextSpawner::SpawnFloatingText(const std::string& sprite, const std::string& text, float duration) {
  spawnWorld(floatingTextWithSpritePrefab, "floatingTextWithSpritePrefab", playerPoint(), &sprite, text, &duration);
}

void FloatingTextSpawner::SpawnFloatingText(int type) {
  // type indexes two parallel lists, the icon and the building it floats over. The size tests must
  // precede the element access.
  if (type < 0 || static_cast<std::size_t>(type) >= spriteArr.size() ||
      static_cast<std::size_t>(type) >= buildingArr.size() || !buildingArr[static_cast<std::size_t>(type)]) {
    eng::log::error("FloatingTextSpawner '{}': no sprite or anchor for type {} (spriteArr {}, buildingArr {})", name(),
                    type, spriteArr.size(), buildingArr.size());
    return;
  }
  const auto i = static_cast<std::size_t>(type);
  const glm::vec3 at = buildingArr[i]->transform().position() + glm::vec3(offset_x, offset_y, offset_z);
  spawnWorld(floatingTextWithSpritePrefab, "floatingTextWithSpritePrefab", at, &spriteArr[i], "+1", nullptr);
}

void FloatingTextSpawner::SpawnFloatingIconOnPlayer(int type) {
  if (type < 0 || static_cast<std::size_t>(type) >= spriteArr.size()) {
    eng::log::error("FloatingTextSpawner '{}': no sprite for type {} (spriteArr {})", name(), type, spriteArr.size());
    return;
  }
  // The empty string blanks the template's label, leaving just the icon.
  spawnWorld(floatingTextWithSpritePrefab, "floatingTextWithSpritePrefab", playerPoint(),
             &spriteArr[static_cast<std::size_t>(type)], "", nullptr);
}

void FloatingTextSpawner::SpawnJustFloatingText(const std::string& text) {
  eng::GameObject* o = spawnWorld(floatingTextPrefab, "floatingTextPrefab", playerPoint(), nullptr, text, nullptr);
  // spawnWorld can return null or an object without a FloatingText, hence both tests before
  // recolouring.
  if (FloatingText* ft = o ? o->getComponent<FloatingText>() : nullptr)
    if (eng::Text* label = ft->text.get())
      label->setColor({justTextColor_r, justTextColor_g, justTextColor_b, justTextColor_a});
}

void FloatingTextSpawner::SpawnFloatingTextUI(const std::string& sprite, const std::string& text, float pos_x,
                                              float pos_y, float duration) {
  eng::World& w = gameObject().world();
  // Looked up on each call, because the board exists only while it is open.
  questCanvas = w.find("QuestsCanvas(Clone)");
  eng::GameObject* board = questCanvas.get();
  if (!board) {
    eng::log::warn("FloatingTextSpawner '{}': the quest board is not open, text \"{}\" not shown", name(), text);
    return;
  }
  if (!floatingTextWithSpriteUIPrefab) {
    eng::log::error("FloatingTextSpawner '{}': floatingTextWithSpriteUIPrefab is not set, text \"{}\" not shown",
                    name(), text);
    return;
  }
  // Created under the board, so pos_x and pos_y are anchored coordinates there.
  eng::GameObject* o = w.instantiate(*floatingTextWithSpriteUIPrefab, board);
  if (auto* rect = o->getComponent<eng::RectTransform>()) rect->setAnchoredPosition({pos_x, pos_y});
  FloatingTextUI* ft = o->getComponent<FloatingTextUI>();
  if (!ft) {
    eng::log::error("FloatingTextSpawner '{}': template '{}' has no FloatingTextUI", name(),
                    floatingTextWithSpriteUIPrefab->path());
    return;
  }
  if (eng::Image* img = ft->image.get()) img->sprite = sprite;
  if (eng::Text* label = ft->text.get()) label->setText(text);
  ft->duration = duration;
}

// ---- the texts ------------------------------------------------------------------

void FloatingText::Start() {
  auto& tw = gameObject().world().tweens();
  eng::Transform& t = transform();
  eng::Text* label = text.get();
  // An icon selects the style: these texts rise 1.5 over duration with a random sideways drift,
  // while plain ones use fixed timings.
  if (eng::Image* sprite = sprRenderer.get()) {
    tw.moveLocalAxis(t, eng::Axis::Y, 1.5f, duration).relative().ease(eng::Ease::Linear);
    tw.moveLocalAxis(t, eng::Axis::X, eng::Random::range(-1.f, 1.f), duration).relative().ease(eng::Ease::OutSine);
    // Places the fade in the last half second: duration 2 waits 1.5. Under 0.5 the delay is
    // clamped to 0 and the fade outlasts the rise.
    const float fadeDelay = std::max(0.f, duration - 0.5f);
    if (label) fadeTo(tw, *label, 0.f, 0.5f).delay(fadeDelay).ease(eng::Ease::Linear);
    // Only the icon's fade carries the removal; the label's ends at the same time and may be
    // absent.
    fadeTo(tw, *sprite, 0.f, 0.5f).delay(fadeDelay).ease(eng::Ease::Linear).onComplete(removal(*this, removeWhenFaded));
    return;
  }
  // Ignores duration: 3 units in 3 seconds, with the fade starting at 2.5 and ending together with
  // the rise.
  tw.moveLocalAxis(t, eng::Axis::Y, 3.f, 3.f).relative().ease(eng::Ease::Linear);
  // Without a label there is no fade to hang the removal on, so a destroy delayed by the same 3
  // seconds replaces it.
  if (label)
    fadeTo(tw, *label, 0.f, 0.5f).delay(2.5f).ease(eng::Ease::Linear).onComplete(removal(*this, removeWhenFaded));
  else if (removeWhenFaded)
    gameObject().world().destroy(&gameObject(), 3.f);
}

void FloatingTextUI::Start() {
  eng::Image* img = image.get();
  if (!img) return;
  auto& tw = gameObject().world().tweens();
  if (auto* rect = gameObject().getComponent<eng::RectTransform>()) {
    // Relative to the anchored y set at spawning: a text placed at -100 ends at 100. Unscaled time
    // keeps it moving while game time is slowed or stopped.
    tw.to(
          *rect, [rect] { return rect->anchoredPosition.y; }, [rect](float y) { rect->setAnchoredY(y); }, 200.f,
          duration)
        .relative()
        .ease(eng::Ease::Linear)
        .unscaled();
  }
  const float fadeDelay = std::max(0.f, duration - 0.5f);
  // Unscaled like the rise, otherwise the fade would drift out of step with it.
  if (eng::Text* label = text.get()) fadeTo(tw, *label, 0.f, 0.5f).delay(fadeDelay).ease(eng::Ease::Linear).unscaled();
  fadeTo(tw, *img, 0.f, 0.5f)
      .delay(fadeDelay)
      .ease(eng::Ease::Linear)
      .unscaled()
      .onComplete(removal(*this, removeWhenFaded));
}

// ---- registration -------------------------------------------------------------------

ISLE_COMPONENT(FloatingTextSpawner, eng::Component) {
  t.field("floatingTextWithSpritePrefab", &FloatingTextSpawner::floatingTextWithSpritePrefab);
  t.field("floatingTextWithSpriteUIPrefab", &FloatingTextSpawner::floatingTextWithSpriteUIPrefab);
  t.field("floatingTextPrefab", &FloatingTextSpawner::floatingTextPrefab);
  t.field("spriteArr", &FloatingTextSpawner::spriteArr);
  t.field("buildingArr", &FloatingTextSpawner::buildingArr);
  t.field("offset_x", &FloatingTextSpawner::offset_x);
  t.field("offset_y", &FloatingTextSpawner::offset_y);
  t.field("offset_z", &FloatingTextSpawner::offset_z);
  t.field("justTextColor_r", &FloatingTextSpawner::justTextColor_r);
  t.field("justTextColor_g", &FloatingTextSpawner::justTextColor_g);
  t.field("justTextColor_b", &FloatingTextSpawner::justTextColor_b);
  t.field("justTextColor_a", &FloatingTextSpawner::justTextColor_a);
  // The method is overloaded, so a lambda selects the int version; the declared kind matches the
  // std::get<int>, which throws on another type.
  t.opWith("SpawnFloatingText", eng::ArgKind::Int,
           [](FloatingTextSpawner& s, const eng::ArgValue& a) { s.SpawnFloatingText(std::get<int>(a)); });
  t.op("SpawnFloatingIconOnPlayer", &FloatingTextSpawner::SpawnFloatingIconOnPlayer);
  t.op("SpawnJustFloatingText", &FloatingTextSpawner::SpawnJustFloatingText);
}

ISLE_COMPONENT(FloatingText, eng::Component) {
  t.field("sprRenderer", &FloatingText::sprRenderer);
  t.field("text", &FloatingText::text);
  t.field("duration", &FloatingText::duration);
  t.field("removeWhenFaded", &FloatingText::removeWhenFaded);
}

ISLE_COMPONENT(FloatingTextUI, eng::Component) {
  t.field("image", &FloatingTextUI::image);
  t.field("text", &FloatingTextUI::text);
  t.field("duration", &FloatingTextUI::duration);
  t.field("removeWhenFaded", &FloatingTextUI::removeWhenFaded);
}

}  // namespace game
