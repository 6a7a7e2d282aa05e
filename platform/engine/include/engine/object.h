#pragma once
// Scene objects: name, tag, layer, active flag, parent and ordered children,
// a transform and ordered components. Created and owned by the World.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.h"
#include "engine/transform.h"

namespace eng {

class World;
class Component;
struct TypeInfo;

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  SlotId id() const { return id_; }
  World& world() const { return world_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Switching off disables every component below (disabled hook) and stops
  // their timed routines; switching on enables them again, creating objects
  // that were never active before.
  void setActive(bool on);
  bool compareTag(std::string_view t) const { return tag == t; }

  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  GameObject* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  // keepWorldPose keeps the world position, rotation and scale; otherwise the
  // local values stay and the world pose follows the new parent.
  void setParent(GameObject* newParent, bool keepWorldPose = true);
  void setSiblingIndex(std::size_t index);
  std::size_t siblingIndex() const;
  // Child by relative path "A/B/C" (inactive ones included); none if missing.
  GameObject* findChild(std::string_view path) const;
  // "/Root/Child/Leaf"
  std::string path() const;
  bool isChildOf(const GameObject* ancestor) const;

  // Marks a root object to stay when the scene is replaced.
  void dontDestroyOnLoad();
  bool survivesSceneLoad() const { return persistent_; }
  bool destroyed() const { return destroyPending_; }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Whether some component here takes trigger reports; kept as components
  // come and go, so the physics step can pass over the many objects whose
  // reports nobody takes without walking their components.
  bool takesTriggerReports() const { return triggerTakers_ > 0; }

  template <class T>
  T* addComponent();
  Component* addComponent(const TypeInfo& type);

  template <class T>
  T* getComponent() const;
  template <class T>
  std::vector<T*> getComponents() const;
  // Self first, then children depth-first in order.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  // Self first, then each ancestor.
  template <class T>
  T* getComponentInParent() const;

 private:
  friend class World;
  GameObject(World& w, SlotId id);
  void collect(const std::function<bool(Component*)>& visit, bool includeInactive) const;

  World& world_;
  SlotId id_;
  Transform transform_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool created_ = false;
  bool persistent_ = false;
  bool destroyPending_ = false;
  bool loading_ = false;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  int triggerTakers_ = 0;  // components with the trigger hook
};

}  // namespace eng

#include "engine/object_impl.h"
