#pragma once
// The transform every scene object carries: local position, rotation and
// scale relative to the parent; world values are derived on demand.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace eng {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  GameObject& gameObject() const { return owner_; }

  glm::vec3 localPosition{0.f};
  glm::quat localRotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 localScale{1.f};

  glm::vec3 position() const;
  void setPosition(const glm::vec3& world);
  glm::quat rotation() const;
  void setRotation(const glm::quat& world);
  // Euler angles in degrees, applied in the order z, x, y (as authored scenes expect).
  glm::vec3 eulerAngles() const;
  void setEulerAngles(const glm::vec3& degrees);
  glm::vec3 localEulerAngles() const;
  void setLocalEulerAngles(const glm::vec3& degrees);
  glm::vec3 lossyScale() const;

  glm::vec3 forward() const;  // +z of the object in world space
  glm::vec3 right() const;    // +x
  glm::vec3 up() const;       // +y

  glm::mat4 localMatrix() const;
  glm::mat4 worldMatrix() const;
  glm::vec3 transformPoint(const glm::vec3& local) const;
  glm::vec3 inverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 transformDirection(const glm::vec3& local) const;

  void translate(const glm::vec3& worldDelta) { setPosition(position() + worldDelta); }
  void rotate(const glm::vec3& eulerDegrees);  // local-space rotation
  void lookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0.f, 1.f, 0.f});

 private:
  GameObject& owner_;
};

// Euler helpers shared by transforms, tweens and the scene loader (degrees).
glm::quat quatFromEuler(const glm::vec3& degrees);
glm::vec3 eulerFromQuat(const glm::quat& q);

}  // namespace eng
