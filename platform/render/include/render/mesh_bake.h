#pragma once
// The vertex buffer of a combined mesh (engine/model.h's CombinedMesh): every
// part's unit mesh through its matrix, in the mesh object's space, with the
// part's colour on each vertex. Sub-meshes follow one another; each is one
// range of the buffer and one draw. Pure data, no graphics API: the scene
// renderer uploads it, tests read it.
#include <vector>

#include <glm/glm.hpp>

namespace eng {
class CombinedMesh;
}

namespace render {

struct BakedVertex {
  glm::vec3 position;
  glm::vec3 normal;  // unit length
  glm::vec4 color;
  glm::vec3 origin;  // where the part's model stood: its texture's origin
};

struct BakedRange {
  int first = 0;
  int count = 0;
};

struct BakedMesh {
  std::vector<BakedVertex> vertices;
  std::vector<BakedRange> ranges;  // one per sub-mesh, in order
};

BakedMesh bakeCombinedMesh(const eng::CombinedMesh& mesh);
// Vertices of one primitive kind's unit mesh.
int primitiveVertexCount(int kind);

}  // namespace render
