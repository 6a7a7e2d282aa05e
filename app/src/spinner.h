#pragma once
// Turns its object steadily about its own axes (scenery: lamps, sails,
// floating signs). Follows the time scale, so a paused game stops it.
#include <glm/glm.hpp>

#include "engine/component.h"

namespace isle {

class Spinner : public eng::Component {
 public:
  glm::vec3 degreesPerSecond{0.f, 90.f, 0.f};  // local Euler rates

  void Update() override;
  // Degrees turned since creation (length of the rate times the scaled time).
  double turnedDegrees() const { return turned_; }

 private:
  double turned_ = 0.0;
};

}  // namespace isle
