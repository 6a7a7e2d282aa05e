// Enemies: the chase, attack and return in the physics step, the hit
// reaction and the death sequence behind the HealthSystem, the spawner, and
// the mission camera's closest enemy.
#include "player/enemy.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/audio_manager.h"
#include "core/follow_camera.h"
#include "core/ground_walker.h"
#include "core/respawn_handler.h"
#include "engine/animator.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "inventory/collectible.h"
#include "inventory/inventory_system.h"
#include "player/health_bar.h"
#include "player/player.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"

namespace game {

namespace {

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

void playSfx(int index) {
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(index);
}

}  // namespace

// ---- lifecycle ----------------------------------------------------------------------------

void Enemy::Awake() {
  inventorySystem = gameObject().getComponent<InventorySystem>();
  animator = gameObject().getComponent<eng::Animator>();
  healthSystem = gameObject().getComponent<HealthSystem>();
  if (!healthSystem)
    eng::log::warn(fmt::format("Enemy '{}': no HealthSystem on the object; it cannot be hurt", gameObject().path()));
}

void Enemy::Start() {
  // Replaces whatever mask was authored: the scan in FixedUpdate finds only colliders on the
  // player layer.
  layerMask = Layer::maskOf(Layer::Player);
  spawnPoint = transform().position();
  spawnRotation = transform().rotation();
  // targetPosition is the point each step eases toward, so it has to begin where the enemy stands.
  targetPosition = spawnPoint;
  checkClosestEnemy(true);
}

// A disable ends running routines, EnterCooldown among them. The flag would then stay set and
// FixedUpdate would return early from then on, so it is cleared here.
void Enemy::OnEnable() { onCooldown = false; }

// Without a HealthSystem the enemy counts as alive.
bool Enemy::isDead() const {
  const HealthSystem* h = healthSystem.get();
  return h && h->isDead;
}

void Enemy::setSpeed(float v) {
  if (eng::Animator* a = animator.get()) a->SetFloat("Speed", v);
}

// The cases are tested in order of precedence: dead, knocked back, cooling down, target dead,
// player in reach, and last the way home. Most of them return, so a knockback runs on through a
// cooldown, and a cooling enemy neither scans nor walks.
void Enemy::FixedUpdate() {
  if (isDead()) return;
  const float dt = eng::Time::fixedDeltaTime();

  if (beingKnockedBack) {
    // Stopped in place: the walk clip's root motion would otherwise carry it
    // forward against the push.
    setSpeed(0.f);
    StepClimb();
    const glm::vec3 here = transform().position();
    const glm::vec3 back = here - glm::normalize(transform().forward()) * knockBackPower;
    // Mixing by dt toward a point knockBackPower away moves the enemy knockBackPower * dt, so the
    // power acts as a speed: 5 with a step of 0.02 s gives 0.1 units. Height is taken from
    // targetPosition instead.
    glm::vec3 next = glm::mix(here, back, clamp01(dt));
    next.y = targetPosition.y;
    transform().setPosition(next);
    stayClear(transform(), targetPosition);  // a wall stops the push
    // The decay is taken off once per physics step, not scaled by dt. Only running down to zero
    // refills the power for the next hit.
    knockBackPower -= kKnockBackDecay;
    if (knockBackPower <= 0.f) {
      knockBackPower = kKnockBackPower;
      beingKnockedBack = false;
    }
    return;
  }

  if (onCooldown) return;
  // The last target found is kept. A dead player's capsule is moved out of reach, so the scan
  // would find nobody and the enemy would set off for home; this test makes it wait until the
  // player is alive again.
  if (eng::GameObject* t = target.get())
    if (const HealthSystem* h = t->getComponentInParent<HealthSystem>(); h && h->isDead) {
      setSpeed(0.f);  // waits where it is, not walking on its clip
      return;
    }

  // A range that leaves no positive radius skips the query and counts as nobody found.
  const float radius = acquisitionRange - kScanShrink;
  std::vector<eng::Collider*> found;
  if (radius > 0.f) found = eng::physics::overlapSphere(transform().position(), radius, layerMask);
  if (!found.empty()) {
    target = &found.front()->gameObject();
    const float d = glm::distance(transform().position(), found.front()->gameObject().transform().position());
    // The scan tests collider volumes while d is measured between object origins, so d can be
    // larger than the scan radius. Beyond acquisitionRange neither branch applies and the step
    // ends without a move.
    if (d <= attackRange) {
      Attack();
    } else if (d <= acquisitionRange) {
      // The notice sound plays once per pursuit: the flag stays set until the enemy starts for
      // home or respawns. A player first met inside attackRange is attacked without it.
      if (!targetAcquired) {
        targetAcquired = true;
        playSfx(enemyType == EnemyType::Skeleton ? Sfx::SkeletonNotice : Sfx::GoblinNotice);
      }
      MoveTowardsPlayer();
    }
    return;
  }
  // A tolerance is used because easing and root motion seldom end on the exact point; with an
  // equality test the enemy would keep walking about its spawn point.
  if (glm::distance(transform().position(), spawnPoint) > kHomeTolerance) {
    targetAcquired = false;
    ReturnToSpawnPosition();
  } else {
    setSpeed(0.f);
  }
}

// ---- behaviour steps ----------------------------------------------------------------------

void Enemy::Attack() {
  const float now = static_cast<float>(eng::Time::time());
  // attackSpeed is the pause between attacks in seconds, so a larger value means fewer attacks:
  // with 2, an attack at time 10 allows the next one only after 12.
  if (now - lastAttackTime <= attackSpeed) return;
  if (eng::GameObject* t = target.get()) faceFlat(transform(), t->transform().position());
  lastAttackTime = now;
  setSpeed(0.f);
  // This only starts the swing. The damage is dealt by Hit(), which is registered as an operation
  // of its own.
  if (eng::Animator* a = animator.get()) a->SetTrigger("Attack");
  startRoutine(EnterCooldown());
}

// Holds the enemy in place after an attack, as FixedUpdate returns while the flag is up.
// lastAttackTime covers the same span, and still limits attacks if OnEnable clears the flag early.
eng::Routine Enemy::EnterCooldown() {
  onCooldown = true;
  co_await eng::WaitSeconds{attackSpeed};
  onCooldown = false;
}

void Enemy::Hit() {
  if (isDead()) return;
  eng::GameObject* t = target.get();
  if (!t) return;
  // The distance is measured again when the blow lands, with kHitReach added, so a player who has
  // moved far enough away since the swing began is not hurt.
  if (glm::distance(transform().position(), t->transform().position()) > attackRange + kHitReach) return;
  if (HealthSystem* h = t->getComponentInParent<HealthSystem>()) h->TakeDamage(attackDamage, false);
}

// The step shared by the chase and the way home. On land the goal only sets the facing, and the
// walk clip's root motion, driven by "Speed", carries the enemy there. On water targetPosition
// itself is moved toward the goal.
void Enemy::moveTowards(const glm::vec3& goal, float speed) {
  const float dt = eng::Time::fixedDeltaTime();
  fallStep(transform(), Probe(), targetPosition, fallSpeed, dt);
  faceFlat(transform(), goal);
  setSpeed(speed);
  const eng::Animator* a = animator.get();
  if (a && a->GetBool("IsOnWater")) {
    glm::vec3 dir = goal - transform().position();
    // Dropping the height keeps the swim level. The length test then avoids normalising a zero
    // vector, which would put NaN into targetPosition when the goal is straight above or below.
    dir.y = 0.f;
    if (glm::length(dir) > 1e-6f) {
      dir = glm::normalize(dir) * kSwimStep;
      targetPosition.x += dir.x;
      targetPosition.z += dir.z;
    }
  }
  easeToward(transform(), targetPosition, dt);
  // Has to follow the easing, since it is the eased position that may end up too close to an
  // obstacle.
  stayClear(transform(), targetPosition);
}

// A skeleton chases at 0.93 and a goblin at 1; both go home at 1. The value is the animator's
// "Speed" parameter, not units per second.
void Enemy::MoveTowardsPlayer() {
  eng::GameObject* t = target.get();
  if (!t) return;
  moveTowards(t->transform().position(), enemyType == EnemyType::Skeleton ? 0.93f : 1.f);
}

void Enemy::ReturnToSpawnPosition() { moveTowards(spawnPoint, 1.f); }

// Repeated in the late phase so that movement applied since the last physics step is checked too.
// A dead enemy is left alone, as its body has to sink through the ground.
void Enemy::LateUpdate() {
  if (!isDead()) stayClear(transform(), targetPosition);
}

void Enemy::StepClimb() { Probe(); }

// The one place where an enemy tests the ground: moveTowards feeds the result to fallStep, while
// StepClimb drops it and wants only the effects of the probe.
Climb Enemy::Probe() {
  const Climb c = climbStep(
      transform(), {.mask = groundLayer, .lakes = false, .origin = stepRayUpper.get(), .animator = animator.get()},
      onGround, targetPosition);
  // The delayed call goes by name, so renaming the method means changing this string and its
  // registration as well.
  if (c.leftGround) invoke("Splash", kSplashDelay);
  return c;
}

void Enemy::Splash() { splash(gameObject().world(), splashPrefab, transform().position()); }

void Enemy::Knockback() {
  if (eng::Animator* a = animator.get()) a->SetTrigger("BeingHit");
  // The power is left as it is: a second hit during a knockback carries on
  // from the decayed speed.
  beingKnockedBack = true;
}

// ---- hit and death ------------------------------------------------------------------------

void Enemy::OnHealthHit(HealthSystem&) {
  // TakeDamage calls this only for a hit the enemy survives. A lethal one goes to OnHealthDeath
  // instead, which plays the hit sound itself.
  playSfx(enemyType == EnemyType::Skeleton ? Sfx::SkeletonHit : Sfx::GoblinHit);
  eng::Haptics::get().pulse(eng::HapticPulse::Light);
  Knockback();
}

// Awaited by HealthSystem::DeathSequence. Progress is counted first, then the loot drops and the
// body falls as a ragdoll, is frozen, sinks, and is left to a respawn timer that calls Respawn().
eng::Routine Enemy::OnHealthDeath(HealthSystem& health) {
  if (enemyType == EnemyType::Skeleton) {
    playSfx(Sfx::SkeletonHit);
    playSfx(Sfx::SkeletonDie);
    QuestsController::AddQuestData("SkeletonDefeat", 1, true);
  } else {
    playSfx(Sfx::GoblinHit);
    playSfx(Sfx::GoblinDie);
    QuestsController::AddQuestData("GoblinDefeat", 1, true);
  }
  if (HealthBar* bar = health.healthBar.get()) bar->HideHealthBar();
  // Must be set before checkClosestEnemy below, which skips dead enemies; otherwise this one could
  // be chosen as the camera target again. TakeDamage has already set it when the death comes from
  // there.
  health.isDead = true;

  if (MissionSystem* ms = Missions::instance())
    if (MissionObjective* o = ms->currentObjective()) {
      // Raised before checkObjective() so that the check sees this kill.
      o->counter += 1;
      Missions::checkObjective();
      // False updates the objective's camera target without moving the camera to it.
      checkClosestEnemy(false);
    }

  DropLoot();
  EnableRagdoll();
  co_await eng::WaitSeconds{kRagdollSeconds};

  // The bodies are made kinematic before the sink, because simulated ones would rest on the ground
  // instead of following the root down.
  DisableRagdoll();
  gameObject()
      .world()
      .tweens()
      .move(transform(), {0.f, -kSinkDepth, 0.f}, kSinkSeconds)
      .relative()
      .ease(eng::Ease::Linear);
  // As long as the tween, so the respawn timer starts only when the body has finished sinking.
  co_await eng::WaitSeconds{kSinkSeconds};

  // The timer may fire after the enemy is destroyed, so the listener keeps a Ref and tests it
  // instead of using a bare this.
  eng::Ref<Enemy> self(this);
  if (RespawnHandler* timer = RespawnHandler::Spawn(health.respawnHandlerPrefab, &gameObject(), health.respawnTime))
    timer->onRespawn.addListener([self] {
      if (self) self->Respawn();
    });

  // Resets the first container once the body is gone. The test for an empty list is needed because
  // front() on one is undefined.
  if (InventorySystem* inv = inventorySystem.get(); inv && !inv->containers.empty()) inv->containers.front().reset();
}

// The loot goes to the current target, so an enemy that never found a player drops nothing.
void Enemy::DropLoot() {
  eng::GameObject* t = target.get();
  if (!t) return;
  if (lootList.empty()) {
    eng::log::warn(fmt::format("Enemy '{}': the loot list is empty; nothing dropped", gameObject().path()));
    return;
  }
  // Relies on range() leaving out its upper bound: with three entries it may draw 0, 1 or 2.
  const int i = eng::Random::range(0, static_cast<int>(lootList.size()));
  Player* player = t->getComponentInParent<Player>();
  CollectibleSpawner* spawner = CollectibleSpawner::create(lootList[static_cast<std::size_t>(i)],
                                                           transform().position(), transform().rotation(), *this);
  // The scan may have stored a child of the player, so the object that carries the Player
  // component is preferred, with the target itself as the fallback.
  if (spawner) spawner->init(player ? &player->gameObject() : t, inventorySystem.get(), 1, 1, 0);
}

// Hands the body from the animator to physics. The animator is switched off because it would go on
// posing the bones that the rigidbodies now move.
void Enemy::EnableRagdoll() {
  for (eng::Rigidbody* rb : gameObject().getComponentsInChildren<eng::Rigidbody>()) {
    rb->setKinematic(false);
    rb->setUseGravity(true);
  }
  for (eng::Collider* c : gameObject().getComponentsInChildren<eng::Collider>()) c->setEnabled(true);
  for (const eng::ObjRef& o : objectsToHide)
    if (eng::GameObject* g = o.get()) g->setActive(false);
  if (eng::Animator* a = animator.get()) a->setEnabled(false);
  if (eng::Rigidbody* hips = hipsRB.get()) {
    glm::vec3 from = transform().position();
    // The vector runs from the target to the enemy, so the impulse throws the body away from the
    // player. It is not normalised: at 2 units the impulse is twice as strong as at 1.
    if (eng::GameObject* t = target.get()) from -= t->transform().position();
    const float push = enemyType == EnemyType::Skeleton ? kSkeletonPush : kGoblinPush;
    hips->addForce(from * push, eng::ForceMode::Impulse);
  }
}

void Enemy::DisableRagdoll() {
  for (eng::Rigidbody* rb : gameObject().getComponentsInChildren<eng::Rigidbody>()) {
    rb->setKinematic(true);
    rb->setUseGravity(false);
  }
  for (eng::Collider* c : gameObject().getComponentsInChildren<eng::Collider>()) c->setEnabled(false);
  // Has to come after the loop, which can switch off the enemy's own collider along with those of
  // the limbs.
  if (auto* own = gameObject().getComponent<eng::Collider>()) own->setEnabled(true);
}

// Takes back what the death sequence changed: health, animator, capsule, place and hidden objects.
// The limbs were already frozen by DisableRagdoll.
void Enemy::Respawn() {
  if (HealthSystem* h = healthSystem.get()) {
    h->isDead = false;
    h->RefreshHealth();
  }
  targetAcquired = false;
  if (eng::Animator* a = animator.get()) {
    a->setEnabled(true);
    a->SetTrigger("Idle");
  }
  // DeathSequence lifted the centre by 1000 to keep the body out of every scan; until it is back
  // the enemy cannot be found.
  if (auto* capsule = gameObject().getComponent<eng::CapsuleCollider>()) capsule->setCenter({0.f, 0.f, 0.f});
  transform().setPosition(spawnPoint);
  transform().setRotation(spawnRotation);
  // Must move together with the transform, or the next step would ease the enemy back toward the
  // place where it died.
  targetPosition = spawnPoint;
  for (const eng::ObjRef& o : objectsToHide)
    if (eng::GameObject* g = o.get()) g->setActive(true);
}

// ---- the mission camera -----------------------------------------------------------------------

void Enemy::checkClosestEnemy(bool cameraShow) {
  // Points the current objective's camera target at the living enemy nearest to the player.
  // Without an objective, a related enemy or camp, or a player, nothing changes.
  MissionSystem* ms = Missions::instance();
  MissionObjective* objective = ms ? ms->currentObjective() : nullptr;
  if (!objective) return;
  eng::GameObject* related = objective->relatedObject.get();
  // An objective about a camp (its spawner) counts the camp's goblins too.
  if (!related || !(related->getComponent<Enemy>() || related->getComponent<EnemySpawner>())) return;
  Player* player = Player::find();
  if (!player) return;
  const glm::vec3 from = player->transform().position();
  Enemy* closest = nullptr;
  // Starting from the limit instead of infinity rules out enemies at that distance or farther; if
  // none is nearer, the objective keeps its earlier target.
  float best = kClosestLimit;
  for (Enemy* e : eng::World::get().findObjectsOfType<Enemy>()) {
    if (e->isDead()) continue;
    const float d = glm::distance(from, e->transform().position());
    if (d < best) {
      best = d;
      closest = e;
    }
  }
  if (!closest) return;
  objective->cameraTarget = &closest->gameObject();
  if (cameraShow) FollowCamera::ShowPOI(std::vector<eng::ObjRef>{eng::ObjRef(&closest->gameObject())});
}

// ---- the spawner ------------------------------------------------------------------------------

void EnemySpawner::Start() { SpawnOnRandomPoint(); }

// Rebuilds the points from the children on each call, which replaces any authored list. Returns
// null when nothing usable was spawned.
Enemy* EnemySpawner::SpawnOnRandomPoint() {
  spawnPoints.clear();
  for (eng::GameObject* c : gameObject().children()) spawnPoints.emplace_back(c);
  const eng::Template* prefab = nullptr;
  if (enemyType == EnemyType::Skeleton)
    prefab = skeletonPrefab;
  else if (enemyType == EnemyType::Goblin)
    prefab = goblinPrefab;
  else
    return nullptr;
  if (!prefab) {
    eng::log::error(fmt::format("EnemySpawner '{}': no template for enemy type {}; nothing spawned",
                                gameObject().path(), static_cast<int>(enemyType)));
    return nullptr;
  }
  if (spawnPoints.empty()) {
    eng::log::error(fmt::format("EnemySpawner '{}': no spawn points (children); nothing spawned", gameObject().path()));
    return nullptr;
  }
  const int i = eng::Random::range(0, static_cast<int>(spawnPoints.size()));
  eng::GameObject* point = spawnPoints[static_cast<std::size_t>(i)].get();
  // The enemy is placed beside the spawner, under the same parent. As a child of the spawner it
  // would be taken for a spawn point on the next call.
  eng::GameObject* spawned = gameObject().world().instantiate(*prefab, point->transform().position(),
                                                              point->transform().rotation(), gameObject().parent());
  if (!spawned) return nullptr;
  // The spawner's time overrides the template's; OnHealthDeath later passes it to the respawn
  // timer.
  if (auto* h = spawned->getComponent<HealthSystem>()) h->respawnTime = respawnTime;
  Enemy* enemy = spawned->getComponent<Enemy>();
  if (!enemy)
    eng::log::error(
        fmt::format("EnemySpawner '{}': the spawned '{}' carries no Enemy", gameObject().path(), spawned->name));
  return enemy;
}

// The strings are the names scene files use, so renaming one cuts off the values authored under
// it.
ISLE_COMPONENT(Enemy, eng::Component) {
  t.field("inventorySystem", &Enemy::inventorySystem);
  t.field("enemyType", &Enemy::enemyType);
  t.field("acquisitionRange", &Enemy::acquisitionRange);
  t.field("attackRange", &Enemy::attackRange);
  t.field("attackSpeed", &Enemy::attackSpeed);
  t.field("attackDamage", &Enemy::attackDamage);
  t.field("lootList", &Enemy::lootList);
  t.field("stepRayUpper", &Enemy::stepRayUpper);
  t.field("groundLayer", &Enemy::groundLayer);
  t.field("hipsRB", &Enemy::hipsRB);
  t.field("objectsToHide", &Enemy::objectsToHide);
  t.field("splashPrefab", &Enemy::splashPrefab);
  // Authored values for this and for spawnPoint do not last, since Start() overwrites both.
  t.field("layerMask", &Enemy::layerMask);
  t.field("target", &Enemy::target);
  t.field("spawnPoint", &Enemy::spawnPoint);
  t.field("lastAttackTime", &Enemy::lastAttackTime);
  t.field("onCooldown", &Enemy::onCooldown);
  t.field("targetPosition", &Enemy::targetPosition);
  t.field("onGround", &Enemy::onGround);
  t.field("targetAcquired", &Enemy::targetAcquired);
  t.field("beingKnockedBack", &Enemy::beingKnockedBack);
  t.field("knockBackPower", &Enemy::knockBackPower);
  t.op("Attack", &Enemy::Attack);
  t.op("MoveTowardsPlayer", &Enemy::MoveTowardsPlayer);
  t.op("ReturnToSpawnPosition", &Enemy::ReturnToSpawnPosition);
  t.op("StepClimb", &Enemy::StepClimb);
  t.op("Hit", &Enemy::Hit);
  t.op("Splash", &Enemy::Splash);
  t.op("Knockback", &Enemy::Knockback);
  t.op("DropLoot", &Enemy::DropLoot);
  t.op("EnableRagdoll", &Enemy::EnableRagdoll);
  t.op("DisableRagdoll", &Enemy::DisableRagdoll);
  t.op("Respawn", &Enemy::Respawn);
}

ISLE_COMPONENT(EnemySpawner, eng::Component) {
  t.field("enemyType", &EnemySpawner::enemyType);
  t.field("goblinPrefab", &EnemySpawner::goblinPrefab);
  t.field("skeletonPrefab", &EnemySpawner::skeletonPrefab);
  t.field("spawnPoints", &EnemySpawner::spawnPoints);
  t.field("respawnTime", &EnemySpawner::respawnTime);
}

}  // namespace game
