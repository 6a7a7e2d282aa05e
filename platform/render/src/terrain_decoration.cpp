/*
 * Strews grass tufts, flowers and pebbles over terrain cells as coloured triangles. No random
 * state is stored: the numbers are hashed from cell coordinates, so the same terrain and mask give
 * the same result again. A DecorationMask has to be filled through addWater and addSolid first,
 * because decorateCell asks it about the spots it picks. The vertices are appended to the caller's
 * list in threes, one triangle at a time.
 */
#include "render/terrain_decoration.h"

#include <algorithm>
#include <cmath>

namespace render {

// Gives a number from 0 to 1, both ends included, so code that turns it into an index must allow
// for exactly 1. The unsigned casts let negative coordinates and large products wrap.
float latticeHash(int x, int z) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(z) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.f;
}

float valueNoise(float x, float z) {
  const int ix = static_cast<int>(std::floor(x)), iz = static_cast<int>(std::floor(z));
  const float fx = x - static_cast<float>(ix), fz = z - static_cast<float>(iz);
  const float sx = fx * fx * (3.f - 2.f * fx), sz = fz * fz * (3.f - 2.f * fz);
  const float a = glm::mix(latticeHash(ix, iz), latticeHash(ix + 1, iz), sx);
  const float b = glm::mix(latticeHash(ix, iz + 1), latticeHash(ix + 1, iz + 1), sx);
  return glm::mix(a, b, sz);
}

DecorationMask::DecorationMask(const eng::TerrainData& d) : d_(d) {
  // One point more than steps, so both edges have a sample: a width of 10 steps gives 11 points.
  nx_ = static_cast<int>(std::ceil(d.width() / kStep)) + 1;
  nz_ = static_cast<int>(std::ceil(d.depth() / kStep)) + 1;
  blocked_.assign(static_cast<std::size_t>(nx_) * nz_, 0);
}

void DecorationMask::addWater(glm::vec2 min, glm::vec2 max, float level) {
  mark(min.x, min.y, max.x, max.y, [&](float x, float z) { return d_.heightAt(x, z) < level + 0.1f; });
}

// Only solids near the ground block it. With ground at 2, a box from 2.5 to 4 blocks, while one
// starting at 3.5 leaves room beneath and one ending at 1.5 is buried.
void DecorationMask::addSolid(const eng::Bounds& b) {
  if (b.empty) return;
  constexpr float kMargin = 0.25f;
  mark(b.min.x - kMargin, b.min.z - kMargin, b.max.x + kMargin, b.max.z + kMargin, [&](float x, float z) {
    const float ground = d_.heightAt(x, z);
    return b.min.y < ground + 1.f && b.max.y > ground - 0.5f;
  });
}

// Takes the nearest mask point. Positions off the grid count as blocked.
bool DecorationMask::blocked(float x, float z) const {
  const int i = static_cast<int>(std::floor(x / kStep + 0.5f)), k = static_cast<int>(std::floor(z / kStep + 0.5f));
  if (i < 0 || k < 0 || i >= nx_ || k >= nz_) return true;
  return blocked_[static_cast<std::size_t>(k) * nx_ + i] != 0;
}

template <typename Test>
void DecorationMask::mark(float x0, float z0, float x1, float z1, Test test) {
  // Widens outwards to whole points, so a rectangle narrower than a step still marks some: 2.3 to
  // 2.6 steps covers points 2 and 3.
  const int i0 = std::max(0, static_cast<int>(std::floor(x0 / kStep))),
            i1 = std::min(nx_ - 1, static_cast<int>(std::ceil(x1 / kStep)));
  const int k0 = std::max(0, static_cast<int>(std::floor(z0 / kStep))),
            k1 = std::min(nz_ - 1, static_cast<int>(std::ceil(z1 / kStep)));
  for (int k = k0; k <= k1; ++k)
    for (int i = i0; i <= i1; ++i) {
      const float x = std::min(static_cast<float>(i) * kStep, d_.width()),
                  z = std::min(static_cast<float>(k) * kStep, d_.depth());
      if (test(x, z)) blocked_[static_cast<std::size_t>(k) * nx_ + i] = 1;
    }
}

void decorateCell(const eng::TerrainData& d, const DecorationMask& mask, int cx, int cz, std::vector<GroundVertex>& out,
                  DecorationCounts* counts) {
  const eng::TerrainLayer layer = d.cellLayer(cx, cz);
  // Each call counts n up, so adding, removing or reordering a draw changes everything that
  // follows in the cell.
  auto next = [&, n = 0]() mutable {
    ++n;
    return latticeHash(cx * 7919 + n * 104729, cz * 6007 - n * 15485863);
  };
  auto emit = [&](const glm::vec3& p, const glm::vec3& n, const glm::vec3& c) {
    out.push_back({p, n, glm::vec4(c, 1.f)});
  };
  const float cell = d.cellSize;
  // Patches: the grass is thicker where a slow noise is high.
  const float patch = valueNoise(static_cast<float>(cx) * 0.35f, static_cast<float>(cz) * 0.35f);
  int tufts = 0, flowers = 0, pebbles = 0;
  if (layer == eng::TerrainLayer::Grass) {
    // The random part decides the rounding: a patch of 0.6 gives 2.4, which becomes 3 tufts in
    // about four cells of ten and 2 in the rest.
    tufts = static_cast<int>(patch * 4.f + next());
    flowers = next() < 0.12f + patch * 0.1f ? 1 + static_cast<int>(next() * 2.f) : 0;
    pebbles = next() < 0.06f ? 1 : 0;
  } else if (layer == eng::TerrainLayer::Sand) {
    pebbles = next() < 0.12f ? 1 : 0;
  } else {
    pebbles = next() < 0.35f ? 1 + static_cast<int>(next() * 2.f) : 0;
  }
  // A refused spot is not retried, so a cell may hold fewer items than were drawn for it, and
  // counts covers only those placed.
  auto spot = [&](glm::vec3& p, glm::vec3& n) {
    const float x = (static_cast<float>(cx) + 0.1f + 0.8f * next()) * cell;
    const float z = (static_cast<float>(cz) + 0.1f + 0.8f * next()) * cell;
    n = d.normalAt(x, z);
    p = glm::vec3(x, d.heightAt(x, z), z);
    // Not on steep faces, the wet sand at the sea or under anything.
    return n.y > 0.88f && p.y > 0.35f && !mask.blocked(x, z);
  };
  const glm::vec3 up(0.f, 1.f, 0.f);
  glm::vec3 p, n;
  for (int t = 0; t < tufts; ++t) {
    if (!spot(p, n)) continue;
    if (counts) ++counts->tufts;
    const glm::vec3 base = glm::vec3(0.30f, 0.50f, 0.20f) * (0.8f + 0.3f * next());
    const glm::vec3 tip = glm::min(base * glm::vec3(1.5f, 1.35f, 1.1f) + glm::vec3(0.06f, 0.05f, 0.f), glm::vec3(1.f));
    const int blades = 3 + static_cast<int>(next() * 2.f);
    for (int b = 0; b < blades; ++b) {
      const float a = (static_cast<float>(b) / static_cast<float>(blades) + next() * 0.3f) * 6.2831853f;
      const glm::vec3 outward(std::cos(a), 0.f, std::sin(a)), side(-outward.z, 0.f, outward.x);
      const float h = 0.24f + 0.22f * next();
      // The roots sink 0.03 into the ground so that no gap shows on a slope.
      emit(p + side * 0.05f - up * 0.03f, n, base);
      emit(p - side * 0.05f - up * 0.03f, n, base);
      emit(p + outward * (0.08f + 0.1f * next()) + up * h, n, tip);
    }
  }
  static const glm::vec3 kPetals[] = {{0.96f, 0.94f, 0.88f},
                                      {0.98f, 0.82f, 0.22f},
                                      {0.92f, 0.42f, 0.62f},
                                      {0.62f, 0.46f, 0.90f},
                                      {0.95f, 0.36f, 0.26f}};
  for (int f = 0; f < flowers; ++f) {
    if (!spot(p, n)) continue;
    if (counts) ++counts->flowers;
    const float h = 0.26f + 0.14f * next();
    const glm::vec3 stem(0.26f, 0.46f, 0.18f);
    const float a = next() * 6.2831853f;
    const glm::vec3 side(std::cos(a), 0.f, std::sin(a));
    emit(p + side * 0.015f - up * 0.02f, n, stem);
    emit(p - side * 0.015f - up * 0.02f, n, stem);
    emit(p + up * h, n, stem);
    // The factor 4.99 keeps the index at 4 even when next() returns 1.
    const glm::vec3 petal = kPetals[static_cast<int>(next() * 4.99f)];
    const glm::vec3 top = p + up * h;
    for (int k = 0; k < 5; ++k) {
      // Petals start a fifth of a turn apart (1.257 radians) but span only 0.7, which leaves gaps
      // between them.
      const float b0 = a + static_cast<float>(k) * 1.2566371f, b1 = b0 + 0.7f;
      emit(top + up * 0.015f, up, glm::vec3(0.98f, 0.86f, 0.30f));
      emit(top + glm::vec3(std::cos(b0), 0.25f, std::sin(b0)) * 0.1f, up, petal);
      emit(top + glm::vec3(std::cos(b1), 0.25f, std::sin(b1)) * 0.1f, up, petal);
    }
  }
  for (int k = 0; k < pebbles; ++k) {
    if (!spot(p, n)) continue;
    if (counts) ++counts->pebbles;
    // A squashed, turned octahedron, each face with its own normal.
    const float r = 0.05f + 0.09f * next(), a = next() * 3.1415926f;
    const glm::vec3 shade =
        (layer == eng::TerrainLayer::Sand ? glm::vec3(0.80f, 0.76f, 0.68f) : glm::vec3(0.52f, 0.50f, 0.48f)) *
        (0.8f + 0.3f * next());
    const glm::vec3 ax(std::cos(a) * r, 0.f, std::sin(a) * r), az(-std::sin(a) * r * 0.8f, 0.f, std::cos(a) * r * 0.8f);
    const glm::vec3 top = p + up * (r * 0.55f), bottom = p - up * (r * 0.2f);
    const glm::vec3 ring[4] = {p + ax, p + az, p - ax, p - az};
    for (int e = 0; e < 4; ++e) {
      const glm::vec3 &a0 = ring[e], &a1 = ring[(e + 1) % 4];
      for (const glm::vec3& apex : {top, bottom}) {
        glm::vec3 fn = glm::cross(a1 - a0, apex - a0);
        // The sign of the cross product depends on the edge and apex, so normals are turned
        // upwards; the lower faces are lit from above too.
        if (fn.y < 0.f) fn = -fn;
        fn = glm::normalize(fn);
        emit(a0, fn, shade);
        emit(a1, fn, shade);
        emit(apex, fn, shade);
      }
    }
  }
}

}  // namespace render
