#pragma once
// The one instance of a component type per world (BiomeManager.instance, the
// fade screen). Kept by the world rather than in a static, so a handle from
// an earlier world can never resolve in a later one.
#include "engine/handle.h"
#include "engine/world.h"

namespace game::detail {

template <class T>
class WorldSingleton : public eng::WorldService {
 public:
  explicit WorldSingleton(eng::World&) {}
  eng::Ref<T> ref;
};

// The registered instance of the current world, or none.
template <class T>
T* singletonOf() {
  eng::World* w = eng::World::current();
  if (!w) return nullptr;
  auto* s = w->findService<WorldSingleton<T>>();
  return s ? s->ref.get() : nullptr;
}

template <class T>
eng::Ref<T>& singletonSlot(eng::World& w) {
  return w.service<WorldSingleton<T>>().ref;
}

}  // namespace game::detail
