/*
 * Holds the data behind drawn things: primitive shapes, materials, models, combined meshes, lights
 * and particles, with their bounds and authored fields. Bounds are built from shape corners into a
 * local box, then a world box, and can be united over a hierarchy. Particles have their own seeded
 * generator; each simulate step ages, moves and removes the living before it emits new ones. The
 * registration blocks at the end bind field names to members, so those strings must keep matching
 * authored data.
 */
#include "engine/model.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/time.h"

namespace eng {

// ---- primitives ----------------------------------------------------------------
namespace {
// Indexed by the enumerator's value, so the order must follow PrimitiveKind.
constexpr const char* kKindNames[kPrimitiveKindCount] = {"box", "cylinder", "cone", "sphere", "capsule"};
}

const char* primitiveKindName(PrimitiveKind k) {
  auto i = static_cast<std::size_t>(k);
  return i < kPrimitiveKindCount ? kKindNames[i] : "?";
}

bool parsePrimitiveKind(std::string_view name, PrimitiveKind& out) {
  // On an unknown name out is left untouched.
  for (int i = 0; i < kPrimitiveKindCount; ++i)
    if (name == kKindNames[i]) {
      out = static_cast<PrimitiveKind>(i);
      return true;
    }
  return false;
}

// Shapes are authored by name; a number is accepted too (the kind's index).
template <>
struct Codec<PrimitiveKind> {
  static void read(const Json& j, PrimitiveKind& v, LoadContext*) {
    if (j.is_string()) {
      std::string s = j.get<std::string>();
      if (!parsePrimitiveKind(s, v))
        throw LoadError("unknown shape '" + s + "' (expected box, cylinder, cone, sphere or capsule)");
      return;
    }
    if (j.is_number_integer()) {
      long long i = j.get<long long>();
      // Checked as a long long before the cast, so a large number cannot wrap into range. The 0..4
      // in the message is fixed text and must follow the number of kinds.
      if (i < 0 || i >= kPrimitiveKindCount) throw LoadError("shape index " + std::to_string(i) + " out of range 0..4");
      v = static_cast<PrimitiveKind>(i);
      return;
    }
    throw LoadError("expected a shape name, got " + std::string(j.type_name()));
  }
  // Saving writes the name, so a shape given as a number comes back as text.
  static Json write(const PrimitiveKind& v, SaveContext*) { return primitiveKindName(v); }
};

glm::mat4 ModelPrimitive::localMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.f), position) * glm::mat4_cast(rotation);
  // Applied to a point, this scales first, then rotates, then moves, so scale acts along the
  // shape's own axes.
  return glm::scale(m, scale);
}

void Bounds::add(const glm::vec3& p) {
  if (empty) {
    // The first point sets both corners; merging it with the initial ones could stretch the box to
    // a place nothing occupies.
    min = max = p;
    empty = false;
    return;
  }
  min = glm::min(min, p);
  max = glm::max(max, p);
}

void Bounds::add(const Bounds& b) {
  // An empty box has no meaningful corners, so adding them would enlarge the result wrongly.
  if (b.empty) return;
  add(b.min);
  add(b.max);
}

namespace {
// Half extents of each unit shape (the capsule is 2 m high).
glm::vec3 unitHalfExtents(PrimitiveKind k) {
  return k == PrimitiveKind::Capsule ? glm::vec3(0.5f, 1.f, 0.5f) : glm::vec3(0.5f);
}

void addTransformedBox(Bounds& out, const glm::mat4& m, const glm::vec3& lo, const glm::vec3& hi) {
  // All eight corners are needed, since after a rotation any of them may be the outermost. A unit
  // box turned 45 degrees about y becomes about 1.41 wide in x and z.
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks the high or low side of one axis: i = 5 takes high x, low y and high z.
    glm::vec3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    out.add(glm::vec3(m * glm::vec4(c, 1.f)));
  }
}
}  // namespace

// ---- materials -----------------------------------------------------------------
namespace {
constexpr std::string_view kTextureNames[] = {"", "stripes", "checker", "waves", "planks"};
bool isMainTexture(std::string_view property) { return property == "_BaseMap" || property == "_MainTex"; }
}  // namespace

bool knownTextureName(std::string_view name) {
  return std::find(std::begin(kTextureNames), std::end(kTextureNames), name) != std::end(kTextureNames);
}

void Material::setTextureOffset(std::string_view property, glm::vec2 offset) {
  // Setting an unknown property warns and changes nothing, while reading one quietly gives zero.
  if (!isMainTexture(property)) {
    log::warn("Material: no texture property '{}' (models have \"_BaseMap\" only); offset not set", property);
    return;
  }
  textureOffset = offset;
}

glm::vec2 Material::getTextureOffset(std::string_view property) const {
  return isMainTexture(property) ? textureOffset : glm::vec2(0.f);
}

// ---- models --------------------------------------------------------------------
const std::vector<ModelPrimitive>& Model::shapes() const {
  static const std::vector<ModelPrimitive> none;
  // A model's own primitives replace those of its asset; the two are not merged. The static empty
  // list gives the returned reference something to refer to when there is neither.
  if (!primitives.empty()) return primitives;
  return asset ? asset->primitives : none;
}

void Model::Awake() {
  // An unknown texture is reported but does not stop the model from loading.
  if (!knownTextureName(material.texture))
    log::warn("Model on {}: unknown texture '{}' (known: stripes, checker, waves, planks); drawn plain",
              gameObject().path(), material.texture);
}

Bounds Model::localBounds() const {
  Bounds b;
  for (const ModelPrimitive& p : shapes()) {
    glm::vec3 h = unitHalfExtents(p.shape);
    addTransformedBox(b, p.localMatrix(), -h, h);
  }
  return b;
}

Bounds Model::worldBounds() const {
  Bounds local = localBounds();
  Bounds b;
  // Without shapes the result stays empty; transforming the unset corners would report a box where
  // nothing is drawn.
  if (local.empty) return b;
  // Wraps the already boxed local bounds, so a rotated model may get a looser box than its shapes
  // need. In return just eight points are transformed here.
  addTransformedBox(b, transform().worldMatrix(), local.min, local.max);
  return b;
}

// ---- combined meshes -----------------------------------------------------------
void CombinedMesh::setSubMeshes(std::vector<SubMesh> meshes, std::vector<Shadow> shadows) {
  subMeshes_ = std::move(meshes);
  shadows_ = std::move(shadows);
  // Changes with each replacement, so anything derived from the old contents can be recognised as
  // stale.
  ++revision_;
}

std::size_t CombinedMesh::partCount() const {
  std::size_t n = 0;
  for (const SubMesh& s : subMeshes_) n += s.parts.size();
  return n;
}

Bounds CombinedMesh::localBounds() const {
  Bounds b;
  for (const SubMesh& s : subMeshes_)
    for (const Part& p : s.parts) {
      // Part matrices already lead into this object's space, so no model transform is applied
      // here.
      glm::vec3 h = unitHalfExtents(p.shape);
      addTransformedBox(b, p.local, -h, h);
    }
  return b;
}

Bounds CombinedMesh::worldBounds() const {
  Bounds local = localBounds();
  Bounds b;
  if (local.empty) return b;
  addTransformedBox(b, transform().worldMatrix(), local.min, local.max);
  return b;
}

namespace {
void collectBounds(const GameObject& o, Bounds& out) {
  // An inactive object ends the walk for its whole subtree. Unlike the combiner's walk, this one
  // includes the root itself.
  if (!o.activeInHierarchy()) return;
  for (Model* m : o.getComponents<Model>())
    if (m->enabled()) out.add(m->worldBounds());
  for (CombinedMesh* m : o.getComponents<CombinedMesh>())
    if (m->enabled()) out.add(m->worldBounds());
  for (GameObject* c : o.children()) collectBounds(*c, out);
}
}  // namespace

Bounds modelBoundsInChildren(const GameObject& root) {
  Bounds b;
  collectBounds(root, b);
  return b;
}

// ---- lights --------------------------------------------------------------------
void Light::Awake() {
  // A negative ambientIntensity leaves the shared setting alone. If several directional lights set
  // it, the last to awake wins.
  if (type == LightType::Directional && ambientIntensity >= 0.f)
    RenderSettings::get().ambientIntensity = ambientIntensity;
}

glm::vec3 Light::direction() const { return transform().forward(); }

// ---- particles -----------------------------------------------------------------
void ParticleSystem::Awake() { rng_ = (static_cast<std::uint64_t>(seed) << 1) ^ 0x9E3779B97F4A7C15ull; }

void ParticleSystem::OnEnable() {
  // Runs at each enabling, not just the first, so switching the object off and on restarts the
  // effect.
  if (playOnAwake) play();
}

void ParticleSystem::Update() { simulate(Time::deltaTime()); }

void ParticleSystem::play() {
  playing_ = true;
  playTime_ = 0.f;
  // Clears the leftover fraction of a particle so a restart emits from a clean count. Particles
  // still alive are kept.
  emitDebt_ = 0.f;
  startedOnce_ = true;
  if (burst > 0) emit(burst);
}

void ParticleSystem::stop(bool clearAlive) {
  // Without clearAlive the living particles finish their lives, as simulate moves them before it
  // looks at playing_.
  playing_ = false;
  if (clearAlive) particles_.clear();
}

float ParticleSystem::random01() {
  // splitmix64: small, fast and fully determined by the seed.
  std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and always
  // below 1.
  return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSystem::emit(int count) {
  // A particle without a lifetime would be removed by the next step, so none is made.
  if (count <= 0 || lifetime <= 0.f) return;
  const glm::vec3 origin = transform().position();
  const glm::quat rot = transform().rotation();
  // The spread is measured from the axis: 0 is a straight line, 90 a hemisphere and 180 all
  // directions.
  const float spread = glm::radians(std::clamp(spreadAngle, 0.f, 180.f));
  for (int i = 0; i < count; ++i) {
    // The limit counts living particles. What does not fit is dropped, not postponed, because
    // simulate has already taken it off emitDebt_.
    if (static_cast<int>(particles_.size()) >= std::max(0, maxParticles)) return;
    // Uniform direction inside a cone around +y.
    float cosMax = std::cos(spread);
    // Drawing the cosine evenly, not the angle, spreads directions evenly over the cap; an even
    // angle would crowd them around the axis. At 90 degrees cosMax is about 0, so cosT runs from 1
    // down to about 0.
    float cosT = 1.f - random01() * (1.f - cosMax);
    // Rounding can push the difference slightly below zero, and the square root would then be NaN.
    float sinT = std::sqrt(std::max(0.f, 1.f - cosT * cosT));
    float phi = random01() * 6.2831853f;
    glm::vec3 dir = rot * glm::vec3(sinT * std::cos(phi), cosT, sinT * std::sin(phi));
    glm::vec3 offset{0.f};
    if (emitRadius > 0.f) {
      glm::vec3 r{random01() * 2.f - 1.f, random01() * 2.f - 1.f, random01() * 2.f - 1.f};
      float len = glm::length(r);
      // Points outside the unit ball are pulled onto its surface instead of being drawn again, so
      // each particle uses a fixed number of random values.
      if (len > 1.f) r /= len;
      offset = r * emitRadius;
    }
    Particle p;
    // Position and velocity are in world space, so particles already emitted do not follow a
    // moving emitter.
    p.position = origin + offset;
    p.velocity = dir * startSpeed;
    p.lifetime = lifetime;
    particles_.push_back(p);
  }
}

void ParticleSystem::simulate(float dt) {
  if (dt <= 0.f) return;
  // Age and move the living ones first, so a particle emitted this step
  // starts at the emitter.
  for (Particle& p : particles_) {
    p.age += dt;
    // Velocity is updated before position, so the new speed already counts in this step. Positive
    // gravity pulls along world -y, whatever the emitter's rotation.
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
  }
  // Frame times summed in float fall a hair short of round figures; the
  // tolerance keeps "rate × time" and "lifetime" exact for stepped frames.
  constexpr float kEps = 1e-4f;
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime - kEps; });

  if (!playing_) return;
  playTime_ += dt;
  // The step that passes the duration emits nothing; particles already alive carry on in later
  // steps.
  if (!loop && playTime_ > duration) {
    playing_ = false;
    return;
  }
  if (emissionRate > 0.f) {
    emitDebt_ += emissionRate * dt;
    // Carries fractions between frames: at a rate of 30 and steps of 0.05 the debt is 1.5, so one
    // is emitted and 0.5 kept, and the next step reaches 2 and emits two.
    int n = static_cast<int>(emitDebt_ + kEps);
    emitDebt_ -= static_cast<float>(n);
    emit(n);
  } else {
    // Forgets the fraction, so raising the rate again later starts counting from zero.
    emitDebt_ = 0.f;
  }
}

float ParticleSystem::sizeOf(const Particle& p) const {
  // A zero lifetime counts as fully aged, which avoids dividing by it. At age 0.5 of 2, t is 0.25,
  // so a size going from 1 to 0 is 0.75.
  float t = p.lifetime > 0.f ? std::clamp(p.age / p.lifetime, 0.f, 1.f) : 1.f;
  return startSize + (endSize - startSize) * t;
}

Color ParticleSystem::colorOf(const Particle& p) const {
  float t = p.lifetime > 0.f ? std::clamp(p.age / p.lifetime, 0.f, 1.f) : 1.f;
  // Alpha is blended like the other channels, so an end colour with alpha 0 fades the particle
  // out.
  auto mix = [t](float a, float b) { return a + (b - a) * t; };
  return {mix(startColor.r, endColor.r), mix(startColor.g, endColor.g), mix(startColor.b, endColor.b),
          mix(startColor.a, endColor.a)};
}

// ---- registration ----------------------------------------------------------------
ISLE_RECORD(ModelPrimitive) {
  r.field("shape", &ModelPrimitive::shape);
  r.field("position", &ModelPrimitive::position);
  r.field("rotation", &ModelPrimitive::rotation);
  r.field("scale", &ModelPrimitive::scale);
  r.field("color", &ModelPrimitive::color);
  r.field("part", &ModelPrimitive::part);
}

ISLE_RECORD(Material) {
  r.field("texture", &Material::texture);
  r.field("textureScale", &Material::textureScale);
  r.field("textureOffset", &Material::textureOffset);
}

ISLE_ASSET(ModelAsset) { r.field("primitives", &ModelAsset::primitives); }

ISLE_COMPONENT(Model, Component) {
  t.field("primitives", &Model::primitives);
  t.field("asset", &Model::asset);
  t.field("tint", &Model::tint);
  t.field("castShadow", &Model::castShadow);
  t.field("shadowRadius", &Model::shadowRadius);
  t.field("material", &Model::material);
}

// Built at run time by the mesh combiner; only the shadow switch is authored.
ISLE_COMPONENT(CombinedMesh, Component) { t.field("castShadow", &CombinedMesh::castShadow); }

ISLE_COMPONENT(SpriteRenderer, Component) {
  t.field("sprite", &SpriteRenderer::sprite);
  t.field("color", &SpriteRenderer::color);
  t.field("size", &SpriteRenderer::size);
}

ISLE_COMPONENT(WaterSurface, Component) {
  t.field("size", &WaterSurface::size);
  t.field("color", &WaterSurface::color);
  t.field("sea", &WaterSurface::sea);
}

ISLE_COMPONENT(Light, Component) {
  // The authored name is lightType although the member is called type.
  t.field("lightType", &Light::type);
  t.field("color", &Light::color);
  t.field("intensity", &Light::intensity);
  t.field("range", &Light::range);
  t.field("shadows", &Light::shadows);
  t.field("ambientIntensity", &Light::ambientIntensity);
}

ISLE_COMPONENT(ParticleSystem, Component) {
  t.field("emissionRate", &ParticleSystem::emissionRate);
  t.field("burst", &ParticleSystem::burst);
  t.field("playOnAwake", &ParticleSystem::playOnAwake);
  t.field("loop", &ParticleSystem::loop);
  t.field("duration", &ParticleSystem::duration);
  t.field("lifetime", &ParticleSystem::lifetime);
  t.field("startSpeed", &ParticleSystem::startSpeed);
  t.field("spreadAngle", &ParticleSystem::spreadAngle);
  t.field("emitRadius", &ParticleSystem::emitRadius);
  t.field("startSize", &ParticleSystem::startSize);
  t.field("endSize", &ParticleSystem::endSize);
  t.field("startColor", &ParticleSystem::startColor);
  t.field("endColor", &ParticleSystem::endColor);
  t.field("gravity", &ParticleSystem::gravity);
  t.field("maxParticles", &ParticleSystem::maxParticles);
  t.field("seed", &ParticleSystem::seed);
  t.op("Play", &ParticleSystem::play);
  t.op("Emit", &ParticleSystem::emit);
}

}  // namespace eng
