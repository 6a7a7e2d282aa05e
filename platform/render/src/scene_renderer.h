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
class CombinedMesh;
class Light;
class World;
}  // namespace eng

namespace render {

struct Frustum;

// The passes of a frame, for timing them one by one.
enum class ScenePass { Clear, ShadowMap, Terrain, Models, Shadows, Water, Translucent, Particles, Silhouettes, Count };
const char* scenePassName(ScenePass pass);

struct SceneStats {
  int drawCalls = 0;
  int modelInstances = 0;  // primitives drawn
  int culled = 0;          // primitives outside the view
  int shadows = 0;         // blob shadows
  int shadowCasters = 0;   // primitives drawn into the sun's shadow map
  int particles = 0;
  int terrainTriangles = 0;
  int pointLights = 0;  // lighting this frame
  // Milliseconds each pass took to finish, when pass timing is on (else 0).
  double passMs[static_cast<int>(ScenePass::Count)]{};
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
  // Waits for the GPU after every pass and records how long each took.
  // The waits cost speed: for profiling only.
  void setPassTiming(bool on) { passTiming_ = on; }

 private:
  struct Mesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLsizei count = 0;
  };
  // A terrain's grid points and its triangles' indices, chunk by chunk;
  // mesh.count is the number of indices.
  struct TerrainMesh {
    struct Chunk {
      GLsizei first = 0;  // index of its first index
      GLsizei count = 0;
      glm::vec3 min{0.f}, max{0.f};  // local to the terrain
    };
    Mesh mesh;
    GLuint indexBuffer = 0;
    std::vector<Chunk> chunks;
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
  FrameLights gatherLights(eng::World& world, const CameraView& cam, const Frustum& frustum) const;
  void setLitUniforms(const FrameLights& lights, const CameraView& cam, const glm::mat4& viewProj, const glm::vec3& fog,
                      float seconds, const glm::mat4& shadowMatrix);
  // The sun's view and projection of the shadow map for this camera.
  glm::mat4 fitShadowMap(const CameraView& cam, const glm::vec3& sunDir, float aspect) const;
  void drawShadowMap(const glm::mat4& lightViewProj);
  void drawTerrains(eng::World& world, const Frustum& frustum);
  // shadowMap: the sun's frustum when the frame has a shadow map, else null.
  void collectModels(eng::World& world, const Frustum& frustum, const Frustum* shadowMap, const FrameLights& lights,
                     const glm::vec3& eye);
  void drawModels(const glm::vec3& eye);
  // Combined meshes: one buffer each, built again when the mesh changes;
  // without a shadow map their shadow discs join the frame's blobs.
  void collectCombined(eng::World& world, const Frustum& frustum, const Frustum* shadowMap, const FrameLights& lights);
  void drawCombined();
  void drawBlobShadows(const glm::mat4& viewProj);
  void drawWater(eng::World& world);
  void drawTranslucent();
  void drawSilhouettes();
  void drawParticles(eng::World& world, const CameraView& cam, const Frustum& frustum, const glm::mat4& viewProj);
  void drawInstances(int kind, const std::vector<Instance>& list);
  // With pass timing on: finishes the pass and books the time since the last mark.
  void endPass(ScenePass pass);

  // Lit programs by [per-pixel point lights][the sun's shadow map]; points_:
  // whether this frame has any point light (for the translucent shapes, few
  // and small); shadowed_: whether it has a shadow map.
  GLuint lit_[2][2]{}, litPattern_[2][2]{}, terrain_[2]{};
  GLuint water_ = 0, flat_ = 0, depth_ = 0, shadow_ = 0, particle_ = 0;
  int points_ = 0;
  int shadowed_ = 0;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  Mesh prims_[6];  // the five primitive kinds, then the water quad
  GLuint instanceVbo_ = 0;
  GLuint quadVao_ = 0, quadInstanceVbo_ = 0;  // shadows and particles (corners from gl_VertexID)
  std::map<std::uint64_t, TerrainMesh> terrains_;
  // Opaque primitives by [within a point light's reach][with a procedural
  // texture][kind]: each list is one draw with the program it needs.
  std::vector<Instance> opaque_[2][2][5];
  std::vector<Instance> water_list_;
  std::map<std::uint64_t, CombinedGpu> combined_;
  // A combined mesh of this frame: in view, casting into the shadow map, or both.
  struct CombinedDraw {
    CombinedGpu* gpu = nullptr;
    const eng::CombinedMesh* mesh = nullptr;
    glm::mat4 world{1.f};
    int lit = 0;  // within a point light's reach
    bool inView = false;
    bool castShadow = false;
  };
  std::vector<CombinedDraw> combinedDraws_;
  std::vector<Instance> casters_[5];      // opaque primitives in the shadow map's reach, per kind
  std::vector<Instance> silhouettes_[5];  // the player's primitives, per kind
  std::vector<Instance> translucent_[5];  // primitives with alpha below 1, per kind
  std::vector<Billboard> blobs_;
  std::vector<Billboard> sprites_;
  std::vector<GLsizei> chunkCounts_;  // the terrain chunks of one draw
  std::vector<const void*> chunkOffsets_;
  std::uint64_t frame_ = 0;
  SceneStats stats_;
  bool passTiming_ = false;
  double passStart_ = 0.0;
};

}  // namespace render
