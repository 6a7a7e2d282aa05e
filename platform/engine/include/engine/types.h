/*
 * An RGBA float colour, opaque white by default, and helpers that step a number or a point towards
 * a target by at most maxDelta.
 */
#pragma once
// Small value types shared by the engine and the game.
#include <glm/glm.hpp>

namespace eng {

struct Color {
  float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
  bool operator==(const Color&) const = default;
  static constexpr Color white() { return {1.f, 1.f, 1.f, 1.f}; }
  static constexpr Color black() { return {0.f, 0.f, 0.f, 1.f}; }
  static constexpr Color clear() { return {0.f, 0.f, 0.f, 0.f}; }
  Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
};

inline float moveTowards(float current, float target, float maxDelta) {
  // With maxDelta 3, 2 towards 10 gives 5, and 9 towards 10 gives exactly 10.
  if (target - current > maxDelta) return current + maxDelta;
  if (current - target > maxDelta) return current - maxDelta;
  return target;
}

inline glm::vec3 moveTowards(const glm::vec3& current, const glm::vec3& target, float maxDelta) {
  glm::vec3 d = target - current;
  float len = glm::length(d);
  // The zero test matters when maxDelta is negative: it keeps the division below from being 0/0.
  if (len <= maxDelta || len == 0.f) return target;
  return current + d / len * maxDelta;
}

}  // namespace eng
