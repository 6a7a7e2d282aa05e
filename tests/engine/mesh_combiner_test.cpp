// The mesh combiner: which models below an object merge, where their shapes
// land in the object's space, how materials split into sub-meshes, and what
// becomes of the merged models.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/mesh_combiner.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "testing/harness.h"

namespace {

// A fence standing turned and moved: two posts of plain wood, a rail with
// planks, a lantern glass that is see-through, a rigged scarecrow and a post
// that is switched off.
const char* kFence = R"({"objects": [
  {"name": "Fence", "position": [10, 2, -4], "rotation": [0, 90, 0], "scale": [2, 2, 2], "children": [
    {"name": "PostA", "position": [1, 0, 0], "components": [{"type": "Model", "tint": "#808080ff",
      "primitives": [{"shape": "cylinder", "position": [0, 0.5, 0], "scale": [0.2, 1, 0.2], "color": "#ff0000"}]}]},
    {"name": "PostB", "position": [-1, 0, 0], "components": [{"type": "Model", "shadowRadius": 0.3,
      "primitives": [{"shape": "cylinder", "position": [0, 0.5, 0], "scale": [0.2, 1, 0.2]}]}]},
    {"name": "Rail", "position": [0, 0.8, 0], "components": [{"type": "Model", "material": {"texture": "planks"},
      "primitives": [{"shape": "box", "scale": [2, 0.1, 0.1]}, {"shape": "box", "position": [0, -0.3, 0], "scale": [2, 0.1, 0.1]}]}],
     "children": [{"name": "Nail", "components": [{"type": "Model", "primitives": [{"shape": "sphere", "scale": [0.05, 0.05, 0.05]}]}]}]},
    {"name": "Glass", "components": [{"type": "Model", "primitives": [{"shape": "sphere", "color": "#ffffff80"}]}]},
    {"name": "Scarecrow", "components": [{"type": "Model", "primitives": [{"shape": "box", "part": "tool"}]},
      {"type": "Rig", "parts": [{"name": "tool", "pivot": [0, 1, 0]}]}]},
    {"name": "Spare", "active": false, "components": [{"type": "Model", "primitives": [{"shape": "box"}]}]}]}]})";

eng::Model* model(isletest::TestWorld& t, const char* path) { return t.find(path)->getComponent<eng::Model>(); }

TEST(MeshCombiner, MergesTheOpaqueStaticModelsInTheObjectsSpace) {
  isletest::TestWorld t;
  t.load(kFence);
  eng::GameObject* fence = t.find("/Fence");
  const glm::vec3 postTopWorld =
      glm::vec3(model(t, "/Fence/PostA")->transform().worldMatrix() *
                model(t, "/Fence/PostA")->shapes()[0].localMatrix() * glm::vec4(0, 0.5f, 0, 1));
  const eng::Bounds before = eng::modelBoundsInChildren(*fence);

  const eng::MeshCombineResult r = eng::combineChildMeshes(*fence, {});
  ASSERT_NE(r.mesh, nullptr);
  std::vector<std::string> names;
  for (eng::Model* m : r.combined) names.push_back(m->gameObject().name);
  EXPECT_THAT(names, ::testing::ElementsAre("PostA", "PostB", "Rail", "Nail"))
      << "see-through, rigged and switched-off models stay as they are";
  ASSERT_EQ(r.mesh->subMeshes().size(), 1u);
  const auto& parts = r.mesh->subMeshes()[0].parts;
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(r.mesh->subMeshes()[0].material.texture, "") << "one material: the first model's";

  // Drawn with the fence's own transform, a part lands where it stood.
  const glm::vec3 got = glm::vec3(fence->transform().worldMatrix() * parts[0].local * glm::vec4(0, 0.5f, 0, 1));
  EXPECT_NEAR(glm::distance(got, postTopWorld), 0.f, 1e-4f);
  EXPECT_NEAR(parts[0].color.r, 128.f / 255.f, 1e-5f) << "colour times tint";
  EXPECT_NEAR(parts[0].color.g, 0.f, 1e-5f);
  EXPECT_NEAR(glm::distance(parts[0].origin, glm::vec3(1, 0, 0)), 0.f, 1e-5f);
  EXPECT_NEAR(glm::distance(parts[4].origin, glm::vec3(0, 0.8f, 0)), 0.f, 1e-5f) << "the nail's model origin";

  // The merged models stop drawing; the merged mesh takes their place in bounds.
  for (const char* p : {"/Fence/PostA", "/Fence/PostB", "/Fence/Rail", "/Fence/Rail/Nail"})
    EXPECT_FALSE(model(t, p)->enabled()) << p;
  EXPECT_TRUE(model(t, "/Fence/Glass")->enabled());
  EXPECT_TRUE(t.find("/Fence/PostA")->activeSelf());
  const eng::Bounds after = eng::modelBoundsInChildren(*fence);
  EXPECT_NEAR(glm::distance(before.min, after.min), 0.f, 1e-3f);
  EXPECT_NEAR(glm::distance(before.max, after.max), 0.f, 1e-3f);

  // Shadow discs: one per merged model that casts one, PostB with its own radius.
  ASSERT_EQ(r.mesh->shadows().size(), 4u);
  EXPECT_FLOAT_EQ(r.mesh->shadows()[1].radius, 0.3f);
}

TEST(MeshCombiner, SettingsSplitMaterialsAndSwitchTheMergedObjectsOff) {
  isletest::TestWorld t;
  t.load(kFence);
  eng::GameObject* fence = t.find("/Fence");
  auto* combiner = fence->addComponent<eng::MeshCombiner>();
  combiner->createMultiMaterialMesh = true;
  combiner->deactivateCombinedChildren = true;
  combiner->deactivateCombinedChildrenMeshRenderers = false;
  EXPECT_EQ(combiner->combineMeshes(), 4);
  EXPECT_EQ(combiner->combineMeshes(), 0) << "merges once";

  const auto* mesh = fence->getComponent<eng::CombinedMesh>();
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->subMeshes().size(), 2u);
  EXPECT_EQ(mesh->subMeshes()[0].material.texture, "");
  EXPECT_EQ(mesh->subMeshes()[0].parts.size(), 3u) << "both posts and the nail";
  EXPECT_EQ(mesh->subMeshes()[1].material.texture, "planks");
  EXPECT_EQ(mesh->subMeshes()[1].parts.size(), 2u);
  EXPECT_EQ(mesh->partCount(), 5u);

  EXPECT_FALSE(t.find("/Fence/PostA") && t.find("/Fence/PostA")->activeSelf());
  EXPECT_EQ(t.world().findIncludingInactive("Rail")->activeSelf(), false);
  EXPECT_TRUE(model(t, "/Fence/Glass")->enabled());
}

TEST(MeshCombiner, NothingToMergeChangesNothing) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Empty", "components": [{"type": "Model", "primitives": [{"shape": "box"}]}],
    "children": [{"name": "Ghost", "components": [{"type": "Model", "primitives": [{"shape": "box", "color": "#ffffff40"}]}]}]}]})");
  eng::GameObject* root = t.find("/Empty");
  const eng::MeshCombineResult r = eng::combineChildMeshes(*root, {});
  EXPECT_EQ(r.mesh, nullptr);
  EXPECT_TRUE(r.combined.empty());
  EXPECT_EQ(root->getComponent<eng::CombinedMesh>(), nullptr);
  EXPECT_TRUE(root->getComponent<eng::Model>()->enabled()) << "the object's own model is not a child's";
}

}  // namespace
