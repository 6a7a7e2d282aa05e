#include "render/blob_shadow.h"

#include <algorithm>

#include "engine/model.h"
#include "engine/terrain.h"

namespace render {

std::optional<BlobShadow> blobShadowOf(const eng::Model& model, const eng::Bounds& b, const eng::Terrain* ground) {
  if (!model.castShadow) return std::nullopt;
  const glm::vec3 c = b.center();
  const float radius = model.shadowRadius > 0.f ? model.shadowRadius : std::max(b.size().x, b.size().z) * 0.5f;
  if (!(radius > 0.f)) return std::nullopt;
  const float groundY = ground && ground->contains(c) ? ground->sampleHeight(c) : b.min.y;
  // Fades as the object rises above the ground, and as it sinks into it
  // with the share of its height still above.
  const float lift = std::max(0.f, b.min.y - groundY);
  const float above = b.size().y > 0.f ? std::clamp((b.max.y - groundY) / b.size().y, 0.f, 1.f) : 1.f;
  const float strength = 0.45f * std::clamp(1.f - lift / 4.f, 0.f, 1.f) * above;
  if (strength <= 0.f) return std::nullopt;
  return BlobShadow{glm::vec3(c.x, groundY, c.z), radius * 1.1f, strength};
}

}  // namespace render
