#pragma once
// Value types shared by the interface widgets.
//
// Coordinates: canvas units and screen pixels both have their origin at the
// bottom-left corner with y pointing up. A front end whose window origin is
// top-left flips y once (y' = screenHeight - y) for drawing and for pointer
// input.
#include <cstdint>

#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>

namespace eng {

// An axis-aligned rectangle; min is the bottom-left corner.
struct Rect {
  glm::vec2 min{0.f};
  glm::vec2 max{0.f};

  static Rect fromMinSize(glm::vec2 min, glm::vec2 size) { return {min, min + size}; }
  glm::vec2 size() const { return max - min; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  bool empty() const { return max.x <= min.x || max.y <= min.y; }
  // Edges included, so a point on the border of two touching rectangles hits both.
  bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  bool operator==(const Rect&) const = default;
};

// Where content sits inside a rectangle: text in its label, children in a
// layout group.
enum class Alignment : std::uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};
// (0 left .. 1 right, 0 bottom .. 1 top)
glm::vec2 alignmentFraction(Alignment a);

// How an image's fill amount cuts it: from one edge (fillOrigin 0 = left or
// bottom, 1 = right or top) or as a sweep around its centre (fillOrigin
// 0 bottom, 1 right, 2 top, 3 left; clockwise or not).
enum class FillMethod : std::uint8_t { Horizontal, Vertical, Radial360 };

// Screen-space canvases cover the screen, scaled from their reference
// resolution; world-space canvases are flat rectangles placed in the scene.
enum class RenderMode : std::uint8_t { ScreenSpace, WorldSpace };

// Scene files name these enumerators ("MiddleCenter", "Radial360",
// "WorldSpace"); a number is accepted as the enumerator's position.
class LoadContext;
class SaveContext;
template <class F, class V>
struct Codec;
#define ISLE_UI_ENUM_CODEC(E)                                              \
  template <>                                                              \
  struct Codec<E, void> {                                                  \
    static void read(const nlohmann::ordered_json& j, E& v, LoadContext*); \
    static nlohmann::ordered_json write(const E& v, SaveContext*);         \
  };
ISLE_UI_ENUM_CODEC(Alignment)
ISLE_UI_ENUM_CODEC(FillMethod)
ISLE_UI_ENUM_CODEC(RenderMode)
#undef ISLE_UI_ENUM_CODEC

}  // namespace eng
