#pragma once
// The sawmill at work: while its crafter runs, the saw spins a fixed step
// per frame and logs slide through it with sparks, one 2.1 s cycle after the
// other. A second craft start while a cycle runs starts an overlapping
// cycle; clearing isActive lets the cycles in hand finish. Every cycle puts
// the log back where it rested when the sawmill was created, so overlapping
// cycles never leave it shifted.
//
// Authored wiring: the sawmill crafter's onStart calls onCraftStart and its
// onComplete calls onCraftCompleted.
#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace game {

class SawmillAnimation : public eng::Component {
 public:
  static constexpr float kLogPop = 0.2f;
  static constexpr float kLogSlide = 1.7f;
  static constexpr float kLogTravel = -1.5f;

  eng::ObjRef saw;
  eng::ObjRef log_;
  eng::ObjRef sparks;
  bool isActive = false;
  float sawRotateSpeed_x = 0.f;
  float sawRotateSpeed_y = 0.f;
  float sawRotateSpeed_z = 0.f;

  void Awake() override;
  void Start() override;
  void Update() override;
  void onCraftStart();
  void onCraftCompleted();
  // Cycles started and not yet finished.
  int runningCycles() const { return cycles_; }

 private:
  eng::Routine Animate();
  int cycles_ = 0;
  glm::vec3 logRest_{0.f};
};

}  // namespace game
