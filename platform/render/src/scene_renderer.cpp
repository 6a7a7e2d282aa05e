#include "scene_renderer.h"

#include <algorithm>
#include <chrono>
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
#include "render/terrain_decoration.h"

namespace render {
namespace {

// Attribute slots shared by the lit program's meshes.
enum : GLuint {
  kPos = 0,
  kNormal = 1,
  kModel0 = 2,
  kColor = 6,
  kVertexColor = 7,
  kTexture = 8,
  kPattern = 9,
  kOrigin = 10
};
constexpr int kWater = 5;  // batch index of water surfaces
// A primitive whose radius is below this share of its distance (about 5
// pixels across on a phone) is not drawn.
constexpr float kSmallAndFar = 0.0035f;
constexpr int kMaxPointLights = 4;  // the size of FrameLights' point arrays
// The sun's shadow map: texels along a side, its texture unit, how far into
// the view it reaches (metres), how far towards the sun casters are looked
// for beyond the view, and the size below which a model keeps a blob
// shadow instead (a pickup, a coin).
constexpr int kShadowMapSize = 512;
constexpr GLint kShadowUnit = 1;
constexpr float kShadowDistance = 45.f;
constexpr float kCasterReach = 30.f;
constexpr float kSmallCaster = 0.6f;

// The lit programs are compiled per variant from one source, so none pays
// per pixel for another's work (a software rasterizer runs both sides of a
// branch and interpolates every output):
//   VERTEX_LIGHT  sun, ambient light and fog per vertex (models and the
//                 terrain; water, one big quad, does them per pixel);
//   POINTS        point lights per pixel (torches, lamps), for the shapes
//                 within a point light's reach;
//   VERTEX_POINTS point lights per vertex (the terrain, whose grid is fine
//                 enough for them);
//   PATTERN       a procedural texture; WATER ripples and the sun's glint;
//   SHADOWS       the sun's light looked up in the shadow map per pixel.
// Without per-pixel work (VERTEX_LIGHT alone: most models and the terrain)
// the vertex shader hands over the finished, fogged colour, and with
// shadows the fogged sunlit part beside it, which the shadow map scales.
const char* kLitVsBody = R"(
#define FINISHED (VERTEX_LIGHT && !POINTS && !PATTERN && !WATER)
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
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform float uFogStart;
uniform float uFogEnd;
uniform vec3 uFogColor;
#if VERTEX_POINTS
uniform int uPointCount;
uniform vec4 uPointPos[4];  // w: 1 / range
uniform vec3 uPointColor[4];
#endif
#if SHADOWS
uniform mat4 uLightViewProj;  // world to the shadow map's texture space (0..1)
out vec3 vShadow;
#if FINISHED
out vec3 vSunPart;
#endif
#endif
out vec4 vColor;
#if VERTEX_LIGHT && !FINISHED
out vec3 vLight;
out vec3 vSun;
out float vFog;
#endif
#if POINTS || WATER || PATTERN || !VERTEX_LIGHT
out vec3 vWorld;
out vec3 vNormal;
#endif
#if PATTERN
out vec3 vSurface;
flat out vec4 vTexture;
flat out int vPattern;
#endif
void main() {
  mat4 m = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 w = m * vec4(aPos, 1.0);
  // The cofactor matrix transforms normals correctly under non-uniform scale.
  mat3 a = mat3(m);
  mat3 cof = mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1]));
  vec3 n = cof * aNormal;
#if POINTS || WATER || PATTERN || !VERTEX_LIGHT
  vWorld = w.xyz;
  vNormal = n;
#endif
#if VERTEX_LIGHT
  vec3 nn = normalize(n);
  vec3 light = uAmbient;
  vec3 sun = uSunColor * max(dot(nn, -uSunDir), 0.0);
#if VERTEX_POINTS
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i].xyz - w.xyz;
    float inv = inversesqrt(max(dot(d, d), 1e-6));
    float att = clamp(1.0 - uPointPos[i].w / inv, 0.0, 1.0);
    light += uPointColor[i] * (att * att * max(dot(nn, d) * inv, 0.2));
  }
#endif
  float fog = clamp((distance(uEye, w.xyz) - uFogStart) / max(uFogEnd - uFogStart, 0.001), 0.0, 1.0);
#if !FINISHED
  vLight = light;
  vSun = sun;
  vFog = fog;
#endif
#endif
#if SHADOWS
  vShadow = (uLightViewProj * w).xyz;
#endif
#if PATTERN
  // Texture space: metres from the shape's model origin, so a pattern stays
  // put on a model that moves, and looks the same once merged.
  vSurface = w.xyz - (m * vec4(aOrigin, 1.0)).xyz;
  vTexture = aTexture;
  vPattern = int(aPattern.x + 0.5);
#endif
  vColor = aColor * aVertexColor;
#if FINISHED && SHADOWS
  vSunPart = vColor.rgb * sun * (1.0 - fog);
  vColor.rgb = mix(vColor.rgb * light, uFogColor, fog);
#elif FINISHED
  vColor.rgb = mix(vColor.rgb * (light + sun), uFogColor, fog);
#endif
  gl_Position = uViewProj * w;
}
)";

const char* kLitFsBody = R"(
#define FINISHED (VERTEX_LIGHT && !POINTS && !PATTERN && !WATER)
in vec4 vColor;
#if SHADOWS
uniform sampler2DShadow uShadowMap;
in vec3 vShadow;
// 1 in the sun, 0 in the shadow (the map compares); outside the map, sun.
float sunlit() { return texture(uShadowMap, vec3(vShadow.xy, min(vShadow.z, 1.0))); }
#else
float sunlit() { return 1.0; }
#endif
#if FINISHED
out vec4 fragColor;
#if SHADOWS
in vec3 vSunPart;
void main() { fragColor = vec4(vColor.rgb + vSunPart * sunlit(), vColor.a); }
#else
void main() { fragColor = vColor; }
#endif
#else
#if VERTEX_LIGHT
in vec3 vLight;
in vec3 vSun;
in float vFog;
#endif
#if POINTS || WATER || PATTERN || !VERTEX_LIGHT
in vec3 vWorld;
in vec3 vNormal;
#endif
#if PATTERN
in vec3 vSurface;
flat in vec4 vTexture;
flat in int vPattern;
#endif
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform int uPointCount;
uniform vec4 uPointPos[4];  // w: 1 / range
uniform vec3 uPointColor[4];
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform float uTime;
out vec4 fragColor;
#if PATTERN
// Procedural textures: 0 none, 1 stripes, 2 checker, 3 waves, 4 planks; a
// factor around 1 that darkens or lightens the colour.
float pattern(vec3 n) {
  if (vPattern == 0) return 1.0;
  vec3 a = abs(n);
  vec2 uv = a.y >= max(a.x, a.z) ? vSurface.xz : (a.x >= a.z ? vSurface.zy : vSurface.xy);
  uv = uv * vTexture.zw + vTexture.xy;
  if (vPattern == 1) return fract(uv.y) < 0.5 ? 1.0 : 0.8;
  if (vPattern == 2) return mod(floor(uv.x) + floor(uv.y), 2.0) < 0.5 ? 1.0 : 0.78;
  if (vPattern == 3) return 0.92 + 0.1 * sin((uv.y + 0.15 * sin(uv.x * 6.2831853)) * 6.2831853);
  float seam = smoothstep(0.0, 0.05, fract(uv.y)) * smoothstep(1.0, 0.95, fract(uv.y));
  float plank = fract(sin(floor(uv.y) * 12.9898) * 43758.5453);
  return (0.88 + 0.12 * plank) * mix(0.65, 1.0, seam);
}
#endif
void main() {
#if POINTS || WATER || PATTERN || !VERTEX_LIGHT
  vec3 n = normalize(vNormal);
#endif
#if WATER
  // Ripples a couple of metres long; longer ones read as blotches from above.
  n = normalize(n + vec3(sin(vWorld.x * 1.9 + vWorld.z * 0.7 + uTime * 1.3) * 0.05 + sin(vWorld.z * 3.1 + uTime * 2.1) * 0.025, 0.0,
                         cos(vWorld.z * 2.3 - vWorld.x * 0.5 + uTime * 1.1) * 0.05 + cos(vWorld.x * 3.7 - uTime * 1.7) * 0.025));
#endif
#if VERTEX_LIGHT
  vec3 light = vLight + vSun * sunlit();
  float fog = vFog;
#else
  vec3 light = uAmbient + uSunColor * max(dot(n, -uSunDir), 0.0);
  vec3 toEye = uEye - vWorld;
  float dist2 = dot(toEye, toEye);
  float fog = clamp((sqrt(dist2) - uFogStart) / max(uFogEnd - uFogStart, 0.001), 0.0, 1.0);
#endif
#if POINTS
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i].xyz - vWorld;
    float inv = inversesqrt(max(dot(d, d), 1e-6));
    float att = clamp(1.0 - uPointPos[i].w / inv, 0.0, 1.0);
    light += uPointColor[i] * (att * att * max(dot(n, d) * inv, 0.2));
  }
#endif
#if WATER
  vec3 c = vColor.rgb * light;
  vec3 h = normalize(toEye * inversesqrt(dist2) - uSunDir);
  c += uSunColor * pow(max(dot(n, h), 0.0), 90.0) * 0.6;
#elif PATTERN
  vec3 c = vColor.rgb * pattern(n) * light;
#else
  vec3 c = vColor.rgb * light;
#endif
  fragColor = vec4(mix(c, uFogColor, fog), vColor.a);
}
#endif
)";

// The shadow map: depth only, seen from the sun.
const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPos, 1.0)); }
)";
const char* kDepthFs = R"(#version 330 core
void main() {}
)";

// A flat colour: the player's silhouette through what hides it.
const char* kFlatFs = R"(#version 330 core
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor; }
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

std::uint64_t keyOf(eng::SlotId id) { return (static_cast<std::uint64_t>(id.index) << 32) | id.gen; }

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
      const int cx = std::clamp(x + dx, 0, d.cellsX() - 1), cz = std::clamp(z + dz, 0, d.cellsZ() - 1);
      c += layerColor(d.cellLayer(cx, cz));
      ++n;
    }
  c /= static_cast<float>(n);
  const float wx = static_cast<float>(x) * d.cellSize, wz = static_cast<float>(z) * d.cellSize;
  const float noise = valueNoise(wx * 0.11f, wz * 0.11f) * 0.65f + valueNoise(wx * 0.45f, wz * 0.45f) * 0.35f;
  // Wet sand along the water line.
  const float wet = std::clamp(1.f - (height + 0.2f) / 0.9f, 0.f, 1.f);
  c = glm::mix(c, c * glm::vec3(0.78f, 0.76f, 0.72f), wet * 0.8f);
  // Steep faces show rock through.
  c = glm::mix(c, kLayerColors[2] * 0.95f, std::clamp((slope - 0.45f) * 1.6f, 0.f, 0.75f));
  const float lift = std::clamp(height * 0.012f, -0.1f, 0.14f);
  c *= 1.f + lift + (noise - 0.5f) * 0.16f;
  // A touch of warmth and cold in the noise so the grass is not one green.
  c.r *= 1.f + (noise - 0.5f) * 0.08f;
  c.b *= 1.f - (noise - 0.5f) * 0.08f;
  return glm::clamp(c, glm::vec3(0.f), glm::vec3(1.f));
}

using TerrainVertex = GroundVertex;

// A square of the grid drawn or skipped as a whole: its triangles' range in
// the index list and the box around them (local to the terrain).
struct TerrainChunk {
  GLsizei first = 0;
  GLsizei count = 0;
  glm::vec3 min{0.f}, max{0.f};
};
constexpr int kChunkCells = 16;  // cells along each side of a chunk

struct TerrainGeometry {
  std::vector<TerrainVertex> vertices;  // the grid points row by row, then the decoration's
  std::vector<std::uint32_t> indices;   // chunk by chunk: its ground, then its decoration
  std::vector<TerrainChunk> chunks;
};

// What stops the decoration: every water surface, and every model and
// combined mesh that stands on the ground (the pieces of buildings still to
// come too); characters walk about and do not count.
DecorationMask decorationMask(const eng::TerrainData& d, const glm::vec3& origin, eng::World& world) {
  DecorationMask mask(d);
  for (const eng::WaterSurface* w : world.findObjectsOfType<eng::WaterSurface>(true)) {
    const glm::vec3 c = w->transform().position() - origin;
    mask.addWater(glm::vec2(c.x, c.z) - w->size * 0.5f, glm::vec2(c.x, c.z) + w->size * 0.5f, c.y);
  }
  auto local = [&](eng::Bounds b) {
    b.min -= origin;
    b.max -= origin;
    return b;
  };
  for (const eng::Model* m : world.findObjectsOfType<eng::Model>(true))
    if (!m->gameObject().getComponent<eng::Rig>()) mask.addSolid(local(m->worldBounds()));
  for (const eng::CombinedMesh* c : world.findObjectsOfType<eng::CombinedMesh>(true))
    mask.addSolid(local(c->worldBounds()));
  return mask;
}

TerrainGeometry buildTerrainGeometry(const eng::TerrainData& d, const DecorationMask* mask) {
  // Smooth normals and colours per grid point, shared by the triangles
  // that meet there.
  const int px = d.cellsX() + 1, pz = d.cellsZ() + 1;
  auto h = [&](int x, int z) { return d.sample(std::clamp(x, 0, d.cellsX()), std::clamp(z, 0, d.cellsZ())); };
  std::vector<glm::vec3> normals(static_cast<std::size_t>(px) * pz);
  std::vector<glm::vec4> colors(normals.size());
  for (int z = 0; z < pz; ++z)
    for (int x = 0; x < px; ++x) {
      const float dx = (h(x + 1, z) - h(x - 1, z)) / (2.f * d.cellSize);
      const float dz = (h(x, z + 1) - h(x, z - 1)) / (2.f * d.cellSize);
      const glm::vec3 n = glm::normalize(glm::vec3(-dx, 1.f, -dz));
      const std::size_t i = static_cast<std::size_t>(z) * px + x;
      normals[i] = n;
      colors[i] = glm::vec4(terrainPointColor(d, x, z, h(x, z), 1.f - n.y), 1.f);
    }
  TerrainGeometry out;
  out.vertices.reserve(normals.size());
  for (int z = 0; z < pz; ++z)
    for (int x = 0; x < px; ++x) {
      const std::size_t i = static_cast<std::size_t>(z) * px + x;
      out.vertices.push_back({glm::vec3(x * d.cellSize, d.sample(x, z), z * d.cellSize), normals[i], colors[i]});
    }
  out.indices.reserve(static_cast<std::size_t>(d.cellsX()) * d.cellsZ() * 6);
  auto at = [px](int x, int z) { return static_cast<std::uint32_t>(z * px + x); };
  for (int cz = 0; cz < d.cellsZ(); cz += kChunkCells)
    for (int cx = 0; cx < d.cellsX(); cx += kChunkCells) {
      TerrainChunk chunk;
      chunk.first = static_cast<GLsizei>(out.indices.size());
      const int x1 = std::min(cx + kChunkCells, d.cellsX()), z1 = std::min(cz + kChunkCells, d.cellsZ());
      float lo = d.sample(cx, cz), hi = lo;
      for (int z = cz; z <= z1; ++z)
        for (int x = cx; x <= x1; ++x) {
          lo = std::min(lo, d.sample(x, z));
          hi = std::max(hi, d.sample(x, z));
        }
      for (int z = cz; z < z1; ++z)
        for (int x = cx; x < x1; ++x)
          // The same split as TerrainData::heightAt: (x,z)-(x+1,z)-(x,z+1) and (x+1,z)-(x,z+1)-(x+1,z+1).
          out.indices.insert(out.indices.end(),
                             {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
      if (mask)
        for (int z = cz; z < z1; ++z)
          for (int x = cx; x < x1; ++x) {
            const std::size_t from = out.vertices.size();
            decorateCell(d, *mask, x, z, out.vertices);
            for (std::size_t v = from; v < out.vertices.size(); ++v)
              out.indices.push_back(static_cast<std::uint32_t>(v));
          }
      chunk.count = static_cast<GLsizei>(out.indices.size()) - chunk.first;
      chunk.min = glm::vec3(static_cast<float>(cx) * d.cellSize, lo, static_cast<float>(cz) * d.cellSize);
      chunk.max = glm::vec3(static_cast<float>(x1) * d.cellSize, hi + 0.4f, static_cast<float>(z1) * d.cellSize);
      out.chunks.push_back(chunk);
    }
  return out;
}

// Per-instance inputs: model matrix, colour, texture offset and scale, pattern.
void setInstanceAttribs() {
  constexpr GLsizei stride = sizeof(glm::mat4) + 3 * sizeof(glm::vec4);
  auto at = [](std::size_t bytes) { return reinterpret_cast<const void*>(static_cast<GLintptr>(bytes)); };
  for (GLuint i = 0; i < 4; ++i) {
    glEnableVertexAttribArray(kModel0 + i);
    glVertexAttribPointer(kModel0 + i, 4, GL_FLOAT, GL_FALSE, stride, at(i * sizeof(glm::vec4)));
    glVertexAttribDivisor(kModel0 + i, 1);
  }
  const GLuint extra[3] = {kColor, kTexture, kPattern};
  for (GLuint i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(extra[i]);
    glVertexAttribPointer(extra[i], 4, GL_FLOAT, GL_FALSE, stride, at(sizeof(glm::mat4) + i * sizeof(glm::vec4)));
    glVertexAttribDivisor(extra[i], 1);
  }
}

glm::vec4 patternOf(const std::string& name) {
  static const char* kNames[] = {"stripes", "checker", "waves", "planks"};
  for (int i = 0; i < 4; ++i)
    if (name == kNames[i]) return {static_cast<float>(i + 1), 0.f, 0.f, 0.f};
  return glm::vec4(0.f);
}

}  // namespace

const char* scenePassName(ScenePass pass) {
  static const char* kNames[] = {"clear", "shadow map",  "terrain",   "models",     "shadows",
                                 "water", "translucent", "particles", "silhouettes"};
  const auto i = static_cast<std::size_t>(pass);
  return i < std::size(kNames) ? kNames[i] : "?";
}

SceneRenderer::~SceneRenderer() { shutdown(); }

void SceneRenderer::endPass(ScenePass pass) {
  if (!passTiming_) return;
  glFinish();
  const double now =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (pass != ScenePass::Count) stats_.passMs[static_cast<int>(pass)] += now - passStart_;
  passStart_ = now;
}

bool SceneRenderer::init(std::string& error) {
  // fmt::format, not operator+: gcc 12 misreads the inlined append at -O2.
  auto variant = [&](const std::string& name, bool points, bool pattern, bool water, bool vertexPoints, bool shadows) {
    const std::string defines = fmt::format(
        "#version 330 core\n#define VERTEX_LIGHT {}\n#define POINTS {}\n#define PATTERN {}\n#define WATER {}\n"
        "#define VERTEX_POINTS {}\n#define SHADOWS {}\n",
        water ? 0 : 1, points ? 1 : 0, pattern ? 1 : 0, water ? 1 : 0, vertexPoints ? 1 : 0, shadows ? 1 : 0);
    const std::string vs = defines + kLitVsBody;
    const std::string fs = defines + kLitFsBody;
    const GLuint prog = buildProgram(name.c_str(), vs.c_str(), fs.c_str(), error);
    if (prog && shadows) {
      glUseProgram(prog);
      glUniform1i(uniform(prog, "uShadowMap"), kShadowUnit);
    }
    return prog;
  };
  for (int points = 0; points < 2; ++points)
    for (int shadows = 0; shadows < 2; ++shadows) {
      const std::string suffix = fmt::format("{}{}", points ? " with point lights" : "", shadows ? " in shadow" : "");
      lit_[points][shadows] = variant("lit" + suffix, points, false, false, false, shadows);
      litPattern_[points][shadows] = variant("patterned" + suffix, points, true, false, false, shadows);
      if (!lit_[points][shadows] || !litPattern_[points][shadows]) return false;
    }
  water_ = variant("water", false, false, true, false, false);
  if (!water_) return false;
  for (int shadows = 0; shadows < 2; ++shadows) {
    terrain_[shadows] = variant(shadows ? "terrain in shadow" : "terrain", false, false, false, true, shadows);
    if (!terrain_[shadows]) return false;
  }
  const std::string flatVs = fmt::format(
      "#version 330 core\n#define VERTEX_LIGHT 1\n#define POINTS 0\n#define "
      "PATTERN 0\n#define WATER 0\n#define VERTEX_POINTS 0\n#define SHADOWS 0\n{}",
      kLitVsBody);
  flat_ = buildProgram("flat", flatVs.c_str(), kFlatFs, error);
  if (!flat_) return false;
  depth_ = buildProgram("shadow map", kDepthVs, kDepthFs, error);
  if (!depth_) return false;
  // The shadow map: depth compared on lookup, one texel each (a filtered
  // lookup costs a software rasterizer a fifth of the frame); outside it a
  // depth of 1, so whatever lies beyond is in the sun.
  glGenTextures(1, &shadowTex_);
  glActiveTexture(GL_TEXTURE0 + kShadowUnit);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  const float border[4] = {1.f, 1.f, 1.f, 1.f};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const GLenum fbStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (fbStatus != GL_FRAMEBUFFER_COMPLETE) {
    error = fmt::format("the shadow map's framebuffer is incomplete (status 0x{:x})", fbStatus);
    return false;
  }
  shadow_ = buildProgram("shadow", kShadowVs, kShadowFs, error);
  if (!shadow_) return false;
  particle_ = buildProgram("particle", kParticleVs, kParticleFs, error);
  if (!particle_) return false;

  glGenBuffers(1, &instanceVbo_);
  for (int k = 0; k < 6; ++k) {
    std::vector<MeshVertex> v;
    if (k < eng::kPrimitiveKindCount) {
      v = primitiveMesh(static_cast<eng::PrimitiveKind>(k));
    } else {
      // Water: a unit quad in the x-z plane facing up.
      const glm::vec3 up{0.f, 1.f, 0.f};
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
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    setInstanceAttribs();
    m.count = static_cast<GLsizei>(v.size());
  }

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

void SceneRenderer::shutdown() {
  auto freeMesh = [](Mesh& m) {
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    m = {};
  };
  for (Mesh& m : prims_) freeMesh(m);
  for (auto& [key, t] : terrains_) {
    freeMesh(t.mesh);
    if (t.indexBuffer) glDeleteBuffers(1, &t.indexBuffer);
  }
  terrains_.clear();
  for (auto& [key, c] : combined_) freeMesh(c.mesh);
  combined_.clear();
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (quadInstanceVbo_) glDeleteBuffers(1, &quadInstanceVbo_);
  if (quadVao_) glDeleteVertexArrays(1, &quadVao_);
  instanceVbo_ = quadInstanceVbo_ = quadVao_ = 0;
  for (GLuint* p :
       {&lit_[0][0], &lit_[0][1], &lit_[1][0], &lit_[1][1], &litPattern_[0][0], &litPattern_[0][1], &litPattern_[1][0],
        &litPattern_[1][1], &water_, &terrain_[0], &terrain_[1], &flat_, &depth_, &shadow_, &particle_})
    if (*p) {
      glDeleteProgram(*p);
      *p = 0;
    }
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowTex_) glDeleteTextures(1, &shadowTex_);
  shadowFbo_ = shadowTex_ = 0;
}

void SceneRenderer::drawTerrains(eng::World& world, const Frustum& frustum) {
  for (eng::Terrain* t : world.findObjectsOfType<eng::Terrain>()) {
    if (!t->enabled()) continue;
    const eng::TerrainData& d = t->data();
    if (!d.valid()) continue;
    TerrainMesh& tm = terrains_[keyOf(t->id())];
    tm.frameSeen = frame_;
    if (!tm.mesh.vao || tm.revision != d.revision) {
      const DecorationMask mask = decorationMask(d, t->origin(), world);
      TerrainGeometry g = buildTerrainGeometry(d, &mask);
      const std::vector<TerrainVertex>& v = g.vertices;
      if (!tm.mesh.vao) {
        glGenVertexArrays(1, &tm.mesh.vao);
        glGenBuffers(1, &tm.mesh.vbo);
        glGenBuffers(1, &tm.indexBuffer);
      }
      glBindVertexArray(tm.mesh.vao);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, tm.indexBuffer);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indices.size() * sizeof(std::uint32_t)),
                   g.indices.data(), GL_STATIC_DRAW);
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
      tm.mesh.count = static_cast<GLsizei>(g.indices.size());
      tm.chunks.clear();
      for (const TerrainChunk& c : g.chunks) tm.chunks.push_back({c.first, c.count, c.min, c.max});
      tm.revision = d.revision;
    }
    glBindVertexArray(tm.mesh.vao);
    // Per-instance inputs are constants here: the terrain's translation, white.
    glm::vec3 o = t->origin();
    glVertexAttrib4f(kModel0 + 0, 1, 0, 0, 0);
    glVertexAttrib4f(kModel0 + 1, 0, 1, 0, 0);
    glVertexAttrib4f(kModel0 + 2, 0, 0, 1, 0);
    glVertexAttrib4f(kModel0 + 3, o.x, o.y, o.z, 1);
    glVertexAttrib4f(kColor, 1, 1, 1, 1);
    glVertexAttrib4f(kTexture, 0, 0, 1, 1);
    glVertexAttrib4f(kPattern, 0, 0, 0, 0);
    // Only the chunks in view, in one call.
    chunkCounts_.clear();
    chunkOffsets_.clear();
    for (const TerrainMesh::Chunk& c : tm.chunks) {
      const glm::vec3 centre = o + (c.min + c.max) * 0.5f;
      if (!frustum.sphereVisible(centre, glm::length(c.max - c.min) * 0.5f)) continue;
      chunkCounts_.push_back(c.count);
      chunkOffsets_.push_back(
          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(c.first) * sizeof(std::uint32_t)));
      stats_.terrainTriangles += c.count / 3;
    }
    if (chunkCounts_.empty()) continue;
    glMultiDrawElements(GL_TRIANGLES, chunkCounts_.data(), GL_UNSIGNED_INT, chunkOffsets_.data(),
                        static_cast<GLsizei>(chunkCounts_.size()));
    ++stats_.drawCalls;
  }
  // Meshes of terrains that are gone.
  for (auto it = terrains_.begin(); it != terrains_.end();) {
    if (it->second.frameSeen != frame_) {
      glDeleteBuffers(1, &it->second.mesh.vbo);
      glDeleteBuffers(1, &it->second.indexBuffer);
      glDeleteVertexArrays(1, &it->second.mesh.vao);
      it = terrains_.erase(it);
    } else {
      ++it;
    }
  }
}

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
  ++frame_;
  stats_ = {};
  endPass(ScenePass::Count);  // starts the clock
  const eng::RenderSettings& settings = world.service<eng::RenderSettings>();
  const glm::mat4 viewProj = cam.viewProjection();
  const Frustum frustum(viewProj);
  const FrameLights lights = gatherLights(world, cam, frustum);
  // Without a sun (the mineshaft, the dungeon) there is no sky: the clear
  // colour and the fog are the dark of the ambient light.
  const bool sunless = !lights.sun || lights.sun->intensity <= 0.f;
  const glm::vec3 sky = sunless ? lights.ambient * 0.08f : glm::vec3(cam.background.value_or(rgb(settings.background)));
  // The sun's shadow map covers the near part of the view; what stands
  // outside the view but inside the map casts into it. It is drawn before
  // the frame is cleared: a software rasterizer finishes the work queued for
  // one framebuffer when another is bound, and a lone clear would cost a
  // pass over the whole window of its own.
  shadowed_ = 0;
  glm::mat4 lightViewProj(1.f);
  if (lights.shadowsOn) {
    lightViewProj = fitShadowMap(cam, lights.sunDir, static_cast<float>(viewport.x) / std::max(viewport.y, 1));
    shadowed_ = 1;
  }
  const Frustum lightFrustum(lightViewProj);
  collectModels(world, frustum, shadowed_ ? &lightFrustum : nullptr, lights, cam.position);
  collectCombined(world, frustum, shadowed_ ? &lightFrustum : nullptr, lights);
  if (shadowed_) drawShadowMap(lightViewProj);
  endPass(ScenePass::ShadowMap);
  beginFrame(viewport, sky);
  endPass(ScenePass::Clear);

  // The map's texture space: -1..1 to 0..1.
  const glm::mat4 toTexture = glm::scale(glm::translate(glm::mat4(1.f), glm::vec3(0.5f)), glm::vec3(0.5f));
  setLitUniforms(lights, cam, viewProj, sky, seconds, toTexture * lightViewProj);
  glActiveTexture(GL_TEXTURE0 + kShadowUnit);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glActiveTexture(GL_TEXTURE0);

  // Models first: the ground behind them then fails the depth test instead
  // of being shaded and painted over.
  drawModels(cam.position);
  drawCombined();
  endPass(ScenePass::Models);
  glUseProgram(terrain_[shadowed_]);
  // Terrains lay their textures from their own origin (instances set it per draw).
  glVertexAttrib4f(kOrigin, 0.f, 0.f, 0.f, 1.f);
  drawTerrains(world, frustum);
  endPass(ScenePass::Terrain);

  // Transparent passes: no depth writes, blended, drawn after the opaque scene.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  drawBlobShadows(viewProj);
  endPass(ScenePass::Shadows);
  drawWater(world);
  endPass(ScenePass::Water);
  drawTranslucent();
  endPass(ScenePass::Translucent);
  drawParticles(world, cam, frustum, viewProj);
  endPass(ScenePass::Particles);
  drawSilhouettes();
  endPass(ScenePass::Silhouettes);

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

glm::mat4 SceneRenderer::fitShadowMap(const CameraView& cam, const glm::vec3& sunDir, float aspect) const {
  // The view out to kShadowDistance, its downward edges cut off 20 m below
  // the camera (the ground is above that), seen from the sun.
  const float tanY = std::tan(glm::radians(cam.fovY) * 0.5f), tanX = tanY * aspect;
  glm::vec3 points[8];
  int n = 0;
  for (int corner = 0; corner < 4; ++corner) {
    const glm::vec3 dir =
        cam.forward + cam.right * ((corner & 1) ? tanX : -tanX) + cam.up * ((corner & 2) ? tanY : -tanY);
    float far = kShadowDistance / glm::length(dir);
    if (dir.y < -1e-3f) far = std::min(far, 20.f / -dir.y);
    points[n++] = cam.position + dir * cam.nearPlane;
    points[n++] = cam.position + dir * far;
  }
  const glm::vec3 up = std::abs(sunDir.y) > 0.99f ? glm::vec3(0.f, 0.f, 1.f) : glm::vec3(0.f, 1.f, 0.f);
  const glm::mat4 view = glm::lookAt(glm::vec3(0.f), sunDir, up);
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (const glm::vec3& p : points) {
    const glm::vec3 q(view * glm::vec4(p, 1.f));
    lo = glm::min(lo, q);
    hi = glm::max(hi, q);
  }
  // A square whose side moves in whole metres and whose centre moves in
  // whole texels, so the shadows' edges stand still while the camera glides.
  const float side = std::ceil(std::max(hi.x - lo.x, hi.y - lo.y) + 1.f);
  const float texel = side / static_cast<float>(kShadowMapSize);
  const glm::vec2 centre = glm::floor(glm::vec2(lo + hi) * 0.5f / texel) * texel;
  // Looking down -z: near is the largest z, pushed towards the sun so tall
  // casters outside the view still land in the map.
  const glm::mat4 proj = glm::ortho(centre.x - side * 0.5f, centre.x + side * 0.5f, centre.y - side * 0.5f,
                                    centre.y + side * 0.5f, -hi.z - kCasterReach, -lo.z + 1.f);
  return proj * view;
}

void SceneRenderer::drawShadowMap(const glm::mat4& lightViewProj) {
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, kShadowMapSize, kShadowMapSize);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glClear(GL_DEPTH_BUFFER_BIT);
  // Pushed back a little, so a lit face does not shadow itself.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 4.f);
  glUseProgram(depth_);
  glUniformMatrix4fv(uniform(depth_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
  for (int k = 0; k < eng::kPrimitiveKindCount; ++k) {
    stats_.shadowCasters += static_cast<int>(casters_[k].size());
    drawInstances(k, casters_[k]);
  }
  for (const CombinedDraw& d : combinedDraws_) {
    if (!d.castShadow) continue;
    glBindVertexArray(d.gpu->mesh.vao);
    for (int k = 0; k < 4; ++k) glVertexAttrib4fv(kModel0 + k, glm::value_ptr(d.world[k]));
    glDrawArrays(GL_TRIANGLES, 0, d.gpu->mesh.count);
    ++stats_.drawCalls;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
}

void SceneRenderer::beginFrame(glm::ivec2 viewport, const glm::vec3& sky) {
  glViewport(0, 0, viewport.x, viewport.y);
  glClearColor(sky.r, sky.g, sky.b, 1.f);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

SceneRenderer::FrameLights SceneRenderer::gatherLights(eng::World& world, const CameraView& cam,
                                                       const Frustum& frustum) const {
  // The first enabled directional light is the sun; the point lights nearest
  // the camera's target area come next, of those whose reach is in view (a
  // frame without any takes the cheaper programs).
  FrameLights out;
  std::vector<const eng::Light*> points;
  for (const eng::Light* l : world.findObjectsOfType<eng::Light>()) {
    if (!l->enabled()) continue;
    if (l->type == eng::LightType::Directional) {
      if (!out.sun) out.sun = l;
    } else if (l->intensity > 0.f && frustum.sphereVisible(l->transform().position(), l->range)) {
      points.push_back(l);
    }
  }
  const glm::vec3 focus = cam.position + cam.forward * 14.f;
  std::sort(points.begin(), points.end(), [&](const eng::Light* a, const eng::Light* b) {
    return glm::distance(a->transform().position(), focus) < glm::distance(b->transform().position(), focus);
  });
  if (points.size() > kMaxPointLights) points.resize(kMaxPointLights);

  const eng::Light* sun = out.sun;
  const eng::RenderSettings& settings = world.service<eng::RenderSettings>();
  out.sunDir = sun ? glm::normalize(sun->direction()) : glm::normalize(glm::vec3(0.3f, -1.f, -0.4f));
  // Scaled so the island's daylight (sun 1, ambient 1.8) lights a surface
  // facing the sun to about its own colour, not past white.
  out.sunColor = sun ? rgb(sun->color) * sun->intensity * 0.7f : glm::vec3(0.f);
  out.ambient = rgb(settings.ambientColor) * settings.ambientIntensity * 0.85f;
  out.pointCount = static_cast<int>(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    out.pointPos[i] = glm::vec4(points[i]->transform().position(), 1.f / std::max(points[i]->range, 0.01f));
    out.pointColor[i] = rgb(points[i]->color) * points[i]->intensity;
  }
  out.shadowsOn = sun && sun->shadows != eng::LightShadows::None && sun->intensity > 0.f;
  return out;
}

void SceneRenderer::setLitUniforms(const FrameLights& lights, const CameraView& cam, const glm::mat4& viewProj,
                                   const glm::vec3& fog, float seconds, const glm::mat4& shadowMatrix) {
  glUseProgram(flat_);
  glUniformMatrix4fv(uniform(flat_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  stats_.pointLights = lights.pointCount;
  points_ = lights.pointCount > 0 ? 1 : 0;
  for (GLuint prog : {water_, terrain_[0], terrain_[1], litPattern_[0][0], litPattern_[0][1], litPattern_[1][0],
                      litPattern_[1][1], lit_[0][0], lit_[0][1], lit_[1][0], lit_[1][1]}) {
    glUseProgram(prog);
    const GLint shadowAt = glGetUniformLocation(prog, "uLightViewProj");
    if (shadowAt >= 0) glUniformMatrix4fv(shadowAt, 1, GL_FALSE, glm::value_ptr(shadowMatrix));
    glUniformMatrix4fv(uniform(prog, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(uniform(prog, "uSunDir"), 1, glm::value_ptr(lights.sunDir));
    glUniform3fv(uniform(prog, "uSunColor"), 1, glm::value_ptr(lights.sunColor));
    glUniform3fv(uniform(prog, "uAmbient"), 1, glm::value_ptr(lights.ambient));
    glUniform3fv(uniform(prog, "uEye"), 1, glm::value_ptr(cam.position));
    glUniform3fv(uniform(prog, "uFogColor"), 1, glm::value_ptr(fog));
    glUniform1f(uniform(prog, "uFogStart"), cam.farPlane * 0.45f);
    glUniform1f(uniform(prog, "uFogEnd"), cam.farPlane * 0.95f);
    glUniform1f(uniform(prog, "uTime"), seconds);
    glUniform1i(uniform(prog, "uPointCount"), static_cast<GLint>(lights.pointCount));
    glUniform4fv(uniform(prog, "uPointPos"), kMaxPointLights, glm::value_ptr(lights.pointPos[0]));
    glUniform3fv(uniform(prog, "uPointColor"), kMaxPointLights, glm::value_ptr(lights.pointColor[0]));
  }
}

void SceneRenderer::collectModels(eng::World& world, const Frustum& frustum, const Frustum* shadowMap,
                                  const FrameLights& lights, const glm::vec3& eye) {
  // Every primitive becomes one instance of its kind's mesh. A shadow caster
  // goes into the shadow map when there is one (a small one, such as a
  // pickup, leaves a blob on the ground below it instead, as do all without
  // a map).
  for (auto& byPattern : opaque_)
    for (auto& byKind : byPattern)
      for (auto& b : byKind) b.clear();
  water_list_.clear();
  for (auto& b : silhouettes_) b.clear();
  for (auto& b : translucent_) b.clear();
  for (auto& b : casters_) b.clear();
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
    const int patterned = patternId.x > 0.f ? 1 : 0;
    // A rigged character poses each primitive with its part.
    const eng::Rig* rig = m->gameObject().getComponent<eng::Rig>();
    bool isPlayer = false;
    for (const eng::GameObject* o = &m->gameObject(); o && !isPlayer; o = o->parent())
      isPlayer = o->compareTag("Player");
    // A model of some size casts into the shadow map (castShadow is about
    // the blob: a character carrying its own disc, a crate whose lid alone
    // leaves the blob, still cast their sun shadows); smaller ones, and all
    // without a map, leave a blob.
    eng::Bounds b;
    bool mapped = false;
    if (lights.shadowsOn) {
      b = m->worldBounds();
      mapped = shadowMap && m->sunShadow && std::max({b.size().x, b.size().y, b.size().z}) >= kSmallCaster;
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const eng::ModelPrimitive& p = shapes[i];
      if (!m->shows(p)) continue;
      glm::mat4 mm = rig ? world4 * rig->primitivePose(i) * p.localMatrix() : world4 * p.localMatrix();
      glm::vec3 c(mm[3]);
      float halfH = p.shape == eng::PrimitiveKind::Capsule ? 1.f : 0.5f;
      float r = std::max({glm::length(glm::vec3(mm[0])), glm::length(glm::vec3(mm[1])) * halfH * 2.f,
                          glm::length(glm::vec3(mm[2]))}) *
                0.87f;
      const glm::vec4 color = toVec(p.color) * tint;
      const bool opaque = color.a >= 0.99f;
      // Off screen, or so small and far that it would cover a few pixels.
      if (r < glm::distance(c, eye) * kSmallAndFar) {
        ++stats_.culled;
        continue;
      }
      if (mapped && opaque && shadowMap->sphereVisible(c, r))
        casters_[static_cast<int>(p.shape)].push_back({mm, color, texture, patternId});
      if (!frustum.sphereVisible(c, r)) {
        ++stats_.culled;
        continue;
      }
      if (!opaque) {
        // See-through shapes (a ripple, a glow, a fading body) blend over the
        // opaque scene.
        translucent_[static_cast<int>(p.shape)].push_back({mm, color, texture, patternId});
        continue;
      }
      // Only shapes within a point light's reach pay for point lighting.
      int lit = 0;
      for (int l = 0; l < lights.pointCount && !lit; ++l) {
        const float reach = r + 1.f / lights.pointPos[l].w;
        const glm::vec3 d = glm::vec3(lights.pointPos[l]) - c;
        lit = glm::dot(d, d) < reach * reach ? 1 : 0;
      }
      std::vector<Instance>& list = opaque_[lit][patterned][static_cast<int>(p.shape)];
      list.push_back({mm, color, texture, patternId});
      if (isPlayer && p.color.a * m->tint.a > 0.9f) silhouettes_[static_cast<int>(p.shape)].push_back(list.back());
    }
    if (lights.shadowsOn && m->castShadow && !mapped) {
      const std::optional<BlobShadow> blob = blobShadowOf(*m, b, ground);
      if (blob && frustum.sphereVisible(b.center(), blob->radius + b.size().y))
        blobs_.push_back(
            {glm::vec4(blob->center + glm::vec3(0.f, 0.04f, 0.f), blob->radius), glm::vec4(blob->strength, 0, 0, 0)});
    }
  }
}

void SceneRenderer::collectCombined(eng::World& world, const Frustum& frustum, const Frustum* shadowMap,
                                    const FrameLights& lights) {
  combinedDraws_.clear();
  const eng::Terrain* ground = world.findObjectOfType<eng::Terrain>();
  for (eng::CombinedMesh* c : world.findObjectsOfType<eng::CombinedMesh>()) {
    if (!c->enabled() || c->subMeshes().empty()) continue;
    CombinedGpu& gpu = combined_[keyOf(c->id())];
    gpu.frameSeen = frame_;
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
    if (lights.shadowsOn && c->castShadow && !shadowMap) {
      for (const eng::CombinedMesh::Shadow& sh : c->shadows()) {
        const glm::vec3 p(world4 * glm::vec4(sh.center, 1.f));
        if (!frustum.sphereVisible(p, sh.radius)) continue;
        const float groundY = ground && ground->contains(p) ? ground->sampleHeight(p) : p.y;
        blobs_.push_back({glm::vec4(p.x, groundY + 0.04f, p.z, sh.radius * 1.1f), glm::vec4(0.45f, 0, 0, 0)});
      }
    }
    const eng::Bounds b = c->worldBounds();
    const float radius = glm::length(b.size()) * 0.5f;
    const bool inView = frustum.sphereVisible(b.center(), radius);
    const bool casts = shadowMap && c->castShadow && shadowMap->sphereVisible(b.center(), radius);
    if (!inView) ++stats_.culled;
    if (!inView && !casts) continue;
    // Point lighting only when a point light reaches the mesh's box.
    int lit = 0;
    for (int l = 0; l < lights.pointCount && !lit; ++l) {
      const float reach = radius + 1.f / lights.pointPos[l].w;
      const glm::vec3 d = glm::vec3(lights.pointPos[l]) - b.center();
      lit = glm::dot(d, d) < reach * reach ? 1 : 0;
    }
    combinedDraws_.push_back({&gpu, c, world4, lit, inView, casts});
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

void SceneRenderer::drawCombined() {
  for (const CombinedDraw& d : combinedDraws_) {
    if (!d.inView) continue;
    glBindVertexArray(d.gpu->mesh.vao);
    for (std::size_t i = 0; i < d.gpu->ranges.size() && i < d.mesh->subMeshes().size(); ++i) {
      const eng::Material& mat = d.mesh->subMeshes()[i].material;
      const glm::vec4 pattern = patternOf(mat.texture);
      glUseProgram(pattern.x > 0.f ? litPattern_[d.lit][shadowed_] : lit_[d.lit][shadowed_]);
      // Per-instance inputs are constants: the object's transform, white.
      for (int k = 0; k < 4; ++k) glVertexAttrib4fv(kModel0 + k, glm::value_ptr(d.world[k]));
      glVertexAttrib4f(kColor, 1, 1, 1, 1);
      glVertexAttrib4f(kTexture, mat.textureOffset.x, mat.textureOffset.y, mat.textureScale.x, mat.textureScale.y);
      glVertexAttrib4fv(kPattern, glm::value_ptr(pattern));
      glDrawArrays(GL_TRIANGLES, d.gpu->ranges[i].first, d.gpu->ranges[i].count);
      ++stats_.drawCalls;
    }
    ++stats_.combinedMeshes;
    stats_.combinedVertices += d.gpu->mesh.count;
  }
}

void SceneRenderer::drawModels(const glm::vec3& eye) {
  // Nearest first, so what they hide fails the depth test before it is shaded.
  auto nearer = [&eye](const Instance& a, const Instance& b) {
    const glm::vec3 da = glm::vec3(a.model[3]) - eye, db = glm::vec3(b.model[3]) - eye;
    return glm::dot(da, da) < glm::dot(db, db);
  };
  for (int lit = 0; lit < 2; ++lit)
    for (int patterned = 0; patterned < 2; ++patterned) {
      bool bound = false;
      for (int k = 0; k < eng::kPrimitiveKindCount; ++k) {
        std::vector<Instance>& list = opaque_[lit][patterned][k];
        if (list.empty()) continue;
        std::sort(list.begin(), list.end(), nearer);
        if (!bound) glUseProgram(patterned ? litPattern_[lit][shadowed_] : lit_[lit][shadowed_]);
        bound = true;
        stats_.modelInstances += static_cast<int>(list.size());
        drawInstances(k, list);
      }
    }
}

void SceneRenderer::drawTranslucent() {
  // A pattern shows through: the patterned program serves plain shapes too.
  glUseProgram(litPattern_[points_][shadowed_]);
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
  for (const auto& b : silhouettes_) any = any || !b.empty();
  if (!any) return;
  glUseProgram(flat_);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  for (int k = 0; k < eng::kPrimitiveKindCount; ++k) drawInstances(k, silhouettes_[k]);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_NOTEQUAL, 1, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glUniform4f(uniform(flat_, "uColor"), 0.35f, 0.62f, 1.f, 0.5f);
  glDepthFunc(GL_GREATER);
  for (int k = 0; k < eng::kPrimitiveKindCount; ++k) drawInstances(k, silhouettes_[k]);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_STENCIL_TEST);
}

void SceneRenderer::drawBlobShadows(const glm::mat4& viewProj) {
  if (blobs_.empty()) return;
  glUseProgram(shadow_);
  glUniformMatrix4fv(uniform(shadow_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glEnable(GL_POLYGON_OFFSET_FILL);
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

void SceneRenderer::drawWater(eng::World& world) {
  for (eng::WaterSurface* w : world.findObjectsOfType<eng::WaterSurface>()) {
    if (!w->enabled()) continue;
    glm::vec3 p = w->transform().position();
    glm::mat4 mm = glm::scale(glm::translate(glm::mat4(1.f), p), glm::vec3(w->size.x, 1.f, w->size.y));
    glm::vec4 col = toVec(w->color);
    if (w->sea) col = glm::vec4(glm::vec3(col) * 0.9f, col.a);
    water_list_.push_back({mm, col, glm::vec4(0.f, 0.f, 1.f, 1.f), glm::vec4(0.f)});
  }
  if (water_list_.empty()) return;
  glUseProgram(water_);
  drawInstances(kWater, water_list_);
}

void SceneRenderer::drawParticles(eng::World& world, const CameraView& cam, const Frustum& frustum,
                                  const glm::mat4& viewProj) {
  sprites_.clear();
  for (eng::ParticleSystem* ps : world.findObjectsOfType<eng::ParticleSystem>()) {
    if (!ps->enabled()) continue;
    for (const auto& p : ps->particles()) {
      float s = ps->sizeOf(p);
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
  glBindBuffer(GL_ARRAY_BUFFER, quadInstanceVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sprites_.size() * sizeof(Billboard)), sprites_.data(),
               GL_STREAM_DRAW);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(sprites_.size()));
  ++stats_.drawCalls;
  stats_.particles = static_cast<int>(sprites_.size());
}

}  // namespace render
