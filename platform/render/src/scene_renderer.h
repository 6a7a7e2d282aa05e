#pragma once
// Draws the 3D scene: terrain, water, models (instanced per primitive kind),
// blob shadows and particles, lit by the sun, the nearest point lights and
// the world's ambient light. Needs a current GL 3.3 context.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "camera_view.h"
#include "gl.h"
#include "render/mesh_bake.h"

namespace eng {
class Light;
class World;
}  // namespace eng

namespace render {

struct Frustum;

struct SceneStats {
  int drawCalls = 0;
  int modelInstances = 0;  // primitives drawn
  int culled = 0;          // primitives outside the view
  int shadows = 0;
  int particles = 0;
  int terrainTriangles = 0;
  int combinedMeshes = 0;    // combined meshes drawn (one call per sub-mesh)
  int combinedVertices = 0;  // their vertices
};

class SceneRenderer {
 public:
  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Compiles the shaders and uploads the unit meshes; false with a message.
  bool init(std::string& error);
  void shutdown();
  // Clears to the sky colour and draws the scene into the bound framebuffer.
  void draw(eng::World& world, const CameraView& camera, glm::ivec2 viewport, float seconds);
  const SceneStats& stats() const { return stats_; }

 private:
  struct Mesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLsizei count = 0;
  };
  struct TerrainMesh {
    Mesh mesh;
    std::uint32_t revision = 0;
    std::uint64_t frameSeen = 0;
  };
  struct CombinedGpu {
    Mesh mesh;
    std::vector<BakedRange> ranges;
    std::uint32_t revision = 0;
    std::uint64_t frameSeen = 0;
  };
  struct Instance {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 texture;  // offset x, y; scale x, y
    glm::vec4 pattern;  // x: procedural texture id (0 plain)
  };

  // A quad drawn per instance: a blob shadow (centre, radius; strength) or a
  // particle (position, size; colour).
  struct Billboard {
    glm::vec4 a;
    glm::vec4 b;
  };
  // The lights of one frame, as the lit programs take them.
  struct FrameLights {
    const eng::Light* sun = nullptr;
    glm::vec3 sunDir{0.f};
    glm::vec3 sunColor{0.f};
    glm::vec3 ambient{0.f};
    int pointCount = 0;
    glm::vec4 pointPos[4]{};
    glm::vec3 pointColor[4]{};
    bool shadowsOn = false;
  };

  // The passes of one frame, in the order draw() runs them.
  void beginFrame(glm::ivec2 viewport, const glm::vec3& sky);
  FrameLights gatherLights(eng::World& world, const CameraView& cam) const;
  void setLitUniforms(const FrameLights& lights, const CameraView& cam, const glm::mat4& viewProj, const glm::vec3& fog,
                      float seconds);
  void drawTerrains(eng::World& world);
  void collectModels(eng::World& world, const Frustum& frustum, const FrameLights& lights, const glm::vec3& eye);
  void drawModels();
  // Combined meshes: one buffer each, built again when the mesh changes;
  // their shadow discs join the frame's blobs.
  void drawCombined(eng::World& world, const Frustum& frustum, const FrameLights& lights);
  void drawBlobShadows(const glm::mat4& viewProj);
  void drawWater(eng::World& world);
  void drawTranslucent();
  void drawSilhouettes();
  void drawParticles(eng::World& world, const CameraView& cam, const Frustum& frustum, const glm::mat4& viewProj);
  void drawInstances(int kind, const std::vector<Instance>& list);

  GLuint lit_ = 0, water_ = 0, shadow_ = 0, particle_ = 0;
  Mesh prims_[6];  // the five primitive kinds, then the water quad
  GLuint instanceVbo_ = 0;
  GLuint quadVao_ = 0, quadInstanceVbo_ = 0;  // shadows and particles (corners from gl_VertexID)
  std::map<std::uint64_t, TerrainMesh> terrains_;
  std::map<std::uint64_t, CombinedGpu> combined_;
  std::vector<Instance> batches_[6];
  std::vector<Instance> silhouettes_[5];  // the player's primitives, per kind
  std::vector<Instance> translucent_[5];  // primitives with alpha below 1, per kind
  std::vector<Billboard> blobs_;
  std::vector<Billboard> sprites_;
  std::uint64_t frame_ = 0;
  SceneStats stats_;
};

}  // namespace render
