/*
 * Works out how canvases nest, how many pixels a canvas unit takes, what rectangle a canvas covers
 * and where it sorts. Nesting and group state are found by walking the parents at each call, not
 * cached, so reparenting needs no notification here. Group state, folded from the scene root down,
 * feeds both the drawn alpha of graphics and whether a button accepts a click. Screen size, insets
 * and projection live in the per-world UI system, beside the lists that OnEnable and OnDisable
 * keep current.
 */
#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "ui_system.h"

namespace eng {

// ---- canvas ---------------------------------------------------------------------
bool Canvas::isRootCanvas() const {
  for (GameObject* a = gameObject().parent(); a; a = a->parent())
    if (a->getComponent<Canvas>()) return false;
  return true;
}

Canvas* Canvas::rootCanvas() {
  Canvas* root = this;
  for (GameObject* a = gameObject().parent(); a; a = a->parent())
    if (Canvas* c = a->getComponent<Canvas>()) root = c;
  return root;
}

// Blends the two ratios as logarithms so that opposite changes cancel. A screen twice as wide and
// half as high as the reference, matched at 0.5, gives 1 + (-1 - 1) * 0.5 = 0 and so a scale of 1,
// where a plain average would give 1.25.
float Canvas::scaleFactor(glm::vec2 screen) const {
  if (renderMode == RenderMode::WorldSpace) return 1.f;
  if (screen.x <= 0.f || screen.y <= 0.f || referenceResolution.x <= 0.f || referenceResolution.y <= 0.f) return 1.f;
  const float byWidth = std::log2(screen.x / referenceResolution.x);
  const float byHeight = std::log2(screen.y / referenceResolution.y);
  const float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
  return std::exp2(byWidth + (byHeight - byWidth) * m);
}

float Canvas::scaleFactor() const {
  // A nested canvas takes the outermost one's scale, so its own renderMode and referenceResolution
  // have no say here.
  const Canvas* root = const_cast<Canvas*>(this)->rootCanvas();
  return root->scaleFactor(ui::screenSize(gameObject().world()));
}

Rect Canvas::canvasRect() const {
  if (!isRootCanvas()) {
    if (auto* rt = gameObject().getComponent<RectTransform>()) return rt->canvasRect();
    // With no RectTransform, a nested canvas covers the whole root rectangle. The recursion ends
    // there because the root skips this branch.
    return const_cast<Canvas*>(this)->rootCanvas()->canvasRect();
  }
  if (renderMode == RenderMode::WorldSpace) return {-size * 0.5f, size * 0.5f};
  const glm::vec2 screen = ui::screenSize(gameObject().world());
  // Dividing by the scale turns pixels into canvas units: 1920 x 1080 at scale 2 makes a 960 x 540
  // canvas.
  return {glm::vec2(0.f), screen / scaleFactor(screen)};
}

glm::vec3 Canvas::canvasToWorld(glm::vec2 p) const {
  return gameObject().transform().transformPoint(glm::vec3(p * worldScale, 0.f));
}

// Without an override the nearest canvas above decides, and it may defer in turn, up to the
// outermost one.
int Canvas::effectiveSortingOrder() const {
  if (overrideSorting) return sortingOrder;
  for (GameObject* a = gameObject().parent(); a; a = a->parent())
    if (Canvas* c = a->getComponent<Canvas>()) return c->effectiveSortingOrder();
  return sortingOrder;
}

void Canvas::OnEnable() { ui::detail::system(gameObject().world()).canvases.push_back(this); }
void Canvas::OnDisable() { ui::detail::removeRef(ui::detail::system(gameObject().world()).canvases, this); }

// ---- canvas groups ------------------------------------------------------------------
namespace ui::detail {
GroupState applyGroups(GroupState above, const GameObject& o) {
  bool any = false;
  bool ignoreAbove = false;
  // Two passes, because ignoreParentGroups on one enabled group must reset the starting state
  // before any alpha is multiplied in, whatever the component order.
  for (const auto& c : o.components())
    if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) {
      any = true;
      ignoreAbove = ignoreAbove || g->ignoreParentGroups;
    }
  if (!any) return above;
  GroupState s = ignoreAbove ? GroupState{} : above;
  for (const auto& c : o.components())
    if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) {
      s.alpha *= std::clamp(g->alpha, 0.f, 1.f);
      s.interactable = s.interactable && g->interactable;
      s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
    }
  return s;
}
}  // namespace ui::detail

GroupState groupStateOf(const GameObject& o) {
  // Collected top-down so ignoreParentGroups can cut off what lies above.
  std::vector<const GameObject*> chain;
  for (const GameObject* a = &o; a; a = a->parent()) chain.push_back(a);
  GroupState s;
  for (std::size_t i = chain.size(); i-- > 0;) s = ui::detail::applyGroups(s, *chain[i]);
  return s;
}

// ---- graphics -------------------------------------------------------------------------
Color Graphic::drawnColor() const {
  Color c = color;
  c.a *= groupStateOf(gameObject()).alpha;
  return c;
}

void Image::setFillAmount(float f) { fillAmount = std::clamp(f, 0.f, 1.f); }

void Text::OnEnable() { ui::detail::system(gameObject().world()).texts.push_back(this); }
void Text::OnDisable() { ui::detail::removeRef(ui::detail::system(gameObject().world()).texts, this); }

// ---- buttons ----------------------------------------------------------------------------
bool Button::isInteractable() const {
  return interactable && isActiveAndEnabled() && groupStateOf(gameObject()).interactable;
}

bool Button::click() {
  if (!isInteractable()) return false;
  // A copy, so listeners may change the listener list or destroy this button.
  const Event<> snapshot = onClick;
  snapshot.invoke();
  return true;
}

// ---- the interface's screen ---------------------------------------------------------------
namespace ui {
void setScreenSize(World& w, glm::vec2 pixels) {
  // Negating the whole test also refuses NaN, which a plain "<= 0" check would let through.
  if (!(pixels.x > 0.f && pixels.y > 0.f)) {
    log::warn("Screen size {} x {} refused: both sides must be positive", pixels.x, pixels.y);
    return;
  }
  detail::system(w).screenSize = pixels;
}
glm::vec2 screenSize(World& w) { return detail::system(w).screenSize; }
void setSafeInsets(World& w, ScreenInsets insets) {
  insets.top = std::max(insets.top, 0.f);
  insets.bottom = std::max(insets.bottom, 0.f);
  insets.left = std::max(insets.left, 0.f);
  insets.right = std::max(insets.right, 0.f);
  detail::system(w).safeInsets = insets;
}
ScreenInsets safeInsets(World& w) { return detail::system(w).safeInsets; }
Rect safeArea(World& w) {
  const glm::vec2 size = screenSize(w);
  const ScreenInsets& i = detail::system(w).safeInsets;
  const glm::vec2 lo(std::min(i.left, size.x), std::min(i.bottom, size.y));
  // Overlapping insets collapse the area instead of inverting it: on a width of 100, left 80 and
  // right 50 give lo 80, and the right edge at 50 is raised to 80.
  return {lo, glm::max(lo, glm::vec2(size.x - i.right, size.y - i.top))};
}
void setWorldToScreen(World& w, WorldToScreen projection) { detail::system(w).projection = std::move(projection); }
const WorldToScreen& worldToScreen(World& w) { return detail::system(w).projection; }
}  // namespace ui

}  // namespace eng
