// The tailor's shop in the bundled village, played through the joystick and
// the interface's hit test: on a save where the sawmill stands, the player
// builds the tailor, has it sew a tunic, walks faster in it and wears it,
// finds both the outfit and the speed again after a relaunch, then has it sew
// the ranger outfit over it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildings/building.h"
#include "buildings/cooking.h"
#include "buildings/object_menu.h"
#include "core/audio_manager.h"
#include "engine/animator.h"
#include "engine/input.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "inventory/inventory_util.h"
#include "player/player.h"
#include "progress/quests_controller.h"
#include "testing/island.h"

namespace {

using game::ObjectMenuTailorItemUI;
using game::ObjectMenuUI;

constexpr glm::vec2 kTailorSite{7.f, 101.f};

class BundledTailoring : public isletest::SavedIslandTest {
 protected:
  game::Building* tailorShop() { return object("Tailor")->getComponent<game::Building>(); }
  ObjectMenuUI* menu() { return tailorShop()->optionsUI->getComponent<ObjectMenuUI>(); }
  ObjectMenuTailorItemUI* entry(const char* job) { return menu()->findEntry<ObjectMenuTailorItemUI>(object(job)); }
  float walkSpeed() { return player->gameObject().getComponent<eng::Animator>()->speed; }
  void give(const char* item, int amount) {
    game::InventoryUtil::gather(eng::Resources::load<game::InventoryItem>(item), amount);
  }
  // Metres covered in two seconds of the stick held toward the beach (+z),
  // over the village's flat ground, after a second to get into stride.
  float strideDistance() {
    eng::Input::get().setGamepadStick({0.f, -1.f});
    t->stepSeconds(1.0);
    const glm::vec3 from = player->transform().position();
    t->stepSeconds(2.0);
    const glm::vec3 to = player->transform().position();
    eng::Input::get().setGamepadStick({0.f, 0.f});
    t->stepSeconds(0.5);
    return glm::length(glm::vec2(to.x - from.x, to.z - from.z));
  }
  bool wearing(const char* outfit) { return object(outfit)->activeInHierarchy(); }
};

TEST_F(BundledTailoring, TheTailorSewsATunicThenARangerOutfitThatSpeedThePlayerUpAndAreStillWornAfterARelaunch) {
  // A returning player whose village has grown up to the sawmill.
  launch(isletest::storeVillageUpToTheSawmill);
  t->stepSeconds(5.0);  // the new game's get-up on the beach
  ASSERT_TRUE(object("Tailor")->activeSelf()) << "the standing sawmill opens the tailor's site";
  EXPECT_FALSE(tailorShop()->isBuilt);
  EXPECT_FALSE(wearing("WornTunic"));
  EXPECT_FALSE(wearing("WornRangerOutfit"));
  EXPECT_FLOAT_EQ(walkSpeed(), 1.f);

  // Build the shop by standing on its site with the price in the backpack.
  give("Items/Wood", 15);
  give("Items/Plank", 8);
  give("Items/Fiber", 6);
  ASSERT_TRUE(walkTo(kTailorSite, 60.0));
  ASSERT_TRUE(stepUntil([&] { return tailorShop()->isBuilt; }, 15.0));
  EXPECT_EQ(held("PlayerPlank"), 0);
  t->stepSeconds(1.0);

  // Its menu offers the tunic; the ranger outfit waits for the tunic.
  ASSERT_TRUE(menu()->gameObject().activeInHierarchy());
  ObjectMenuTailorItemUI* tunic = entry("Tunic");
  ASSERT_NE(tunic, nullptr);
  EXPECT_TRUE(tunic->gameObject().activeSelf());
  EXPECT_EQ(tunic->titleText->text, "Tunic");
  EXPECT_EQ(tunic->effectText->text, "Walk 15% faster");
  EXPECT_FALSE(tunic->isAvailable) << "nothing to pay with yet";
  ASSERT_NE(entry("RangerOutfit"), nullptr);
  EXPECT_FALSE(entry("RangerOutfit")->gameObject().activeSelf());

  const float plain = strideDistance();
  ASSERT_TRUE(walkTo(kTailorSite, 20.0));
  give("Items/Fiber", 6);
  give("Items/Cloth", 2);
  t->stepSeconds(0.5);
  ASSERT_TRUE(tunic->isAvailable);
  clearFeedback();
  press(tunic);
  EXPECT_EQ(held("PlayerCloth"), 0);
  EXPECT_TRUE(menu()->isWorking);
  EXPECT_EQ(menu()->workingProductImage->sprite, "icons/Tunic");
  ASSERT_TRUE(stepUntil([&] { return tunic->tailor->isCompleted(); }, 5.0));

  // Done: the outfit is on, worn at its level, and the shop says so.
  EXPECT_TRUE(wearing("WornTunic"));
  EXPECT_FALSE(wearing("WornRangerOutfit"));
  EXPECT_EQ(t->prefs().getInt("Clothes_clothesCurrentLevel"), 1);
  EXPECT_FLOAT_EQ(walkSpeed(), 1.15f);
  EXPECT_THAT(floatingTexts(), ::testing::Contains("Walk 15% faster"));
  EXPECT_TRUE(pulsed(eng::HapticPulse::Success));
  EXPECT_TRUE(played(game::Sfx::RewardClaimed));
  EXPECT_THAT(game::QuestsController::QuestData().list,
              ::testing::Contains(game::QuestDataContainer{"TunicTailor", 1, -1}));
  t->stepSeconds(1.0);
  EXPECT_FALSE(tunic->gameObject().activeSelf()) << "a finished job is not offered again";
  EXPECT_TRUE(entry("RangerOutfit")->gameObject().activeSelf());

  // The speed is felt: the same two seconds on the stick go further.
  const float dressed = strideDistance();
  EXPECT_GT(dressed, plain * 1.1f) << plain << " m plain, " << dressed << " m in the tunic";

  // Relaunch: still in the tunic, at the same speed (applied once, not
  // again on top), and the tunic is not offered again.
  launch();
  t->stepSeconds(1.0);
  EXPECT_TRUE(wearing("WornTunic"));
  EXPECT_FALSE(wearing("WornRangerOutfit"));
  EXPECT_FLOAT_EQ(walkSpeed(), 1.15f);
  give("Items/Fiber", 6);
  give("Items/Cloth", 2);
  ASSERT_TRUE(walkTo(kTailorSite, 60.0));
  t->stepSeconds(1.0);
  ASSERT_NE(entry("Tunic"), nullptr);
  EXPECT_FALSE(entry("Tunic")->gameObject().activeSelf());

  // The next job raises the outfit again: the ranger outfit replaces the
  // tunic and the speed rises to its level, not on top of the tunic's.
  ObjectMenuTailorItemUI* ranger = entry("RangerOutfit");
  ASSERT_NE(ranger, nullptr);
  EXPECT_TRUE(ranger->gameObject().activeSelf());
  give("Items/Cloth", 6);
  give("Items/Gold", 5);
  t->stepSeconds(0.5);
  ASSERT_TRUE(ranger->isAvailable);
  press(ranger);
  ASSERT_TRUE(stepUntil([&] { return ranger->tailor->isCompleted(); }, 8.0));
  EXPECT_TRUE(wearing("WornRangerOutfit"));
  EXPECT_FALSE(wearing("WornTunic"));
  EXPECT_FLOAT_EQ(walkSpeed(), 1.3f);

  // Both jobs re-apply at the next start; the highest level holds, once.
  launch();
  t->stepSeconds(1.0);
  EXPECT_TRUE(wearing("WornRangerOutfit"));
  EXPECT_FALSE(wearing("WornTunic"));
  EXPECT_FLOAT_EQ(walkSpeed(), 1.3f);
  EXPECT_THAT(t->logTexts(eng::LogLevel::Error), ::testing::IsEmpty());
}

}  // namespace
