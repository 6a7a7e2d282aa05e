/*
 * Builds the view a frame is drawn with, from an engine camera or from an eye and target picked
 * out of the scene, and projects world points through it. Both ways fill the same matrices and
 * axes, so worldToScreen works alike on either.
 */
#include "camera_view.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/terrain.h"
#include "engine/world.h"

namespace render {

std::optional<glm::vec3> CameraView::worldToScreen(const glm::vec3& p, glm::vec2 screen) const {
  glm::vec4 clip = viewProjection() * glm::vec4(p, 1.f);
  // At or behind the eye plane w is zero or negative, and the division would blow up or mirror the
  // point.
  if (clip.w <= 1e-5f) return std::nullopt;
  glm::vec3 ndc = glm::vec3(clip) / clip.w;
  float depth = glm::dot(p - position, forward);
  // Maps -1..1 to pixels: x of 0.5 on a 540 wide screen gives 405. Points outside the window are
  // kept, with pixels beyond its edges.
  return glm::vec3((ndc.x * 0.5f + 0.5f) * screen.x, (ndc.y * 0.5f + 0.5f) * screen.y, depth);
}

CameraView cameraView(const eng::Camera& camera) {
  CameraView v;
  const eng::Transform& t = camera.transform();
  v.position = t.position();
  const glm::quat r = t.rotation();
  v.forward = r * glm::vec3(0.f, 0.f, 1.f);
  v.right = r * glm::vec3(1.f, 0.f, 0.f);
  v.up = r * glm::vec3(0.f, 1.f, 0.f);
  v.fovY = camera.effectiveFieldOfView();
  v.nearPlane = camera.nearClipPlane;
  v.farPlane = camera.farClipPlane;
  v.view = camera.viewMatrix();
  v.projection = camera.projectionMatrix();
  v.background = glm::vec3(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b);
  return v;
}

namespace {
// Eye and target must differ, or normalize has no direction to give, and the line between them
// must not be vertical, or right is undefined.
CameraView lookFrom(const glm::vec3& eye, const glm::vec3& target, float aspect) {
  CameraView v;
  v.position = eye;
  v.forward = glm::normalize(target - eye);
  // Left-handed: +z of the rotation looks at the target; the view matrix
  // mirrors z into OpenGL's eye space as the engine camera's does.
  const glm::quat r = glm::quatLookAtLH(v.forward, glm::vec3(0.f, 1.f, 0.f));
  v.right = r * glm::vec3(1.f, 0.f, 0.f);
  v.up = r * glm::vec3(0.f, 1.f, 0.f);
  // Read right to left: move the eye to the origin, undo the rotation, flip z. A point 5 ahead
  // lands at z = -5.
  v.view = glm::scale(glm::mat4(1.f), glm::vec3(1.f, 1.f, -1.f)) * glm::mat4_cast(glm::conjugate(r)) *
           glm::translate(glm::mat4(1.f), -eye);
  v.farPlane = 400.f;
  v.projection = glm::perspective(glm::radians(v.fovY), aspect, v.nearPlane, v.farPlane);
  return v;
}
}  // namespace

CameraView fallbackCamera(eng::World& world, float aspect) {
  auto players = world.findObjectsWithTag("Player");
  if (!players.empty()) {
    glm::vec3 p = players.front()->transform().position();
    return lookFrom(p + glm::vec3(0.f, 10.f, 9.f), p, aspect);
  }
  if (auto* terrain = world.findObjectOfType<eng::Terrain>()) {
    const eng::TerrainData& d = terrain->data();
    glm::vec3 c = terrain->origin() + glm::vec3(d.width() * 0.5f, 0.f, d.depth() * 0.5f);
    // The longer side sets the distance: 100 by 60 at the origin puts the eye at (50, 90, 110),
    // looking at (50, 0, 30).
    float span = std::max(d.width(), d.depth());
    return lookFrom(c + glm::vec3(0.f, span * 0.9f, span * 0.8f), c, aspect);
  }
  return lookFrom({0.f, 10.f, 9.f}, {0.f, 0.f, 0.f}, aspect);
}

}  // namespace render
