#pragma once
// The light half of the type registry: what every component needs to know
// about its own type, without the JSON machinery (see registry.h).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/handle.h"

namespace eng {

class Component;
struct FieldInfo;

// Argument of an operation called by name: none, int, float, bool, string or object.
using ArgValue = std::variant<std::monostate, int, float, bool, std::string, ObjRef>;
enum class ArgKind : std::uint8_t { None, Int, Float, Bool, String, Object };

struct OpInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const ArgValue&)> call;
};

// Hook bits: which hooks a type overrides, so the engine visits only those.
enum HookBits : unsigned {
  kHookFixedUpdate = 1u << 0,
  kHookUpdate = 1u << 1,
  kHookLateUpdate = 1u << 2,
  kHookTrigger = 1u << 3,
  kHookApplication = 1u << 4,
};

struct TypeInfo {
  std::string name;
  std::type_index cppType{typeid(void)};
  const TypeInfo* base = nullptr;
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  std::vector<FieldInfo>* fields = nullptr;            // own fields, in declaration order
  std::vector<OpInfo> ops;                             // own operations
  unsigned hooks = 0;

  bool isA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == &other) return true;
    return false;
  }
  // Searches this type, then its bases.
  const OpInfo* findOp(std::string_view op) const;
};

namespace registry {
const TypeInfo* findType(std::string_view name);
const TypeInfo* findType(std::type_index t);
std::vector<const TypeInfo*> allTypes();
}  // namespace registry

// The registered type of T; a component type that was never registered is a
// programming error reported with its C++ name.
const TypeInfo& typeInfoOfIndex(std::type_index t, const char* cppName);
template <class T>
const TypeInfo& typeInfoOf() {
  return typeInfoOfIndex(typeid(T), typeid(T).name());
}

// Calls a registered operation by name; logs a warning and returns false when
// the component has no such operation or the argument does not fit.
bool callOperation(Component& target, std::string_view op, const ArgValue& arg = {});

}  // namespace eng
