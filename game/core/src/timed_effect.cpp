/*
 * Places a copy of a template in the world and schedules its removal after the given seconds;
 * without a template it returns null.
 */
#include "core/timed_effect.h"

#include "engine/resources.h"
#include "engine/world.h"

namespace game {

eng::GameObject* spawnEffect(eng::World& world, const eng::Template* prefab, const glm::vec3& at, float seconds,
                             const glm::quat& rotation, eng::GameObject* parent) {
  if (!prefab) return nullptr;
  eng::GameObject* fx = world.instantiate(*prefab, at, rotation, parent);
  if (fx) world.destroy(fx, seconds);
  return fx;
}

}  // namespace game
