/*
 * Samples the world's surface into a flat grid of cells, each with a kind and a height, and
 * answers walking questions on it: a route to a goal, how much ground is connected, whether a
 * straight line can be walked. build probes the physics for each cell, and the queries then read
 * only the stored cells. A later change in the world therefore shows only after a new build or
 * through block and unblock. The route, flood and line tests all refuse a height difference above
 * kStep between neighbouring cells.
 */
#include "bot/nav_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "core/world_names.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/terrain.h"
#include "engine/world.h"

namespace bot {
namespace {

constexpr float kMargin = 4.f;        // metres probed beyond the terrain's edge
constexpr float kBodyHeight = 0.9f;   // where a standing body is probed for solid volumes
constexpr float kBodyRadius = 0.45f;  // half the player's width, with a little room
constexpr float kProbeRadius = 0.3f;  // as the walker's probe
constexpr float kProbeTop = 40.f;     // metres above the highest terrain the probe starts

// Volumes that stand in the way: solid, and neither ground, water, the
// player nor anything that walks about.
bool standsInTheWay(const eng::Collider& c) {
  const eng::GameObject& o = c.gameObject();
  if (o.compareTag(game::Tag::Player) || o.compareTag(game::Tag::Enemy)) return false;
  // Only a non-kinematic body is let through here; a collider with no body, or on a kinematic one,
  // stays an obstacle.
  if (const eng::Rigidbody* body = c.attachedRigidbody(); body && !body->isKinematic) return false;
  return true;
}

}  // namespace

NavGrid::NavGrid(glm::vec2 origin, int width, int depth, float cellSize, std::vector<Cell> cells,
                 std::vector<float> heights)
    : origin_(origin),
      width_(width),
      depth_(depth),
      cellSize_(cellSize),
      cells_(std::move(cells)),
      heights_(std::move(heights)) {
  // Both arrays are made to fit width times depth whatever was passed in: missing cells become
  // Outside at height 0 and surplus ones are dropped.
  cells_.resize(static_cast<std::size_t>(width_) * depth_, Cell::Outside);
  heights_.resize(cells_.size(), 0.f);
}

NavGrid NavGrid::build(eng::World& world, float cellSize, std::optional<float> probeTop) {
  const eng::Terrain* terrain = world.findObjectOfType<eng::Terrain>(true);
  if (!terrain || cellSize <= 0.f) return {};
  const eng::TerrainData& d = terrain->data();
  const glm::vec3 o = terrain->origin();
  glm::vec2 lo{o.x, o.z}, hi{o.x + d.cellsX() * d.cellSize, o.z + d.cellsZ() * d.cellSize};
  // Ground volumes beyond the terrain (the mineshaft, the dungeon) widen it.
  for (const eng::BoxCollider* box : world.findObjectsOfType<eng::BoxCollider>(true)) {
    const eng::GameObject& g = box->gameObject();
    if (box->isTrigger || g.layer != game::Layer::Ground) continue;
    const glm::vec3 at = g.transform().position();
    const glm::vec3 scale = g.transform().lossyScale();
    // The longer side is used on both axes, so a box given a quarter turn about the vertical is
    // still covered: a 10 by 2 metre box widens the area by 5 metres each way from its position.
    const float half = 0.5f * std::max(std::abs(box->size.x * scale.x), std::abs(box->size.z * scale.z));
    lo = glm::min(lo, glm::vec2(at.x - half, at.z - half));
    hi = glm::max(hi, glm::vec2(at.x + half, at.z + half));
  }
  const glm::vec2 origin{lo.x - kMargin, lo.y - kMargin};
  // Rounded up so that the last cell still covers the margin: a 100 metre span plus 4 on each
  // side, with 2.5 metre cells, is 43.2 and becomes 44.
  const int width = static_cast<int>(std::ceil((hi.x - lo.x + 2 * kMargin) / cellSize));
  const int depth = static_cast<int>(std::ceil((hi.y - lo.y + 2 * kMargin) / cellSize));
  // The cast takes the first surface it meets on the way down. A lower probeTop thus starts
  // beneath higher ground and maps what lies under it. The depth below carries the cast 10 metres
  // past the lowest terrain.
  const float top = probeTop ? *probeTop : o.y + d.maxHeight() + kProbeTop;
  const float probeDepth = top - (o.y + d.minHeight()) + 10.f;  // a scan of every height: once

  eng::Physics& physics = world.service<eng::Physics>();
  physics.syncTransforms();
  const int groundMask = game::Layer::maskOf(game::Layer::Ground) | game::Layer::maskOf(game::Layer::Sea) |
                         game::Layer::maskOf(game::Layer::Lake);
  const int solidMask = eng::kAllLayers & ~groundMask & ~game::Layer::maskOf(game::Layer::Player);
  std::vector<Cell> cells(static_cast<std::size_t>(width) * depth, Cell::Outside);
  std::vector<float> heights(cells.size(), 0.f);
  std::vector<eng::Collider*> near;
  for (int z = 0; z < depth; ++z)
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(z) * width + x;
      const glm::vec3 at{origin.x + (x + 0.5f) * cellSize, top, origin.y + (z + 0.5f) * cellSize};
      auto hit = physics.sphereCastDown(at, kProbeRadius, probeDepth, groundMask, eng::QueryTriggers::Ignore);
      // A miss leaves the cell Outside at height 0, as it was filled.
      if (!hit) continue;
      heights[i] = hit->point.y;
      // The mask lets only ground, sea and lake through, so anything but Ground is water. Water
      // lying over ground is hit first and hides it.
      if (hit->layer != game::Layer::Ground) {
        cells[i] = Cell::Water;
        continue;
      }
      cells[i] = Cell::Ground;
      // The sphere spans 0.45 to 1.35 metres above the surface (0.9 plus or minus 0.45), so an
      // object lower than that does not block the cell.
      physics.overlapSphere({at.x, hit->point.y + kBodyHeight, at.z}, kBodyRadius, near, solidMask,
                            eng::QueryTriggers::Ignore);
      for (const eng::Collider* c : near)
        if (standsInTheWay(*c)) {
          cells[i] = Cell::Blocked;
          break;
        }
    }
  return NavGrid(origin, width, depth, cellSize, std::move(cells), std::move(heights));
}

// floor rather than a bare cast, which rounds toward zero: with 1 metre cells, a point 0.5 metres
// before the origin must give -1, not 0. Points off the grid give indices off the grid, which
// callers have to check.
glm::ivec2 NavGrid::cellOf(const glm::vec3& p) const {
  return {static_cast<int>(std::floor((p.x - origin_.x) / cellSize_)),
          static_cast<int>(std::floor((p.z - origin_.y) / cellSize_))};
}

// origin_ is a plane vector: its y is the world's z.
glm::vec3 NavGrid::centre(int x, int z) const {
  return {origin_.x + (x + 0.5f) * cellSize_, height(x, z), origin_.y + (z + 0.5f) * cellSize_};
}

// Only Ground becomes Blocked, and unblock turns only Blocked into Ground, so Water and Outside
// keep their kind through both. Blocked does not tell who set it: unblock also opens a cell that
// build found obstructed.
void NavGrid::block(int x, int z) {
  if (inside(x, z) && cells_[index(x, z)] == Cell::Ground) cells_[index(x, z)] = Cell::Blocked;
}

void NavGrid::unblock(int x, int z) {
  if (inside(x, z) && cells_[index(x, z)] == Cell::Blocked) cells_[index(x, z)] = Cell::Ground;
}

// Counts connected cells by a breadth-first flood over the four sides. The queue is never popped,
// so its final size is the count, start included. The limit is tested only between cells and may
// be passed: with limit 2, a start with four open neighbours returns 5.
int NavGrid::reachable(const glm::vec3& from, int limit) const {
  const auto start = nearestWalkable(cellOf(from), 1);
  if (!start) return 0;
  std::vector<char> seen(cells_.size(), 0);
  std::vector<glm::ivec2> queue{*start};
  seen[index(start->x, start->y)] = 1;
  for (std::size_t k = 0; k < queue.size() && static_cast<int>(queue.size()) < limit; ++k) {
    // A copy, not a reference: push_back below may move the queue's storage.
    const glm::ivec2 c = queue[k];
    for (const glm::ivec2 d : {glm::ivec2(1, 0), glm::ivec2(-1, 0), glm::ivec2(0, 1), glm::ivec2(0, -1)}) {
      const glm::ivec2 n = c + d;
      if (!walkable(n.x, n.y) || seen[index(n.x, n.y)]) continue;
      if (std::abs(height(n.x, n.y) - height(c.x, c.y)) > kStep) continue;
      seen[index(n.x, n.y)] = 1;
      queue.push_back(n);
    }
  }
  return static_cast<int>(queue.size());
}

// Searches a square of cells, not a circle, and keeps the smallest squared distance. On a tie the
// first one found stays, which is the one with the lower z, then the lower x.
std::optional<glm::ivec2> NavGrid::nearestWalkable(glm::ivec2 c, int radius) const {
  std::optional<glm::ivec2> best;
  int bestD = std::numeric_limits<int>::max();
  for (int dz = -radius; dz <= radius; ++dz)
    for (int dx = -radius; dx <= radius; ++dx) {
      const int d = dx * dx + dz * dz;
      if (d < bestD && walkable(c.x + dx, c.y + dz)) {
        bestD = d;
        best = glm::ivec2(c.x + dx, c.y + dz);
      }
    }
  return best;
}

// A* over eight neighbours, with costs counted in cells: 1 for a side step, about 1.414 for a
// diagonal. The start may be moved up to three cells along each axis, so a walker standing on an
// unwalkable cell can still get a route. No grid, start, goal cell or route gives nullopt.
// expanded_ describes the latest call only.
std::optional<std::vector<glm::vec3>> NavGrid::plan(const glm::vec3& from, const glm::vec3& goal, float reach) const {
  expanded_ = 0;
  if (empty()) return std::nullopt;
  const auto start = nearestWalkable(cellOf(from), 3);
  if (!start) return std::nullopt;
  // Goal cells: walkable, within reach of the goal in the plane.
  const glm::ivec2 g = cellOf(goal);
  // One cell is added because the goal may lie anywhere within its own cell. A reach of 2.5 with 1
  // metre cells scans 4 cells each way; the distance test below makes the real cut.
  const int r = static_cast<int>(std::ceil(reach / cellSize_)) + 1;
  std::vector<char> isGoal(cells_.size(), 0);
  bool anyGoal = false;
  for (int dz = -r; dz <= r; ++dz)
    for (int dx = -r; dx <= r; ++dx) {
      const int x = g.x + dx, z = g.y + dz;
      if (!walkable(x, z)) continue;
      const glm::vec3 c = centre(x, z);
      if (glm::length(glm::vec2(c.x - goal.x, c.z - goal.z)) <= reach) {
        isGoal[index(x, z)] = 1;
        anyGoal = true;
      }
    }
  if (!anyGoal) return std::nullopt;

  const float diag = std::sqrt(2.f);
  auto h = [&](int x, int z) {
    const float dx = std::abs(static_cast<float>(x - g.x)), dz = std::abs(static_cast<float>(z - g.y));
    // Octile distance to the goal's cell, less the reach: never more than the
    // true cost to the nearest goal cell.
    return std::max(0.f, (std::max(dx, dz) + (diag - 1.f) * std::min(dx, dz)) - reach / cellSize_ - 1.f);
  };
  std::vector<float> cost(cells_.size(), std::numeric_limits<float>::infinity());
  std::vector<int> came(cells_.size(), -1);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  const int s = static_cast<int>(index(start->x, start->y));
  cost[s] = 0.f;
  open.push({h(start->x, start->y), s});
  int found = -1;
  while (!open.empty()) {
    const auto [f, i] = open.top();
    open.pop();
    const int x = i % width_, z = i / width_;
    // Entries are not updated in the queue; a cheaper way pushes the cell again. If a cell was
    // queued at cost 5 and later at 4.4, the older entry surfaces second and is skipped here.
    if (f > cost[i] + h(x, z) + 1e-4f) continue;  // a stale entry
    ++expanded_;
    if (isGoal[i]) {
      found = i;
      break;
    }
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        if (!dx && !dz) continue;
        const int nx = x + dx, nz = z + dz;
        if (!walkable(nx, nz)) continue;
        // No cutting a blocked corner.
        if (dx && dz && (!walkable(x + dx, z) || !walkable(x, z + dz))) continue;
        // The difference is absolute, so a drop is refused just like a climb.
        if (std::abs(height(nx, nz) - height(x, z)) > kStep) continue;
        const int n = static_cast<int>(index(nx, nz));
        const float c = cost[i] + (dx && dz ? diag : 1.f);
        if (c < cost[n]) {
          cost[n] = c;
          came[n] = i;
          open.push({c + h(nx, nz), n});
        }
      }
  }
  if (found < 0) return std::nullopt;
  std::vector<glm::vec3> path;
  // Follows came back from the goal cell, hence the reverse below. The start cell itself is left
  // out.
  for (int i = found; i != s; i = came[i]) path.push_back(centre(i % width_, i / width_));
  std::reverse(path.begin(), path.end());
  // The start is already a goal cell; its centre is returned so that a found path is never empty.
  if (path.empty()) path.push_back(centre(start->x, start->y));
  return path;
}

// Samples the line at most a quarter cell apart and tests a cell only on entering it. A 2.1 metre
// line over 1 metre cells takes 9 steps. Trouble met in steps 1 to 4, within one cell's length, is
// forgiven; from step 5 on it fails the line.
bool NavGrid::clearLine(const glm::vec3& a, const glm::vec3& b) const {
  const glm::vec2 d{b.x - a.x, b.z - a.z};
  const float len = glm::length(d);
  const int steps = std::max(1, static_cast<int>(std::ceil(len / (cellSize_ * 0.25f))));
  glm::ivec2 prev = cellOf(a);
  for (int k = 1; k <= steps; ++k) {
    const float t = static_cast<float>(k) / steps;
    const glm::ivec2 c = cellOf({a.x + d.x * t, 0.f, a.z + d.y * t});
    if (c == prev) continue;
    if (!walkable(c.x, c.y) || std::abs(height(c.x, c.y) - height(prev.x, prev.y)) > kStep) {
      // The start cell may be wet or brushed; only what lies ahead counts.
      if (k * (cellSize_ * 0.25f) > cellSize_) return false;
    }
    prev = c;
  }
  return true;
}

}  // namespace bot
