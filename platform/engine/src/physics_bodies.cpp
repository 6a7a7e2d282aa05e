// Bodies: a Bullet rigid body per Rigidbody, carrying the compound of
// its solid volumes; settings and moves by game code are taken over at each
// step, and the simulated pose of a dynamic body is written back.
#include <algorithm>
#include <cmath>

#include "physics_impl.h"

namespace eng {
using namespace physics_detail;
using Impl = Physics::Impl;

// ---- the body records ---------------------------------------------------------
void Physics::Impl::applyBodySettings(Body& b) {
  Rigidbody& rb = *b.rb;
  b.kinematic = rb.isKinematic;
  b.gravity = rb.useGravity;
  b.mass = rb.mass;
  b.drag = rb.drag;
  b.angularDrag = rb.angularDrag;
  rebuildBody(b);
}

void Physics::Impl::rebuildBody(Body& b) {
  btRigidBody& body = *b.body;
  if (b.inWorld) {
    world.removeRigidBody(&body);
    b.inWorld = false;
  }
  const bool empty = b.children.empty();
  if (!empty) b.compound->recalculateLocalAabb();
  body.setCollisionShape(empty ? static_cast<btCollisionShape*>(b.placeholder.get()) : b.compound.get());
  int flags =
      body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                   btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (empty) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  const float mass = b.kinematic ? 0.f : std::max(b.mass, 1e-4f);
  btVector3 inertia(0, 0, 0);
  if (mass > 0) {
    if (empty)
      b.placeholder->calculateLocalInertia(mass, inertia);
    else
      b.compound->calculateLocalInertia(mass, inertia);
  }
  b.thin = b.reach = 0.f;
  if (!empty) {
    btVector3 lo, hi;
    b.compound->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 half = (hi - lo) * btScalar(0.5);
    b.thin = std::min({half.x(), half.y(), half.z()});
    b.reach = half.length();
  }
  body.setMassProps(mass, inertia);
  body.updateInertiaTensor();
  // Drag d slows a body as dv/dt = -d v: Bullet takes the share of speed
  // lost per second.
  body.setDamping(1.f - std::exp(-std::max(b.drag, 0.f)), 1.f - std::exp(-std::max(b.angularDrag, 0.f)));
  if (b.kinematic) {
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  }
  // Awake now; a body left still (a kinematic one too) falls asleep after a
  // while, and a move by game code or by a parent wakes it (syncBody).
  body.forceActivationState(ACTIVE_TAG);
  body.setDeactivationTime(0);
  world.addRigidBody(&body, b.kinematic ? kGroupKinematic : kGroupDynamic, b.kinematic ? kMaskKinematic : kMaskDynamic);
  b.inWorld = true;
  if (b.gravity) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(world.getGravity());
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
}

void Physics::Impl::syncBody(Body& b) {
  Rigidbody& rb = *b.rb;
  if (rb.isKinematic != b.kinematic || rb.useGravity != b.gravity || rb.mass != b.mass || rb.drag != b.drag ||
      rb.angularDrag != b.angularDrag)
    applyBodySettings(b);
  btRigidBody& body = *b.body;
  // The common case: nothing up the chain moved, so neither did the body,
  // and its world pose need not be worked out.
  if (!chainUnchanged(rb.gameObject(), b.chain)) {
    const Transform& t = rb.transform();
    const glm::vec3 pos = t.position();
    const glm::quat rot = t.rotation();
    if (pos != b.lastPos || rot != b.lastRot) {
      btTransform xf(bt(glm::normalize(rot)), bt(pos));
      body.setWorldTransform(xf);
      // A kinematic body keeps its previous pose as the start of the move,
      // so the simulation sees its speed; a dynamic one is placed outright.
      if (!b.kinematic) body.setInterpolationWorldTransform(xf);
      world.updateSingleAabb(&body);
      // Wakes a sleeping body, dynamic or kinematic, whoever moved it.
      body.activate(true);
      b.lastPos = pos;
      b.lastRot = rot;
    }
    recordChain(rb.gameObject(), b.chain);
  }
  const bool pending = rb.velocitySet_ || rb.angularVelocitySet_ || rb.force_ != glm::vec3(0.f) ||
                       rb.impulse_ != glm::vec3(0.f) || rb.torque_ != glm::vec3(0.f) ||
                       rb.torqueImpulse_ != glm::vec3(0.f);
  if (pending && !b.kinematic) {
    if (rb.velocitySet_) body.setLinearVelocity(bt(rb.velocity_));
    if (rb.angularVelocitySet_) body.setAngularVelocity(bt(rb.angularVelocity_));
    body.applyCentralImpulse(bt(rb.impulse_));
    body.applyTorqueImpulse(bt(rb.torqueImpulse_));
    body.applyCentralForce(bt(rb.force_));
    body.applyTorque(bt(rb.torque_));
    body.activate(true);
  }
  rb.velocitySet_ = rb.angularVelocitySet_ = false;
  rb.force_ = rb.impulse_ = rb.torque_ = rb.torqueImpulse_ = glm::vec3(0.f);
}

void Physics::Impl::limitSpin(Body& b, float dt) {
  if (b.kinematic || !b.inWorld || !b.rb) return;
  btRigidBody& body = *b.body;
  const btScalar limit = std::max(0.f, b.rb->maxAngularVelocity);
  btVector3 spin = body.getAngularVelocity();
  const bool torque = dt > 0.f && !body.getTotalTorque().fuzzyZero();
  if (torque) spin += body.getInvInertiaTensorWorld() * body.getTotalTorque() * dt;
  const btScalar speed = spin.length();
  if (speed <= limit) return;
  if (torque) {
    // The torque is taken into the spin set here; the force stays.
    const btVector3 force = body.getTotalForce();
    body.clearForces();
    body.applyCentralForce(force);
  }
  body.setAngularVelocity(spin * (limit / speed));
}

void Physics::Impl::writeBack(Body& b) {
  if (b.kinematic || !b.inWorld || !b.body->isActive()) return;
  Transform& t = b.rb->transform();
  const btTransform& xf = b.body->getWorldTransform();
  t.setPosition(gl(xf.getOrigin()));
  t.setRotation(gl(xf.getRotation()));
  // What the transform reads back is the baseline for spotting moves by game code.
  b.lastPos = t.position();
  b.lastRot = t.rotation();
  recordChain(b.rb->gameObject(), b.chain);
}

// ---- the service: bodies going live and stopping --------------------------------
void Physics::addBody(Rigidbody& rb) {
  if (rb.body_ >= 0) return;
  Impl& m = *impl_;
  const int bi = takeSlot(m.bodies, m.freeBodies);
  auto b = std::make_unique<Impl::Body>();
  b->rb = &rb;
  b->compound = std::make_unique<btCompoundShape>();
  b->placeholder = std::make_unique<btSphereShape>(0.05f);
  btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, b->placeholder.get());
  b->body = std::make_unique<btRigidBody>(info);
  b->body->setUserIndex(bi);
  b->body->setUserIndex2(kBodyMarker);
  // Bullet's default thresholds (0.8 m/s, 1 rad/s) would freeze a body
  // rolling slowly in a hollow; put it to rest only when it has nearly
  // stopped (it must stay below both for two seconds).
  b->body->setSleepingThresholds(0.1f, 0.2f);
  b->lastPos = rb.transform().position();
  b->lastRot = rb.transform().rotation();
  Impl::recordChain(rb.gameObject(), b->chain);
  b->body->setWorldTransform(btTransform(bt(glm::normalize(b->lastRot)), bt(b->lastPos)));
  b->body->setInterpolationWorldTransform(b->body->getWorldTransform());
  if (rb.velocitySet_) b->body->setLinearVelocity(bt(rb.velocity_));
  rb.velocitySet_ = false;
  Impl::Body& ref = *b;
  m.bodies[static_cast<std::size_t>(bi)] = std::move(b);
  rb.body_ = bi;
  ++m.liveBodies;
  m.applyBodySettings(ref);
  m.rehome(rb.gameObject());
}

void Physics::removeBody(Rigidbody& rb) {
  if (rb.body_ < 0) return;
  Impl& m = *impl_;
  const int bi = rb.body_;
  Impl::Body& b = *m.bodies[static_cast<std::size_t>(bi)];
  // Keep what the body was doing, should it come back.
  rb.velocity_ = gl(b.body->getLinearVelocity());
  rb.angularVelocity_ = gl(b.body->getAngularVelocity());
  // Its volumes become static (or move with a body further up).
  std::vector<int> carried;
  for (std::size_t i = 0; i < m.volumes.size(); ++i)
    if (m.volumes[i] && m.volumes[i]->movesWith == bi) carried.push_back(static_cast<int>(i));
  for (int vi : carried) m.detach(vi);
  if (b.inWorld) m.world.removeRigidBody(b.body.get());
  b.inWorld = false;
  rb.body_ = -1;
  m.bodies[static_cast<std::size_t>(bi)].reset();
  m.freeBodies.push_back(bi);
  --m.liveBodies;
  for (int vi : carried) m.attach(vi);
}

void Physics::bodyChanged(Rigidbody& rb) {
  if (rb.body_ < 0) return;
  impl_->applyBodySettings(*impl_->bodies[static_cast<std::size_t>(rb.body_)]);
}

// ---- body state read from the simulation ------------------------------------------
namespace {
btRigidBody* simulated(const Rigidbody& rb, int index, Physics::Impl* impl) {
  if (index < 0 || !impl) return nullptr;
  auto* b = impl->bodyAt(index);
  return b ? b->body.get() : nullptr;
}
}  // namespace

Physics::Impl* Physics::implOf(const Component& c) {
  Physics* p = c.gameObject().world().findService<Physics>();
  return p ? p->impl_.get() : nullptr;
}

glm::vec3 Rigidbody::velocity() const {
  if (velocitySet_) return velocity_;
  if (btRigidBody* b = simulated(*this, body_, Physics::implOf(*this))) return gl(b->getLinearVelocity());
  return velocity_;
}

glm::vec3 Rigidbody::angularVelocity() const {
  if (angularVelocitySet_) return angularVelocity_;
  if (btRigidBody* b = simulated(*this, body_, Physics::implOf(*this))) return gl(b->getAngularVelocity());
  return angularVelocity_;
}

bool Rigidbody::isSleeping() const {
  btRigidBody* b = simulated(*this, body_, Physics::implOf(*this));
  return b && !isKinematic && !b->isActive();
}

void Rigidbody::wakeUp() {
  if (btRigidBody* b = simulated(*this, body_, Physics::implOf(*this))) b->activate(true);
}

}  // namespace eng
