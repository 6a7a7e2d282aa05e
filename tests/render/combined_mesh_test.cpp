// Merged static meshes: the baked vertex buffer (counts, placement, normals)
// and, off screen, the same picture drawn with one call instead of one
// instance per shape. The window part skips when the machine has no GL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/mesh_combiner.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "render/front_end.h"
#include "render/mesh_bake.h"
#include "testing/harness.h"
#include "window_test_support.h"

namespace {

// A fence of twelve posts with pointed tops and two rails each way, standing
// turned on a plain ground, under a camera looking down at it.
std::string fenceScene() {
  std::string posts;
  for (int i = 0; i < 12; ++i) {
    const float x = static_cast<float>(i) - 5.5f;
    posts += R"({"name": "Post)" + std::to_string(i) + R"(", "position": [)" + std::to_string(x) +
             R"(, 0, 0], "components": [{"type": "Model", "castShadow": false, "primitives": [
      {"shape": "cylinder", "position": [0, 0.6, 0], "scale": [0.25, 1.2, 0.25], "color": "#8b5a2b"},
      {"shape": "cone", "position": [0, 1.35, 0], "scale": [0.3, 0.3, 0.3], "color": "#6b4020"}]}]},)";
  }
  return R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 9, 9], "rotation": [40, 180, 0],
     "components": [{"type": "Camera"}]},
    {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "shadows": 0, "ambientIntensity": 1.5}]},
    {"name": "Ground", "position": [0, -0.05, 0], "components": [{"type": "Model", "castShadow": false,
      "primitives": [{"shape": "box", "scale": [30, 0.1, 30], "color": "#4a7a30"}]}]},
    {"name": "Fence", "position": [0, 0, 1], "rotation": [0, 15, 0], "children": [)" +
         posts + R"(
      {"name": "Rails", "position": [0, 0.5, 0], "components": [{"type": "Model", "castShadow": false, "primitives": [
        {"shape": "box", "scale": [12, 0.12, 0.08], "color": "#a0703a"},
        {"shape": "box", "position": [0, 0.45, 0], "scale": [12, 0.12, 0.08], "color": "#a0703a"}]}]}]}]})";
}

TEST(CombinedMesh, BakesEveryPartIntoOneBufferInTheObjectsSpace) {
  isletest::TestWorld t;
  t.load(fenceScene());
  eng::GameObject* fence = t.find("/Fence");
  eng::MeshCombineSettings s;
  s.multiMaterial = true;
  const eng::MeshCombineResult r = eng::combineChildMeshes(*fence, s);
  ASSERT_NE(r.mesh, nullptr);
  const render::BakedMesh baked = render::bakeCombinedMesh(*r.mesh);

  const int cylinder = render::primitiveVertexCount(static_cast<int>(eng::PrimitiveKind::Cylinder));
  const int cone = render::primitiveVertexCount(static_cast<int>(eng::PrimitiveKind::Cone));
  const int box = render::primitiveVertexCount(static_cast<int>(eng::PrimitiveKind::Box));
  ASSERT_GT(cylinder, 0);
  EXPECT_EQ(box, 36);
  ASSERT_EQ(baked.ranges.size(), 1u) << "one material, one range";
  EXPECT_EQ(baked.ranges[0].first, 0);
  EXPECT_EQ(baked.ranges[0].count, 12 * (cylinder + cone) + 2 * box);
  EXPECT_EQ(baked.vertices.size(), static_cast<std::size_t>(baked.ranges[0].count));

  // Every vertex, moved by the fence's transform, lies inside the world
  // bounds of the models it came from, and its normal is a unit vector.
  const glm::mat4 toWorld = fence->transform().worldMatrix();
  eng::Bounds sources;
  for (eng::Model* m : r.combined) sources.add(m->worldBounds());
  for (const render::BakedVertex& v : baked.vertices) {
    const glm::vec3 w(toWorld * glm::vec4(v.position, 1.f));
    ASSERT_TRUE(glm::all(glm::greaterThanEqual(w, sources.min - 1e-3f)) &&
                glm::all(glm::lessThanEqual(w, sources.max + 1e-3f)));
    ASSERT_NEAR(glm::length(v.normal), 1.f, 1e-4f);
  }
  // The first post's cylinder: its vertices centre on the post's own place.
  glm::vec3 centre(0.f);
  for (int i = 0; i < cylinder; ++i) centre += baked.vertices[static_cast<std::size_t>(i)].position;
  centre /= static_cast<float>(cylinder);
  EXPECT_NEAR(centre.x, -5.5f, 1e-3f);
  EXPECT_NEAR(centre.z, 0.f, 1e-3f);
  EXPECT_NEAR(baked.vertices[0].color.r, 0x8b / 255.f, 1e-5f);
  EXPECT_NEAR(baked.vertices[0].origin.x, -5.5f, 1e-5f);
}

struct Frame {
  render::PresentStats stats;
  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
};

Frame drawOnce(render::FrontEnd& fe, isletest::TestWorld& t) {
  Frame f;
  EXPECT_TRUE(fe.pollEvents(t.world()));
  fe.captureNextFrame();
  t.step(1);
  fe.present(t.world());
  f.stats = fe.stats();
  f.pixels = fe.readPixels(f.w, f.h);
  return f;
}

TEST(CombinedMesh, DrawsTheSamePictureWithOneCall) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.load(fenceScene());
  render::FrontEnd fe(rendertest::hiddenWindow(270, 585));
  if (!fe.open(t.world()))
    SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here: " << ::testing::PrintToString(t.logTexts()));

  const Frame before = drawOnce(fe, t);
  // Posts, tops and rails in view, and the ground (the ends of the fence
  // lie beyond the edges of the narrow view).
  EXPECT_GT(before.stats.modelInstances, 12);
  EXPECT_EQ(before.stats.combinedMeshes, 0);

  const eng::MeshCombineResult r = eng::combineChildMeshes(*t.find("/Fence"), {});
  ASSERT_EQ(r.combined.size(), 13u);
  const Frame after = drawOnce(fe, t);
  EXPECT_EQ(after.stats.modelInstances, 1) << "only the ground is still drawn by instances";
  EXPECT_EQ(after.stats.combinedMeshes, 1);
  EXPECT_GT(after.stats.combinedVertices, 0);
  // Before: one instanced call per shape kind (box, cylinder, cone). After:
  // the ground's box and one call for the whole fence.
  EXPECT_EQ(before.stats.drawCalls - after.stats.drawCalls, 1);

  // The same fence on screen: next to no pixel changes.
  ASSERT_EQ(before.pixels.size(), after.pixels.size());
  int differing = 0, fencePixels = 0;
  for (std::size_t i = 0; i + 3 < before.pixels.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(before.pixels[i + c] - after.pixels[i + c]));
    if (d > 8) ++differing;
    // Wood: more red than green, unlike the grass and the sky.
    if (before.pixels[i] > before.pixels[i + 1] + 20) ++fencePixels;
  }
  EXPECT_GT(fencePixels, 500) << "the fence is on screen";
  EXPECT_LT(differing, fencePixels / 50) << "merging changed the picture";

  // Taking the merged mesh away leaves nothing of the fence.
  t.find("/Fence")->getComponent<eng::CombinedMesh>()->setEnabled(false);
  const Frame gone = drawOnce(fe, t);
  EXPECT_EQ(gone.stats.combinedMeshes, 0);
  int woodLeft = 0;
  for (std::size_t i = 0; i + 3 < gone.pixels.size(); i += 4)
    if (gone.pixels[i] > gone.pixels[i + 1] + 20) ++woodLeft;
  EXPECT_LT(woodLeft, fencePixels / 20);
}

}  // namespace
