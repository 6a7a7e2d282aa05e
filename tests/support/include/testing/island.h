#pragma once
// The bundled island as the suites open it: the scene file, the stored start
// of a returning player, and a fixture that loads the island with the consent
// popup answered and hands out its player and the player's inventory.
//
//   class BundledX : public isletest::IslandTest {};
//   TEST_F(BundledX, ...) {
//     ASSERT_NO_FATAL_FAILURE(open(glm::vec3(9.f, -0.4f, 42.6f)));  // on the shore
//     moveTo({12.f, 3.1f, -10.f});
//     t.stepSeconds(1.0);
//     EXPECT_EQ(held("PlayerFish"), 3);
//   }
//
// Header only: it is used by the program's suites, which link every game
// library already.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fmt/format.h>
#include <glm/vec3.hpp>

#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "player/player.h"
#include "sdk/consent_initializer.h"
#include "testing/harness.h"

namespace isletest {

inline std::string islandScene() { return eng::Resources::contentDir() + "/scenes/island.json"; }

// Stores `at` where the player's start-up reads a returning player's place.
inline void storePlayerAt(TestWorld& w, glm::vec3 at) {
  w.prefs().setString(game::Player::kPositionKey, fmt::format(R"({{"x":{},"y":{},"z":{}}})", at.x, at.y, at.z));
}

// The amount in the slot with that id, or -1 when the inventory has none.
inline int held(const game::InventorySystem& bag, const std::string& slot) {
  for (const auto& c : bag.containers)
    if (c.uniqueId == slot) return c.amount;
  return -1;
}

// Places the player at `at`. The controller eases the character toward its
// target each step, so both move.
inline void moveTo(game::Player& player, glm::vec3 at) {
  player.transform().setPosition(at);
  player.targetPosition = at;
}

// Loads the island into `w`: a new game, or a returning player stored at
// `at`; then runs `frames` frames. The consent answer must be scripted (the
// popup holds game time until it is answered); IslandTest does that.
// Returns the player, or null after adding a failure naming what went wrong.
inline game::Player* openIsland(TestWorld& w, std::optional<glm::vec3> at = std::nullopt, int frames = 2) {
  if (at) storePlayerAt(w, *at);
  if (!w.world().loadScene(islandScene())) {
    ADD_FAILURE() << islandScene() << " does not load: " << ::testing::PrintToString(w.logTexts());
    return nullptr;
  }
  w.step(frames);
  game::Player* player = game::Player::find();
  if (!player) ADD_FAILURE() << "the island has no player";
  return player;
}

class IslandTest : public ::testing::Test {
 protected:
  void SetUp() override { vorn::ConsentInitializer::setScriptedAnswer(true); }
  void TearDown() override { vorn::ConsentInitializer::setScriptedAnswer(std::nullopt); }

  // Opens the island in `t` (see openIsland) and takes its player and bag.
  // A failure here ends only this call: wrap it in ASSERT_NO_FATAL_FAILURE
  // when the test goes on to use the player.
  void open(std::optional<glm::vec3> at = std::nullopt, int frames = 2) {
    player = openIsland(t, at, frames);
    ASSERT_NE(player, nullptr);
    bag = player->gameObject().getComponent<game::InventorySystem>();
    ASSERT_NE(bag, nullptr);
  }
  int held(const std::string& slot) const { return isletest::held(*bag, slot); }
  void moveTo(glm::vec3 at) { isletest::moveTo(*player, at); }

  TestWorld t;
  game::Player* player = nullptr;
  game::InventorySystem* bag = nullptr;
};

}  // namespace isletest
