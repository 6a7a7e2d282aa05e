// The physics world: Bullet underneath, volumes and bodies mirrored from the
// components, trigger reports computed exactly after each step. The service
// and its Bullet world live here; physics_impl.h says where the rest is.
#include "physics_impl.h"

namespace eng {
using namespace physics_detail;
using Impl = Physics::Impl;

Physics::Impl::Impl() {
  broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
  // Only moving objects need their bounds refreshed each step; volumes moved
  // by game code are refreshed when the move is taken over.
  world.setForceUpdateAllAabbs(false);
  queryObject.setCollisionShape(&queryShape);
}

Physics::Impl::~Impl() {
  for (auto& v : volumes)
    if (v && v->object) world.removeCollisionObject(v->object.get());
  for (auto& b : bodies)
    if (b && b->inWorld) world.removeRigidBody(b->body.get());
}

// ---- the service ----------------------------------------------------------------
Physics::Physics(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
  impl_->world.setGravity(bt(gravity_));
}

Physics::~Physics() = default;

void Physics::setGravity(const glm::vec3& g) {
  gravity_ = g;
  impl_->world.setGravity(bt(g));
  for (auto& b : impl_->bodies)
    if (b && b->gravity) {
      b->body->setGravity(bt(g));
      b->body->activate(true);
    }
}

std::size_t Physics::volumeCount() const { return impl_->liveVolumes; }
std::size_t Physics::bodyCount() const { return impl_->liveBodies; }

}  // namespace eng
