#pragma once
// The bundled island played as a player would, across relaunches: each run
// opens the island on the store of the test's own save folder, so a relaunch
// finds what the last run left. Walking is done with the joystick and
// presses go through the interface's hit test; the first buildings of a new
// game are put up the way the game asks for them.
//
//   class BundledX : public isletest::IslandRunTest {};
//   TEST_F(BundledX, ...) {
//     ASSERT_NO_FATAL_FAILURE(launch());
//     t->stepSeconds(4.5);  // the new game's get-up on the beach
//     ASSERT_NO_FATAL_FAILURE(buildCampfire());
//     ASSERT_NO_FATAL_FAILURE(press(menuOf("Campfire")->menuItems[0].get()));
//     ASSERT_NO_FATAL_FAILURE(launch());  // a relaunch on the same store
//   }
//
// Header only, like testing/island.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "buildings/building.h"
#include "buildings/object_menu.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "player/player.h"
#include "sdk/consent_initializer.h"
#include "testing/harness.h"
#include "testing/island.h"
#include "testing/temp_dir.h"

namespace isletest {

class IslandRunTest : public ::testing::Test {
  TempDir save_{"isle-island-run"};  // outlives the run's store

 protected:
  void TearDown() override {
    t.reset();
    vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
  }

  // Starts a run of the island (a new game when the store is empty); a run
  // already going quits first, as the program does.
  void launch() {
    if (t) {
      t->world().notifyQuit();
      t.reset();
    }
    vorn::ConsentInitializer::setScriptedAnswer(true);
    TestWorldOptions o;
    o.prefs = eng::Prefs::openFile((save_.path() / "prefs.sqlite").string());
    t = std::make_unique<TestWorld>(std::move(o));
    player = openIsland(*t, std::nullopt, 3);
    ASSERT_NE(player, nullptr);
    bag = player->gameObject().getComponent<game::InventorySystem>();
    ASSERT_NE(bag, nullptr);
  }

  int held(const std::string& slot) const { return isletest::held(*bag, slot); }
  eng::GameObject* object(const char* name) const { return t->world().findIncludingInactive(name); }
  game::Building* building(const char* name) const { return object(name)->getComponent<game::Building>(); }
  game::ObjectMenuUI* menuOf(const char* name) const {
    return building(name)->optionsUI->getComponent<game::ObjectMenuUI>();
  }
  // Into the player's inventory, as if gathered.
  static void give(const char* item, int amount) {
    game::InventoryUtil::gather(eng::Resources::load<game::InventoryItem>(item), amount);
  }

  // Steers with the stick toward `to` (x, z) until within `near` metres,
  // then lets go and settles for two frames; false when `seconds` run out.
  // The camera looks from +z toward -z: stick up walks to -z and stick right
  // to -x.
  bool walkTo(glm::vec2 to, double seconds, float near = 0.8f) {
    for (double spent = 0.0; spent < seconds; spent += t->frameTime()) {
      const glm::vec3 at = player->transform().position();
      const glm::vec2 d = to - glm::vec2(at.x, at.z);
      if (glm::length(d) < near) {
        eng::Input::get().setGamepadStick({0.f, 0.f});
        t->step(2);
        return true;
      }
      const glm::vec2 dir = glm::normalize(d);
      eng::Input::get().setGamepadStick({-dir.x, -dir.y});
      t->step(1);
    }
    eng::Input::get().setGamepadStick({0.f, 0.f});
    return false;
  }
  // Steps frames until `done` holds; false when `seconds` run out first.
  bool stepUntil(const std::function<bool()>& done, double seconds) {
    for (double spent = 0.0; spent < seconds; spent += t->frameTime()) {
      if (done()) return true;
      t->step(1);
    }
    return done();
  }

  // Presses a menu entry where a thumb would: the middle of its rectangle on
  // screen, through the interface's topmost-button hit test. The entry must
  // be at least `minHeight` pixels high (a thumb: 44).
  void press(const game::ObjectMenuItemUI* entry, float minHeight = 44.f) {
    ASSERT_NE(entry, nullptr);
    t->step(1);  // the menu's layout and the camera of this frame
    const eng::Rect r = entry->gameObject().getComponent<eng::RectTransform>()->screenRect();
    ASSERT_FALSE(r.empty()) << entry->gameObject().path() << " is not on screen";
    EXPECT_GE(r.height(), minHeight) << entry->gameObject().path();
    ASSERT_EQ(eng::ui::hitTest(t->world(), r.center()), entry->selfButton.get())
        << "another element takes the press meant for " << entry->gameObject().path();
    ASSERT_TRUE(eng::ui::click(t->world(), r.center()));
  }

  // The campfire by the village: tops the bag up to its price (10 wood,
  // 5 stone), walks onto its site and waits until it stands.
  void buildCampfire() {
    topUp("Items/Wood", "PlayerWood", 10);
    topUp("Items/Stone", "PlayerStone", 5);
    ASSERT_TRUE(walkTo({31.f, 111.f}, 30.0)) << ::testing::PrintToString(player->transform().position());
    ASSERT_TRUE(stepUntil([&] { return building("Campfire")->isBuilt; }, 10.0));
  }
  // The workbench, which the campfire opens: hands over its price (40 wood,
  // 30 stone), walks onto its site and waits until it stands.
  void buildWorkbench() {
    give("Items/Wood", 40);
    give("Items/Stone", 30);
    ASSERT_TRUE(walkTo({22.f, 109.f}, 30.0, 0.6f)) << ::testing::PrintToString(player->transform().position());
    ASSERT_TRUE(stepUntil([&] { return building("Workbench")->isBuilt; }, 10.0));
  }

  std::unique_ptr<TestWorld> t;
  game::Player* player = nullptr;
  game::InventorySystem* bag = nullptr;

 private:
  void topUp(const char* item, const std::string& slot, int amount) {
    const int missing = amount - std::max(0, held(slot));
    if (missing > 0) give(item, missing);
  }
};

}  // namespace isletest
