#pragma once
// Animated parts of a model built from primitives: a character whose legs
// and arms swing as it walks, whose tool arm strikes on the action clips'
// hit moments, who flinches when hit and falls over when it dies.
//
// A primitive joins a part by name ({"shape": "box", "part": "legL", ...}).
// The rig reads the nearest Animator on its object or a parent every frame
// and poses each part about its pivot. Everything here is plain data and
// arithmetic; the front end draws primitive i of the model with
// `primitivePose(i)` between the object's transform and the primitive's own.
//
// Parts with a well-known name need no authored entry: "legL"/"legR" swing
// in opposite phase, "armL"/"armR" against the legs, "tool" (the arm that
// holds the axe, pickaxe or club) strikes during actions, "head" nods,
// "tail" wags, "ears" flop, and "fin" or "segment1".."segment9" undulate
// side to side (a serpent's body). Their pivot is the top of the part's
// primitives (the bottom for the head). An entry in `parts` overrides or adds
// a part: {"name": "legL", "pivot": [0, 0.45, 0], "walk": 40, "phase": 0}.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/handle.h"

namespace eng {

class Animator;
class Model;

inline constexpr float kAutoPivot = -1.0e30f;

struct RigPart {
  std::string name;
  // In the model's local space; the default (kAutoPivot) takes the top of
  // the part's primitives (the bottom for a head).
  glm::vec3 pivot{kAutoPivot};
  glm::vec3 axis{1.f, 0.f, 0.f};  // swing axis (x: forward and back)
  float walk = 0.f;               // degrees of swing either way at full stride
  float phase = 0.f;              // fraction of a stride it lags (0.5: the other leg)
  // An action clip (a chop, a strike) takes the part to `windUp` degrees,
  // brings it down to `action` degrees exactly on the clip's hit moment and
  // back to rest as the clip ends. Both 0: the part ignores actions.
  float windUp = 0.f;
  float action = 0.f;
  float idle = 0.f;  // degrees of a slow sway while standing
  float lift = 0.f;  // metres the part rises at the top of each stride
};

class Rig : public Component {
 public:
  std::vector<RigPart> parts;
  // Strides per second at a "Speed" of 1 (a stride is both legs once).
  float strideRate = 1.6f;
  std::string speedParameter = "Speed";
  // A looping clip that is itself a gait (a rabbit's hop): while it plays
  // the rig strides at full speed whatever the speed parameter says.
  std::string gaitClip;
  // Metres the whole body bobs per stride, and degrees it leans forward at
  // full speed.
  float bob = 0.04f;
  float lean = 6.f;
  // Clips read as a flinch and as death, on any layer.
  std::string hitClip = "BeingHit";
  std::string deathClip = "Die";
  // The event whose moment is the strike of an action clip; an action clip
  // without it strikes at its first event, or halfway.
  std::string hitEvent = "Hit";
  // Clips of the action layers that are not strikes (fishing, eating).
  std::vector<std::string> calmClips{"Fish", "FishPull", "Eat", "Raise", "GetUp", "Reset", "Idle"};
  // Clothes or gear worn over another rigged model: this rig then moves in
  // step with that one (stride, sway, strike, flinch, fall, bob and lean)
  // instead of reading an animator, and its parts that share a name with
  // the leader's turn about the leader's pivots by the leader's swings. Both
  // models must share one local space (sibling objects at the same place).
  Ref<Rig> follow;

  void Update() override;
  void LateUpdate() override;
  // Advances the pose by dt seconds of frame time (Update passes the frame's
  // delta). Tests call it directly.
  void advance(float dt);

  // The pose of the model's primitive i in the model's local space; the
  // identity for a primitive in no part, or before the first update.
  const glm::mat4& primitivePose(std::size_t i) const;
  // The current swing of a part in degrees (0 for an unknown name); what a
  // test or the inspector reads.
  float partSwing(std::string_view part) const;
  // Where a striking action clip is, as a fraction of its length (-1 when
  // none plays), and the fraction at which it hits.
  float actionTime() const { return actionTime_; }
  float hitMoment() const { return hitMoment_; }
  // 0 standing, 1 lying on the ground.
  float fallen() const { return fall_; }

 private:
  struct Resolved {
    RigPart part;
    float swing = 0.f;
  };
  void resolve(const Model& model);
  void readAnimator(const Animator& a, float dt);
  float actionAngle(const RigPart& p, float rest) const;
  void swingParts();
  void followLeader(const Rig& leader);
  void pose(float bobMetres, float leanDegrees);

  const Model* resolvedFor_ = nullptr;
  std::size_t resolvedCount_ = 0;
  std::vector<Resolved> resolved_;
  std::vector<int> primitivePart_;  // per primitive: index into resolved_, or -1
  std::vector<glm::mat4> poses_;
  float stride_ = 0.f;  // phase, 0..1
  float speed_ = 0.f;
  float idleTime_ = 0.f;
  float actionTime_ = -1.f;
  float hitMoment_ = 0.5f;
  float flinch_ = 0.f;
  float fall_ = 0.f;
};

}  // namespace eng
