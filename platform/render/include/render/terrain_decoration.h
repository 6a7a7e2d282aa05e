#pragma once
// The ground's small decoration: grass tufts and flowers on grass, pebbles
// on sand and rock, a few triangles each, scattered per terrain cell the
// same way every time (the cell's coordinates seed it). Pure data, no
// graphics API: the scene renderer bakes the triangles into the terrain's
// chunks, tests read them.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/model.h"
#include "engine/terrain.h"

namespace render {

// A hash of a lattice point, in 0..1; and smooth value noise over the
// lattice in about 0..1, for variation that shows no grid (ground colours,
// patches of grass).
float latticeHash(int x, int z);
float valueNoise(float x, float z);

// A vertex of the ground or of its decoration, in the terrain's local space.
struct GroundVertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec4 color;
};

// Where nothing grows, on a half-metre grid over the terrain (local
// coordinates): under water and under what stands on the ground.
class DecorationMask {
 public:
  static constexpr float kStep = 0.5f;
  explicit DecorationMask(const eng::TerrainData& d);
  // A water surface's rectangle at `level`: the ground below it (and 10 cm
  // above) stays bare.
  void addWater(glm::vec2 min, glm::vec2 max, float level);
  // A box that reaches down to the ground (within a metre) covers it, with
  // a margin so no blade pokes through a wall.
  void addSolid(const eng::Bounds& local);
  bool blocked(float x, float z) const;

 private:
  template <typename Test>
  void mark(float x0, float z0, float x1, float z1, Test test);

  const eng::TerrainData& d_;
  int nx_ = 0, nz_ = 0;
  std::vector<std::uint8_t> blocked_;
};

struct DecorationCounts {
  int tufts = 0;
  int flowers = 0;
  int pebbles = 0;
};

// Appends cell (cx, cz)'s decoration to `out` as a triangle list: nothing
// on steep faces, on the wet sand at the sea line (below 0.35 m) or where
// the mask blocks it. Adds what it placed to `counts` when given.
void decorateCell(const eng::TerrainData& d, const DecorationMask& mask, int cx, int cz, std::vector<GroundVertex>& out,
                  DecorationCounts* counts = nullptr);

}  // namespace render
