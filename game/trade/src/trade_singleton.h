#pragma once
// The one instance of a trade panel per world (the static panels' instance).
// Kept by the world rather than in a static, so a handle from an earlier
// world can never resolve in a later one.
#include "engine/handle.h"
#include "engine/world.h"

namespace game::detail {

template <class T>
class TradeSingleton : public eng::WorldService {
 public:
  explicit TradeSingleton(eng::World&) {}
  eng::Ref<T> ref;
};

// The registered instance of the current world, or none.
template <class T>
T* tradeInstance() {
  eng::World* w = eng::World::current();
  if (!w) return nullptr;
  auto* s = w->findService<TradeSingleton<T>>();
  return s ? s->ref.get() : nullptr;
}

// Registers c unless the world already has a live instance (the first one wins).
template <class T>
void registerTradeInstance(T& c) {
  eng::Ref<T>& slot = c.gameObject().world().template service<TradeSingleton<T>>().ref;
  if (!slot) slot = &c;
}

template <class T>
void unregisterTradeInstance(T& c) {
  eng::World* w = eng::World::current();
  if (!w) return;
  if (auto* s = w->findService<TradeSingleton<T>>(); s && s->ref.get() == &c) s->ref = nullptr;
}

}  // namespace game::detail
