/*
 * Calls Regenerate on the player's health while the player stays inside the volume, and shows the
 * effect object until the player leaves.
 */
#include "player/effect_trigger.h"

#include "core/world_names.h"
#include "engine/registry.h"
#include "player/health_system.h"

namespace game {

void EffectTrigger::OnTriggerStay(const eng::TriggerInfo& other) {
  if (!other.compareTag(Tag::Player) || !other.otherObject) return;
  HealthSystem* health = other.otherObject->getComponentInParent<HealthSystem>();
  if (!health) return;
  health->Regenerate();
  // Tested after Regenerate on each stay, so a dead player does not switch the effect on.
  if (!health->isDead)
    if (eng::GameObject* e = effect.get()) e->setActive(true);
}

void EffectTrigger::OnTriggerExit(const eng::TriggerInfo& other) {
  if (!other.compareTag(Tag::Player)) return;
  if (eng::GameObject* e = effect.get()) e->setActive(false);
}

ISLE_COMPONENT(EffectTrigger, eng::Component) { t.field("effect", &EffectTrigger::effect); }

}  // namespace game
