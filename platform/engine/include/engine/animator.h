#pragma once
// Animation controller: named float, bool and trigger parameters select
// authored clips; clips call operations at authored moments and carry root
// motion.
//
// A controller (data asset "AnimatorController") holds layers; each layer
// plays one clip at a time. A clip starts when its start conditions hold:
//   - a trigger clip (one of its conditions is a trigger) starts from any
//     clip of its layer (or only from those in `from`), restarting itself if
//     it is already playing; the trigger is consumed when the clip starts;
//   - a condition clip (bool and float conditions only) takes over while its
//     layer rests: playing nothing, the layer's default clip or another
//     condition clip (or only from the clips in `from`). The first such clip
//     in authored order whose conditions hold wins; when none holds the layer
//     goes back to its default clip.
// A clip that is not looping ends after `length` seconds of clip time and
// moves on to `next` (the layer's default clip when empty), or stays on its
// last moment when `hold` is set, until a trigger moves it on.
//
// Clip time runs at frame time × `speed` (the playback speed), so events
// scale with it. Events fire once per pass when clip time reaches their
// moment, calling the operation by name on every component of the object
// that has it. Root motion moves the object along its forward axis by
// rootMotion × the clip's root-motion parameter ("Speed" by default) ×
// playback speed each second, while `applyRootMotion` is set.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/registry_core.h"
#include "engine/resources.h"

namespace eng {

enum class AnimParamKind : std::uint8_t { Float, Bool, Trigger };

// A declared parameter and its starting value. Parameters named by a
// condition or a clip's root-motion parameter need no declaration.
struct AnimParameter {
  std::string name;
  AnimParamKind kind = AnimParamKind::Float;
  float defaultFloat = 0.f;
  bool defaultBool = false;
};

// One start condition. Authored as {"trigger": "Chop"}, {"bool": "IsOnWater",
// "is": true}, {"float": "Speed", "greater": 0.1} or {"float": "Speed",
// "less": 0.5}.
struct AnimCondition {
  enum class Kind : std::uint8_t { Trigger, Bool, Greater, Less };
  Kind kind = Kind::Trigger;
  std::string parameter;
  bool value = true;      // Bool: the value that starts the clip
  float threshold = 0.f;  // Greater / Less
};

// {"time": 0.35, "op": "Hit", "arg": ...}: time in seconds of clip time.
struct AnimEvent {
  float time = 0.f;
  std::string op;
  ArgValue arg;
};

struct AnimClip {
  std::string name;
  float length = 1.f;  // seconds of clip time, above 0
  bool loop = false;
  bool hold = false;
  std::vector<AnimCondition> start;  // all must hold; at most one trigger
  std::vector<std::string> from;     // clips of the layer it may start from
  std::string next;
  std::vector<AnimEvent> events;
  float rootMotion = 0.f;                     // units per second forward at parameter 1
  std::string rootMotionParameter = "Speed";  // empty: not scaled
};

struct AnimLayer {
  std::string name;
  std::string defaultClip;  // empty: the layer rests playing nothing
  std::vector<AnimClip> clips;
};

class AnimatorController : public Asset {
 public:
  std::vector<AnimParameter> parameters;
  std::vector<AnimLayer> layers;

  // Checks the clips' names, links, conditions and events and builds the
  // lookup tables. Loading runs it; a controller made in code runs it before
  // use. Throws std::runtime_error naming the layer, clip and field.
  void afterLoad() override;
  bool built() const { return built_; }

  // The parameter table after afterLoad: declared ones first, then those
  // only named by conditions and root motion.
  const std::vector<AnimParameter>& parameterTable() const { return table_; }
  int parameterIndex(std::string_view name) const;

  // Internal to the animator: per clip, resolved indices.
  struct Resolved {
    std::vector<int> condParams;  // per condition
    int trigger = -1;             // index of the trigger condition
    int next = -1;
    std::vector<int> from;
    int rootParam = -1;
    bool conditionClip = false;
  };
  const Resolved& resolved(std::size_t layer, std::size_t clip) const { return resolved_[layer][clip]; }
  int defaultClipOf(std::size_t layer) const { return defaults_[layer]; }
  int clipIndex(std::size_t layer, std::string_view name) const;

 private:
  bool built_ = false;
  std::vector<AnimParameter> table_;
  std::vector<std::vector<Resolved>> resolved_;
  std::vector<int> defaults_;
};

class Animator : public Component {
 public:
  AnimatorController* controller = nullptr;
  float speed = 1.f;  // playback speed; 0 holds every clip where it is
  bool applyRootMotion = true;
  // Re-enabling after a disable normally starts every layer at its default
  // clip and drops pending triggers (float and bool values stay); set this
  // to continue where it stopped instead.
  bool keepStateOnDisable = false;

  // Parameters. With a controller, a name it does not know, or a setter of
  // the wrong kind, is reported once per name as a warning and ignored.
  // Without one, every name is accepted (so game code and tests can read
  // values back) and nothing plays.
  void SetFloat(std::string_view name, float value);
  void SetBool(std::string_view name, bool value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  float GetFloat(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  bool IsTriggerSet(std::string_view name) const;

  // Starts a clip by name at once (its start conditions are not checked).
  // Returns false, with a warning, when the controller has no such clip.
  bool Play(std::string_view clip);
  void setController(AnimatorController* c);

  // What plays: the clip name (empty when the layer plays nothing) and the
  // clip time in seconds.
  std::string_view currentClip(std::size_t layer = 0) const;
  double clipTime(std::size_t layer = 0) const;
  bool isPlaying(std::string_view clip) const;
  std::size_t layerCount() const { return layers_.size(); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // Advances by dt seconds of frame time (Update passes Time::deltaTime()).
  void advance(float dt);

 private:
  struct Param {
    std::string name;
    AnimParamKind kind = AnimParamKind::Float;
    float f = 0.f;
    bool b = false;
  };
  struct LayerState {
    int clip = -1;
    double t = 0.0;
    bool fresh = true;  // events at time 0 still due
    std::uint32_t gen = 0;
  };

  void bind();
  Param* param(std::string_view name, AnimParamKind kind, bool create);
  const Param* findParam(std::string_view name) const;
  void warnOnce(std::string_view name, const char* what);
  bool firstWarning(std::string key);
  bool conditionsHold(std::size_t layer, std::size_t clip) const;
  bool allowedFrom(std::size_t layer, std::size_t clip, int current) const;
  bool layerRests(std::size_t layer, int current) const;
  void startClip(std::size_t layer, int clip);
  void evaluate(std::size_t layer, std::vector<int>& consumed);
  // Returns false when an event removed or stopped this animator.
  enum class Step : std::uint8_t { Done, Changed, Gone };
  Step advanceLayer(std::size_t layer, double dt);
  Step fireEvents(std::size_t layer, double from, double to, bool inclusive);
  float rootMotionRate() const;

  AnimatorController* bound_ = nullptr;  // the built controller in use
  AnimatorController* seen_ = nullptr;   // the field's value at the last bind
  bool seenOnce_ = false;
  bool wasDisabled_ = false;
  std::vector<Param> params_;
  std::vector<LayerState> layers_;
  std::vector<std::string> warned_;
};

}  // namespace eng
