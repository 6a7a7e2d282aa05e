// Player: movement in the physics step, water and drowning, the start-up,
// cooldowns and buffs, the missing-item bubble, the pickaxe pickup, the hit
// reaction, death and respawn.
#include "player/player.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "core/audio_manager.h"
#include "core/follow_camera.h"
#include "core/ground_walker.h"
#include "core/levelled.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/model.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "player/biome_manager.h"
#include "player/fade_screen.h"
#include "player/health_bar.h"
#include "progress/mission_system.h"
#include "progress/objective_system.h"

namespace game {

namespace {

constexpr int kTargetFrameRate = 55;
constexpr float kRadToDeg = 57.29578f;
constexpr float kTurnRate = 20.f;
constexpr float kSerpentOffsetX = -9.5f;
constexpr float kBubbleSeconds = 0.1f;
constexpr glm::vec3 kCloseUpOffset{0.f, 6.f, 5.f};
constexpr glm::vec3 kIntroFrom{0.f, 20.f, 16.f};
constexpr float kOceanReach = 20.f;  // the sea ambience measures shore distance up to this

glm::quat yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0.f, 1.f, 0.f)); }

// Normalised linear interpolation along the shorter arc.
glm::quat nlerp(const glm::quat& from, glm::quat to, float t) {
  // A quaternion and its negative are the same rotation, but blending toward the one with a
  // negative dot product would go the long way round.
  if (glm::dot(from, to) < 0.f) to = -to;
  // The blended value is shorter than a unit quaternion and would distort the rotation if it were
  // not normalised.
  return glm::normalize(glm::quat(from.w + (to.w - from.w) * t, from.x + (to.x - from.x) * t,
                                  from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t));
}

void setActive(const eng::ObjRef& ref, bool on) {
  if (eng::GameObject* o = ref.get()) o->setActive(on);
}

}  // namespace

// Searches the current world by name on each call. Null means there is no world, no such object,
// or no Player on it.
Player* Player::find() {
  eng::World* w = eng::World::current();
  eng::GameObject* o = w ? w->find(Name::Player) : nullptr;
  return o ? o->getComponent<Player>() : nullptr;
}

// ---- lifecycle -----------------------------------------------------------------------

void Player::Awake() {
  // The mission banner's first title waits until the player can move.
  eng::Ref<Player> self(this);
  Missions::setInputReady([self] {
    // A player that is gone counts as ready, so the banner is not held back for good.
    Player* p = self.get();
    return !p || p->userInteractionEnabled;
  });
  if (auto* inv = gameObject().getComponent<InventorySystem>())
    InventoryUtil::setPlayerInventory(inv);
  else
    eng::log::warn(fmt::format("Player '{}': no InventorySystem on the object; gathered items have nowhere to go",
                               gameObject().path()));
  animator = gameObject().getComponent<eng::Animator>();
  healthSystem = gameObject().getComponent<HealthSystem>();
  targetPosition = transform().position();
}

void Player::OnDestroy() {
  // Gives up the shared inventory only if it is still this player's, so that one registered since
  // by another player stays in place.
  if (InventoryUtil::playerInventory() == gameObject().getComponent<InventorySystem>())
    InventoryUtil::setPlayerInventory(nullptr);
}

void Player::Start() { startRoutine(StartUp()); }

// Takes one of two paths. With a stored position the character is put there at the end of the
// frame and gets control. Without one the introduction plays, whose waits add up to 0.2 + 4 + 9 +
// 5 = 18.2 seconds.
eng::Routine Player::StartUp() {
  eng::Application::setTargetFrameRate(kTargetFrameRate);
  if (eng::GameObject* bar = progressBarGO.get()) {
    if (eng::GameObject* fill = bar->child(0)) progressBar = fill->getComponent<eng::Image>();
    if (eng::GameObject* icon = bar->child(1)) progressBarIcon = icon->getComponent<eng::Image>();
  }
  if (Levelled* a = axe.get()) a->loadLevel();
  if (Levelled* p = pickaxe.get()) p->loadLevel();
  if (Levelled* a = axe.get()) axeTrail = a->gameObject().child(0);
  if (Levelled* p = pickaxe.get()) pickaxeTrail = p->gameObject().child(0);
  // The bubble is the icon's parent. It must start hidden, because showInsufficientInventory takes
  // an active bubble to be one already on show.
  if (eng::SpriteRenderer* icon = insufficientInventoryIcon.get())
    if (eng::GameObject* bubble = icon->gameObject().parent()) bubble->setActive(false);
  startRoutine(OceanSFX());

  eng::Prefs& store = eng::prefs();
  if (store.hasKey(kPositionKey)) {
    // Read before waiting: a checkpoint the character happens to stand in
    // when the scene starts rewrites the keys in the first physics step.
    const glm::vec3 at = storedPosition(store, "starting");
    const int biome = store.getInt(kCheckpointTypeKey, 0);
    co_await eng::EndOfFrame{};
    if (BiomeManager* biomes = BiomeManager::instance()) biomes->ChangeBiome(biome);
    transform().setPosition(at);
    // Set along with the transform, or easeToward would pull the character back to where the scene
    // placed it.
    targetPosition = at;
    // The camera is placed directly at one and a half times its offset, so it closes in over a
    // short distance instead of crossing the map. An offset of (0, 10, 8) would put it at (0, 15,
    // 12) from the player.
    if (FollowCamera* cam = FollowCamera::main())
      cam->transform().setPosition(transform().position() + 1.5f * cam->offset);
    EnableUserInteraction();
    OnResourceTransfer();
    co_return;
  }

  // First launch: the character gets up wounded on the beach while the
  // camera comes down from high above.
  FollowCamera* cam = FollowCamera::main();
  // Slow following for the introduction; it is set to 3 once the nine-second camera move is over.
  if (cam) cam->followSpeed = 0.5f;
  targetPosition = transform().position();
  // Passed as instant, so the wound shows on the bar without the hit sound, the camera punch or
  // the hit effect.
  if (HealthSystem* h = healthSystem.get()) h->TakeDamage(kFirstLaunchWound, true);
  setTrigger("GetUp");
  co_await eng::WaitSeconds{0.2f};
  // Freezes the get-up clip 0.2 seconds in, so the character lies in that pose for four seconds
  // before rising.
  if (eng::Animator* a = animator.get()) a->speed = 0.f;
  co_await eng::WaitSeconds{4.f};
  if (eng::Animator* a = animator.get()) a->speed = 1.f;
  // Looked up again because the camera found before the waits may no longer exist.
  cam = FollowCamera::main();
  if (cam)
    cam->FromToOffset(kIntroFrom.x, kIntroFrom.y, kIntroFrom.z, FollowCamera::kNormalOffset.x,
                      FollowCamera::kNormalOffset.y, FollowCamera::kNormalOffset.z, 9.f);
  co_await eng::WaitSeconds{9.f};
  if (FollowCamera* c = FollowCamera::main()) c->followSpeed = 3.f;
  setActive(tutorial8, true);
  co_await eng::WaitSeconds{5.f};
  setActive(tutorial8, false);
}

// ---- movement ----------------------------------------------------------------------------

bool Player::isDead() const {
  // dying_ is up from Die() until Respawn() has finished, so death is known even without a
  // HealthSystem.
  if (dying_) return true;
  const HealthSystem* h = healthSystem.get();
  return h && h->isDead;
}

// Each step settles the ground and any fall first, then turns and swims by the stick, eases toward
// targetPosition, keeps clear of obstacles and checks the breath last. On land the stick does not
// move targetPosition: walking comes from the run clip's root motion, which follows "Speed".
void Player::FixedUpdate() {
  if (!userInteractionEnabled || isDead()) return;
  const float dt = eng::Time::fixedDeltaTime();
  eng::Joystick* stick = joystick.get();
  const glm::vec2 d = stick ? stick->Direction() : glm::vec2(0.f);
  const float length = glm::length(d);
  eng::Animator* anim = animator.get();
  const bool moving = length > kJoystickDeadZone;
  // Probed while the stick is held, and while a fall lasts even if it is
  // let go.
  if (moving || fallSpeed > 0.f) fallStep(transform(), Probe(), targetPosition, fallSpeed, dt);
  if (moving) {
    // Both axes are negated, and the swim below subtracts them to match. The stick pushed right, d
    // = (1, 0), gives atan2(-1, 0), or -90 degrees, which faces -x.
    const glm::quat wanted = yaw(std::atan2(-d.x, -d.y) * kRadToDeg);
    transform().setRotation(nlerp(transform().rotation(), wanted, std::min(dt * kTurnRate, 1.f)));
    bool swim = false;
    // Only "IsOnWater" uses up breath; a lake is swum in the same way but without limit.
    if (animBool("IsOnWater")) {
      UpdateStamina();
      swim = true;
    } else if (animBool("IsOnLake")) {
      swim = true;
    }
    if (swim) {
      // A fixed step per physics step, scaled by how far the stick is pushed. It goes into
      // targetPosition, so the easing below smooths it.
      targetPosition.x -= d.x * kSwimStep;
      targetPosition.z -= d.y * kSwimStep;
    }
    if (anim) anim->SetFloat("Speed", length);
  } else {
    // Staying still in the water uses breath as well, so letting go of the stick does not save the
    // character.
    if (animBool("IsOnWater")) UpdateStamina();
    if (anim) anim->SetFloat("Speed", 0.f);
  }
  easeToward(transform(), targetPosition, dt);
  stayClear(transform(), targetPosition);

  // Runs once per drowning: Die() sets dying_, which ends later steps at the top, and Respawn()
  // clears swimtime before it clears that flag.
  if (swimtime > kBreathSeconds) {
    Die(true);
    if (eng::GameObject* serpent = seaSerpent.get()) {
      // Placed before it is activated, so it does not appear for a moment where it was last.
      serpent->transform().setPosition(transform().position() + glm::vec3(kSerpentOffsetX, 0.f, 0.f));
      serpent->setActive(true);
      if (auto* serpentAnim = serpent->getComponent<eng::Animator>()) serpentAnim->SetTrigger("Attack");
    }
  }
}

void Player::LateUpdate() { stayClear(transform(), targetPosition); }

void Player::StepClimb() { Probe(); }

// Besides testing the ground, this keeps the breath in order: landing fills and hides the bar, and
// leaving the ground for the sea starts the count at zero. FixedUpdate uses the result for the
// fall, while StepClimb drops it.
Climb Player::Probe() {
  const Climb c = climbStep(
      transform(), {.mask = groundLayer, .lakes = true, .origin = stepRayUpper.get(), .animator = animator.get()},
      onGround, targetPosition);
  if (c.landed) setStaminaFullAndHidden();
  if (c.leftGround) {
    // Reset on entry, so time left over from an earlier swim does not shorten this one.
    if (c.surface == Surface::Sea) swimtime = 0.f;
    invoke("Splash", kSplashDelay);
  }
  return c;
}

// Adds one physics step of time per call, so it must run at most once per step. With a breath of
// 20 seconds, 5 seconds of swimming leave the bar at 0.75.
void Player::UpdateStamina() {
  swimtime += eng::Time::fixedDeltaTime();
  if (HealthBar* bar = staminaBar.get()) {
    bar->gameObject().setActive(true);
    bar->SetHealth((kBreathSeconds - swimtime) / kBreathSeconds);
  }
}

void Player::setStaminaFullAndHidden() {
  if (HealthBar* bar = staminaBar.get()) {
    // Filled before it is hidden, so the next swim does not open with the old level.
    bar->SetHealth(1.f);
    bar->gameObject().setActive(false);
  }
}

void Player::Splash() { splash(gameObject().world(), splashPrefab, transform().position()); }

eng::Routine Player::OceanSFX() {
  // One pass per second; the routine restarts itself so a stop or a
  // disable ends the whole loop.
  for (;;) {
    eng::AudioSource* source = oceanAudioSource.get();
    float volume = 0.f;
    if (isInsideOceanTrigger) {
      // The distance to the nearest child of oceanLine, capped at the reach, sets the volume by 15
      // / m - 1: full at 7.5 units or nearer, 0.5 at 10 and silent from 15 on. A distance of zero
      // is handled apart to avoid the division.
      float m = kOceanReach;
      if (eng::GameObject* line = oceanLine.get())
        for (eng::GameObject* point : line->children())
          m = std::min(m, glm::distance(transform().position(), point->transform().position()));
      volume = m > 0.f ? std::clamp(15.f / m - 1.f, 0.f, 1.f) : 1.f;
    }
    // The tween lasts as long as the wait below, so the volume glides from one pass to the next
    // without a jump.
    if (source)
      gameObject().world().tweens().to(
          *source, [source] { return source->volume; }, [source](float v) { source->volume = v; }, volume, 1.f);
    co_await eng::WaitSeconds{1.f};
  }
}

// ---- input, cooldowns, buffs ---------------------------------------------------------------

void Player::EnableUserInteraction() {
  userInteractionEnabled = true;
  if (eng::Joystick* stick = joystick.get()) stick->gameObject().setActive(true);
  // Control always comes back with the normal view, which is also how the close-up of
  // PickaxeSequence ends.
  if (FollowCamera* cam = FollowCamera::main()) cam->offset = FollowCamera::kNormalOffset;
}

void Player::DisableUserInteraction() {
  userInteractionEnabled = false;
  if (eng::Joystick* stick = joystick.get()) {
    // Zeroed before it is hidden, so a direction held at this moment is not left over when the
    // stick returns.
    stick->Zero();
    stick->gameObject().setActive(false);  // a hidden joystick reads as zero
  }
}

eng::Routine Player::EnterCooldown(float cdTime) {
  onCooldown = true;
  co_await eng::WaitSeconds{cdTime};
  onCooldown = false;
}

// Walking speed is the animator's playback speed, because root motion carries the character; a
// faster value therefore speeds up its other clips too. moveSpeed only mirrors the result.
void Player::IncreaseMoveSpeed(float addSpeed) {
  if (eng::Animator* a = animator.get()) {
    a->speed += addSpeed;
    moveSpeed = a->speed;
  }
}

void Player::TweenBar(float start, float end, float duration) {
  eng::TweenManager& tw = gameObject().world().tweens();
  // Two tweens at once would both write to the fill, so the earlier one is stopped. The fill is
  // then set to the start value at once, so no frame shows the old one.
  tw.stop(barTween_);
  barValue_ = start;
  if (eng::Image* fill = progressBar.get()) fill->fillAmount = start;
  barTween_ = tw.to(
                    *this, [this] { return barValue_; },
                    [this](float v) {
                      barValue_ = v;
                      if (eng::Image* fill = progressBar.get()) fill->fillAmount = v;
                    },
                    end, duration)
                  .from(start)
                  .ease(eng::Ease::InOutSine);
}

void Player::OnResourceTransfer() { Missions::checkObjective(); }

void Player::DisableWaterDripping() { setActive(waterDripping, false); }

void Player::ShowAxe() {
  if (Levelled* a = axe.get()) a->gameObject().setActive(true);
  // The two tools exclude each other: showing one puts the other away, here and in ShowPickAxe.
  if (Levelled* p = pickaxe.get()) p->gameObject().setActive(false);
}

void Player::ShowPickAxe() {
  if (Levelled* a = axe.get()) a->gameObject().setActive(false);
  if (Levelled* p = pickaxe.get()) p->gameObject().setActive(true);
}

// ---- the bubble and the pickaxe ---------------------------------------------------------------

void Player::showInsufficientInventory(bool state, const std::string& sprite) {
  eng::SpriteRenderer* icon = insufficientInventoryIcon.get();
  if (!icon) return;
  eng::TweenManager& tw = gameObject().world().tweens();
  tw.stopAll(icon->gameObject());
  eng::GameObject* bubble = icon->gameObject().parent();
  if (!bubble) return;
  if (state) {
    if (bubble->activeSelf()) return;  // already up: its icon stays
    icon->sprite = sprite;
    bubble->setActive(true);
    tw.scale(bubble->transform(), kBubbleScale, kBubbleSeconds).from(glm::vec3(0.f));
  } else if (bubble->activeSelf()) {
    // The bubble is switched off only after it has shrunk to nothing. The reference is tested
    // because the bubble may have been destroyed by then.
    eng::ObjRef ref(bubble);
    tw.scale(bubble->transform(), 0.f, kBubbleSeconds).onComplete([ref] {
      if (eng::GameObject* b = ref.get()) b->setActive(false);
    });
  }
}

void Player::OnPickUpPickaxe() {
  if (Levelled* p = pickaxe.get()) {
    // Taking a pickaxe gives level 1; one already upgraded keeps its level.
    p->loadLevel();
    if (p->level() < 1) p->storeLevel(1);
  }
  startRoutine(PickaxeSequence());
}

// Takes control away for three seconds: two to raise the pickaxe in close-up and one for a swing.
// "Speed" is zeroed by hand because FixedUpdate no longer writes it while input is off.
eng::Routine Player::PickaxeSequence() {
  DisableUserInteraction();
  if (eng::Animator* a = animator.get()) a->SetFloat("Speed", 0.f);
  ShowPickAxe();
  setTrigger("Raise");
  if (FollowCamera* cam = FollowCamera::main()) cam->offset = kCloseUpOffset;
  co_await eng::WaitSeconds{2.f};
  setTrigger("Mine");
  co_await eng::WaitSeconds{1.f};
  EnableUserInteraction();
}

// A missing tool has level 0. Any kind other than Axe is read as the pickaxe.
int Player::toolLevel(ToolKind tool) const {
  const Levelled* t = tool == ToolKind::Axe ? axe.get() : pickaxe.get();
  return t ? t->level() : 0;
}

glm::vec3 Player::pickaxeSparkPosition() const {
  const eng::GameObject* p = pickAxeSparkPoint.get();
  return p ? p->transform().position() : transform().position();
}

// ---- hits, death, respawn -----------------------------------------------------------------------

void Player::punchCamera(const glm::vec3& degrees, float duration, int vibrato) {
  if (eng::Camera* cam = eng::Camera::main())
    gameObject().world().tweens().punchRotation(cam->transform(), degrees, duration,
                                                eng::Punch{.vibrato = vibrato, .elasticity = 1.f});
}

void Player::OnHealthHit(HealthSystem&) {
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::PlayerHit);
  eng::Haptics::get().pulse(eng::HapticPulse::Heavy);
  punchCamera({0.f, 0.f, 1.f}, 0.3f, 15);
}

// Finishes at once, since Die() starts Respawn() as a routine of its own. Drowning calls Die()
// directly, and both deaths share the same path from there.
eng::Routine Player::OnHealthDeath(HealthSystem&) {
  Die(false);
  co_return;
}

void Player::Die(bool isDrowned) {
  // Lets only the first cause count, so a second one during the sequence cannot start another
  // Respawn().
  if (dying_) return;
  dying_ = true;
  eng::Haptics::get().pulse(eng::HapticPulse::Failure);
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::PlayerDie);
  HealthSystem* h = healthSystem.get();
  if (h) {
    // Drowning does not pass through TakeDamage, so the flag is set here to stop damage and
    // regeneration.
    h->isDead = true;
    if (HealthBar* bar = h->healthBar.get()) bar->HideHealthBar();
  }
  if (HealthBar* bar = staminaBar.get()) bar->gameObject().setActive(false);
  DisableUserInteraction();
  // The run clip's root motion follows "Speed", which the physics step no
  // longer updates once input is off: a dead character must not walk on.
  if (eng::Animator* a = animator.get()) a->SetFloat("Speed", 0.f);
  setActive(shadow, false);
  setTrigger("Die");
  // The body disappears one second after drowning; ShowPlayer() brings it back in Respawn(), four
  // seconds after the death.
  if (isDrowned) invoke("HidePlayer", 1.f);
  startRoutine(Respawn(isDrowned));
}

glm::vec3 Player::storedPosition(eng::Prefs& store, const char* doing) {
  glm::vec3 at = kDefaultRespawn;
  std::string error;
  // The default doubles as a marker: getting it back means the key holds no text. That and text
  // which does not parse both end at the default beach position; doing only completes the log
  // message.
  const std::string text = store.getString(kPositionKey, "\x01not text");
  if (text == "\x01not text")
    error = "it is not text";
  else if (eng::fromJsonText(text, at, &error))
    return at;
  // Kept aside unchanged before the beach checkpoint writes over it.
  const std::string backup = eng::keepAside(store, kPositionKey, kPositionBackupKey);
  eng::log::error(fmt::format("Player: stored \"{}\" is not a position ({}); it is kept under \"{}\"; {} at the beach",
                              kPositionKey, error, backup, doing));
  return kDefaultRespawn;
}

eng::Routine Player::Respawn(bool drowned) {
  // Three seconds for the death clip and one for the fade-out, so the move to the checkpoint
  // happens after the screen has been given time to darken.
  co_await eng::WaitSeconds{3.f};
  FadeScreen::Fadeout();
  co_await eng::WaitSeconds{1.f};
  setTrigger("Reset");
  // Left set, it would make FixedUpdate go on using up breath at the checkpoint until a probe
  // cleared it.
  if (eng::Animator* a = animator.get()) a->SetBool("IsOnWater", false);
  ShowPlayer();

  eng::Prefs& store = eng::prefs();
  const glm::vec3 at = store.hasKey(kPositionKey) ? storedPosition(store, "respawning") : kDefaultRespawn;
  transform().setPosition(at);
  // A checkpoint type that was never stored reads as biome 0.
  if (BiomeManager* biomes = BiomeManager::instance()) biomes->ChangeBiome(store.getInt(kCheckpointTypeKey, 0));
  // Without this the easing would draw the character back toward the place of death.
  targetPosition = at;
  // DeathSequence lifted the capsule by 1000; until it is back, no trigger or enemy scan finds the
  // player.
  if (auto* capsule = gameObject().getComponent<eng::CapsuleCollider>()) capsule->setCenter(kCapsuleCenter);

  HealthSystem* h = healthSystem.get();
  if (h) h->RefreshHealth();
  // Must be cleared before control returns, or a drowned character would still be over the limit
  // and die again in its next step. Nothing from here to EnableUserInteraction() awaits, so no
  // step sees the player half restored.
  swimtime = 0.f;
  setStaminaFullAndHidden();
  if (h) h->isDead = false;
  dying_ = false;
  EnableUserInteraction();
  // Starts to brighten only after two seconds, which gives the camera time to reach the new place.
  FadeScreen::Fadein(2.f);
  if (drowned) MessageCanvas::show("You swam out too far: the waves carried you back to dry land", 3.f);
}

void Player::HidePlayer() {
  punchCamera({0.f, 0.f, 5.f}, 1.5f, 5);
  // The list of objects is hidden rather than the player itself, whose Respawn() routine is still
  // waiting and would end with a disable.
  for (const eng::ObjRef& o : objectsToHide) setActive(o, false);
}

void Player::ShowPlayer() {
  for (const eng::ObjRef& o : objectsToHide) setActive(o, true);
}

// ---- small helpers ----------------------------------------------------------------------------------

void Player::setTrigger(const char* name) {
  if (eng::Animator* a = animator.get()) a->SetTrigger(name);
}

void Player::resetTrigger(const char* name) {
  if (eng::Animator* a = animator.get()) a->ResetTrigger(name);
}

bool Player::animBool(const char* name) const {
  const eng::Animator* a = animator.get();
  return a && a->GetBool(name);
}

ISLE_COMPONENT(Player, eng::Component) {
  t.field("joystick", &Player::joystick);
  t.field("groundLayer", &Player::groundLayer);
  t.field("maskInteractables", &Player::maskInteractables);
  t.field("maskEnemies", &Player::maskEnemies);
  t.field("maskBreakables", &Player::maskBreakables);
  t.field("maskChests", &Player::maskChests);
  t.field("maskCrates", &Player::maskCrates);
  t.field("stepRayUpper", &Player::stepRayUpper);
  t.field("staminaBar", &Player::staminaBar);
  t.field("progressBarGO", &Player::progressBarGO);
  t.field("splashPrefab", &Player::splashPrefab);
  t.field("onGround", &Player::onGround);
  t.field("axe", &Player::axe);
  t.field("pickaxe", &Player::pickaxe);
  t.field("shadow", &Player::shadow);
  t.field("pickAxeSparkPoint", &Player::pickAxeSparkPoint);
  t.field("targetPosition", &Player::targetPosition);
  t.field("userInteractionEnabled", &Player::userInteractionEnabled);
  t.field("onCooldown", &Player::onCooldown);
  t.field("cd_attack", &Player::cd_attack);
  t.field("cd_chop", &Player::cd_chop);
  t.field("cd_mine", &Player::cd_mine);
  t.field("attackDamage", &Player::attackDamage);
  t.field("moveSpeed", &Player::moveSpeed);
  t.field("swimtime", &Player::swimtime);
  t.field("insufficientInventoryIcon", &Player::insufficientInventoryIcon);
  t.field("seaSerpent", &Player::seaSerpent);
  t.field("waterDripping", &Player::waterDripping);
  t.field("fishNetPrefab", &Player::fishNetPrefab);
  t.field("leftHand", &Player::leftHand);
  t.field("pickaxeIcon", &Player::pickaxeIcon);
  t.field("fishIcon", &Player::fishIcon);
  t.field("powerupEffect", &Player::powerupEffect);
  t.field("objectsToHide", &Player::objectsToHide);
  t.field("oceanLine", &Player::oceanLine);
  t.field("isInsideOceanTrigger", &Player::isInsideOceanTrigger);
  t.field("oceanAudioSource", &Player::oceanAudioSource);
  t.field("tutorial8", &Player::tutorial8);

  // These names are called from outside the class and by invoke(), which uses "Splash" and
  // "HidePlayer", so a rename has to be carried through to those strings.
  t.op("EnableUserInteraction", &Player::EnableUserInteraction);
  t.op("DisableUserInteraction", &Player::DisableUserInteraction);
  t.op("ChopSpeedBuffStart", &Player::ChopSpeedBuffStart);
  t.op("ChopSpeedBuffEnd", &Player::ChopSpeedBuffEnd);
  t.op("MiningSpeedBuffStart", &Player::MiningSpeedBuffStart);
  t.op("MiningSpeedBuffEnd", &Player::MiningSpeedBuffEnd);
  t.op("IncreaseMoveSpeed", &Player::IncreaseMoveSpeed);
  t.op("IncreaseAttackDamage", &Player::IncreaseAttackDamage);
  t.op("UpdateStamina", &Player::UpdateStamina);
  t.op("StepClimb", &Player::StepClimb);
  t.op("HidePlayer", &Player::HidePlayer);
  t.op("ShowPlayer", &Player::ShowPlayer);
  t.op("Splash", &Player::Splash);
  t.op("OnResourceTransfer", &Player::OnResourceTransfer);
  t.op("DisableWaterDripping", &Player::DisableWaterDripping);
  t.op("ShowAxe", &Player::ShowAxe);
  t.op("ShowPickAxe", &Player::ShowPickAxe);
  t.op("OnPickUpPickaxe", &Player::OnPickUpPickaxe);
  t.op("Die", &Player::Die);
  // Interactions and fishing, bound to animation and authored events.
  t.op("Hit", &Player::Hit);
  t.op("ShowAxeTrail", &Player::ShowAxeTrail);
  t.op("HideAxeTrail", &Player::HideAxeTrail);
  t.op("ShowPickaxeTrail", &Player::ShowPickaxeTrail);
  t.op("HidePickaxeTrail", &Player::HidePickaxeTrail);
  t.op("SwingSFX", &Player::SwingSFX);
  t.op("EatAnimation", &Player::EatAnimation);
  t.op("PowerUpEffect", &Player::PowerUpEffect);
  t.op("TakeOutFishNet", &Player::TakeOutFishNet);
  t.op("ThrowFishNet", &Player::ThrowFishNet);
  t.op("PullFishNetBack", &Player::PullFishNetBack);
  t.op("CancelFishing", &Player::CancelFishing);
}

}  // namespace game
