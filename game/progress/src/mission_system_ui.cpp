/*
 * Shows the current objective: its title on an animated banner, an arrow in the world, a pointer
 * at the screen's edge, and a highlighted button with a 2D arrow. Banner steps are tweens chained
 * through their completion callbacks under one shared id, so stopping that id cancels the whole
 * sequence. While a title changes, isOrnamentAnimating keeps the world arrow and the edge pointer
 * away; the last step clears it and calls for another objective check. Both pointers are worked
 * out anew each frame from the mission system's current objective and hold no target of their own.
 */
#include "progress/mission_system_ui.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/follow_camera.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "progress/mission_system.h"
#include "progress/screen_arrow.h"

namespace game {
namespace {

// Every banner tween carries this id, so a new title stops the old sequence.
constexpr const char* kBannerTween = "MissionBanner";
// Distances from the anchor, mirrored for the two ornaments. Open puts the top one at 60 and the
// bottom one at -60; closed puts them at -20 and 20, past each other, so each travels 80.
constexpr float kOrnamentOpen = 60.f;
constexpr float kOrnamentClosed = 20.f;

// Accepts none, so callers can pass the result of a handle's get() directly.
eng::RectTransform* rectOf(eng::Component* c) {
  return c ? c->gameObject().getComponent<eng::RectTransform>() : nullptr;
}

// Gives each ornament move the banner's id; a move without it would run on after a new title has
// stopped the rest.
eng::Tween moveY(eng::TweenManager& tw, eng::RectTransform& r, float y, float duration) {
  return eng::ui::anchorPosY(tw, r, y, duration).ease(eng::Ease::OutSine).id(kBannerTween);
}

// The normalised linear blend of two rotations, along the shorter way.
glm::quat nlerp(const glm::quat& a, glm::quat b, float k) {
  // A quaternion and its negative are the same rotation, so flipping the sign picks the shorter
  // arc without changing where the blend ends.
  if (glm::dot(a, b) < 0.f) b = -b;
  return glm::normalize(a * (1.f - k) + b * k);
}

}  // namespace

// A sine wave: with amplitude 0.2 and period 2, t = 0.5 gives 0.2 and t = 1.5 gives -0.2. A period
// of zero or less means no bobbing and avoids the division.
float BobCurve::evaluate(float t) const {
  if (period <= 0.f) return 0.f;
  return amplitude * std::sin(2.f * std::numbers::pi_v<float> * t / period);
}

// Registers the display so that MissionObjective::check can find it, and starts with the overlay,
// the 2D arrow and the edge pointer hidden.
void MissionSystemUI::Awake() {
  Missions::setInstanceUI(this);
  if (!missionSystem) missionSystem = gameObject().getComponent<MissionSystem>();
  if (eng::GameObject* overlay = MissionCanvas.get()) overlay->setActive(false);
  if (arrowRect) arrowRect->gameObject().setActive(false);
  if (edgePointer) edgePointer->gameObject().setActive(false);
}

// Fills in what the scene left unset. The followed object falls back from the main camera's
// followTransform to the player.
void MissionSystemUI::Start() {
  if (!player) player = gameObject().world().find("Player");
  if (!camFollow) {
    if (FollowCamera* cam = FollowCamera::main()) camFollow = cam->followTransform;
    if (!camFollow) camFollow = player;
  }
}

// The static empty string gives the returned reference something to refer to when there is no text
// element.
const std::string& MissionSystemUI::shownTitle() const {
  static const std::string none;
  return text ? text->text : none;
}

void MissionSystemUI::showArrow(bool on) {
  if (eng::GameObject* a = arrow.get()) a->setActive(on);
}

// ---- the banner -----------------------------------------------------------------

void MissionSystemUI::ShowPanel(const std::string& title, float delay, float duration) {
  auto& tw = gameObject().world().tweens();
  // Two sequences moving the same elements would pull against each other, so the old one ends
  // first.
  tw.stop(kBannerTween);
  if (eng::RectTransform* mask = bgrMask.get()) mask->gameObject().setActive(true);
  eng::RectTransform* top = rectOf(ornamentTop.get());
  eng::RectTransform* bottom = rectOf(ornamentBottom.get());
  if (eng::Image* i = ornamentTop.get()) eng::ui::fade(tw, *i, 1.f, duration).delay(delay).id(kBannerTween);
  if (eng::Image* i = ornamentBottom.get()) eng::ui::fade(tw, *i, 1.f, duration).delay(delay).id(kBannerTween);
  if (bottom) moveY(tw, *bottom, -kOrnamentOpen, duration).delay(delay);
  // Callbacks run later, when the display may be gone, so each of them goes through this handle.
  eng::Ref<MissionSystemUI> self(this);
  auto reveal = [self, title, duration] {
    MissionSystemUI* ui = self.get();
    if (!ui) return;
    eng::Text* shadow = ui->textShadow.get();
    if (eng::Text* t = ui->text.get()) t->setColor(ui->textColor);
    auto& tw = ui->gameObject().world().tweens();
    if (!shadow) return;
    // The title is written when the growth starts, so text and shadow change together.
    tw.scale(shadow->transform(), 1.f, duration)
        .ease(eng::Ease::OutSine)
        .id(kBannerTween)
        .onStart([self, title] {
          if (MissionSystemUI* ui = self.get()) {
            if (eng::Text* t = ui->text.get()) t->setText(title);
            if (eng::Text* s = ui->textShadow.get()) s->setText(title);
          }
        })
        .onComplete([self, duration] {
          MissionSystemUI* ui = self.get();
          if (!ui) return;
          if (eng::RectTransform* mask = ui->bgrMask.get())
            eng::ui::anchorPosY(ui->gameObject().world().tweens(), *mask, ui->bannerRestY, 5.f * duration)
                .delay(5.f * duration)
                .ease(eng::Ease::InOutSine)
                .id(kBannerTween);
        });
  };
  // The move of the top ornament carries the chain; without that ornament the title is revealed at
  // once.
  if (top)
    moveY(tw, *top, kOrnamentOpen, duration).delay(delay).onComplete(reveal);
  else
    reveal();
}

// Second half of a title change: parts the ornaments, writes the title, lets it grow and then
// calls finish. The banner itself stays where setTitle put it.
void MissionSystemUI::OpenPanel(const std::string& title, float delay, float duration) {
  auto& tw = gameObject().world().tweens();
  eng::Ref<MissionSystemUI> self(this);
  if (eng::RectTransform* bottom = rectOf(ornamentBottom.get()))
    moveY(tw, *bottom, -kOrnamentOpen, duration).delay(delay);
  auto reveal = [self, title, duration] {
    MissionSystemUI* ui = self.get();
    if (!ui) return;
    if (eng::Text* t = ui->text.get()) {
      t->setColor(ui->textColor);
      t->setText(title);
    }
    auto finish = [self] {
      MissionSystemUI* ui = self.get();
      if (!ui) return;
      // An objective that was already met when its title came up is completed here, without
      // waiting for a game event.
      Missions::checkObjective();
      ui->isOrnamentAnimating = false;
    };
    eng::Text* shadow = ui->textShadow.get();
    if (!shadow) {
      // Without a shadow there is no growth to wait for, yet the check and the flag are still
      // needed, so finish runs directly.
      finish();
      return;
    }
    shadow->setText(title);
    ui->gameObject()
        .world()
        .tweens()
        .scale(shadow->transform(), 1.f, duration)
        .ease(eng::Ease::OutSine)
        .id(kBannerTween)
        .onComplete(finish);
  };
  // Without a top ornament an empty tween as long as the delay takes its place. It carries the
  // banner's id, so a newer title cancels this reveal as well.
  if (eng::RectTransform* top = rectOf(ornamentTop.get()))
    moveY(tw, *top, kOrnamentOpen, duration).delay(delay).onComplete(reveal);
  else
    tw.to(
          *this, [] { return 0.f; }, [](float) {}, 1.f, delay)
        .id(kBannerTween)
        .onComplete(reveal);
}

// First half of a title change: shrinks the old title to nothing, then brings the ornaments
// together. The order matters, as the ornaments would otherwise close over visible text.
void MissionSystemUI::ClosePanel(float delay, float duration) {
  auto& tw = gameObject().world().tweens();
  eng::Ref<MissionSystemUI> self(this);
  auto closeOrnaments = [self, duration] {
    MissionSystemUI* ui = self.get();
    if (!ui) return;
    auto& tw = ui->gameObject().world().tweens();
    if (eng::RectTransform* top = rectOf(ui->ornamentTop.get())) moveY(tw, *top, -kOrnamentClosed, duration);
    if (eng::RectTransform* bottom = rectOf(ui->ornamentBottom.get())) moveY(tw, *bottom, kOrnamentClosed, duration);
  };
  if (eng::Text* shadow = textShadow.get())
    tw.scale(shadow->transform(), 0.f, duration)
        .delay(delay)
        .ease(eng::Ease::OutSine)
        .id(kBannerTween)
        .onComplete(closeOrnaments);
  else
    closeOrnaments();
}

// Replaces the banner's title. Animated, the old title pops to 1.3 and back within 0.2 s, shrinks
// from 1.0 to 1.3 s, and the ornaments close until 1.6 s; they part from 1.8 to 2.1 s and the new
// title grows until 2.4 s. Otherwise the same steps start at 0 and 0.8 s and end at 1.4 s.
void MissionSystemUI::setTitle(const std::string& title, bool animate) {
  auto& tw = gameObject().world().tweens();
  // A title that arrives while the banner still glides to its place puts it
  // there at once: the old sequence stops here.
  tw.stop(kBannerTween);
  if (eng::RectTransform* mask = bgrMask.get()) {
    mask->gameObject().setActive(true);
    mask->setAnchoredY(bannerRestY);
  }
  // The stopped sequence may have left the ornaments half faded.
  if (eng::Image* i = ornamentTop.get()) i->setAlpha(1.f);
  if (eng::Image* i = ornamentBottom.get()) i->setAlpha(1.f);
  // Set until OpenPanel's finish runs. Meanwhile the world arrow shrinks toward the player and the
  // edge pointer is hidden, so neither points at a target whose title is not up yet.
  isOrnamentAnimating = true;
  if (animate) {
    if (eng::Text* t = text.get()) t->setColor(completedTextColor);
    if (eng::Text* shadow = textShadow.get()) {
      eng::Ref<eng::Text> s(shadow);
      tw.scale(shadow->transform(), 1.3f, 0.1f).ease(eng::Ease::Linear).id(kBannerTween).onComplete([s] {
        if (eng::Text* sh = s.get())
          sh->gameObject().world().tweens().scale(sh->transform(), 1.f, 0.1f).ease(eng::Ease::Linear).id(kBannerTween);
      });
    }
    // The delays must leave room for each other: closing ends at 1.6 s, before opening starts at
    // 1.8 s, as both move the same ornaments.
    ClosePanel(1.f, 0.3f);
    OpenPanel(title, 1.8f, 0.3f);
  } else {
    ClosePanel(0.f, 0.3f);
    OpenPanel(title, 0.8f, 0.3f);
  }
}

// Switches off only the banner; ShowPanel and setTitle switch it on again.
void MissionSystemUI::HideMissionUI() {
  if (eng::RectTransform* mask = bgrMask.get()) mask->gameObject().setActive(false);
}

void MissionSystemUI::ShowAchievementEffect() {
  eng::GameObject* p = player.get();
  if (!p || !achievementParticles) return;
  eng::GameObject* fx = gameObject().world().instantiate(*achievementParticles, p);
  fx->transform().setPosition(p->transform().position());
}

// ---- button objectives -------------------------------------------------------------

void MissionSystemUI::SetArrow2d(eng::RectTransform* rect) {
  // None as rect hides the arrow.
  if (eng::RectTransform* a = arrowRect.get()) pointScreenArrow(*a, rect, ArrowClock::Scaled);
}

// Being a child of BgrPanel is the whole mark; there is no separate flag to keep in step.
bool MissionSystemUI::isHighlighted(const eng::Button& button) const {
  eng::GameObject* panel = BgrPanel.get();
  return panel && button.gameObject().parent() == panel;
}

// Lifts the button out of its menu into the overlay panel, points the 2D arrow at it and waits for
// one press. The press puts everything back, completes the objective and asks for a check. Without
// a panel nothing happens, and a button already in the panel is left alone.
void MissionSystemUI::highlightButton(MissionObjective& objective, eng::Button& button) {
  eng::GameObject* panel = BgrPanel.get();
  if (!panel || isHighlighted(button)) return;
  if (eng::GameObject* overlay = MissionCanvas.get()) overlay->setActive(true);
  // Kept as a handle so the press can return the button to where it came from.
  eng::ObjRef parent(button.gameObject().parent());
  eng::ObjRef pressed(&button.gameObject());
  auto* rect = button.gameObject().getComponent<eng::RectTransform>();
  if (rect)
    rect->setParent(panel, false);
  else
    button.gameObject().setParent(panel);
  eng::Ref<MissionSystemUI> self(this);
  eng::Ref<eng::Button> b(&button);
  // The listener has to remove itself, but its id exists only once addListener has returned. The
  // shared integer is captured first and filled in afterwards.
  auto id = std::make_shared<int>(0);
  *id = button.onClick.addListener([self, b, parent, pressed, id] {
    MissionSystemUI* ui = self.get();
    eng::Button* btn = b.get();
    if (!ui || !btn) return;
    ui->SetArrow2d(nullptr);
    if (auto* r = btn->gameObject().getComponent<eng::RectTransform>())
      r->setParent(parent.get(), false);
    else
      btn->gameObject().setParent(parent.get());
    if (eng::GameObject* overlay = ui->MissionCanvas.get()) overlay->setActive(false);
    // One press is enough; a later highlight of the same button adds its own listener.
    btn->onClick.removeListener(*id);
    // The objective of this button, if it is still the current one.
    if (MissionSystem* ms = Missions::instance())
      if (MissionObjective* o = ms->currentObjective(); o && o->relatedObject.get() == pressed.get())
        o->setIsCompleted(true);
    // The mark set above makes MissionObjective::check return true in this call, so the mission
    // system moves on at once.
    Missions::checkObjective();
  });
  (void)objective;
  SetArrow2d(rect);
}

// ---- the arrow ----------------------------------------------------------------------

void MissionSystemUI::Update() {
  placeArrow(eng::Time::deltaTime());
  placeEdgePointer();
}

// Chooses a goal, a rotation and a size for the world arrow, then moves a fraction of the way
// there each frame. With nothing to point at, the goal is the player and the size 0, so the arrow
// shrinks away into the player instead of vanishing.
void MissionSystemUI::placeArrow(float dt) {
  eng::GameObject* a = arrow.get();
  eng::GameObject* p = player.get();
  if (!a || !p || !a->activeSelf()) return;
  eng::Transform& at = a->transform();
  eng::GameObject* mesh = a->child(0);
  glm::vec3 goal = p->transform().position();
  glm::quat goalRotation(1.f, 0.f, 0.f, 0.f);
  arrowLerp = 0.f;
  // The share of the remaining way covered this frame: a step of 0.02 s at a speed of 5 gives 0.1.
  // The clamp keeps a long frame from overshooting the goal.
  const float k = std::clamp(dt * arrowLerpSpeed, 0.f, 1.f);
  const float t = static_cast<float>(eng::Time::timeSinceLevelLoad());

  MissionSystem* ms = missionSystem.get();
  MissionObjective* o = ms ? ms->currentObjective() : nullptr;
  // Uses only cameraTarget, without the fallback to relatedObject that the edge pointer gets
  // through target().
  eng::GameObject* target = o ? o->cameraTarget.get() : nullptr;
  if (target && !isOrnamentAnimating) {
    const glm::vec3 T = target->transform().position();
    eng::GameObject* follow = camFollow.get();
    const glm::vec3 F = follow ? follow->transform().position() : p->transform().position();
    glm::vec3 d = T - F;
    // A target at the followed position has no direction, and normalising a zero vector would give
    // invalid numbers.
    d = glm::length(d) > 1e-5f ? glm::normalize(d) : glm::vec3(0.f);
    // Flattened after normalising and not stretched again, so d gets shorter for a target high
    // above or below: 3 across and 4 up leaves a length of 0.6.
    d.y = 0.f;
    const glm::vec3 P = p->transform().position();
    const float D = glm::distance(T, P) - 0.3f;
    bool hover = false;
    eng::GameObject* row = o->attachedMenuItem.get();
    // A visible menu row takes precedence over the target itself: the arrow hovers 0.6 above the
    // row.
    if (row && row->activeInHierarchy()) {
      goal = row->transform().position() + glm::vec3(0.f, 0.6f, 0.f);
      goalRotation = eng::quatFromEuler({90.f, 0.f, 0.f});
      hover = true;
    } else {
      const glm::vec2 screen = eng::Screen::size();
      const float aspect = screen.x > 0.f ? screen.y / screen.x : 1.f;
      // The spot for the arrow on the way to the target, measured from the followed object. It
      // lies further out along Z on tall screens: at 1080 by 1920 it is about 4.28 away straight
      // along Z, but 2.5 away along X.
      const glm::vec3 E = F + d * (2.5f + aspect * std::fabs(d.z));
      // The target is nearer to the player than that spot, so the arrow hovers above it, provided
      // the objective wants an indicator.
      if (D < glm::distance(P, E) && o->showIndicator) {
        goal = {T.x, o->targetBoundY, T.z};
        goalRotation = eng::quatFromEuler({90.f, 0.f, 0.f});
        hover = true;
      } else {
        const glm::vec3 A = at.position();
        // The yaw is measured from the arrow's own position: 0 for a target straight along +Z and
        // 90 for one along +X.
        const float yaw = 90.f - glm::degrees(std::atan2(T.z - A.z, T.x - A.x));
        goalRotation = eng::quatFromEuler({0.f, yaw, 0.f});
        if (mesh) {
          // While the arrow points along the ground, its mesh bobs forward and back at twice the
          // speed of the hover.
          mesh->transform().localPosition.z = -0.3f * arrowIndicatorCurve.evaluate(2.f * t);
        }
        // Keeps the arrow from crowding a near target. With E 4 from the player, D = 9 allows 6
        // and the arrow goes to E; D = 5 allows only 3.3, so it stays two steps of d short of the
        // target.
        goal = glm::distance(P, E) <= D / 1.5f ? E : T - 2.f * d;
      }
    }
    arrowLerp = 1.f;
    if (hover) {
      // Eases out the offset left by the bobbing along the ground, so the mesh is centred above
      // the target.
      if (mesh) mesh->transform().localPosition = glm::mix(mesh->transform().localPosition, glm::vec3(0.f), k);
      goal.y += arrowIndicatorCurve.evaluate(t);
    }
  }
  goal_ = goal;
  // Size, position and rotation share the same k, so the arrow grows, travels and turns together.
  const float s = glm::mix(at.localScale.x, arrowLerp, k);
  at.localScale = glm::vec3(s);
  at.setPosition(glm::mix(at.position(), goal, k));
  at.setRotation(nlerp(at.rotation(), goalRotation, k));
}

bool MissionSystemUI::edgePointerShown() const {
  eng::RectTransform* e = edgePointer.get();
  return e && e->gameObject().activeSelf();
}

// Puts a pointer at the screen's edge toward a target that is out of view, and hides it when the
// target is visible, absent or an interface element, or while a title is changing.
void MissionSystemUI::placeEdgePointer() {
  eng::RectTransform* e = edgePointer.get();
  if (!e) return;
  MissionSystem* ms = missionSystem.get();
  MissionObjective* o = ms ? ms->currentObjective() : nullptr;
  eng::GameObject* target = o ? o->target() : nullptr;
  // An interface element (a button objective) has its own 2D arrow.
  if (target && target->getComponent<eng::RectTransform>()) target = nullptr;
  eng::Camera* cam = eng::Camera::main();
  const glm::vec2 screen = eng::Screen::size();
  bool show = false;
  if (target && cam && !isOrnamentAnimating && screen.x > 0.f && screen.y > 0.f) {
    glm::vec3 s = cam->worldToScreenPoint(target->transform().position());
    const glm::vec2 centre = screen * 0.5f;
    glm::vec2 dir = glm::vec2(s) - centre;
    if (s.z < 0.f) dir = -dir;  // behind the camera: the projection comes out mirrored
    const bool onScreen = s.z > 0.f && s.x >= 0.f && s.x <= screen.x && s.y >= 0.f && s.y <= screen.y;
    // A direction of almost no length, as for a target right behind the camera, gives no side to
    // point to.
    if (!onScreen && glm::length(dir) > 1e-3f) {
      eng::Canvas* canvas = e->rootCanvas();
      // The margin scales with the canvas: 40 at a scale factor of 2 keeps 80 pixels free.
      const float margin = edgeMargin * (canvas ? canvas->scaleFactor() : 1.f);
      // Room from the centre to each edge; the banner at the top takes its
      // own height off that side, so the pointer never covers the title.
      glm::vec2 up = glm::max(centre - glm::vec2(margin), glm::vec2(1.f));
      // up holds the room to the right and the top, down the room to the left and the bottom. The
      // copy is taken before the banner shortens up.y, so the bottom keeps its full room.
      const glm::vec2 down = up;
      if (eng::RectTransform* banner = bgrMask.get(); banner && banner->gameObject().activeInHierarchy())
        up.y = std::clamp(banner->screenRect().min.y - margin - centre.y, 1.f, up.y);
      const float roomX = dir.x >= 0.f ? up.x : down.x;
      const float roomY = dir.y >= 0.f ? up.y : down.y;
      // Stretches or shrinks dir until it meets the nearer border. With room of 450 by 950 and dir
      // (900, 200), the factors are 0.5 and 4.75; 0.5 wins and the pointer sits 450 right of and
      // 100 above the centre. The lower bound of 0.001 avoids dividing by zero for a straight
      // direction.
      const float scale =
          std::min(roomX / std::max(std::fabs(dir.x), 1e-3f), roomY / std::max(std::fabs(dir.y), 1e-3f));
      e->setScreenPosition(centre + dir * scale);
      // A rotation of 0 stands for straight up, hence the 90 taken off: a target to the right
      // gives -90.
      e->transform().setLocalEulerAngles({0.f, 0.f, glm::degrees(std::atan2(dir.y, dir.x)) - 90.f});
      show = true;
    }
  }
  // The active flag is touched only when it changes, as this runs every frame.
  if (e->gameObject().activeSelf() != show) e->gameObject().setActive(show);
}

ISLE_RECORD(BobCurve) {
  r.field("amplitude", &BobCurve::amplitude);
  r.field("period", &BobCurve::period);
}

ISLE_COMPONENT(MissionSystemUI, eng::Component) {
  using U = MissionSystemUI;
  t.field("bgrMask", &U::bgrMask);
  t.field("text", &U::text);
  t.field("textShadow", &U::textShadow);
  t.field("player", &U::player);
  t.field("camFollow", &U::camFollow);
  t.field("arrow", &U::arrow);
  t.field("arrowIndicatorPrefab", &U::arrowIndicatorPrefab);
  t.field("arrowIndicatorCurve", &U::arrowIndicatorCurve);
  t.field("missionSystem", &U::missionSystem);
  // Overwritten by placeArrow in each frame that places the arrow, so a loaded value has no
  // lasting effect.
  t.field("arrowLerp", &U::arrowLerp);
  t.field("achievementParticles", &U::achievementParticles);
  t.field("ornamentTop", &U::ornamentTop);
  t.field("ornamentBottom", &U::ornamentBottom);
  t.field("textColor", &U::textColor);
  t.field("completedTextColor", &U::completedTextColor);
  // A loaded true would keep the arrow and the edge pointer away until a title change has run to
  // its end.
  t.field("isOrnamentAnimating", &U::isOrnamentAnimating);
  t.field("arrowLerpSpeed", &U::arrowLerpSpeed);
  t.field("MissionCanvas", &U::MissionCanvas);
  t.field("BgrPanel", &U::BgrPanel);
  t.field("arrowRect", &U::arrowRect);
  t.field("edgePointer", &U::edgePointer);
  t.field("edgeMargin", &U::edgeMargin);
  t.field("bannerRestY", &U::bannerRestY);
  t.op("HideMissionUI", &U::HideMissionUI);
  t.op("ShowAchievementEffect", &U::ShowAchievementEffect);
}

}  // namespace game
