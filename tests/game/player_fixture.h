/*
 * Builds a ready-to-play scene as JSON and wraps it in a test fixture that loads it, steps it and
 * reads it back. A test calls start(), which fills the preferences, loads the scene text from
 * playerScene() and caches pointers to the player's components. It then drives the character
 * through stick() or teleport(), advances t, and checks results with the small query helpers. The
 * templates live in shared resource storage, so TearDown() clears them and start() registers them
 * again.
 */
#pragma once
// A small world around the player for the player tests: dry ground at the
// origin, a lake at x = 30 and open sea at x = 60 (each a 20 x 20 slab whose
// top is at y = 0), the biome roots, the bars, the bubble, the tools and the
// player with the authored animation controller.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "buildings/upgrade_system.h"
#include "core/follow_camera.h"
#include "engine/animator.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "player/health_system.h"
#include "player/player.h"
#include "testing/harness.h"

namespace playertest {

// Layers of the strike targets in these scenes.
inline constexpr int kEnemyLayer = 8;
// The layers and the Player masks in the scene text must agree: 1 << 8 is 256 in maskEnemies, and
// 1 << 9 is 512 in maskInteractables.
inline constexpr int kNodeLayer = 9;

// Both markers stand right after a last element with no comma, so text passed in must begin with
// its own comma, while an empty string still leaves valid JSON.
inline std::string playerScene(const std::string& extraPlayerFields, const std::string& extraObjects) {
  // Child order matters here: helpers and tests reach Fill as child 0 of a bar, Icon as child 1 of
  // Progress and Trail as child 0 of a tool.
  std::string s = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "FollowCamera", "followTransform": "/Player"}]},
  {"name": "AudioManager", "components": [{"type": "AudioSource"}, {"type": "AudioManager"}]},
  {"name": "Joystick", "components": [{"type": "Joystick", "gamepadDeadZone": 0}]},
  {"name": "Ground", "layer": 11, "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Lake", "layer": 16, "position": [30, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Sea", "layer": 4, "position": [60, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Island"},
  {"name": "Mineshaft", "active": false},
  {"name": "Dungeon", "active": false},
  {"name": "Torch", "active": false},
  {"name": "BiomeManager", "components": [{"type": "BiomeManager", "island0": "/Island", "mineshaft1": "/Mineshaft",
     "secondDungeon2": "/Dungeon", "torch": "/Torch"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Health", "components": [{"type": "HealthBar"}], "children": [
      {"name": "Fill", "components": [{"type": "Image"}]},
      {"name": "Border", "components": [{"type": "Image"}]},
      {"name": "Glow", "active": false, "components": [{"type": "Image"}]}]},
    {"name": "Stamina", "active": false, "components": [{"type": "HealthBar"}], "children": [
      {"name": "Fill", "components": [{"type": "Image"}]},
      {"name": "Border", "components": [{"type": "Image"}]},
      {"name": "Glow", "active": false, "components": [{"type": "Image"}]}]},
    {"name": "Progress", "active": false, "children": [
      {"name": "Fill", "components": [{"type": "Image"}]},
      {"name": "Icon", "components": [{"type": "Image"}]}]},
    {"name": "Bubble", "children": [{"name": "Icon", "components": [{"type": "SpriteRenderer"}]}]},
    {"name": "Tutorial8", "active": false}]},
  {"name": "Axe", "components": [{"type": "UpgradeSystem", "uniqueId": "AxeLevel", "currentLevel": 1}],
   "children": [{"name": "Trail", "active": false}]},
  {"name": "Pickaxe", "active": false, "components": [{"type": "UpgradeSystem", "uniqueId": "PickaxeLevel", "currentLevel": 0}],
   "children": [{"name": "Trail", "active": false}]},
  {"name": "Serpent", "active": false, "components": [{"type": "Animator"}]},
  {"name": "Player", "tag": "Player", "components": [
    {"type": "CapsuleCollider", "center": [0, 0.06, 0.03], "radius": 0.3, "height": 1.6},
    {"type": "InventorySystem", "containers": [
      {"uniqueId": "PlayerFish", "item": "Items/Fish", "amount": 0},
      {"uniqueId": "PlayerWood", "item": "Items/Wood", "amount": 0}]},
    {"type": "Animator", "controller": "Animators/Player"},
    {"type": "HealthSystem", "healthBar": "/Canvas/Health", "maxHealth": 100},
    {"type": "Player", "joystick": "/Joystick", "stepRayUpper": "/Player/StepRay", "staminaBar": "/Canvas/Stamina",
     "progressBarGO": "/Canvas/Progress", "axe": "/Axe", "pickaxe": "/Pickaxe", "shadow": "/Player/Shadow",
     "seaSerpent": "/Serpent", "insufficientInventoryIcon": "/Canvas/Bubble/Icon", "leftHand": "/Player/LeftHand",
     "fishNetPrefab": "FishNet", "splashPrefab": "Splash", "pickaxeIcon": "PickaxeIcon", "fishIcon": "FishIcon",
     "objectsToHide": ["/Player/Body"], "tutorial8": "/Canvas/Tutorial8",
     "maskEnemies": 256, "maskInteractables": 512, "attackDamage": 10 EXTRA_FIELDS}],
   "children": [
    {"name": "StepRay", "position": [0, 1.5, 0]},
    {"name": "Shadow"},
    {"name": "Body"},
    {"name": "LeftHand", "position": [-0.4, 1, 0]}]}
  EXTRA_OBJECTS
]})";
  // 12 and 13 are the lengths of the two marker words. If a marker is renamed in the scene only,
  // find() returns npos and replace() throws std::out_of_range.
  s.replace(s.find("EXTRA_FIELDS"), 12, extraPlayerFields);
  s.replace(s.find("EXTRA_OBJECTS"), 13, extraObjects);
  return s;
}

// There is no SetUp() here because tests choose their own position, extra objects and launch kind;
// a derived fixture may call start() from its SetUp().
class PlayerWorld : public ::testing::Test {
 protected:
  // The world goes first, while the resources it was built from still exist. A test that starts
  // several worlds calls this itself between them, so it must also work when t is already null.
  void TearDown() override {
    t.reset();
    eng::Resources::clearMemory();
    eng::Resources::clearCache();
  }

  // A returning player (stored at `at`) unless firstLaunch.
  void start(glm::vec3 at = {0.f, 0.f, 0.f}, bool firstLaunch = false, const std::string& fields = {},
             const std::string& objects = {}, int checkpointType = -1) {
    // Preferences and templates must be in place before load(), since the start-up picks its
    // position and biome from the stored values.
    t = std::make_unique<isletest::TestWorld>();
    addTemplates();
    if (!firstLaunch)
      t->prefs().setString(
          game::Player::kPositionKey,
          "{\"x\":" + std::to_string(at.x) + ",\"y\":" + std::to_string(at.y) + ",\"z\":" + std::to_string(at.z) + "}");
    // The default of -1 leaves the key unwritten, which differs from storing 0, the island.
    if (checkpointType >= 0) t->prefs().setInt(game::Player::kCheckpointTypeKey, checkpointType);
    t->load(playerScene(fields, objects));
    playerObject = t->find("Player");
    player = playerObject->getComponent<game::Player>();
    health = playerObject->getComponent<game::HealthSystem>();
    animator = playerObject->getComponent<eng::Animator>();
    inventory = playerObject->getComponent<game::InventorySystem>();
    // Lets the start-up finish, so a test's first check sees the character already placed.
    t->step(2);
  }

  // Static and separate from start() so that a test building its own world can call it too. The
  // names must match fishNetPrefab and splashPrefab in the scene.
  static void addTemplates() {
    eng::Resources::addMemory("FishNet", R"({"object": {"name": "FishNet", "components": [{"type": "FishNet"}]}})");
    eng::Resources::addMemory("Splash", R"({"object": {"name": "Splash"}})");
  }
  // The deflection holds until the next call, so a test lets go with {0, 0}. The scene's dead zone
  // of 0 lets small values such as 0.1 through.
  void stick(glm::vec2 d) { eng::Input::get().setGamepadStick(d); }
  // Puts the character somewhere at once (position and the target it settles on).
  void teleport(glm::vec3 at) {
    // Breath and the ground or water state are left alone; they change only once the character is
    // stepped and probes its new place.
    playerObject->transform().setPosition(at);
    player->targetPosition = at;
  }
  int amountOf(const char* slot) {
    for (const auto& c : inventory->containers)
      if (c.uniqueId == slot) return c.amount;
    // Tells a missing slot from an empty one, which gives 0.
    return -1;
  }
  bool shown(const char* path) {
    eng::GameObject* o = t->world().findIncludingInactive(path);
    // A path that finds nothing also gives false, so a misspelt name passes an EXPECT_FALSE.
    return o && o->activeInHierarchy();
  }
  bool healthBarShown() { return t->world().findIncludingInactive("Health")->child(0)->activeInHierarchy(); }
  float staminaFill() {
    auto* bar = t->world().findIncludingInactive("Stamina");
    // Readable while the bar is hidden. Tests expect (20 - swimtime) / 20, so 5 s of used breath
    // reads 0.75.
    return bar->child(0)->getComponent<eng::Image>()->fillAmount;
  }

  std::unique_ptr<isletest::TestWorld> t;
  // Borrowed from the world that t owns: null until start(), and dangling after TearDown() until
  // the next start().
  eng::GameObject* playerObject = nullptr;
  game::Player* player = nullptr;
  game::HealthSystem* health = nullptr;
  eng::Animator* animator = nullptr;
  game::InventorySystem* inventory = nullptr;
};

}  // namespace playertest
