#pragma once
// The interface as the front end sees it: the screen it fills, pointer hits
// and the list of things to draw. Coordinates are screen pixels, origin
// bottom-left, y up (see engine/ui/types.h).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/handle.h"
#include "engine/types.h"
#include "engine/ui/graphics.h"
#include "engine/ui/types.h"

namespace eng {

class World;
class GameObject;
class Button;

namespace ui {

// World position to screen: (x, y) in pixels and z the distance in front of
// the camera; none for points behind it. The camera sets it; world-space
// canvases are neither drawn on screen nor hit without one.
using WorldToScreen = std::function<std::optional<glm::vec3>(const glm::vec3& world)>;

// The screen the interface fills; starts at the reference resolution
// 1080 x 2340. Sizes with a zero or negative side are refused (warning) and
// leave the current size.
void setScreenSize(World& w, glm::vec2 pixels);
glm::vec2 screenSize(World& w);

// What a notch, rounded corners or a home bar take from each edge of the
// screen, in pixels; the rest is the safe area, where controls belong. The
// front end sets them (a phone's own, or a simulated notch); none by
// default. Negative insets count as 0.
struct ScreenInsets {
  float top = 0.f, bottom = 0.f, left = 0.f, right = 0.f;
  bool operator==(const ScreenInsets&) const = default;
};
void setSafeInsets(World& w, ScreenInsets insets);
ScreenInsets safeInsets(World& w);
// The safe area in screen pixels (origin bottom-left): the screen less the
// insets, never smaller than nothing.
Rect safeArea(World& w);
void setWorldToScreen(World& w, WorldToScreen projection);
const WorldToScreen& worldToScreen(World& w);

// The topmost element under the point that takes the pointer: an enabled
// image or label with raycastTarget, or a button, on an active object of an
// enabled canvas, not under a canvas group that lets rays through. None when
// the point is over no interface.
GameObject* pointerTarget(World& w, glm::vec2 screenPoint);
// The button a press at the point reaches: the nearest enabled button at or
// above the topmost target, when it is interactable. An element on top that
// belongs to no button (a dimming overlay, a panel background) or a button
// that refuses presses keeps the press from reaching anything below it or
// any button above it.
Button* hitTest(World& w, glm::vec2 screenPoint);
// Presses the button hitTest finds; returns whether one ran.
bool click(World& w, glm::vec2 screenPoint);

struct DrawItem {
  DrawKind kind = DrawKind::Image;
  ObjRef object;
  bool worldSpace = false;
  int sortingOrder = 0;
  // Screen rectangle (for a world-space element the bounding box of quad).
  Rect rect;
  // Corners on screen: bottom-left, top-left, top-right, bottom-right.
  std::array<glm::vec2, 4> quad{};
  // World-space elements: distance of the centre in front of the camera.
  float depth = 0.f;
  // Turn in degrees (counter-clockwise) about pivot, summed over the
  // hierarchy; hit tests ignore it.
  float rotation = 0.f;
  glm::vec2 pivot{0.f};
  // Alpha already multiplied by the canvas groups.
  Color color;
  // Images.
  std::string sprite;
  float fillAmount = 1.f;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  bool fillClockwise = true;
  // The part a horizontal or vertical fill leaves visible (the whole rect
  // for a radial fill, which the front end cuts itself).
  Rect visibleRect;
  // Labels.
  std::string text;
  float fontSize = 0.f;  // in pixels
  Alignment alignment = Alignment::UpperLeft;
};

// Everything visible, in drawing order (later items on top). Elements whose
// drawn alpha is 0 or whose rectangle is empty are left out. The given size
// also becomes the screen size pointer hits use, so hits match the last
// drawn frame.
std::vector<DrawItem> collectDrawItems(World& w, glm::vec2 screenSize);

}  // namespace ui
}  // namespace eng
