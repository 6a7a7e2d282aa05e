/*
 * Opens doors and handles what changes when the player passes a doorway. A LockDoor loses one
 * piece per hit in BreakLock(); the last hit opens it, stores a flag under uniqueId and tells the
 * mission system. The derived doors supply only the movement of their leaves through
 * swingLeaves(). OpenDwarvenDoor keeps no flag of its own and reads that of the lock in openedBy.
 * Start() applies the stored result on load, without the sound and events of a fresh opening. Door
 * is independent of the locks: it swaps objects and sets the light when the player enters its
 * trigger.
 */
#include "buildings/doors.h"

#include "core/audio_manager.h"
#include "engine/log.h"
#include "engine/model.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/routine.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "gathering/breakable.h"
#include "progress/mission_system.h"

namespace game {
namespace {

// Turns a leaf about the world Y axis to `y` degrees after `delay`, keeping
// its other two angles.
void swingTo(eng::GameObject* leaf, float y, float duration, eng::Ease ease, float delay) {
  if (!leaf) return;
  // The other two angles are read when the call is made, not when a delayed turn begins, so two
  // turns queued one after the other share the same values.
  glm::vec3 euler = leaf->transform().eulerAngles();
  euler.y = y;
  auto tw = leaf->world().tweens().rotate(leaf->transform(), euler, duration).ease(ease);
  if (delay > 0.f) tw.delay(delay);
}

}  // namespace

// ---- lock doors ---------------------------------------------------------------------------

bool LockDoor::isBroken() const { return eng::prefs().getInt(uniqueId, 0) == 1; }
// Writes 0 rather than removing the key, which isBroken() reads the same way as a missing one.
void LockDoor::setIsBroken(bool broken) { eng::prefs().setInt(uniqueId, broken ? 1 : 0); }
// The objective passed in plays no part; what counts is the stored flag of this lock.
bool LockDoor::completed(const MissionObjective&) const { return isBroken(); }

void LockDoor::Start() {
  if (!isBroken()) return;
  // The pieces must be destroyed before open() is called, because open() empties the list that
  // refers to them.
  for (eng::ObjRef& p : breakablePieces)
    if (eng::GameObject* piece = p.get()) gameObject().world().destroy(piece);
  open();
}

void LockDoor::open() {
  // The empty list is also what makes later hits harmless: BreakLock() finds hitCount outside its
  // range and returns.
  breakablePieces.clear();
  clearWay(gameObject(), destroyObjects, enableObjects);
  swingLeaves();
}

// Handles one hit. hitCount is the index of the piece that falls next. With three pieces, the
// first two hits move it from 0 to 2 and return; the third finds it at the last index and opens
// the door.
void LockDoor::BreakLock() {
  if (!objectiveMet(dependentObjectiveId)) {
    explainUnmet(dependentObjectiveId);
    return;
  }
  if (hitCount < 0 || hitCount >= static_cast<int>(breakablePieces.size())) return;  // already open
  hitFeedback(*this, hitEffectPrefab);
  // A piece that no longer exists is skipped, but the hit still counts, so the number of hits
  // needed stays the same.
  if (eng::GameObject* piece = breakablePieces[static_cast<std::size_t>(hitCount)].get()) {
    throwPiece(*piece, transform(), force, 0.5f, torque, true);
    autoDestroy(*piece);
  }
  if (hitCount < static_cast<int>(breakablePieces.size()) - 1) {
    ++hitCount;
    return;
  }
  if (AudioManager* audio = AudioManager::instance()) audio->PlaySFX(sfxIndex);
  // The order matters. The flag has to be stored before the event and checkObjective() run,
  // because completed() answers from the stored flag and would otherwise still say no.
  open();
  setIsBroken(true);
  onDoorOpened.invoke();
  Missions::checkObjective();
}

// The leaf is flung past its resting place to 160 degrees in 0.1 seconds, then eases back to 110.
// The second turn is delayed by the length of the first, so the two do not overlap; a change to
// one number needs the other changed as well.
void DoorOnePiece::swingLeaves() {
  swingTo(door.get(), 160.f, 0.1f, eng::Ease::Linear, 0.f);
  swingTo(door.get(), 110.f, 1.5f, eng::Ease::OutSine, 0.1f);
}

// Both leaves overshoot by 15 degrees and settle after the same 0.1 seconds. The left one comes to
// rest at 1.1 seconds and the right one at 1.6.
void DoorTwoPiece::swingLeaves() {
  swingTo(doorLeft.get(), -95.f, 0.1f, eng::Ease::Linear, 0.f);
  swingTo(doorRight.get(), 110.f, 0.1f, eng::Ease::Linear, 0.f);
  swingTo(doorLeft.get(), -80.f, 1.f, eng::Ease::OutSine, 0.1f);
  swingTo(doorRight.get(), 95.f, 1.5f, eng::Ease::OutSine, 0.1f);
}

// ---- the four-leaf gate -------------------------------------------------------------------

void OpenDwarvenDoor::Start() {
  // isBroken() reads prefs directly, so the result does not depend on whether the lock's own
  // Start() has run yet.
  const LockDoor* door = openedBy.get();
  if (!door || !door->isBroken()) return;
  // The leaves are put straight into their final pose, the same angles OpenDoor() animates to. The
  // two places must be kept in step, or the gate would stand differently after a reload.
  for (eng::GameObject* leaf : {doorLeftAbove.get(), doorLeftBelow.get()})
    if (leaf) leaf->transform().localRotation = eng::quatFromEuler({0.f, 90.f, 0.f});
  for (eng::GameObject* leaf : {doorRightAbove.get(), doorRightBelow.get()})
    if (leaf) leaf->transform().localRotation = eng::quatFromEuler({0.f, -90.f, 0.f});
  if (eng::GameObject* t = trigger.get()) t->setActive(true);
}

void OpenDwarvenDoor::OpenDoor() {
  eng::TweenManager& tw = gameObject().world().tweens();
  const auto open = [&tw](eng::GameObject* leaf, float y) {
    // A leaf that is not set yields an empty tween, so the others still swing.
    return leaf ? tw.rotateLocal(leaf->transform(), glm::vec3(0.f, y, 0.f), kSwing)
                      .ease(eng::Ease::InOutSine)
                      .delay(kDelay)
                : eng::Tween{};
  };
  open(doorLeftAbove.get(), 90.f);
  open(doorLeftBelow.get(), 90.f);
  open(doorRightAbove.get(), -90.f);
  // Holds a copy of the handle, since it runs after OpenDoor() has returned and the trigger may be
  // gone by then.
  const auto switchOn = [ref = trigger] {
    if (eng::GameObject* t = ref.get()) t->setActive(true);
  };
  // The leaves share delay and duration, so the end of this one stands for the end of the whole
  // gate. The trigger therefore comes on only when the way is open.
  if (eng::GameObject* last = doorRightBelow.get()) {
    open(last, -90.f).onComplete(switchOn);
  } else {
    eng::log::warn("OpenDwarvenDoor '{}': doorRightBelow is not set, the gate's trigger goes on without it", name());
    // The action is passed as a parameter and not captured. A coroutine keeps its parameters in
    // its own frame, whereas the captures of this temporary lambda would be gone after the first
    // suspension.
    startRoutine([](auto on) -> eng::Routine {
      // The same total time the missing leaf would have taken.
      co_await eng::WaitSeconds{kDelay + kSwing};
      on();
    }(switchOn));
  }
}

// ---- doorway -------------------------------------------------------------------------------

void Door::Start() {
  // A light assigned in the scene wins over the lookup by name.
  if (directionalLight) return;
  if (eng::GameObject* sun = gameObject().world().find(kSunName)) directionalLight = sun->getComponent<eng::Light>();
  if (!directionalLight)
    eng::log::warn("Door '{}': no '{}' with a Light in the scene, the doorway leaves the light alone", name(),
                   kSunName);
}

void Door::OnTriggerEnter(const eng::TriggerInfo& other) {
  if (!other.compareTag("Player")) return;
  // Switching off comes first, so an object named in both lists ends up active.
  for (eng::ObjRef& o : disableObjects)
    if (eng::GameObject* obj = o.get()) obj->setActive(false);
  for (eng::ObjRef& o : enableObjects)
    if (eng::GameObject* obj = o.get()) obj->setActive(true);
  if (eng::Light* sun = directionalLight.get()) {
    sun->intensity = intensity;
    sun->shadows = shadowsEnabled ? eng::LightShadows::Hard : eng::LightShadows::None;
  }
  // Ambient light belongs to the global render settings, not to the sun, so it is set even when no
  // light was found.
  eng::RenderSettings::get().ambientIntensity = ambientIntensity;
  onFirstEnter.invoke();
}

// ---- registration (base first) ---------------------------------------------------------------

ISLE_COMPONENT(LockDoor, eng::Component) {
  // The lock's broken state is not among the fields, as it lives in prefs under uniqueId.
  t.field("uniqueId", &LockDoor::uniqueId);
  t.field("breakablePieces", &LockDoor::breakablePieces);
  t.field("hitCount", &LockDoor::hitCount);
  t.field("hitEffectPrefab", &LockDoor::hitEffectPrefab);
  t.field("destroyObjects", &LockDoor::destroyObjects);
  t.field("enableObjects", &LockDoor::enableObjects);
  t.field("force", &LockDoor::force);
  t.field("torque", &LockDoor::torque);
  t.field("dependentObjectiveId", &LockDoor::dependentObjectiveId);
  t.field("sfxIndex", &LockDoor::sfxIndex);
  t.field("onDoorOpened", &LockDoor::onDoorOpened);
  t.op("BreakLock", &LockDoor::BreakLock);
}

// Lists only the leaf this door adds; what it shares with other locks is registered under
// LockDoor.
ISLE_COMPONENT(DoorOnePiece, LockDoor) { t.field("door", &DoorOnePiece::door); }

ISLE_COMPONENT(DoorTwoPiece, LockDoor) {
  t.field("doorLeft", &DoorTwoPiece::doorLeft);
  t.field("doorRight", &DoorTwoPiece::doorRight);
}

ISLE_COMPONENT(OpenDwarvenDoor, eng::Component) {
  t.field("doorLeftAbove", &OpenDwarvenDoor::doorLeftAbove);
  t.field("doorLeftBelow", &OpenDwarvenDoor::doorLeftBelow);
  t.field("doorRightAbove", &OpenDwarvenDoor::doorRightAbove);
  t.field("doorRightBelow", &OpenDwarvenDoor::doorRightBelow);
  t.field("trigger", &OpenDwarvenDoor::trigger);
  t.field("openedBy", &OpenDwarvenDoor::openedBy);
  t.op("OpenDoor", &OpenDwarvenDoor::OpenDoor);
}

ISLE_COMPONENT(Door, eng::Component) {
  t.field("disableObjects", &Door::disableObjects);
  t.field("enableObjects", &Door::enableObjects);
  t.field("intensity", &Door::intensity);
  t.field("ambientIntensity", &Door::ambientIntensity);
  t.field("shadowsEnabled", &Door::shadowsEnabled);
  t.field("directionalLight", &Door::directionalLight);
  t.field("onFirstEnter", &Door::onFirstEnter);
}

}  // namespace game
