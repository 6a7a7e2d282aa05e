#pragma once
// CameraTrigger: a trigger volume that pulls the main camera to a fixed,
// wider framing (the trigger's own position, offset (0, 14, 13)) while the
// player stands inside, and hands it back to the player on leaving.
#include "core/follow_camera.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace game {

class CameraTrigger : public eng::Component {
 public:
  eng::Ref<FollowCamera> cam;  // the main camera's, taken before the first frame

  void Start() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;
  void OnTriggerExit(const eng::TriggerInfo& other) override;
};

}  // namespace game
