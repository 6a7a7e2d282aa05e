// Queries: overlap spheres and downward sphere casts. Candidates come from
// the volume grid (standalone volumes) and the bodies' bounds; standalone
// volumes are tested exactly here, the parts of bodies by Bullet.
#include <algorithm>
#include <cmath>
#include <optional>

#include "physics_impl.h"

namespace eng {
using namespace physics_detail;
using Impl = Physics::Impl;
namespace {

bool onMask(int layer, int mask) {
  if (layer < 0 || layer > 31) return false;
  return (static_cast<std::uint32_t>(mask) >> layer) & 1u;
}

// ---- exact sphere tests against single volumes --------------------------------
// Queries test the candidates the broadphase finds with these instead of
// Bullet's contact machinery: the same shapes (boxes keep Bullet's rounded
// margin), the same stored poses, and a touch counts as an overlap.

// Whether a sphere (centre c, radius r) touches a standalone volume's shape
// placed at xf. False for shapes not handled here.
bool sphereTouchesConvex(const btCollisionShape& shape, const btTransform& xf, const btVector3& c, btScalar r,
                         bool& handled) {
  handled = true;
  switch (shape.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE: {
      const auto& s = static_cast<const btSphereShape&>(shape);
      return (xf.getOrigin() - c).length() - (r + s.getRadius()) <= btScalar(0);
    }
    case BOX_SHAPE_PROXYTYPE: {
      const auto& b = static_cast<const btBoxShape&>(shape);
      const btVector3& half = b.getHalfExtentsWithoutMargin();
      const btVector3 local = xf.invXform(c);
      btVector3 closest = local;
      closest.setMax(-half);
      closest.setMin(half);
      return (local - closest).length() - (r + b.getMargin()) <= btScalar(0);
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& k = static_cast<const btCapsuleShape&>(shape);
      const int up = k.getUpAxis();
      const btVector3 local = xf.invXform(c);
      btVector3 closest(0, 0, 0);
      closest[up] = std::clamp(local[up], -k.getHalfHeight(), k.getHalfHeight());
      return (local - closest).length() - (r + k.getRadius()) <= btScalar(0);
    }
    default: handled = false; return false;
  }
}

using dvec3 = glm::dvec3;

// The point of triangle abc nearest to p.
dvec3 closestOnTriangle(const dvec3& p, const dvec3& a, const dvec3& b, const dvec3& c) {
  const dvec3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const dvec3 bp = p - b;
  const double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const dvec3 cp = p - c;
  const double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double den = 1.0 / (va + vb + vc);
  return a + ab * (vb * den) + ac * (vc * den);
}

// The triangles of a height field (the split Bullet and Terrain use: cell
// (x, z) is (x,z)-(x+1,z)-(x,z+1) and (x+1,z)-(x,z+1)-(x+1,z+1)) over the
// cells that meet the x/z rectangle [lo, hi], in world space.
struct HeightGrid {
  const std::vector<float>* heights = nullptr;
  int samplesX = 0, samplesZ = 0;
  double cell = 1.0;
  dvec3 origin{0.0};

  dvec3 vertex(int x, int z) const {
    return {origin.x + x * cell, origin.y + static_cast<double>((*heights)[static_cast<std::size_t>(z) * samplesX + x]),
            origin.z + z * cell};
  }
  // Calls f(a, b, c) for every triangle under the rectangle; stops when f returns false.
  template <class F>
  void forTriangles(double loX, double loZ, double hiX, double hiZ, F&& f) const {
    const int cellsX = samplesX - 1, cellsZ = samplesZ - 1;
    const double gx0 = (loX - origin.x) / cell, gx1 = (hiX - origin.x) / cell;
    const double gz0 = (loZ - origin.z) / cell, gz1 = (hiZ - origin.z) / cell;
    // Also false for a rectangle of not-a-number corners.
    if (!(gx0 <= gx1 && gz0 <= gz1) || gx1 < 0 || gz1 < 0 || gx0 > cellsX || gz0 > cellsZ) return;
    auto index = [](double g, int cells) {
      return static_cast<int>(std::clamp(std::floor(g), 0.0, static_cast<double>(cells - 1)));
    };
    const int x0 = index(gx0, cellsX), x1 = index(gx1, cellsX);
    const int z0 = index(gz0, cellsZ), z1 = index(gz1, cellsZ);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        const dvec3 v00 = vertex(x, z), v10 = vertex(x + 1, z), v01 = vertex(x, z + 1), v11 = vertex(x + 1, z + 1);
        if (!f(v00, v10, v01)) return;
        if (!f(v10, v01, v11)) return;
      }
  }
};

// Whether a sphere touches the height field.
bool sphereTouchesGrid(const HeightGrid& g, const dvec3& c, double r) {
  bool touches = false;
  const double r2 = r * r;
  g.forTriangles(c.x - r, c.z - r, c.x + r, c.z + r, [&](const dvec3& a, const dvec3& b, const dvec3& d) {
    const dvec3 q = closestOnTriangle(c, a, b, d);
    touches = glm::dot(c - q, c - q) <= r2;
    return !touches;
  });
  return touches;
}

struct GridHit {
  double t = 0;
  dvec3 point{0.0};
};

// The first touch of a sphere moving straight down from c by up to maxT
// with one triangle, the sphere starting clear of it: the face, an edge or
// a corner, whichever comes first.
void castDownOnTriangle(const dvec3& c, double r, double maxT, const dvec3 (&v)[3], std::optional<GridHit>& best) {
  const dvec3 down(0, -1, 0);
  auto consider = [&](double t, const dvec3& q) {
    if (t < -1e-9 || t > maxT) return;
    t = std::max(t, 0.0);
    if (!best || t < best->t) best = GridHit{t, q};
  };
  dvec3 n = glm::cross(v[1] - v[0], v[2] - v[0]);
  const double len = glm::length(n);
  if (len > 0) {
    n /= len;
    if (n.y < 0) n = -n;
    const double s0 = glm::dot(n, c - v[0]);
    if (n.y > 0 && s0 >= r) {
      const double t = (s0 - r) / n.y;
      const dvec3 q = c + down * t - n * r;
      // Inside the triangle, judged on the x/z plane it covers.
      auto edge = [](const dvec3& p0, const dvec3& p1, const dvec3& p) {
        return (p1.x - p0.x) * (p.z - p0.z) - (p1.z - p0.z) * (p.x - p0.x);
      };
      const double e0 = edge(v[0], v[1], q), e1 = edge(v[1], v[2], q), e2 = edge(v[2], v[0], q);
      if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) consider(t, q);
    }
  }
  for (int i = 0; i < 3; ++i) {
    const dvec3& a = v[i];
    const dvec3 e = v[(i + 1) % 3] - a;
    const double l2 = glm::dot(e, e);
    if (l2 > 0) {
      // Distance from the moving centre to the edge's line: |B + tA| = r.
      const dvec3 w0 = c - a;
      const dvec3 A = down - e * (glm::dot(down, e) / l2);
      const dvec3 B = w0 - e * (glm::dot(w0, e) / l2);
      const double aa = glm::dot(A, A), ab = glm::dot(A, B), bb = glm::dot(B, B) - r * r;
      const double disc = ab * ab - aa * bb;
      if (aa > 1e-18 && disc >= 0) {
        const double t = (-ab - std::sqrt(disc)) / aa;
        const double s = glm::dot(w0 + down * t, e) / l2;
        if (s >= 0 && s <= 1) consider(t, a + e * s);
      }
    }
    const double dx = c.x - a.x, dz = c.z - a.z;
    const double h2 = r * r - dx * dx - dz * dz;
    if (h2 >= 0) consider((c.y - a.y) - std::sqrt(h2), a);
  }
}

std::optional<GridHit> castDownOnGrid(const HeightGrid& g, const dvec3& c, double r, double maxT) {
  std::optional<GridHit> best;
  const double bottom = c.y - maxT - r;
  g.forTriangles(c.x - r, c.z - r, c.x + r, c.z + r, [&](const dvec3& a, const dvec3& b, const dvec3& d) {
    if (std::max({a.y, b.y, d.y}) < bottom) return true;
    const dvec3 v[3] = {a, b, d};
    castDownOnTriangle(c, r, best ? best->t : maxT, v, best);
    return true;
  });
  return best;
}

}  // namespace

// ---- the volume grid ----------------------------------------------------------
void VolumeGrid::place(int vi, const btCollisionObject* o) {
  remove(vi);
  const btBroadphaseProxy* h = o->getBroadphaseHandle();
  if (!h) return;
  if (static_cast<std::size_t>(vi) >= entries_.size()) entries_.resize(static_cast<std::size_t>(vi) + 1);
  Entry& e = entries_[static_cast<std::size_t>(vi)];
  e.object = o;
  e.lo = h->m_aabbMin;
  e.hi = h->m_aabbMax;
  e.x0 = cellOf(e.lo.x());
  e.z0 = cellOf(e.lo.z());
  e.x1 = cellOf(e.hi.x());
  e.z1 = cellOf(e.hi.z());
  const long long cells = (static_cast<long long>(e.x1) - e.x0 + 1) * (static_cast<long long>(e.z1) - e.z0 + 1);
  e.large = cells > kMaxCellsPerVolume;
  e.placed = true;
  if (e.large) {
    large_.push_back(vi);
    return;
  }
  for (int z = e.z0; z <= e.z1; ++z)
    for (int x = e.x0; x <= e.x1; ++x) buckets_[bucketOf(x, z)].push_back(vi);
}

void VolumeGrid::remove(int vi) {
  if (vi < 0 || static_cast<std::size_t>(vi) >= entries_.size()) return;
  Entry& e = entries_[static_cast<std::size_t>(vi)];
  if (!e.placed) return;
  e.placed = false;
  if (e.large) {
    drop(large_, vi);
    return;
  }
  for (int z = e.z0; z <= e.z1; ++z)
    for (int x = e.x0; x <= e.x1; ++x) drop(buckets_[bucketOf(x, z)], vi);
}

void VolumeGrid::collect(const btVector3& lo, const btVector3& hi, std::vector<const btCollisionObject*>& out) const {
  for (int vi : large_) {
    const Entry& e = entries_[static_cast<std::size_t>(vi)];
    if (TestAabbAgainstAabb2(lo, hi, e.lo, e.hi)) out.push_back(e.object);
  }
  const int x0 = cellOf(lo.x()), x1 = cellOf(hi.x()), z0 = cellOf(lo.z()), z1 = cellOf(hi.z());
  if ((static_cast<long long>(x1) - x0 + 1) * (static_cast<long long>(z1) - z0 + 1) > kMaxCellsPerQuery) {
    // A query over a wide area: every volume once, by its bounds.
    for (const Entry& e : entries_)
      if (e.placed && !e.large && TestAabbAgainstAabb2(lo, hi, e.lo, e.hi)) out.push_back(e.object);
    return;
  }
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x)
      for (int vi : buckets_[bucketOf(x, z)]) {
        const Entry& e = entries_[static_cast<std::size_t>(vi)];
        // A volume is taken in the first cell it shares with the query;
        // this also skips volumes of other cells hashed alike.
        if (x != std::max(e.x0, x0) || z != std::max(e.z0, z0)) continue;
        if (TestAabbAgainstAabb2(lo, hi, e.lo, e.hi)) out.push_back(e.object);
      }
}

// Far-off and not-a-number places go to the outermost cells.
int VolumeGrid::cellOf(btScalar v) {
  const float c = std::floor(static_cast<float>(v) / kCell);
  if (!(c >= -1e8f)) return -100000000;
  if (!(c <= 1e8f)) return 100000000;
  return static_cast<int>(c);
}

std::size_t VolumeGrid::bucketOf(int x, int z) {
  const auto h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(z) * 19349663u;
  return h & (kBuckets - 1);
}

void VolumeGrid::drop(std::vector<int>& list, int vi) {
  auto it = std::find(list.begin(), list.end(), vi);
  if (it == list.end()) return;
  *it = list.back();
  list.pop_back();
}

// ---- queries ---------------------------------------------------------------------
namespace {

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  Impl& impl;
  int mask;
  QueryTriggers triggers;
  OverlapCallback(Impl& i, int m, QueryTriggers t) : impl(i), mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == &impl.queryObject) return false;
    if (o->getUserIndex2() == kBodyMarker) return true;  // decided per child
    const int vi = o->getUserIndex();
    return impl.volumeAt(vi) && impl.accepts(vi, mask, triggers);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0.f) return 0;
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == &impl.queryObject ? w1 : w0;
    const int vi = impl.volumeOf(other->getCollisionObject(), other->m_index);
    if (vi < 0 || !impl.accepts(vi, mask, triggers)) return 0;
    impl.volumes[static_cast<std::size_t>(vi)]->stamp = impl.stamp;
    impl.found.push_back(vi);
    return 0;
  }
};

struct CastCallback : btCollisionWorld::ConvexResultCallback {
  Impl& impl;
  int mask;
  QueryTriggers triggers;
  int hit = -1;
  glm::vec3 point{0.f}, normal{0.f, 1.f, 0.f};
  CastCallback(Impl& i, int m, QueryTriggers t) : impl(i), mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex2() == kBodyMarker) return true;
    const int vi = o->getUserIndex();
    return impl.volumeAt(vi) && impl.accepts(vi, mask, triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    int childIndex = -1;
    if (r.m_hitCollisionObject->getUserIndex2() == kBodyMarker && r.m_localShapeInfo)
      childIndex = r.m_localShapeInfo->m_triangleIndex;
    const int vi = impl.volumeOf(r.m_hitCollisionObject, childIndex);
    if (vi < 0 || !impl.accepts(vi, mask, triggers)) return m_closestHitFraction;
    if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    hit = vi;
    point = gl(r.m_hitPointLocal);
    btVector3 n = r.m_hitNormalLocal;
    if (!normalInWorldSpace) n = r.m_hitCollisionObject->getWorldTransform().getBasis() * n;
    normal = gl(n);
    return r.m_hitFraction;
  }
};

HeightGrid gridOf(const Physics::Impl::Volume& v) {
  HeightGrid g;
  g.heights = &v.heights;
  g.samplesX = v.gridX;
  g.samplesZ = v.gridZ;
  g.cell = v.cell;
  g.origin = dvec3(glm::vec3(v.placed[3]));
  return g;
}

}  // namespace

bool Physics::Impl::accepts(int vi, int mask, QueryTriggers triggers) {
  const Volume& v = *volumes[static_cast<std::size_t>(vi)];
  if (v.stamp == stamp) return false;
  if (v.trigger && triggers == QueryTriggers::Ignore) return false;
  return onMask(v.collider->gameObject().layer, mask);
}

void Physics::Impl::objectsNear(const btVector3& lo, const btVector3& hi) {
  near.clear();
  grid.collect(lo, hi, near);
  for (const auto& b : bodies) {
    if (!b || !b->inWorld) continue;
    const btBroadphaseProxy* h = b->body->getBroadphaseHandle();
    if (h && TestAabbAgainstAabb2(lo, hi, h->m_aabbMin, h->m_aabbMax)) near.push_back(b->body.get());
  }
}

bool Physics::Impl::volumeTouches(const Volume& v, const btCollisionObject& o, const btVector3& c, btScalar r) {
  if (v.desc.kind == VolumeShape::Kind::Terrain)
    return sphereTouchesGrid(gridOf(v), dvec3(gl(c)), static_cast<double>(r));
  bool handled = false;
  const bool touches = sphereTouchesConvex(*o.getCollisionShape(), o.getWorldTransform(), c, r, handled);
  if (handled) return touches;
  // Any other shape: Bullet's own contact test.
  struct Touch : btCollisionWorld::ContactResultCallback {
    bool any = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      if (cp.getDistance() <= 0.f) any = true;
      return 0;
    }
  } cb;
  world.contactPairTest(&queryObject, const_cast<btCollisionObject*>(&o), cb);
  return cb.any;
}

void Physics::Impl::overlap(const glm::vec3& center, float radius, int mask, QueryTriggers triggers) {
  found.clear();
  if (!(radius >= 0.f)) return;
  ++stamp;
  const float r = std::max(radius, 1e-4f);
  queryShape.setUnscaledRadius(r);
  btTransform xf;
  xf.setIdentity();
  xf.setOrigin(bt(center));
  queryObject.setWorldTransform(xf);
  const btVector3 c = bt(center), ext(r, r, r);
  objectsNear(c - ext, c + ext);
  OverlapCallback cb(*this, mask, triggers);
  for (const btCollisionObject* o : near) {
    if (o->getUserIndex2() == kBodyMarker) {
      world.contactPairTest(&queryObject, const_cast<btCollisionObject*>(o), cb);
      continue;
    }
    const int vi = o->getUserIndex();
    if (!volumeAt(vi) || !accepts(vi, mask, triggers)) continue;
    Volume& v = *volumes[static_cast<std::size_t>(vi)];
    if (!volumeTouches(v, *o, c, r)) continue;
    v.stamp = stamp;
    found.push_back(vi);
  }
  std::sort(found.begin(), found.end(), [&](int a, int b) {
    return volumes[static_cast<std::size_t>(a)]->order < volumes[static_cast<std::size_t>(b)]->order;
  });
}

// ---- the service -----------------------------------------------------------------
std::size_t Physics::overlapSphere(const glm::vec3& center, float radius, std::vector<Collider*>& out, int layerMask,
                                   QueryTriggers triggers) {
  out.clear();
  impl_->overlap(center, radius, layerMask, triggers);
  for (int vi : impl_->found) out.push_back(impl_->volumes[static_cast<std::size_t>(vi)]->collider);
  return out.size();
}

std::vector<Collider*> Physics::overlapSphere(const glm::vec3& center, float radius, int layerMask,
                                              QueryTriggers triggers) {
  std::vector<Collider*> out;
  overlapSphere(center, radius, out, layerMask, triggers);
  return out;
}

std::optional<SphereCastHit> Physics::sphereCastDown(const glm::vec3& origin, float radius, float maxDistance,
                                                     int layerMask, QueryTriggers triggers) {
  Impl& m = *impl_;
  if (!(maxDistance > 0.f) || !(radius > 0.f)) return std::nullopt;
  // Volumes around the start are marked so the sweep passes through them.
  m.overlap(origin, radius, layerMask, triggers);
  // Height fields on the path are swept exactly here; Bullet's sweep runs
  // only when some other volume (or a body) lies near the path.
  const btVector3 top = bt(origin) + btVector3(radius, radius, radius);
  const btVector3 bottom = bt(origin) - btVector3(radius, maxDistance + radius, radius);
  m.objectsNear(bottom, top);
  int best = -1;
  float bestDistance = 0.f;
  glm::vec3 bestPoint{0.f}, bestNormal{0.f, 1.f, 0.f};
  bool others = false;
  for (const btCollisionObject* o : m.near) {
    if (o->getUserIndex2() == kBodyMarker) {
      others = true;
      continue;
    }
    const int vi = o->getUserIndex();
    if (!m.volumeAt(vi) || !m.accepts(vi, layerMask, triggers)) continue;
    Impl::Volume& v = *m.volumes[static_cast<std::size_t>(vi)];
    if (v.desc.kind != VolumeShape::Kind::Terrain) {
      others = true;
      continue;
    }
    v.stamp = m.stamp;  // not again in Bullet's sweep
    const dvec3 c(origin);
    const auto hit = castDownOnGrid(gridOf(v), c, radius, maxDistance);
    if (!hit || (best >= 0 && static_cast<float>(hit->t) >= bestDistance)) continue;
    best = vi;
    bestDistance = static_cast<float>(hit->t);
    bestPoint = glm::vec3(hit->point);
    const dvec3 n = c - dvec3(0, hit->t, 0) - hit->point;
    const double nl = glm::length(n);
    bestNormal = nl > 0 ? glm::vec3(n / nl) : glm::vec3(0.f, 1.f, 0.f);
  }
  if (others) {
    m.castShape.setUnscaledRadius(radius);
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(bt(origin));
    to.setOrigin(bt(origin - glm::vec3(0.f, maxDistance, 0.f)));
    CastCallback cb(m, layerMask, triggers);
    m.world.convexSweepTest(&m.castShape, from, to, cb, 0.f);
    const float d = cb.m_closestHitFraction * maxDistance;
    if (cb.hit >= 0 && (best < 0 || d < bestDistance)) {
      best = cb.hit;
      bestDistance = d;
      bestPoint = cb.point;
      bestNormal = cb.normal;
    }
  }
  if (best < 0) return std::nullopt;
  Collider* c = m.volumes[static_cast<std::size_t>(best)]->collider;
  SphereCastHit hit;
  hit.point = bestPoint;
  hit.normal = bestNormal;
  hit.distance = bestDistance;
  hit.collider = c;
  hit.object = &c->gameObject();
  hit.layer = c->gameObject().layer;
  return hit;
}

namespace {

bool within(const GameObject& o, const GameObject* top) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (p == top) return true;
  return false;
}

// The deepest touch of the query capsule with one volume: how far, and the
// direction that separates the capsule from it.
struct Deepest : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* self = nullptr;
  btScalar depth = 0;
  btVector3 away{0, 0, 0};
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    const btScalar d = -cp.getDistance();
    if (d <= depth) return 0;
    depth = d;
    // The normal on the second object points toward the first.
    away = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    return 0;
  }
};

}  // namespace

glm::vec3 Physics::clearUpright(const glm::vec3& base, float radius, float height, int layerMask,
                                const GameObject* ignore) {
  Impl& m = *impl_;
  if (!(radius > 0.f) || !(height > 0.f)) return glm::vec3(0.f);
  // A touch shallower than this is left alone: a walker resting against a
  // wall is not shaken by it from step to step.
  constexpr btScalar kSlop = 1e-3f;
  // A push that is mostly up or down (a low prop under the capsule's
  // rounded end) gives no sideways answer and is left to the ground probe.
  constexpr btScalar kLeastSideways = 0.2f;
  constexpr int kPasses = 4;
  const float cylinder = std::max(0.f, height - 2.f * radius);
  btCapsuleShape shape(radius, cylinder);
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  const float half = cylinder * 0.5f + radius;
  glm::vec3 moved(0.f);
  for (int pass = 0; pass < kPasses; ++pass) {
    const glm::vec3 mid = base + moved + glm::vec3(0.f, half, 0.f);
    btTransform xf;
    xf.setIdentity();
    xf.setOrigin(bt(mid));
    probe.setWorldTransform(xf);
    const btVector3 ext(radius, half, radius);
    m.objectsNear(bt(mid) - ext, bt(mid) + ext);
    btVector3 push(0, 0, 0);
    for (const btCollisionObject* o : m.near) {
      if (o->getUserIndex2() == kBodyMarker) continue;
      const int vi = o->getUserIndex();
      Impl::Volume* v = m.volumeAt(vi);
      if (!v || v->trigger || v->desc.kind == VolumeShape::Kind::Terrain) continue;
      if (!onMask(v->collider->gameObject().layer, layerMask)) continue;
      if (ignore && within(v->collider->gameObject(), ignore)) continue;
      Deepest cb;
      cb.self = &probe;
      m.world.contactPairTest(&probe, const_cast<btCollisionObject*>(o), cb);
      if (cb.depth <= kSlop) continue;
      btVector3 side(cb.away.x(), 0, cb.away.z());
      const btScalar s = side.length();
      if (s < kLeastSideways) continue;
      // Out along the ground plane by as much as it takes to clear the
      // touch along the contact normal.
      push += side / s * std::min(cb.depth / s, btScalar(radius));
    }
    if (push.length2() == 0) break;
    moved += gl(push);
  }
  return moved;
}

}  // namespace eng
