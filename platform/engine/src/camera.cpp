/*
 * Converts points between world, viewport and screen space, and builds the view and projection
 * matrices of a camera. A per-world list of enabled cameras is filled by OnEnable and trimmed by
 * OnDisable, and the main-camera lookup picks from it. The point conversions, the picking ray and
 * the projection matrix share one effective field of view, so zoom and the horizontal minimum act
 * on them alike. The screen size is read from the interface at each call, so a resize needs no
 * update here.
 */
#include "engine/camera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/object.h"
#include "engine/registry.h"
#include "engine/ui/screen.h"
#include "engine/world.h"

namespace eng {
namespace {

// The enabled cameras of a world, in the order they were enabled. Creating
// it hands the interface a projection through whatever camera is main at
// the time of each call.
class CameraList : public WorldService {
 public:
  explicit CameraList(World& w) {
    ui::setWorldToScreen(w, [&w](const glm::vec3& p) -> std::optional<glm::vec3> {
      Camera* cam = Camera::main(w);
      if (!cam) return std::nullopt;
      glm::vec3 s = cam->worldToScreenPoint(p);
      // The z of a screen point is its signed depth in front of the camera. A point behind would
      // still divide to finite x and y, but mirrored, so it gets no position.
      if (s.z <= 0.f) return std::nullopt;
      return s;
    });
  }
  std::vector<Ref<Camera>> cameras;
};

// Camera-space coordinates: x right, y up, z forward.
glm::vec3 toLocal(const Camera& c, const glm::vec3& world) {
  const Transform& t = c.transform();
  // For a unit quaternion the conjugate is the inverse, so this undoes the rotation. The
  // transform's scale plays no part.
  return glm::conjugate(t.rotation()) * (world - t.position());
}

// Half the height of the view at distance 1: a field of view of 90 degrees gives 1.
float tanHalfFov(const Camera& c) { return std::tan(glm::radians(c.effectiveFieldOfView()) * 0.5f); }

}  // namespace

ISLE_COMPONENT(Camera, eng::Component) {
  t.field("fieldOfView", &Camera::fieldOfView);
  t.field("nearClipPlane", &Camera::nearClipPlane);
  t.field("farClipPlane", &Camera::farClipPlane);
  t.field("backgroundColor", &Camera::backgroundColor);
  t.field("minHorizontalFieldOfView", &Camera::minHorizontalFieldOfView);
  t.field("zoom", &Camera::zoom);
  t.field("minZoom", &Camera::minZoom);
  t.field("maxZoom", &Camera::maxZoom);
}

Camera* Camera::main() { return main(World::get()); }

Camera* Camera::main(World& w) {
  CameraList* list = w.findService<CameraList>();
  if (!list) return nullptr;
  // Drops references whose camera is gone, so the loop below can dereference each entry.
  std::erase_if(list->cameras, [](const Ref<Camera>& r) { return !r; });
  Camera* any = nullptr;
  for (const Ref<Camera>& r : list->cameras) {
    Camera* c = r.get();
    if (!c->isActiveAndEnabled()) continue;
    // A tagged camera wins at once; otherwise the first active one in enabling order is the
    // fallback.
    if (c->gameObject().compareTag("MainCamera")) return c;
    if (!any) any = c;
  }
  return any;
}

void Camera::OnEnable() {
  auto& list = gameObject().world().service<CameraList>().cameras;
  // Keeps a camera from being listed twice if it is already there.
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Camera::OnDisable() {
  if (CameraList* list = gameObject().world().findService<CameraList>())
    std::erase_if(list->cameras, [this](const Ref<Camera>& r) { return !r || r.get() == this; });
}

float Camera::aspect() const {
  glm::vec2 s = ui::screenSize(gameObject().world());
  // Without a height there is no ratio, and 1 keeps later divisions by the aspect finite.
  return s.y > 0.f ? s.x / s.y : 1.f;
}

glm::vec3 Camera::worldToViewportPoint(const glm::vec3& world) const {
  glm::vec3 l = toLocal(*this, world);
  // Only the divisor is adjusted near zero; the returned z stays the real depth, which the
  // caller's "behind the camera" test relies on.
  float z = l.z;
  // On the camera plane the projection has no finite value; keep the sign.
  if (std::abs(z) < 1e-6f) z = std::copysign(1e-6f, z == 0.f ? 1.f : z);
  const float th = tanHalfFov(*this);
  // With a field of view of 90 degrees and an aspect of 2, a local point (2, 0, 2) gives nx = 2 /
  // (2 * 1 * 2) = 0.5, hence viewport x = 0.75.
  const float nx = l.x / (z * th * aspect());
  const float ny = l.y / (z * th);
  return {(nx + 1.f) * 0.5f, (ny + 1.f) * 0.5f, l.z};
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
  glm::vec3 v = worldToViewportPoint(world);
  glm::vec2 s = ui::screenSize(gameObject().world());
  return {v.x * s.x, v.y * s.y, v.z};
}

glm::vec3 Camera::screenToWorldPoint(const glm::vec3& screen) const {
  glm::vec2 s = ui::screenSize(gameObject().world());
  const float nx = screen.x / s.x * 2.f - 1.f, ny = screen.y / s.y * 2.f - 1.f;
  const float th = tanHalfFov(*this);
  // Reverses worldToScreenPoint: screen.z is depth along the forward axis, not distance along the
  // ray, so x and y grow in proportion to it.
  glm::vec3 local{nx * th * aspect() * screen.z, ny * th * screen.z, screen.z};
  return transform().position() + transform().rotation() * local;
}

CameraRay Camera::screenPointToRay(glm::vec2 screen) const {
  glm::vec2 s = ui::screenSize(gameObject().world());
  const float nx = screen.x / s.x * 2.f - 1.f, ny = screen.y / s.y * 2.f - 1.f;
  const float th = tanHalfFov(*this);
  const glm::vec3 local{nx * th * aspect(), ny * th, 1.f};
  const glm::quat r = transform().rotation();
  // The unnormalised direction has z = 1, so scaling it by nearClipPlane starts the ray exactly on
  // the near plane. Normalising first would start off-centre rays short of it.
  return {transform().position() + r * (local * nearClipPlane), glm::normalize(r * local)};
}

glm::mat4 Camera::viewMatrix() const {
  glm::mat4 worldToLocal =
      glm::mat4_cast(glm::conjugate(transform().rotation())) * glm::translate(glm::mat4(1.f), -transform().position());
  // Camera space here has z forward, while glm's default perspective looks down -z, hence the flip
  // after the move into local space.
  return glm::scale(glm::mat4(1.f), glm::vec3(1.f, 1.f, -1.f)) * worldToLocal;
}

float Camera::effectiveFieldOfView() const {
  float fov = fieldOfView;
  if (minHorizontalFieldOfView > 0.f) {
    const float a = aspect();
    const float h = glm::radians(std::clamp(minHorizontalFieldOfView, 0.01f, 170.f));
    // The vertical angle that yields the wanted horizontal one. A minimum of 90 degrees at aspect
    // 0.5 needs 2 * atan(1 / 0.5), about 127 degrees, so narrow screens see more vertically.
    const float needed = glm::degrees(2.f * std::atan(std::tan(h * 0.5f) / std::max(a, 0.05f)));
    fov = std::max(fov, needed);
  }
  // Sorted because std::clamp needs its low bound not to exceed the high one, even if the two
  // fields are set the wrong way round.
  const float lo = std::min(minZoom, maxZoom), hi = std::max(minZoom, maxZoom);
  // Zoom multiplies the angle, so values below 1 magnify: 60 degrees at zoom 0.5 becomes 30.
  return std::clamp(fov * std::clamp(zoom, lo, hi), 0.01f, 179.f);
}

void Camera::zoomBy(float factor) {
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!(factor > 0.f)) return;
  const float lo = std::min(minZoom, maxZoom), hi = std::max(minZoom, maxZoom);
  // The stored value itself is clamped, so zooming back from a limit takes effect at once.
  zoom = std::clamp(zoom * factor, lo, hi);
}

glm::mat4 Camera::projectionMatrix() const {
  return glm::perspective(glm::radians(effectiveFieldOfView()), aspect(), nearClipPlane, farClipPlane);
}

namespace Screen {
int width() { return static_cast<int>(ui::screenSize(World::get()).x); }
int height() { return static_cast<int>(ui::screenSize(World::get()).y); }
glm::vec2 size() { return ui::screenSize(World::get()); }
void setSize(int w, int h) { ui::setScreenSize(World::get(), glm::vec2(w, h)); }
}  // namespace Screen

}  // namespace eng
