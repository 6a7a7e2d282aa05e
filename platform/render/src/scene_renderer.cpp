/*
 * Draws a whole 3D frame with OpenGL: lit terrain and models over a clear colour, then blended
 * shadows, water, translucent shapes, particles and the player's silhouette. init must succeed
 * first, with a current GL context. Each draw gathers lights, sets uniforms and sorts model
 * primitives into per-kind instance lists that later passes upload. Those lists are members
 * cleared by collectModels, so passes that append to them must run after it. Terrain and combined
 * meshes stay on the GPU between frames, keyed by object id, rebuilt when their revision changes
 * and freed after a frame that did not use them.
 */
#include "scene_renderer.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/model.h"
#include "engine/object.h"
#include "engine/rig.h"
#include "engine/terrain.h"
#include "engine/world.h"
#include "frustum.h"
#include "meshes.h"
#include "render/blob_shadow.h"
#include "render/mesh_bake.h"

namespace render {
namespace {

// Attribute slots shared by the lit program's meshes.
enum : GLuint {
  kPos = 0,
  kNormal = 1,
  // The matrix takes four slots, 2 to 5, one per column, so the next free one is 6. These numbers
  // are repeated as layout locations in kLitVs and have to change together with them.
  kModel0 = 2,
  kColor = 6,
  kVertexColor = 7,
  kTexture = 8,
  kPattern = 9,
  kOrigin = 10
};
// Must lie beyond the primitive kinds: init builds the water quad only for an index that is not a
// kind.
constexpr int kWater = 5;  // batch index of water surfaces
// A primitive whose radius is below this share of its distance (about 5
// pixels across on a phone) is not drawn.
constexpr float kSmallAndFar = 0.0035f;
// The fragment shader spells the same 4 as a literal in uPointPos and uPointColor, and
// setLitUniforms uploads this many entries however many are in use, so all of them have to agree.
constexpr int kMaxPointLights = 4;  // the size of FrameLights' point arrays

// Serves instances, terrain and combined meshes alike: an input that a mesh does not feed from an
// array takes the constant set with glVertexAttrib before the draw. The normal leaves here with
// its length changed by the cofactor matrix, and the fragment shader normalises it per pixel.
const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec4 aVertexColor;
layout(location = 8) in vec4 aTexture;
layout(location = 9) in vec4 aPattern;
// Where a shape's texture is laid from, in model space: the model's own
// origin (0) for instances; a merged part's own model origin in a combined mesh.
layout(location = 10) in vec3 aOrigin;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec3 vSurface;
flat out vec4 vTexture;
flat out int vPattern;
void main() {
  mat4 m = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 w = m * vec4(aPos, 1.0);
  vWorld = w.xyz;
  // Texture space: metres from the shape's model origin, so a pattern stays
  // put on a model that moves, and looks the same once merged.
  vSurface = w.xyz - (m * vec4(aOrigin, 1.0)).xyz;
  vTexture = aTexture;
  vPattern = int(aPattern.x + 0.5);
  // The cofactor matrix transforms normals correctly under non-uniform scale.
  mat3 a = mat3(m);
  mat3 cof = mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1]));
  vNormal = cof * aNormal;
  vColor = aColor * aVertexColor;
  gl_Position = uViewProj * w;
}
)";

// Compiled twice: as the lit program and, with WATER 1, as the water
// program, so neither pays per pixel for the other's work.
const char* kLitFsBody = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vSurface;
flat in vec4 vTexture;
flat in int vPattern;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform int uPointCount;
uniform vec4 uPointPos[4];
uniform vec3 uPointColor[4];
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform float uTime;
uniform vec4 uSilhouette;  // a above 0: a flat colour instead of lighting
out vec4 fragColor;
// Procedural textures: 1 stripes, 2 checker, 3 waves, 4 planks; a factor
// around 1 that darkens or lightens the colour.
float pattern(vec3 n) {
  vec3 a = abs(n);
  vec2 uv = a.y >= max(a.x, a.z) ? vSurface.xz : (a.x >= a.z ? vSurface.zy : vSurface.xy);
  uv = uv * vTexture.zw + vTexture.xy;
  if (vPattern == 1) return fract(uv.y) < 0.5 ? 1.0 : 0.8;
  if (vPattern == 2) return mod(floor(uv.x) + floor(uv.y), 2.0) < 0.5 ? 1.0 : 0.78;
  if (vPattern == 3) return 0.92 + 0.1 * sin((uv.y + 0.15 * sin(uv.x * 6.2831853)) * 6.2831853);
  if (vPattern == 4) {
    float seam = smoothstep(0.0, 0.05, fract(uv.y)) * smoothstep(1.0, 0.95, fract(uv.y));
    float plank = fract(sin(floor(uv.y) * 12.9898) * 43758.5453);
    return (0.88 + 0.12 * plank) * mix(0.65, 1.0, seam);
  }
  return 1.0;
}
void main() {
  if (uSilhouette.a > 0.0) {
    fragColor = uSilhouette;
    return;
  }
  vec3 n = normalize(vNormal);
#if WATER
    // Ripples a couple of metres long; longer ones read as blotches from above.
    n = normalize(n + vec3(sin(vWorld.x * 1.9 + vWorld.z * 0.7 + uTime * 1.3) * 0.05 + sin(vWorld.z * 3.1 + uTime * 2.1) * 0.025, 0.0,
                           cos(vWorld.z * 2.3 - vWorld.x * 0.5 + uTime * 1.1) * 0.05 + cos(vWorld.x * 3.7 - uTime * 1.7) * 0.025));
#endif
  vec3 light = uAmbient + uSunColor * max(dot(n, -uSunDir), 0.0);
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i].xyz - vWorld;
    float att = clamp(1.0 - length(d) / uPointPos[i].w, 0.0, 1.0);
    light += uPointColor[i] * att * att * max(dot(n, normalize(d)), 0.2);
  }
#if WATER
  vec3 c = vColor.rgb * light;
  vec3 v = normalize(uEye - vWorld);
  vec3 h = normalize(v - uSunDir);
  c += uSunColor * pow(max(dot(n, h), 0.0), 90.0) * 0.6;
#else
  vec3 c = vColor.rgb * (vPattern == 0 ? 1.0 : pattern(n)) * light;
#endif
  float dist = length(uEye - vWorld);
  float f = clamp((dist - uFogStart) / max(uFogEnd - uFogStart, 0.001), 0.0, 1.0);
  fragColor = vec4(mix(c, uFogColor, f), vColor.a);
}
)";

// One quad per instance; corners come from the vertex index.
const char* kShadowVs = R"(#version 330 core
layout(location = 0) in vec4 aCenterRadius;
layout(location = 1) in vec4 aStrength;
uniform mat4 uViewProj;
out vec2 vUv;
out float vStrength;
const vec2 corners[6] = vec2[](vec2(-1,-1), vec2(1,-1), vec2(1,1), vec2(-1,-1), vec2(1,1), vec2(-1,1));
void main() {
  vec2 c = corners[gl_VertexID];
  vUv = c;
  vStrength = aStrength.x;
  vec3 p = aCenterRadius.xyz + vec3(c.x, 0.0, c.y) * aCenterRadius.w;
  gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// A soft disc: full strength out to 0.35 of the radius, fading to nothing at 1. The quad's corners
// lie at about 1.41 and are discarded, so the square outline does not show.
const char* kShadowFs = R"(#version 330 core
in vec2 vUv;
in float vStrength;
out vec4 fragColor;
void main() {
  float r = length(vUv);
  float a = vStrength * (1.0 - smoothstep(0.35, 1.0, r));
  if (a <= 0.003) discard;
  fragColor = vec4(0.0, 0.0, 0.0, a);
}
)";

// Corners are offset along the camera's right and up vectors, so the quad faces the viewer.
// aPosSize.w is a full width, hence the 0.5, whereas the shadow quad reads its w as a radius: a
// particle of size 2 reaches 1 to each side.
const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec4 aPosSize;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vUv;
out vec4 vColor;
const vec2 corners[6] = vec2[](vec2(-1,-1), vec2(1,-1), vec2(1,1), vec2(-1,-1), vec2(1,1), vec2(-1,1));
void main() {
  vec2 c = corners[gl_VertexID];
  vUv = c;
  vColor = aColor;
  vec3 p = aPosSize.xyz + (uRight * c.x + uUp * c.y) * (aPosSize.w * 0.5);
  gl_Position = uViewProj * vec4(p, 1.0);
}
)";

const char* kParticleFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, length(vUv)));
  if (a <= 0.003) discard;
  fragColor = vec4(vColor.rgb, a);
}
)";

glm::vec4 toVec(const eng::Color& c) { return {c.r, c.g, c.b, c.a}; }
glm::vec3 rgb(const eng::Color& c) { return {c.r, c.g, c.b}; }

// Index 3 with gen 2 gives 0x300000002. Keeping gen in the key stops two ids that share an index
// from sharing a cached mesh.
std::uint64_t keyOf(eng::SlotId id) { return (static_cast<std::uint64_t>(id.index) << 32) | id.gen; }

// Smooth value noise in about 0..1, for colour variation that has no grid.
float hash2(int x, int z) {
  // Unsigned arithmetic wraps in a defined way for negative coordinates and overflow, so a grid
  // point gives the same value on each call. The low 16 bits over 65535 give 0 to 1, both ends
  // included.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(z) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.f;
}
float valueNoise(float x, float z) {
  // floor, not a plain cast, keeps the fraction in 0..1 below zero too: -0.25 falls in cell -1
  // with fraction 0.75. Neighbouring cells hash the same corners, and the eased weights flatten at
  // cell borders, so no seam or crease appears there.
  const int ix = static_cast<int>(std::floor(x)), iz = static_cast<int>(std::floor(z));
  const float fx = x - static_cast<float>(ix), fz = z - static_cast<float>(iz);
  const float sx = fx * fx * (3.f - 2.f * fx), sz = fz * fz * (3.f - 2.f * fz);
  const float a = glm::mix(hash2(ix, iz), hash2(ix + 1, iz), sx);
  const float b = glm::mix(hash2(ix, iz + 1), hash2(ix + 1, iz + 1), sx);
  return glm::mix(a, b, sz);
}

// Layer colours, indexed by layer; a value outside the table reads as rock.
constexpr glm::vec3 kLayerColors[] = {{0.90f, 0.81f, 0.58f}, {0.40f, 0.63f, 0.28f}, {0.55f, 0.53f, 0.50f}};
glm::vec3 layerColor(eng::TerrainLayer layer) {
  return kLayerColors[std::min<std::size_t>(static_cast<std::size_t>(layer), std::size(kLayerColors) - 1)];
}

// The colour at a grid point: the layers of the four cells around it
// blended (so sand fades into grass over a cell instead of a square edge),
// wet sand darker near the sea line, grass lighter on the heights, steep
// ground towards rock, and two octaves of gentle noise.
glm::vec3 terrainPointColor(const eng::TerrainData& d, int x, int z, float height, float slope) {
  glm::vec3 c(0.f);
  int n = 0;
  for (int dz = -1; dz <= 0; ++dz)
    for (int dx = -1; dx <= 0; ++dx) {
      // Clamping repeats the border cells, so a point on the edge still averages four samples; at
      // corner (0, 0) all four are cell (0, 0). The grid needs at least one cell each way.
      const int cx = std::clamp(x + dx, 0, d.cellsX() - 1), cz = std::clamp(z + dz, 0, d.cellsZ() - 1);
      c += layerColor(d.cellLayer(cx, cz));
      ++n;
    }
  c /= static_cast<float>(n);
  const float wx = static_cast<float>(x) * d.cellSize, wz = static_cast<float>(z) * d.cellSize;
  // The weights add up to 1, so the sum keeps the range of valueNoise. The broad octave changes
  // over about 9 units and the fine one over about 2. Both use the terrain's own coordinates, so
  // moving the terrain does not change its pattern.
  const float noise = valueNoise(wx * 0.11f, wz * 0.11f) * 0.65f + valueNoise(wx * 0.45f, wz * 0.45f) * 0.35f;
  // Wet sand along the water line.
  const float wet = std::clamp(1.f - (height + 0.2f) / 0.9f, 0.f, 1.f);
  // wet is 1 at height -0.2 and below and 0 from 0.7 up. At 0.25 it is 0.5, which blends 40
  // percent of the way to the darker colour. It goes by height alone, so other layers darken as
  // well.
  c = glm::mix(c, c * glm::vec3(0.78f, 0.76f, 0.72f), wet * 0.8f);
  // Steep faces show rock through.
  c = glm::mix(c, kLayerColors[2] * 0.95f, std::clamp((slope - 0.45f) * 1.6f, 0.f, 0.75f));
  const float lift = std::clamp(height * 0.012f, -0.1f, 0.14f);
  // Height contributes -0.1 to 0.14 and noise up to 0.08 either way, so brightness runs from 0.82
  // to 1.22 times the colour. That can pass 1, which is why the result is clamped at the end.
  c *= 1.f + lift + (noise - 0.5f) * 0.16f;
  // A touch of warmth and cold in the noise so the grass is not one green.
  c.r *= 1.f + (noise - 0.5f) * 0.08f;
  c.b *= 1.f - (noise - 0.5f) * 0.08f;
  return glm::clamp(c, glm::vec3(0.f), glm::vec3(1.f));
}

// Vertex of the terrain mesh: position, normal, colour.
struct TerrainVertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec4 color;
};

// Works in two passes: first a normal and colour for each grid point, then six unindexed vertices
// for each cell that copy them. A 2 by 2 cell terrain has 9 points and gives 24 vertices.
// Positions are local; drawTerrains adds the origin.
std::vector<TerrainVertex> buildTerrainVertices(const eng::TerrainData& d) {
  // Smooth normals and colours per grid point, shared by the triangles
  // that meet there.
  const int px = d.cellsX() + 1, pz = d.cellsZ() + 1;
  // The slopes below ask for neighbours one step past the border; clamping keeps those reads
  // inside the grid.
  auto h = [&](int x, int z) { return d.sample(std::clamp(x, 0, d.cellsX()), std::clamp(z, 0, d.cellsZ())); };
  std::vector<glm::vec3> normals(static_cast<std::size_t>(px) * pz);
  std::vector<glm::vec4> colors(normals.size());
  for (int z = 0; z < pz; ++z)
    for (int x = 0; x < px; ++x) {
      const float dx = (h(x + 1, z) - h(x - 1, z)) / (2.f * d.cellSize);
      const float dz = (h(x, z + 1) - h(x, z - 1)) / (2.f * d.cellSize);
      // The normal of a height surface is (-slope x, 1, -slope z). A rise of 1 per unit along x
      // gives (-0.71, 0.71, 0).
      const glm::vec3 n = glm::normalize(glm::vec3(-dx, 1.f, -dz));
      const std::size_t i = static_cast<std::size_t>(z) * px + x;
      normals[i] = n;
      // 1 - n.y measures steepness: 0 on flat ground, about 0.29 at 45 degrees. terrainPointColor
      // starts to show rock at 0.45, which is a slope of about 57 degrees.
      colors[i] = glm::vec4(terrainPointColor(d, x, z, h(x, z), 1.f - n.y), 1.f);
    }
  std::vector<TerrainVertex> out;
  out.reserve(static_cast<std::size_t>(d.cellsX()) * d.cellsZ() * 6);
  auto vertex = [&](int x, int z) {
    const std::size_t i = static_cast<std::size_t>(z) * px + x;
    return TerrainVertex{glm::vec3(x * d.cellSize, d.sample(x, z), z * d.cellSize), normals[i], colors[i]};
  };
  for (int z = 0; z < d.cellsZ(); ++z)
    for (int x = 0; x < d.cellsX(); ++x) {
      // The same split as TerrainData::heightAt: (x,z)-(x+1,z)-(x,z+1) and (x+1,z)-(x,z+1)-(x+1,z+1).
      const TerrainVertex v00 = vertex(x, z), v10 = vertex(x + 1, z), v01 = vertex(x, z + 1),
                          v11 = vertex(x + 1, z + 1);
      // Both triangles run counter-clockwise seen from above. A different diagonal here would let
      // objects placed by height sink into or float over the drawn ground.
      out.insert(out.end(), {v00, v01, v10, v10, v01, v11});
    }
  return out;
}

// Per-instance inputs: model matrix, colour, texture offset and scale, pattern.
void setInstanceAttribs() {
  // 64 bytes of matrix and three 16-byte vectors make 112, which must match Instance and the order
  // in which its fields are filled. The target vertex array and the instance buffer have to be
  // bound already, because each pointer call records the current buffer.
  constexpr GLsizei stride = sizeof(glm::mat4) + 3 * sizeof(glm::vec4);
  auto at = [](std::size_t bytes) { return reinterpret_cast<const void*>(static_cast<GLintptr>(bytes)); };
  // A mat4 input is fed as four vec4 columns at offsets 0, 16, 32 and 48. Divisor 1 advances them
  // once per instance rather than once per vertex.
  for (GLuint i = 0; i < 4; ++i) {
    glEnableVertexAttribArray(kModel0 + i);
    glVertexAttribPointer(kModel0 + i, 4, GL_FLOAT, GL_FALSE, stride, at(i * sizeof(glm::vec4)));
    glVertexAttribDivisor(kModel0 + i, 1);
  }
  // These follow the matrix at offsets 64, 80 and 96. kVertexColor and kOrigin are left out
  // because drawInstances supplies them as constants.
  const GLuint extra[3] = {kColor, kTexture, kPattern};
  for (GLuint i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(extra[i]);
    glVertexAttribPointer(extra[i], 4, GL_FLOAT, GL_FALSE, stride, at(sizeof(glm::mat4) + i * sizeof(glm::vec4)));
    glVertexAttribDivisor(extra[i], 1);
  }
}

// The position in this list plus 1 is the number that the shader's pattern() compares with, so
// "checker" gives 2. A new name needs a branch there too. A name not in the list gives 0, plain
// colour.
glm::vec4 patternOf(const std::string& name) {
  static const char* kNames[] = {"stripes", "checker", "waves", "planks"};
  for (int i = 0; i < 4; ++i)
    if (name == kNames[i]) return {static_cast<float>(i + 1), 0.f, 0.f, 0.f};
  return glm::vec4(0.f);
}

}  // namespace

// Deletes GL objects, so the context that made them still has to be current here unless shutdown
// already ran.
SceneRenderer::~SceneRenderer() { shutdown(); }

// Stops at the first program that fails to build and returns false. Programs built before it stay
// in their members until shutdown deletes them.
bool SceneRenderer::init(std::string& error) {
  // fmt::format, not operator+: gcc 12 misreads the inlined append at -O2.
  const std::string litFs = fmt::format("#version 330 core\n#define WATER 0\n{}", kLitFsBody);
  // GLSL wants #version ahead of the code, so the shared body leaves it out and each variant is
  // given its own two-line head.
  const std::string waterFs = fmt::format("#version 330 core\n#define WATER 1\n{}", kLitFsBody);
  lit_ = buildProgram("lit", kLitVs, litFs.c_str(), error);
  if (!lit_) return false;
  water_ = buildProgram("water", kLitVs, waterFs.c_str(), error);
  if (!water_) return false;
  shadow_ = buildProgram("shadow", kShadowVs, kShadowFs, error);
  if (!shadow_) return false;
  particle_ = buildProgram("particle", kParticleVs, kParticleFs, error);
  if (!particle_) return false;

  // Created before the loop because every primitive's vertex array records this one buffer as its
  // instance source.
  glGenBuffers(1, &instanceVbo_);
  for (int k = 0; k < 6; ++k) {
    std::vector<MeshVertex> v;
    if (k < eng::kPrimitiveKindCount) {
      v = primitiveMesh(static_cast<eng::PrimitiveKind>(k));
    } else {
      // Water: a unit quad in the x-z plane facing up.
      const glm::vec3 up{0.f, 1.f, 0.f};
      // One unit wide each way, so drawWater can use the surface's size directly as the scale.
      v = {{{-0.5f, 0, -0.5f}, up}, {{-0.5f, 0, 0.5f}, up}, {{0.5f, 0, 0.5f}, up},
           {{-0.5f, 0, -0.5f}, up}, {{0.5f, 0, 0.5f}, up},  {{0.5f, 0, -0.5f}, up}};
    }
    Mesh& m = prims_[k];
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(MeshVertex)), v.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(kPos);
    glVertexAttribPointer(kPos, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
    glEnableVertexAttribArray(kNormal);
    glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    // Position and normal keep reading m.vbo, since a vertex array remembers the buffer bound when
    // each pointer was set. Rebinding here affects only the instance inputs that follow.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    setInstanceAttribs();
    m.count = static_cast<GLsizei>(v.size());
  }

  // Shared by blob shadows and particles. It holds no corner data, as the shaders take corners
  // from gl_VertexID; both inputs are per instance, two vec4 in the layout of Billboard.
  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadInstanceVbo_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadInstanceVbo_);
  for (GLuint i = 0; i < 2; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, 2 * sizeof(glm::vec4),
                          reinterpret_cast<const void*>(static_cast<GLintptr>(i * sizeof(glm::vec4))));
    glVertexAttribDivisor(i, 1);
  }
  glBindVertexArray(0);
  return true;
}

// Zeroes each handle and empties both caches as it deletes, so a second call finds nothing left to
// delete.
void SceneRenderer::shutdown() {
  auto freeMesh = [](Mesh& m) {
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    m = {};
  };
  for (Mesh& m : prims_) freeMesh(m);
  for (auto& [key, t] : terrains_) freeMesh(t.mesh);
  terrains_.clear();
  for (auto& [key, c] : combined_) freeMesh(c.mesh);
  combined_.clear();
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (quadInstanceVbo_) glDeleteBuffers(1, &quadInstanceVbo_);
  if (quadVao_) glDeleteVertexArrays(1, &quadVao_);
  instanceVbo_ = quadInstanceVbo_ = quadVao_ = 0;
  for (GLuint* p : {&lit_, &water_, &shadow_, &particle_})
    if (*p) {
      glDeleteProgram(*p);
      *p = 0;
    }
}

// Expects lit_ to be current and kOrigin to be set, both of which draw does beforehand.
void SceneRenderer::drawTerrains(eng::World& world) {
  for (eng::Terrain* t : world.findObjectsOfType<eng::Terrain>()) {
    // A terrain skipped here is not marked as seen, so the sweep at the end frees its mesh and
    // enabling it again builds a new one.
    if (!t->enabled()) continue;
    const eng::TerrainData& d = t->data();
    if (!d.valid()) continue;
    TerrainMesh& tm = terrains_[keyOf(t->id())];
    tm.frameSeen = frame_;
    // Vertices are rebuilt for a new terrain or a changed revision; otherwise the buffer from an
    // earlier frame is drawn as it is. Editing terrain data without changing revision would leave
    // the old mesh on screen.
    if (!tm.mesh.vao || tm.revision != d.revision) {
      std::vector<TerrainVertex> v = buildTerrainVertices(d);
      if (!tm.mesh.vao) {
        glGenVertexArrays(1, &tm.mesh.vao);
        glGenBuffers(1, &tm.mesh.vbo);
      }
      glBindVertexArray(tm.mesh.vao);
      glBindBuffer(GL_ARRAY_BUFFER, tm.mesh.vbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(TerrainVertex)), v.data(),
                   GL_STATIC_DRAW);
      glEnableVertexAttribArray(kPos);
      glVertexAttribPointer(kPos, 3, GL_FLOAT, GL_FALSE, sizeof(TerrainVertex), nullptr);
      glEnableVertexAttribArray(kNormal);
      glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(TerrainVertex),
                            reinterpret_cast<const void*>(offsetof(TerrainVertex, normal)));
      glEnableVertexAttribArray(kVertexColor);
      glVertexAttribPointer(kVertexColor, 4, GL_FLOAT, GL_FALSE, sizeof(TerrainVertex),
                            reinterpret_cast<const void*>(offsetof(TerrainVertex, color)));
      tm.mesh.count = static_cast<GLsizei>(v.size());
      tm.revision = d.revision;
    }
    glBindVertexArray(tm.mesh.vao);
    // Per-instance inputs are constants here: the terrain's translation, white.
    glm::vec3 o = t->origin();
    // This vertex array leaves the instance inputs disabled, so the shader reads these current
    // values. They belong to the context, not to the vertex array, so they are set before each
    // terrain's draw.
    glVertexAttrib4f(kModel0 + 0, 1, 0, 0, 0);
    glVertexAttrib4f(kModel0 + 1, 0, 1, 0, 0);
    glVertexAttrib4f(kModel0 + 2, 0, 0, 1, 0);
    glVertexAttrib4f(kModel0 + 3, o.x, o.y, o.z, 1);
    glVertexAttrib4f(kColor, 1, 1, 1, 1);
    glVertexAttrib4f(kTexture, 0, 0, 1, 1);
    glVertexAttrib4f(kPattern, 0, 0, 0, 0);
    glDrawArrays(GL_TRIANGLES, 0, tm.mesh.count);
    ++stats_.drawCalls;
    stats_.terrainTriangles += tm.mesh.count / 3;
  }
  // Meshes of terrains that are gone.
  for (auto it = terrains_.begin(); it != terrains_.end();) {
    // An entry whose frameSeen lags behind was not drawn this frame. erase returns the next
    // iterator, so it is not advanced again.
    if (it->second.frameSeen != frame_) {
      glDeleteBuffers(1, &it->second.mesh.vbo);
      glDeleteVertexArrays(1, &it->second.mesh.vao);
      it = terrains_.erase(it);
    } else {
      ++it;
    }
  }
}

// The caller chooses the program and blend state. kind selects the mesh and must match the shape
// the list was filled for; an empty list costs no GL call and is not counted.
void SceneRenderer::drawInstances(int kind, const std::vector<Instance>& list) {
  if (list.empty()) return;
  glBindVertexArray(prims_[kind].vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  // Orphan the buffer so the driver need not wait for the previous draw.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(Instance)), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(list.size() * sizeof(Instance)), list.data());
  // Current values of attributes that another draw fed from an array are
  // undefined afterwards: set them again.
  glVertexAttrib4f(kVertexColor, 1, 1, 1, 1);
  glVertexAttrib4f(kOrigin, 0.f, 0.f, 0.f, 1.f);
  glDrawArraysInstanced(GL_TRIANGLES, 0, prims_[kind].count, static_cast<GLsizei>(list.size()));
  ++stats_.drawCalls;
}

void SceneRenderer::draw(eng::World& world, const CameraView& cam, glm::ivec2 viewport, float seconds) {
  // Must come before drawTerrains and drawCombined, which stamp their cache entries with this
  // number and free those with an older one.
  ++frame_;
  stats_ = {};
  const eng::RenderSettings& settings = world.service<eng::RenderSettings>();
  const FrameLights lights = gatherLights(world, cam);
  // Without a sun (the mineshaft, the dungeon) there is no sky: the clear
  // colour and the fog are the dark of the ambient light.
  const bool sunless = !lights.sun || lights.sun->intensity <= 0.f;
  // The same colour clears the screen and serves as fog, so distant geometry fades into the
  // background instead of ending at a visible edge.
  const glm::vec3 sky = sunless ? lights.ambient * 0.08f : glm::vec3(cam.background.value_or(rgb(settings.background)));
  beginFrame(viewport, sky);

  const glm::mat4 viewProj = cam.viewProjection();
  const Frustum frustum(viewProj);
  setLitUniforms(lights, cam, viewProj, sky, seconds);
  // lit_ stays current for the opaque scene.

  // Terrains lay their textures from their own origin (instances set it per draw).
  glVertexAttrib4f(kOrigin, 0.f, 0.f, 0.f, 1.f);
  drawTerrains(world);
  // Runs before drawCombined, drawWater and the transparent passes because it empties the lists
  // they add to or draw from. Calling it later would drop the combined meshes' shadows.
  collectModels(world, frustum, lights, cam.position);
  drawModels();
  drawCombined(world, frustum, lights);

  // Transparent passes: no depth writes, blended, drawn after the opaque scene.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The depth test stays on, so opaque geometry still hides what follows. Only writing stops, so
  // one blended surface does not block another drawn after it.
  glDepthMask(GL_FALSE);
  drawBlobShadows(viewProj);
  drawWater(world);
  drawTranslucent();
  drawParticles(world, cam, frustum, viewProj);
  drawSilhouettes();

  // glClear leaves the depth buffer alone while depth writes are off, and beginFrame clears before
  // it turns them on, so the mask has to be restored here for the next frame.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

void SceneRenderer::beginFrame(glm::ivec2 viewport, const glm::vec3& sky) {
  glViewport(0, 0, viewport.x, viewport.y);
  glClearColor(sky.r, sky.g, sky.b, 1.f);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // Equal depth has to pass: drawSilhouettes redraws the player over its own depth values to mark
  // the stencil, and GL_LESS would reject those pixels.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

// The result holds a plain pointer to the sun's component, so it is meant for the current frame
// only.
SceneRenderer::FrameLights SceneRenderer::gatherLights(eng::World& world, const CameraView& cam) const {
  // The first enabled directional light is the sun; the point lights nearest
  // the camera's target area come next.
  FrameLights out;
  std::vector<const eng::Light*> points;
  for (const eng::Light* l : world.findObjectsOfType<eng::Light>()) {
    if (!l->enabled()) continue;
    if (l->type == eng::LightType::Directional) {
      // A directional light of zero intensity can still take this place; draw then treats the
      // scene as sunless, and later directional lights are ignored.
      if (!out.sun) out.sun = l;
    } else if (l->intensity > 0.f) {
      points.push_back(l);
    }
  }
  // Distances are measured from a point 14 units ahead of the camera, not from the camera itself.
  // With lights 3, 5, 9, 12 and 20 away from it, the one at 20 is dropped.
  const glm::vec3 focus = cam.position + cam.forward * 14.f;
  std::sort(points.begin(), points.end(), [&](const eng::Light* a, const eng::Light* b) {
    return glm::distance(a->transform().position(), focus) < glm::distance(b->transform().position(), focus);
  });
  if (points.size() > kMaxPointLights) points.resize(kMaxPointLights);

  const eng::Light* sun = out.sun;
  const eng::RenderSettings& settings = world.service<eng::RenderSettings>();
  // The vector points the way the light travels, and the shaders use its negative. Without a sun
  // the fixed direction only keeps the uniform a valid unit vector, since sunColor is then zero.
  out.sunDir = sun ? glm::normalize(sun->direction()) : glm::normalize(glm::vec3(0.3f, -1.f, -0.4f));
  // Scaled so the island's daylight (sun 1, ambient 1.8) lights a surface
  // facing the sun to about its own colour, not past white.
  out.sunColor = sun ? rgb(sun->color) * sun->intensity * 0.7f : glm::vec3(0.f);
  out.ambient = rgb(settings.ambientColor) * settings.ambientIntensity * 0.85f;
  out.pointCount = static_cast<int>(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The range travels in w, where the shader divides by it; the floor of 0.01 prevents a
    // division by zero. At distance 5 with range 10 the falloff is 0.5, squared to 0.25.
    out.pointPos[i] = glm::vec4(points[i]->transform().position(), std::max(points[i]->range, 0.01f));
    out.pointColor[i] = rgb(points[i]->color) * points[i]->intensity;
  }
  out.shadowsOn = sun && sun->shadows != eng::LightShadows::None && sun->intensity > 0.f;
  return out;
}

// Uniforms belong to a program, so both get the full set. The order matters: lit_ comes last and
// is still current on return, which the opaque passes depend on.
void SceneRenderer::setLitUniforms(const FrameLights& lights, const CameraView& cam, const glm::mat4& viewProj,
                                   const glm::vec3& fog, float seconds) {
  for (GLuint prog : {water_, lit_}) {
    glUseProgram(prog);
    glUniformMatrix4fv(uniform(prog, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(uniform(prog, "uSunDir"), 1, glm::value_ptr(lights.sunDir));
    glUniform3fv(uniform(prog, "uSunColor"), 1, glm::value_ptr(lights.sunColor));
    glUniform3fv(uniform(prog, "uAmbient"), 1, glm::value_ptr(lights.ambient));
    glUniform3fv(uniform(prog, "uEye"), 1, glm::value_ptr(cam.position));
    glUniform3fv(uniform(prog, "uFogColor"), 1, glm::value_ptr(fog));
    // With a far plane of 200 fog starts at 90 and is complete at 190, before the far plane cuts
    // geometry off. Halfway, at 140, it covers half the colour.
    glUniform1f(uniform(prog, "uFogStart"), cam.farPlane * 0.45f);
    glUniform1f(uniform(prog, "uFogEnd"), cam.farPlane * 0.95f);
    glUniform1f(uniform(prog, "uTime"), seconds);
    glUniform4f(uniform(prog, "uSilhouette"), 0.f, 0.f, 0.f, 0.f);
    glUniform1i(uniform(prog, "uPointCount"), static_cast<GLint>(lights.pointCount));
    glUniform4fv(uniform(prog, "uPointPos"), kMaxPointLights, glm::value_ptr(lights.pointPos[0]));
    glUniform3fv(uniform(prog, "uPointColor"), kMaxPointLights, glm::value_ptr(lights.pointColor[0]));
  }
}

// Sorts primitives into the opaque, translucent and silhouette lists by shape without drawing
// anything, so each list later becomes one instanced draw per kind.
void SceneRenderer::collectModels(eng::World& world, const Frustum& frustum, const FrameLights& lights,
                                  const glm::vec3& eye) {
  // Every primitive becomes one instance of its kind's mesh; a shadow caster
  // also leaves a blob on the ground below it.
  for (auto& b : batches_) b.clear();
  for (auto& b : silhouettes_) b.clear();
  for (auto& b : translucent_) b.clear();
  blobs_.clear();
  const eng::Terrain* ground = world.findObjectOfType<eng::Terrain>();
  for (eng::Model* m : world.findObjectsOfType<eng::Model>()) {
    if (!m->enabled()) continue;
    const auto& shapes = m->shapes();
    if (shapes.empty()) continue;
    const glm::mat4 world4 = m->transform().worldMatrix();
    const glm::vec4 tint = toVec(m->tint);
    const eng::Material& mat = m->material;
    const glm::vec4 texture(mat.textureOffset, mat.textureScale);
    const glm::vec4 patternId = patternOf(mat.texture);
    // A rigged character poses each primitive with its part.
    const eng::Rig* rig = m->gameObject().getComponent<eng::Rig>();
    bool isPlayer = false;
    // Walks from the object up through its parents, so something attached below the player counts
    // as part of it and gets a silhouette too.
    for (const eng::GameObject* o = &m->gameObject(); o && !isPlayer; o = o->parent())
      isPlayer = o->compareTag("Player");
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const eng::ModelPrimitive& p = shapes[i];
      // Read from the right: the primitive's place in its part, then the part's pose, then the
      // object's place in the world. The pose is looked up by shape index, so the rig's numbering
      // must follow shapes().
      glm::mat4 mm = rig ? world4 * rig->primitivePose(i) * p.localMatrix() : world4 * p.localMatrix();
      glm::vec3 c(mm[3]);
      float halfH = p.shape == eng::PrimitiveKind::Capsule ? 1.f : 0.5f;
      // Column lengths are the scales along each axis, and 0.87 is just over half the diagonal of
      // a unit cube, so the sphere encloses the shape. A unit box gets 0.87. A capsule mesh is 2
      // tall, so its y scale counts double and a unit one gets 1.74.
      float r = std::max({glm::length(glm::vec3(mm[0])), glm::length(glm::vec3(mm[1])) * halfH * 2.f,
                          glm::length(glm::vec3(mm[2]))}) *
                0.87f;
      // Off screen, or so small and far that it would cover a few pixels.
      if (!frustum.sphereVisible(c, r) || r < glm::distance(c, eye) * kSmallAndFar) {
        // A box of edge 0.2 has r 0.174 and is dropped beyond about 50 units. The counter takes
        // single primitives here but whole meshes in drawCombined.
        ++stats_.culled;
        continue;
      }
      const glm::vec4 color = toVec(p.color) * tint;
      // Decided on the product of shape and model colour, so fading a model's tint moves all its
      // shapes to the blended pass. The continue also keeps them out of the silhouette.
      if (color.a < 0.99f) {
        // See-through shapes (a ripple, a glow, a fading body) blend over the
        // opaque scene.
        translucent_[static_cast<int>(p.shape)].push_back({mm, color, texture, patternId});
        continue;
      }
      batches_[static_cast<int>(p.shape)].push_back({mm, color, texture, patternId});
      if (isPlayer && p.color.a * m->tint.a > 0.9f)
        silhouettes_[static_cast<int>(p.shape)].push_back(batches_[static_cast<int>(p.shape)].back());
    }
    // Stands outside the shape loop, so a model whose primitives were all culled can still cast a
    // shadow that is in view.
    if (lights.shadowsOn && m->castShadow) {
      const eng::Bounds b = m->worldBounds();
      const std::optional<BlobShadow> blob = blobShadowOf(*m, b, ground);
      // The blob may lie on the ground well below the model, so the model's height is added to the
      // tested radius. The 0.04 lift keeps the quad from coinciding with the ground.
      if (blob && frustum.sphereVisible(b.center(), blob->radius + b.size().y))
        blobs_.push_back(
            {glm::vec4(blob->center + glm::vec3(0.f, 0.04f, 0.f), blob->radius), glm::vec4(blob->strength, 0, 0, 0)});
    }
  }
}

// Needs lit_ current, and adds to blobs_, so it has to run before drawBlobShadows.
void SceneRenderer::drawCombined(eng::World& world, const Frustum& frustum, const FrameLights& lights) {
  const eng::Terrain* ground = world.findObjectOfType<eng::Terrain>();
  for (eng::CombinedMesh* c : world.findObjectsOfType<eng::CombinedMesh>()) {
    if (!c->enabled() || c->subMeshes().empty()) continue;
    CombinedGpu& gpu = combined_[keyOf(c->id())];
    gpu.frameSeen = frame_;
    // Baking visits each vertex of each part, so it is done only for a new mesh or a changed
    // revision. Moving the whole object needs no rebuild, because its transform is applied at draw
    // time.
    if (!gpu.mesh.vao || gpu.revision != c->revision()) {
      const BakedMesh baked = bakeCombinedMesh(*c);
      if (!gpu.mesh.vao) {
        glGenVertexArrays(1, &gpu.mesh.vao);
        glGenBuffers(1, &gpu.mesh.vbo);
      }
      glBindVertexArray(gpu.mesh.vao);
      glBindBuffer(GL_ARRAY_BUFFER, gpu.mesh.vbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(baked.vertices.size() * sizeof(BakedVertex)),
                   baked.vertices.data(), GL_STATIC_DRAW);
      auto at = [](std::size_t bytes) { return reinterpret_cast<const void*>(static_cast<GLintptr>(bytes)); };
      glEnableVertexAttribArray(kPos);
      glVertexAttribPointer(kPos, 3, GL_FLOAT, GL_FALSE, sizeof(BakedVertex), at(offsetof(BakedVertex, position)));
      glEnableVertexAttribArray(kNormal);
      glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(BakedVertex), at(offsetof(BakedVertex, normal)));
      glEnableVertexAttribArray(kVertexColor);
      glVertexAttribPointer(kVertexColor, 4, GL_FLOAT, GL_FALSE, sizeof(BakedVertex), at(offsetof(BakedVertex, color)));
      glEnableVertexAttribArray(kOrigin);
      glVertexAttribPointer(kOrigin, 3, GL_FLOAT, GL_FALSE, sizeof(BakedVertex), at(offsetof(BakedVertex, origin)));
      gpu.mesh.count = static_cast<GLsizei>(baked.vertices.size());
      gpu.ranges = baked.ranges;
      gpu.revision = c->revision();
    }
    const glm::mat4 world4 = c->transform().worldMatrix();
    // Handled before the mesh's own visibility test, with a test per shadow, so shadows in view
    // remain when the mesh itself is culled.
    if (lights.shadowsOn && c->castShadow) {
      for (const eng::CombinedMesh::Shadow& sh : c->shadows()) {
        const glm::vec3 p(world4 * glm::vec4(sh.center, 1.f));
        if (!frustum.sphereVisible(p, sh.radius)) continue;
        // Where no terrain lies below, the blob stays at the height of the shadow's own centre.
        const float groundY = ground && ground->contains(p) ? ground->sampleHeight(p) : p.y;
        blobs_.push_back({glm::vec4(p.x, groundY + 0.04f, p.z, sh.radius * 1.1f), glm::vec4(0.45f, 0, 0, 0)});
      }
    }
    const eng::Bounds b = c->worldBounds();
    // Half the diagonal of the bounds reaches every corner: a size of (4, 2, 4) has length 6 and
    // so radius 3.
    if (!frustum.sphereVisible(b.center(), glm::length(b.size()) * 0.5f)) {
      ++stats_.culled;
      continue;
    }
    glBindVertexArray(gpu.mesh.vao);
    // Per-instance inputs are constants: the object's transform, white.
    for (int i = 0; i < 4; ++i) glVertexAttrib4fv(kModel0 + i, glm::value_ptr(world4[i]));
    glVertexAttrib4f(kColor, 1, 1, 1, 1);
    // Texture and pattern are constants during a draw, so each sub-mesh needs a draw of its own
    // over its baked range. The loop stops at the shorter list, so neither is read past its end.
    for (std::size_t i = 0; i < gpu.ranges.size() && i < c->subMeshes().size(); ++i) {
      const eng::Material& mat = c->subMeshes()[i].material;
      const glm::vec4 pattern = patternOf(mat.texture);
      glVertexAttrib4f(kTexture, mat.textureOffset.x, mat.textureOffset.y, mat.textureScale.x, mat.textureScale.y);
      glVertexAttrib4fv(kPattern, glm::value_ptr(pattern));
      glDrawArrays(GL_TRIANGLES, gpu.ranges[i].first, gpu.ranges[i].count);
      ++stats_.drawCalls;
    }
    ++stats_.combinedMeshes;
    stats_.combinedVertices += gpu.mesh.count;
  }
  // Buffers of combined meshes that are gone.
  for (auto it = combined_.begin(); it != combined_.end();) {
    if (it->second.frameSeen != frame_) {
      glDeleteBuffers(1, &it->second.mesh.vbo);
      glDeleteVertexArrays(1, &it->second.mesh.vao);
      it = combined_.erase(it);
    } else {
      ++it;
    }
  }
}

// Stops before kWater, whose batch belongs to another program and a later pass. Relies on lit_
// still being current.
void SceneRenderer::drawModels() {
  for (int k = 0; k < eng::kPrimitiveKindCount; ++k) {
    stats_.modelInstances += static_cast<int>(batches_[k].size());
    drawInstances(k, batches_[k]);
  }
}

// Shadows and water have switched programs by now, so lit_ is selected again; it kept the uniforms
// set at the start of the frame. Shapes blend by kind and then in collection order, not by
// distance.
void SceneRenderer::drawTranslucent() {
  glUseProgram(lit_);
  for (int k = 0; k < eng::kPrimitiveKindCount; ++k) {
    stats_.modelInstances += static_cast<int>(translucent_[k].size());
    drawInstances(k, translucent_[k]);
  }
}

void SceneRenderer::drawSilhouettes() {
  // The parts of the player that something nearer hides (a tree, a roof, a
  // door) show through it as a flat tint. The stencil first marks where the
  // player is in plain view, so its own far side never tints its near side.
  bool any = false;
  // Leaves early when no player shape is in view, which saves two passes and the state changes.
  for (const auto& b : silhouettes_) any = any || !b.empty();
  if (!any) return;
  glUseProgram(lit_);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xff);
  // First pass: wherever the player passes the depth test, the stencil becomes 1. Colour is masked
  // off, and draw has already stopped depth writes, so nothing else changes.
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  for (int k = 0; k < eng::kPrimitiveKindCount; ++k) drawInstances(k, silhouettes_[k]);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Second pass: only unmarked pixels, and with GL_GREATER below only those where the opaque scene
  // is nearer. Water and particles wrote no depth, so a player seen through them is not tinted.
  glStencilFunc(GL_NOTEQUAL, 1, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  // An alpha above 0 makes the shader return this colour before any lighting, and blending mixes
  // it half and half with what covers the player. It is reset below so that lit_ shades normally
  // again.
  glUniform4f(uniform(lit_, "uSilhouette"), 0.35f, 0.62f, 1.f, 0.5f);
  glDepthFunc(GL_GREATER);
  for (int k = 0; k < eng::kPrimitiveKindCount; ++k) drawInstances(k, silhouettes_[k]);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_STENCIL_TEST);
  glUniform4f(uniform(lit_, "uSilhouette"), 0.f, 0.f, 0.f, 0.f);
}

void SceneRenderer::drawBlobShadows(const glm::mat4& viewProj) {
  if (blobs_.empty()) return;
  glUseProgram(shadow_);
  glUniformMatrix4fv(uniform(shadow_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glEnable(GL_POLYGON_OFFSET_FILL);
  // The negative offset pulls the quads slightly towards the viewer in depth, so flat shadows do
  // not flicker against the ground under them. It is switched off again before the other passes.
  glPolygonOffset(-1.f, -2.f);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadInstanceVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(blobs_.size() * sizeof(Billboard)), blobs_.data(),
               GL_STREAM_DRAW);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(blobs_.size()));
  glDisable(GL_POLYGON_OFFSET_FILL);
  ++stats_.drawCalls;
  stats_.shadows = static_cast<int>(blobs_.size());
}

// Appends to the batch that collectModels emptied; without that clearing, surfaces would pile up
// from frame to frame. Only position and size are used, so a rotation of the object has no effect.
void SceneRenderer::drawWater(eng::World& world) {
  for (eng::WaterSurface* w : world.findObjectsOfType<eng::WaterSurface>()) {
    if (!w->enabled()) continue;
    glm::vec3 p = w->transform().position();
    // size.y stretches the quad along z, as the mesh lies in the x-z plane.
    glm::mat4 mm = glm::scale(glm::translate(glm::mat4(1.f), p), glm::vec3(w->size.x, 1.f, w->size.y));
    glm::vec4 col = toVec(w->color);
    if (w->sea) col = glm::vec4(glm::vec3(col) * 0.9f, col.a);
    batches_[kWater].push_back({mm, col, glm::vec4(0.f, 0.f, 1.f, 1.f), glm::vec4(0.f)});
  }
  if (batches_[kWater].empty()) return;
  glUseProgram(water_);
  drawInstances(kWater, batches_[kWater]);
}

// Gathers the visible particles of all enabled systems into one list, so they share a single draw
// call.
void SceneRenderer::drawParticles(eng::World& world, const CameraView& cam, const Frustum& frustum,
                                  const glm::mat4& viewProj) {
  sprites_.clear();
  for (eng::ParticleSystem* ps : world.findObjectsOfType<eng::ParticleSystem>()) {
    if (!ps->enabled()) continue;
    for (const auto& p : ps->particles()) {
      float s = ps->sizeOf(p);
      // The quad's corners reach about 0.71 of the size from its centre, so testing with the full
      // size does not cut off a particle at the screen edge. Sizes of zero or less are left out.
      if (s <= 0.f || !frustum.sphereVisible(p.position, s)) continue;
      sprites_.push_back({glm::vec4(p.position, s), toVec(ps->colorOf(p))});
    }
  }
  if (sprites_.empty()) return;
  glUseProgram(particle_);
  glUniformMatrix4fv(uniform(particle_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(uniform(particle_, "uRight"), 1, glm::value_ptr(cam.right));
  glUniform3fv(uniform(particle_, "uUp"), 1, glm::value_ptr(cam.up));
  glBindVertexArray(quadVao_);
  // Reuses the buffer that held the blob shadows. Their draw has already been issued, so replacing
  // the contents does not affect it.
  glBindBuffer(GL_ARRAY_BUFFER, quadInstanceVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sprites_.size() * sizeof(Billboard)), sprites_.data(),
               GL_STREAM_DRAW);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(sprites_.size()));
  ++stats_.drawCalls;
  stats_.particles = static_cast<int>(sprites_.size());
}

}  // namespace render
