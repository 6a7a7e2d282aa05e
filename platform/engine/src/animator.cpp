/*
 * Loads animator controllers from JSON, checks them and resolves their names to indices, then
 * plays them on objects as layers of timed clips. The codecs read conditions, events and
 * parameters; afterLoad builds the parameter table and the link indices; bind copies that table
 * into the component and starts the default clips. In a frame, advance lets every layer choose a
 * clip, clears the used triggers, moves the clip times while firing events, and last applies root
 * motion. Event handlers run in the middle of this and can destroy, disable or rebind the
 * animator, so the code checks its state after calling them.
 */
#include "engine/animator.h"

#include <algorithm>
#include <stdexcept>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/world.h"

namespace eng {

// ---- authored forms ---------------------------------------------------------
namespace {

const char* kindName(AnimParamKind k) {
  switch (k) {
    case AnimParamKind::Float: return "float";
    case AnimParamKind::Bool: return "bool";
    case AnimParamKind::Trigger: return "trigger";
  }
  return "?";
}

void onlyKeys(const Json& j, std::initializer_list<const char*> keys) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }))
      throw LoadError("unknown key '" + it.key() + "'");
  }
}

std::string str(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string() || it->get<std::string>().empty())
    throw LoadError(std::string(key) + ": expected a non-empty string");
  return it->get<std::string>();
}

float number(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) throw LoadError(std::string(key) + ": expected a number");
  return it->get<float>();
}

}  // namespace

template <>
struct Codec<AnimCondition> {
  // The first key found of trigger, bool and float decides the kind, and onlyKeys then refuses the
  // others. An object with both "trigger" and "bool" therefore fails instead of losing one of
  // them.
  static void read(const Json& j, AnimCondition& c, LoadContext*) {
    if (!j.is_object()) throw LoadError("expected a condition object");
    if (j.contains("trigger")) {
      onlyKeys(j, {"trigger"});
      c.kind = AnimCondition::Kind::Trigger;
      c.parameter = str(j, "trigger");
    } else if (j.contains("bool")) {
      onlyKeys(j, {"bool", "is"});
      c.kind = AnimCondition::Kind::Bool;
      c.parameter = str(j, "bool");
      c.value = true;
      if (auto it = j.find("is"); it != j.end()) {
        if (!it->is_boolean()) throw LoadError("is: expected true or false");
        c.value = it->get<bool>();
      }
    } else if (j.contains("float")) {
      onlyKeys(j, {"float", "greater", "less"});
      c.parameter = str(j, "float");
      const bool g = j.contains("greater"), l = j.contains("less");
      // Equal flags mean both or neither were given. A range needs two conditions, such as greater
      // 1 and less 3 on the same parameter.
      if (g == l) throw LoadError("a float condition needs exactly one of \"greater\" and \"less\"");
      c.kind = g ? AnimCondition::Kind::Greater : AnimCondition::Kind::Less;
      c.threshold = number(j, g ? "greater" : "less");
    } else {
      throw LoadError("a condition needs \"trigger\", \"bool\" or \"float\"");
    }
  }
  static Json write(const AnimCondition& c, SaveContext*) {
    switch (c.kind) {
      case AnimCondition::Kind::Trigger: return Json{{"trigger", c.parameter}};
      case AnimCondition::Kind::Bool: return Json{{"bool", c.parameter}, {"is", c.value}};
      case AnimCondition::Kind::Greater: return Json{{"float", c.parameter}, {"greater", c.threshold}};
      case AnimCondition::Kind::Less: return Json{{"float", c.parameter}, {"less", c.threshold}};
    }
    return nullptr;
  }
};

template <>
struct Codec<AnimEvent> {
  static void read(const Json& j, AnimEvent& e, LoadContext*) {
    if (!j.is_object()) throw LoadError("expected an event object");
    onlyKeys(j, {"time", "op", "arg"});
    e.time = number(j, "time");
    e.op = str(j, "op");
    e.arg = std::monostate{};
    // The order of the tests matters: an integer also counts as a number, so it is tried first. 2
    // arrives as an int, 2.0 as a float, and null leaves the argument empty.
    if (auto it = j.find("arg"); it != j.end()) {
      if (it->is_boolean())
        e.arg = it->get<bool>();
      else if (it->is_number_integer())
        e.arg = it->get<int>();
      else if (it->is_number())
        e.arg = it->get<float>();
      else if (it->is_string())
        e.arg = it->get<std::string>();
      else if (!it->is_null())
        throw LoadError("arg: expected a number, bool or string");
    }
  }
  static Json write(const AnimEvent& e, SaveContext*) {
    Json j{{"time", e.time}, {"op", e.op}};
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, int> || std::is_same_v<V, float> || std::is_same_v<V, bool> ||
                        std::is_same_v<V, std::string>)
            j["arg"] = v;
        },
        e.arg);
    return j;
  }
};

template <>
struct Codec<AnimParameter> {
  static void read(const Json& j, AnimParameter& p, LoadContext*) {
    if (!j.is_object()) throw LoadError("expected a parameter object");
    onlyKeys(j, {"name", "kind", "default"});
    p.name = str(j, "name");
    const std::string kind = str(j, "kind");
    if (kind == "float")
      p.kind = AnimParamKind::Float;
    else if (kind == "bool")
      p.kind = AnimParamKind::Bool;
    else if (kind == "trigger")
      p.kind = AnimParamKind::Trigger;
    else
      throw LoadError("kind: '" + kind + "' is not float, bool or trigger");
    // Comes after the kind because the kind decides which type fits. A trigger matches neither
    // case, so giving it a default is an error.
    if (auto it = j.find("default"); it != j.end()) {
      if (p.kind == AnimParamKind::Float && it->is_number())
        p.defaultFloat = it->get<float>();
      else if (p.kind == AnimParamKind::Bool && it->is_boolean())
        p.defaultBool = it->get<bool>();
      else
        throw LoadError("default: does not fit a " + kind + " parameter");
    }
  }
  static Json write(const AnimParameter& p, SaveContext*) {
    Json j{{"name", p.name}, {"kind", kindName(p.kind)}};
    if (p.kind == AnimParamKind::Float) j["default"] = p.defaultFloat;
    if (p.kind == AnimParamKind::Bool) j["default"] = p.defaultBool;
    return j;
  }
};

ISLE_RECORD(AnimClip) {
  r.field("name", &AnimClip::name);
  r.field("length", &AnimClip::length);
  r.field("loop", &AnimClip::loop);
  r.field("hold", &AnimClip::hold);
  r.field("start", &AnimClip::start);
  r.field("from", &AnimClip::from);
  r.field("next", &AnimClip::next);
  r.field("events", &AnimClip::events);
  r.field("rootMotion", &AnimClip::rootMotion);
  r.field("rootMotionParameter", &AnimClip::rootMotionParameter);
}

ISLE_RECORD(AnimLayer) {
  r.field("name", &AnimLayer::name);
  r.field("defaultClip", &AnimLayer::defaultClip);
  r.field("clips", &AnimLayer::clips);
}

ISLE_ASSET(AnimatorController) {
  r.field("parameters", &AnimatorController::parameters);
  r.field("layers", &AnimatorController::layers);
}

ISLE_COMPONENT(Animator, eng::Component) {
  t.field("controller", &Animator::controller);
  t.field("speed", &Animator::speed);
  t.field("applyRootMotion", &Animator::applyRootMotion);
  t.field("keepStateOnDisable", &Animator::keepStateOnDisable);
  // Animation events look operations up by name on the components of the same object, so a clip's
  // own events can name these.
  t.opWith("SetTrigger", ArgKind::String,
           [](Animator& a, const ArgValue& v) { a.SetTrigger(std::get<std::string>(v)); });
  t.opWith("ResetTrigger", ArgKind::String,
           [](Animator& a, const ArgValue& v) { a.ResetTrigger(std::get<std::string>(v)); });
  t.opWith("Play", ArgKind::String, [](Animator& a, const ArgValue& v) { a.Play(std::get<std::string>(v)); });
}

// ---- the controller -----------------------------------------------------------
int AnimatorController::parameterIndex(std::string_view name) const {
  for (std::size_t i = 0; i < table_.size(); ++i)
    if (table_[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::clipIndex(std::size_t layer, std::string_view name) const {
  if (layer >= layers.size()) return -1;
  const auto& clips = layers[layer].clips;
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == name) return static_cast<int>(i);
  return -1;
}

// Turns names into indices so that choosing clips needs no string lookup each frame. An error
// throws with its place in the message and leaves built_ false, and bind refuses such a
// controller. Results are cleared first, so it can run again on the same controller.
void AnimatorController::afterLoad() {
  built_ = false;
  table_.clear();
  resolved_.clear();
  defaults_.clear();
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const AnimParameter& p = parameters[i];
    const std::string where = "parameters: [" + std::to_string(i) + "]: ";
    if (p.name.empty()) throw std::runtime_error(where + "name: empty");
    if (parameterIndex(p.name) >= 0) throw std::runtime_error(where + "name: '" + p.name + "' is declared twice");
    table_.push_back(p);
  }
  // A parameter named by a condition or root motion; declared on first use.
  auto use = [this](const std::string& name, AnimParamKind kind, const std::string& where) {
    int idx = parameterIndex(name);
    if (idx < 0) {
      table_.push_back(AnimParameter{name, kind});
      return static_cast<int>(table_.size() - 1);
    }
    if (table_[idx].kind != kind)
      throw std::runtime_error(where + "parameter '" + name + "' is used as a " + kindName(kind) + " but is a " +
                               kindName(table_[idx].kind));
    return idx;
  };

  for (std::size_t li = 0; li < layers.size(); ++li) {
    AnimLayer& layer = layers[li];
    const std::string lwhere = "layers: [" + std::to_string(li) + "] '" + layer.name + "': ";
    std::vector<Resolved> res(layer.clips.size());
    for (std::size_t ci = 0; ci < layer.clips.size(); ++ci) {
      AnimClip& clip = layer.clips[ci];
      const std::string where = lwhere + "clips: [" + std::to_string(ci) + "] '" + clip.name + "': ";
      if (clip.name.empty()) throw std::runtime_error(where + "name: empty");
      // clipIndex gives the first match, so a repeat finds an earlier index. With idle, run, idle,
      // the clip at 2 gets 0 back and fails.
      if (clipIndex(li, clip.name) != static_cast<int>(ci))
        throw std::runtime_error(where + "name: '" + clip.name + "' is used twice in this layer");
      // The negated test refuses NaN too. advanceLayer needs a positive length to use up time on
      // each pass.
      if (!(clip.length > 0.f)) throw std::runtime_error(where + "length: must be above 0");
      if (clip.loop && clip.hold) throw std::runtime_error(where + "hold: a looping clip never ends");
      Resolved& r = res[ci];
      for (std::size_t k = 0; k < clip.start.size(); ++k) {
        const AnimCondition& c = clip.start[k];
        const std::string cwhere = where + "start: [" + std::to_string(k) + "]: ";
        AnimParamKind kind = c.kind == AnimCondition::Kind::Trigger ? AnimParamKind::Trigger
                             : c.kind == AnimCondition::Kind::Bool  ? AnimParamKind::Bool
                                                                    : AnimParamKind::Float;
        r.condParams.push_back(use(c.parameter, kind, cwhere));
        if (kind == AnimParamKind::Trigger) {
          // evaluate consumes one trigger per started clip, hence the limit. r.trigger is a
          // position in clip.start, not a parameter index.
          if (r.trigger >= 0) throw std::runtime_error(cwhere + "a clip starts on one trigger at most");
          r.trigger = static_cast<int>(k);
        }
      }
      // A clip with conditions but no trigger runs while they hold. A clip with no conditions at
      // all starts only through Play, next or as the default.
      r.conditionClip = r.trigger < 0 && !clip.start.empty();
      if (!clip.rootMotionParameter.empty())
        r.rootParam = use(clip.rootMotionParameter, AnimParamKind::Float, where + "rootMotionParameter: ");
      for (std::size_t k = 0; k < clip.events.size(); ++k) {
        const AnimEvent& e = clip.events[k];
        if (e.time < 0.f || e.time > clip.length)
          throw std::runtime_error(where + "events: [" + std::to_string(k) + "]: time " + std::to_string(e.time) +
                                   " is outside the clip (0 to " + std::to_string(clip.length) + ")");
      }
      // fireEvents stops at the first event past its range, so events must be in time order. The
      // stable sort keeps the authored order for equal times.
      std::stable_sort(clip.events.begin(), clip.events.end(),
                       [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    }
    // Links, once every name of the layer is known.
    for (std::size_t ci = 0; ci < layer.clips.size(); ++ci) {
      const AnimClip& clip = layer.clips[ci];
      const std::string where = lwhere + "clips: [" + std::to_string(ci) + "] '" + clip.name + "': ";
      Resolved& r = res[ci];
      if (!clip.next.empty()) {
        r.next = clipIndex(li, clip.next);
        if (r.next < 0) throw std::runtime_error(where + "next: no clip '" + clip.next + "' in this layer");
      }
      for (const std::string& f : clip.from) {
        int idx = clipIndex(li, f);
        if (idx < 0) throw std::runtime_error(where + "from: no clip '" + f + "' in this layer");
        r.from.push_back(idx);
      }
    }
    int def = -1;
    if (!layer.defaultClip.empty()) {
      def = clipIndex(li, layer.defaultClip);
      if (def < 0) throw std::runtime_error(lwhere + "defaultClip: no clip '" + layer.defaultClip + "' in this layer");
    }
    defaults_.push_back(def);
    resolved_.push_back(std::move(res));
  }
  built_ = true;
}

// ---- the component --------------------------------------------------------------
namespace {
// Shared by all animators and raised at each start or loop of a clip. fireEvents compares it to
// notice that a handler started another clip, or the same one again.
std::uint32_t gClipGen = 0;
}

void Animator::Awake() { bind(); }

// Coming back from a disable restarts each layer at its default clip and drops pending triggers,
// unless keepStateOnDisable is set. Floats and bools keep their values either way.
void Animator::OnEnable() {
  bind();
  if (wasDisabled_ && !keepStateOnDisable) {
    for (std::size_t l = 0; l < layers_.size(); ++l) startClip(l, bound_ ? bound_->defaultClipOf(l) : -1);
    for (Param& p : params_)
      if (p.kind == AnimParamKind::Trigger) p.b = false;
  }
  wasDisabled_ = false;
}

void Animator::OnDisable() { wasDisabled_ = true; }

void Animator::Update() { advance(Time::deltaTime()); }

void Animator::setController(AnimatorController* c) {
  controller = c;
  bind();
}

// Makes the runtime state match the controller field. It does its work only when that field has
// changed, so the other methods can call it freely. A controller that fails to build is logged and
// not tried again until the field changes.
void Animator::bind() {
  if (seenOnce_ && seen_ == controller) return;
  seenOnce_ = true;
  seen_ = controller;
  bound_ = nullptr;
  if (controller && !controller->built()) {
    try {
      controller->afterLoad();
    } catch (const std::exception& e) {
      log::error("Animator on '{}': controller '{}': {}", gameObject().path(),
                 controller->path.empty() ? controller->name : controller->path, e.what());
    }
  }
  if (controller && controller->built()) bound_ = controller;

  // params_ must follow the controller's table index for index, because condParams and rootParam
  // are used directly as positions in it. Triggers do not carry over, so a pending one cannot
  // start a clip in the new controller.
  std::vector<Param> old = std::move(params_);
  params_.clear();
  if (bound_) {
    for (const AnimParameter& p : bound_->parameterTable())
      params_.push_back(Param{p.name, p.kind, p.defaultFloat, p.defaultBool});
    // Values set before the controller arrived carry over where they fit.
    for (const Param& o : old)
      for (Param& p : params_)
        if (p.name == o.name && p.kind == o.kind && o.kind != AnimParamKind::Trigger) {
          p.f = o.f;
          p.b = o.b;
        }
  } else {
    params_ = std::move(old);
  }
  layers_.assign(bound_ ? bound_->layers.size() : 0, LayerState{});
  for (std::size_t l = 0; l < layers_.size(); ++l) startClip(l, bound_->defaultClipOf(l));
}

bool Animator::firstWarning(std::string key) {
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return false;
  warned_.push_back(std::move(key));
  return true;
}

void Animator::warnOnce(std::string_view name, const char* what) {
  if (firstWarning(std::string(what) + ":" + std::string(name)))
    log::warn("Animator on '{}': {} '{}'", gameObject().path(), what, name);
}

const Animator::Param* Animator::findParam(std::string_view name) const {
  for (const Param& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}

// Finds the parameter for a setter. With a controller bound, an unknown name or a different kind
// is warned about once and ignored. Without one, the entry is created or takes the new kind, and
// bind picks its value up later. The pointer holds only until params_ grows or is rebuilt.
Animator::Param* Animator::param(std::string_view name, AnimParamKind kind, bool create) {
  bind();
  Param* p = const_cast<Param*>(findParam(name));
  if (bound_) {
    if (!p) {
      warnOnce(name, "no parameter");
      return nullptr;
    }
    if (p->kind != kind) {
      if (firstWarning("kind:" + std::string(name)))
        log::warn("Animator on '{}': '{}' is a {} parameter, not a {}", gameObject().path(), name, kindName(p->kind),
                  kindName(kind));
      return nullptr;
    }
    return p;
  }
  if (!p) {
    if (!create) return nullptr;
    params_.push_back(Param{std::string(name), kind});
    return &params_.back();
  }
  p->kind = kind;
  return p;
}

void Animator::SetFloat(std::string_view name, float value) {
  if (Param* p = param(name, AnimParamKind::Float, true)) p->f = value;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (Param* p = param(name, AnimParamKind::Bool, true)) p->b = value;
}
void Animator::SetTrigger(std::string_view name) {
  if (Param* p = param(name, AnimParamKind::Trigger, true)) p->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (Param* p = param(name, AnimParamKind::Trigger, true)) p->b = false;
}
float Animator::GetFloat(std::string_view name) const {
  const Param* p = findParam(name);
  return p && p->kind == AnimParamKind::Float ? p->f : 0.f;
}
bool Animator::GetBool(std::string_view name) const {
  const Param* p = findParam(name);
  return p && p->kind == AnimParamKind::Bool && p->b;
}
bool Animator::IsTriggerSet(std::string_view name) const {
  const Param* p = findParam(name);
  return p && p->kind == AnimParamKind::Trigger && p->b;
}

// Starts the clip on the first layer that has the name, without looking at its conditions or its
// from list. The next evaluate can still replace it, for example when it is a condition clip whose
// conditions do not hold.
bool Animator::Play(std::string_view clip) {
  bind();
  if (bound_)
    for (std::size_t l = 0; l < layers_.size(); ++l)
      if (int idx = bound_->clipIndex(l, clip); idx >= 0) {
        startClip(l, idx);
        return true;
      }
  warnOnce(clip, "no clip");
  return false;
}

std::string_view Animator::currentClip(std::size_t layer) const {
  if (!bound_ || layer >= layers_.size() || layers_[layer].clip < 0) return {};
  return bound_->layers[layer].clips[layers_[layer].clip].name;
}

double Animator::clipTime(std::size_t layer) const { return layer < layers_.size() ? layers_[layer].t : 0.0; }

bool Animator::isPlaying(std::string_view clip) const {
  for (std::size_t l = 0; l < layers_.size(); ++l)
    if (currentClip(l) == clip && !clip.empty()) return true;
  return false;
}

// A negative clip empties the layer. fresh makes the next fireEvents include events at time 0, and
// the new gen tells a running fireEvents that its clip is no longer current.
void Animator::startClip(std::size_t layer, int clip) {
  LayerState& st = layers_[layer];
  st.clip = clip;
  st.t = 0.0;
  st.fresh = true;
  st.gen = ++gClipGen;
}

bool Animator::conditionsHold(std::size_t layer, std::size_t clip) const {
  const AnimClip& c = bound_->layers[layer].clips[clip];
  const auto& r = bound_->resolved(layer, clip);
  for (std::size_t k = 0; k < c.start.size(); ++k) {
    const Param& p = params_[r.condParams[k]];
    switch (c.start[k].kind) {
      case AnimCondition::Kind::Trigger:
        if (!p.b) return false;
        break;
      case AnimCondition::Kind::Bool:
        if (p.b != c.start[k].value) return false;
        break;
      case AnimCondition::Kind::Greater:
        if (!(p.f > c.start[k].threshold)) return false;
        break;
      case AnimCondition::Kind::Less:
        if (!(p.f < c.start[k].threshold)) return false;
        break;
    }
  }
  return true;
}

// At rest means no clip, the default clip, or a clip that runs on conditions. Other clips play on
// until they end or until a trigger or a from list lets something interrupt them.
bool Animator::layerRests(std::size_t layer, int current) const {
  return current < 0 || current == bound_->defaultClipOf(layer) || bound_->resolved(layer, current).conditionClip;
}

// A from list decides alone, for trigger clips as well. Without one, a trigger clip may interrupt
// anything, even itself, while a condition clip waits until the layer rests.
bool Animator::allowedFrom(std::size_t layer, std::size_t clip, int current) const {
  const auto& r = bound_->resolved(layer, clip);
  if (!r.from.empty()) return std::find(r.from.begin(), r.from.end(), current) != r.from.end();
  return r.trigger >= 0 || layerRests(layer, current);
}

// Picks at most one new clip, trying trigger clips, then condition clips, then the fall back to
// the default. Among clips of one kind the authored order is the priority. A trigger whose clip
// may not start yet is not consumed and stays set for a later frame.
void Animator::evaluate(std::size_t layer, std::vector<int>& consumed) {
  const int cur = layers_[layer].clip;
  const auto& clips = bound_->layers[layer].clips;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const auto& r = bound_->resolved(layer, i);
    if (r.trigger < 0 || !params_[r.condParams[r.trigger]].b) continue;
    if (!allowedFrom(layer, i, cur) || !conditionsHold(layer, i)) continue;
    startClip(layer, static_cast<int>(i));
    consumed.push_back(r.condParams[r.trigger]);
    return;
  }
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const auto& r = bound_->resolved(layer, i);
    if (!r.conditionClip) continue;
    // The current clip skips the from check, because its from list need not contain itself. If its
    // conditions hold and no earlier clip wins, it goes on without a restart.
    if (static_cast<int>(i) != cur && !allowedFrom(layer, i, cur)) continue;
    if (!conditionsHold(layer, i)) continue;
    if (static_cast<int>(i) != cur) startClip(layer, static_cast<int>(i));
    return;
  }
  const int def = bound_->defaultClipOf(layer);
  // No condition clip holds any more, so a current one ends at once, even in the middle of its
  // length. Clips started by triggers are left to finish.
  if (cur >= 0 && cur != def && bound_->resolved(layer, cur).conditionClip) startClip(layer, def);
}

// Adds up the layers. A rootMotion of 2 with its parameter at 1.5 gives 3 units per second;
// without a parameter the factor is 1.
float Animator::rootMotionRate() const {
  float rate = 0.f;
  for (std::size_t l = 0; l < layers_.size(); ++l) {
    const int c = layers_[l].clip;
    if (c < 0) continue;
    const AnimClip& clip = bound_->layers[l].clips[c];
    if (clip.rootMotion == 0.f) continue;
    const int p = bound_->resolved(l, c).rootParam;
    rate += clip.rootMotion * (p >= 0 ? params_[p].f : 1.f);
  }
  return rate;
}

void Animator::advance(float dt) {
  bind();
  if (!bound_) return;
  Ref<Animator> self(this);
  std::vector<int> consumed;
  for (std::size_t l = 0; l < layers_.size(); ++l) evaluate(l, consumed);
  // Consumed after every layer has looked, so one trigger can start clips
  // on several layers in the same frame.
  for (int idx : consumed) params_[idx].b = false;

  const double scaled = std::max(0.0, static_cast<double>(dt) * speed);
  // Taken before the layers advance, because an event handler may switch clips or controllers; the
  // frame moves by the clips it began with.
  const float rate = rootMotionRate();
  for (std::size_t l = 0; l < layers_.size(); ++l)
    if (advanceLayer(l, scaled) == Step::Gone) return;
  // scaled already contains speed: rate 3, speed 2 and dt 0.1 move the object by 0.6 times its
  // forward vector.
  if (applyRootMotion && rate != 0.f && scaled > 0.0) {
    Transform& tr = transform();
    tr.setPosition(tr.position() + tr.forward() * (rate * static_cast<float>(scaled)));
  }
}

// Spends dt on the clip and carries what is left past its end into the next pass or clip. With
// length 1, time 0.75 and dt 0.5, a looping clip fires the events after 0.75 up to 1, then starts
// over and fires those from 0 to 0.25.
Animator::Step Animator::advanceLayer(std::size_t layer, double dt) {
  double remaining = dt;
  for (int guard = 0; guard < 64; ++guard) {
    LayerState& st = layers_[layer];
    if (st.clip < 0) return Step::Done;
    const AnimClip& clip = bound_->layers[layer].clips[st.clip];
    const double len = clip.length;
    const double from = st.t, to = st.t + remaining;
    // Read and cleared before any handler runs, because a handler may restart the clip and set it
    // again.
    const bool inclusive = st.fresh;
    st.fresh = false;
    // Also covers a held clip that already sits at its end: from and to are both the length, so an
    // event there does not fire a second time.
    if (to < len || (clip.hold && from >= len)) {
      st.t = std::min(to, len);
      Step s = fireEvents(layer, from, st.t, inclusive);
      return s == Step::Gone ? Step::Gone : Step::Done;
    }
    st.t = len;
    Step s = fireEvents(layer, from, len, inclusive);
    // After a change the rest of the time is dropped, so a clip that a handler started on this
    // layer begins at 0 in the next frame.
    if (s != Step::Done) return s == Step::Gone ? Step::Gone : Step::Done;
    remaining = to - len;
    LayerState& now = layers_[layer];
    if (clip.loop) {
      now.t = 0.0;
      now.fresh = true;
      ++gClipGen;
      now.gen = gClipGen;
      continue;
    }
    if (clip.hold) return Step::Done;
    const int next = bound_->resolved(layer, now.clip).next;
    startClip(layer, next >= 0 ? next : bound_->defaultClipOf(layer));
  }
  // A very short looping clip on a long frame: drop the surplus passes.
  LayerState& st = layers_[layer];
  // With length 0.01 and dt 1, the 64 passes use up 0.64, and the remaining 0.36 is reduced to a
  // time inside the clip. Events of the dropped passes do not fire.
  if (st.clip >= 0) st.t = std::fmod(remaining, static_cast<double>(bound_->layers[layer].clips[st.clip].length));
  return Step::Done;
}

// Fires the events from one time to another in order. The start is left out unless the clip is
// fresh: an event at 0.5 fires when a frame ends on 0.5 and not again when the next begins there.
// Gone means the animator is destroyed or switched off, Changed that the layer's clip was replaced
// or restarted.
Animator::Step Animator::fireEvents(std::size_t layer, double from, double to, bool inclusive) {
  const LayerState& st = layers_[layer];
  const std::uint32_t gen = st.gen;
  const AnimClip& clip = bound_->layers[layer].clips[st.clip];
  const AnimatorController* ctrl = bound_;
  Ref<Animator> self(this);
  for (std::size_t k = 0; k < clip.events.size(); ++k) {
    const AnimEvent& e = clip.events[k];
    const double at = e.time;
    if (at > to) break;
    if (at < from || (at == from && !inclusive)) continue;
    bool received = false;
    GameObject& go = gameObject();
    // Goes by index and asks for the size again each time, because a handler may add or remove
    // components.
    for (std::size_t i = 0; i < go.components().size(); ++i) {
      Component& c = *go.components()[i];
      if (!c.type().findOp(e.op)) continue;
      received = true;
      callOperation(c, e.op, e.arg);
      // Must come before any use of members, since the handler may have destroyed this animator.
      if (!self) return Step::Gone;
    }
    if (!received && firstWarning("event:" + clip.name + ":" + e.op))
      log::warn("Animation event '{}' of clip '{}' on '{}' has no receiver", e.op, clip.name, gameObject().path());
    if (!isActiveAndEnabled()) return Step::Gone;
    // The size is tested before the gen because a rebind may have left fewer layers. Without this
    // check the loop would go on firing events of a clip that no longer plays.
    if (bound_ != ctrl || layers_.size() <= layer || layers_[layer].gen != gen) return Step::Changed;
  }
  return Step::Done;
}

}  // namespace eng
