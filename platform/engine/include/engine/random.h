#pragma once
// Seedable uniform random numbers shared by the engine and the game.
#include <cstdint>
#include <glm/glm.hpp>

namespace eng::Random {

void seed(std::uint64_t s);
// Integer in [minInclusive, maxExclusive); returns min when the range is empty.
int range(int minInclusive, int maxExclusive);
// Float in [min, max].
float range(float min, float max);
// Float in [0, 1].
float value();
glm::vec3 insideUnitSphere();
glm::vec2 insideUnitCircle();
glm::vec3 onUnitSphere();

}  // namespace eng::Random
