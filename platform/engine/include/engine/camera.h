#pragma once
// Cameras and the screen.
//
// Screen positions are pixels from the bottom-left corner, y up (the space
// the interface widgets and the input use). The screen size is the
// interface's (see engine/ui/screen.h): the front end sets it to the window
// size; headless it stays at 1080 x 2340.
//
// The world is left-handed: +x right, +y up, +z forward. A camera looks
// along its object's forward axis.
#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/types.h"

namespace eng {

class World;

struct CameraRay {
  glm::vec3 origin{0.f};     // on the near plane
  glm::vec3 direction{0.f};  // unit length
};

class Camera : public Component {
 public:
  float fieldOfView = 60.f;  // vertical, degrees
  // On a narrow (portrait) screen the vertical field widens until the
  // horizontal one is at least this many degrees, so a phone held upright
  // sees as much width of the world as the authored view meant; 0 keeps the
  // vertical field as it is.
  float minHorizontalFieldOfView = 0.f;
  // Multiplies the field of view (pinch and wheel zoom), clamped to
  // [minZoom, maxZoom]; below 1 is closer.
  float zoom = 1.f;
  float minZoom = 0.6f;
  float maxZoom = 1.35f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  Color backgroundColor{0.53f, 0.75f, 0.92f, 1.f};

  // The main camera: the first enabled camera on an active object tagged
  // "MainCamera", else the first enabled camera at all; none without one.
  static Camera* main();
  static Camera* main(World& w);

  // x, y in screen pixels; z the distance in front of the camera (negative
  // behind it, where x and y come out mirrored as with any perspective).
  glm::vec3 worldToScreenPoint(const glm::vec3& world) const;
  // The same in 0..1 of the screen.
  glm::vec3 worldToViewportPoint(const glm::vec3& world) const;
  // The world point at the screen point (x, y) and distance z in front.
  glm::vec3 screenToWorldPoint(const glm::vec3& screen) const;
  CameraRay screenPointToRay(glm::vec2 screen) const;
  float aspect() const;  // width / height of the screen
  // The vertical field of view in degrees the camera draws with: the
  // authored one, widened for a narrow screen, times the zoom.
  float effectiveFieldOfView() const;
  // Changes the zoom by a factor (a pinch, a wheel notch), within the limits.
  void zoomBy(float factor);

  // For drawing with OpenGL: the view matrix turns the left-handed world
  // into OpenGL's eye space (looking down -z), which mirrors it, so
  // front faces appear with the opposite winding.
  glm::mat4 viewMatrix() const;
  glm::mat4 projectionMatrix() const;

  void OnEnable() override;
  void OnDisable() override;
};

namespace Screen {
// The current world's screen.
int width();
int height();
glm::vec2 size();
void setSize(int width, int height);
}  // namespace Screen

}  // namespace eng
