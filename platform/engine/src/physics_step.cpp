// The physics step: taking over what game code changed since the last
// step (a packed watch record per volume spots the unchanged ones cheaply),
// advancing the simulation, finding the trigger pairs that touch, and
// delivering enter / stay / exit reports to the components of both objects.
#include <algorithm>
#include <iterator>

#include "engine/registry_core.h"
#include "physics_impl.h"
#include "world_internal.h"

namespace eng {
using namespace physics_detail;
using Impl = Physics::Impl;
namespace {

// Substeps of a physics step in which something moves fast (substepsFor).
// A power of two, so that the step divides into them exactly and every
// step runs all of them: the simulation counts whole substeps in the time
// it is given.
constexpr int kSubsteps = 4;

constexpr std::size_t kPrefetchAhead = 8;
void prefetchWatched(const Physics::Impl::Watch& w) {
  if (!w.collider) return;
  __builtin_prefetch(&w.collider->isTrigger);
  __builtin_prefetch(&w.collider->center);
  if (w.links > 0) __builtin_prefetch(&w.chain[0].object->transform().localPosition);
}

// Collects the volumes a trigger's contact test touches, each once.
struct PairCallback : btCollisionWorld::ContactResultCallback {
  Impl& impl;
  const btCollisionObject* self;
  explicit PairCallback(Impl& i, const btCollisionObject* s) : impl(i), self(s) {}
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0.f) return 0;
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == self ? w1 : w0;
    const int vi = impl.volumeOf(other->getCollisionObject(), other->m_index);
    if (vi < 0) return 0;
    Impl::Volume& v = *impl.volumes[static_cast<std::size_t>(vi)];
    if (v.stamp == impl.stamp) return 0;
    v.stamp = impl.stamp;
    impl.touched.push_back(vi);
    return 0;
  }
};

// Collects the unmoved trigger volumes whose bounds meet an object's.
struct StillGhosts : btBroadphaseAabbCallback {
  Impl& impl;
  const btCollisionObject* self;
  std::vector<int>& out;
  StillGhosts(Impl& i, const btCollisionObject* s, std::vector<int>& o) : impl(i), self(s), out(o) {}
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == self || o->getUserIndex2() == kBodyMarker) return true;
    // The same filter the broadphase applies to the pairs it keeps.
    const btBroadphaseProxy* mine = self->getBroadphaseHandle();
    if (!(proxy->m_collisionFilterGroup & mine->m_collisionFilterMask) ||
        !(mine->m_collisionFilterGroup & proxy->m_collisionFilterMask))
      return true;
    const int vi = o->getUserIndex();
    if (vi >= 0 && static_cast<std::size_t>(vi) < impl.hot.size() && impl.hot[static_cast<std::size_t>(vi)].ghost &&
        !impl.moved(static_cast<std::size_t>(vi)))
      out.push_back(vi);
    return true;
  }
};

}  // namespace

// ---- change detection -----------------------------------------------------------
void Physics::Impl::shapeFields(const Collider& c, VolumeShape::Kind kind, float (&f)[3]) {
  switch (kind) {
    case VolumeShape::Kind::Sphere:
      f[0] = static_cast<const SphereCollider&>(c).radius;
      f[1] = f[2] = 0.f;
      return;
    case VolumeShape::Kind::Capsule: {
      const auto& k = static_cast<const CapsuleCollider&>(c);
      f[0] = k.radius;
      f[1] = k.height;
      f[2] = static_cast<float>(k.direction);
      return;
    }
    case VolumeShape::Kind::Box: {
      const auto& b = static_cast<const BoxCollider&>(c);
      f[0] = b.size.x;
      f[1] = b.size.y;
      f[2] = b.size.z;
      return;
    }
    case VolumeShape::Kind::Terrain: return;
  }
}

void Physics::Impl::recordWatch(std::size_t vi) {
  if (vi >= watch.size()) watch.resize(volumes.size());
  Watch& w = watch[vi];
  w.collider = nullptr;
  const Volume& v = *volumes[vi];
  const Collider& c = *v.collider;
  if (v.desc.kind == VolumeShape::Kind::Terrain || !v.shape || v.chain.size() > kWatchedLinks ||
      c.isTrigger != v.trigger || c.center != v.center)
    return;
  // The kind must be the collider's own class for the fields to be read.
  const bool classMatches = (v.desc.kind == VolumeShape::Kind::Sphere && dynamic_cast<const SphereCollider*>(&c)) ||
                            (v.desc.kind == VolumeShape::Kind::Capsule && dynamic_cast<const CapsuleCollider*>(&c)) ||
                            (v.desc.kind == VolumeShape::Kind::Box && dynamic_cast<const BoxCollider*>(&c));
  if (!classMatches) return;
  w.kind = v.desc.kind;
  w.trigger = v.trigger;
  w.center = v.center;
  shapeFields(c, w.kind, w.fields);
  w.links = static_cast<std::uint8_t>(v.chain.size());
  std::copy(v.chain.begin(), v.chain.end(), w.chain);
  w.collider = &c;
}

bool Physics::Impl::unchangedSinceWatched(std::size_t vi) const {
  if (vi >= watch.size()) return false;
  const Watch& w = watch[vi];
  if (!w.collider) return false;
  const Collider& c = *w.collider;
  if (c.isTrigger != w.trigger || c.center != w.center) return false;
  float f[3] = {0.f, 0.f, 0.f};
  shapeFields(c, w.kind, f);
  if (f[0] != w.fields[0] || f[1] != w.fields[1] || f[2] != w.fields[2]) return false;
  const GameObject* o = &c.gameObject();
  for (std::size_t k = 0; k < w.links; ++k, o = o->parent()) {
    const PoseLink& l = w.chain[k];
    if (o != l.object) return false;
    const Transform& t = o->transform();
    if (l.position != t.localPosition || l.rotation != t.localRotation || l.scale != t.localScale) return false;
  }
  return o == nullptr;
}

void Physics::Impl::syncAll() {
  for (auto& b : bodies)
    if (b) syncBody(*b);
  hot.resize(volumes.size());
  watch.resize(volumes.size());
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    if (!volumes[i]) {
      hot[i] = Hot{};
      continue;
    }
    // The check is bound by fetching colliders and transforms scattered
    // over the heap: ask for those of a volume some places ahead.
    if (i + kPrefetchAhead < watch.size()) prefetchWatched(watch[i + kPrefetchAhead]);
    // Nothing about the volume changed: its placement and its entry in
    // `hot` stand as they are.
    if (unchangedSinceWatched(i)) continue;
    syncVolume(static_cast<int>(i));
    noteHot(i);
    recordWatch(i);
  }
}

void Physics::Impl::noteHot(std::size_t i) {
  const Volume& v = *volumes[i];
  Hot& h = hot[i];
  h.serial = v.serial;
  h.movedEpoch = v.movedEpoch;
  h.ghost = v.trigger && v.object;
  h.bodyChild = v.body >= 0;
  h.carried = v.object && v.movesWith >= 0;
}

// ---- trigger pairs ---------------------------------------------------------------
bool Physics::Impl::related(const Volume& a, const Volume& b) {
  if (&a.collider->gameObject() == &b.collider->gameObject()) return true;
  return a.movesWith >= 0 && a.movesWith == b.movesWith;
}

void Physics::Impl::testPair(int ti, btCollisionObject* other) {
  Volume& t = *volumes[static_cast<std::size_t>(ti)];
  ++stamp;
  touched.clear();
  t.stamp = stamp;  // never itself
  PairCallback cb(*this, t.object.get());
  world.contactPairTest(t.object.get(), other, cb);
  for (int vi : touched) {
    Volume& o = *volumes[static_cast<std::size_t>(vi)];
    if (!related(t, o)) fresh.push_back(keyOf(t, ti, o, vi));
  }
}

void Physics::Impl::testStillTriggersAgainst(btCollisionObject* o) {
  btBroadphaseProxy* h = o->getBroadphaseHandle();
  if (!h) return;
  ghostsNear.clear();
  StillGhosts cb(*this, o, ghostsNear);
  world.getBroadphase()->aabbTest(h->m_aabbMin, h->m_aabbMax, cb);
  for (int ti : ghostsNear) testPair(ti, o);
}

void Physics::Impl::findTriggerPairs() {
  current.clear();
  fresh.clear();
  for (const PairKey& p : previous) {
    if (!liveAs(p.ilo, p.lo) || !liveAs(p.ihi, p.hi)) continue;
    const Hot& a = hot[static_cast<std::size_t>(p.ilo)];
    const Hot& b = hot[static_cast<std::size_t>(p.ihi)];
    if (a.bodyChild || b.bodyChild || a.movedEpoch == epoch || b.movedEpoch == epoch) continue;
    current.push_back(p);
  }
  for (std::size_t i = 0; i < volumes.size() && i < hot.size(); ++i) {
    const Hot& h = hot[i];
    if (h.serial == 0 || h.movedEpoch != epoch || !volumes[i]) continue;
    Volume& v = *volumes[i];
    if (!v.object) continue;
    if (h.ghost) {
      // A moved trigger: everything its bounds meet.
      auto* ghost = static_cast<btPairCachingGhostObject*>(v.object.get());
      const int n = ghost->getNumOverlappingObjects();
      for (int k = 0; k < n; ++k) testPair(static_cast<int>(i), ghost->getOverlappingObject(k));
    } else {
      testStillTriggersAgainst(v.object.get());
    }
  }
  for (auto& b : bodies)
    if (b && b->inWorld && !b->children.empty()) testStillTriggersAgainst(b->body.get());
  // Both lists are in order: merge them (into a buffer kept across steps).
  std::sort(fresh.begin(), fresh.end());
  merged.clear();
  std::merge(current.begin(), current.end(), fresh.begin(), fresh.end(), std::back_inserter(merged));
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  std::swap(current, merged);
  ++epoch;
}

Physics::Impl::PairKey Physics::Impl::keyOf(const Volume& a, int ai, const Volume& b, int bi) const {
  if (a.order < b.order) return {a.order, b.order, a.serial, b.serial, ai, bi};
  return {b.order, a.order, b.serial, a.serial, bi, ai};
}

// ---- reports ---------------------------------------------------------------------
void Physics::Impl::noteSlot(int vi, std::uint64_t serial) {
  if (static_cast<std::size_t>(vi) >= liveSerial.size()) {
    liveSerial.resize(static_cast<std::size_t>(vi) + 1, 0);
    takers.resize(liveSerial.size(), 0);
  }
  liveSerial[static_cast<std::size_t>(vi)] = serial;
  const Volume* v = volumes[static_cast<std::size_t>(vi)].get();
  takers[static_cast<std::size_t>(vi)] = serial != 0 && v && v->collider->gameObject().takesTriggerReports();
}

void Physics::Impl::refreshTakers(const World& w) {
  if (WorldInternals::triggerTakerChanges(w) == takersSeen) return;
  takersSeen = WorldInternals::triggerTakerChanges(w);
  for (std::size_t i = 0; i < takers.size(); ++i) {
    const Volume* v = i < volumes.size() ? volumes[i].get() : nullptr;
    takers[i] = liveSerial[i] != 0 && v && v->collider->gameObject().takesTriggerReports();
  }
}

void Physics::Impl::buildReports() {
  reports.clear();
  std::size_t a = 0, b = 0;
  while (a < previous.size() || b < current.size()) {
    if (b == current.size() || (a < previous.size() && previous[a] < current[b])) {
      // Ended. Only a pair whose two volumes are still live ended by
      // movement; one disabled, destroyed or switched off leaves silently.
      const PairKey& p = previous[a++];
      if (stillThere(p.ilo, p.lo) && stillThere(p.ihi, p.hi)) reports.push_back({p, 2});
    } else if (a == previous.size() || current[b] < previous[a]) {
      reports.push_back({current[b++], 0});
    } else {
      reports.push_back({current[b++], 1});
      ++a;
    }
  }
  std::swap(previous, current);
}

void Physics::Impl::send(World& w, int kind, int selfIndex, std::uint64_t selfSerial, int otherIndex,
                         std::uint64_t otherSerial) {
  Collider* self = volumes[static_cast<std::size_t>(selfIndex)]->collider;
  GameObject& obj = self->gameObject();
  // Most volumes' objects have no component that takes trigger reports.
  if (!obj.takesTriggerReports()) return;
  const ObjRef keep(&obj);
  for (std::size_t i = 0; i < obj.components().size(); ++i) {
    if (!keep || !stillThere(selfIndex, selfSerial) || !stillThere(otherIndex, otherSerial)) return;
    Component& c = *obj.components()[i];
    if (!(c.type().hooks & kHookTrigger)) continue;
    Collider* other = volumes[static_cast<std::size_t>(otherIndex)]->collider;
    GameObject& o = other->gameObject();
    const TriggerInfo info{other, &o, &o.tag, o.layer};
    WorldInternals::deliverTrigger(w, c, kind, info);
  }
}

void Physics::Impl::deliverReports(World& w) {
  for (const Report& r : reports) {
    const PairKey& p = r.pair;
    if (!stillThere(p.ilo, p.lo) || !stillThere(p.ihi, p.hi)) continue;
    refreshTakers(w);
    if (takers[static_cast<std::size_t>(p.ilo)]) send(w, r.kind, p.ilo, p.lo, p.ihi, p.hi);
    if (!stillThere(p.ilo, p.lo) || !stillThere(p.ihi, p.hi)) continue;
    refreshTakers(w);
    if (takers[static_cast<std::size_t>(p.ihi)]) send(w, r.kind, p.ihi, p.hi, p.ilo, p.lo);
  }
}

// ---- the service -----------------------------------------------------------------
void Physics::syncTransforms() { impl_->syncAll(); }

int Impl::substepsFor(float dt) const {
  const btVector3 g = world.getGravity();
  for (const auto& b : bodies) {
    if (!b || b->kinematic || !b->inWorld || !b->body->isActive() || !(b->thin > 0.f)) continue;
    const btRigidBody& body = *b->body;
    // The speeds at the step's end, with what this step adds.
    btVector3 v = body.getLinearVelocity() + body.getTotalForce() * body.getInvMass() * dt;
    if (b->gravity) v += g * dt;
    const btVector3 w = body.getAngularVelocity() + body.getInvInertiaTensorWorld() * body.getTotalTorque() * dt;
    if ((v.length() + w.length() * b->reach) * dt > 0.1f * b->thin) return kSubsteps;
  }
  return 1;
}

void Physics::physicsStep(float dt) {
  Impl& m = *impl_;
  m.syncAll();
  for (auto& b : m.bodies)
    if (b) m.limitSpin(*b, dt);
  // A thin body (a plank 16 cm thick) falling and tumbling at a few metres
  // a second sinks so deep into the ground's triangles in a whole step that
  // the contact pushes it out underneath: such steps go in substeps. Only
  // those: bodies at rest settle to sleep in whole steps.
  const int substeps = m.substepsFor(dt);
  if (substeps > 1)
    m.world.stepSimulation(dt, substeps, dt / static_cast<float>(substeps));
  else
    m.world.stepSimulation(dt, 0);
  for (auto& b : m.bodies)
    if (b) {
      m.limitSpin(*b, 0.f);
      m.writeBack(*b);
    }
  // Trigger volumes carried by bodies follow them before overlaps are taken.
  for (std::size_t i = 0; i < m.hot.size(); ++i)
    if (m.hot[i].carried && m.volumes[i]) {
      m.syncVolume(static_cast<int>(i));
      m.noteHot(i);
      m.recordWatch(i);
    }
  m.findTriggerPairs();
  m.buildReports();
  m.deliverReports(world_);
}

}  // namespace eng
