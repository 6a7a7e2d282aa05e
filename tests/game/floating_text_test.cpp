// Floating texts over the world and the interface, and the queued
// first-seen banners.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/resources.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/floating_text.h"
#include "inventory/inventory_item.h"
#include "inventory/new_resource_popup.h"
#include "testing/harness.h"

using game::FloatingText;
using game::FloatingTextSpawner;
using game::FloatingTextUI;
using game::InventoryItem;
using game::NewResourcePopup;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Drives the text spawner and the banner queue inside a simulated world, moving time forward with
// t.step and t.stepSeconds and then checking the objects left in it. The FloatingTexts fixture
// loads this scene and shares one spawner pointer, while the Banners fixture starts without a
// scene and reaches its banners through a static queue. The positions and the colour expected
// below derive from the numbers written here. Time advances in frames, so checks sit just before
// or after a boundary or allow a tolerance.
constexpr const char* kTextsScene = R"({"objects": [
  {"name": "Player", "position": [4, 0, -2]},
  {"name": "Texts", "components": [{"type": "FloatingTextSpawner",
     "floatingTextWithSpritePrefab": "FloatingTexts/FloatingTextWithSprite",
     "floatingTextWithSpriteUIPrefab": "FloatingTexts/FloatingTextUI",
     "floatingTextPrefab": "FloatingTexts/FloatingText",
     "justTextColor_r": 1, "justTextColor_g": 0.8, "justTextColor_b": 0.2, "justTextColor_a": 1}]}]})";

class FloatingTexts : public ::testing::Test {
 protected:
  // The fatal assertion keeps a test body from running with a null spawner.
  void SetUp() override {
    t.load(kTextsScene);
    t.step(1);
    spawner = FloatingTextSpawner::instance();
    ASSERT_NE(spawner, nullptr);
  }
  // The one text of the given type in the scene.
  template <class T>
  T* only() {
    // The count is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. Callers therefore test the result for null themselves.
    auto all = t.world().findObjectsOfType<T>();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all.front();
  }

  isletest::TestWorld t;
  // Not owned: it points into the world held by t.
  FloatingTextSpawner* spawner = nullptr;
};

TEST_F(FloatingTexts, TheFirstSpawnerStaysTheInstance) {
  // Loading adds to the scene already there, so the first spawner and Player both survive this
  // call. The second spawner's player stays unset.
  t.load(R"({"objects": [{"name": "Texts2", "components": [{"type": "FloatingTextSpawner"}]}]})");
  EXPECT_EQ(FloatingTextSpawner::instance(), spawner);
  EXPECT_FALSE(t.find("Texts2")->getComponent<FloatingTextSpawner>()->player);
  EXPECT_EQ(spawner->player.get(), t.find("Player"));
}

TEST(FloatingTextSpawnerLookup, APlayerPlacedAfterTheSpawnerIsFoundAtTheFirstSpawn) {
  isletest::TestWorld t;
  t.load(R"json({"objects": [{"name": "Texts", "components": [{"type": "FloatingTextSpawner",
     "floatingTextPrefab": "FloatingTexts/FloatingText"}]}]})json");
  // Loaded separately so that the spawner exists before there is any Player to find. The expected
  // position is (4, 0, -2) plus the offset (0, 1, 1).
  t.load(R"json({"objects": [{"name": "Player", "position": [4, 0, -2]}]})json");
  t.step(1);
  FloatingTextSpawner::instance()->SpawnJustFloatingText("Map 新增");
  auto texts = t.world().findObjectsOfType<FloatingText>();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts.front()->transform().position(), glm::vec3(4.f, 1.f, -1.f));
}

TEST_F(FloatingTexts, SpriteTextRisesOverThePlayerAndFadesInItsLastHalfSecond) {
  spawner->SpawnFloatingText("icons/Wood_hd", "+3", 1.f);
  FloatingText* ft = only<FloatingText>();
  ASSERT_NE(ft, nullptr);
  const glm::vec3 start = ft->transform().position();
  EXPECT_EQ(start, glm::vec3(4.f, 1.f, -1.f));  // player + offset (0, 1, 1)
  EXPECT_EQ(ft->text->text, "+3");
  EXPECT_EQ(ft->sprRenderer->sprite, "icons/Wood_hd");

  // Half of the one-second life gives half of the 1.5-unit rise, 0.75. The fade is only about to
  // begin, so alpha is still 1.
  t.stepSeconds(0.5);
  EXPECT_FLOAT_EQ(ft->text->alpha(), 1.f);
  EXPECT_NEAR(ft->transform().position().y, start.y + 0.75f, 0.05f);
  // At 0.74 s the fade is 0.24 s into its 0.5 s, which leaves an alpha of about 0.52.
  t.stepSeconds(0.24);
  EXPECT_NEAR(ft->text->alpha(), 0.5f, 0.1f);
  EXPECT_NEAR(ft->sprRenderer->alpha(), ft->text->alpha(), 1e-6f);
  // The reference turns false once the object is destroyed, whereas ft would be left dangling. The
  // total of 1.02 s lands just past the end of its life.
  eng::ObjRef obj = &ft->gameObject();
  t.stepSeconds(0.28);
  // Transparent at 1 s, 1.5 up, then removed by its template.
  EXPECT_FALSE(obj);
}

TEST_F(FloatingTexts, TextsStartedTogetherAtOnePlaceStackInsteadOfCoveringEachOther) {
  // Three pickups in one frame over the player, one over a building far off.
  spawner->SpawnFloatingText("icons/Wood_hd", "+1", 1.f);
  spawner->SpawnFloatingText("icons/Stone_hd", "+1", 1.f);
  spawner->SpawnJustFloatingText("Full");
  // Texts has no authored position, so it serves as an anchor at the origin, away from the
  // player's column. Its text must not be pushed up by the three over the player.
  spawner->buildingArr = {t.find("Texts")};
  spawner->spriteArr = {"icons/Gold_hd"};
  spawner->SpawnFloatingText(0);
  std::vector<float> heights;
  for (FloatingText* ft : t.world().findObjectsOfType<FloatingText>()) heights.push_back(ft->transform().position().y);
  // Sorted so that the check does not depend on the order in which the world returns the texts.
  std::sort(heights.begin(), heights.end());
  ASSERT_EQ(heights.size(), 4u);
  // The building's text starts at its own height (0 + 1); the player's
  // three at 1, 1.55 and 2.1.
  EXPECT_THAT(heights,
              ::testing::ElementsAre(1.f, 1.f, ::testing::FloatNear(1.55f, 1e-4f), ::testing::FloatNear(2.1f, 1e-4f)));

  // Once they have risen clear a new text starts at the bottom again.
  t.stepSeconds(0.6);
  // After 0.6 s the lowest text over the player has risen 0.9, from 1 to 1.9, which is more than
  // the 0.55 stacking step.
  spawner->SpawnJustFloatingText("Later");
  // Starts far out of range, so the check fails if no text reads "Later".
  float lowest = 99.f;
  for (FloatingText* ft : t.world().findObjectsOfType<FloatingText>())
    if (ft->text->text == "Later") lowest = ft->transform().position().y;
  EXPECT_FLOAT_EQ(lowest, 1.f);
}

TEST_F(FloatingTexts, TextOnlyRisesThreeUnitsOverThreeSecondsInItsColour) {
  spawner->SpawnJustFloatingText("Shell 新增");
  FloatingText* ft = only<FloatingText>();
  ASSERT_NE(ft, nullptr);
  EXPECT_EQ(ft->text->text, "Shell 新增");
  EXPECT_EQ(ft->text->color, (eng::Color{1.f, 0.8f, 0.2f, 1.f}));
  const float y0 = ft->transform().position().y;
  t.stepSeconds(1.5);
  EXPECT_NEAR(ft->transform().position().y, y0 + 1.5f, 0.05f);
  EXPECT_FLOAT_EQ(ft->text->alpha(), 1.f);
  // At 2.92 s of the 3 s life, one unit per second gives a rise of 2.92, inside the tolerance
  // around 2.94.
  t.stepSeconds(1.42);
  EXPECT_NEAR(ft->transform().position().y, y0 + 2.94f, 0.05f);
  EXPECT_LT(ft->text->alpha(), 0.25f);
}

TEST_F(FloatingTexts, WhileTimeStandsStillOnlyTheInterfaceTextMoves) {
  // The interface text becomes a child of the object with this exact name, so it must be loaded
  // before the spawn.
  t.load(R"js({"objects": [{"name": "QuestsCanvas(Clone)", "components": [{"type": "Canvas"}]}]})js");
  spawner->SpawnFloatingText("icons/Gold_hd", "+5", 1.f);
  spawner->SpawnFloatingTextUI("icons/Gold", "+2", 10.f, 20.f, 2.f);
  t.step(1);
  eng::Time::setTimeScale(0.f);
  FloatingText* world = only<FloatingText>();
  FloatingTextUI* ui = only<FloatingTextUI>();
  ASSERT_TRUE(world && ui);
  EXPECT_EQ(ui->gameObject().parent(), t.find("QuestsCanvas(Clone)"));
  auto* rect = ui->gameObject().getComponent<eng::RectTransform>();
  const glm::vec3 worldPos = world->transform().position();
  const float y0 = rect->anchoredPosition.y;

  // stepSeconds still advances unscaled time at scale zero, which moves the interface text 100
  // units in a second.
  t.stepSeconds(1.0);
  EXPECT_EQ(world->transform().position(), worldPos);
  EXPECT_NEAR(rect->anchoredPosition.y, y0 + 100.f, 5.f);
  EXPECT_FLOAT_EQ(ui->text->alpha(), 1.f);
  t.stepSeconds(0.74);
  EXPECT_NEAR(ui->image->alpha(), 0.5f, 0.1f);
  EXPECT_FLOAT_EQ(world->text->alpha(), 1.f);
  // The scale is set through a static call rather than on t, so it is put back to normal here.
  eng::Time::setTimeScale(1.f);
}

TEST_F(FloatingTexts, InterfaceTextWithoutAnOpenQuestBoardIsRefused) {
  spawner->SpawnFloatingTextUI("icons/Gold", "+2", 0.f, 0.f, 2.f);
  EXPECT_TRUE(t.world().findObjectsOfType<FloatingTextUI>().empty());
  EXPECT_THAT(t.logTexts(), Contains(HasSubstr("the quest board is not open")));
}

TEST_F(FloatingTexts, TypeNumberedTextsUseTheirArraysAndReportAMissingEntry) {
  t.load(R"({"objects": [{"name": "Forge", "position": [10, 2, 0]}]})");
  spawner->spriteArr = {"icons/Plank"};
  spawner->buildingArr = {t.find("Forge")};
  spawner->SpawnFloatingText(0);
  FloatingText* ft = only<FloatingText>();
  ASSERT_NE(ft, nullptr);
  EXPECT_EQ(ft->text->text, "+1");
  EXPECT_EQ(ft->sprRenderer->sprite, "icons/Plank");
  // Forge at (10, 2, 0) plus the offset (0, 1, 1).
  EXPECT_EQ(ft->transform().position(), glm::vec3(10.f, 3.f, 1.f));

  // Type 1 is past the end of both one-entry arrays, so nothing is created and the count stays at
  // one.
  spawner->SpawnFloatingText(1);
  EXPECT_EQ(t.world().findObjectsOfType<FloatingText>().size(), 1u);
  EXPECT_THAT(t.logTexts(), Contains(HasSubstr("no sprite or anchor for type 1")));
}

// ---- first-seen banners ------------------------------------------------------------

class Banners : public ::testing::Test {
 protected:
  const InventoryItem* item(const char* path) { return eng::Resources::load<InventoryItem>(path); }
  // A waiting banner already exists as an object, so visibility is read from its background's
  // active flag.
  bool onScreen(NewResourcePopup* b) { return b->bgrRect->gameObject().activeSelf(); }

  isletest::TestWorld t;
};

TEST_F(Banners, ItemsFoundInOneFrameQueueAndPlayOneAfterAnother) {
  NewResourcePopup::show(item("Items/Wood"), 2.f);
  NewResourcePopup::show(item("Items/Stone"), 2.f);
  NewResourcePopup::show(item("Items/Fish"), 2.f);
  auto queue = NewResourcePopup::queueList();
  ASSERT_EQ(queue.size(), 3u);
  NewResourcePopup *a = queue[0].get(), *b = queue[1].get(), *c = queue[2].get();
  EXPECT_EQ(a->gameObject().name, "NewResourcePopup");
  EXPECT_EQ(a->messageText->text, "Wood 被发现");
  EXPECT_EQ(a->itemImage->sprite, "icons/Wood_hd");
  EXPECT_TRUE(onScreen(a));
  EXPECT_FALSE(onScreen(b));
  EXPECT_FALSE(onScreen(c));

  // In: 0.3 s, shown for 2 s, faded over 0.3 s.
  t.stepSeconds(0.32);
  EXPECT_NEAR(a->bgrRect->anchoredPosition.y, -400.f, 1.f);
  eng::ObjRef first = &a->gameObject();
  // At 2.52 s the first banner is still inside its 2.6 s run (0.3 + 2 + 0.3). The next step
  // reaches 2.66 s, when it is gone and the second has taken over.
  t.stepSeconds(2.2);
  EXPECT_TRUE(first);
  EXPECT_FALSE(onScreen(b));
  t.stepSeconds(0.14);
  EXPECT_FALSE(first);
  EXPECT_TRUE(onScreen(b));
  EXPECT_FALSE(onScreen(c));
  // Slightly more than one 2.6 s run, so each such step ends one banner: 5.30 s is past 5.2, and
  // 7.94 s is past 7.8.
  t.stepSeconds(2.64);
  EXPECT_TRUE(onScreen(c));
  t.stepSeconds(2.64);
  EXPECT_TRUE(NewResourcePopup::queueList().empty());
  EXPECT_TRUE(t.world().findObjectsOfType<NewResourcePopup>(true).empty());
}

TEST_F(Banners, AnItemAnnouncedBeforeIsNeverAnnouncedAgain) {
  t.prefs().setInt("InventoryItemFirst_Gold", 1);  // an earlier run
  NewResourcePopup::show(item("Items/Gold"), 2.f);
  EXPECT_TRUE(NewResourcePopup::queueList().empty());

  NewResourcePopup::show(item("Items/Scroll"), 2.f);
  // Outlasts the 2.6 s run, so the first Scroll banner has left the queue. An empty queue after
  // the second call then means that call was refused.
  t.stepSeconds(3.0);
  NewResourcePopup::show(item("Items/Scroll"), 2.f);
  EXPECT_TRUE(NewResourcePopup::queueList().empty());
}

TEST_F(Banners, EachWorldQueuesItsOwnBanners) {
  NewResourcePopup::show(item("Items/Wood"), 2.f);
  NewResourcePopup::show(item("Items/Stone"), 2.f);
  NewResourcePopup* waiting = NewResourcePopup::queueList().at(1).get();
  {
    // The inner block limits this world's life; when it ends, the first world is current again and
    // the static queue calls return its banners.
    isletest::TestWorld second;  // current while it lives
    EXPECT_TRUE(NewResourcePopup::queueList().empty());
    NewResourcePopup::show(item("Items/Fish"), 2.f);
    ASSERT_EQ(NewResourcePopup::queueList().size(), 1u);
    EXPECT_TRUE(onScreen(NewResourcePopup::queueList()[0].get()));
  }
  // Back in the first world, its second banner still follows the first.
  ASSERT_EQ(NewResourcePopup::queueList().size(), 2u);
  EXPECT_FALSE(onScreen(waiting));
  // Longer than one 2.6 s run, so the first banner finishes and the waiting one appears.
  t.stepSeconds(2.8);
  EXPECT_TRUE(onScreen(waiting));
}

TEST_F(Banners, TheLightRayTurnsWithGameTime) {
  NewResourcePopup::show(item("Items/Fiber"), 2.f);
  NewResourcePopup* banner = NewResourcePopup::queueList().at(0).get();
  t.stepSeconds(1.0);
  // A turn of -30 degrees in one second, read back as 360 - 30 = 330.
  EXPECT_NEAR(banner->rayRect->transform().localEulerAngles().z, 330.f, 1.f);
}

}  // namespace
