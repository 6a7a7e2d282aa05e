#pragma once
// The one instance of a component type in a world: the sound manager, the
// mission system, the SDK object, the player's inventory. The world keeps
// the slot (one per type and tag), so a handle from an earlier world never
// answers in a later one, and a destroyed instance reads as none.
//
//   AudioManager* AudioManager::instance() { return eng::WorldInstance<AudioManager>::get(); }
//   void AudioManager::Awake() {
//     if (!eng::WorldInstance<AudioManager>::claim(*this)) return;  // a second one: the first stays
//   }
//   void AudioManager::OnDestroy() { eng::WorldInstance<AudioManager>::release(*this); }
//
// claim keeps the first instance (a later one is refused while the first
// lives); set makes the caller the instance whatever held the slot. The
// slot never outlives its world; release on destroy is still worth calling
// so the slot does not wait for the handle to go stale.
//
// Tag tells two slots of one type apart (the player's InventorySystem among
// all inventories): WorldInstance<InventorySystem, struct PlayerInventory>.
// Like every handle, the slot answers in the current world only.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "engine/world.h"

namespace eng {

template <class T, class Tag = T>
class WorldInstance {
 public:
  // The instance of the current world; none without a world or an instance.
  static T* get() {
    World* w = World::current();
    if (!w) return nullptr;
    const Slot* s = w->template findService<Slot>();
    return s ? s->ref.get() : nullptr;
  }

  // Makes `c` the instance of its world unless another live one holds the
  // slot. True when `c` is the instance afterwards.
  static bool claim(T& c) {
    Slot& s = slotOf(c.gameObject().world());
    if (T* held = s.ref.get(); held && held != &c) return false;
    s.ref = &c;
    return true;
  }

  // Makes `c` the instance of its world, replacing any other.
  static void set(T& c) { slotOf(c.gameObject().world()).ref = &c; }

  // Empties the slot of the current world.
  static void clear() {
    if (World* w = World::current())
      if (Slot* s = w->template findService<Slot>()) s->ref = nullptr;
  }

  // Empties the slot when `c` holds it (a component going away).
  static void release(T& c) {
    Slot* s = c.gameObject().world().template findService<Slot>();
    if (s && s->ref.get() == &c) s->ref = nullptr;
  }

 private:
  struct Slot : WorldService {
    explicit Slot(World&) {}
    Ref<T> ref;
  };
  static Slot& slotOf(World& w) { return w.template service<Slot>(); }
};

}  // namespace eng
