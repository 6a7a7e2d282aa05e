/*
 * Keeps an object's health and leaves the reactions to the IHealthOwner on the same object. A hit
 * goes through TakeDamage to OnHealthHit, or, when it is lethal, through DeathSequence to
 * OnHealthDeath. From then on isDead blocks damage and regeneration until the owner clears it and
 * calls RefreshHealth.
 */
#include "player/health_system.h"

#include "core/world_names.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/world.h"

namespace game {

void HealthSystem::Start() { RefreshHealth(); }

void HealthSystem::Update() {
  // TakeDamage stamps the time, so healing starts only after kQuietSeconds without a hit.
  if (!isDead && eng::Time::time() - lastTimeBeingHit > kQuietSeconds) Regenerate();
}

IHealthOwner* HealthSystem::owner() const {
  // The first component that implements the interface is taken.
  for (const auto& c : gameObject().components())
    if (auto* o = dynamic_cast<IHealthOwner*>(c.get())) return o;
  return nullptr;
}

void HealthSystem::setBar(float ratio) {
  if (HealthBar* bar = healthBar.get()) bar->SetHealth(ratio);
}

void HealthSystem::RefreshHealth() {
  currentHealth = maxHealth;
  if (HealthBar* bar = healthBar.get()) bar->HideHealthBar();
}

void HealthSystem::TakeDamage(float damage, bool instant) {
  if (isDead) return;
  currentHealth -= damage;
  // An instant loss only moves the bar: no hit effect, no reaction from the owner and no new quiet
  // time. The player's wound at first launch uses it.
  if (instant) {
    setBar(currentHealth / maxHealth);
    return;
  }
  eng::World& world = gameObject().world();
  if (hitEffectPrefab)
    world.instantiate(*hitEffectPrefab, transform().position() + glm::vec3(0.f, kHitEffectHeight, 0.f),
                      glm::quat(1.f, 0.f, 0.f, 0.f));
  if (currentHealth <= 0.f) {
    // Dead from here on, so hits that land during the death animation and
    // the regeneration change nothing.
    isDead = true;
    startRoutine(DeathSequence());
    return;
  }
  if (gameObject().compareTag(Tag::Enemy) || gameObject().compareTag(Tag::Player))
    if (IHealthOwner* o = owner()) o->OnHealthHit(*this);
  setBar(currentHealth / maxHealth);
  lastTimeBeingHit = static_cast<float>(eng::Time::time());
}

void HealthSystem::SetMaxHealth(float healthIncrease) {
  if (healthIncrease <= 0.f) return;
  // The argument is an increase, not the new maximum. Current health stays as it is, so at 100 of
  // 100 an increase of 20 leaves 100 of 120 for Regenerate to fill.
  maxHealth += healthIncrease;
  if (HealthBar* bar = healthBar.get()) {
    bar->ShowHealthBar();
    bar->Glow();
  }
}

void HealthSystem::EnableRegeneration() { isRegenerationEnabled = true; }

void HealthSystem::Regenerate() {
  if (isDead || !isRegenerationEnabled) return;
  if (currentHealth < maxHealth) {
    // A fixed step per call, which may overshoot: at 99.5 of 100 a step of 1 gives 100.5. The next
    // call then takes the branch below, cuts it back to the maximum and hides the bar.
    currentHealth += kRegenerationStep;
    setBar(currentHealth / maxHealth);
  } else if (currentHealth != maxHealth) {
    currentHealth = maxHealth;
    setBar(1.f);
    if (HealthBar* bar = healthBar.get()) bar->HideHealthBar();
  }
}

eng::Routine HealthSystem::DeathSequence() {
  // Out of reach of every trigger and scan until the owner's respawn puts it back.
  if (auto* capsule = gameObject().getComponent<eng::CapsuleCollider>()) capsule->setCenter({0.f, 1000.f, 0.f});
  // Awaited, so this routine lasts as long as the owner's own death sequence.
  if (IHealthOwner* o = owner()) co_await o->OnHealthDeath(*this);
}

ISLE_COMPONENT(HealthSystem, eng::Component) {
  t.field("healthBar", &HealthSystem::healthBar);
  t.field("hitEffectPrefab", &HealthSystem::hitEffectPrefab);
  t.field("respawnTime", &HealthSystem::respawnTime);
  t.field("currentHealth", &HealthSystem::currentHealth);
  t.field("lastTimeBeingHit", &HealthSystem::lastTimeBeingHit);
  t.field("isDead", &HealthSystem::isDead);
  t.field("isRegenerationEnabled", &HealthSystem::isRegenerationEnabled);
  t.field("respawnHandlerPrefab", &HealthSystem::respawnHandlerPrefab);
  t.field("maxHealth", &HealthSystem::maxHealth);
  t.op("RefreshHealth", &HealthSystem::RefreshHealth);
  t.op("SetMaxHealth", &HealthSystem::SetMaxHealth);
  t.op("EnableRegeneration", &HealthSystem::EnableRegeneration);
  t.op("Regenerate", &HealthSystem::Regenerate);
}

}  // namespace game
