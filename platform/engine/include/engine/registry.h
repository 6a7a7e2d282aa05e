#pragma once
// Registering component types, records and data assets: their fields (read
// from and written to JSON, in declaration order) and their operations
// callable by name. Include this only in source files: it pulls in JSON.
//
//   ISLE_COMPONENT(Torch, eng::Component) {
//     t.field("intensity", &Torch::intensity);
//     t.op("Flicker", &Torch::Flicker);
//   }
//
//   ISLE_RECORD(MissionObjective) { r.field("id", &MissionObjective::id); ... }
//   ISLE_ASSET(ItemAsset) { r.field("title", &ItemAsset::title); }
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/json_limits.h"
#include "engine/object.h"
#include "engine/registry_core.h"
#include "engine/resources.h"
#include "engine/types.h"

namespace eng {

using Json = nlohmann::ordered_json;

// Raised by field readers; the loader adds file, object path and field.
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// State of one load: resolves object paths once every object exists.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Queues a reference to be resolved after all objects are created.
  virtual void deferObject(std::string path, std::function<void(GameObject*)> assign) = 0;
};

// State of one write: turns object references into paths.
class SaveContext {
 public:
  virtual ~SaveContext() = default;
  virtual std::string pathOf(const GameObject* o) = 0;
};

struct FieldInfo {
  std::string name;
  std::function<void(void* self, const Json& value, LoadContext* ctx)> read;
  std::function<Json(const void* self, SaveContext* ctx)> write;
};

struct RecordInfo {
  std::string name;
  std::type_index cppType{typeid(void)};
  std::vector<FieldInfo> fields;
  std::function<std::unique_ptr<Asset>()> createAsset;  // set for data asset types
};

namespace registry {
TypeInfo& addType(TypeInfo info);
RecordInfo& addRecord(RecordInfo info);
const RecordInfo* findRecord(std::type_index t);
const RecordInfo* findAssetType(std::string_view name);
}  // namespace registry

void readRecordFields(const RecordInfo& info, void* self, const Json& j, LoadContext* ctx);
Json writeRecordFields(const RecordInfo& info, const void* self, SaveContext* ctx);

// Loading helpers for references to data assets and templates.
Asset* loadAssetForField(const std::string& path, std::type_index want);
const Template* loadTemplateForField(const std::string& path);

// ---- Codecs: how a field type reads and writes JSON ----------------------
template <class F, class = void>
struct Codec;

// Reads a JSON number into an arithmetic field; a value the field cannot
// hold (1e30 into an int, 1e39 into a float, -1 into an unsigned) is refused
// with an error naming it, and the field keeps its value.
void checkNumberFits(const Json& j, double lowest, double highest, bool integral);

template <class F>
requires(std::is_arithmetic_v<F> && !std::is_same_v<F, bool>) struct Codec<F> {
  static void read(const Json& j, F& v, LoadContext*) {
    if (!j.is_number()) throw LoadError("expected a number, got " + std::string(j.type_name()));
    checkNumberFits(j, static_cast<double>(std::numeric_limits<F>::lowest()),
                    static_cast<double>(std::numeric_limits<F>::max()), std::is_integral_v<F>);
    v = j.get<F>();
  }
  static Json write(const F& v, SaveContext*) { return v; }
};

template <>
struct Codec<bool> {
  static void read(const Json& j, bool& v, LoadContext*) {
    if (j.is_boolean())
      v = j.get<bool>();
    else if (j.is_number_integer())
      v = j.get<int>() != 0;
    else
      throw LoadError("expected true or false, got " + std::string(j.type_name()));
  }
  static Json write(const bool& v, SaveContext*) { return v; }
};

template <class E>
requires std::is_enum_v<E>
struct Codec<E> {
  static void read(const Json& j, E& v, LoadContext*) {
    if (!j.is_number_integer()) throw LoadError("expected an integer enumerator value");
    v = static_cast<E>(j.get<long long>());
  }
  static Json write(const E& v, SaveContext*) { return static_cast<long long>(v); }
};

template <>
struct Codec<std::string> {
  static void read(const Json& j, std::string& v, LoadContext*) {
    if (!j.is_string()) throw LoadError("expected a string, got " + std::string(j.type_name()));
    v = j.get<std::string>();
  }
  static Json write(const std::string& v, SaveContext*) { return v; }
};

template <>
struct Codec<glm::vec3> {
  static void read(const Json& j, glm::vec3& v, LoadContext*);
  static Json write(const glm::vec3& v, SaveContext*);
};
template <>
struct Codec<glm::vec2> {
  static void read(const Json& j, glm::vec2& v, LoadContext*);
  static Json write(const glm::vec2& v, SaveContext*);
};
// Rotations are authored as Euler angles in degrees [x, y, z].
template <>
struct Codec<glm::quat> {
  static void read(const Json& j, glm::quat& v, LoadContext*);
  static Json write(const glm::quat& v, SaveContext*);
};
template <>
struct Codec<Color> {
  static void read(const Json& j, Color& v, LoadContext*);
  static Json write(const Color& v, SaveContext*);
};

template <>
struct Codec<ObjRef> {
  static void read(const Json& j, ObjRef& v, LoadContext* ctx);
  static Json write(const ObjRef& v, SaveContext* ctx);
};

template <class T>
struct Codec<Ref<T>> {
  static void read(const Json& j, Ref<T>& v, LoadContext* ctx) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (!j.is_string()) throw LoadError("expected an object path");
    if (!ctx) throw LoadError("object references cannot be read here");
    std::string path = j.get<std::string>();
    ctx->deferObject(path, [&v, path](GameObject* o) {
      if (!o) return;
      T* c = o->getComponent<T>();
      if (!c) throw LoadError("object '" + path + "' has no component of the referenced type");
      v = c;
    });
  }
  static Json write(const Ref<T>& v, SaveContext* ctx) {
    if (!v || !ctx) return nullptr;
    return ctx->pathOf(&v->gameObject());
  }
};

template <class A>
requires std::is_base_of_v<Asset, A>
struct Codec<A*> {
  static void read(const Json& j, A*& v, LoadContext*) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (!j.is_string()) throw LoadError("expected a resource path");
    v = static_cast<A*>(loadAssetForField(j.get<std::string>(), typeid(A)));
  }
  static Json write(A* const& v, SaveContext*) { return v ? Json(v->path) : Json(nullptr); }
};

template <>
struct Codec<const Template*> {
  static void read(const Json& j, const Template*& v, LoadContext*) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (!j.is_string()) throw LoadError("expected a template path");
    v = loadTemplateForField(j.get<std::string>());
  }
  static Json write(const Template* const& v, SaveContext*);
};

template <class F>
struct Codec<std::vector<F>> {
  static void read(const Json& j, std::vector<F>& v, LoadContext* ctx) {
    if (!j.is_array()) throw LoadError("expected an array");
    v.clear();
    v.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        Codec<F>::read(j[i], v[i], ctx);
      } catch (const LoadError& e) {
        throw LoadError("[" + std::to_string(i) + "]: " + e.what());
      }
    }
  }
  static Json write(const std::vector<F>& v, SaveContext* ctx) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(Codec<F>::write(e, ctx));
    return a;
  }
};

// Records: any class registered with ISLE_RECORD.
template <class R>
requires(std::is_class_v<R> && !std::is_base_of_v<Component, R>) struct Codec<R> {
  static const RecordInfo& info() {
    const RecordInfo* r = registry::findRecord(typeid(R));
    if (!r) throw LoadError(std::string("no record description for ") + typeid(R).name());
    return *r;
  }
  static void read(const Json& j, R& v, LoadContext* ctx) { readRecordFields(info(), &v, j, ctx); }
  static Json write(const R& v, SaveContext* ctx) { return writeRecordFields(info(), &v, ctx); }
};

// One authored call: {"target": path, "type": component type, "op": name, "arg": value}.
void readPersistentCalls(const Json& j, EventBase& ev, LoadContext* ctx);
Json writePersistentCalls(const EventBase& ev, SaveContext* ctx);

template <class... A>
struct Codec<Event<A...>> {
  static void read(const Json& j, Event<A...>& v, LoadContext* ctx) { readPersistentCalls(j, v, ctx); }
  static Json write(const Event<A...>& v, SaveContext* ctx) { return writePersistentCalls(v, ctx); }
};

// ---- Records as JSON text (the form the preference store keeps) -------------
// A registered record (or a vector of them) as a JSON object of its fields in
// declaration order, 3-vectors as {"x", "y", "z"}; compact, no spaces.
template <class T>
std::string toJsonText(const T& value) {
  return Codec<T>::write(value, nullptr).dump();
}

// Reads text written by toJsonText into `out`. Missing fields keep their
// current values. Returns false with `error` set (the JSON parser's message,
// the limit exceeded or the field that failed) when the text is not such a
// record; `out` is then left as it was. Text beyond the JSON limits is refused
// before it is parsed.
template <class T>
bool fromJsonText(std::string_view text, T& out, std::string* error = nullptr) {
  std::string why;
  Json j;
  if (!parseJsonBounded(text, j, why)) {
    if (error) *error = why;
    return false;
  }
  try {
    T parsed = out;
    Codec<T>::read(j, parsed, nullptr);
    out = std::move(parsed);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

// ---- Builders ---------------------------------------------------------------
template <class Owner>
FieldInfo makeField(const char* name, auto Owner::*member) {
  using F = std::remove_cvref_t<decltype(std::declval<Owner&>().*member)>;
  FieldInfo f;
  f.name = name;
  f.read = [member](void* self, const Json& j, LoadContext* ctx) {
    Codec<F>::read(j, static_cast<Owner*>(self)->*member, ctx);
  };
  f.write = [member](const void* self, SaveContext* ctx) -> Json {
    return Codec<F>::write(static_cast<const Owner*>(self)->*member, ctx);
  };
  return f;
}

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  template <class M>
  TypeBuilder& field(const char* name, M T::*member) {
    info_.fields->push_back(makeField<T>(name, member));
    return *this;
  }
  TypeBuilder& op(const char* name, void (T::*fn)()) {
    return add(name, ArgKind::None, [fn](Component& c, const ArgValue&) { (static_cast<T&>(c).*fn)(); });
  }
  TypeBuilder& op(const char* name, void (T::*fn)(int)) {
    return add(name, ArgKind::Int,
               [fn](Component& c, const ArgValue& a) { (static_cast<T&>(c).*fn)(std::get<int>(a)); });
  }
  TypeBuilder& op(const char* name, void (T::*fn)(float)) {
    return add(name, ArgKind::Float,
               [fn](Component& c, const ArgValue& a) { (static_cast<T&>(c).*fn)(std::get<float>(a)); });
  }
  TypeBuilder& op(const char* name, void (T::*fn)(bool)) {
    return add(name, ArgKind::Bool,
               [fn](Component& c, const ArgValue& a) { (static_cast<T&>(c).*fn)(std::get<bool>(a)); });
  }
  TypeBuilder& op(const char* name, void (T::*fn)(const std::string&)) {
    return add(name, ArgKind::String,
               [fn](Component& c, const ArgValue& a) { (static_cast<T&>(c).*fn)(std::get<std::string>(a)); });
  }
  TypeBuilder& op(const char* name, void (T::*fn)(std::string)) {
    return add(name, ArgKind::String,
               [fn](Component& c, const ArgValue& a) { (static_cast<T&>(c).*fn)(std::get<std::string>(a)); });
  }
  TypeBuilder& op(const char* name, void (T::*fn)(GameObject*)) {
    return add(name, ArgKind::Object,
               [fn](Component& c, const ArgValue& a) { (static_cast<T&>(c).*fn)(std::get<ObjRef>(a).get()); });
  }
  // Any other callable taking (T&) or (T&, argument).
  template <class Fn>
  TypeBuilder& opWith(const char* name, ArgKind kind, Fn fn) {
    return add(name, kind, [fn](Component& c, const ArgValue& a) { fn(static_cast<T&>(c), a); });
  }

 private:
  TypeBuilder& add(const char* name, ArgKind kind, std::function<void(Component&, const ArgValue&)> call) {
    info_.ops.push_back(OpInfo{name, kind, std::move(call)});
    return *this;
  }
  TypeInfo& info_;
};

template <class T>
class RecordBuilder {
 public:
  explicit RecordBuilder(RecordInfo& info) : info_(info) {}
  template <class M>
  RecordBuilder& field(const char* name, M T::*member) {
    info_.fields.push_back(makeField<T>(name, member));
    return *this;
  }

 private:
  RecordInfo& info_;
};

namespace detail {
template <class T, class Base>
unsigned hookBitsOf() {
  unsigned bits = 0;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) bits |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) bits |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) bits |= kHookLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(const TriggerInfo&)> ||
                !std::is_same_v<decltype(&T::OnTriggerStay), void (Component::*)(const TriggerInfo&)> ||
                !std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(const TriggerInfo&)>)
    bits |= kHookTrigger;
  if constexpr (!std::is_same_v<decltype(&T::OnApplicationPause), void (Component::*)(bool)> ||
                !std::is_same_v<decltype(&T::OnApplicationFocus), void (Component::*)(bool)> ||
                !std::is_same_v<decltype(&T::OnApplicationQuit), void (Component::*)()>)
    bits |= kHookApplication;
  return bits;
}

template <class T, class Base>
bool registerComponent(const char* name, void (*describe)(TypeBuilder<T>&)) {
  TypeInfo info;
  info.name = name;
  info.cppType = typeid(T);
  if constexpr (!std::is_same_v<Base, Component>) info.base = &typeInfoOf<Base>();
  if constexpr (!std::is_abstract_v<T>) info.create = [] { return std::unique_ptr<Component>(new T()); };
  info.hooks = hookBitsOf<T, Base>();
  TypeInfo& stored = registry::addType(std::move(info));
  TypeBuilder<T> b(stored);
  describe(b);
  return true;
}

template <class T>
bool registerRecord(const char* name, void (*describe)(RecordBuilder<T>&), bool asset) {
  RecordInfo info;
  info.name = name;
  info.cppType = typeid(T);
  if constexpr (std::is_base_of_v<Asset, T> && !std::is_abstract_v<T>)
    if (asset) info.createAsset = [] { return std::unique_ptr<Asset>(new T()); };
  RecordInfo& stored = registry::addRecord(std::move(info));
  RecordBuilder<T> b(stored);
  describe(b);
  return true;
}
}  // namespace detail

#define ISLE_CAT2(a, b) a##b
#define ISLE_CAT(a, b) ISLE_CAT2(a, b)

// Registers component type Type (derived from Base, itself registered or
// eng::Component) under its C++ name; the block that follows describes it
// through `t`. The helper names are numbered by __COUNTER__, not the line, so
// two registrations stay apart in a unity build too.
#define ISLE_COMPONENT_NAMED(Type, Base, Name) ISLE_COMPONENT_IMPL(Type, Base, Name, __COUNTER__)
#define ISLE_COMPONENT_IMPL(Type, Base, Name, Id)                                       \
  static void ISLE_CAT(isleDescribe_, Id)(::eng::TypeBuilder<Type> & t);                \
  [[maybe_unused]] static const bool ISLE_CAT(isleRegistered_, Id) =                    \
      ::eng::detail::registerComponent<Type, Base>(Name, &ISLE_CAT(isleDescribe_, Id)); \
  static void ISLE_CAT(isleDescribe_, Id)([[maybe_unused]] ::eng::TypeBuilder<Type> & t)
#define ISLE_COMPONENT(Type, Base) ISLE_COMPONENT_NAMED(Type, Base, #Type)

#define ISLE_RECORD_IMPL(Type, Name, Asset) ISLE_RECORD_IMPL_ID(Type, Name, Asset, __COUNTER__)
#define ISLE_RECORD_IMPL_ID(Type, Name, Asset, Id)                                       \
  static void ISLE_CAT(isleDescribeRec_, Id)(::eng::RecordBuilder<Type> & r);            \
  [[maybe_unused]] static const bool ISLE_CAT(isleRegisteredRec_, Id) =                  \
      ::eng::detail::registerRecord<Type>(Name, &ISLE_CAT(isleDescribeRec_, Id), Asset); \
  static void ISLE_CAT(isleDescribeRec_, Id)([[maybe_unused]] ::eng::RecordBuilder<Type> & r)
// A plain record stored as JSON of its fields in order.
#define ISLE_RECORD(Type) ISLE_RECORD_IMPL(Type, #Type, false)
// A data asset type: a record loaded from a resource file {"type": "Name", ...}.
#define ISLE_ASSET(Type) ISLE_RECORD_IMPL(Type, #Type, true)

}  // namespace eng
