// The physics world: Bullet underneath, volumes and bodies mirrored from the
// components, trigger reports computed exactly after each step.
#include "engine/physics.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/log.h"
#include "engine/registry_core.h"
#include "engine/terrain.h"

namespace eng {
namespace {

// Collision groups: who may pair with whom in the broadphase.
constexpr int kGroupStatic = 1 << 0;
constexpr int kGroupDynamic = 1 << 1;
constexpr int kGroupKinematic = 1 << 2;
constexpr int kGroupTrigger = 1 << 3;
constexpr int kMaskStatic = kGroupDynamic | kGroupTrigger;
constexpr int kMaskDynamic = kGroupStatic | kGroupDynamic | kGroupKinematic | kGroupTrigger;
constexpr int kMaskKinematic = kGroupDynamic | kGroupTrigger;
constexpr int kMaskTrigger = kGroupStatic | kGroupDynamic | kGroupKinematic | kGroupTrigger;

// userIndex2 of a body's collision object: marks it so queries look up the
// volume through the compound child index.
constexpr int kBodyMarker = 1;

btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat gl(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

bool onMask(int layer, int mask) {
  if (layer < 0 || layer > 31) return false;
  return (static_cast<std::uint32_t>(mask) >> layer) & 1u;
}

// Rotation and position of a volume placed by matrix m (which may carry
// scale) at local offset `center`.
btTransform placement(const glm::mat4& m, const glm::vec3& center) {
  glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]);
  const float l0 = glm::length(c0), l1 = glm::length(c1), l2 = glm::length(c2);
  if (l0 > 0) c0 /= l0;
  if (l1 > 0) c1 /= l1;
  if (l2 > 0) c2 /= l2;
  glm::quat q = (l0 > 0 && l1 > 0 && l2 > 0) ? glm::quat_cast(glm::mat3(c0, c1, c2)) : glm::quat(1, 0, 0, 0);
  const glm::vec3 p = glm::vec3(m * glm::vec4(center, 1.f));
  return btTransform(bt(glm::normalize(q)), bt(p));
}

// An index in `slots` for a new record: a freed one, or a new one at the end.
template <class T>
int takeSlot(std::vector<std::unique_ptr<T>>& slots, std::vector<int>& freed) {
  if (!freed.empty()) {
    const int i = freed.back();
    freed.pop_back();
    return i;
  }
  slots.emplace_back();
  return static_cast<int>(slots.size()) - 1;
}

glm::vec3 scaleOf(const glm::mat4& m) {
  return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

// The world's own contact pass computes contacts only for pairs in which
// both sides take a contact response. Nothing reads the contacts of a pair
// with a trigger volume or with a body that has no solid volume yet (the
// solver ignores them and they wake no one); the trigger pass tests trigger
// pairs itself.
class ResponsePairDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (!a->hasContactResponse() || !b->hasContactResponse()) return false;
    return btCollisionDispatcher::needsCollision(a, b);
  }
};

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

// Standalone volumes by where their bounds lie on the ground plane, for
// queries: each sits in every square cell its bounds cover (cells hashed
// into a fixed table), or in a list of its own when it covers very many.
// The bounds are Bullet's broadphase bounds, so a query sees the same
// candidates as through Bullet's trees.
class VolumeGrid {
 public:
  void place(int vi, const btCollisionObject* o) {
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

  void remove(int vi) {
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

  // Every placed volume whose bounds meet the box, each once.
  void collect(const btVector3& lo, const btVector3& hi, std::vector<const btCollisionObject*>& out) const {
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

 private:
  static constexpr float kCell = 4.f;
  static constexpr std::size_t kBuckets = 4096;  // a power of two
  static constexpr long long kMaxCellsPerVolume = 64;
  static constexpr long long kMaxCellsPerQuery = 256;

  struct Entry {
    btVector3 lo, hi;
    const btCollisionObject* object = nullptr;
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    bool large = false, placed = false;
  };

  // Far-off and not-a-number places go to the outermost cells.
  static int cellOf(btScalar v) {
    const float c = std::floor(static_cast<float>(v) / kCell);
    if (!(c >= -1e8f)) return -100000000;
    if (!(c <= 1e8f)) return 100000000;
    return static_cast<int>(c);
  }
  static std::size_t bucketOf(int x, int z) {
    const auto h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(z) * 19349663u;
    return h & (kBuckets - 1);
  }
  static void drop(std::vector<int>& list, int vi) {
    auto it = std::find(list.begin(), list.end(), vi);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
  }

  std::vector<Entry> entries_;
  std::vector<std::vector<int>> buckets_ = std::vector<std::vector<int>>(kBuckets);
  std::vector<int> large_;
};

}  // namespace

// ---- the world's records ------------------------------------------------------
struct Physics::Impl {
  struct PoseLink {
    const GameObject* object;
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
  };
  struct Volume {
    Collider* collider = nullptr;  // valid while registered (removed in OnDisable)
    std::uint64_t serial = 0;      // this registration, never reused
    std::uint64_t order = 0;       // when its collider first went live; kept across re-enables
    bool trigger = false;
    int body = -1;       // the body it is a compound child of
    int child = -1;      // its index in that compound
    int movesWith = -1;  // the body it moves with (child or trigger under a body)
    VolumeShape desc;
    glm::mat4 placed{0.f};  // world matrix (standalone) or matrix relative to the body
    glm::vec3 center{0.f};
    std::vector<float> heights;  // terrain samples, kept alive for the shape
    int gridX = 0, gridZ = 0;    // terrain samples along x and z, as in the shape
    float cell = 1.f;            // terrain cell size, as in the shape
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // standalone volumes only
    std::uint32_t stamp = 0;
    // Local poses from the volume's object up to the root when it was last
    // placed: an unchanged chain means an unchanged placement, found without
    // building matrices.
    std::vector<PoseLink> chain;
    glm::vec3 scale{1.f};          // the scale its shape was built for
    std::uint64_t movedEpoch = 0;  // trigger pass in which it was last placed
  };
  struct Body {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;  // while the body has no solid volume
    std::unique_ptr<btRigidBody> body;
    std::vector<int> children;  // volume index per compound child
    bool kinematic = false, gravity = true;
    float mass = 1.f, drag = 0.f, angularDrag = 0.f;
    glm::vec3 lastPos{0.f};
    glm::quat lastRot{1, 0, 0, 0};
    bool inWorld = false;
  };
  struct PairKey {
    // Pairs sort by the volumes' first-live order (so reports keep a stable
    // order when a volume is switched off and on), then by registration.
    std::uint64_t olo, ohi;  // orders, olo < ohi
    std::uint64_t lo, hi;    // serials of the same two volumes
    int ilo, ihi;            // volume indices
    bool operator<(const PairKey& o) const {
      if (olo != o.olo) return olo < o.olo;
      if (ohi != o.ohi) return ohi < o.ohi;
      return lo != o.lo ? lo < o.lo : hi < o.hi;
    }
    bool operator==(const PairKey& o) const { return lo == o.lo && hi == o.hi; }
  };
  struct Report {
    PairKey pair;
    int kind;
  };

  btDefaultCollisionConfiguration config;
  ResponsePairDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btGhostPairCallback ghostCallback;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  std::vector<std::unique_ptr<Volume>> volumes;
  VolumeGrid grid;
  std::vector<int> freeVolumes;
  std::vector<std::unique_ptr<Body>> bodies;
  std::vector<int> freeBodies;
  std::uint64_t nextSerial = 1;
  std::uint32_t stamp = 0;
  // Counts trigger passes; a volume placed since the last pass carries the
  // current value in movedEpoch.
  std::uint64_t epoch = 1;
  std::size_t liveVolumes = 0, liveBodies = 0;

  // What the trigger pass reads of every volume, packed so that a step over
  // thousands of still volumes touches little memory. Filled by syncAll.
  struct Hot {
    std::uint64_t serial = 0;  // 0: a free slot
    std::uint64_t movedEpoch = 0;
    bool ghost = false;      // a live trigger volume with its own object
    bool bodyChild = false;  // a solid part of a body: tested every pass
    bool carried = false;    // a trigger volume that moves with a body
  };
  std::vector<Hot> hot;

  // Trigger state, reused every step.
  std::vector<PairKey> previous, current, fresh, merged;
  std::vector<Report> reports;
  std::vector<int> touched;

  // Query helpers.
  btSphereShape queryShape{0.5f};
  btCollisionObject queryObject;
  btSphereShape castShape{0.5f};
  std::vector<int> found;

  Impl() {
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    // Only moving objects need their bounds refreshed each step; volumes moved
    // by game code are refreshed when the move is taken over.
    world.setForceUpdateAllAabbs(false);
    queryObject.setCollisionShape(&queryShape);
  }
  ~Impl() {
    for (auto& v : volumes)
      if (v && v->object) world.removeCollisionObject(v->object.get());
    for (auto& b : bodies)
      if (b && b->inWorld) world.removeRigidBody(b->body.get());
  }

  Volume* volumeAt(int i) { return i >= 0 && i < static_cast<int>(volumes.size()) ? volumes[i].get() : nullptr; }
  Body* bodyAt(int i) { return i >= 0 && i < static_cast<int>(bodies.size()) ? bodies[i].get() : nullptr; }

  // The volume behind a hit: a standalone object, or a child of a body.
  int volumeOf(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex2() == kBodyMarker) {
      Body* b = bodyAt(o->getUserIndex());
      if (!b || childIndex < 0 || childIndex >= static_cast<int>(b->children.size())) return -1;
      return b->children[static_cast<std::size_t>(childIndex)];
    }
    return volumeAt(o->getUserIndex()) ? o->getUserIndex() : -1;
  }

  // The nearest enabled, registered body on the object or an ancestor.
  int ownerBodyOf(const Collider& c) {
    for (const GameObject* o = &c.gameObject(); o; o = o->parent())
      for (const auto& comp : o->components())
        if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->body_ >= 0) return rb->body_;
    return -1;
  }

  // Matrix of a compound child relative to its body's frame: the local
  // matrices from the volume's object up to the body's object, under the
  // body object's own scale. Exact from step to step when nothing moved.
  glm::mat4 relativeMatrix(const Collider& c, const Body& b) {
    glm::mat4 m(1.f);
    const GameObject* top = &b.rb->gameObject();
    for (const GameObject* o = &c.gameObject(); o && o != top; o = o->parent()) m = o->transform().localMatrix() * m;
    return glm::scale(glm::mat4(1.f), top->transform().lossyScale()) * m;
  }

  glm::mat4 worldMatrixOf(const Collider& c, const Volume& v) {
    if (v.desc.kind == VolumeShape::Kind::Terrain) {
      const Terrain* t = v.desc.terrain;
      return glm::translate(glm::mat4(1.f), t ? t->origin() : c.transform().position());
    }
    return c.transform().worldMatrix();
  }

  std::unique_ptr<btCollisionShape> makeShape(Volume& v) {
    const VolumeShape& d = v.desc;
    switch (d.kind) {
      case VolumeShape::Kind::Sphere: return std::make_unique<btSphereShape>(std::max(d.radius, 1e-4f));
      case VolumeShape::Kind::Capsule: {
        const float r = std::max(d.radius, 1e-4f);
        const float cyl = d.height - 2.f * r;
        if (cyl <= 0.f) return std::make_unique<btSphereShape>(r);
        if (d.direction == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
        if (d.direction == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
        return std::make_unique<btCapsuleShape>(r, cyl);
      }
      case VolumeShape::Kind::Box: return std::make_unique<btBoxShape>(bt(glm::max(d.size * 0.5f, glm::vec3(1e-4f))));
      case VolumeShape::Kind::Terrain: {
        if (!d.terrain) {
          log::error("TerrainCollider on '{}': no Terrain on the object and none assigned; the volume is left out",
                     v.collider->gameObject().path());
          return nullptr;
        }
        const TerrainData& data = d.terrain->data();
        if (!data.valid()) {
          log::error("TerrainCollider on '{}': the terrain grid is empty or malformed; the volume is left out",
                     v.collider->gameObject().path());
          return nullptr;
        }
        v.heights = data.heights;
        v.gridX = data.samplesX;
        v.gridZ = data.samplesZ;
        v.cell = data.cellSize;
        auto s = std::make_unique<btHeightfieldTerrainShape>(data.samplesX, data.samplesZ, v.heights.data(),
                                                             data.minHeight(), data.maxHeight(), 1, false);
        s->setLocalScaling(btVector3(data.cellSize, 1.f, data.cellSize));
        return s;
      }
    }
    return nullptr;
  }

  // The height field is centred on its bounds; its grid corner is the
  // terrain's origin.
  btTransform terrainPlacement(const Volume& v) {
    const TerrainData& data = v.desc.terrain->data();
    const glm::vec3 o = v.desc.terrain->origin();
    const glm::vec3 mid(data.width() * 0.5f, (data.minHeight() + data.maxHeight()) * 0.5f, data.depth() * 0.5f);
    btTransform t;
    t.setIdentity();
    t.setOrigin(bt(o + mid));
    return t;
  }

  static void recordChain(const Collider& c, std::vector<PoseLink>& chain) {
    chain.clear();
    for (const GameObject* o = &c.gameObject(); o; o = o->parent()) {
      const Transform& t = o->transform();
      chain.push_back({o, t.localPosition, t.localRotation, t.localScale});
    }
  }
  static bool chainUnchanged(const Collider& c, const std::vector<PoseLink>& chain) {
    std::size_t i = 0;
    for (const GameObject* o = &c.gameObject(); o; o = o->parent(), ++i) {
      if (i == chain.size()) return false;
      const PoseLink& l = chain[i];
      const Transform& t = o->transform();
      if (l.object != o || l.position != t.localPosition || l.rotation != t.localRotation || l.scale != t.localScale)
        return false;
    }
    return i == chain.size();
  }

  // ---- volumes --------------------------------------------------------------
  void attach(int vi) {
    forget(static_cast<std::size_t>(vi));
    Volume& v = *volumes[static_cast<std::size_t>(vi)];
    Collider& c = *v.collider;
    v.trigger = c.isTrigger;
    v.center = c.center;
    const bool terrain = dynamic_cast<TerrainCollider*>(&c) != nullptr;
    v.movesWith = terrain ? -1 : ownerBodyOf(c);
    Body* owner = bodyAt(v.movesWith);
    const bool child = owner && !v.trigger;
    v.placed = child ? relativeMatrix(c, *owner) : (terrain ? glm::mat4(1.f) : c.transform().worldMatrix());
    v.scale = terrain ? glm::vec3(1.f) : scaleOf(v.placed);
    v.desc = c.shapeFor(v.scale);
    v.movedEpoch = epoch;
    recordChain(c, v.chain);
    if (terrain) v.placed = worldMatrixOf(c, v);
    v.shape = makeShape(v);
    if (!v.shape) return;
    if (child) {
      v.body = v.movesWith;
      v.child = static_cast<int>(owner->children.size());
      owner->compound->addChildShape(placement(v.placed, v.center), v.shape.get());
      owner->children.push_back(vi);
      rebuildBody(*owner);
      return;
    }
    std::unique_ptr<btCollisionObject> obj;
    if (v.trigger)
      obj = std::make_unique<btPairCachingGhostObject>();
    else
      obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(v.shape.get());
    obj->setWorldTransform(terrain ? terrainPlacement(v) : placement(v.placed, v.center));
    obj->setUserIndex(vi);
    obj->setUserIndex2(0);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (v.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    obj->setActivationState(ISLAND_SLEEPING);
    world.addCollisionObject(obj.get(), v.trigger ? kGroupTrigger : kGroupStatic,
                             v.trigger ? kMaskTrigger : kMaskStatic);
    v.object = std::move(obj);
    grid.place(vi, v.object.get());
  }

  void detach(int vi) {
    forget(static_cast<std::size_t>(vi));
    Volume& v = *volumes[static_cast<std::size_t>(vi)];
    if (v.object) {
      grid.remove(vi);
      world.removeCollisionObject(v.object.get());
      v.object.reset();
    }
    if (Body* b = bodyAt(v.body)) {
      const int last = static_cast<int>(b->children.size()) - 1;
      // The compound swaps its last child into the freed place; so do we.
      b->compound->removeChildShapeByIndex(v.child);
      if (v.child != last) {
        const int moved = b->children[static_cast<std::size_t>(last)];
        b->children[static_cast<std::size_t>(v.child)] = moved;
        volumes[static_cast<std::size_t>(moved)]->child = v.child;
      }
      b->children.pop_back();
      rebuildBody(*b);
    }
    v.body = v.child = v.movesWith = -1;
    v.shape.reset();
    v.heights.clear();
  }

  // Re-homes every volume at or below `top` (a body appeared or went away).
  void rehome(const GameObject& top) {
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      Volume* v = volumes[i].get();
      if (!v || !v->collider->gameObject().isChildOf(&top)) continue;
      if (ownerBodyOf(*v->collider) == v->movesWith) continue;
      detach(static_cast<int>(i));
      attach(static_cast<int>(i));
    }
  }

  // Takes over what changed on one volume since it was last placed.
  void syncVolume(int vi) {
    Volume& v = *volumes[static_cast<std::size_t>(vi)];
    Collider& c = *v.collider;
    const bool terrain = v.desc.kind == VolumeShape::Kind::Terrain;
    // The common case: nothing about the volume changed.
    if (!terrain && c.isTrigger == v.trigger && c.center == v.center && chainUnchanged(c, v.chain) &&
        c.shapeFor(v.scale) == v.desc)
      return;
    Body* owner = bodyAt(v.body);
    const glm::mat4 m = terrain ? worldMatrixOf(c, v) : owner ? relativeMatrix(c, *owner) : c.transform().worldMatrix();
    if (c.isTrigger != v.trigger || !(c.shapeFor(terrain ? glm::vec3(1.f) : scaleOf(m)) == v.desc)) {
      detach(vi);
      attach(vi);
      return;
    }
    if (!terrain) recordChain(c, v.chain);
    if (!v.shape || (m == v.placed && c.center == v.center)) return;
    v.placed = m;
    v.center = c.center;
    v.movedEpoch = epoch;
    if (owner) {
      owner->compound->updateChildTransform(v.child, placement(m, v.center), true);
      if (owner->inWorld) world.updateSingleAabb(owner->body.get());
    } else if (v.object) {
      v.object->setWorldTransform(terrain ? terrainPlacement(v) : placement(m, v.center));
      world.updateSingleAabb(v.object.get());
      grid.place(vi, v.object.get());
    }
  }

  // ---- bodies ---------------------------------------------------------------
  void applyBodySettings(Body& b) {
    Rigidbody& rb = *b.rb;
    b.kinematic = rb.isKinematic;
    b.gravity = rb.useGravity;
    b.mass = rb.mass;
    b.drag = rb.drag;
    b.angularDrag = rb.angularDrag;
    rebuildBody(b);
  }

  // Puts the body back into the world with its current shape and settings.
  void rebuildBody(Body& b) {
    btRigidBody& body = *b.body;
    if (b.inWorld) {
      world.removeRigidBody(&body);
      b.inWorld = false;
    }
    const bool empty = b.children.empty();
    if (!empty) b.compound->recalculateLocalAabb();
    body.setCollisionShape(empty ? static_cast<btCollisionShape*>(b.placeholder.get()) : b.compound.get());
    int flags =
        body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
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
    body.setMassProps(mass, inertia);
    body.updateInertiaTensor();
    // Drag d slows a body as dv/dt = -d v: Bullet takes the share of speed
    // lost per second.
    body.setDamping(1.f - std::exp(-std::max(b.drag, 0.f)), 1.f - std::exp(-std::max(b.angularDrag, 0.f)));
    if (b.kinematic) {
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
      body.setActivationState(DISABLE_DEACTIVATION);
    } else {
      body.forceActivationState(ACTIVE_TAG);
      body.setDeactivationTime(0);
    }
    world.addRigidBody(&body, b.kinematic ? kGroupKinematic : kGroupDynamic,
                       b.kinematic ? kMaskKinematic : kMaskDynamic);
    b.inWorld = true;
    if (b.gravity) {
      body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      body.setGravity(world.getGravity());
    } else {
      body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body.setGravity(btVector3(0, 0, 0));
    }
  }

  void syncBody(Body& b) {
    Rigidbody& rb = *b.rb;
    if (rb.isKinematic != b.kinematic || rb.useGravity != b.gravity || rb.mass != b.mass || rb.drag != b.drag ||
        rb.angularDrag != b.angularDrag)
      applyBodySettings(b);
    btRigidBody& body = *b.body;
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
      body.activate(true);
      b.lastPos = pos;
      b.lastRot = rot;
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

  void writeBack(Body& b) {
    if (b.kinematic || !b.inWorld || !b.body->isActive()) return;
    Transform& t = b.rb->transform();
    const btTransform& xf = b.body->getWorldTransform();
    t.setPosition(gl(xf.getOrigin()));
    t.setRotation(gl(xf.getRotation()));
    // What the transform reads back is the baseline for spotting moves by game code.
    b.lastPos = t.position();
    b.lastRot = t.rotation();
  }

  // What a still volume's per-step check reads, packed in one place: the
  // collider's own fields and the local poses up its chain, as they were
  // when the volume was last placed. Equal values mean an unchanged volume,
  // found without touching the volume's record or building any matrix.
  // Volumes without a record here (height fields, deep chains, ones just
  // attached) take the full check.
  static constexpr std::size_t kWatchedLinks = 4;
  struct Watch {
    const Collider* collider = nullptr;
    VolumeShape::Kind kind = VolumeShape::Kind::Sphere;
    bool trigger = false;
    std::uint8_t links = 0;
    glm::vec3 center{0.f};
    float fields[3] = {0.f, 0.f, 0.f};
    PoseLink chain[kWatchedLinks];
  };
  std::vector<Watch> watch;

  static void shapeFields(const Collider& c, VolumeShape::Kind kind, float (&f)[3]) {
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

  void forget(std::size_t vi) {
    if (vi < watch.size()) watch[vi].collider = nullptr;
  }

  void recordWatch(std::size_t vi) {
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

  bool unchangedSinceWatched(std::size_t vi) const {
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

  static constexpr std::size_t kPrefetchAhead = 8;
  static void prefetchWatched(const Watch& w) {
    if (!w.collider) return;
    __builtin_prefetch(&w.collider->isTrigger);
    __builtin_prefetch(&w.collider->center);
    if (w.links > 0) __builtin_prefetch(&w.chain[0].object->transform().localPosition);
  }

  void syncAll() {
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

  void noteHot(std::size_t i) {
    const Volume& v = *volumes[i];
    Hot& h = hot[i];
    h.serial = v.serial;
    h.movedEpoch = v.movedEpoch;
    h.ghost = v.trigger && v.object;
    h.bodyChild = v.body >= 0;
    h.carried = v.object && v.movesWith >= 0;
  }

  // ---- triggers -------------------------------------------------------------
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
      Volume& v = *impl.volumes[static_cast<std::size_t>(vi)];
      if (v.stamp == impl.stamp) return 0;
      v.stamp = impl.stamp;
      impl.touched.push_back(vi);
      return 0;
    }
  };

  bool related(const Volume& a, const Volume& b) {
    if (&a.collider->gameObject() == &b.collider->gameObject()) return true;
    return a.movesWith >= 0 && a.movesWith == b.movesWith;
  }

  // Tests one trigger against one other object and adds the pairs found.
  void testPair(int ti, btCollisionObject* other) {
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

  bool moved(std::size_t vi) const { return hot[vi].movedEpoch == epoch; }
  bool liveAs(int vi, std::uint64_t serial) const {
    return vi >= 0 && static_cast<std::size_t>(vi) < hot.size() && hot[static_cast<std::size_t>(vi)].serial == serial;
  }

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
  std::vector<int> ghostsNear;

  // The unmoved triggers near `o` tested against it.
  void testStillTriggersAgainst(btCollisionObject* o) {
    btBroadphaseProxy* h = o->getBroadphaseHandle();
    if (!h) return;
    ghostsNear.clear();
    StillGhosts cb(*this, o, ghostsNear);
    world.getBroadphase()->aabbTest(h->m_aabbMin, h->m_aabbMax, cb);
    for (int ti : ghostsNear) testPair(ti, o);
  }

  // The pairs touching at this pass. A pair of two volumes that stayed put
  // keeps last pass's answer; every pair with a volume that moved, or with
  // a body, is tested again.
  void findTriggerPairs() {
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

  PairKey keyOf(const Volume& a, int ai, const Volume& b, int bi) const {
    if (a.order < b.order) return {a.order, b.order, a.serial, b.serial, ai, bi};
    return {b.order, a.order, b.serial, a.serial, bi, ai};
  }

  // The serial of the volume in each slot (0: free), kept as volumes come
  // and go, so that checks during report delivery read one packed array.
  std::vector<std::uint64_t> liveSerial;
  void noteSlot(int vi, std::uint64_t serial) {
    if (static_cast<std::size_t>(vi) >= liveSerial.size()) {
      liveSerial.resize(static_cast<std::size_t>(vi) + 1, 0);
      takers.resize(liveSerial.size(), 0);
    }
    liveSerial[static_cast<std::size_t>(vi)] = serial;
    const Volume* v = volumes[static_cast<std::size_t>(vi)].get();
    takers[static_cast<std::size_t>(vi)] = serial != 0 && v && v->collider->gameObject().takesTriggerReports();
  }

  // Per slot: whether the volume's object takes trigger reports, so that
  // delivery passes over the pairs nobody listens to without visiting their
  // objects. Read afresh for every slot when the world's takers changed.
  std::vector<std::uint8_t> takers;
  std::uint64_t takersSeen = 0;
  void refreshTakers(const World& w) {
    if (w.triggerTakerChanges() == takersSeen) return;
    takersSeen = w.triggerTakerChanges();
    for (std::size_t i = 0; i < takers.size(); ++i) {
      const Volume* v = i < volumes.size() ? volumes[i].get() : nullptr;
      takers[i] = liveSerial[i] != 0 && v && v->collider->gameObject().takesTriggerReports();
    }
  }

  bool stillThere(int vi, std::uint64_t serial) const {
    return vi >= 0 && static_cast<std::size_t>(vi) < liveSerial.size() &&
           liveSerial[static_cast<std::size_t>(vi)] == serial;
  }

  void buildReports() {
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

  void send(World& w, int kind, int selfIndex, std::uint64_t selfSerial, int otherIndex, std::uint64_t otherSerial) {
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
      w.deliverTrigger(c, kind, info);
    }
  }

  void deliverReports(World& w) {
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

  // ---- queries --------------------------------------------------------------
  bool accepts(int vi, int mask, QueryTriggers triggers) {
    const Volume& v = *volumes[static_cast<std::size_t>(vi)];
    if (v.stamp == stamp) return false;
    if (v.trigger && triggers == QueryTriggers::Ignore) return false;
    return onMask(v.collider->gameObject().layer, mask);
  }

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

  std::vector<const btCollisionObject*> near;

  // The standalone volumes from the grid and the bodies whose bounds meet
  // the box: what Bullet's broadphase would give, found faster.
  void objectsNear(const btVector3& lo, const btVector3& hi) {
    near.clear();
    grid.collect(lo, hi, near);
    for (const auto& b : bodies) {
      if (!b || !b->inWorld) continue;
      const btBroadphaseProxy* h = b->body->getBroadphaseHandle();
      if (h && TestAabbAgainstAabb2(lo, hi, h->m_aabbMin, h->m_aabbMax)) near.push_back(b->body.get());
    }
  }

  HeightGrid gridOf(const Volume& v) const {
    HeightGrid g;
    g.heights = &v.heights;
    g.samplesX = v.gridX;
    g.samplesZ = v.gridZ;
    g.cell = v.cell;
    g.origin = dvec3(glm::vec3(v.placed[3]));
    return g;
  }

  // Whether a standalone volume touches the sphere.
  bool volumeTouches(const Volume& v, const btCollisionObject& o, const btVector3& c, btScalar r) {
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

  // Fills `found` with the volumes touching the sphere, in registration order.
  // Candidates come from the broadphase; standalone volumes are tested
  // exactly here, the parts of bodies by Bullet's contact test.
  void overlap(const glm::vec3& center, float radius, int mask, QueryTriggers triggers) {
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
};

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

void Physics::addVolume(Collider& c) {
  if (c.volume_ >= 0) return;
  Impl& m = *impl_;
  const int vi = takeSlot(m.volumes, m.freeVolumes);
  auto v = std::make_unique<Impl::Volume>();
  v->collider = &c;
  v->serial = m.nextSerial++;
  if (c.order_ == 0) c.order_ = m.nextSerial - 1;
  v->order = c.order_;
  const std::uint64_t serial = v->serial;
  m.volumes[static_cast<std::size_t>(vi)] = std::move(v);
  m.noteSlot(vi, serial);
  c.volume_ = vi;
  ++m.liveVolumes;
  m.attach(vi);
}

void Physics::removeVolume(Collider& c) {
  if (c.volume_ < 0) return;
  Impl& m = *impl_;
  const int vi = c.volume_;
  m.detach(vi);
  m.volumes[static_cast<std::size_t>(vi)].reset();
  m.noteSlot(vi, 0);
  m.freeVolumes.push_back(vi);
  c.volume_ = -1;
  --m.liveVolumes;
}

void Physics::volumeChanged(Collider& c) {
  if (c.volume_ < 0) return;
  impl_->detach(c.volume_);
  impl_->attach(c.volume_);
}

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

void Physics::syncTransforms() { impl_->syncAll(); }

void Physics::physicsStep(float dt) {
  Impl& m = *impl_;
  m.syncAll();
  m.world.stepSimulation(dt, 0);
  for (auto& b : m.bodies)
    if (b) m.writeBack(*b);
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
    const auto hit = castDownOnGrid(m.gridOf(v), c, radius, maxDistance);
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
    Impl::CastCallback cb(m, layerMask, triggers);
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
