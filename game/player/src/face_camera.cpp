#include "player/face_camera.h"

#include "engine/camera.h"
#include "engine/registry.h"
#include "engine/transform.h"

namespace game {

void FaceCamera::LateUpdate() {
  // The canvas plane is the object's local x-y plane: the camera's own
  // rotation lays it parallel to the screen, right to the right and up up.
  if (eng::Camera* cam = eng::Camera::main(gameObject().world())) transform().setRotation(cam->transform().rotation());
}

ISLE_COMPONENT(FaceCamera, eng::Component) {}

}  // namespace game
