#pragma once
// EffectTrigger: a healing zone. Each physics step the player stands inside,
// its HealthSystem regenerates one extra step (when regeneration is enabled,
// without the quiet wait) and the zone's effect shows while the player is
// alive; leaving hides it.
#include "engine/component.h"
#include "engine/handle.h"

namespace game {

class EffectTrigger : public eng::Component {
 public:
  eng::ObjRef effect;

  void OnTriggerStay(const eng::TriggerInfo& other) override;
  void OnTriggerExit(const eng::TriggerInfo& other) override;
};

}  // namespace game
