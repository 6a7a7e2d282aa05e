/*
 * Places widgets by composing a Frame for each object down the parent chain, starting at the
 * outermost canvas, in that canvas's units. The getters for rectangles, corners and positions
 * start from frameOf and convert its result to world or pixel coordinates where asked. The
 * position setters run the other way: placePivot undoes the parent's frame and stores what remains
 * in anchoredPosition. Frames are recomputed at each query, so a changed anchor or parent shows at
 * once.
 */
#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "ui_system.h"

namespace eng {
namespace ui::detail {

namespace {
Canvas* hasCanvas(const GameObject& o) { return o.getComponent<Canvas>(); }

float turnOf(const GameObject& o) {
  const glm::quat& q = o.transform().localRotation;
  // Unrotated widgets skip the Euler conversion; the exact comparison only has to catch an
  // untouched identity rotation.
  if (q == glm::quat(1.f, 0.f, 0.f, 0.f)) return 0.f;
  return o.transform().localEulerAngles().z;
}
}  // namespace

Frame canvasFrame(Canvas& root) {
  Frame f;
  // Origin, scale and rotation keep their defaults, so the root's own transform stays out of
  // canvas units; canvasToWorld applies it later.
  f.root = &root;
  f.local = root.canvasRect();
  return f;
}

// On one axis, a parent spanning 0..400 with anchors 0 and 1, sizeDelta -20, pivot 0.5 and no
// offset gives a size of 380 and a pivot at 200. The local rectangle is measured from the pivot,
// hence -190..190.
Frame childFrame(const Frame& parent, const GameObject& child) {
  Frame f;
  f.root = parent.root;
  const glm::vec2 ownScale(child.transform().localScale);
  f.rotation = parent.rotation + turnOf(child);
  const auto* rt = child.getComponent<RectTransform>();
  if (!rt) {
    // Passes the parent's rectangle through, scaled about the parent's pivot.
    f.origin = parent.origin;
    f.scale = parent.scale * ownScale;
    f.local = parent.local;
    return f;
  }
  const Rect& p = parent.local;
  const glm::vec2 aMin = p.min + rt->anchorMin * p.size();
  const glm::vec2 aMax = p.min + rt->anchorMax * p.size();
  // Insets wider than the span leave nothing: a widget whose parent shrank
  // to nothing must vanish with it, not reappear mirrored.
  const glm::vec2 size = glm::max((aMax - aMin) + rt->sizeDelta, glm::vec2(0.f));
  // The pivot is placed within the anchor span, not within the size, so clamping the size to zero
  // does not move it.
  const glm::vec2 pivotAt = aMin + (aMax - aMin) * rt->pivot + rt->anchoredPosition;
  f.origin = parent.origin + parent.scale * pivotAt;
  f.scale = parent.scale * ownScale;
  f.local = {-rt->pivot * size, (glm::vec2(1.f) - rt->pivot) * size};
  return f;
}

Frame frameOf(const GameObject& o) {
  // The chain from o up to the outermost canvas (or the scene root): on the
  // stack for the usual depths (asked for every widget every frame), on the
  // heap only for deeper ones.
  constexpr std::size_t kOnStack = 32;
  const GameObject* near[kOnStack];
  std::vector<const GameObject*> deep;
  std::size_t depth = 0;
  for (const GameObject* a = &o; a; a = a->parent()) ++depth;
  if (depth > kOnStack) deep.resize(depth);
  const GameObject** chain = depth > kOnStack ? deep.data() : near;
  std::size_t top = SIZE_MAX;
  std::size_t n = 0;
  for (const GameObject* a = &o; a; a = a->parent()) {
    // Later hits overwrite earlier ones, so top ends at the outermost canvas and whatever lies
    // above it is ignored.
    if (hasCanvas(*a)) top = n;
    chain[n++] = a;
  }
  Frame f;
  std::size_t start = n;
  if (top != SIZE_MAX) {
    f = canvasFrame(*chain[top]->getComponent<Canvas>());
    start = top;
  } else {
    // With no canvas in the chain, root stays null and the topmost object is measured against a
    // default frame.
    f = childFrame(Frame{}, *chain[n - 1]);
    start = n - 1;
  }
  for (std::size_t i = start; i-- > 0;) f = childFrame(f, *chain[i]);
  return f;
}

Frame parentFrameOf(const GameObject& o) { return o.parent() ? frameOf(*o.parent()) : Frame{}; }

Rect canvasRectOf(const Frame& f) {
  // A negative scale swaps the corners: origin 0 and scale -1 turn -10..30 into 10..-30, which the
  // min and max put back in order.
  const glm::vec2 a = f.origin + f.scale * f.local.min;
  const glm::vec2 b = f.origin + f.scale * f.local.max;
  return {glm::min(a, b), glm::max(a, b)};
}

std::array<glm::vec2, 4> canvasCorners(const Frame& f) {
  const Rect r = canvasRectOf(f);
  return {r.min, glm::vec2(r.min.x, r.max.y), r.max, glm::vec2(r.max.x, r.min.y)};
}

// Must match the pivot arithmetic in childFrame, less anchoredPosition. If the two differ, a
// position written by placePivot will not read back the same.
glm::vec2 anchorReference(const RectTransform& rt, const Frame& parent) {
  const Rect& p = parent.local;
  const glm::vec2 aMin = p.min + rt.anchorMin * p.size();
  const glm::vec2 aMax = p.min + rt.anchorMax * p.size();
  return aMin + (aMax - aMin) * rt.pivot;
}

}  // namespace ui::detail

using ui::detail::Frame;

namespace {
bool isRootCanvasObject(const GameObject& o) {
  const Canvas* c = o.getComponent<Canvas>();
  return c && c->isRootCanvas();
}

// A zero divisor leaves the component undivided, so a parent scaled to nothing cannot put
// infinities into stored fields.
glm::vec2 safeDivide(glm::vec2 a, glm::vec2 b) { return {b.x != 0.f ? a.x / b.x : a.x, b.y != 0.f ? a.y / b.y : a.y}; }

// Sets anchoredPosition so the pivot lands on canvas point p.
void placePivot(RectTransform& rt, glm::vec2 p) {
  if (isRootCanvasObject(rt.gameObject())) return;  // a root canvas is where the screen is
  const Frame pf = ui::detail::parentFrameOf(rt.gameObject());
  // For p.x = 250, a parent origin of 50 and a scale of 2, the pivot belongs at 100 in the
  // parent's units; with the anchor reference at 80, anchoredPosition.x becomes 20.
  const glm::vec2 pivotAt = safeDivide(p - pf.origin, pf.scale);
  rt.anchoredPosition = pivotAt - ui::detail::anchorReference(rt, pf);
}
}  // namespace

Rect RectTransform::rect() const { return ui::detail::frameOf(gameObject()).local; }

Rect RectTransform::canvasRect() const { return ui::detail::canvasRectOf(ui::detail::frameOf(gameObject())); }

std::array<glm::vec3, 4> RectTransform::worldCorners() const {
  const Frame f = ui::detail::frameOf(gameObject());
  const auto c = ui::detail::canvasCorners(f);
  std::array<glm::vec3, 4> out{};
  if (f.root && f.root->renderMode == RenderMode::WorldSpace) {
    for (int i = 0; i < 4; ++i) out[i] = f.root->canvasToWorld(c[i]);
  } else {
    const float s = f.root ? f.root->scaleFactor() : 1.f;
    for (int i = 0; i < 4; ++i) out[i] = glm::vec3(c[i] * s, 0.f);
  }
  return out;
}

Rect RectTransform::screenRect() const {
  const Frame f = ui::detail::frameOf(gameObject());
  const Rect r = ui::detail::canvasRectOf(f);
  if (!f.root) return r;
  if (f.root->renderMode == RenderMode::ScreenSpace) {
    const float s = f.root->scaleFactor();
    return {r.min * s, r.max * s};
  }
  const auto& project = ui::worldToScreen(gameObject().world());
  if (!project) return {};
  glm::vec2 lo(INFINITY), hi(-INFINITY);
  for (const glm::vec2& c : ui::detail::canvasCorners(f)) {
    auto p = project(f.root->canvasToWorld(c));
    // One corner that fails to project, or has no positive depth, voids the whole rectangle, since
    // bounds from the remaining corners would be misleading.
    if (!p || p->z <= 0.f) return {};
    lo = glm::min(lo, glm::vec2(*p));
    hi = glm::max(hi, glm::vec2(*p));
  }
  return {lo, hi};
}

glm::vec2 RectTransform::canvasPosition() const { return ui::detail::frameOf(gameObject()).origin; }

void RectTransform::setCanvasPosition(glm::vec2 p) { placePivot(*this, p); }

glm::vec2 RectTransform::screenPosition() const {
  const Frame f = ui::detail::frameOf(gameObject());
  if (f.root && f.root->renderMode == RenderMode::WorldSpace) {
    const auto& project = ui::worldToScreen(gameObject().world());
    if (!project) return glm::vec2(0.f);
    auto p = project(f.root->canvasToWorld(f.origin));
    return p ? glm::vec2(*p) : glm::vec2(0.f);
  }
  return f.origin * (f.root ? f.root->scaleFactor() : 1.f);
}

void RectTransform::setScreenPosition(glm::vec2 pixels) {
  Canvas* root = rootCanvas();
  if (root && root->renderMode == RenderMode::WorldSpace) {
    log::warn("'{}' is on a world-space canvas: place it with setCanvasPosition", gameObject().path());
    return;
  }
  const float s = root ? root->scaleFactor() : 1.f;
  // placePivot expects canvas units: 300 pixels at scale 1.5 is canvas point 200.
  placePivot(*this, pixels / s);
}

Canvas* RectTransform::canvas() const {
  for (GameObject* a = &gameObject(); a; a = a->parent())
    if (Canvas* c = a->getComponent<Canvas>()) return c;
  return nullptr;
}

Canvas* RectTransform::rootCanvas() const {
  Canvas* c = canvas();
  return c ? c->rootCanvas() : nullptr;
}

// A root canvas counts as no parent rectangle, whether or not it carries a RectTransform, so its
// direct children get null.
RectTransform* RectTransform::parentRect() const {
  if (isRootCanvasObject(gameObject())) return nullptr;
  for (GameObject* a = gameObject().parent(); a; a = a->parent()) {
    if (auto* rt = a->getComponent<RectTransform>()) return isRootCanvasObject(*a) ? nullptr : rt;
    if (isRootCanvasObject(*a)) return nullptr;
  }
  return nullptr;
}

void RectTransform::setParent(GameObject* newParent, bool keepCanvasPosition) {
  GameObject& self = gameObject();
  // Must be taken before the move, while the old parent chain still defines the position.
  const Frame before = ui::detail::frameOf(self);
  self.setParent(newParent, false);
  if (!keepCanvasPosition || self.parent() != newParent) return;  // refused (own descendant)
  const Frame pf = ui::detail::parentFrameOf(self);
  // Positions under different root canvases share no coordinate space, so there is nothing to
  // preserve.
  if (!before.root || pf.root != before.root) return;
  // Chosen so that parent scale times own scale gives the old total: 2 before, under a new parent
  // at 0.5, needs 4.
  const glm::vec2 own = safeDivide(before.scale, pf.scale);
  self.transform().localScale.x = own.x;
  self.transform().localScale.y = own.y;
  placePivot(*this, before.origin);
}

}  // namespace eng
