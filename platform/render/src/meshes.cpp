/*
 * Builds triangle lists for five unit shapes from shared helpers, and merges placed copies of them
 * into one vertex list for a combined mesh. Round shapes are swept in kSegments steps, with cap
 * closing flat ends and sphere also serving the capsule. primitiveMesh makes a fresh list on each
 * call, while unitMesh keeps one copy of each, which bakeCombinedMesh transforms part by part,
 * recording a vertex range per sub-mesh.
 */
#include "meshes.h"

#include <cmath>

#include "render/mesh_bake.h"

namespace render {
namespace {
constexpr int kSegments = 12;  // around the y axis
constexpr int kRings = 8;      // pole to pole on spheres
constexpr float kTau = 6.28318530718f;

void tri(std::vector<MeshVertex>& out, MeshVertex a, MeshVertex b, MeshVertex c) {
  out.push_back(a);
  out.push_back(b);
  out.push_back(c);
}

void quad(std::vector<MeshVertex>& out, MeshVertex a, MeshVertex b, MeshVertex c, MeshVertex d) {
  tri(out, a, b, c);
  tri(out, a, c, d);
}

// The minus on z makes rising i turn counter-clockwise seen from above, which cap and the side
// walls rely on for their winding. Segment 3 of 12 is a quarter turn and lands at (0, y, -radius).
glm::vec3 ring(int i, float radius, float y) {
  float a = kTau * static_cast<float>(i) / kSegments;
  return {std::cos(a) * radius, y, -std::sin(a) * radius};
}

std::vector<MeshVertex> box() {
  std::vector<MeshVertex> v;
  const glm::vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const glm::vec3& f : n) {
    // Two axes spanning the face, ordered so the winding faces outward.
    glm::vec3 u = std::abs(f.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    glm::vec3 w = glm::cross(f, u);
    glm::vec3 c = f * 0.5f;
    quad(v, {c - u * 0.5f - w * 0.5f, f}, {c - u * 0.5f + w * 0.5f, f}, {c + u * 0.5f + w * 0.5f, f},
         {c + u * 0.5f - w * 0.5f, f});
  }
  return v;
}

void cap(std::vector<MeshVertex>& v, float y, float radius, bool up) {
  glm::vec3 n{0, up ? 1.f : -1.f, 0};
  for (int i = 0; i < kSegments; ++i) {
    glm::vec3 a = ring(i, radius, y), b = ring(i + 1, radius, y);
    if (up)
      tri(v, {{0, y, 0}, n}, {a, n}, {b, n});
    else
      tri(v, {{0, y, 0}, n}, {b, n}, {a, n});
  }
}

std::vector<MeshVertex> cylinder() {
  std::vector<MeshVertex> v;
  for (int i = 0; i < kSegments; ++i) {
    glm::vec3 a0 = ring(i, 0.5f, -0.5f), b0 = ring(i + 1, 0.5f, -0.5f);
    glm::vec3 a1 = ring(i, 0.5f, 0.5f), b1 = ring(i + 1, 0.5f, 0.5f);
    glm::vec3 na = glm::normalize(glm::vec3(a0.x, 0, a0.z)), nb = glm::normalize(glm::vec3(b0.x, 0, b0.z));
    quad(v, {a0, na}, {b0, nb}, {b1, nb}, {a1, na});
  }
  cap(v, 0.5f, 0.5f, true);
  cap(v, -0.5f, 0.5f, false);
  return v;
}

std::vector<MeshVertex> cone() {
  std::vector<MeshVertex> v;
  const glm::vec3 tip{0, 0.5f, 0};
  for (int i = 0; i < kSegments; ++i) {
    glm::vec3 a = ring(i, 0.5f, -0.5f), b = ring(i + 1, 0.5f, -0.5f);
    // Slant normal: outward and up by the cone's slope (radius 0.5 over height 1).
    auto slant = [](glm::vec3 p) { return glm::normalize(glm::vec3(p.x, 0.25f, p.z)); };
    // mid is the sum of two rim points, so halving it gives their average. Each triangle has its
    // own tip vertex, with a normal leaning to the middle of its segment, because a tip has no
    // single normal.
    glm::vec3 mid = ring(i, 0.5f, -0.5f) + ring(i + 1, 0.5f, -0.5f);
    tri(v, {a, slant(a)}, {b, slant(b)}, {tip, slant(mid * 0.5f)});
  }
  cap(v, -0.5f, 0.5f, false);
  return v;
}

// A sphere of radius r at the origin; with half > 0 the upper half is moved
// up by `half` and the lower half down, joined by a straight band: a capsule.
void sphere(std::vector<MeshVertex>& v, float r, float half) {
  auto point = [&](int ringIdx, int seg, float offset) {
    float theta = 3.14159265f * static_cast<float>(ringIdx) / kRings;  // 0 at the top
    float phi = kTau * static_cast<float>(seg) / kSegments;
    glm::vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi)};
    glm::vec3 p = n * r;
    p.y += offset;
    return MeshVertex{p, n};
  };
  for (int j = 0; j < kRings; ++j)
    for (int i = 0; i < kSegments; ++i) {
      // Bands above the equator move up by half, the others down.
      float off = j < kRings / 2 ? half : -half;
      // a and d meet at the top pole and b and c at the bottom one, so the first and last bands
      // take one triangle per segment instead of a quad with a zero-area half. A sphere comes to
      // 12 * (3 + 6 * 6 + 3) = 504 vertices.
      MeshVertex a = point(j, i, off), b = point(j + 1, i, off), c = point(j + 1, i + 1, off), d = point(j, i + 1, off);
      if (j == 0)
        tri(v, a, b, c);
      else if (j == kRings - 1)
        tri(v, a, b, d);
      else
        quad(v, a, b, c, d);
    }
  if (half > 0.f) {
    // The capsule's straight middle.
    for (int i = 0; i < kSegments; ++i) {
      // Fills the gap between the two equator rings. With r and half both 0.5 the capsule spans y
      // from -1 to 1, twice the height of the other shapes.
      glm::vec3 a = ring(i, r, -half), b = ring(i + 1, r, -half), c = ring(i + 1, r, half), d = ring(i, r, half);
      glm::vec3 na = glm::normalize(glm::vec3(a.x, 0, a.z)), nb = glm::normalize(glm::vec3(b.x, 0, b.z));
      quad(v, {a, na}, {b, nb}, {c, nb}, {d, na});
    }
  }
}

}  // namespace

std::vector<MeshVertex> primitiveMesh(eng::PrimitiveKind kind) {
  switch (kind) {
    case eng::PrimitiveKind::Box: return box();
    case eng::PrimitiveKind::Cylinder: return cylinder();
    case eng::PrimitiveKind::Cone: return cone();
    case eng::PrimitiveKind::Sphere: {
      std::vector<MeshVertex> v;
      sphere(v, 0.5f, 0.f);
      return v;
    }
    case eng::PrimitiveKind::Capsule: {
      std::vector<MeshVertex> v;
      sphere(v, 0.5f, 0.5f);
      return v;
    }
  }
  return {};
}

}  // namespace render

// ---- combined meshes ----------------------------------------------------------------
namespace render {

namespace {
const std::vector<MeshVertex>& unitMesh(eng::PrimitiveKind kind) {
  // Filled on the first call and kept until the program ends. Entries are picked by the enum's
  // numeric value, so their order has to follow it, and kind must be in range because the index is
  // not checked here.
  static const std::vector<MeshVertex> meshes[eng::kPrimitiveKindCount] = {
      primitiveMesh(eng::PrimitiveKind::Box), primitiveMesh(eng::PrimitiveKind::Cylinder),
      primitiveMesh(eng::PrimitiveKind::Cone), primitiveMesh(eng::PrimitiveKind::Sphere),
      primitiveMesh(eng::PrimitiveKind::Capsule)};
  return meshes[static_cast<int>(kind)];
}
}  // namespace

int primitiveVertexCount(int kind) {
  if (kind < 0 || kind >= eng::kPrimitiveKindCount) return 0;
  return static_cast<int>(unitMesh(static_cast<eng::PrimitiveKind>(kind)).size());
}

BakedMesh bakeCombinedMesh(const eng::CombinedMesh& mesh) {
  BakedMesh out;
  std::size_t total = 0;
  for (const auto& s : mesh.subMeshes())
    for (const auto& p : s.parts) total += unitMesh(p.shape).size();
  out.vertices.reserve(total);
  for (const auto& s : mesh.subMeshes()) {
    // A sub-mesh without parts still gets a range, with count 0, so ranges[i] keeps matching
    // subMeshes()[i].
    BakedRange range{static_cast<int>(out.vertices.size()), 0};
    for (const auto& p : s.parts) {
      const glm::mat3 a(p.local);
      // The cofactor matrix keeps normals right under non-uniform scale.
      const glm::mat3 cof(glm::cross(a[1], a[2]), glm::cross(a[2], a[0]), glm::cross(a[0], a[1]));
      const glm::vec4 color(p.color.r, p.color.g, p.color.b, p.color.a);
      for (const MeshVertex& v : unitMesh(p.shape)) {
        // A scale of (2, 1, 1) gives cofactors (1, 2, 2), so the normal (1, 1, 0) becomes (1, 2,
        // 0), still perpendicular to the stretched surface. A flattened part can yield a zero
        // vector, which the length test replaces with straight up instead of dividing by zero.
        const glm::vec3 n = cof * v.normal;
        const float len = glm::length(n);
        out.vertices.push_back({glm::vec3(p.local * glm::vec4(v.position, 1.f)),
                                len > 1e-12f ? n / len : glm::vec3(0.f, 1.f, 0.f), color, p.origin});
      }
    }
    range.count = static_cast<int>(out.vertices.size()) - range.first;
    out.ranges.push_back(range);
  }
  return out;
}

}  // namespace render
