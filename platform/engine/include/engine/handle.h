#pragma once
// Handles to scene objects and components.
//
// A handle is a slot index plus a generation. Once its target is destroyed the
// slot's generation moves on, so the handle reads as none instead of dangling.
// Keep handles, never raw pointers, in fields that outlive the current call.
#include <cstdint>
#include <functional>

namespace eng {

class GameObject;
class Component;

struct SlotId {
  std::uint32_t index = 0;
  std::uint32_t gen = 0;  // 0 is never a live generation
  bool operator==(const SlotId&) const = default;
  explicit operator bool() const { return gen != 0; }
};

namespace detail {
GameObject* resolveObject(SlotId id);
Component* resolveComponent(SlotId id);
SlotId idOf(const GameObject* o);
SlotId idOf(const Component* c);
}  // namespace detail

// Reference to a scene object.
class ObjRef {
 public:
  ObjRef() = default;
  ObjRef(std::nullptr_t) {}
  ObjRef(const GameObject* o) : id_(o ? detail::idOf(o) : SlotId{}) {}
  GameObject* get() const { return id_ ? detail::resolveObject(id_) : nullptr; }
  GameObject* operator->() const { return get(); }
  GameObject& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const ObjRef& o) const { return id_ == o.id_; }
  bool operator==(const GameObject* o) const { return get() == o; }
  SlotId id() const { return id_; }

 private:
  SlotId id_;
};

// Reference to a component of type T (or a type derived from it).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const T* c) : id_(c ? detail::idOf(static_cast<const Component*>(c)) : SlotId{}) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : id_(o.id()) {}

  T* get() const {
    if (!id_) return nullptr;
    Component* c = detail::resolveComponent(id_);
    return c ? static_cast<T*>(c) : nullptr;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return id_ == o.id_; }
  bool operator==(const T* o) const { return get() == o; }
  SlotId id() const { return id_; }
  // Only for the scene loader and the registry: the caller has checked the type.
  static Ref fromId(SlotId id) {
    Ref r;
    r.id_ = id;
    return r;
  }

 private:
  SlotId id_;
};

}  // namespace eng
