// The ground's decoration: tufts and flowers on grass, pebbles on rock and
// sand, the same every time, and nothing under water, on the wet sand, on
// steep faces or under what stands on the ground.
#include <gtest/gtest.h>

#include <vector>

#include "engine/terrain.h"
#include "render/terrain_decoration.h"

namespace {

// A flat 20 × 20 m field of 2 m cells, 2 m high: grass in the west half,
// rock in the east half.
eng::TerrainData field() {
  eng::TerrainData d;
  d.samplesX = d.samplesZ = 11;
  d.cellSize = 2.f;
  d.heights.assign(static_cast<std::size_t>(d.samplesX) * d.samplesZ, 2.f);
  d.layers.assign(100, eng::TerrainLayer::Grass);
  for (int z = 0; z < 10; ++z)
    for (int x = 5; x < 10; ++x) d.layers[static_cast<std::size_t>(z) * 10 + x] = eng::TerrainLayer::Rock;
  return d;
}

struct Scatter {
  std::vector<render::GroundVertex> vertices;
  render::DecorationCounts west, east;
};
Scatter scatter(const eng::TerrainData& d, const render::DecorationMask& mask) {
  Scatter s;
  for (int z = 0; z < d.cellsZ(); ++z)
    for (int x = 0; x < d.cellsX(); ++x) render::decorateCell(d, mask, x, z, s.vertices, x < 5 ? &s.west : &s.east);
  return s;
}

TEST(TerrainDecoration, GrassGrowsTuftsAndFlowersRockPebblesAndTheSameEveryTime) {
  const eng::TerrainData d = field();
  const render::DecorationMask open(d);
  const Scatter a = scatter(d, open);
  EXPECT_GT(a.west.tufts, 50) << "about two tufts a cell on grass";
  EXPECT_GT(a.west.flowers, 3);
  EXPECT_EQ(a.east.tufts + a.east.flowers, 0) << "no grass on rock";
  EXPECT_GT(a.east.pebbles, 10);
  EXPECT_EQ(a.vertices.size() % 3, 0u) << "a triangle list";
  for (const render::GroundVertex& v : a.vertices) {
    EXPECT_GT(v.position.y, 1.9f);
    EXPECT_LT(v.position.y, 2.6f) << "low things on the ground";
  }
  const Scatter b = scatter(d, open);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  for (std::size_t i = 0; i < a.vertices.size(); ++i) ASSERT_EQ(a.vertices[i].position, b.vertices[i].position) << i;
}

TEST(TerrainDecoration, NothingGrowsUnderWaterUnderABuildingOnWetSandOrOnSteepFaces) {
  eng::TerrainData d = field();
  render::DecorationMask mask(d);
  // A pond over the south-west quarter, a hut on the north-west one, and a
  // box floating high above the rest (it shades nothing off the ground).
  mask.addWater({0.f, 0.f}, {10.f, 10.f}, 2.2f);
  eng::Bounds hut;
  hut.add({1.f, 2.f, 12.f});
  hut.add({8.f, 5.f, 18.f});
  mask.addSolid(hut);
  eng::Bounds cloud;
  cloud.add({12.f, 9.f, 2.f});
  cloud.add({18.f, 10.f, 8.f});
  mask.addSolid(cloud);
  const Scatter s = scatter(d, mask);
  bool eastGrows = false;
  for (const render::GroundVertex& v : s.vertices) {
    const float x = v.position.x, z = v.position.z;
    ASSERT_FALSE(x < 9.9f && z < 9.9f) << "under the pond at " << x << ", " << z;
    ASSERT_FALSE(x > 1.3f && x < 7.7f && z > 12.3f && z < 17.7f) << "inside the hut at " << x << ", " << z;
    eastGrows = eastGrows || (x > 12.5f && x < 17.5f && z > 2.5f && z < 7.5f);
  }
  EXPECT_TRUE(eastGrows) << "what floats high above the ground covers nothing";

  // The whole field at the sea line, and then as a steep slope: bare.
  d.heights.assign(d.heights.size(), 0.2f);
  const render::DecorationMask open(d);
  EXPECT_TRUE(scatter(d, open).vertices.empty()) << "wet sand";
  for (int z = 0; z < d.samplesZ; ++z)
    for (int x = 0; x < d.samplesX; ++x) d.setSample(x, z, 2.f + static_cast<float>(x) * 1.6f);
  EXPECT_TRUE(scatter(d, open).vertices.empty()) << "a 39 degree slope";
}

}  // namespace
