/*
 * Bakes the models below an object into one CombinedMesh on that object. Models are collected
 * first, their parts are placed in the root's space and grouped by material, the mesh is
 * installed, and only then are the sources switched off. The result is a copy, so moving a source
 * afterwards does not move its baked part. MeshCombiner exposes this to scenes and stops after the
 * first success.
 */
#include "engine/mesh_combiner.h"

#include <algorithm>

#include "engine/model.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/rig.h"
#include "engine/transform.h"

namespace eng {
namespace {

Color times(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

bool sameMaterial(const Material& a, const Material& b) {
  // Colour is not compared because each part carries its own, so differently tinted models can
  // share a sub-mesh.
  return a.texture == b.texture && a.textureScale == b.textureScale && a.textureOffset == b.textureOffset;
}

void collect(GameObject& o, std::vector<Model*>& out) {
  for (GameObject* c : o.children()) {
    // An inactive child hides its whole subtree. The root's own models are not collected, as the
    // walk starts at its children.
    if (!c->activeInHierarchy()) continue;
    for (Model* m : c->getComponents<Model>())
      if (combinableModel(*m)) out.push_back(m);
    collect(*c, out);
  }
}

}  // namespace

bool combinableModel(const Model& m) {
  if (!m.enabled() || !m.gameObject().activeInHierarchy()) return false;
  // Baking fixes each part in place, so an object with a Rig is left out.
  if (m.shapes().empty() || m.gameObject().getComponent<Rig>()) return false;
  // One translucent shape rules out the whole model. Shape and tint alpha multiply, so an opaque
  // shape under a tint of 0.5 fails the 0.99 limit.
  for (const ModelPrimitive& p : m.shapes())
    if (p.color.a * m.tint.a < 0.99f) return false;
  return true;
}

MeshCombineResult combineChildMeshes(GameObject& root, const MeshCombineSettings& settings) {
  MeshCombineResult result;
  collect(root, result.combined);
  // With nothing to combine, a CombinedMesh already on the root is left as it was and result.mesh
  // stays unset.
  if (result.combined.empty()) return result;

  // Everything is placed in root's space: a model's world matrix seen from root.
  const glm::mat4 toRoot = glm::inverse(root.transform().worldMatrix());
  std::vector<CombinedMesh::SubMesh> subMeshes;
  std::vector<CombinedMesh::Shadow> shadows;
  for (Model* m : result.combined) {
    const glm::mat4 local = toRoot * m->transform().worldMatrix();
    CombinedMesh::SubMesh* target = nullptr;
    if (!settings.multiMaterial) {
      // In single-material mode the first model's material is used for all parts, whatever the
      // others had.
      if (subMeshes.empty()) subMeshes.push_back({m->material, {}});
      target = &subMeshes.front();
    } else {
      auto it = std::find_if(subMeshes.begin(), subMeshes.end(),
                             [&](const CombinedMesh::SubMesh& s) { return sameMaterial(s.material, m->material); });
      if (it == subMeshes.end()) {
        subMeshes.push_back({m->material, {}});
        // push_back may move the vector's storage, so the iterator is taken again. For the same
        // reason target is looked up afresh for each model.
        it = subMeshes.end() - 1;
      }
      target = &*it;
    }
    // The fourth column of the matrix is the model's own position in root's space, stored with
    // each of its parts.
    const glm::vec3 origin(local[3]);
    for (const ModelPrimitive& p : m->shapes())
      target->parts.push_back({p.shape, local * p.localMatrix(), times(p.color, m->tint), origin});
    if (m->castShadow) {
      // The disc the model cast on its own, kept in root's space.
      const Bounds b = m->worldBounds();
      // A set radius wins; otherwise it is half the larger horizontal side, so bounds of 4 by 2
      // give 2.
      const float radius = m->shadowRadius > 0.f ? m->shadowRadius : std::max(b.size().x, b.size().z) * 0.5f;
      if (radius > 0.f) shadows.push_back({glm::vec3(toRoot * glm::vec4(b.center(), 1.f)), radius});
    }
  }

  CombinedMesh* mesh = root.getComponent<CombinedMesh>();
  // An existing mesh is reused and its contents replaced, so the root does not gather several.
  if (!mesh) mesh = root.addComponent<CombinedMesh>();
  mesh->setSubMeshes(std::move(subMeshes), std::move(shadows));
  result.mesh = mesh;

  for (Model* m : result.combined) {
    if (settings.disableChildRenderers) m->setEnabled(false);
  }
  if (settings.deactivateChildren) {
    // Switched off after every renderer was handled: switching an object
    // off first would hide models further down from the loop above.
    for (Model* m : result.combined)
      if (&m->gameObject() != &root) m->gameObject().setActive(false);
  }
  return result;
}

int MeshCombiner::combineMeshes() {
  if (combined_) return 0;
  MeshCombineSettings s;
  s.multiMaterial = createMultiMaterialMesh;
  s.deactivateChildren = deactivateCombinedChildren;
  s.disableChildRenderers = deactivateCombinedChildrenMeshRenderers;
  const MeshCombineResult r = combineChildMeshes(gameObject(), s);
  // Stays false when nothing was found, so a later call can try again; after a success, further
  // calls return 0.
  combined_ = r.mesh != nullptr;
  return static_cast<int>(r.combined.size());
}

ISLE_COMPONENT(MeshCombiner, Component) {
  t.field("createMultiMaterialMesh", &MeshCombiner::createMultiMaterialMesh);
  t.field("deactivateCombinedChildren", &MeshCombiner::deactivateCombinedChildren);
  t.field("deactivateCombinedChildrenMeshRenderers", &MeshCombiner::deactivateCombinedChildrenMeshRenderers);
  // The wrapper drops the returned count.
  t.opWith("combineMeshes", ArgKind::None, [](MeshCombiner& m, const ArgValue&) { m.combineMeshes(); });
}

}  // namespace eng
