#pragma once
// Enemies and wildlife.
//
// Enemy: a goblin or skeleton that waits at its spawn point, notices the
// player's volume in a sphere of acquisitionRange - 3, walks (or swims) to
// it, attacks every attackSpeed seconds, is knocked back by each non-lethal
// hit, falls as a ragdoll when killed, drops one collectible from its own
// InventorySystem and comes back at its spawn point through a respawn timer.
// The object (tagged "Enemy") carries the Enemy, an InventorySystem (slot 0
// is the loot stock, refilled after each death), an Animator, a
// HealthSystem (whose hit reaction and death the Enemy supplies) and a
// CapsuleCollider. Land motion is the walk clip's root motion; the physics
// step turns the enemy, keeps it on the probed ground and moves it only in
// water, in a knockback and on the way home.
//
// EnemySpawner places one enemy at a random child of its own when the level
// starts. Rabbit and SeaSerpent are decorative wildlife.
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/ground_walker.h"
#include "core/mission_item.h"
#include "core/world_names.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "player/health_system.h"

namespace eng {
class Animator;
class Rigidbody;
class Template;
}  // namespace eng

namespace game {

class InventorySystem;

enum class EnemyType { Goblin = 0, Skeleton = 1 };

class Enemy : public eng::Component, public IHealthOwner, public IMissionItem {
 public:
  // As a mission subject: an objective about an enemy counts defeats (its
  // loot inventory does not answer), and points the arrow at the closest
  // living enemy meanwhile.
  bool completed(const MissionObjective&) const override { return false; }
  bool countsUnits() const override { return true; }
  void leadTo(MissionObjective&) const override { checkClosestEnemy(true); }

  static constexpr float kScanShrink = 3.f;  // the scan radius is acquisitionRange minus this
  static constexpr float kHomeTolerance = 0.05f;
  static constexpr float kKnockBackPower = 6.f;
  static constexpr float kKnockBackDecay = 0.4f;
  static constexpr float kSwimStep = 0.07f;
  static constexpr float kHitReach = 1.f;  // beyond attackRange, for the strike
  static constexpr float kRagdollSeconds = 3.f;
  static constexpr float kSinkDepth = 1.5f;
  static constexpr float kSinkSeconds = 3.f;
  static constexpr float kGoblinPush = 350.f;
  static constexpr float kSkeletonPush = 120.f;
  static constexpr float kClosestLimit = 1000.f;

  // ---- fields in the order of the data model ----
  eng::Ref<InventorySystem> inventorySystem;  // same object, taken when created
  EnemyType enemyType = EnemyType::Goblin;
  float acquisitionRange = 8.f;
  float attackRange = 1.5f;
  float attackSpeed = 1.5f;
  float attackDamage = 10.f;
  std::vector<const eng::Template*> lootList;  // CollectibleSpawner templates
  eng::ObjRef stepRayUpper;                    // probe origin; the enemy itself when unset
  // The layers the ground probe tells apart; enemies know no lakes.
  int groundLayer = Layer::maskOf(Layer::Ground) | Layer::maskOf(Layer::Sea);
  eng::Ref<eng::Rigidbody> hipsRB;
  std::vector<eng::ObjRef> objectsToHide;
  const eng::Template* splashPrefab = nullptr;
  int layerMask = 0;   // set before the first frame to the player's layer
  eng::ObjRef target;  // the player's volume found by the last scan
  glm::vec3 spawnPoint{0.f};
  glm::quat spawnRotation{1.f, 0.f, 0.f, 0.f};
  eng::Ref<eng::Animator> animator;     // same object, taken when created
  eng::Ref<HealthSystem> healthSystem;  // same object, taken when created
  // Far in the past, so the first attack of a run is not held back.
  float lastAttackTime = -1.0e9f;
  bool onCooldown = false;
  glm::vec3 targetPosition{0.f};
  float fallSpeed = 0.f;  // downward, while it falls
  bool onGround = true;
  bool targetAcquired = false;
  bool beingKnockedBack = false;
  float knockBackPower = kKnockBackPower;

  // ---- lifecycle ----
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void FixedUpdate() override;
  void LateUpdate() override;  // clears walls its walk carried it into

  // ---- behaviour steps ----
  void Attack();
  void MoveTowardsPlayer();
  void ReturnToSpawnPosition();
  // The ground probe: resets targetPosition to here at the ground's height
  // and tells land from sea.
  void StepClimb();
  Climb Probe();  // the same, with what it found
  // Bound to the hit moment of the attack clip: damages the target when it
  // is still within attackRange + 1.
  void Hit();
  void Splash();
  eng::Routine EnterCooldown();
  void Knockback();
  void DropLoot();
  void EnableRagdoll();
  void DisableRagdoll();
  // Back at the spawn point with full health (the respawn timer calls it).
  void Respawn();

  bool isDead() const;

  // Points the current mission objective's camera target at the closest
  // living enemy, when that objective is about an enemy; with cameraShow
  // the follow camera visits it too.
  static void checkClosestEnemy(bool cameraShow);

  // ---- what the health system asks ----
  void OnHealthHit(HealthSystem& health) override;
  eng::Routine OnHealthDeath(HealthSystem& health) override;

 private:
  // One step toward `goal` (the player's volume or the spawn point).
  void moveTowards(const glm::vec3& goal, float speed);
  void setSpeed(float v);
};

class EnemySpawner : public eng::Component, public IMissionItem {
 public:
  // As a mission subject: an objective about a camp counts its defeats like
  // one about an enemy.
  bool completed(const MissionObjective&) const override { return false; }
  bool countsUnits() const override { return true; }
  void leadTo(MissionObjective&) const override { Enemy::checkClosestEnemy(true); }

  EnemyType enemyType = EnemyType::Goblin;
  const eng::Template* goblinPrefab = nullptr;
  const eng::Template* skeletonPrefab = nullptr;
  std::vector<eng::ObjRef> spawnPoints;  // the spawner's children, collected before the first frame
  float respawnTime = 120.f;

  void Start() override;
  // Spawns the enemy of enemyType at one of the children, under the
  // spawner's parent; none for an unknown type or without children.
  Enemy* SpawnOnRandomPoint();
};

// On a child of the rabbit's object, with a trigger volume: a volume tagged
// "Player" entering makes the parent run 50 units away in 8 seconds and
// then removes it.
class Rabbit : public eng::Component {
 public:
  static constexpr float kFlightDistance = 50.f;
  static constexpr float kFlightSeconds = 8.f;

  eng::Ref<eng::Animator> animator;  // the parent's, taken before the first frame

  void Start() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;
  void RunAway(eng::GameObject& player);

 private:
  bool running_ = false;
};

// The creature that takes a drowned player: placed 9.5 units on the -x side
// of the player, it turns to face +x and slides along +x each physics step.
class SeaSerpent : public eng::Component {
 public:
  static constexpr float kTurnRate = 8.f;
  static constexpr float kSlideStep = 0.3f;

  const eng::Template* splashPrefab = nullptr;
  eng::ObjRef splashPosition;

  void FixedUpdate() override;
  // Bound to its animation.
  void Splash();
};

}  // namespace game
