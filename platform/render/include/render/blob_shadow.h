#pragma once
// The soft dark disc a shadow-casting model (engine/model.h's castShadow)
// leaves on the ground below it. Pure data, no graphics API: the scene
// renderer draws these, tests read them.
#include <optional>

#include <glm/glm.hpp>

namespace eng {
class Model;
class Terrain;
struct Bounds;
}  // namespace eng

namespace render {

struct BlobShadow {
  glm::vec3 center{0.f};  // on the ground, under the middle of the model
  float radius = 0.f;
  float strength = 0.f;  // how dark its middle is, 0 to 1
};

// The blob of `model`, whose world bounds are `bounds`, over `ground` (may
// be null: then it lies at the bounds' foot). It fades as the model rises
// above the ground (out at 4 m) and as it sinks into it, with the share of
// its height still above (a defeated body sinking away). None when the model
// casts no shadow, has no extent across or has faded out.
std::optional<BlobShadow> blobShadowOf(const eng::Model& model, const eng::Bounds& bounds, const eng::Terrain* ground);

}  // namespace render
