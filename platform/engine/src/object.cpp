/*
 * Answers hierarchy questions by walking parent_ and children_ directly, while activity, parent,
 * sibling order and new components go through the World. Roots have no parent, so their siblings
 * are the world's root list. None of the walks here changes the hierarchy.
 */
#include "engine/object.h"

#include "engine/component.h"
#include "engine/log.h"
#include "engine/world.h"

namespace eng {

GameObject::GameObject(World& w, SlotId id) : world_(w), id_(id), transform_(*this) {}
GameObject::~GameObject() = default;

void GameObject::setActive(bool on) { world_.setObjectActive(*this, on); }

void GameObject::setParent(GameObject* newParent, bool keepWorldPose) {
  world_.reparent(*this, newParent, keepWorldPose);
}

void GameObject::setSiblingIndex(std::size_t index) { world_.setSiblingIndex(*this, index); }

std::size_t GameObject::siblingIndex() const {
  const auto& sib = parent_ ? parent_->children_ : world_.roots();
  for (std::size_t i = 0; i < sib.size(); ++i)
    if (sib[i] == this) return i;
  return 0;
}

// Walks one segment at a time from this object. Empty segments are skipped, so "/a//b" means the
// same as "a/b", and an empty path gives this object.
GameObject* GameObject::findChild(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      cur = cur->parent_;
      if (!cur) return nullptr;
      continue;
    }
    const GameObject* next = nullptr;
    for (const GameObject* c : cur->children_)
      if (c->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<GameObject*>(cur);
}

std::string GameObject::path() const {
  std::string p = "/" + name;
  // Prepends each ancestor: "/c" becomes "/b/c", then "/a/b/c" at the root.
  for (const GameObject* o = parent_; o; o = o->parent_) p = "/" + o->name + p;
  return p;
}

bool GameObject::isChildOf(const GameObject* ancestor) const {
  // Starts at the object itself, so it counts as its own child; a null ancestor gives false.
  for (const GameObject* o = this; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

void GameObject::dontDestroyOnLoad() {
  if (parent_) {
    log::warn("dontDestroyOnLoad only works for root objects; '{}' has a parent", path());
    return;
  }
  persistent_ = true;
}

Component* GameObject::addComponent(const TypeInfo& type) {
  if (!type.create) {
    log::error("Cannot add component '{}' to '{}': the type is abstract", type.name, path());
    return nullptr;
  }
  std::unique_ptr<Component> c = type.create();
  // Set before the hand-over, so the world receives a component that already knows its type.
  c->type_ = &type;
  Component* raw = c.get();
  world_.attachComponent(*this, std::move(c));
  return raw;
}

void GameObject::collect(const std::function<bool(Component*)>& visit, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  for (const auto& c : components_)
    if (!visit(c.get())) return;
  for (const GameObject* ch : children_) {
    // A false from visit ends only the call that sees it. The flag carries the stop up through
    // each level, so siblings and their subtrees are skipped too.
    bool stop = false;
    ch->collect(
        [&](Component* c) {
          if (!visit(c)) {
            stop = true;
            return false;
          }
          return true;
        },
        includeInactive);
    if (stop) return;
  }
}

}  // namespace eng
