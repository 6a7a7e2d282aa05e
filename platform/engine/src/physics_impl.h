#pragma once
// Inside the physics service: the records it keeps of volumes and bodies,
// mirrored into Bullet, and the passes over them. One record type, four
// concerns, each in its own source:
//   physics.cpp          the service itself: the Bullet world, gravity, counts
//   physics_volumes.cpp  volumes: shapes, placement, joining and leaving bodies
//   physics_bodies.cpp   bodies: settings, moves by game code, poses written back
//   physics_step.cpp     each step: what changed since the last one, trigger
//                        pairs, and the reports delivered to components
//   physics_queries.cpp  overlap and downward sphere-cast queries
// Nothing outside these files sees this header.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics.h"

namespace eng {
namespace physics_detail {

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

inline btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat gl(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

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

// Standalone volumes by where their bounds lie on the ground plane, for
// queries: each sits in every square cell its bounds cover (cells hashed
// into a fixed table), or in a list of its own when it covers very many.
// The bounds are Bullet's broadphase bounds, so a query sees the same
// candidates as through Bullet's trees. Kept by the volumes as they are
// placed (physics_volumes.cpp), read by the queries (physics_queries.cpp).
class VolumeGrid {
 public:
  void place(int vi, const btCollisionObject* o);
  void remove(int vi);
  // Every placed volume whose bounds meet the box, each once.
  void collect(const btVector3& lo, const btVector3& hi, std::vector<const btCollisionObject*>& out) const;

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

  static int cellOf(btScalar v);
  static std::size_t bucketOf(int x, int z);
  static void drop(std::vector<int>& list, int vi);

  std::vector<Entry> entries_;
  std::vector<std::vector<int>> buckets_ = std::vector<std::vector<int>>(kBuckets);
  std::vector<int> large_;
};

}  // namespace physics_detail

// ---- the world's records ------------------------------------------------------
struct Physics::Impl {
  using ResponsePairDispatcher = physics_detail::ResponsePairDispatcher;
  using VolumeGrid = physics_detail::VolumeGrid;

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
    // The world pose last given to (or taken from) the simulation, and the
    // local poses up the object's chain it was read from: while the chain
    // stands, the pose does too and is not read again.
    glm::vec3 lastPos{0.f};
    glm::quat lastRot{1, 0, 0, 0};
    std::vector<PoseLink> chain;
    bool inWorld = false;
    // From its solid volumes (rebuildBody): half its thinnest extent, and
    // how far its surface reaches from its centre.
    float thin = 0.f, reach = 0.f;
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

  Impl();
  ~Impl();

  Volume* volumeAt(int i) { return i >= 0 && i < static_cast<int>(volumes.size()) ? volumes[i].get() : nullptr; }
  Body* bodyAt(int i) { return i >= 0 && i < static_cast<int>(bodies.size()) ? bodies[i].get() : nullptr; }

  // The volume behind a hit: a standalone object, or a child of a body.
  int volumeOf(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex2() == physics_detail::kBodyMarker) {
      Body* b = bodyAt(o->getUserIndex());
      if (!b || childIndex < 0 || childIndex >= static_cast<int>(b->children.size())) return -1;
      return b->children[static_cast<std::size_t>(childIndex)];
    }
    return volumeAt(o->getUserIndex()) ? o->getUserIndex() : -1;
  }

  // ---- volumes (physics_volumes.cpp) ------------------------------------------
  // The nearest enabled, registered body on the object or an ancestor.
  int ownerBodyOf(const Collider& c);
  // Matrix of a compound child relative to its body's frame: the local
  // matrices from the volume's object up to the body's object, under the
  // body object's own scale. Exact from step to step when nothing moved.
  glm::mat4 relativeMatrix(const Collider& c, const Body& b);
  glm::mat4 worldMatrixOf(const Collider& c, const Volume& v);
  std::unique_ptr<btCollisionShape> makeShape(Volume& v);
  // The height field is centred on its bounds; its grid corner is the
  // terrain's origin.
  btTransform terrainPlacement(const Volume& v);
  // The local poses from an object up to the root, and whether they still
  // stand (the same objects with the same values).
  static void recordChain(const GameObject& o, std::vector<PoseLink>& chain);
  static bool chainUnchanged(const GameObject& o, const std::vector<PoseLink>& chain);
  // Builds the volume's shape and puts it into the world: as a child of the
  // body it moves with, or as an object of its own.
  void attach(int vi);
  // Takes the volume out of the world (and out of its body).
  void detach(int vi);
  // Re-homes every volume at or below `top` (a body appeared or went away).
  void rehome(const GameObject& top);
  // Takes over what changed on one volume since it was last placed.
  void syncVolume(int vi);

  // ---- bodies (physics_bodies.cpp) --------------------------------------------
  void applyBodySettings(Body& b);
  // Puts the body back into the world with its current shape and settings.
  void rebuildBody(Body& b);
  // Takes over settings, moves and forces game code gave the body.
  void syncBody(Body& b);
  // The simulated pose of a moving dynamic body, written to its transform.
  void writeBack(Body& b);
  // Holds a dynamic body's spin to its limit; `dt` > 0 counts in the torque
  // the coming step will add (its spin at the step's end).
  void limitSpin(Body& b, float dt);
  // How many substeps the coming step of `dt` takes: kSubsteps when a point
  // of some awake body's surface (spin counted) would move more than a tenth
  // of the body's half thickness in it, else 1.
  int substepsFor(float dt) const;

  // ---- change detection (physics_step.cpp) ------------------------------------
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

  static void shapeFields(const Collider& c, VolumeShape::Kind kind, float (&f)[3]);
  void forget(std::size_t vi) {
    if (vi < watch.size()) watch[vi].collider = nullptr;
  }
  void recordWatch(std::size_t vi);
  bool unchangedSinceWatched(std::size_t vi) const;
  // Takes over everything game code changed since the last step.
  void syncAll();
  void noteHot(std::size_t i);

  // ---- triggers (physics_step.cpp) --------------------------------------------
  bool related(const Volume& a, const Volume& b);
  // Tests one trigger against one other object and adds the pairs found.
  void testPair(int ti, btCollisionObject* other);
  bool moved(std::size_t vi) const { return hot[vi].movedEpoch == epoch; }
  bool liveAs(int vi, std::uint64_t serial) const {
    return vi >= 0 && static_cast<std::size_t>(vi) < hot.size() && hot[static_cast<std::size_t>(vi)].serial == serial;
  }
  std::vector<int> ghostsNear;
  // The unmoved triggers near `o` tested against it.
  void testStillTriggersAgainst(btCollisionObject* o);
  // The pairs touching at this pass. A pair of two volumes that stayed put
  // keeps last pass's answer; every pair with a volume that moved, or with
  // a body, is tested again.
  void findTriggerPairs();
  PairKey keyOf(const Volume& a, int ai, const Volume& b, int bi) const;

  // The serial of the volume in each slot (0: free), kept as volumes come
  // and go, so that checks during report delivery read one packed array.
  std::vector<std::uint64_t> liveSerial;
  void noteSlot(int vi, std::uint64_t serial);

  // Per slot: whether the volume's object takes trigger reports, so that
  // delivery passes over the pairs nobody listens to without visiting their
  // objects. Read afresh for every slot when the world's takers changed.
  std::vector<std::uint8_t> takers;
  std::uint64_t takersSeen = 0;
  void refreshTakers(const World& w);

  bool stillThere(int vi, std::uint64_t serial) const {
    return vi >= 0 && static_cast<std::size_t>(vi) < liveSerial.size() &&
           liveSerial[static_cast<std::size_t>(vi)] == serial;
  }
  void buildReports();
  void send(World& w, int kind, int selfIndex, std::uint64_t selfSerial, int otherIndex, std::uint64_t otherSerial);
  void deliverReports(World& w);

  // ---- queries (physics_queries.cpp) ------------------------------------------
  bool accepts(int vi, int mask, QueryTriggers triggers);

  std::vector<const btCollisionObject*> near;
  // The standalone volumes from the grid and the bodies whose bounds meet
  // the box: what Bullet's broadphase would give, found faster.
  void objectsNear(const btVector3& lo, const btVector3& hi);
  // Whether a standalone volume touches the sphere.
  bool volumeTouches(const Volume& v, const btCollisionObject& o, const btVector3& c, btScalar r);
  // Fills `found` with the volumes touching the sphere, in registration order.
  // Candidates come from the broadphase; standalone volumes are tested
  // exactly here, the parts of bodies by Bullet's contact test.
  void overlap(const glm::vec3& center, float radius, int mask, QueryTriggers triggers);
};

}  // namespace eng
