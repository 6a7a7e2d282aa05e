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

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "buildings/building.h"
#include "buildings/object_menu.h"
#include "core/audio_manager.h"
#include "engine/audio.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "player/player.h"
#include "sdk/consent_initializer.h"
#include "testing/harness.h"
#include "testing/temp_dir.h"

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

// Writes what a returning player's store holds once the campfire, the
// workbench and the sawmill stand (the sawmill researched): the village up to
// where the tailor's site opens.
inline void storeVillageUpToTheSawmill(eng::Prefs& p) {
  for (const auto& [key, amount] : std::vector<std::pair<const char*, int>>{{"Building_Campfire_Wood", 10},
                                                                            {"Building_Campfire_Stone", 5},
                                                                            {"Building_Campfire", 1},
                                                                            {"Building_Workbench_Wood", 20},
                                                                            {"Building_Workbench_Stone", 10},
                                                                            {"Building_Workbench", 1},
                                                                            {"Research_Sawmill", 1},
                                                                            {"Building_Sawmill_Wood", 24},
                                                                            {"Building_Sawmill_Stone", 12},
                                                                            {"Building_Sawmill", 1}})
    p.setInt(key, amount);
}

// Steers the player with the stick toward `to` (world x, z) until within
// `near` metres, for at most `seconds`; true when it got there. The camera
// looks from +z toward -z: stick up walks to -z and stick right to -x.
inline bool walkTo(TestWorld& w, game::Player& player, glm::vec2 to, double seconds, float near = 0.8f) {
  for (double spent = 0.0; spent < seconds; spent += w.frameTime()) {
    const glm::vec3 at = player.transform().position();
    const glm::vec2 d = to - glm::vec2(at.x, at.z);
    if (glm::length(d) < near) {
      eng::Input::get().setGamepadStick({0.f, 0.f});
      w.step(2);
      return true;
    }
    const glm::vec2 dir = glm::normalize(d);
    eng::Input::get().setGamepadStick({-dir.x, -dir.y});
    w.step(1);
  }
  eng::Input::get().setGamepadStick({0.f, 0.f});
  return false;
}

// Steps frames until `done` holds, for at most `seconds`; whether it held.
inline bool stepUntil(TestWorld& w, const std::function<bool()>& done, double seconds) {
  for (double spent = 0.0; spent < seconds; spent += w.frameTime()) {
    if (done()) return true;
    w.step(1);
  }
  return done();
}

// Presses a building-menu entry where a thumb would: the middle of its
// rectangle on screen, through the interface's topmost-button hit test.
// Fails the test when the entry is off screen, lower than `minHeight` pixels
// (a thumb: 44) or another element takes the press.
inline void pressEntry(TestWorld& w, const game::ObjectMenuItemUI* entry, float minHeight = 0.f) {
  ASSERT_NE(entry, nullptr);
  w.step(1);  // the menu's layout and the camera of this frame
  const eng::Rect r = entry->gameObject().getComponent<eng::RectTransform>()->screenRect();
  ASSERT_FALSE(r.empty()) << entry->gameObject().path() << " is not on screen";
  EXPECT_GE(r.height(), minHeight) << entry->gameObject().path();
  ASSERT_EQ(eng::ui::hitTest(w.world(), r.center()), entry->selfButton.get())
      << "another element takes the press meant for " << entry->gameObject().path();
  ASSERT_TRUE(eng::ui::click(w.world(), r.center()));
}

// The island on a save folder of its own, opened again by each launch() the
// way a player relaunches the game: the last run is told it quits, and the
// next finds what it stored.
//
//   class BundledX : public isletest::SavedIslandTest {};
//   TEST_F(BundledX, ...) {
//     launch([](eng::Prefs& p) { p.setInt("Building_Campfire", 1); });  // an earlier run's saves
//     ASSERT_TRUE(walkTo({31.f, 111.f}, 30.0));
//     launch();  // relaunch
//   }
class SavedIslandTest : public ::testing::Test {
 protected:
  void TearDown() override {
    t.reset();
    vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
  }
  // A run on the save folder's store, a new game the first time; `before`
  // writes into the store before the island loads.
  void launch(const std::function<void(eng::Prefs&)>& before = {}) {
    if (t) {
      t->world().notifyQuit();
      t.reset();
    }
    vorn::ConsentInitializer::setScriptedAnswer(true);
    TestWorldOptions o;
    o.prefs = eng::Prefs::openFile((save_.path() / "prefs.sqlite").string());
    if (before) before(*o.prefs);
    t = std::make_unique<TestWorld>(std::move(o));
    player = openIsland(*t, std::nullopt, 3);
    ASSERT_NE(player, nullptr);
    bag = player->gameObject().getComponent<game::InventorySystem>();
  }
  int held(const std::string& slot) const { return isletest::held(*bag, slot); }
  eng::GameObject* object(const char* name) { return t->world().findIncludingInactive(name); }
  game::Building* building(const char* name) { return object(name)->getComponent<game::Building>(); }
  game::ObjectMenuUI* menuOf(const char* name) { return building(name)->optionsUI->getComponent<game::ObjectMenuUI>(); }
  // Into the player's inventory, as if gathered.
  static void give(const char* item, int amount) {
    game::InventoryUtil::gather(eng::Resources::load<game::InventoryItem>(item), amount);
  }
  bool walkTo(glm::vec2 to, double seconds, float near = 0.8f) {
    return isletest::walkTo(*t, *player, to, seconds, near);
  }
  bool stepUntil(const std::function<bool()>& done, double seconds) { return isletest::stepUntil(*t, done, seconds); }
  void press(const game::ObjectMenuItemUI* entry, float minHeight = 0.f) { pressEntry(*t, entry, minHeight); }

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

  // What the game fed back since the last clearFeedback(): the floating
  // texts alive now, whether a pulse of that kind rumbled, whether the sound
  // of that index in the island's table played.
  void clearFeedback() {
    eng::Audio::get().clearPlayed();
    eng::Haptics::get().clear();
  }
  std::vector<std::string> floatingTexts() {
    std::vector<std::string> out;
    for (auto* ft : t->world().findObjectsOfType<game::FloatingText>())
      if (ft->text) out.push_back(ft->text->text);
    return out;
  }
  static bool pulsed(eng::HapticPulse kind) {
    for (const eng::HapticRecord& r : eng::Haptics::get().pulses())
      if (r.pulse == kind) return true;
    return false;
  }
  static bool played(int sfx) {
    const game::AudioManager* am = game::AudioManager::instance();
    if (!am || sfx < 0 || static_cast<std::size_t>(sfx) >= am->audioClips.size() || !am->audioClips[sfx]) return false;
    for (const eng::AudioPlay& p : eng::Audio::get().played())
      if (p.clip == am->audioClips[sfx]->name) return true;
    return false;
  }

  TempDir save_{"isle-save"};
  std::unique_ptr<TestWorld> t;
  game::Player* player = nullptr;
  game::InventorySystem* bag = nullptr;

 private:
  void topUp(const char* item, const std::string& slot, int amount) {
    const int missing = amount - std::max(0, held(slot));
    if (missing > 0) give(item, missing);
  }
};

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
