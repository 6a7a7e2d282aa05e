// Pieces the bundled-island suites share: the stored start of a returning
// player, the island scene file, and what an inventory slot holds.
#pragma once

#include <string>

#include <fmt/format.h>
#include <glm/vec3.hpp>

#include "engine/resources.h"
#include "inventory/inventory_system.h"
#include "player/player.h"
#include "testing/harness.h"

namespace bundled {

inline std::string islandScene() { return eng::Resources::contentDir() + "/scenes/island.json"; }

// Stores `at` where the player's start-up reads a returning player's place.
inline void storePlayerAt(isletest::TestWorld& w, glm::vec3 at) {
  w.prefs().setString(game::Player::kPositionKey, fmt::format(R"({{"x":{},"y":{},"z":{}}})", at.x, at.y, at.z));
}

// The amount in the slot with that id, or -1 when the inventory has none.
inline int held(const game::InventorySystem& bag, const std::string& slot) {
  for (const auto& c : bag.containers)
    if (c.uniqueId == slot) return c.amount;
  return -1;
}

}  // namespace bundled
