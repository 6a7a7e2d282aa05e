#pragma once
// Where the player can walk: a grid of 1 m cells over the terrain, built at
// load by probing the world the way the walker does. A cell is walkable when
// the ground under it is solid ground (not the sea or a lake) and no solid
// volume (a house, a tree, a rock, a wall) stands in it at body height; two
// neighbouring cells connect when their heights differ by less than a step.
// Paths are planned with A* over the 8 neighbours.
//
//   bot::NavGrid grid = bot::NavGrid::build(world);
//   auto path = grid.plan(from, goal, 1.5f);  // to within 1.5 m of goal
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

namespace eng {
class World;
}

namespace bot {

class NavGrid {
 public:
  enum class Cell : std::uint8_t { Outside = 0, Ground, Water, Blocked };
  static constexpr float kStep = 1.1f;  // the largest height difference between neighbours

  // Probes the world's physics over its terrain and every ground volume,
  // also those switched off now (plus a margin); an empty grid when the
  // world has no terrain. Probes start above the highest terrain, or at
  // `probeTop` when given: below the mountain, for the tunnel and the
  // underground a ceiling of rock would hide from above.
  static NavGrid build(eng::World& world, float cellSize = 1.f, std::optional<float> probeTop = std::nullopt);
  // A grid from given cells (tests, benchmarks); heights in metres.
  NavGrid(glm::vec2 origin, int width, int depth, float cellSize, std::vector<Cell> cells, std::vector<float> heights);
  NavGrid() = default;

  int width() const { return width_; }
  int depth() const { return depth_; }
  float cellSize() const { return cellSize_; }
  glm::vec2 origin() const { return origin_; }
  bool empty() const { return cells_.empty(); }
  Cell cell(int x, int z) const { return inside(x, z) ? cells_[index(x, z)] : Cell::Outside; }
  float height(int x, int z) const { return inside(x, z) ? heights_[index(x, z)] : 0.f; }
  bool walkable(int x, int z) const { return cell(x, z) == Cell::Ground; }
  glm::ivec2 cellOf(const glm::vec3& p) const;
  glm::vec3 centre(int x, int z) const;
  // Marks a cell as blocked from now on (a place where the player got stuck).
  void block(int x, int z);
  // Makes a blocked cell walkable again (the player stands among cells a
  // volume that is gone, or one the player got past, had blocked).
  void unblock(int x, int z);
  // How many walkable cells a walk from `from` reaches, counting up to `limit`.
  int reachable(const glm::vec3& from, int limit) const;

  // The walkable cells' centres from `from` to the walkable cell nearest to
  // `goal` within `reach` metres (in the plane), `from` excluded; none when no
  // such cell can be reached. A start in a blocked or wet cell (the player
  // brushing a tree, wading) starts from the nearest walkable cell around it.
  std::optional<std::vector<glm::vec3>> plan(const glm::vec3& from, const glm::vec3& goal, float reach) const;
  // Whether the straight line between two points crosses only walkable cells.
  bool clearLine(const glm::vec3& a, const glm::vec3& b) const;
  // Cells the last plan() looked at (for the benchmark's figures).
  std::size_t lastExpanded() const { return expanded_; }

 private:
  bool inside(int x, int z) const { return x >= 0 && z >= 0 && x < width_ && z < depth_; }
  std::size_t index(int x, int z) const { return static_cast<std::size_t>(z) * width_ + x; }
  std::optional<glm::ivec2> nearestWalkable(glm::ivec2 c, int radius) const;

  glm::vec2 origin_{0.f};  // world x, z of cell (0, 0)'s corner
  int width_ = 0, depth_ = 0;
  float cellSize_ = 1.f;
  std::vector<Cell> cells_;
  std::vector<float> heights_;
  mutable std::size_t expanded_ = 0;
};

}  // namespace bot
