#pragma once
// Canvases (the roots of interface hierarchies) and canvas groups.
#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/ui/types.h"

namespace eng {

// A screen-space canvas lays its children out on a virtual screen of
// referenceResolution, scaled to the real screen like a phone interface:
// the scale is width ratio and height ratio blended in log space by
// matchWidthOrHeight (0 follows the width, 1 the height), and the canvas
// spans screen / scale units so it always covers the whole screen.
//
// A world-space canvas is a size.x by size.y rectangle centred on its object
// in the object's local x-y plane, each canvas unit worldScale metres (times
// the object's own scale); building menus float above buildings this way.
//
// Draw order: world-space canvases under screen-space ones; within each,
// lower sortingOrder first, then (world-space) the farther from the camera,
// then hierarchy order; later ones are on top for the pointer too. A canvas
// inside another canvas draws with it unless overrideSorting gives it its
// own order.
// A disabled canvas draws nothing and takes no pointer input.
class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpace;
  int sortingOrder = 0;
  bool overrideSorting = false;
  glm::vec2 referenceResolution{1080.f, 2340.f};
  float matchWidthOrHeight = 0.f;
  glm::vec2 size{100.f, 100.f};
  float worldScale = 0.01f;

  bool isRootCanvas() const;
  Canvas* rootCanvas();
  // Pixels per canvas unit for a screen of this size (1 for world-space).
  float scaleFactor(glm::vec2 screenSize) const;
  // The same for the screen size the interface currently uses (ui::screenSize).
  float scaleFactor() const;
  // The canvas rectangle in canvas units: (0, 0)..(screen / scale) on a
  // screen-space canvas, centred on the origin on a world-space one.
  Rect canvasRect() const;
  // A point in canvas units to the world (world-space canvases).
  glm::vec3 canvasToWorld(glm::vec2 p) const;
  // The order this canvas draws with: its own when it is a root or
  // overrides, else its parent canvas's.
  int effectiveSortingOrder() const;

  void OnEnable() override;
  void OnDisable() override;
};

// Fades and locks a whole branch of the interface: alpha multiplies into
// every image and text below (nested groups multiply), interactable false
// makes every button below refuse presses, blocksRaycasts false lets the
// pointer pass through the branch to what lies under it. ignoreParentGroups
// stops the groups above from counting here and below.
class CanvasGroup : public Component {
 public:
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  void setAlpha(float a) { alpha = a; }
};

// What the canvas groups at and above an object amount to (enabled groups
// only).
struct GroupState {
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState groupStateOf(const GameObject& o);

}  // namespace eng
