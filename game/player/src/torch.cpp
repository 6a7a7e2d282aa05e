/*
 * Keeps the player's "IsHoldingTorch" animator flag matched to whether this component is enabled.
 */
#include "player/torch.h"

#include "core/world_names.h"
#include "engine/animator.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace game {

void Torch::OnEnable() {
  player = gameObject().world().find(Name::Player);
  hold(true);
}

void Torch::OnDisable() { hold(false); }

void Torch::hold(bool on) {
  eng::GameObject* p = player.get();
  // Without a player, as when the lookup found none, the flag is left alone.
  if (!p) return;
  if (eng::Animator* anim = p->getComponentInChildren<eng::Animator>(true)) anim->SetBool("IsHoldingTorch", on);
}

ISLE_COMPONENT(Torch, eng::Component) { t.field("player", &Torch::player); }

}  // namespace game
