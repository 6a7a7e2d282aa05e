#pragma once
// What the front end draws besides terrain: models built from primitives,
// water surfaces, lights, the world's ambient light and particle emitters.
//
// All of it is plain data the game may change at any time (colours, light
// intensity, an emitter's rate); the front end reads it every frame, and the
// headless program simply never draws it. Nothing here touches a graphics API.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/component.h"
#include "engine/resources.h"
#include "engine/types.h"
#include "engine/world.h"

namespace eng {

// Unit shapes, centred on their local origin, 1 m across before scaling:
// box 1 × 1 × 1; cylinder and cone 1 m high with a 0.5 m radius (the cone's
// base at y = −0.5, its tip at +0.5); sphere of radius 0.5; capsule 2 m high
// with a 0.5 m radius.
enum class PrimitiveKind : std::uint8_t { Box, Cylinder, Cone, Sphere, Capsule };
inline constexpr int kPrimitiveKindCount = 5;
const char* primitiveKindName(PrimitiveKind k);
// False for an unknown name ("box", "cylinder", "cone", "sphere", "capsule").
bool parsePrimitiveKind(std::string_view name, PrimitiveKind& out);

// One shape of a model, placed relative to the model's object. Authored as
// {"shape": "box", "position": [..], "rotation": [deg..], "scale": [..], "color": "#rrggbb"}.
struct ModelPrimitive {
  PrimitiveKind shape = PrimitiveKind::Box;
  glm::vec3 position{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 scale{1.f};
  Color color = Color::white();
  // The rig part it moves with ("legL", "tool"; see engine/rig.h); empty: none.
  std::string part;

  glm::mat4 localMatrix() const;
};

// Axis-aligned box; empty until something is added.
struct Bounds {
  glm::vec3 min{0.f};
  glm::vec3 max{0.f};
  bool empty = true;

  void add(const glm::vec3& p);
  void add(const Bounds& b);
  glm::vec3 center() const { return (min + max) * 0.5f; }
  glm::vec3 size() const { return empty ? glm::vec3(0.f) : max - min; }
};

// How a model's surfaces are painted beyond their colours: a procedural
// texture by name ("" plain, "stripes", "checker", "waves", "planks"),
// repeated `textureScale` times per metre and shifted by `textureOffset` in
// texture units (a scrolling belt or river adds to the offset every frame).
// Authored as {"texture": "waves", "textureScale": [1, 1], "textureOffset": [0, 0]}.
struct Material {
  std::string texture;
  glm::vec2 textureScale{1.f};
  glm::vec2 textureOffset{0.f};

  // The offset by texture property: "_BaseMap" and "_MainTex" both name the
  // main texture, the only one a model has. Another name changes nothing
  // and logs a warning naming it, so a typo in content shows up.
  void setTextureOffset(std::string_view property, glm::vec2 offset);
  glm::vec2 getTextureOffset(std::string_view property) const;
};
// Whether the front end knows the texture name (an unknown one draws plain).
bool knownTextureName(std::string_view name);

// A model shared by many objects (every tree of a kind): a data asset
// {"type": "ModelAsset", "primitives": [...]}.
class ModelAsset : public Asset {
 public:
  std::vector<ModelPrimitive> primitives;
};

// The look of an object. Its shapes are `primitives` when that list is not
// empty, else the shapes of `asset`. The model is drawn while the component
// is enabled and its object active, with the object's world transform; a
// disabled model ("renderer off") is neither drawn nor counted in bounds
// queries that skip hidden models.
class Model : public Component {
 public:
  std::vector<ModelPrimitive> primitives;
  ModelAsset* asset = nullptr;
  // Multiplies every shape's colour (hit flashes, fading).
  Color tint = Color::white();
  // A soft dark disc on the ground below the object.
  bool castShadow = true;
  // Radius of that disc in metres; 0 takes half the larger horizontal
  // extent of the model's bounds.
  float shadowRadius = 0.f;
  // This object's own material (changing it changes no other object).
  Material material;

  const std::vector<ModelPrimitive>& shapes() const;
  // Warns about a texture name the front end does not know.
  void Awake() override;
  // Bounds of the shapes in the object's local space, and in world space
  // (the local box's corners through the object's transform).
  Bounds localBounds() const;
  Bounds worldBounds() const;
};

// A static mesh baked from many models' shapes (see engine/mesh_combiner.h):
// the front end builds one vertex buffer of every part, in this object's
// space, and draws each sub-mesh with one call, moved by the object's world
// transform. The parts are frozen: a later change to the models they came
// from (a tint, a move) does not show. Change `subMeshes` only through
// setSubMeshes, so the front end knows to build its buffer again.
class CombinedMesh : public Component {
 public:
  // One shape: its unit mesh through `local` (this object's space), in
  // `color`; `origin` is where its model's object stood, the point its
  // procedural texture is laid from.
  struct Part {
    PrimitiveKind shape = PrimitiveKind::Box;
    glm::mat4 local{1.f};
    Color color = Color::white();
    glm::vec3 origin{0.f};
  };
  // The parts drawn with one material, in one call.
  struct SubMesh {
    Material material;
    std::vector<Part> parts;
  };
  // A blob shadow the merged models cast: centre in this object's space.
  struct Shadow {
    glm::vec3 center{0.f};
    float radius = 0.f;
  };

  bool castShadow = true;

  void setSubMeshes(std::vector<SubMesh> meshes, std::vector<Shadow> shadows);
  const std::vector<SubMesh>& subMeshes() const { return subMeshes_; }
  const std::vector<Shadow>& shadows() const { return shadows_; }
  // Grows with every setSubMeshes.
  std::uint32_t revision() const { return revision_; }
  std::size_t partCount() const;
  Bounds localBounds() const;
  Bounds worldBounds() const;

 private:
  std::vector<SubMesh> subMeshes_;
  std::vector<Shadow> shadows_;
  std::uint32_t revision_ = 0;
};

// Bounds of every enabled model and combined mesh on the object and its descendants that are
// active in hierarchy (the "top of every renderer below" that buildings and
// guides ask for). Empty when there is none.
Bounds modelBoundsInChildren(const GameObject& root);

// A picture in the world (a bubble icon, a floating text's sprite): the
// named sprite drawn as a square `size` metres across at the object's
// position, always facing the camera, in `color` (its alpha fades it).
// Drawn over the 3D scene and under the interface; farther ones first.
class SpriteRenderer : public Component {
 public:
  std::string sprite;
  Color color = Color::white();
  float size = 1.f;

  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }
};

// A flat water surface centred on its object, `size` metres along x and z,
// at the object's world height. `sea` selects the open-sea look.
class WaterSurface : public Component {
 public:
  glm::vec2 size{10.f, 10.f};
  Color color{0.16f, 0.45f, 0.62f, 0.85f};
  bool sea = false;
};

enum class LightType : std::uint8_t { Directional = 0, Point = 1 };
enum class LightShadows : std::uint8_t { None = 0, Hard = 1, Soft = 2 };

// A light. A directional light shines along its object's forward (+z)
// direction; a point light lights what lies within `range` of its object.
// The front end uses the first enabled directional light as the sun (its
// shadows setting switches the blob shadows) and the nearest point lights.
class Light : public Component {
 public:
  LightType type = LightType::Directional;
  Color color = Color::white();
  float intensity = 1.f;
  float range = 8.f;
  LightShadows shadows = LightShadows::Hard;
  // When 0 or more, a directional light sets the world's ambient intensity
  // as it is created, so a scene can author its starting ambient with its
  // sun. A negative value leaves the setting alone.
  float ambientIntensity = -1.f;

  void Awake() override;
  glm::vec3 direction() const;  // for directional lights: where the light travels
};

// The world's global light settings (one per world).
class RenderSettings : public WorldService {
 public:
  explicit RenderSettings(World&) {}
  // Multiplies the ambient colour; 1 is the island's daylight default.
  float ambientIntensity = 1.f;
  Color ambientColor{0.38f, 0.42f, 0.48f, 1.f};
  Color background{0.53f, 0.75f, 0.92f, 1.f};

  static RenderSettings& get() { return World::get().service<RenderSettings>(); }
};

// A particle emitter: small coloured billboards that leave the object in a
// cone around its up direction, fall with `gravity`, fade and shrink over
// their lifetime. Particles live in world space, so moving the emitter does
// not drag the ones already emitted. Setting `emissionRate` to 0 stops new
// particles; those alive finish their lifetime.
//
// The simulation runs every frame, windowed or not, from its own seeded
// random sequence, so it never disturbs the game's random numbers.
class ParticleSystem : public Component {
 public:
  struct Particle {
    glm::vec3 position{0.f};
    glm::vec3 velocity{0.f};
    float age = 0.f;
    float lifetime = 1.f;
  };

  float emissionRate = 10.f;  // particles per second of scaled time
  int burst = 0;              // emitted at once when the emitter starts playing
  bool playOnAwake = true;
  bool loop = true;  // when false, emission stops after `duration`
  float duration = 5.f;
  float lifetime = 1.5f;
  float startSpeed = 1.f;
  float spreadAngle = 25.f;  // degrees around the up direction
  float emitRadius = 0.f;    // particles start inside this sphere
  float startSize = 0.25f;
  float endSize = 0.05f;
  Color startColor = Color::white();
  Color endColor = Color::white().withAlpha(0.f);
  float gravity = 0.f;  // metres per second², downward
  int maxParticles = 200;
  std::uint32_t seed = 1;

  void Awake() override;
  void OnEnable() override;
  void Update() override;

  void play();
  // Stops emitting; with clear also removes the particles alive.
  void stop(bool clear = false);
  bool isPlaying() const { return playing_; }
  void emit(int count);
  void clear() { particles_.clear(); }
  // Advances the simulation by dt seconds (Update does this with the frame's
  // scaled delta).
  void simulate(float dt);

  const std::vector<Particle>& particles() const { return particles_; }
  std::size_t aliveCount() const { return particles_.size(); }
  // Size and colour of a particle at its age.
  float sizeOf(const Particle& p) const;
  Color colorOf(const Particle& p) const;

 private:
  float random01();
  std::vector<Particle> particles_;
  float emitDebt_ = 0.f;
  float playTime_ = 0.f;
  std::uint64_t rng_ = 0;
  bool playing_ = false;
  bool startedOnce_ = false;
};

}  // namespace eng
