/*
 * Finds components by C++ type with dynamic_cast, so asking for a base class such as Collider also
 * returns components derived from it.
 */
#pragma once
// Template members of GameObject (included at the end of object.h).
#include <functional>

#include "engine/component.h"
#include "engine/registry_core.h"

namespace eng {

template <class T>
T* GameObject::addComponent() {
  // static_cast makes no runtime check, so the type info must yield a T or a class derived from
  // it.
  return static_cast<T*>(addComponent(typeInfoOf<T>()));
}

template <class T>
T* GameObject::getComponent() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  collect(
      [&](Component* c) {
        // Overwritten at each visit, so the walk must end at the first match; the next component
        // of another type would reset it to null.
        found = dynamic_cast<T*>(c);
        return found == nullptr;
      },
      includeInactive);
  return found;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  collect(
      [&](Component* c) {
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return true;
      },
      includeInactive);
  return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
  // No active or enabled state is tested here, so a component on an inactive ancestor is returned
  // too.
  for (const GameObject* o = this; o; o = o->parent())
    if (T* t = o->getComponent<T>()) return t;
  return nullptr;
}

}  // namespace eng
