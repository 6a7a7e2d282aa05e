#pragma once
// Internal to the interface widgets: the world service that keeps the screen
// size, the camera projection and the live canvases, labels and layout
// groups, and the rectangle arithmetic shared by the widget sources.
#include <utility>
#include <vector>

#include "engine/handle.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace eng::ui::detail {

// An object's place on its root canvas: canvas position of its pivot, the
// accumulated scale, its own rectangle relative to the pivot (before scale)
// and the accumulated turn.
struct Frame {
  Canvas* root = nullptr;  // none outside any canvas
  glm::vec2 origin{0.f};
  glm::vec2 scale{1.f};
  Rect local;
  float rotation = 0.f;
};

Frame canvasFrame(Canvas& root);
Frame childFrame(const Frame& parent, const GameObject& child);
// Walks up to the outermost canvas and back down.
Frame frameOf(const GameObject& o);
// The frame o's rectangle is laid out in (its parent's; the empty frame at
// the origin for a root object).
Frame parentFrameOf(const GameObject& o);
Rect canvasRectOf(const Frame& f);
// Corners bottom-left, top-left, top-right, bottom-right in canvas units.
std::array<glm::vec2, 4> canvasCorners(const Frame& f);
// The anchors' reference point for the pivot, in the parent frame's local units.
glm::vec2 anchorReference(const RectTransform& rt, const Frame& parent);

GroupState applyGroups(GroupState above, const GameObject& o);

template <class T>
void dropDead(std::vector<Ref<T>>& v) {
  std::erase_if(v, [](const Ref<T>& r) { return !r; });
}
template <class T>
void removeRef(std::vector<Ref<T>>& v, const T* c) {
  std::erase_if(v, [c](const Ref<T>& r) { return !r || r.get() == c; });
}

class UiSystem : public WorldService {
 public:
  explicit UiSystem(World&) {}

  glm::vec2 screenSize{1080.f, 2340.f};
  ScreenInsets safeInsets;
  WorldToScreen projection;
  std::vector<Ref<Canvas>> canvases;
  std::vector<Ref<Text>> texts;
  std::vector<Ref<LayoutGroup>> groups;

  // Layout groups rearrange before drawing.
  void afterLateUpdate() override;

 private:
  std::vector<std::pair<int, Ref<LayoutGroup>>> order_;  // the groups by depth, kept for its room
};

inline UiSystem& system(World& w) { return w.service<UiSystem>(); }

}  // namespace eng::ui::detail
