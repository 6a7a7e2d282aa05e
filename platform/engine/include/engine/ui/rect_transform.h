#pragma once
// The rectangle of an interface object, laid out inside its parent's
// rectangle (or the canvas) by anchors, pivot, anchored position and size.
//
// The parent's rectangle is the one of the nearest ancestor in the same
// canvas; an ancestor without a RectTransform passes its parent's rectangle
// through. The object's transform scale (x, y) scales the rectangle and
// everything below it around its pivot; rotation only turns what is drawn
// (hit tests use the unrotated rectangle).
//
// Rectangles are computed from the fields whenever asked, so a change shows
// at once; nothing is cached.
#include <array>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/ui/types.h"

namespace eng {

class Canvas;

class RectTransform : public Component {
 public:
  // Fractions of the parent's rectangle: equal anchors pin the pivot to one
  // point, different anchors stretch the rectangle with the parent.
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  // The point of the own rectangle (fractions of its size) placed at the
  // anchors plus anchoredPosition; also the centre of scaling.
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchoredPosition{0.f, 0.f};
  // Size beyond the span between the anchors: the plain size when the
  // anchors meet.
  glm::vec2 sizeDelta{100.f, 100.f};

  // The own rectangle relative to the pivot, before the own scale.
  Rect rect() const;
  glm::vec2 size() const { return rect().size(); }
  // The rectangle in units of the root canvas (scales applied).
  Rect canvasRect() const;
  // The rectangle in screen pixels. For a world-space canvas it is the
  // bounding box of the projected corners, empty when no projection is set
  // or a corner lies behind the camera.
  Rect screenRect() const;
  // Corners bottom-left, top-left, top-right, bottom-right: world positions
  // on a world-space canvas, screen pixels (z 0) on a screen-space one.
  std::array<glm::vec3, 4> worldCorners() const;

  // The pivot in root-canvas units / in screen pixels (screen-space canvases).
  glm::vec2 canvasPosition() const;
  void setCanvasPosition(glm::vec2 p);
  glm::vec2 screenPosition() const;
  void setScreenPosition(glm::vec2 pixels);

  // Nearest canvas at or above this object, and the outermost one.
  Canvas* canvas() const;
  Canvas* rootCanvas() const;
  // The rectangle this one is laid out in; none under a canvas root or a
  // passing-through object chain that ends at the canvas.
  RectTransform* parentRect() const;

  // Moves the object under newParent. keepCanvasPosition keeps the pivot and
  // the drawn scale where they were on the canvas (when both parents are in
  // the same canvas); otherwise the fields stay and the rectangle follows the
  // new parent.
  void setParent(GameObject* newParent, bool keepCanvasPosition = true);

  // Setters for animations (tweens call these every update).
  void setAnchoredPosition(glm::vec2 p) { anchoredPosition = p; }
  void setAnchoredX(float x) { anchoredPosition.x = x; }
  void setAnchoredY(float y) { anchoredPosition.y = y; }
  void setSizeDelta(glm::vec2 s) { sizeDelta = s; }
};

}  // namespace eng
