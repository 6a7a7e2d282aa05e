// Volumes: their Bullet shapes, where they are placed, and which body
// (if any) they move with. A volume with a body becomes a child of the
// body's compound shape; one without stands on its own in the world.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>

#include "engine/log.h"
#include "engine/terrain.h"
#include "physics_impl.h"

namespace eng {
using namespace physics_detail;
using Impl = Physics::Impl;
namespace {

// Rotation and position of a volume placed by matrix m (which may carry
// scale) at local offset `center`.
btTransform placement(const glm::mat4& m, const glm::vec3& center) {
  // The column lengths are the scale, and dividing them out leaves pure rotation. A zero column
  // has no direction, so the rotation falls back to identity. The center goes through the full
  // matrix: at scale 2, a center of (1, 0, 0) lands 2 units from the origin of m.
  glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]);
  const float l0 = glm::length(c0), l1 = glm::length(c1), l2 = glm::length(c2);
  if (l0 > 0) c0 /= l0;
  if (l1 > 0) c1 /= l1;
  if (l2 > 0) c2 /= l2;
  glm::quat q = (l0 > 0 && l1 > 0 && l2 > 0) ? glm::quat_cast(glm::mat3(c0, c1, c2)) : glm::quat(1, 0, 0, 0);
  const glm::vec3 p = glm::vec3(m * glm::vec4(center, 1.f));
  return btTransform(bt(glm::normalize(q)), bt(p));
}

glm::vec3 scaleOf(const glm::mat4& m) {
  // Lengths carry no sign, so a scale of -2 reads as 2.
  return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

}  // namespace

// ---- where volumes are placed -------------------------------------------------
int Physics::Impl::ownerBodyOf(const Collider& c) {
  // The nearest Rigidbody upwards wins, starting at the collider's own object. One without a live
  // body is passed over and the search goes on above it.
  for (const GameObject* o = &c.gameObject(); o; o = o->parent())
    for (const auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->body_ >= 0) return rb->body_;
  return -1;
}

glm::mat4 Physics::Impl::relativeMatrix(const Collider& c, const Body& b) {
  glm::mat4 m(1.f);
  // The body's own position and rotation are left out, since its world transform supplies them;
  // only its scale is put in front. For a collider on the body's own object the loop runs zero
  // times and the scale is all that remains.
  const GameObject* top = &b.rb->gameObject();
  for (const GameObject* o = &c.gameObject(); o && o != top; o = o->parent()) m = o->transform().localMatrix() * m;
  return glm::scale(glm::mat4(1.f), top->transform().lossyScale()) * m;
}

glm::mat4 Physics::Impl::worldMatrixOf(const Collider& c, const Volume& v) {
  if (v.desc.kind == VolumeShape::Kind::Terrain) {
    // Terrain takes a position only: rotation and scale of the object are ignored.
    const Terrain* t = v.desc.terrain;
    return glm::translate(glm::mat4(1.f), t ? t->origin() : c.transform().position());
  }
  return c.transform().worldMatrix();
}

std::unique_ptr<btCollisionShape> Physics::Impl::makeShape(Volume& v) {
  const VolumeShape& d = v.desc;
  switch (d.kind) {
    case VolumeShape::Kind::Sphere: return std::make_unique<btSphereShape>(std::max(d.radius, 1e-4f));
    case VolumeShape::Kind::Capsule: {
      const float r = std::max(d.radius, 1e-4f);
      // The height includes both caps, while Bullet wants the part between them: height 2 with
      // radius 0.5 leaves 1. At height 1 nothing is left and a sphere does.
      const float cyl = d.height - 2.f * r;
      if (cyl <= 0.f) return std::make_unique<btSphereShape>(r);
      if (d.direction == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
      if (d.direction == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
      return std::make_unique<btCapsuleShape>(r, cyl);
    }
    // Bullet takes half extents; the floor keeps a flat or zero size from making a degenerate box.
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
      // Bullet's heightfield keeps a pointer to the samples instead of copying them, so the volume
      // holds its own copy, which must stay in place as long as the shape exists.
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

btTransform Physics::Impl::terrainPlacement(const Volume& v) {
  const TerrainData& data = v.desc.terrain->data();
  const glm::vec3 o = v.desc.terrain->origin();
  // Bullet centers a heightfield on its bounds, so the shape goes to the middle of the grid. With
  // width 100 and heights from 0 to 10, that is 50 along x and 5 up from the origin.
  const glm::vec3 mid(data.width() * 0.5f, (data.minHeight() + data.maxHeight()) * 0.5f, data.depth() * 0.5f);
  btTransform t;
  t.setIdentity();
  t.setOrigin(bt(o + mid));
  return t;
}

void Physics::Impl::recordChain(const GameObject& top, std::vector<PoseLink>& chain) {
  chain.clear();
  // The object pointers are kept along with the poses, so that a new parent with an identical pose
  // still counts as a change.
  for (const GameObject* o = &top; o; o = o->parent()) {
    const Transform& t = o->transform();
    chain.push_back({o, t.localPosition, t.localRotation, t.localScale});
  }
}

bool Physics::Impl::chainUnchanged(const GameObject& top, const std::vector<PoseLink>& chain) {
  std::size_t i = 0;
  for (const GameObject* o = &top; o; o = o->parent(), ++i) {
    if (i == chain.size()) return false;
    const PoseLink& l = chain[i];
    const Transform& t = o->transform();
    if (l.object != o || l.position != t.localPosition || l.rotation != t.localRotation || l.scale != t.localScale)
      return false;
  }
  // Running out of parents early means the hierarchy became shallower than the recorded one.
  return i == chain.size();
}

// ---- joining and leaving the world ---------------------------------------------
void Physics::Impl::attach(int vi) {
  forget(static_cast<std::size_t>(vi));
  Volume& v = *volumes[static_cast<std::size_t>(vi)];
  Collider& c = *v.collider;
  v.trigger = c.isTrigger;
  v.center = c.center;
  // The class is asked because desc is only filled in further down, by shapeFor.
  const bool terrain = dynamic_cast<TerrainCollider*>(&c) != nullptr;
  v.movesWith = terrain ? -1 : ownerBodyOf(c);
  Body* owner = bodyAt(v.movesWith);
  // A trigger below a body stays an object of its own, but keeps movesWith so that it is carried
  // along and not paired with volumes of the same body.
  const bool child = owner && !v.trigger;
  v.placed = child ? relativeMatrix(c, *owner) : (terrain ? glm::mat4(1.f) : c.transform().worldMatrix());
  v.scale = terrain ? glm::vec3(1.f) : scaleOf(v.placed);
  v.desc = c.shapeFor(v.scale);
  // Counts as moved in this step, so findTriggerPairs tests its contacts anew.
  v.movedEpoch = epoch;
  recordChain(c.gameObject(), v.chain);
  if (terrain) v.placed = worldMatrixOf(c, v);
  v.shape = makeShape(v);
  if (!v.shape) return;
  if (child) {
    v.body = v.movesWith;
    // The index in the compound equals the place in the owner's children list; detach relies on
    // the two staying in step.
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
  world.addCollisionObject(obj.get(), v.trigger ? kGroupTrigger : kGroupStatic, v.trigger ? kMaskTrigger : kMaskStatic);
  v.object = std::move(obj);
  grid.place(vi, v.object.get());
}

void Physics::Impl::detach(int vi) {
  forget(static_cast<std::size_t>(vi));
  Volume& v = *volumes[static_cast<std::size_t>(vi)];
  // The world holds a plain pointer, so the object has to leave it before being freed.
  if (v.object) {
    grid.remove(vi);
    world.removeCollisionObject(v.object.get());
    v.object.reset();
  }
  if (Body* b = bodyAt(v.body)) {
    const int last = static_cast<int>(b->children.size()) - 1;
    // The compound swaps its last child into the freed place; so do we.
    b->compound->removeChildShapeByIndex(v.child);
    // With children 4, 7, 9 and the first one removed, 9 moves to place 0, the list becomes 9, 7,
    // and volume 9 must learn its new index.
    if (v.child != last) {
      const int moved = b->children[static_cast<std::size_t>(last)];
      b->children[static_cast<std::size_t>(v.child)] = moved;
      volumes[static_cast<std::size_t>(moved)]->child = v.child;
    }
    b->children.pop_back();
    rebuildBody(*b);
  }
  v.body = v.child = v.movesWith = -1;
  // The shape goes before the heights it may point into.
  v.shape.reset();
  v.heights.clear();
}

void Physics::Impl::rehome(const GameObject& top) {
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    Volume* v = volumes[i].get();
    if (!v || !v->collider->gameObject().isChildOf(&top)) continue;
    // Comparing movesWith instead of body covers triggers too, whose body stays -1.
    if (ownerBodyOf(*v->collider) == v->movesWith) continue;
    detach(static_cast<int>(i));
    attach(static_cast<int>(i));
  }
}

void Physics::Impl::syncVolume(int vi) {
  Volume& v = *volumes[static_cast<std::size_t>(vi)];
  Collider& c = *v.collider;
  const bool terrain = v.desc.kind == VolumeShape::Kind::Terrain;
  // The common case: nothing about the volume changed.
  if (!terrain && c.isTrigger == v.trigger && c.center == v.center && chainUnchanged(c.gameObject(), v.chain) &&
      c.shapeFor(v.scale) == v.desc)
    return;
  Body* owner = bodyAt(v.body);
  const glm::mat4 m = terrain ? worldMatrixOf(c, v) : owner ? relativeMatrix(c, *owner) : c.transform().worldMatrix();
  // The size is built into the shape and the trigger flag decides the kind of object, so a change
  // in either needs a rebuild. A mere move keeps the shape.
  if (c.isTrigger != v.trigger || !(c.shapeFor(terrain ? glm::vec3(1.f) : scaleOf(m)) == v.desc)) {
    detach(vi);
    attach(vi);
    return;
  }
  if (!terrain) recordChain(c.gameObject(), v.chain);
  // When only the body's own object moved, the chain differs but the relative matrix does not, and
  // nothing needs placing.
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

// ---- the service: volumes going live and stopping --------------------------------
void Physics::addVolume(Collider& c) {
  if (c.volume_ >= 0) return;
  Impl& m = *impl_;
  const int vi = takeSlot(m.volumes, m.freeVolumes);
  auto v = std::make_unique<Impl::Volume>();
  v->collider = &c;
  v->serial = m.nextSerial++;
  // The order is given once and survives disabling, while the serial is new each time: a collider
  // first added with serial 5 and again with 9 keeps order 5.
  if (c.order_ == 0) c.order_ = m.nextSerial - 1;
  v->order = c.order_;
  const std::uint64_t serial = v->serial;
  m.volumes[static_cast<std::size_t>(vi)] = std::move(v);
  // Must follow the move into the slot, because noteSlot looks the volume up there.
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
  // Serial 0 marks the slot as empty. Pair keys carry serials, so a later volume in the same slot
  // is not mistaken for this one.
  m.noteSlot(vi, 0);
  m.freeVolumes.push_back(vi);
  c.volume_ = -1;
  --m.liveVolumes;
}

void Physics::volumeChanged(Collider& c) {
  if (c.volume_ < 0) return;
  // Rebuilds in place: slot, serial and order stay, so trigger pairs keep their keys.
  impl_->detach(c.volume_);
  impl_->attach(c.volume_);
}

}  // namespace eng
