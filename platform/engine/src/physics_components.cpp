// Collision volumes and rigid bodies: the components scenes author. They
// join the world's Physics while live and leave it when disabled.
#include <algorithm>
#include <cmath>

#include "engine/object.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/terrain.h"

namespace eng {
namespace {
// Joining needs a Physics and takes a reference; the other paths use the pointer form below and do
// nothing when the world has none.
Physics& physicsOf(const Component& c) { return c.gameObject().world().service<Physics>(); }
Physics* existingPhysicsOf(const Component& c) { return c.gameObject().world().findService<Physics>(); }
float maxOf(float a, float b) { return std::max(std::abs(a), std::abs(b)); }
}  // namespace

// ---- Collider -----------------------------------------------------------------
void Collider::OnEnable() { physicsOf(*this).addVolume(*this); }

void Collider::OnDisable() {
  if (Physics* p = existingPhysicsOf(*this)) p->removeVolume(*this);
}

void Collider::OnDestroy() {
  if (Physics* p = existingPhysicsOf(*this)) p->removeVolume(*this);
}

// Absolute scale goes in, so a mirrored object gets the same size as an unmirrored one.
VolumeShape Collider::shape() const { return shapeFor(glm::abs(transform().lossyScale())); }

void Collider::shapeChanged() {
  // A negative index means no registered volume, so there is nothing to refresh.
  if (volume_ < 0) return;
  if (Physics* p = existingPhysicsOf(*this)) p->volumeChanged(*this);
}

void Collider::setTrigger(bool on) {
  if (isTrigger == on) return;
  isTrigger = on;
  shapeChanged();
}

void Collider::setCenter(const glm::vec3& c) {
  if (center == c) return;
  center = c;
  shapeChanged();
}

// The walk begins at the collider's own object, so the nearest active and enabled body wins and
// disabled ones are passed over. Terrain is never attached to a body. The answer is worked out
// afresh on each call.
Rigidbody* Collider::attachedRigidbody() const {
  if (dynamic_cast<const TerrainCollider*>(this)) return nullptr;
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    for (const auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->isActiveAndEnabled()) return rb;
  return nullptr;
}

glm::vec3 Collider::worldCenter() const { return transform().transformPoint(center); }

// ---- shapes -------------------------------------------------------------------
VolumeShape SphereCollider::shapeFor(const glm::vec3& s) const {
  VolumeShape v;
  v.kind = VolumeShape::Kind::Sphere;
  // A sphere cannot stretch, so the largest axis decides: radius 0.5 under scale (1, 2, 3) becomes
  // 1.5.
  v.radius = radius * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
  return v;
}

void SphereCollider::setRadius(float r) {
  radius = r;
  shapeChanged();
}

VolumeShape CapsuleCollider::shapeFor(const glm::vec3& s) const {
  VolumeShape v;
  v.kind = VolumeShape::Kind::Capsule;
  // Clamped because it indexes the scale vector below.
  v.direction = std::clamp(direction, 0, 2);
  const float along = std::abs(s[v.direction]);
  // The radius follows the larger of the two axes across the capsule. With direction 1, radius
  // 0.5, height 2 and scale (2, 3, 1), the result is radius 1 and height 6.
  const float across = v.direction == 0 ? maxOf(s.y, s.z) : v.direction == 1 ? maxOf(s.x, s.z) : maxOf(s.x, s.y);
  v.radius = radius * across;
  v.height = height * along;
  return v;
}

void CapsuleCollider::setRadius(float r) {
  radius = r;
  shapeChanged();
}

void CapsuleCollider::setHeight(float h) {
  height = h;
  shapeChanged();
}

VolumeShape BoxCollider::shapeFor(const glm::vec3& s) const {
  VolumeShape v;
  v.kind = VolumeShape::Kind::Box;
  // The absolute value also turns a negative authored size into a usable extent.
  v.size = glm::abs(size * s);
  return v;
}

void BoxCollider::setSize(const glm::vec3& s) {
  size = s;
  shapeChanged();
}

// An explicitly assigned terrain wins over one on the same object; null when there is neither.
Terrain* TerrainCollider::terrainUsed() const {
  if (Terrain* t = terrain.get()) return t;
  return gameObject().getComponent<Terrain>();
}

VolumeShape TerrainCollider::shapeFor(const glm::vec3&) const {
  VolumeShape v;
  v.kind = VolumeShape::Kind::Terrain;
  v.terrain = terrainUsed();
  // Carried along so that descriptions of one terrain differ once its data's revision does. The
  // scale is not used here.
  v.revision = v.terrain ? v.terrain->data().revision : 0;
  return v;
}

// ---- Rigidbody ----------------------------------------------------------------
void Rigidbody::OnEnable() { physicsOf(*this).addBody(*this); }

void Rigidbody::OnDisable() {
  if (Physics* p = existingPhysicsOf(*this)) p->removeBody(*this);
}

void Rigidbody::OnDestroy() {
  // Does nothing after OnDisable has removed the body, since removeBody returns at once when body_
  // is negative.
  if (Physics* p = existingPhysicsOf(*this)) p->removeBody(*this);
}

void Rigidbody::setUseGravity(bool on) {
  useGravity = on;
  // Without a live body this changes nothing further; addBody applies the stored fields when the
  // body joins.
  if (Physics* p = existingPhysicsOf(*this)) p->bodyChanged(*this);
}

void Rigidbody::setKinematic(bool on) {
  isKinematic = on;
  if (Physics* p = existingPhysicsOf(*this)) p->bodyChanged(*this);
}

void Rigidbody::setMass(float m) {
  mass = m;
  if (Physics* p = existingPhysicsOf(*this)) p->bodyChanged(*this);
}

// Only accumulates: syncBody applies the sums to a dynamic body and then clears them, and for a
// kinematic body it just clears them. With mass 2, a VelocityChange of 3 stores an impulse of 6,
// which the body's mass divides back to 3.
void Rigidbody::addForce(const glm::vec3& f, ForceMode mode) {
  // The same floor as in rebuildBody, so the mass cancels out exactly for tiny or zero masses too.
  const float m = std::max(mass, 1e-4f);
  switch (mode) {
    case ForceMode::Force: force_ += f; break;
    case ForceMode::Acceleration: force_ += f * m; break;
    case ForceMode::Impulse: impulse_ += f; break;
    case ForceMode::VelocityChange: impulse_ += f * m; break;
  }
}

void Rigidbody::addTorque(const glm::vec3& t, ForceMode mode) {
  // Torques given without regard to mass are scaled by it; the body's
  // inertia still shapes the spin.
  const float m = std::max(mass, 1e-4f);
  switch (mode) {
    case ForceMode::Force: torque_ += t; break;
    case ForceMode::Acceleration: torque_ += t * m; break;
    case ForceMode::Impulse: torqueImpulse_ += t; break;
    case ForceMode::VelocityChange: torqueImpulse_ += t * m; break;
  }
}

// Held until the body is next synced, and velocity() returns this value meanwhile. syncBody sets
// it before applying impulses, so those gathered in the same interval add to it whatever the call
// order.
void Rigidbody::setVelocity(const glm::vec3& v) {
  velocity_ = v;
  velocitySet_ = true;
}

void Rigidbody::setAngularVelocity(const glm::vec3& w) {
  angularVelocity_ = w;
  // Unlike the linear velocity, this is not taken by addBody; it stays pending until the first
  // syncBody.
  angularVelocitySet_ = true;
}

// ---- registration -------------------------------------------------------------
// Fields of the base come first in every volume type.
ISLE_COMPONENT(Collider, Component) {
  t.field("isTrigger", &Collider::isTrigger);
  t.field("center", &Collider::center);
}

ISLE_COMPONENT(SphereCollider, Collider) { t.field("radius", &SphereCollider::radius); }

ISLE_COMPONENT(CapsuleCollider, Collider) {
  t.field("radius", &CapsuleCollider::radius);
  t.field("height", &CapsuleCollider::height);
  // Values outside 0 to 2 may be stored; shapeFor clamps them on use.
  t.field("direction", &CapsuleCollider::direction);
}

ISLE_COMPONENT(BoxCollider, Collider) { t.field("size", &BoxCollider::size); }

ISLE_COMPONENT(TerrainCollider, Collider) { t.field("terrain", &TerrainCollider::terrain); }

ISLE_COMPONENT(Rigidbody, Component) {
  t.field("mass", &Rigidbody::mass);
  t.field("drag", &Rigidbody::drag);
  t.field("angularDrag", &Rigidbody::angularDrag);
  // Read from the component by limitSpin each time, so a change needs no rebuild of the body.
  t.field("maxAngularVelocity", &Rigidbody::maxAngularVelocity);
  t.field("useGravity", &Rigidbody::useGravity);
  t.field("isKinematic", &Rigidbody::isKinematic);
  t.op("WakeUp", &Rigidbody::wakeUp);
}

}  // namespace eng
