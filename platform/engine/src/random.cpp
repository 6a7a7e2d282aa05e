/*
 * Draws pseudo-random numbers and points from one shared generator with a fixed starting seed, so
 * the same calls in the same order repeat until seed() changes it.
 */
#include "engine/random.h"

#include <cmath>
#include <random>

namespace eng::Random {
namespace {
std::mt19937_64& engine() {
  static std::mt19937_64 e{1};
  return e;
}
}  // namespace

void seed(std::uint64_t s) { engine().seed(s); }

int range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // The distribution includes both its ends, hence the minus one: range(0, 3) yields 0, 1 or 2.
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(engine());
}

float range(float min, float max) {
  if (max < min) std::swap(min, max);
  // Inclusive of both ends, like the engine's float range.
  const double u = static_cast<double>(engine()()) / static_cast<double>(std::mt19937_64::max());
  return static_cast<float>(min + (max - min) * u);
}

float value() { return range(0.f, 1.f); }

glm::vec3 insideUnitSphere() {
  for (;;) {
    glm::vec3 p(range(-1.f, 1.f), range(-1.f, 1.f), range(-1.f, 1.f));
    if (glm::dot(p, p) <= 1.f) return p;
  }
}

glm::vec2 insideUnitCircle() {
  for (;;) {
    glm::vec2 p(range(-1.f, 1.f), range(-1.f, 1.f));
    if (glm::dot(p, p) <= 1.f) return p;
  }
}

glm::vec3 onUnitSphere() {
  for (;;) {
    glm::vec3 p = insideUnitSphere();
    float l = glm::length(p);
    // A point almost at the centre is drawn again, since its length is too small to divide by
    // reliably.
    if (l > 1e-4f) return p / l;
  }
}

}  // namespace eng::Random
