#pragma once
// Physics: collision volumes, rigid bodies, trigger reports and queries.
//
// Volumes (SphereCollider, CapsuleCollider, BoxCollider, TerrainCollider) take
// part while they are enabled and their object is active in hierarchy. A
// volume belongs to the nearest enabled Rigidbody on its own object or an
// ancestor; without one it is static (it may still be moved by game code).
//
// Each physics step (World frame, phase 1) the Physics service:
//   1. takes over what game code changed since the last step: transforms
//      moved, volume sizes and centres, body settings, forces;
//   2. advances the simulation by the step time;
//   3. writes the pose of every moving dynamic body back to its transform;
//   4. reports trigger enter / stay / exit to the components of both objects.
//
// Transform changes reach queries at the next step (or at syncTransforms());
// the setters of volumes and bodies (setCenter, setRadius, setTrigger, ...)
// apply at once. Writing the public fields directly applies at the next step.
//
// Layers are the objects' layers (0-31); a layer mask has bit (1 << layer)
// set for every layer it selects; -1 selects all.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/world.h"

namespace eng {

class Physics;
class Rigidbody;
class Terrain;

constexpr int kAllLayers = -1;

// Whether a query reports trigger volumes too.
enum class QueryTriggers { Collide, Ignore };

// What a volume is made of, in world units (object scale already applied).
struct VolumeShape {
  enum class Kind : std::uint8_t { Sphere, Capsule, Box, Terrain };
  Kind kind = Kind::Sphere;
  float radius = 0.f;   // sphere, capsule
  float height = 0.f;   // capsule: total length along its axis, caps included
  int direction = 1;    // capsule axis: 0 x, 1 y, 2 z
  glm::vec3 size{0.f};  // box: full edge lengths
  const Terrain* terrain = nullptr;
  std::uint32_t revision = 0;  // terrain grid revision
  bool operator==(const VolumeShape&) const = default;
};

// Base of every collision volume.
class Collider : public Component {
 public:
  // A trigger volume reports overlaps and never blocks bodies.
  bool isTrigger = false;
  // Offset of the volume from its object, in the object's local space.
  glm::vec3 center{0.f};

  void setTrigger(bool on);
  void setCenter(const glm::vec3& c);
  // The body this volume moves with, or none when it is static.
  Rigidbody* attachedRigidbody() const;
  // World position of the volume's centre.
  glm::vec3 worldCenter() const;
  // The volume as described by its fields and its object's world scale.
  VolumeShape shape() const;
  // The same for a given (absolute) scale.
  virtual VolumeShape shapeFor(const glm::vec3& scale) const = 0;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // Tells the physics world at once that shape fields changed.
  void shapeChanged();

 private:
  friend class Physics;
  int volume_ = -1;          // index in the physics world while registered
  std::uint64_t order_ = 0;  // first registration, orders reports and query results
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  void setRadius(float r);
  VolumeShape shapeFor(const glm::vec3& scale) const override;
};

// A capsule along one local axis; `height` is the full length, caps
// included; a height below twice the radius gives a sphere.
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.f;
  int direction = 1;  // 0 x, 1 y, 2 z
  void setRadius(float r);
  void setHeight(float h);
  VolumeShape shapeFor(const glm::vec3& scale) const override;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.f};
  void setSize(const glm::vec3& s);
  VolumeShape shapeFor(const glm::vec3& scale) const override;
};

// The height field of the Terrain on the same object (or `terrain` when
// set). It follows the grid's revision and the object's position; it is
// always static, whatever body its object may have.
class TerrainCollider : public Collider {
 public:
  Ref<Terrain> terrain;
  Terrain* terrainUsed() const;
  VolumeShape shapeFor(const glm::vec3& scale) const override;
};

enum class ForceMode {
  Force,           // newtons, spread over the next step (mass matters)
  Acceleration,    // m/s^2 over the next step (mass ignored)
  Impulse,         // N*s at once (mass matters)
  VelocityChange,  // m/s at once (mass ignored)
};

// A simulated body. Dynamic bodies move under gravity, forces and contacts
// and their transform follows the simulation; kinematic bodies are moved by
// game code only and push dynamic bodies out of their way.
class Rigidbody : public Component {
 public:
  float mass = 1.f;
  float drag = 0.f;           // linear damping per second
  float angularDrag = 0.05f;  // angular damping per second
  // The fastest a dynamic body spins, in radians per second, whatever
  // torques and contacts give it: a body spinning faster turns so far in
  // one step that its corners pass through thin ground between steps.
  float maxAngularVelocity = 7.f;
  bool useGravity = true;
  bool isKinematic = false;

  void setUseGravity(bool on);
  void setKinematic(bool on);
  void setMass(float m);

  // Forces and torques are kept until the next step; a body that is
  // kinematic at that step ignores them.
  void addForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void addTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

  glm::vec3 velocity() const;
  void setVelocity(const glm::vec3& v);
  glm::vec3 angularVelocity() const;  // radians per second, world axes
  void setAngularVelocity(const glm::vec3& w);
  // True when the simulation put the body to rest.
  bool isSleeping() const;
  void wakeUp();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Physics;
  int body_ = -1;
  glm::vec3 force_{0.f}, impulse_{0.f}, torque_{0.f}, torqueImpulse_{0.f};
  glm::vec3 velocity_{0.f}, angularVelocity_{0.f};
  bool velocitySet_ = false, angularVelocitySet_ = false;
};

struct SphereCastHit {
  glm::vec3 point{0.f};  // where the sphere first touches the volume
  glm::vec3 normal{0.f, 1.f, 0.f};
  float distance = 0.f;  // how far the sphere travelled
  Collider* collider = nullptr;
  GameObject* object = nullptr;
  int layer = 0;  // the hit object's layer
};

// The physics world of one World: World::service<Physics>().
class Physics : public WorldService {
 public:
  explicit Physics(World& world);
  ~Physics() override;
  static Physics& get() { return World::get().service<Physics>(); }

  glm::vec3 gravity() const { return gravity_; }
  void setGravity(const glm::vec3& g);

  // Every volume that touches the sphere, each once, in registration order.
  // The second form reuses `out` (cleared first) and returns its size.
  std::vector<Collider*> overlapSphere(const glm::vec3& center, float radius, int layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Collide);
  std::size_t overlapSphere(const glm::vec3& center, float radius, std::vector<Collider*>& out,
                            int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Collide);
  // Moves a sphere straight down from origin by up to maxDistance; the
  // nearest volume it meets on the mask. Volumes the sphere already overlaps
  // at the origin are not reported.
  std::optional<SphereCastHit> sphereCastDown(const glm::vec3& origin, float radius, float maxDistance,
                                              int layerMask = kAllLayers,
                                              QueryTriggers triggers = QueryTriggers::Collide);

  // How far an upright capsule standing at `base` (its lowest point) must
  // move along the ground plane to clear every static solid volume on the
  // mask: zero when nothing is in the way. Only volumes without a body count
  // (walls, doors, props); height fields, triggers, the parts of bodies and
  // the volumes of `ignore` and its children do not. Several walls at once
  // (a corner) give the move that clears them all, as far as a few passes
  // of pushing out find it.
  glm::vec3 clearUpright(const glm::vec3& base, float radius, float height, int layerMask = kAllLayers,
                         const GameObject* ignore = nullptr);

  // Takes over transforms moved by game code now rather than at the next step.
  void syncTransforms();

  std::size_t volumeCount() const;
  std::size_t bodyCount() const;

  // Called by volumes and bodies as they go live and stop.
  void addVolume(Collider& c);
  void removeVolume(Collider& c);
  void volumeChanged(Collider& c);
  void addBody(Rigidbody& b);
  void removeBody(Rigidbody& b);
  void bodyChanged(Rigidbody& b);

  // World hooks.
  void physicsStep(float dt) override;

  struct Impl;
  // The physics of a component's world, if it has one yet.
  static Impl* implOf(const Component& c);

 private:
  World& world_;
  glm::vec3 gravity_{0.f, -9.81f, 0.f};
  std::unique_ptr<Impl> impl_;
};

// Shorthands on the current world's physics.
namespace physics {
inline std::vector<Collider*> overlapSphere(const glm::vec3& center, float radius, int layerMask = kAllLayers,
                                            QueryTriggers triggers = QueryTriggers::Collide) {
  return Physics::get().overlapSphere(center, radius, layerMask, triggers);
}
inline std::optional<SphereCastHit> sphereCastDown(const glm::vec3& origin, float radius, float maxDistance,
                                                   int layerMask = kAllLayers,
                                                   QueryTriggers triggers = QueryTriggers::Collide) {
  return Physics::get().sphereCastDown(origin, radius, maxDistance, layerMask, triggers);
}
inline glm::vec3 clearUpright(const glm::vec3& base, float radius, float height, int layerMask = kAllLayers,
                              const GameObject* ignore = nullptr) {
  return Physics::get().clearUpright(base, radius, height, layerMask, ignore);
}
}  // namespace physics

}  // namespace eng
