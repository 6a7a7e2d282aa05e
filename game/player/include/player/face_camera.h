#pragma once
// FaceCamera: keeps its object turned like the main camera after every frame,
// so a world-space canvas on a turning character (the bars over its head)
// is always seen face-on instead of edge-on.
#include "engine/component.h"

namespace game {

class FaceCamera : public eng::Component {
 public:
  void LateUpdate() override;
};

}  // namespace game
