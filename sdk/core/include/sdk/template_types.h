#pragma once
// What the SDK reads from its pluggable object templates (modules, the ad
// provider, analytics providers) before it creates a copy of one.
#include <string>
#include <typeindex>

#include "engine/registry.h"
#include "engine/resources.h"

namespace vorn {

// The full C++ name of a type ("vorn::AnalyticsManager"), as the SDK's
// "Found ..." log lines show it.
std::string fullTypeName(const std::type_index& type);

// The first component type of the base kind that the template's root object
// carries, following placed templates; none when it has none (or the
// template places itself too deep).
const eng::TypeInfo* templateComponentType(const eng::Template& tmpl, const eng::TypeInfo& base);

}  // namespace vorn
