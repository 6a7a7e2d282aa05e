#include "scene_renderer.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/model.h"
#include "engine/object.h"
#include "engine/terrain.h"
#include "engine/world.h"
#include "frustum.h"
#include "meshes.h"

namespace render {
namespace {

// Attribute slots shared by the lit program's meshes.
enum : GLuint { kPos = 0, kNormal = 1, kModel0 = 2, kColor = 6, kVertexColor = 7, kTexture = 8, kPattern = 9 };
constexpr int kWater = 5;           // batch index of water surfaces
constexpr int kMaxPointLights = 4;  // the size of FrameLights' point arrays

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
  // Texture space: metres from the instance's origin, so a pattern stays
  // put on a model that moves.
  vSurface = w.xyz - aModel3.xyz;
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

// Layer colours of the terrain, lightened with height so slopes read well.
glm::vec3 terrainColor(eng::TerrainLayer layer, float height, float jitter) {
  // Indexed by layer; a value outside the table reads as rock.
  static constexpr glm::vec3 kLayerColors[] = {{0.87f, 0.79f, 0.56f}, {0.38f, 0.62f, 0.27f}, {0.55f, 0.53f, 0.50f}};
  const auto index = std::min<std::size_t>(static_cast<std::size_t>(layer), std::size(kLayerColors) - 1);
  const glm::vec3 c = kLayerColors[index];
  float lift = std::clamp(height * 0.015f, -0.15f, 0.18f);
  return glm::clamp(c * (1.f + lift + jitter), glm::vec3(0.f), glm::vec3(1.f));
}

// Vertex of the terrain mesh: position, flat normal, colour.
struct TerrainVertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec4 color;
};

std::vector<TerrainVertex> buildTerrainVertices(const eng::TerrainData& d) {
  std::vector<TerrainVertex> out;
  out.reserve(static_cast<std::size_t>(d.cellsX()) * d.cellsZ() * 6);
  auto at = [&](int x, int z) { return glm::vec3(x * d.cellSize, d.sample(x, z), z * d.cellSize); };
  for (int z = 0; z < d.cellsZ(); ++z)
    for (int x = 0; x < d.cellsX(); ++x) {
      // Cheap per-cell variation for a hand-painted look; fixed per cell.
      std::uint32_t h = static_cast<std::uint32_t>(x * 73856093) ^ static_cast<std::uint32_t>(z * 19349663);
      float jitter = (static_cast<float>(h % 1000) / 1000.f - 0.5f) * 0.08f;
      glm::vec3 p00 = at(x, z), p10 = at(x + 1, z), p01 = at(x, z + 1), p11 = at(x + 1, z + 1);
      glm::vec4 col(terrainColor(d.cellLayer(x, z), (p00.y + p11.y) * 0.5f, jitter), 1.f);
      // The same split as TerrainData::heightAt: (x,z)-(x+1,z)-(x,z+1) and (x+1,z)-(x,z+1)-(x+1,z+1),
      // wound counter-clockwise seen from above.
      auto add = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        if (n.y < 0.f) {
          n = -n;
          std::swap(b, c);
        }
        out.push_back({a, n, col});
        out.push_back({b, n, col});
        out.push_back({c, n, col});
      };
      add(p00, p01, p10);
      add(p10, p01, p11);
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

SceneRenderer::~SceneRenderer() { shutdown(); }

bool SceneRenderer::init(std::string& error) {
  // fmt::format, not operator+: gcc 12 misreads the inlined append at -O2.
  const std::string litFs = fmt::format("#version 330 core\n#define WATER 0\n{}", kLitFsBody);
  const std::string waterFs = fmt::format("#version 330 core\n#define WATER 1\n{}", kLitFsBody);
  lit_ = buildProgram("lit", kLitVs, litFs.c_str(), error);
  if (!lit_) return false;
  water_ = buildProgram("water", kLitVs, waterFs.c_str(), error);
  if (!water_) return false;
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
  for (auto& [key, t] : terrains_) freeMesh(t.mesh);
  terrains_.clear();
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

void SceneRenderer::drawTerrains(eng::World& world) {
  for (eng::Terrain* t : world.findObjectsOfType<eng::Terrain>()) {
    if (!t->enabled()) continue;
    const eng::TerrainData& d = t->data();
    if (!d.valid()) continue;
    TerrainMesh& tm = terrains_[keyOf(t->id())];
    tm.frameSeen = frame_;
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
    if (it->second.frameSeen != frame_) {
      glDeleteBuffers(1, &it->second.mesh.vbo);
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
  glVertexAttrib4f(kVertexColor, 1, 1, 1, 1);
  glDrawArraysInstanced(GL_TRIANGLES, 0, prims_[kind].count, static_cast<GLsizei>(list.size()));
  ++stats_.drawCalls;
}

void SceneRenderer::draw(eng::World& world, const CameraView& cam, glm::ivec2 viewport, float seconds) {
  ++frame_;
  stats_ = {};
  const eng::RenderSettings& settings = world.service<eng::RenderSettings>();
  const glm::vec3 sky = cam.background.value_or(rgb(settings.background));
  beginFrame(viewport, sky);

  const FrameLights lights = gatherLights(world, cam);
  const glm::mat4 viewProj = cam.viewProjection();
  const Frustum frustum(viewProj);
  setLitUniforms(lights, cam, viewProj, sky, seconds);
  // lit_ stays current for the opaque scene.

  drawTerrains(world);
  collectModels(world, frustum, lights);
  drawModels();

  // Transparent passes: no depth writes, blended, drawn after the opaque scene.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  drawBlobShadows(viewProj);
  drawWater(world);
  drawParticles(world, cam, frustum, viewProj);

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

void SceneRenderer::beginFrame(glm::ivec2 viewport, const glm::vec3& sky) {
  glViewport(0, 0, viewport.x, viewport.y);
  glClearColor(sky.r, sky.g, sky.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

SceneRenderer::FrameLights SceneRenderer::gatherLights(eng::World& world, const CameraView& cam) const {
  // The first enabled directional light is the sun; the point lights nearest
  // the camera's target area come next.
  FrameLights out;
  std::vector<const eng::Light*> points;
  for (const eng::Light* l : world.findObjectsOfType<eng::Light>()) {
    if (!l->enabled()) continue;
    if (l->type == eng::LightType::Directional) {
      if (!out.sun) out.sun = l;
    } else if (l->intensity > 0.f) {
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
    out.pointPos[i] = glm::vec4(points[i]->transform().position(), std::max(points[i]->range, 0.01f));
    out.pointColor[i] = rgb(points[i]->color) * points[i]->intensity;
  }
  out.shadowsOn = sun && sun->shadows != eng::LightShadows::None && sun->intensity > 0.f;
  return out;
}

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
    glUniform1f(uniform(prog, "uFogStart"), cam.farPlane * 0.45f);
    glUniform1f(uniform(prog, "uFogEnd"), cam.farPlane * 0.95f);
    glUniform1f(uniform(prog, "uTime"), seconds);
    glUniform1i(uniform(prog, "uPointCount"), static_cast<GLint>(lights.pointCount));
    glUniform4fv(uniform(prog, "uPointPos"), kMaxPointLights, glm::value_ptr(lights.pointPos[0]));
    glUniform3fv(uniform(prog, "uPointColor"), kMaxPointLights, glm::value_ptr(lights.pointColor[0]));
  }
}

void SceneRenderer::collectModels(eng::World& world, const Frustum& frustum, const FrameLights& lights) {
  // Every primitive becomes one instance of its kind's mesh; a shadow caster
  // also leaves a blob on the ground below it.
  for (auto& b : batches_) b.clear();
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
    for (const eng::ModelPrimitive& p : shapes) {
      glm::mat4 mm = world4 * p.localMatrix();
      glm::vec3 c(mm[3]);
      float halfH = p.shape == eng::PrimitiveKind::Capsule ? 1.f : 0.5f;
      float r = std::max({glm::length(glm::vec3(mm[0])), glm::length(glm::vec3(mm[1])) * halfH * 2.f,
                          glm::length(glm::vec3(mm[2]))}) *
                0.87f;
      if (!frustum.sphereVisible(c, r)) {
        ++stats_.culled;
        continue;
      }
      batches_[static_cast<int>(p.shape)].push_back({mm, toVec(p.color) * tint, texture, patternId});
    }
    if (lights.shadowsOn && m->castShadow) {
      eng::Bounds b = m->worldBounds();
      glm::vec3 c = b.center();
      float radius = m->shadowRadius > 0.f ? m->shadowRadius : std::max(b.size().x, b.size().z) * 0.5f;
      if (radius <= 0.f || !frustum.sphereVisible(c, radius + b.size().y)) continue;
      float groundY = ground && ground->contains(c) ? ground->sampleHeight(c) : b.min.y;
      // Fades as the object rises above the ground.
      float lift = std::max(0.f, b.min.y - groundY);
      float strength = 0.45f * std::clamp(1.f - lift / 4.f, 0.f, 1.f);
      if (strength <= 0.f) continue;
      blobs_.push_back({glm::vec4(c.x, groundY + 0.04f, c.z, radius * 1.1f), glm::vec4(strength, 0, 0, 0)});
    }
  }
}

void SceneRenderer::drawModels() {
  for (int k = 0; k < eng::kPrimitiveKindCount; ++k) {
    stats_.modelInstances += static_cast<int>(batches_[k].size());
    drawInstances(k, batches_[k]);
  }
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
    batches_[kWater].push_back({mm, col, glm::vec4(0.f, 0.f, 1.f, 1.f), glm::vec4(0.f)});
  }
  if (batches_[kWater].empty()) return;
  glUseProgram(water_);
  drawInstances(kWater, batches_[kWater]);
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
