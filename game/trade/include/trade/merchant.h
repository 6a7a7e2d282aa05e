#pragma once
// The merchant: locked in its cage until the scene's authored events free
// it (MerchantOutOfCage), then it walks to the village gate, celebrates and
// waits there; once the village door opens (OpenVillageDoor, also authored)
// it walks on to its stand and stays there for good.
//
// Progress is the store int "MerchantState": absent caged, 1 freed and
// walking to the gate, 2 waiting at the gate, 3 walking to or standing at
// the stand. A restart places a merchant of state 1 or 2 at the waiting
// point (a state 1 becomes 2 there, so the door still sends it on) and one
// of state 3 at the stand. Whether the door is open is not stored: what
// opens the door (the village gate, once built) calls OpenVillageDoor again
// in every run.
//
// The merchant never moves itself forward: it turns toward the next point
// and sets the animation parameter "Speed" to 1, and the walk clip's root
// motion carries it, while the shared ground walker keeps it on the ground
// (core/ground_walker.h); arrival is a straight-line distance (height
// included) below 0.4 on the way to the gate and 0.3 on the way to the
// stand. The walking points are fixed: the village is built around them.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/mission_item.h"
#include "core/world_names.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace eng {
class Animator;
class Image;
}  // namespace eng

namespace game {

class Merchant : public eng::Component, public IMissionItem {
 public:
  static constexpr const char* kStateKey = "MerchantState";
  static constexpr int kWalkingToGate = 1;
  static constexpr int kWaitingAtGate = 2;
  static constexpr int kAtStand = 3;
  static constexpr glm::vec3 kGatePointA{17.58f, 0.905972f, 66.26f};
  static constexpr glm::vec3 kGatePointB{15.94f, 0.905972f, 75.89f};
  static constexpr glm::vec3 kTurnPointC{24.45f, 0.905972f, 96.4f};
  static constexpr float kGateArrival = 0.4f;
  static constexpr float kStandArrival = 0.3f;
  static constexpr float kGateTurn = 0.1f;
  static constexpr float kStandTurn = 0.3f;
  static constexpr float kFirstCheer = 1.5f;
  static constexpr float kSecondCheer = 4.5f;

  eng::Ref<eng::Animator> animator;  // the merchant's own, taken when created
  bool villageDoorIsOpen = false;    // this run only
  float defaultPosition_x = 33.73f, defaultPosition_y = 0.905972f, defaultPosition_z = 105.76f;
  float defaultRotation_x = 0.f, defaultRotation_y = -36.f, defaultRotation_z = 0.f;
  float waitingPosition_x = 15.97f, waitingPosition_y = 0.905972f, waitingPosition_z = 71.82f;
  eng::ObjRef bubble;
  eng::Ref<eng::Image> bubbleIcon;
  std::vector<std::string> bubbleIcons;  // 0: just freed, 1: waiting at the gate
  // Switched on once the merchant stands at its stand (on arrival, and at
  // start-up in later runs): the stand's volumes, so the shop opens only
  // with the shopkeeper behind it.
  std::vector<eng::ObjRef> standObjects;
  // The ground walker's state while walking.
  int groundLayer = Layer::maskOf(Layer::Ground);  // what the merchant walks on
  bool onGround = true;
  glm::vec3 targetPosition{0.f};
  float fallSpeed = 0.f;

  void Awake() override;
  void Start() override;
  // Follows the ground's height while a walk runs.
  void FixedUpdate() override;
  void LateUpdate() override;  // clears walls its walk carried it into

  // The cage opened: the walk to the gate begins. Ignored (with a line in
  // the log) once the merchant is out, so a repeated event never sends a
  // merchant back to the gate.
  void MerchantOutOfCage();
  // The village door opened in this run: a merchant waiting at the gate
  // sets off for its stand, one still on its way goes on once it arrives.
  void OpenVillageDoor();

  // The stored state, 0 while caged.
  int state() const;
  glm::vec3 standPosition() const { return {defaultPosition_x, defaultPosition_y, defaultPosition_z}; }
  glm::vec3 standEuler() const { return {defaultRotation_x, defaultRotation_y, defaultRotation_z}; }
  glm::vec3 waitingPosition() const { return {waitingPosition_x, waitingPosition_y, waitingPosition_z}; }
  bool walkingToGate() const { return static_cast<bool>(gateRoutine_); }
  bool walkingToStand() const { return static_cast<bool>(standRoutine_); }

  // As a mission subject: done once the stored state reaches the
  // objective's level (1 freed, 2 at the gate, 3 on the way to the stand).
  bool completed(const MissionObjective& objective) const override;

 private:
  eng::Routine RunToGate();
  eng::Routine RunToMerchantStand();
  // Turns toward the point over `turn` seconds and waits, walking, until
  // closer than `arrival` to it.
  eng::Routine walkTo(glm::vec3 point, float turn, float arrival);
  void setState(int s);
  void setSpeed(float speed);
  void trigger(const char* name);
  void showBubbleIcon(std::size_t index);
  void settleAtStand();

  eng::RoutineHandle gateRoutine_;
  eng::RoutineHandle standRoutine_;
};

}  // namespace game
