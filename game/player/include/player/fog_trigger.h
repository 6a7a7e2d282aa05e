#pragma once
// FogTrigger: a trigger volume under a fog particle effect. The fog lifts
// for good the first time the player walks in: the state is stored under
// `uniqueId` (1 = lifted), so a lifted bank is removed again at every load.
// Banks without an id share the empty key and so one state.
#include <string>

#include "engine/component.h"
#include "engine/handle.h"

namespace eng {
class ParticleSystem;
}

namespace game {

class FogTrigger : public eng::Component {
 public:
  static constexpr float kRemoveDelay = 5.f;  // seconds the fading particles get

  std::string uniqueId;
  eng::Ref<eng::ParticleSystem> ps;  // the parent's, taken before the first frame

  bool isLifted() const;
  void setLifted(bool lifted);

  void Start() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;

  // Stores the lifted state, switches the volume off, stops the emission
  // (live particles fade out) and destroys the parent fog object after
  // kRemoveDelay seconds.
  void RemoveFog();

 private:
  bool removing_ = false;
};

}  // namespace game
