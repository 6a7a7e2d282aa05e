/*
 * Animates a model made of primitive shapes by computing one matrix per shape each frame. resolve
 * first ties shapes to named parts and gives them pivots. Each advance then reads speed, strikes,
 * hits and death from the Animator, moves the stride and idle clocks on, turns them into one swing
 * angle per part, and builds the matrices from those angles and the motion of the whole body. A
 * rig that follows another copies the leader's state instead and does so in LateUpdate, after the
 * leaders have moved in Update.
 */
#include "engine/rig.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/animator.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/time.h"

namespace eng {
namespace {

constexpr float kTwoPi = 6.2831853f;

// The motion a well-known part name gets when no entry is authored for it.
bool defaultPart(std::string_view name, RigPart& out) {
  // Angles are in degrees and phase is a fraction of a stride. legL and armR (0) swing together,
  // half a stride away from legR and armL (0.5).
  out = {};
  out.name = std::string(name);
  if (name == "legL" || name == "legR") {
    out.walk = 38.f;
    out.phase = name == "legL" ? 0.f : 0.5f;
    out.lift = 0.03f;
  } else if (name == "armL" || name == "armR") {
    out.walk = 30.f;
    out.phase = name == "armL" ? 0.5f : 0.f;
    out.idle = 3.f;
  } else if (name == "tool") {
    // The arm with the axe: raised overhead, brought down in front.
    out.walk = 18.f;
    out.phase = 0.f;
    out.windUp = -150.f;
    out.action = -45.f;
  } else if (name == "head") {
    out.walk = 4.f;
    out.phase = 0.25f;
    out.idle = 4.f;
  } else if (name == "tail") {
    out.axis = {0.f, 1.f, 0.f};
    out.walk = 25.f;
    out.idle = 12.f;
  } else if (name == "ears") {
    out.walk = 14.f;
    out.phase = 0.3f;
    out.idle = 5.f;
  } else if (name == "fin") {
    out.axis = {0.f, 0.f, 1.f};
    out.idle = 10.f;
    out.walk = 20.f;
  } else if (name.size() == 8 && name.substr(0, 7) == "segment" && name[7] >= '1' && name[7] <= '9') {
    // A body in a row of segments: a travelling wave side to side.
    out.axis = {0.f, 1.f, 0.f};
    // Later segments swing wider and later: "segment3" gets idle 10, walk 15 and phase 0.24.
    out.idle = 6.f + 2.f * static_cast<float>(name[7] - '1');
    out.walk = out.idle * 1.5f;
    out.phase = 0.12f * static_cast<float>(name[7] - '1');
  } else {
    return false;
  }
  return true;
}

// A smooth 0..1..0 bump over [a, b].
float bump(float t, float a, float b) {
  if (t <= a || t >= b) return 0.f;
  return std::sin((t - a) / (b - a) * 3.1415926f);
}

}  // namespace

// Rebuilds the part list and the shape-to-part table. In primitivePart_, -1 marks a shape without
// a part, which moves with the body only.
void Rig::resolve(const Model& model) {
  const auto& shapes = model.shapes();
  resolvedFor_ = &model;
  resolvedCount_ = shapes.size();
  resolved_.clear();
  primitivePart_.assign(shapes.size(), -1);
  poses_.assign(shapes.size(), glm::mat4(1.f));
  auto indexOf = [this](std::string_view name) -> int {
    for (std::size_t i = 0; i < resolved_.size(); ++i)
      if (resolved_[i].part.name == name) return static_cast<int>(i);
    return -1;
  };
  for (const RigPart& p : parts) {
    // The first authored entry of a name wins; later duplicates are ignored.
    if (indexOf(p.name) < 0) resolved_.push_back({p});
  }
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const std::string& name = shapes[i].part;
    if (name.empty()) continue;
    int k = indexOf(name);
    if (k < 0) {
      RigPart d;
      if (!defaultPart(name, d)) continue;  // an unknown name without an entry stays still
      resolved_.push_back({d});
      k = static_cast<int>(resolved_.size()) - 1;
    }
    primitivePart_[i] = k;
  }
  // Pivots left to the rig: the top of the part's primitives (a head turns
  // about its neck, a segment about its centre).
  for (std::size_t k = 0; k < resolved_.size(); ++k) {
    RigPart& part = resolved_[k].part;
    // The x value alone marks an automatic pivot; all three coordinates are then replaced.
    if (part.pivot.x != kAutoPivot) continue;
    Bounds b;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      if (primitivePart_[i] != static_cast<int>(k)) continue;
      const glm::mat4 m = shapes[i].localMatrix();
      for (int c = 0; c < 8; ++c) {
        // The three bits of c choose a corner of the unit cube: c = 5 gives (0.5, -0.5, 0.5).
        glm::vec3 corner((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f);
        b.add(glm::vec3(m * glm::vec4(corner, 1.f)));
      }
    }
    // An authored part that no shape uses has no bounds to take a pivot from.
    if (b.empty) {
      part.pivot = glm::vec3(0.f);
      continue;
    }
    const glm::vec3 c = b.center();
    const bool fromBelow = part.name == "head";
    const bool centred = part.name.rfind("segment", 0) == 0 || part.name == "fin";
    part.pivot = {c.x, centred ? c.y : (fromBelow ? b.min.y : b.max.y), c.z};
    if (part.name == "tail") part.pivot.z = b.max.z;  // wags from where it joins the body
  }
}

void Rig::readAnimator(const Animator& a, float dt) {
  const AnimatorController* c = a.controller;
  // Asking for a parameter the controller lacks would warn: a rabbit has none.
  const bool hasSpeed = !c || c->parameterIndex(speedParameter) >= 0;
  speed_ = hasSpeed ? std::max(0.f, a.GetFloat(speedParameter)) : 0.f;
  // A playing gait clip counts as at least speed 1, so a controller without a speed parameter
  // still walks.
  if (!gaitClip.empty() && a.isPlaying(gaitClip)) speed_ = std::max(speed_, 1.f);
  // A negative time means that no strike is playing, so it is reset before the layers are
  // searched.
  actionTime_ = -1.f;
  float flinch = 0.f;
  bool dying = false;
  for (std::size_t layer = 0; layer < a.layerCount(); ++layer) {
    const std::string_view clip = a.currentClip(layer);
    if (clip.empty()) continue;
    // Stands in when the clip's data cannot be found; the lower limit below keeps the divisions by
    // length finite.
    float length = 1.f;
    const AnimClip* data = nullptr;
    if (c) {
      const int k = c->clipIndex(layer, clip);
      if (k >= 0) {
        data = &c->layers[layer].clips[static_cast<std::size_t>(k)];
        length = std::max(data->length, 0.01f);
      }
    }
    const float t = std::clamp(static_cast<float>(a.clipTime(layer)) / length, 0.f, 1.f);
    if (clip == deathClip) {
      dying = true;
      // The body is down halfway through the death clip: t = 0.25 gives a fall of 0.5. Taking the
      // maximum keeps it from rising while the clip plays.
      fall_ = std::max(fall_, std::min(1.f, t / 0.5f));
      continue;
    }
    if (clip == hitClip) {
      flinch = std::max(flinch, bump(t, 0.f, 1.f));
      continue;
    }
    // Strikes come from the action layers; the first layer walks.
    if (layer == 0 || std::find(calmClips.begin(), calmClips.end(), clip) != calmClips.end()) continue;
    if (data && data->loop) continue;
    // The hit is taken at the hitEvent, else at the clip's first event, else halfway. An event at
    // 0.4 s in a 0.8 s clip gives 0.5.
    float hit = 0.5f;
    if (data && !data->events.empty()) {
      hit = data->events.front().time / length;
      for (const AnimEvent& e : data->events)
        if (e.op == hitEvent) {
          hit = e.time / length;
          break;
        }
    }
    // A later layer overwrites an earlier one, so the last layer with a strike decides.
    actionTime_ = t;
    // Staying off both ends leaves actionAngle some time for the wind-up, the swing and the
    // return.
    hitMoment_ = std::clamp(hit, 0.05f, 0.95f);
  }
  // Getting up from a full fall takes a third of a second.
  if (!dying) fall_ = std::max(0.f, fall_ - dt * 3.f);  // got up again (respawned)
  flinch_ = flinch;
}

// Eases from rest to windUp, swings to action exactly at the hit, and eases back to rest by the
// end of the clip. With the hit at 0.5 the wind-up lasts until 0.35, the swing until 0.5 and the
// return until 1.
float Rig::actionAngle(const RigPart& p, float rest) const {
  auto ease = [](float x) { return 0.5f - 0.5f * std::cos(std::clamp(x, 0.f, 1.f) * 3.1415926f); };
  const float t = actionTime_, hit = hitMoment_;
  const float down = std::min(0.15f, hit * 0.5f);  // the fast swing that ends on the hit
  if (t < hit - down) return rest + (p.windUp - rest) * ease(t / (hit - down));
  if (t < hit) return p.windUp + (p.action - p.windUp) * ease((t - (hit - down)) / down);
  return p.action + (rest - p.action) * ease((t - hit) / std::max(1.f - hit, 0.01f));
}

// A follower poses after every leader has moved this frame, so clothes never
// lag a frame behind the body they are worn over.
void Rig::Update() {
  if (!follow) advance(Time::deltaTime());
}

void Rig::LateUpdate() {
  if (follow) advance(Time::deltaTime());
}

void Rig::advance(float dt) {
  const Model* model = gameObject().getComponent<Model>();
  if (!model) return;
  // Only another model or a different number of shapes triggers a new resolve.
  if (model != resolvedFor_ || model->shapes().size() != resolvedCount_) resolve(*model);
  // A rig set to follow itself is animated as if it followed nobody.
  if (const Rig* leader = follow.get(); leader && leader != this) {
    followLeader(*leader);
    return;
  }
  if (const Animator* a = gameObject().getComponentInParent<Animator>()) {
    readAnimator(*a, dt);
  } else {
    speed_ = 0.f;
    actionTime_ = -1.f;
    flinch_ = 0.f;
  }
  const float pace = std::min(speed_, 1.5f);
  // The stride wraps at 1, one full cycle. strideRate is strides per second at speed 1, and speeds
  // above 1.5 no longer quicken it.
  stride_ = std::fmod(stride_ + dt * strideRate * std::max(pace, 0.f), 1.f);
  idleTime_ += dt;
  swingParts();
  pose(bob, lean);
}

void Rig::swingParts() {
  // Walking and idling are blended with weights that add up to 1: speed 0.25 gives a quarter of
  // the walk swing and three quarters of the idle one.
  const float walkWeight = std::min(std::min(speed_, 1.5f), 1.f);
  const float idleWeight = 1.f - walkWeight;
  for (Resolved& r : resolved_) {
    const RigPart& p = r.part;
    float swing = p.walk * walkWeight * std::sin((stride_ - p.phase) * kTwoPi);
    swing += p.idle * idleWeight * std::sin((idleTime_ * 0.6f - p.phase) * kTwoPi);
    // A strike replaces the blend but starts and ends on it, so the limb does not jump. Parts with
    // neither windUp nor action keep walking.
    if ((p.action != 0.f || p.windUp != 0.f) && actionTime_ >= 0.f) swing = actionAngle(p, swing);
    r.swing = swing;
  }
}

void Rig::followLeader(const Rig& leader) {
  stride_ = leader.stride_;
  speed_ = leader.speed_;
  idleTime_ = leader.idleTime_;
  actionTime_ = leader.actionTime_;
  hitMoment_ = leader.hitMoment_;
  flinch_ = leader.flinch_;
  fall_ = leader.fall_;
  // This gives swings to the parts the leader lacks; the loop below then overrides the shared
  // ones, so the order matters.
  swingParts();
  // A part the leader also has turns about the leader's pivot by the
  // leader's swing: a sleeve stays on its arm, a hat on its head.
  for (Resolved& r : resolved_)
    for (const Resolved& l : leader.resolved_)
      if (l.part.name == r.part.name) {
        r.part = l.part;
        r.swing = l.swing;
        break;
      }
  pose(leader.bob, leader.lean);
}

void Rig::pose(float bobMetres, float leanDegrees) {
  const float walkWeight = std::min(std::min(speed_, 1.5f), 1.f);
  // The whole body: a bob per step, a lean into the walk, a flinch back,
  // and a fall onto its side.
  const float step = std::abs(std::sin(stride_ * kTwoPi));
  // step is the absolute value of a sine and so peaks twice per stride, once for each leg.
  glm::mat4 body = glm::translate(glm::mat4(1.f), glm::vec3(0.f, bobMetres * walkWeight * step, 0.f));
  body = glm::rotate(body, glm::radians(leanDegrees * walkWeight - 14.f * flinch_), glm::vec3(1.f, 0.f, 0.f));
  if (fall_ > 0.f) {
    // The fall starts fast and settles slowly: fall_ 0.5 eases to 0.75, which is 66 of the 88
    // degrees.
    const float eased = 1.f - (1.f - fall_) * (1.f - fall_);
    body = glm::rotate(body, glm::radians(88.f * eased), glm::vec3(0.f, 0.f, 1.f));
  }

  for (std::size_t i = 0; i < poses_.size(); ++i) {
    const int k = primitivePart_[i];
    if (k < 0) {
      poses_[i] = body;
      continue;
    }
    const Resolved& r = resolved_[static_cast<std::size_t>(k)];
    const RigPart& p = r.part;
    // The added quarter turn makes this a cosine: the part is highest as its swing passes the
    // middle going one way, and is not lifted on the way back.
    const float rise = p.lift * walkWeight * std::max(0.f, std::sin((stride_ - p.phase) * kTwoPi + 1.5707963f));
    // Read from the right, the matrices move the pivot to the origin, turn the part, and put it
    // back raised; the body's motion applies last.
    glm::mat4 m = glm::translate(body, p.pivot + glm::vec3(0.f, rise, 0.f));
    // An axis of zero length cannot be normalised, so it falls back to x.
    const glm::vec3 axis = glm::length(p.axis) > 1e-5f ? glm::normalize(p.axis) : glm::vec3(1.f, 0.f, 0.f);
    m = glm::rotate(m, glm::radians(r.swing), axis);
    poses_[i] = glm::translate(m, -p.pivot);
  }
}

// An index without a pose, as before the first resolve, yields the identity; it is static so that
// the returned reference stays valid.
const glm::mat4& Rig::primitivePose(std::size_t i) const {
  static const glm::mat4 identity(1.f);
  return i < poses_.size() ? poses_[i] : identity;
}

// In degrees, as of the last advance; 0 for a part the rig does not have.
float Rig::partSwing(std::string_view part) const {
  for (const Resolved& r : resolved_)
    if (r.part.name == part) return r.swing;
  return 0.f;
}

// The strings are the keys in authored data, so renaming one makes existing values go unread and
// leaves the member at its default.
ISLE_RECORD(RigPart) {
  r.field("name", &RigPart::name);
  r.field("pivot", &RigPart::pivot);
  r.field("axis", &RigPart::axis);
  r.field("walk", &RigPart::walk);
  r.field("phase", &RigPart::phase);
  r.field("windUp", &RigPart::windUp);
  r.field("action", &RigPart::action);
  r.field("idle", &RigPart::idle);
  r.field("lift", &RigPart::lift);
}

ISLE_COMPONENT(Rig, Component) {
  t.field("parts", &Rig::parts);
  t.field("strideRate", &Rig::strideRate);
  t.field("speedParameter", &Rig::speedParameter);
  t.field("gaitClip", &Rig::gaitClip);
  t.field("bob", &Rig::bob);
  t.field("lean", &Rig::lean);
  t.field("hitClip", &Rig::hitClip);
  t.field("deathClip", &Rig::deathClip);
  t.field("hitEvent", &Rig::hitEvent);
  t.field("calmClips", &Rig::calmClips);
  t.field("follow", &Rig::follow);
}

}  // namespace eng
