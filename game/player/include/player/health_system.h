#pragma once
// HealthSystem: hit points shared by the player and the enemies. It takes
// damage, shows it on a HealthBar, regenerates after 8 quiet seconds once
// regeneration is enabled, and runs the death sequence.
//
// What a hit and a death mean beyond that belongs to the owner: a component
// on the same object that implements IHealthOwner (the player's, an enemy's)
// supplies the hit reaction and the death. The hit reaction only runs for
// owners tagged "Player" or "Enemy"; an object without such a component has
// neither.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "player/health_bar.h"

namespace eng {
class Template;
}

namespace game {

class HealthSystem;

class IHealthOwner {
 public:
  virtual ~IHealthOwner() = default;
  // A hit that did not kill, after the effect spawned and before the bar
  // shows the new health.
  virtual void OnHealthHit(HealthSystem& health) = 0;
  // The owner's own death, awaited by the death sequence after the capsule
  // moved out of reach. It runs as a routine of the HealthSystem, so it ends
  // when the HealthSystem is disabled or destroyed.
  virtual eng::Routine OnHealthDeath(HealthSystem& health) = 0;
};

class HealthSystem : public eng::Component {
 public:
  static constexpr float kQuietSeconds = 8.f;  // after the last hit, before regenerating
  static constexpr float kRegenerationStep = 0.1f;
  static constexpr float kHitEffectHeight = 0.7f;

  eng::Ref<HealthBar> healthBar;
  const eng::Template* hitEffectPrefab = nullptr;
  float respawnTime = 120.f;  // an enemy's return time, set by its spawner
  float currentHealth = 0.f;
  float lastTimeBeingHit = 0.f;  // game time of the last non-instant, non-lethal hit
  bool isDead = false;
  bool isRegenerationEnabled = false;
  const eng::Template* respawnHandlerPrefab = nullptr;
  float maxHealth = 100.f;

  void Start() override;
  void Update() override;

  // Full health; the bar hides.
  void RefreshHealth();
  // Ignored while dead. An instant hit only lowers the health and shows the
  // bar: it never kills, spawns nothing and leaves the last-hit time alone.
  void TakeDamage(float damage, bool instant);
  // Raises the maximum by a positive amount (current health unchanged) and
  // makes the bar glow.
  void SetMaxHealth(float healthIncrease);
  void EnableRegeneration();
  // One regeneration step of 0.1, when alive and enabled; an overshoot past
  // the maximum is clamped and hides the bar.
  void Regenerate();

  // The owner's reactions, or none.
  IHealthOwner* owner() const;

 private:
  eng::Routine DeathSequence();
  void setBar(float ratio);
};

}  // namespace game
