/*
 * Provides one shared random generator for shuffles and helpers that clear or average an object's
 * children.
 */
#include "inventory/game_extensions.h"

#include "engine/object.h"
#include "engine/world.h"

namespace game {

std::mt19937_64& GameExtensions::shuffleGenerator() {
  // Seeded from the random device on first use; seedShuffle restarts it with a fixed seed for a
  // repeatable sequence.
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

void GameExtensions::seedShuffle(std::uint64_t seed) { shuffleGenerator().seed(seed); }

void GameExtensions::DestroyAllChildren(eng::GameObject& parent) {
  // Copied first, because destroying and detaching change the parent's own list.
  const std::vector<eng::ObjRef> children(parent.children().begin(), parent.children().end());
  for (const eng::ObjRef& c : children) parent.world().destroy(c.get());
  // Children still alive after destroy are detached, so the parent no longer lists them on return.
  for (const eng::ObjRef& c : children)
    if (c) c->setParent(nullptr, true);
}

void GameExtensions::DestroyAllChildrenImmediate(eng::GameObject& parent) {
  // Handles: a child's OnDestroy may destroy a sibling.
  const std::vector<eng::ObjRef> children(parent.children().begin(), parent.children().end());
  for (const eng::ObjRef& c : children) parent.world().destroyImmediate(c.get());
}

glm::vec3 GameExtensions::GetGroupCenterPosition(const eng::GameObject& parent) {
  const auto& children = parent.children();
  // Avoids dividing by zero; otherwise children at x 0 and 4 give 2.
  if (children.empty()) return parent.transform().position();
  glm::vec3 sum(0.f);
  for (const eng::GameObject* c : children) sum += c->transform().position();
  return sum / static_cast<float>(children.size());
}

}  // namespace game
