/*
 * Finds the component type a template carries by reading its JSON, without creating an object, and
 * turns C++ type names into readable text. The template's own components are checked first, then
 * the template it refers to.
 */
#include "sdk/template_types.h"

#include <cxxabi.h>

#include <cstdlib>

namespace vorn {
namespace {

const eng::TypeInfo* componentTypeOf(const eng::Json& j, const eng::TypeInfo& base, int depth) {
  // The limit ends the search when templates refer to each other in a circle.
  if (depth > 16 || !j.is_object()) return nullptr;
  if (auto c = j.find("components"); c != j.end() && c->is_array())
    for (const eng::Json& comp : *c) {
      if (!comp.is_object()) continue;
      auto type = comp.find("type");
      if (type == comp.end() || !type->is_string()) continue;
      if (const eng::TypeInfo* t = eng::registry::findType(type->get<std::string>()); t && t->isA(base)) return t;
    }
  if (auto t = j.find("template"); t != j.end() && t->is_string())
    if (const eng::Template* placed = eng::Resources::loadTemplate(t->get<std::string>()))
      return componentTypeOf(*static_cast<const eng::Json*>(placed->jsonObject()), base, depth + 1);
  return nullptr;
}

}  // namespace

std::string fullTypeName(const std::type_index& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && name) ? name : type.name();
  // __cxa_demangle allocates with malloc, so free releases the name; freeing null does nothing.
  std::free(name);
  return out;
}

const eng::TypeInfo* templateComponentType(const eng::Template& tmpl, const eng::TypeInfo& base) {
  return componentTypeOf(*static_cast<const eng::Json*>(tmpl.jsonObject()), base, 0);
}

}  // namespace vorn
