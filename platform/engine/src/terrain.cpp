/*
 * Builds height grids for terrain and answers height, normal and layer queries on them. Grid data
 * comes either from a procedural shape or from explicit samples in an asset. Both routes end in
 * one layer per cell, given by the asset or derived from height and slope. The component builds
 * its grid on the first query, keeps it until a rebuild or a direct replacement, and turns world
 * points into grid-local ones by subtracting its position. Revision numbers mark changes to the
 * data.
 */
#include "engine/terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace eng {

// ---- the grid -----------------------------------------------------------------
bool TerrainData::valid() const {
  // The point queries below rely on this check before they divide by cellSize or index a cell.
  // Heights are stored per grid corner and layers per cell, so the two arrays have different
  // lengths.
  return samplesX >= 2 && samplesZ >= 2 && cellSize > 0.f &&
         heights.size() == static_cast<std::size_t>(samplesX) * static_cast<std::size_t>(samplesZ) &&
         layers.size() == static_cast<std::size_t>(cellsX()) * static_cast<std::size_t>(cellsZ());
}

// Rows run along x, so with samplesX = 5 the sample (2, 3) sits at index 3 * 5 + 2 = 17.
// Coordinates off the grid read the nearest border sample.
float TerrainData::sample(int x, int z) const {
  if (heights.empty()) return 0.f;
  x = std::clamp(x, 0, samplesX - 1);
  z = std::clamp(z, 0, samplesZ - 1);
  return heights[static_cast<std::size_t>(z) * samplesX + x];
}

// Unlike sample(), a point off the grid is ignored here, not clamped, so a stray write can't alter
// the border. Layers stay as they were; call assignLayers() if they should follow the new height.
void TerrainData::setSample(int x, int z, float h) {
  if (x < 0 || z < 0 || x >= samplesX || z >= samplesZ) return;
  heights[static_cast<std::size_t>(z) * samplesX + x] = h;
  ++revision;
}

namespace {
// Cell indices and the position inside the cell (0..1 each) of a local point,
// clamped to the grid.
struct CellPos {
  int cx, cz;
  float fx, fz;
};

CellPos locate(const TerrainData& d, float localX, float localZ) {
  // Needs valid data. With cellSize 2, localX = 5 gives gx = 2.5, which is cell 2 at fraction 0.5.
  float gx = std::clamp(localX / d.cellSize, 0.f, static_cast<float>(d.cellsX()));
  float gz = std::clamp(localZ / d.cellSize, 0.f, static_cast<float>(d.cellsZ()));
  // On the far edge gx equals cellsX(), one past the last cell. The min pulls it back, so with 4
  // cells gx = 4 becomes cell 3 with fraction 1.
  int cx = std::min(static_cast<int>(gx), d.cellsX() - 1);
  int cz = std::min(static_cast<int>(gz), d.cellsZ() - 1);
  return {cx, cz, gx - static_cast<float>(cx), gz - static_cast<float>(cz)};
}
}  // namespace

float TerrainData::heightAt(float localX, float localZ) const {
  if (!valid()) return 0.f;
  CellPos p = locate(*this, localX, localZ);
  float h00 = sample(p.cx, p.cz), h10 = sample(p.cx + 1, p.cz);
  float h01 = sample(p.cx, p.cz + 1), h11 = sample(p.cx + 1, p.cz + 1);
  // Triangles (x,z)-(x+1,z)-(x,z+1) and (x+1,z)-(x,z+1)-(x+1,z+1).
  if (p.fx + p.fz <= 1.f) return h00 + p.fx * (h10 - h00) + p.fz * (h01 - h00);
  // The second triangle is measured back from its own corner h11. With h11 = 4 and the other
  // corners 0, the point (0.75, 0.75) gives 4 - 1 - 1 = 2. On the diagonal both formulas reduce to
  // a blend of h10 and h01, so the surface has no step there.
  return h11 + (1.f - p.fx) * (h01 - h11) + (1.f - p.fz) * (h10 - h11);
}

glm::vec3 TerrainData::normalAt(float localX, float localZ) const {
  if (!valid()) return {0.f, 1.f, 0.f};
  CellPos p = locate(*this, localX, localZ);
  float h00 = sample(p.cx, p.cz), h10 = sample(p.cx + 1, p.cz);
  float h01 = sample(p.cx, p.cz + 1), h11 = sample(p.cx + 1, p.cz + 1);
  float dhdx, dhdz;
  // Must split the cell as heightAt() does, or normals would not match the surface. The slope is
  // constant within a triangle, so the normal changes abruptly at triangle edges.
  if (p.fx + p.fz <= 1.f) {
    dhdx = h10 - h00;
    dhdz = h01 - h00;
  } else {
    dhdx = h11 - h01;
    dhdz = h11 - h10;
  }
  // The differences are per cell, not per unit of length. Using cellSize as y scales the whole
  // vector instead of dividing both slopes: a rise of 2 over a cell of 2 gives (-2, 2, 0), a 45
  // degree tilt.
  return glm::normalize(glm::vec3(-dhdx, cellSize, -dhdz));
}

TerrainLayer TerrainData::cellLayer(int cx, int cz) const {
  if (layers.empty()) return TerrainLayer::Grass;
  cx = std::clamp(cx, 0, cellsX() - 1);
  cz = std::clamp(cz, 0, cellsZ() - 1);
  return layers[static_cast<std::size_t>(cz) * cellsX() + cx];
}

TerrainLayer TerrainData::layerAt(float localX, float localZ) const {
  if (!valid()) return TerrainLayer::Grass;
  CellPos p = locate(*this, localX, localZ);
  return cellLayer(p.cx, p.cz);
}

// Both borders count as inside. Callers need this to tell a real hit from a clamped one, since
// heightAt() also answers for points off the grid.
bool TerrainData::containsLocal(float localX, float localZ) const {
  return valid() && localX >= 0.f && localZ >= 0.f && localX <= width() && localZ <= depth();
}

// Scans every sample on each call; nothing is cached.
float TerrainData::minHeight() const {
  return heights.empty() ? 0.f : *std::min_element(heights.begin(), heights.end());
}
float TerrainData::maxHeight() const {
  return heights.empty() ? 0.f : *std::max_element(heights.begin(), heights.end());
}

// Needs the dimensions, cellSize and heights to be filled in already. Earlier layers are
// discarded.
void assignLayers(TerrainData& d, const TerrainLayerRules& rules) {
  d.layers.assign(static_cast<std::size_t>(d.cellsX()) * d.cellsZ(), TerrainLayer::Grass);
  for (int z = 0; z < d.cellsZ(); ++z)
    for (int x = 0; x < d.cellsX(); ++x) {
      float h00 = d.sample(x, z), h10 = d.sample(x + 1, z), h01 = d.sample(x, z + 1), h11 = d.sample(x + 1, z + 1);
      float mean = (h00 + h10 + h01 + h11) * 0.25f;
      // Averages the rise along the cell's two opposite edges. With cellSize 2 and a rise of 2
      // along both x edges, gx = (2 + 2) * 0.5 / 2 = 1, which is a slope of 45 degrees.
      float gx = ((h10 - h00) + (h11 - h01)) * 0.5f / d.cellSize;
      float gz = ((h01 - h00) + (h11 - h10)) * 0.5f / d.cellSize;
      float slope = glm::degrees(std::atan(std::sqrt(gx * gx + gz * gz)));
      TerrainLayer l = TerrainLayer::Grass;
      // Rock is tested first, so a steep cell below sandHeight still becomes rock.
      if (mean >= rules.rockHeight || slope > rules.rockSlope)
        l = TerrainLayer::Rock;
      else if (mean <= rules.sandHeight)
        l = TerrainLayer::Sand;
      d.layers[static_cast<std::size_t>(z) * d.cellsX() + x] = l;
    }
  ++d.revision;
}

// ---- generation ---------------------------------------------------------------
namespace {
// Smoothstep: flat at both ends, so blends join their surroundings without a crease. For example,
// 0.25 maps to about 0.156 and 0.5 to 0.5.
float smooth(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}

// Lattice value in -1..1, a pure function of the lattice point and seed.
float lattice(int x, int z, std::uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so negative lattice coordinates and large products
  // are fine.
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(z) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // The low 16 bits, 0..65535, are scaled to 0..2 and shifted to -1..1.
  return static_cast<float>(h & 0xffffu) / 32767.5f - 1.f;
}

float valueNoise(float x, float z, std::uint32_t seed) {
  // floor, not a plain cast, which would round negative coordinates toward zero and fold the noise
  // around the origin.
  float fx = std::floor(x), fz = std::floor(z);
  int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
  float tx = smooth(x - fx), tz = smooth(z - fz);
  float a = lattice(ix, iz, seed), b = lattice(ix + 1, iz, seed);
  float c = lattice(ix, iz + 1, seed), d = lattice(ix + 1, iz + 1, seed);
  return glm::mix(glm::mix(a, b, tx), glm::mix(c, d, tx), tz);
}

float hillWeight(const TerrainHill& h, glm::vec2 p) {
  if (h.radius <= 0.f) return 0.f;
  float d = glm::length(p - h.center) / h.radius;
  if (d >= 1.f) return 0.f;
  // Capped below 1 so the divisor 1 - plateau can't reach 0. With radius 10 and plateau 0.5, a
  // point 7.5 away has d = 0.75, halfway down the flank, and weight 0.5.
  float plateau = std::clamp(h.plateau, 0.f, 0.999f);
  if (d <= plateau) return 1.f;
  return 1.f - smooth((d - plateau) / (1.f - plateau));
}
}  // namespace

TerrainData generateTerrain(const TerrainShape& s) {
  TerrainData d;
  // The negated comparison also rejects a NaN cell size. The empty result fails valid(), which
  // TerrainAsset::build() uses to report the problem.
  if (s.samplesX < 2 || s.samplesZ < 2 || !(s.cellSize > 0.f)) return d;
  d.samplesX = s.samplesX;
  d.samplesZ = s.samplesZ;
  d.cellSize = s.cellSize;
  d.heights.resize(static_cast<std::size_t>(s.samplesX) * s.samplesZ);
  for (int z = 0; z < s.samplesZ; ++z)
    for (int x = 0; x < s.samplesX; ++x) {
      glm::vec2 p{static_cast<float>(x) * s.cellSize, static_cast<float>(z) * s.cellSize};
      float h = s.baseHeight;
      // Overlapping hills add up, and a negative height digs a hollow.
      for (const TerrainHill& hill : s.hills) h += hill.height * hillWeight(hill, p);
      if (s.noiseAmplitude != 0.f && s.noiseScale > 0.f) {
        glm::vec2 q = p / s.noiseScale;
        // The weights sum to 1, so the noise stays within the amplitude. The second layer has
        // twice the frequency and its own seed, so it doesn't repeat the first at a smaller size.
        h += s.noiseAmplitude *
             (0.67f * valueNoise(q.x, q.y, s.seed) + 0.33f * valueNoise(q.x * 2.f, q.y * 2.f, s.seed + 1u));
      }
      // Flats come last so that hills and noise can't disturb them; where two overlap, the later
      // one is applied over the earlier.
      for (const TerrainFlat& f : s.flats) {
        float dist = glm::length(p - f.center);
        // Weight 0 gives the flat's height and 1 keeps the terrain. With radius 5 and blend 4, a
        // point 7 away gets smooth(0.5) = 0.5, half of each. Without a blend the edge is a sheer
        // step.
        float w = f.blend > 0.f ? smooth((dist - f.radius) / f.blend) : (dist <= f.radius ? 0.f : 1.f);
        h = glm::mix(f.height, h, w);
      }
      d.heights[static_cast<std::size_t>(z) * s.samplesX + x] = h;
    }
  assignLayers(d, s.layers);
  return d;
}

TerrainData TerrainAsset::build() const {
  // Without explicit heights the shape decides everything, and this asset's own sample counts,
  // cell size, layers and rules are not read.
  if (heights.empty()) {
    TerrainData d = generateTerrain(shape);
    if (!d.valid()) log::error("{}: shape: needs at least 2 samples per side and a cell size above 0", path);
    return d;
  }
  auto fail = [&](const std::string& why) {
    log::error("{}: {}", path, why);
    return TerrainData{};
  };
  if (samplesX < 2 || samplesZ < 2) return fail("samplesX and samplesZ must be at least 2");
  if (!(cellSize > 0.f)) return fail("cellSize must be above 0");
  // The cast comes before the multiplication so that the product isn't computed in int.
  std::size_t want = static_cast<std::size_t>(samplesX) * samplesZ;
  if (heights.size() != want)
    return fail(fmt::format("heights: {} values, expected samplesX * samplesZ = {}", heights.size(), want));
  TerrainData d;
  d.samplesX = samplesX;
  d.samplesZ = samplesZ;
  d.cellSize = cellSize;
  d.heights = heights;
  if (layers.empty()) {
    assignLayers(d, rules);
    return d;
  }
  std::size_t cells = static_cast<std::size_t>(d.cellsX()) * d.cellsZ();
  if (layers.size() != cells)
    return fail(fmt::format("layers: {} values, expected one per cell = {}", layers.size(), cells));
  d.layers.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    // The range is checked before the cast, so no number outside the three layers gets into the
    // enum.
    if (layers[i] < 0 || layers[i] > 2)
      return fail(fmt::format("layers[{}]: {} is not a layer (0 sand, 1 grass, 2 rock)", i, layers[i]));
    d.layers[i] = static_cast<TerrainLayer>(layers[i]);
  }
  return d;
}

// ---- the component -------------------------------------------------------------
const TerrainData& Terrain::data() const {
  // A failed build counts as built too, so its error is logged once and not on every query.
  if (!built_) {
    data_ = asset ? asset->build() : generateTerrain(shape);
    // The component's counter replaces the number from the build, which would be the same after
    // each rebuild and hide the change.
    data_.revision = nextRevision_++;
    built_ = true;
  }
  return data_;
}

// Marks the data as built so the next query doesn't overwrite it. A later rebuild() does discard
// it.
void Terrain::setData(TerrainData d) {
  data_ = std::move(d);
  data_.revision = nextRevision_++;
  built_ = true;
}

// Changes to asset or shape made after the first build show up only through this call.
void Terrain::rebuild() {
  built_ = false;
  (void)data();
}

// Only the position is used: turning or scaling the object does not turn or scale the terrain.
glm::vec3 Terrain::origin() const { return transform().position(); }

float Terrain::sampleHeight(const glm::vec3& p) const {
  glm::vec3 o = origin();
  // With the origin at (10, 5, 0), a point at x = 13 is looked up at local x = 3, and a local
  // height of 2 comes back as 7.
  return o.y + data().heightAt(p.x - o.x, p.z - o.z);
}

glm::vec3 Terrain::sampleNormal(const glm::vec3& p) const {
  glm::vec3 o = origin();
  return data().normalAt(p.x - o.x, p.z - o.z);
}

TerrainLayer Terrain::layerAt(const glm::vec3& p) const {
  glm::vec3 o = origin();
  return data().layerAt(p.x - o.x, p.z - o.z);
}

bool Terrain::contains(const glm::vec3& p) const {
  glm::vec3 o = origin();
  return data().containsLocal(p.x - o.x, p.z - o.z);
}

// ---- registration ----------------------------------------------------------------
ISLE_RECORD(TerrainLayerRules) {
  r.field("sandHeight", &TerrainLayerRules::sandHeight);
  r.field("rockHeight", &TerrainLayerRules::rockHeight);
  r.field("rockSlope", &TerrainLayerRules::rockSlope);
}

ISLE_RECORD(TerrainHill) {
  r.field("center", &TerrainHill::center);
  r.field("radius", &TerrainHill::radius);
  r.field("height", &TerrainHill::height);
  r.field("plateau", &TerrainHill::plateau);
}

ISLE_RECORD(TerrainFlat) {
  r.field("center", &TerrainFlat::center);
  r.field("radius", &TerrainFlat::radius);
  r.field("height", &TerrainFlat::height);
  r.field("blend", &TerrainFlat::blend);
}

ISLE_RECORD(TerrainShape) {
  r.field("samplesX", &TerrainShape::samplesX);
  r.field("samplesZ", &TerrainShape::samplesZ);
  r.field("cellSize", &TerrainShape::cellSize);
  r.field("baseHeight", &TerrainShape::baseHeight);
  r.field("hills", &TerrainShape::hills);
  r.field("flats", &TerrainShape::flats);
  r.field("noiseAmplitude", &TerrainShape::noiseAmplitude);
  r.field("noiseScale", &TerrainShape::noiseScale);
  r.field("seed", &TerrainShape::seed);
  // These are the rules for deriving layers, while the field of the same name on TerrainAsset
  // holds one number per cell.
  r.field("layers", &TerrainShape::layers);
}

ISLE_ASSET(TerrainAsset) {
  r.field("samplesX", &TerrainAsset::samplesX);
  r.field("samplesZ", &TerrainAsset::samplesZ);
  r.field("cellSize", &TerrainAsset::cellSize);
  r.field("heights", &TerrainAsset::heights);
  r.field("layers", &TerrainAsset::layers);
  r.field("rules", &TerrainAsset::rules);
  r.field("shape", &TerrainAsset::shape);
}

ISLE_COMPONENT(Terrain, Component) {
  t.field("asset", &Terrain::asset);
  // Read only while no asset is set.
  t.field("shape", &Terrain::shape);
}

}  // namespace eng
