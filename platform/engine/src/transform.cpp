/*
 * Computes world-space position, rotation and scale from local values by walking up the parent
 * chain. Only the local values are stored, so each world query recomputes the chain and sees a
 * parent's change at once. World setters undo the parent's part and write the local value. Euler
 * angles are in degrees and pass through one pair of conversion functions, which must stay inverse
 * to each other.
 */
#include "engine/transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "engine/object.h"

namespace eng {
namespace {
const Transform* parentOf(const Transform& t) {
  GameObject* p = t.gameObject().parent();
  return p ? &p->transform() : nullptr;
}
float wrap360(float a) {
  a = std::fmod(a, 360.f);
  // fmod keeps the sign, so -30 arrives here as -30 and becomes 330.
  if (a < 0) a += 360.f;
  // Keeps tiny negative rounding errors from showing as nearly a full turn: -0.0001 becomes
  // 359.9999 and then 0.
  if (a >= 359.9995f) a = 0.f;
  return a;
}
}  // namespace

glm::quat quatFromEuler(const glm::vec3& d) {
  const glm::vec3 r = glm::radians(d);
  const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  // The rightmost factor acts first: z, then x, then y. eulerFromQuat() depends on this order.
  return qy * qx * qz;
}

glm::vec3 eulerFromQuat(const glm::quat& qIn) {
  // Inverse of quatFromEuler (rotation order z, then x, then y).
  const glm::quat q = glm::normalize(qIn);
  const glm::mat3 m = glm::mat3_cast(q);
  // m = Ry * Rx * Rz; m[col][row]
  const float sx = -m[2][1];
  float x, y, z;
  // Near x = 90 or -90 degrees, y and z turn about the same axis and can't be told apart. The
  // other branch sets z to 0 and gives the whole turn to y.
  if (std::abs(sx) < 0.99999f) {
    x = std::asin(sx);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.f;
  }
  return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

glm::mat4 Transform::localMatrix() const {
  // A point is scaled first, then rotated, then moved.
  glm::mat4 m = glm::translate(glm::mat4(1.f), localPosition) * glm::mat4_cast(localRotation);
  return glm::scale(m, localScale);
}

glm::mat4 Transform::worldMatrix() const {
  const Transform* p = parentOf(*this);
  return p ? p->worldMatrix() * localMatrix() : localMatrix();
}

glm::vec3 Transform::position() const {
  const Transform* p = parentOf(*this);
  // Uses the parent's matrix, since an object's own rotation and scale don't move its origin.
  return p ? glm::vec3(p->worldMatrix() * glm::vec4(localPosition, 1.f)) : localPosition;
}

void Transform::setPosition(const glm::vec3& world) {
  const Transform* p = parentOf(*this);
  // Needs a parent matrix that can be inverted, so no scale of 0 above this object.
  localPosition = p ? glm::vec3(glm::inverse(p->worldMatrix()) * glm::vec4(world, 1.f)) : world;
}

glm::quat Transform::rotation() const {
  const Transform* p = parentOf(*this);
  return p ? p->rotation() * localRotation : localRotation;
}

void Transform::setRotation(const glm::quat& world) {
  const Transform* p = parentOf(*this);
  // Chosen so that the parent's rotation times the local one gives world again. Normalizing stops
  // rounding errors from building up.
  localRotation = glm::normalize(p ? glm::inverse(p->rotation()) * world : world);
}

glm::vec3 Transform::eulerAngles() const { return eulerFromQuat(rotation()); }
void Transform::setEulerAngles(const glm::vec3& d) { setRotation(quatFromEuler(d)); }
glm::vec3 Transform::localEulerAngles() const { return eulerFromQuat(localRotation); }
void Transform::setLocalEulerAngles(const glm::vec3& d) { localRotation = quatFromEuler(d); }

glm::vec3 Transform::lossyScale() const {
  const Transform* p = parentOf(*this);
  // A plain product per axis, which ignores how rotated children shear under uneven parent scale.
  return p ? p->lossyScale() * localScale : localScale;
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

glm::vec3 Transform::transformPoint(const glm::vec3& local) const {
  return glm::vec3(worldMatrix() * glm::vec4(local, 1.f));
}
glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(glm::inverse(worldMatrix()) * glm::vec4(world, 1.f));
}
glm::vec3 Transform::transformDirection(const glm::vec3& local) const { return rotation() * local; }

void Transform::rotate(const glm::vec3& eulerDegrees) {
  // Multiplying on the right turns the object about its own axes, not the parent's.
  localRotation = glm::normalize(localRotation * quatFromEuler(eulerDegrees));
}

void Transform::lookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  glm::vec3 dir = target - position();
  // A target at the object's own position gives no direction, so the rotation is kept.
  if (glm::dot(dir, dir) < 1e-12f) return;
  dir = glm::normalize(dir);
  glm::vec3 up = worldUp;
  // An up vector almost parallel to the view direction can't fix the roll, so z takes its place.
  // worldUp must not be zero, as it is normalized here.
  if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
  // quatLookAtLH gives +z facing dir.
  setRotation(glm::quatLookAtLH(dir, up));
}

}  // namespace eng
