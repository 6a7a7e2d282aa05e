/*
 * Finds the first component on an object that implements IToolUser and reads a tool level from it,
 * falling back to 1.
 */
#include "core/tool_user.h"

#include "engine/object.h"

namespace game {

IToolUser* toolUserOf(const eng::GameObject* object) {
  if (!object) return nullptr;
  for (const auto& c : object->components())
    if (auto* user = dynamic_cast<IToolUser*>(c.get())) return user;
  return nullptr;
}

int toolLevelOf(const eng::GameObject* striker, ToolKind tool) {
  const IToolUser* user = toolUserOf(striker);
  return user ? user->toolLevel(tool) : 1;
}

}  // namespace game
