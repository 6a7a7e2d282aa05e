#pragma once
// The view the 3D scene is drawn with, taken from the scene each frame.
#include <optional>

#include <glm/glm.hpp>

namespace eng {
class World;
class Camera;
}  // namespace eng

namespace render {

struct CameraView {
  glm::mat4 view{1.f};
  glm::mat4 projection{1.f};
  glm::vec3 position{0.f};
  glm::vec3 forward{0.f, 0.f, 1.f};
  glm::vec3 right{1.f, 0.f, 0.f};
  glm::vec3 up{0.f, 1.f, 0.f};
  float fovY = 60.f;  // degrees
  float nearPlane = 0.3f;
  float farPlane = 400.f;
  // The camera's clear colour; none for the fallback view.
  std::optional<glm::vec3> background;

  glm::mat4 viewProjection() const { return projection * view; }
  // World point to window pixels (origin bottom-left) and distance in front
  // of the camera; none behind it.
  std::optional<glm::vec3> worldToScreen(const glm::vec3& p, glm::vec2 screen) const;
};

// The engine camera's view (its matrices, so drawing and the engine's
// projection agree).
CameraView cameraView(const eng::Camera& camera);
// For a scene without a camera: the game's follow offset (0, 10, 9) above
// the object tagged "Player", else an overview of the terrain, so a scene
// under construction still shows something. Same conventions as a camera
// (left-handed world, looking along +z of its rotation).
CameraView fallbackCamera(eng::World& world, float aspect);

}  // namespace render
