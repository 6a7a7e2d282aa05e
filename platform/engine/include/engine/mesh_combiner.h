#pragma once
// The mesh-combining facility: bakes the static models below an object into
// one CombinedMesh on the object (see engine/model.h), so the front end
// draws them with one call per material instead of one instance per shape.
//
// A model takes part when it is enabled, on an active descendant (the
// object's own models are left alone), has shapes, is not posed by a rig
// and is wholly opaque (a see-through shape must blend over the scene, and
// a character's parts move). Shapes keep their colour times the model's
// tint and are placed in the object's space, so the merged mesh follows the
// object wherever it stands.
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"

namespace eng {

class CombinedMesh;
class GameObject;
class Model;

struct MeshCombineSettings {
  // One sub-mesh (one draw) per distinct material of the merged models;
  // otherwise every shape is drawn with the first model's material.
  bool multiMaterial = false;
  // Switch the merged models' objects off (only for objects that carry
  // nothing but their looks).
  bool deactivateChildren = false;
  // Switch the merged models off, so their shapes are not drawn twice.
  bool disableChildRenderers = true;
};

struct MeshCombineResult {
  // The models merged, in hierarchy order.
  std::vector<Model*> combined;
  // The mesh on the object; none when no model qualified (then nothing
  // changed).
  CombinedMesh* mesh = nullptr;
};

// Whether the combiner would merge this model.
bool combinableModel(const Model& m);
// Merges the qualifying models below root into root's CombinedMesh (added,
// or replaced when one is there).
MeshCombineResult combineChildMeshes(GameObject& root, const MeshCombineSettings& settings);

// The facility as a component: combineMeshes() merges once; asking again
// does nothing until the merged models are restored.
class MeshCombiner : public Component {
 public:
  bool createMultiMaterialMesh = false;
  bool deactivateCombinedChildren = false;
  bool deactivateCombinedChildrenMeshRenderers = true;

  // The number of models merged by this call (0 when already combined).
  int combineMeshes();
  bool combined() const { return combined_; }

 private:
  bool combined_ = false;
};

}  // namespace eng
