// The campfire's meals on the bundled island, played through the joystick
// and the interface's hit test: the player builds the campfire, cooks grilled
// fish through its menu and is healed, sees the cooldown count down on the
// entry, and finds it continuing after a relaunch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "buildings/building.h"
#include "buildings/cooking.h"
#include "buildings/object_menu.h"
#include "core/audio_manager.h"
#include "engine/world.h"
#include "inventory/inventory_system.h"
#include "player/health_system.h"
#include "player/player.h"
#include "testing/island.h"

namespace {

using game::ObjectMenuCookItemUI;
using game::ObjectMenuUI;

class BundledCooking : public isletest::SavedIslandTest {
 protected:
  ObjectMenuCookItemUI* cookEntry(const char* cooker) {
    ObjectMenuUI* menu = menuOf("Campfire");
    return menu->findEntry<ObjectMenuCookItemUI>(object(cooker));
  }
  static std::string timer(const ObjectMenuCookItemUI* e) {
    return e->timerText->gameObject().activeSelf() ? e->timerText->text : std::string("hidden");
  }
};

TEST_F(BundledCooking, GrilledFishAtTheCampfireHealsAndItsCooldownGoesOnAfterARelaunch) {
  ASSERT_NO_FATAL_FAILURE(launch());
  t->stepSeconds(4.5);
  ASSERT_NO_FATAL_FAILURE(buildCampfire());
  give("Items/Fish", 3);
  t->stepSeconds(1.0);

  ObjectMenuCookItemUI* grill = cookEntry("GrilledFish");
  ASSERT_NE(grill, nullptr);
  ASSERT_NE(cookEntry("FishStew"), nullptr);
  EXPECT_TRUE(grill->gameObject().activeSelf());
  EXPECT_EQ(grill->titleText->text, "Grilled fish");
  EXPECT_TRUE(grill->isAvailable);

  game::HealthSystem* health = player->gameObject().getComponent<game::HealthSystem>();
  ASSERT_NE(health, nullptr);
  health->TakeDamage(40.f, true);
  const float hurt = health->currentHealth;
  clearFeedback();
  ASSERT_NO_FATAL_FAILURE(press(grill));
  EXPECT_EQ(held("PlayerFish"), 1);
  ObjectMenuUI* menu = menuOf("Campfire");
  EXPECT_TRUE(menu->isWorking);
  EXPECT_EQ(menu->workingProductImage->sprite, "icons/GrilledFish");
  ASSERT_TRUE(stepUntil([&] { return grill->cooker->isCompleted; }, 4.0));
  EXPECT_GT(health->currentHealth, hurt);
  // The finished meal is felt: its sound, a success pulse, its name floating.
  EXPECT_TRUE(played(game::Sfx::RewardClaimed));
  EXPECT_TRUE(pulsed(eng::HapticPulse::Success));
  EXPECT_THAT(floatingTexts(), ::testing::Contains("Grilled fish"));
  EXPECT_EQ(timer(grill), "00:30");
  t->stepSeconds(5.0);
  EXPECT_EQ(timer(grill), "00:25");
  EXPECT_FALSE(grill->isAvailable);

  // Relaunch: the cooldown continues from the stored seconds.
  const int left = t->prefs().getInt("Cook_GrilledFishremainingSeconds");
  EXPECT_EQ(left, 25);
  ASSERT_NO_FATAL_FAILURE(launch());
  t->stepSeconds(1.0);
  EXPECT_EQ(t->prefs().getInt("Cook_GrilledFishremainingSeconds"), left);
  give("Items/Fish", 2);
  ASSERT_TRUE(walkTo({31.f, 111.f}, 40.0));
  t->stepSeconds(1.0);
  grill = cookEntry("GrilledFish");
  ASSERT_NE(grill, nullptr);
  ASSERT_TRUE(grill->cooker->isWaiting) << "the stored cooldown resumes at the menu's sync";
  const int now = t->prefs().getInt("Cook_GrilledFishremainingSeconds");
  EXPECT_LE(now, left);
  EXPECT_EQ(timer(grill), game::ObjectMenuCookItemUI::convertTime(static_cast<float>(now)));
  EXPECT_EQ(held("PlayerFish"), 3);  // nothing paid for the resumed cooldown
  ASSERT_TRUE(stepUntil([&] { return !grill->cooker->isWaiting; }, 30.0));
  EXPECT_EQ(timer(grill), "hidden");
  EXPECT_TRUE(grill->isAvailable);
}

}  // namespace
