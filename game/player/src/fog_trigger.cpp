/*
 * Removes a patch of fog for good once the player walks into it. RemoveFog stores 1 under
 * uniqueId, so on later loads Start() removes the fog again without a visit; triggers that share
 * an id are therefore lifted together.
 */
#include "player/fog_trigger.h"

#include "core/world_names.h"
#include "engine/model.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace game {

bool FogTrigger::isLifted() const { return eng::prefs().getInt(uniqueId, 0) == 1; }

void FogTrigger::setLifted(bool lifted) { eng::prefs().setInt(uniqueId, lifted ? 1 : 0); }

void FogTrigger::Start() {
  if (eng::GameObject* parent = gameObject().parent()) ps = parent->getComponent<eng::ParticleSystem>();
  if (isLifted()) RemoveFog();
}

void FogTrigger::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (other.compareTag(Tag::Player)) RemoveFog();
}

void FogTrigger::RemoveFog() {
  // The volume goes off at once, but a second overlap reported in the same
  // step must not schedule the removal twice.
  if (removing_) return;
  removing_ = true;
  setLifted(true);
  for (eng::Collider* c : gameObject().getComponents<eng::Collider>()) c->setEnabled(false);
  if (eng::ParticleSystem* p = ps.get()) p->emissionRate = 0.f;
  // The parent carries the particle system, so the whole fog is destroyed with it. The delay
  // leaves particles already emitted some time to fade, since only new ones are stopped above.
  eng::GameObject* fog = gameObject().parent() ? gameObject().parent() : &gameObject();
  gameObject().world().destroy(fog, kRemoveDelay);
}

ISLE_COMPONENT(FogTrigger, eng::Component) {
  t.field("uniqueId", &FogTrigger::uniqueId);
  t.field("ps", &FogTrigger::ps);
  t.op("RemoveFog", &FogTrigger::RemoveFog);
}

}  // namespace game
