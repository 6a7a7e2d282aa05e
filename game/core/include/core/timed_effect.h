#pragma once
// Effect copies that play and go: a splash, a hit mark, a decal, a power-up
// glow. The copy is made from its template and destroyed after a given
// time, whatever the template does itself, so effects never pile up.
//
//   game::spawnEffect(world, hitEffectPrefab, at, 3.f);                  // unrotated, at the root
//   game::spawnEffect(world, glowPrefab, at, 2.f, rotation, &gameObject());  // riding with an object
//
// Keep the returned object only for the current call: it is gone after
// `seconds`.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace eng {
class GameObject;
class Template;
class World;
}  // namespace eng

namespace game {

// A copy of `prefab` at the world position `at` (under `parent` when
// given), destroyed `seconds` later. None without a template.
eng::GameObject* spawnEffect(eng::World& world, const eng::Template* prefab, const glm::vec3& at, float seconds,
                             const glm::quat& rotation = glm::quat(1.f, 0.f, 0.f, 0.f),
                             eng::GameObject* parent = nullptr);

}  // namespace game
