// Player: the trigger dispatch by tag, the actions it starts, the strike and
// its scans, and the small visuals bound to animation events.
#include <algorithm>

#include "core/audio_manager.h"
#include "core/ground_walker.h"
#include "core/timed_effect.h"
#include "engine/animator.h"
#include "engine/haptics.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "player/player.h"
#include "player/player_actions.h"

namespace game {

// ---- the open lists ---------------------------------------------------------------------

namespace {

// Routes trigger reports and strikes through two ordered tables, so that new tags and targets can
// be added as rows without changing Player. A report runs the first row whose tag matches, and Hit
// runs the first row whose scan finds something. The tables are function-local statics built on
// first use, so rows can be added during static initialization from any source file, as
// kPlayerRows does. The start methods share one cooldown gate and only set off the animation; the
// damage to enemies is dealt through Hit.
std::vector<PlayerReactions::Row>& reactionRows(TriggerPhase phase) {
  // One list per phase, indexed by the enum's value, so TriggerPhase has to stay within 0 to 2.
  static std::vector<PlayerReactions::Row> rows[3];
  return rows[static_cast<int>(phase)];
}

std::vector<StrikeTargets::Row>& strikeRows() {
  static std::vector<StrikeTargets::Row> rows;
  return rows;
}

}  // namespace

void PlayerReactions::add(TriggerPhase phase, std::string tag, int order, Action act) {
  auto& rows = reactionRows(phase);
  // Keeps the rows sorted by ascending order, with equal orders in the sequence they were added.
  // With rows at 10, 20 and 20, a new 15 goes in second and a new 20 goes last.
  auto at = std::upper_bound(rows.begin(), rows.end(), order, [](int o, const Row& r) { return o < r.order; });
  rows.insert(at, Row{std::move(tag), order, std::move(act)});
}

const std::vector<PlayerReactions::Row>& PlayerReactions::rows(TriggerPhase phase) { return reactionRows(phase); }

// Stops at the first matching tag, so a second row with the same tag and a higher order does not
// run. True means that a row matched, even one without an action.
bool PlayerReactions::dispatch(TriggerPhase phase, Player& player, const eng::TriggerInfo& report) {
  for (const Row& row : reactionRows(phase)) {
    if (!report.compareTag(row.tag)) continue;
    if (row.act) row.act(player, report);
    return true;
  }
  return false;
}

void StrikeTargets::add(std::string name, int order, Scan scan, Strike strike) {
  auto& rows = strikeRows();
  // Same ordering as the reaction rows. Here it decides priority, since strike stops at the first
  // target kind it finds.
  auto at = std::upper_bound(rows.begin(), rows.end(), order, [](int o, const Row& r) { return o < r.order; });
  rows.insert(at, Row{std::move(name), order, std::move(scan), std::move(strike)});
}

const std::vector<StrikeTargets::Row>& StrikeTargets::rows() { return strikeRows(); }

// One strike lands on one kind of target: once a scan finds colliders, the later rows are not even
// scanned. Returns the name of that row, or an empty string when nothing was in reach.
std::string StrikeTargets::strike(Player& player) {
  // Walk a copy: a strike may destroy things whose components add rows
  // (never in practice, but the walk must not depend on it).
  const std::vector<Row> rows = strikeRows();
  for (const Row& row : rows) {
    if (!row.scan) continue;
    std::vector<eng::Collider*> found = row.scan(player);
    if (found.empty()) continue;
    if (row.strike) row.strike(player, found);
    return row.name;
  }
  return {};
}

// ---- the rows of the player's own reactions and targets --------------------------------------

namespace {

// The lambda runs once during static initialization, for its effect of adding the rows; the bool
// only gives it something to initialize.
const bool kPlayerRows = [] {
  using R = PlayerReactions;
  using P = TriggerPhase;
  namespace O = ReactionOrder;
  R::add(P::Enter, "OceanSoundTrigger", O::kEnterOceanSound,
         [](Player& p, const eng::TriggerInfo&) { p.isInsideOceanTrigger = true; });

  // Stay reports repeat while the player remains in the trigger, so the action is requested again
  // and again, and the cooldown check in startChop spaces the swings.
  R::add(P::Stay, "Tree", O::kStayTree, [](Player& p, const eng::TriggerInfo&) { p.startChop(); });
  R::add(P::Stay, "Mine", O::kStayMine, [](Player& p, const eng::TriggerInfo&) { p.startMine(); });
  for (const char* tag : {"Enemy", "Breakable", "Container"})
    R::add(P::Stay, tag, O::kStayAttack, [](Player& p, const eng::TriggerInfo&) { p.startAttack(); });

  R::add(P::Exit, "Tree", O::kExitTree, [](Player& p, const eng::TriggerInfo&) {
    // Drops a trigger that the animator has not used yet, so no chop plays after the player has
    // left the tree.
    if (auto* a = p.animator.get()) a->ResetTrigger("Chop");
  });
  R::add(P::Exit, "Mine", O::kExitMine, [](Player& p, const eng::TriggerInfo&) {
    if (auto* a = p.animator.get()) a->ResetTrigger("Mine");
    // Takes down the pickaxe message that startMine may have put up.
    p.showInsufficientInventory(false, {});
  });
  for (const char* tag : {"Enemy", "Breakable"})
    R::add(P::Exit, tag, O::kExitAttack, [](Player& p, const eng::TriggerInfo&) {
      if (auto* a = p.animator.get()) a->ResetTrigger("Attack");
    });
  R::add(P::Exit, "OceanSoundTrigger", O::kExitOceanSound,
         [](Player& p, const eng::TriggerInfo&) { p.isInsideOceanTrigger = false; });

  StrikeTargets::add(
      "enemies", StrikeOrder::kEnemies, [](const Player& p) { return p.ScanForEnemies(); },
      [](Player& p, const std::vector<eng::Collider*>& found) {
        // Works per HealthSystem and not per collider, so that an enemy found through several
        // colliders takes the damage once.
        forEachDistinct<HealthSystem>(found, [&p](HealthSystem& h) { h.TakeDamage(p.attackDamage, false); });
      });
  return true;
}();

}  // namespace

// ---- dispatch ----------------------------------------------------------------------------------

void Player::OnTriggerEnter(const eng::TriggerInfo& other) {
  PlayerReactions::dispatch(TriggerPhase::Enter, *this, other);
}

void Player::OnTriggerStay(const eng::TriggerInfo& other) {
  PlayerReactions::dispatch(TriggerPhase::Stay, *this, other);
}

void Player::OnTriggerExit(const eng::TriggerInfo& other) {
  PlayerReactions::dispatch(TriggerPhase::Exit, *this, other);
}

// ---- actions --------------------------------------------------------------------------------------

void Player::startChop() {
  // Cooldown and death are checked before anything else, so a refused call leaves the tool and
  // animator as they are.
  if (onCooldown || isDead()) return;
  startRoutine(EnterCooldown(cd_chop));
  ShowAxe();
  setTrigger("Chop");
}

void Player::startMine() {
  if (onCooldown || isDead()) return;
  // Without a pickaxe the message appears and the method returns before the cooldown starts, so
  // the player can still act at once.
  if (toolLevel(ToolKind::Pickaxe) <= 0) {
    showInsufficientInventory(true, pickaxeIcon);
    return;
  }
  startRoutine(EnterCooldown(cd_mine));
  ShowPickAxe();
  // Clears a Mine trigger left from an earlier swing before setting it afresh.
  resetTrigger("Mine");
  setTrigger("Mine");
}

void Player::startAttack() {
  if (onCooldown || isDead()) return;
  startRoutine(EnterCooldown(cd_attack));
  // Attacks use the axe too; there is no separate weapon to show.
  ShowAxe();
  setTrigger("Attack");
}

// ---- the strike -------------------------------------------------------------------------------------

void Player::Hit() { StrikeTargets::strike(*this); }

std::vector<eng::Collider*> Player::scan(int mask) const {
  // A mask of 0 selects no layers, so the physics query is skipped and the result is empty.
  if (mask == 0) return {};
  // The sphere is centred on the player's own position, so targets behind count as much as those
  // in front.
  return eng::physics::overlapSphere(transform().position(), kScanRadius, mask);
}

// This scan and the four below differ only in their layer mask; the radius is the same for all.
// The enemies row uses this one.
std::vector<eng::Collider*> Player::ScanForEnemies() const { return scan(maskEnemies); }
std::vector<eng::Collider*> Player::ScanForItems() const { return scan(maskInteractables); }
std::vector<eng::Collider*> Player::ScanForBreakables() const { return scan(maskBreakables); }
std::vector<eng::Collider*> Player::ScanForChests() const { return scan(maskChests); }
std::vector<eng::Collider*> Player::ScanForCrates() const { return scan(maskCrates); }

// ---- visuals bound to events -------------------------------------------------------------------------

void Player::ShowAxeTrail() {
  if (eng::GameObject* o = axeTrail.get()) o->setActive(true);
}
void Player::HideAxeTrail() {
  if (eng::GameObject* o = axeTrail.get()) o->setActive(false);
}
void Player::ShowPickaxeTrail() {
  if (eng::GameObject* o = pickaxeTrail.get()) o->setActive(true);
}
void Player::HidePickaxeTrail() {
  if (eng::GameObject* o = pickaxeTrail.get()) o->setActive(false);
}

void Player::SwingSFX() {
  // Without an AudioManager the swing is simply silent.
  if (AudioManager* am = AudioManager::instance()) am->PlaySFX(Sfx::ToolSwing);
}

void Player::EatAnimation() { setTrigger("Eat"); }

namespace {
// The power-up effect: this high above the character, riding with it, for this long.
constexpr float kPowerUpHeight = 0.75f;
constexpr float kPowerUpSeconds = 2.f;
}  // namespace

void Player::PowerUpEffect() {
  eng::Haptics::get().pulse(eng::HapticPulse::Success);
  // The height is added in world space, straight up. glm::quat takes w first, so 1, 0, 0, 0 means
  // no rotation.
  spawnEffect(gameObject().world(), powerupEffect, transform().position() + glm::vec3(0.f, kPowerUpHeight, 0.f),
              kPowerUpSeconds, glm::quat(1.f, 0.f, 0.f, 0.f), &gameObject());
}

}  // namespace game
