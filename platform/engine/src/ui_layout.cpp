#include <algorithm>

#include "engine/log.h"
#include "engine/object.h"
#include "ui_system.h"

namespace eng {

namespace {
bool ignoredByLayout(const GameObject& o) {
  for (const auto& c : o.components())
    if (auto* e = dynamic_cast<const LayoutElement*>(c.get()); e && e->enabled() && e->ignoreLayout) return true;
  return false;
}
}  // namespace

void LayoutGroup::rebuild() {
  const auto* self = gameObject().getComponent<RectTransform>();
  // A group on a root canvas lays out in the canvas rectangle.
  const Rect area = self ? self->rect() : ui::detail::frameOf(gameObject()).local;

  // Kept across calls (layouts are rebuilt every frame); rebuilding never
  // starts another rebuild, so one pair of lists serves.
  thread_local std::vector<RectTransform*> items;
  thread_local std::vector<glm::vec2> sizes;
  items.clear();
  sizes.clear();
  for (GameObject* child : gameObject().children()) {
    if (!child->activeSelf() || ignoredByLayout(*child)) continue;
    if (auto* rt = child->getComponent<RectTransform>()) items.push_back(rt);
  }
  if (items.empty()) return;
  if (reverseArrangement) std::reverse(items.begin(), items.end());

  const bool h = horizontal();
  const int main = h ? 0 : 1;
  const int cross = h ? 1 : 0;
  const glm::vec2 inner(area.width() - padding.left - padding.right, area.height() - padding.top - padding.bottom);
  const bool controlMain = h ? childControlWidth : childControlHeight;
  const bool controlCross = h ? childControlHeight : childControlWidth;
  const bool expandMain = h ? childForceExpandWidth : childForceExpandHeight;
  const glm::vec2 align = alignmentFraction(childAlignment);
  // Fractions measured from the start of each axis: left to right, top to bottom.
  const float fromStartX = align.x;
  const float fromStartY = 1.f - align.y;
  const float mainFraction = h ? fromStartX : fromStartY;
  const float crossFraction = h ? fromStartY : fromStartX;

  const float n = static_cast<float>(items.size());
  const float gaps = spacing * (n - 1.f);
  for (RectTransform* rt : items) sizes.push_back(rt->rect().size());
  if (controlMain) {
    const float share = std::max(0.f, (inner[main] - gaps) / n);
    for (auto& s : sizes) s[main] = share;
  }
  if (controlCross)
    for (auto& s : sizes) s[cross] = std::max(0.f, inner[cross]);

  float total = gaps;
  for (const auto& s : sizes) total += s[main];
  float leftover = inner[main] - total;
  float slotExtra = 0.f;
  if (expandMain && leftover > 0.f) {
    slotExtra = leftover / n;
    leftover = 0.f;
  }

  float cursor = leftover * mainFraction;
  for (std::size_t i = 0; i < items.size(); ++i) {
    RectTransform& rt = *items[i];
    const glm::vec2 size = sizes[i];
    const float along = cursor + slotExtra * mainFraction;
    const float across = (inner[cross] - size[cross]) * crossFraction;
    cursor += size[main] + slotExtra + spacing;
    // Distances of the child's left edge from the area's left and of its
    // top edge from the area's top.
    const float left = padding.left + (h ? along : across);
    const float top = padding.top + (h ? across : along);
    rt.anchorMin = rt.anchorMax = glm::vec2(0.f, 1.f);
    rt.sizeDelta = size;
    rt.anchoredPosition = {left + rt.pivot.x * size.x, -(top + (1.f - rt.pivot.y) * size.y)};
  }
}

void LayoutGroup::OnEnable() { ui::detail::system(gameObject().world()).groups.push_back(this); }
void LayoutGroup::OnDisable() { ui::detail::removeRef(ui::detail::system(gameObject().world()).groups, this); }

namespace {
void rebuildBelow(GameObject& o) {
  for (const auto& c : o.components())
    if (auto* g = dynamic_cast<LayoutGroup*>(c.get()); g && g->enabled()) g->rebuild();
  const std::vector<GameObject*> children = o.children();
  for (GameObject* child : children)
    if (child->activeSelf()) rebuildBelow(*child);
}

int depthOf(const GameObject& o) {
  int d = 0;
  for (const GameObject* a = o.parent(); a; a = a->parent()) ++d;
  return d;
}
}  // namespace

void LayoutRebuilder::forceRebuild(RectTransform& rect) { rebuildBelow(rect.gameObject()); }

namespace ui::detail {
void UiSystem::afterLateUpdate() {
  dropDead(groups);
  if (groups.empty()) return;
  // Outer groups first: they set the sizes inner groups lay out in.
  std::vector<std::pair<int, Ref<LayoutGroup>>>& order = order_;
  order.clear();
  for (const auto& g : groups) order.emplace_back(depthOf(g->gameObject()), g);
  // A stable insertion sort: few groups, and no scratch buffer from the heap
  // as std::stable_sort would take every frame.
  for (std::size_t i = 1; i < order.size(); ++i)
    for (std::size_t j = i; j > 0 && order[j - 1].first > order[j].first; --j) std::swap(order[j - 1], order[j]);
  for (auto& [depth, g] : order)
    if (g && g->isActiveAndEnabled()) g->rebuild();
}
}  // namespace ui::detail

}  // namespace eng
