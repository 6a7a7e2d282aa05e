#pragma once
// Player: the component on the character's object (named and tagged
// "Player"). One class in three sources by concern:
//   player.cpp               movement in the physics step, water and
//                            drowning, start-up, cooldowns and buffs, the
//                            missing-item bubble, the pickaxe pickup, death
//                            and respawn;
//   player_interactions.cpp  the trigger dispatch by tag and the strike
//                            (their open lists are in player_actions.h);
//   player_fishing.cpp       the net: take-out, throw, pull, catch, cancel.
//
// The same object carries the player's InventorySystem (registered as
// InventoryUtil::playerInventory when the component is created), a
// HealthSystem whose hit reaction and death this component supplies, an
// Animator and a CapsuleCollider.
//
// Land locomotion is the run clip's root motion; the physics step turns the
// character, keeps it on the probed surface and moves it only when it swims.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/ground_walker.h"
#include "core/tool_user.h"
#include "core/world_names.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "player/health_system.h"

namespace eng {
class Animator;
class Prefs;
class AudioSource;
class Collider;
class Image;
class Joystick;
class SpriteRenderer;
class Template;
}  // namespace eng

namespace game {

class HealthBar;
class Levelled;

class Player : public eng::Component, public IHealthOwner, public IToolUser {
 public:
  // Breath in open sea, in seconds; the first step beyond it drowns.
  static constexpr float kBreathSeconds = 20.f;
  static constexpr float kJoystickDeadZone = 0.1f;
  static constexpr float kSwimStep = 0.08f;  // units per physics step at full deflection
  static constexpr float kScanRadius = 1.2f;
  // Where a player without a stored checkpoint comes back.
  static constexpr glm::vec3 kDefaultRespawn{27.f, -0.4f, 118.f};
  static constexpr glm::vec3 kCapsuleCenter{0.f, 0.06f, 0.03f};
  static constexpr float kFirstLaunchWound = 90.f;
  static constexpr float kBubbleScale = 0.06f;
  static constexpr const char* kPositionKey = "PlayerPosition";
  static constexpr const char* kCheckpointTypeKey = "CheckpointType";
  // Where a stored position that does not read is kept before a checkpoint
  // replaces it (see eng::keepAside).
  static constexpr const char* kPositionBackupKey = "PlayerPosition.unreadable";

  // ---- authored references and state (declaration order of the data model) ----
  eng::Ref<eng::Joystick> joystick;
  // The layers the ground probe tells apart (core/ground_walker.h).
  int groundLayer = Layer::maskOf(Layer::Ground) | Layer::maskOf(Layer::Lake) | Layer::maskOf(Layer::Sea);
  int maskInteractables = 0, maskEnemies = 0, maskBreakables = 0, maskChests = 0, maskCrates = 0;
  eng::ObjRef stepRayUpper;             // probe origin; the character itself when unset
  eng::Ref<eng::Animator> animator;     // same object, taken when created
  eng::Ref<HealthSystem> healthSystem;  // same object, taken when created
  eng::Ref<HealthBar> staminaBar;
  eng::ObjRef progressBarGO;  // child 0 the fill image, child 1 the icon
  eng::Ref<eng::Image> progressBar, progressBarIcon;
  const eng::Template* splashPrefab = nullptr;
  bool onGround = true;
  eng::Ref<Levelled> axe;  // child 0 of its object is the trail
  eng::ObjRef axeTrail;
  eng::Ref<Levelled> pickaxe;  // level 0: not owned yet
  eng::ObjRef pickaxeTrail;
  eng::ObjRef shadow;
  eng::ObjRef pickAxeSparkPoint;
  glm::vec3 targetPosition{0.f};
  float fallSpeed = 0.f;  // downward, while the character falls
  bool userInteractionEnabled = false;
  bool onCooldown = false;
  float cd_attack = 0.75f;
  float cd_chop = 0.65f;
  float cd_mine = 0.7f;
  float attackDamage = 10.f;
  float moveSpeed = 1.f;
  float swimtime = 0.f;
  eng::Ref<eng::SpriteRenderer> insufficientInventoryIcon;  // its parent object is the bubble
  eng::ObjRef seaSerpent;
  eng::ObjRef waterDripping;
  const eng::Template* fishNetPrefab = nullptr;
  eng::ObjRef fishnet;
  eng::ObjRef activeFishBiome;
  eng::ObjRef leftHand;
  std::string pickaxeIcon, fishIcon;
  const eng::Template* powerupEffect = nullptr;
  std::vector<eng::ObjRef> objectsToHide;
  eng::ObjRef oceanLine;
  bool isInsideOceanTrigger = false;
  eng::Ref<eng::AudioSource> oceanAudioSource;
  eng::ObjRef tutorial8;

  // ---- lifecycle ----
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  // Clears walls the walk clip carried the character into this frame.
  void LateUpdate() override;
  void OnTriggerEnter(const eng::TriggerInfo& other) override;
  void OnTriggerStay(const eng::TriggerInfo& other) override;
  void OnTriggerExit(const eng::TriggerInfo& other) override;
  void OnDestroy() override;

  // ---- movement and life (player.cpp) ----
  void EnableUserInteraction();
  void DisableUserInteraction();
  eng::Routine EnterCooldown(float cdTime);
  void ChopSpeedBuffStart() { cd_chop = 0.43f; }
  void ChopSpeedBuffEnd() { cd_chop = 0.65f; }
  void MiningSpeedBuffStart() { cd_mine = 0.47f; }
  void MiningSpeedBuffEnd() { cd_mine = 0.7f; }
  void IncreaseMoveSpeed(float addSpeed);
  void IncreaseAttackDamage(float addDamage) { attackDamage += addDamage; }
  void UpdateStamina();
  void StepClimb();
  // The climb step with what it found, for the fall after it.
  Climb Probe();
  void TweenBar(float start, float end, float duration);
  void HidePlayer();
  void ShowPlayer();
  void Splash();
  void OnResourceTransfer();
  void DisableWaterDripping();
  void ShowAxe();
  void ShowPickAxe();
  // The bubble over the character that names a missing tool or resource.
  // Does nothing while insufficientInventoryIcon is unset.
  void showInsufficientInventory(bool state, const std::string& sprite);
  void OnPickUpPickaxe() override;
  // Ignored while a death is already under way.
  void Die(bool isDrowned);
  // Back at the last checkpoint; after drowning a toast says what happened.
  eng::Routine Respawn(bool drowned = false);
  // True from Die until the respawn has put the character back.
  bool dying() const { return dying_; }
  // Dying, or the health system says so.
  bool isDead() const;

  // ---- interactions (player_interactions.cpp) ----
  void Hit();
  std::vector<eng::Collider*> ScanForEnemies() const;
  std::vector<eng::Collider*> ScanForItems() const;
  std::vector<eng::Collider*> ScanForBreakables() const;
  std::vector<eng::Collider*> ScanForChests() const;
  std::vector<eng::Collider*> ScanForCrates() const;
  // All volumes within kScanRadius of the character on the mask.
  std::vector<eng::Collider*> scan(int mask) const;
  void ShowAxeTrail();
  void HideAxeTrail();
  void ShowPickaxeTrail();
  void HidePickaxeTrail();
  void SwingSFX();
  void EatAnimation();
  void PowerUpEffect();
  // The actions the stay rows start; each does nothing while on cooldown
  // or dead.
  void startChop();
  void startMine();
  void startAttack();

  // ---- fishing (player_fishing.cpp) ----
  void TakeOutFishNet();
  void ThrowFishNet();
  void PullFishNetBack();
  void CancelFishing();

  // ---- what the health system and the gathering components ask ----
  void OnHealthHit(HealthSystem& health) override;
  eng::Routine OnHealthDeath(HealthSystem& health) override;
  int toolLevel(ToolKind tool) const override;
  glm::vec3 pickaxeSparkPosition() const override;

  // The Player on the object named "Player", or none.
  static Player* find();

 private:
  // The stored return point, or the beach start when there is none that
  // reads; an unreadable value is kept aside and reported (`doing` names what
  // happens instead, for the log line).
  static glm::vec3 storedPosition(eng::Prefs& store, const char* doing);
  eng::Routine StartUp();
  eng::Routine OceanSFX();
  eng::Routine PickaxeSequence();
  void setTrigger(const char* name);
  void resetTrigger(const char* name);
  bool animBool(const char* name) const;
  void punchCamera(const glm::vec3& degrees, float duration, int vibrato);
  void setStaminaFullAndHidden();
  // Fishing helpers.
  void pullStage(int stage);
  void catchFish();
  void setNetBlend(int shape, float value);

  bool dying_ = false;
  float barValue_ = 0.f;
  eng::TweenId barTween_;
};

}  // namespace game
