/*
 * Each frame turns the transform by rate times delta time and adds that step's length to a total,
 * which grows for negative rates too.
 */
#include "spinner.h"

#include "engine/registry.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace isle {

void Spinner::Update() {
  const float dt = eng::Time::deltaTime();
  transform().rotate(degreesPerSecond * dt);
  turned_ += static_cast<double>(glm::length(degreesPerSecond)) * dt;
}

}  // namespace isle

ISLE_COMPONENT_NAMED(isle::Spinner, eng::Component, "Spinner") {
  t.field("degreesPerSecond", &isle::Spinner::degreesPerSecond);
}
