#pragma once
// Torch: on the torch object in the character's hand. While the object is
// switched on, the character named "Player" holds it: its animation
// controller's bool "IsHoldingTorch" follows the torch's active state.
#include "engine/component.h"
#include "engine/handle.h"

namespace game {

class Torch : public eng::Component {
 public:
  eng::ObjRef player;  // the object named "Player", found when switched on

  void OnEnable() override;
  void OnDisable() override;

 private:
  void hold(bool on);
};

}  // namespace game
