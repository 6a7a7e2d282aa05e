#pragma once
// Height-field terrain: a regular grid of heights with a ground layer per
// cell. The renderer draws it, the physics collider is built from the same
// grid, and game code samples it (ground height under a point).
//
// Coordinates: sample (x, z) sits at local (x * cellSize, heights[z * samplesX + x],
// z * cellSize) relative to the terrain object's world position, which is the
// corner of sample (0, 0); the grid extends along +x and +z. Terrains are not
// rotated or scaled: the object's rotation and scale are ignored.
//
// Each cell is split into two triangles along the diagonal from sample
// (x + 1, z) to sample (x, z + 1); heightAt() interpolates on those triangles,
// so it returns exactly the surface the collider and the renderer use.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/resources.h"

namespace eng {

enum class TerrainLayer : std::uint8_t { Sand = 0, Grass = 1, Rock = 2 };

// The grid itself; plain data, cheap to copy for tests.
struct TerrainData {
  int samplesX = 0;  // samples along x (cells + 1), at least 2 when valid
  int samplesZ = 0;  // samples along z
  float cellSize = 1.f;
  std::vector<float> heights;        // samplesX * samplesZ, row by row along +z
  std::vector<TerrainLayer> layers;  // (samplesX - 1) * (samplesZ - 1) cells, same order
  // Moves on with every change of heights or layers, so a collider or a
  // drawn mesh built from an older revision knows to rebuild.
  std::uint32_t revision = 0;

  bool valid() const;
  int cellsX() const { return samplesX > 1 ? samplesX - 1 : 0; }
  int cellsZ() const { return samplesZ > 1 ? samplesZ - 1 : 0; }
  float width() const { return static_cast<float>(cellsX()) * cellSize; }  // along x
  float depth() const { return static_cast<float>(cellsZ()) * cellSize; }  // along z
  // Sample height; indices are clamped to the grid.
  float sample(int x, int z) const;
  void setSample(int x, int z, float h);
  // Local-space queries (metres from the corner of sample (0, 0)); points
  // outside the grid read the nearest edge.
  float heightAt(float localX, float localZ) const;
  glm::vec3 normalAt(float localX, float localZ) const;
  TerrainLayer layerAt(float localX, float localZ) const;
  TerrainLayer cellLayer(int cx, int cz) const;
  bool containsLocal(float localX, float localZ) const;
  float minHeight() const;
  float maxHeight() const;
};

// Rules that give each cell its layer from its height and steepness: sand at
// or below sandHeight, rock at or above rockHeight or steeper than rockSlope
// degrees, grass otherwise.
struct TerrainLayerRules {
  float sandHeight = 1.2f;
  float rockHeight = 9.f;
  float rockSlope = 38.f;
};
// Assigns every cell's layer from the rules (heights must be valid).
void assignLayers(TerrainData& data, const TerrainLayerRules& rules);

// A raised (or, with a negative height, sunk) round area added to the base.
struct TerrainHill {
  glm::vec2 center{0.f};  // local x, z
  float radius = 10.f;
  float height = 5.f;
  float plateau = 0.f;  // fraction of the radius at full height, 0..1
};

// A round area levelled to a height (village ground, paths), blended into
// what lies around it over `blend` metres.
struct TerrainFlat {
  glm::vec2 center{0.f};
  float radius = 5.f;
  float height = 1.f;
  float blend = 4.f;
};

// Authored parameters a terrain is generated from: a base height, hills and
// basins added to it, value noise, then levelled areas, then the layers.
// Generation depends only on these values (the seed included).
struct TerrainShape {
  int samplesX = 65;
  int samplesZ = 65;
  float cellSize = 2.f;
  float baseHeight = 0.f;
  std::vector<TerrainHill> hills;
  std::vector<TerrainFlat> flats;
  float noiseAmplitude = 0.f;  // metres, peak to centre
  float noiseScale = 12.f;     // metres per noise cell
  std::uint32_t seed = 1;
  TerrainLayerRules layers;
};
// Builds the grid; a shape with fewer than 2 samples per side or a cell size
// <= 0 gives an invalid (empty) grid.
TerrainData generateTerrain(const TerrainShape& shape);

// A terrain stored as data: either explicit heights (and optionally layers;
// when absent they come from `rules`) or a shape to generate.
class TerrainAsset : public Asset {
 public:
  int samplesX = 0;
  int samplesZ = 0;
  float cellSize = 1.f;
  std::vector<float> heights;
  std::vector<int> layers;
  TerrainLayerRules rules;
  TerrainShape shape;  // used when heights is empty

  // The grid described by this asset; invalid (with a logged error naming
  // the asset) when the heights or layers do not fit the sample counts.
  TerrainData build() const;
};

// The terrain of a scene: its grid comes from `asset` when set, else from
// the inline `shape`. The grid is built on first use (any accessor), so a
// collider on the same object may read it from its own Awake. Changing
// `asset` or `shape` after that takes effect on rebuild().
class Terrain : public Component {
 public:
  TerrainAsset* asset = nullptr;
  TerrainShape shape;

  const TerrainData& data() const;
  // Replaces the grid (editing tools, tests); bumps the revision.
  void setData(TerrainData d);
  // Rebuilds from asset or shape, e.g. after changing the shape at run time.
  void rebuild();

  // World-space queries; points outside the grid read the nearest edge.
  float sampleHeight(const glm::vec3& worldPos) const;
  glm::vec3 sampleNormal(const glm::vec3& worldPos) const;
  TerrainLayer layerAt(const glm::vec3& worldPos) const;
  bool contains(const glm::vec3& worldPos) const;  // inside the grid in x and z
  glm::vec3 origin() const;                        // world position of sample (0, 0)

 private:
  mutable TerrainData data_;
  mutable bool built_ = false;
  mutable std::uint32_t nextRevision_ = 1;
};

}  // namespace eng
