/*
 * Keeps the process-wide tables of component and record types, and uses them to call operations by
 * name and to turn JSON into values and back. addType and addRecord fill the tables, and the find
 * functions look entries up by name or C++ type. Reading a record hands each field's JSON to that
 * field's reader; bad input throws LoadError, and the outer levels put the field name in front.
 * References to scene objects are not resolved while reading: they are queued on the LoadContext,
 * which fills them in later through callbacks.
 */
#include "engine/registry.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/resources.h"

namespace eng {
namespace {

// The maps hold raw pointers into the deques. A deque keeps its elements in place when it grows at
// the end, so those pointers stay valid as long as entries are only appended and none are removed.
struct Tables {
  std::deque<TypeInfo> types;  // stable addresses
  std::deque<std::vector<FieldInfo>> fieldLists;
  std::map<std::string, TypeInfo*, std::less<>> byName;
  std::unordered_map<std::type_index, TypeInfo*> byType;
  std::deque<RecordInfo> records;
  std::unordered_map<std::type_index, RecordInfo*> recordByType;
  std::map<std::string, RecordInfo*, std::less<>> assetByName;
};

// The static is built on first use, so types can be registered from static initialisers in other
// source files whatever order those run in.
Tables& tables() {
  static Tables t;
  return t;
}

}  // namespace

// Searches the type's own operations before its base's, so an operation in a derived type hides
// one of the same name further up.
const OpInfo* TypeInfo::findOp(std::string_view op) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const OpInfo& o : t->ops)
      if (o.name == op) return &o;
  return nullptr;
}

namespace registry {

// Stores the type with a new, empty field list and returns the stored entry, not the argument, so
// later additions reach the tables. Registering a name or C++ type again points the maps at the
// newer entry; the older one stays in the deque, so pointers to it remain valid.
TypeInfo& addType(TypeInfo info) {
  Tables& t = tables();
  t.fieldLists.emplace_back();
  info.fields = &t.fieldLists.back();
  t.types.push_back(std::move(info));
  TypeInfo& stored = t.types.back();
  t.byName[stored.name] = &stored;
  t.byType[stored.cppType] = &stored;
  return stored;
}

RecordInfo& addRecord(RecordInfo info) {
  Tables& t = tables();
  t.records.push_back(std::move(info));
  RecordInfo& stored = t.records.back();
  t.recordByType[stored.cppType] = &stored;
  // Only records that can create an asset are found by name; the others are reachable by C++ type
  // alone.
  if (stored.createAsset) t.assetByName[stored.name] = &stored;
  return stored;
}

const TypeInfo* findType(std::string_view name) {
  auto& m = tables().byName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

const TypeInfo* findType(std::type_index t) {
  auto& m = tables().byType;
  auto it = m.find(t);
  return it == m.end() ? nullptr : it->second;
}

// The result is in name order because the map is sorted, and a name registered twice appears once.
std::vector<const TypeInfo*> allTypes() {
  std::vector<const TypeInfo*> out;
  for (const auto& [name, t] : tables().byName) out.push_back(t);
  return out;
}

const RecordInfo* findRecord(std::type_index t) {
  auto& m = tables().recordByType;
  auto it = m.find(t);
  return it == m.end() ? nullptr : it->second;
}

const RecordInfo* findAssetType(std::string_view name) {
  auto& m = tables().assetByName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

}  // namespace registry

// An unregistered type is a programming error, so this throws instead of returning null; cppName
// only serves the message.
const TypeInfo& typeInfoOfIndex(std::type_index t, const char* cppName) {
  if (const TypeInfo* info = registry::findType(t)) return *info;
  throw std::logic_error(std::string("component type ") + cppName +
                         " is not registered: describe it with ISLE_COMPONENT in its source file");
}

// Converts a copy of the argument to the kind the operation declares, checks that it fits, then
// calls. False means the operation was not run and a warning was logged; true says only that it
// was called.
bool callOperation(Component& target, std::string_view op, const ArgValue& arg) {
  const OpInfo* info = target.type().findOp(op);
  if (!info) {
    log::warn("'{}' of '{}' has no operation '{}'", target.type().name, target.gameObject().path(), op);
    return false;
  }
  ArgValue a = arg;
  // Authored numbers convert between int and float as a caller would expect.
  switch (info->arg) {
    // An operation without a parameter drops whatever argument was authored, so it accepts a call
    // with any kind.
    case ArgKind::None: a = std::monostate{}; break;
    case ArgKind::Int:
      // The conversion truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2. A bool becomes 1
      // or 0.
      if (auto* f = std::get_if<float>(&a))
        a = static_cast<int>(*f);
      else if (auto* b = std::get_if<bool>(&a))
        a = *b ? 1 : 0;
      break;
    case ArgKind::Float:
      if (auto* i = std::get_if<int>(&a)) a = static_cast<float>(*i);
      break;
    case ArgKind::Bool:
      // Only an int turns into a bool. A float given to a Bool operation, or a bool given to a
      // Float one, stays as it is and is refused by the check below.
      if (auto* i = std::get_if<int>(&a)) a = *i != 0;
      break;
    default: break;
  }
  const bool fits = (info->arg == ArgKind::None) || (info->arg == ArgKind::Int && std::holds_alternative<int>(a)) ||
                    (info->arg == ArgKind::Float && std::holds_alternative<float>(a)) ||
                    (info->arg == ArgKind::Bool && std::holds_alternative<bool>(a)) ||
                    (info->arg == ArgKind::String && std::holds_alternative<std::string>(a)) ||
                    (info->arg == ArgKind::Object &&
                     (std::holds_alternative<ObjRef>(a) || std::holds_alternative<std::monostate>(a)));
  if (!fits) {
    log::warn("Operation '{}' of '{}' called with an argument of the wrong kind", op, target.type().name);
    return false;
  }
  // No argument at all means "no object" here. It is replaced by an empty ObjRef so that the
  // operation finds the same variant alternative in both cases.
  if (info->arg == ArgKind::Object && std::holds_alternative<std::monostate>(a)) a = ObjRef{};
  info->call(target, a);
  return true;
}

// ---- records --------------------------------------------------------------------
void readRecordFields(const RecordInfo& info, void* self, const Json& j, LoadContext* ctx) {
  if (!j.is_object()) throw LoadError("expected an object for " + info.name);
  for (const FieldInfo& f : info.fields) {
    auto it = j.find(f.name);
    // A field missing from the JSON keeps the value the object already holds, and keys that match
    // no field are ignored.
    if (it == j.end()) continue;
    try {
      f.read(self, *it, ctx);
    } catch (const LoadError& e) {
      // Each level adds its field name in front, which builds a path to the fault: a text as x in
      // a vec3 field "pos" gives "pos: expected a number for x".
      throw LoadError(f.name + ": " + e.what());
    } catch (const Json::exception& e) {
      // Type errors from the JSON library become LoadErrors too, so they carry the field name like
      // the rest.
      throw LoadError(f.name + ": " + e.what());
    }
  }
}

Json writeRecordFields(const RecordInfo& info, const void* self, SaveContext* ctx) {
  Json j = Json::object();
  for (const FieldInfo& f : info.fields) j[f.name] = f.write(self, ctx);
  return j;
}

// ---- value codecs ---------------------------------------------------------------
void checkNumberFits(const Json& j, double lowest, double highest, bool integral) {
  bool fits = true;
  // Unsigned numbers are tested first because is_number_integer() is true for them as well, and
  // values above the signed 64-bit maximum would not survive the signed read. They cannot be
  // negative, so only the upper end is compared.
  if (j.is_number_unsigned()) {
    fits = static_cast<double>(j.get<std::uint64_t>()) <= highest;
  } else if (j.is_number_integer()) {
    const auto x = static_cast<double>(j.get<std::int64_t>());
    fits = x >= lowest && x <= highest;
  } else {
    // For an integral field from 0 to 255, 255.9 and -0.5 pass, as they truncate to 255 and 0,
    // while 256.0 and -1.0 fail.
    const double x = j.get<double>();
    // An integral field truncates toward zero, so anything short of the
    // next whole number past either end still fits.
    fits = std::isfinite(x) && (integral ? x > lowest - 1.0 && x < highest + 1.0 : x >= lowest && x <= highest);
  }
  if (!fits)
    throw LoadError(fmt::format("the number {} does not fit this field ({} to {})", j.dump(), lowest, highest));
}

namespace {
// Reads one component as a float and names it in the error. The range is checked before the
// conversion, so 1e39 is reported rather than turned into a float that cannot hold it.
float num(const Json& j, const char* what) {
  if (!j.is_number()) throw LoadError(std::string("expected a number for ") + what);
  try {
    checkNumberFits(j, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(), false);
  } catch (const LoadError& e) {
    throw LoadError(std::string(what) + ": " + e.what());
  }
  return j.get<float>();
}
}  // namespace

// An array needs exactly three numbers. In the object form a missing component becomes 0; it does
// not keep the old value as a missing record field does. The target is assigned only after all
// three have been read.
void Codec<glm::vec3>::read(const Json& j, glm::vec3& v, LoadContext*) {
  if (j.is_array() && j.size() == 3)
    v = {num(j[0], "x"), num(j[1], "y"), num(j[2], "z")};
  else if (j.is_object())
    v = {num(j.value("x", Json(0)), "x"), num(j.value("y", Json(0)), "y"), num(j.value("z", Json(0)), "z")};
  else
    throw LoadError("expected [x, y, z] or {\"x\", \"y\", \"z\"}");
}
Json Codec<glm::vec3>::write(const glm::vec3& v, SaveContext*) { return Json{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

void Codec<glm::vec2>::read(const Json& j, glm::vec2& v, LoadContext*) {
  if (j.is_array() && j.size() == 2)
    v = {num(j[0], "x"), num(j[1], "y")};
  else if (j.is_object())
    v = {num(j.value("x", Json(0)), "x"), num(j.value("y", Json(0)), "y")};
  else
    throw LoadError("expected [x, y] or {\"x\", \"y\"}");
}
Json Codec<glm::vec2>::write(const glm::vec2& v, SaveContext*) { return Json{{"x", v.x}, {"y", v.y}}; }

// Rotations are authored and saved as Euler angles, so both directions pass through the vec3 codec
// and accept the same two notations.
void Codec<glm::quat>::read(const Json& j, glm::quat& v, LoadContext* ctx) {
  glm::vec3 e;
  Codec<glm::vec3>::read(j, e, ctx);
  v = quatFromEuler(e);
}
Json Codec<glm::quat>::write(const glm::quat& v, SaveContext* ctx) {
  return Codec<glm::vec3>::write(eulerFromQuat(v), ctx);
}

void Codec<Color>::read(const Json& j, Color& v, LoadContext*) {
  if (j.is_string()) {
    // "#rrggbb" or "#rrggbbaa"
    std::string s = j.get<std::string>();
    if (s.size() != 7 && s.size() != 9) throw LoadError("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    // Turns the two hex digits at an index into 0..1: "80" is 128, which gives about 0.502. Index
    // 0 holds the leading sign, so the channels start at 1, 3, 5 and 7.
    auto hex = [&](std::size_t at) {
      try {
        return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.f;
      } catch (...) {
        throw LoadError("bad colour '" + s + "'");
      }
    };
    v = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.f};
  } else if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    v = {num(j[0], "r"), num(j[1], "g"), num(j[2], "b"), j.size() == 4 ? num(j[3], "a") : 1.f};
  } else if (j.is_object()) {
    // Missing channels default to 1, not 0, so an empty object reads as opaque white.
    v = {j.value("r", 1.f), j.value("g", 1.f), j.value("b", 1.f), j.value("a", 1.f)};
  } else {
    throw LoadError("expected a colour");
  }
}
Json Codec<Color>::write(const Color& v, SaveContext*) { return Json{{"r", v.r}, {"g", v.g}, {"b", v.b}, {"a", v.a}}; }

// Null clears the reference at once. A path is only queued, and the callback keeps a reference to
// the field itself, so the field must stay at the same address until the context has run its
// callbacks.
void Codec<ObjRef>::read(const Json& j, ObjRef& v, LoadContext* ctx) {
  if (j.is_null()) {
    v = nullptr;
    return;
  }
  if (!j.is_string()) throw LoadError("expected an object path");
  if (!ctx) throw LoadError("object references cannot be read here");
  ctx->deferObject(j.get<std::string>(), [&v](GameObject* o) { v = o; });
}
// Paths come from the context, so without one even a set reference is written as null.
Json Codec<ObjRef>::write(const ObjRef& v, SaveContext* ctx) {
  if (!v || !ctx) return nullptr;
  return ctx->pathOf(v.get());
}

Json Codec<const Template*>::write(const Template* const& v, SaveContext*) {
  return v ? Json(v->path()) : Json(nullptr);
}

// Throws where loadAsset returns null, so the failure reaches the author with the field name in
// front. The asset belongs to the Resources cache: the pointer ends when that cache is cleared or
// the path is replaced in memory.
Asset* loadAssetForField(const std::string& path, std::type_index want) {
  Asset* a = Resources::loadAsset(path);
  if (!a) throw LoadError("no data asset at '" + path + "'");
  // Only the exact registered type is checked here; fields of a base asset
  // type accept any asset (the caller's static_cast is then to the base).
  if (const RecordInfo* r = registry::findRecord(want); r && r->createAsset && std::type_index(typeid(*a)) != want)
    throw LoadError("the asset at '" + path + "' is not a " + r->name);
  return a;
}

const Template* loadTemplateForField(const std::string& path) {
  const Template* t = Resources::loadTemplate(path);
  if (!t) throw LoadError("no template at '" + path + "'");
  return t;
}

// ---- events ---------------------------------------------------------------------
void readPersistentCalls(const Json& j, EventBase& ev, LoadContext* ctx) {
  if (!j.is_array()) throw LoadError("expected a list of event calls");
  // The list is replaced, not extended. A bad entry throws part way and leaves the entries read
  // before it.
  ev.clearPersistent();
  ev.persistentCalls().reserve(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& c = j[i];
    const std::string where = "[" + std::to_string(i) + "]";
    if (!c.is_object()) throw LoadError(where + ": expected {\"target\", \"type\", \"op\", \"arg\"}");
    PersistentCall call;
    call.type = c.value("type", std::string());
    call.op = c.value("op", std::string());
    if (call.op.empty()) throw LoadError(where + ": missing \"op\"");
    // An empty type is allowed: invokePersistent then picks the first component that has the
    // operation.
    if (!call.type.empty() && !registry::findType(call.type))
      throw LoadError(where + ": unknown component type '" + call.type + "'");
    if (auto a = c.find("arg"); a != c.end()) {
      // Integers are tested before general numbers because is_number() is true for both; 3 stays
      // an int and 3.0 becomes a float.
      if (a->is_boolean())
        call.arg = a->get<bool>();
      else if (a->is_number_integer())
        call.arg = a->get<int>();
      else if (a->is_number())
        call.arg = a->get<float>();
      else if (a->is_string())
        call.arg = a->get<std::string>();
      else if (a->is_object() && a->contains("object"))
        call.arg = ObjRef{};
      else if (!a->is_null())
        throw LoadError(where + ": unsupported argument");
    }
    ev.persistentCalls().push_back(std::move(call));
    // The callbacks find their call by index, not by pointer, so they survive a reallocation of
    // the list. The event must stay where it is, and its calls must keep their positions, until
    // the callbacks have run.
    const std::size_t slot = ev.persistentCalls().size() - 1;
    if (auto t = c.find("target"); t != c.end() && t->is_string()) {
      if (!ctx) throw LoadError(where + ": object references cannot be read here");
      ctx->deferObject(t->get<std::string>(), [&ev, slot](GameObject* o) { ev.persistentCalls()[slot].target = o; });
    }
    if (auto a = c.find("arg"); a != c.end() && a->is_object() && a->contains("object")) {
      if (!ctx) throw LoadError(where + ": object references cannot be read here");
      ctx->deferObject((*a)["object"].get<std::string>(),
                       [&ev, slot](GameObject* o) { ev.persistentCalls()[slot].arg = ObjRef(o); });
    }
  }
}

Json writePersistentCalls(const EventBase& ev, SaveContext* ctx) {
  Json a = Json::array();
  for (const PersistentCall& c : ev.persistentCalls()) {
    Json j = Json::object();
    j["target"] = (c.target && ctx) ? Json(ctx->pathOf(c.target.get())) : Json(nullptr);
    j["type"] = c.type;
    j["op"] = c.op;
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          // A call without an argument gets no "arg" key at all.
          if constexpr (std::is_same_v<V, std::monostate>) {
          } else if constexpr (std::is_same_v<V, ObjRef>) {
            j["arg"] = Json{{"object", (v && ctx) ? Json(ctx->pathOf(v.get())) : Json(nullptr)}};
          } else {
            j["arg"] = v;
          }
        },
        c.arg);
    a.push_back(std::move(j));
  }
  return a;
}

// Runs the calls in list order. A call whose target is unset or gone is skipped silently; one
// whose object has no matching component is logged and skipped, and the rest still run.
void EventBase::invokePersistent() const {
  for (const PersistentCall& c : persistent_) {
    GameObject* o = c.target.get();
    if (!o) continue;
    Component* target = nullptr;
    const TypeInfo* type = c.type.empty() ? nullptr : registry::findType(c.type);
    for (const auto& comp : o->components()) {
      // With a type, the first component of that type is taken even if it lacks the operation,
      // which callOperation then reports. Without one, having the operation is what matches.
      if (type ? comp->type().isA(*type) : comp->type().findOp(c.op) != nullptr) {
        target = comp.get();
        break;
      }
    }
    if (!target) {
      log::warn("Event call '{}' finds no {} on '{}'", c.op, c.type.empty() ? "component" : c.type, o->path());
      continue;
    }
    callOperation(*target, c.op, c.arg);
  }
}

}  // namespace eng
