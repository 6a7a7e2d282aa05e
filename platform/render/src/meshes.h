#pragma once
// Unit meshes of the model primitives (see engine/model.h for their sizes),
// as plain triangle lists; built once and uploaded by the scene renderer.
#include <vector>

#include <glm/glm.hpp>

#include "engine/model.h"

namespace render {

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;
};

// Counter-clockwise triangles seen from outside.
std::vector<MeshVertex> primitiveMesh(eng::PrimitiveKind kind);

}  // namespace render
