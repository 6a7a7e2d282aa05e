/*
 * Takes the merchant from its cage to the village gate and on to its stand, keeping the progress
 * in one stored state so that a later run can pick it up. MerchantOutOfCage starts the walk to the
 * gate and OpenVillageDoor the walk to the stand; each is a routine that strings walkTo legs
 * together and stores its state on the way. Start places the merchant by the stored state instead
 * of replaying a walk. The door may open at any time: villageDoorIsOpen remembers it until the
 * merchant waits at the gate.
 */
#include "trade/merchant.h"

#include "core/ground_walker.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "progress/mission_system.h"

namespace game {

void Merchant::Awake() { animator = gameObject().getComponent<eng::Animator>(); }

// An absent key means caged, which differs from a stored state. The other branches depend on
// order: the state must read kWaitingAtGate before the closing OpenVillageDoor call, which
// otherwise returns without starting the walk.
void Merchant::Start() {
  eng::Prefs& prefs = eng::prefs();
  if (!prefs.hasKey(kStateKey)) {
    trigger("Caged");
    return;
  }
  trigger("Free");
  const int s = state();
  if (s == kAtStand) {
    settleAtStand();
    return;
  }
  transform().setPosition(waitingPosition());
  // A merchant freed in an earlier run that quit before it reached the gate
  // would otherwise stand at the waiting point for good: nothing frees it
  // twice, and only a merchant waiting at the gate answers the door.
  if (s == kWalkingToGate) setState(kWaitingAtGate);
  showBubbleIcon(1);
  faceFlat(transform(), kGatePointB);
  // The door may have opened before this start-up (an event raised while
  // the scene came up).
  if (villageDoorIsOpen) OpenVillageDoor();
}

void Merchant::FixedUpdate() {
  if (!walkingToGate() && !walkingToStand()) return;
  const float dt = eng::Time::fixedDeltaTime();
  // climbStep runs first because its result is an argument of fallStep; easing and clearance then
  // work on the outcome of both.
  fallStep(transform(), climbStep(transform(), {.mask = groundLayer}, onGround, targetPosition), targetPosition,
           fallSpeed, dt);
  easeToward(transform(), targetPosition, dt);
  stayClear(transform(), targetPosition);
}

void Merchant::LateUpdate() {
  if (walkingToGate() || walkingToStand()) stayClear(transform(), targetPosition);
}

int Merchant::state() const { return eng::prefs().getInt(kStateKey, 0); }

// The state is stored before missions are checked, since completed() reads it back from the
// preferences.
void Merchant::setState(int s) {
  eng::prefs().setInt(kStateKey, s);
  Missions::checkObjective();
}

// A level of 0 still asks for state 1, so a caged merchant, which reads as 0, never completes an
// objective.
bool Merchant::completed(const MissionObjective& objective) const { return state() >= std::max(1, objective.level); }

void Merchant::MerchantOutOfCage() {
  if (eng::prefs().hasKey(kStateKey) || walkingToGate()) {
    eng::log::info("Merchant '{}' is already out of its cage (state {}); the walk to the gate is not restarted", name(),
                   state());
    return;
  }
  gateRoutine_ = startRoutine(RunToGate());
}

void Merchant::OpenVillageDoor() {
  // Set before the guard, so a door opened while the merchant is caged or still walking is not
  // lost: RunToGate looks at the flag when it arrives.
  villageDoorIsOpen = true;
  if (!eng::prefs().hasKey(kStateKey) || state() != kWaitingAtGate || walkingToStand()) return;
  stopRoutine(gateRoutine_);
  standRoutine_ = startRoutine(RunToMerchantStand());
}

// ---- the walks ------------------------------------------------------------------------------

eng::Routine Merchant::RunToGate() {
  // Stored before the first step, so a run that ends during the walk leaves a state from which
  // Start can continue.
  setState(kWalkingToGate);
  showBubbleIcon(0);
  trigger("Free");
  co_await walkTo(kGatePointA, kGateTurn, kGateArrival);

  turnTowards(transform(), waitingPosition(), kGateTurn);
  // walkTo leaves the speed at 1, so each stop has to reset it.
  setSpeed(0.f);
  trigger("Victory1");
  co_await eng::WaitSeconds{kFirstCheer};
  trigger("Victory2");
  co_await eng::WaitSeconds{kSecondCheer};

  showBubbleIcon(1);
  co_await walkTo(waitingPosition(), kGateTurn, kGateArrival);
  setSpeed(0.f);
  turnTowards(transform(), kGatePointB, kGateTurn);
  setState(kWaitingAtGate);
  // Starts the next walk directly, because OpenVillageDoor would stop gateRoutine_, the routine
  // this line runs in.
  if (villageDoorIsOpen) standRoutine_ = startRoutine(RunToMerchantStand());
}

eng::Routine Merchant::RunToMerchantStand() {
  // Stored on departure, not on arrival: a restart during the walk puts the merchant straight at
  // its stand.
  setState(kAtStand);
  co_await walkTo(kGatePointB, kStandTurn, kStandArrival);
  co_await walkTo(kTurnPointC, kStandTurn, kStandArrival);
  co_await walkTo(standPosition(), kStandTurn, kStandArrival);
  setSpeed(0.f);
  settleAtStand();
}

eng::Routine Merchant::walkTo(glm::vec3 point, float turn, float arrival) {
  setSpeed(1.f);
  turnTowards(transform(), point, turn);
  // A named awaitable: g++ 12 destroys a temporary one twice in a coroutine.
  eng::WaitUntil arrived{[self = eng::Ref<Merchant>(this), point, arrival] {
    const Merchant* m = self.get();
    return !m || reached(m->transform(), point, arrival);
  }};
  co_await arrived;
}

// Shared by Start and the end of the walk. Tweens stop first, so none still running on the
// transform can overwrite the exact pose set here.
void Merchant::settleAtStand() {
  gameObject().world().tweens().stopAll(transform());
  transform().setPosition(standPosition());
  transform().setEulerAngles(standEuler());
  if (eng::GameObject* b = bubble.get()) b->setActive(false);
  for (eng::ObjRef& o : standObjects)
    if (eng::GameObject* g = o.get()) g->setActive(true);
}

// ---- animation and bubble ---------------------------------------------------------------------

void Merchant::setSpeed(float speed) {
  if (eng::Animator* a = animator.get()) a->SetFloat("Speed", speed);
}

void Merchant::trigger(const char* name) {
  if (eng::Animator* a = animator.get()) a->SetTrigger(name);
}

// The bubble appears even when the index has no icon; the previous sprite then stays.
void Merchant::showBubbleIcon(std::size_t index) {
  if (eng::GameObject* b = bubble.get()) b->setActive(true);
  eng::Image* icon = bubbleIcon.get();
  if (!icon || index >= bubbleIcons.size()) return;
  icon->sprite = bubbleIcons[index];
}

// ---- registration ---------------------------------------------------------------------------------

ISLE_COMPONENT(Merchant, eng::Component) {
  // If this is already true when Start runs, a merchant waiting at the gate leaves for the stand
  // at once.
  t.field("villageDoorIsOpen", &Merchant::villageDoorIsOpen);
  t.field("defaultPosition_x", &Merchant::defaultPosition_x);
  t.field("defaultPosition_y", &Merchant::defaultPosition_y);
  t.field("defaultPosition_z", &Merchant::defaultPosition_z);
  t.field("defaultRotation_x", &Merchant::defaultRotation_x);
  t.field("defaultRotation_y", &Merchant::defaultRotation_y);
  t.field("defaultRotation_z", &Merchant::defaultRotation_z);
  t.field("waitingPosition_x", &Merchant::waitingPosition_x);
  t.field("waitingPosition_y", &Merchant::waitingPosition_y);
  t.field("waitingPosition_z", &Merchant::waitingPosition_z);
  t.field("bubble", &Merchant::bubble);
  t.field("bubbleIcon", &Merchant::bubbleIcon);
  t.field("bubbleIcons", &Merchant::bubbleIcons);
  t.field("standObjects", &Merchant::standObjects);
  t.field("groundLayer", &Merchant::groundLayer);
  t.field("onGround", &Merchant::onGround);
  t.field("targetPosition", &Merchant::targetPosition);
  t.op("MerchantOutOfCage", &Merchant::MerchantOutOfCage);
  t.op("OpenVillageDoor", &Merchant::OpenVillageDoor);
}

}  // namespace game
