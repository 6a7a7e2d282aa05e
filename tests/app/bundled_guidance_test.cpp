// The bundled island's guidance played as a new player would: follow the
// current mission objective's target with the joystick, press the button an
// objective highlights, and claim the quests that become claimable on the way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bot/nav_grid.h"
#include "buildings/doors.h"
#include "buildings/object_menu.h"
#include "engine/animator.h"
#include "engine/input.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "gathering/breakable.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "player/player.h"
#include "progress/mission_system.h"
#include "progress/mission_system_ui.h"
#include "progress/objective_system.h"
#include "progress/quests_canvas.h"
#include "progress/quests_controller.h"
#include "sdk/consent_initializer.h"
#include "testing/harness.h"
#include "testing/island.h"
#include "trade/merchant_panel.h"

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr const char* kFirstTradeMission = "Mission_MerchantCage";

class BundledGuidance : public ::testing::Test {
 protected:
  explicit BundledGuidance(std::uint64_t seed = 1) : t(options(seed)) {}
  static isletest::TestWorldOptions options(std::uint64_t seed) {
    isletest::TestWorldOptions o;
    o.seed = seed;
    return o;
  }
  void SetUp() override {
    vorn::ConsentInitializer::setScriptedAnswer(true);
    ASSERT_TRUE(t.world().loadScene(isletest::islandScene())) << ::testing::PrintToString(t.logTexts());
    t.step(2);
    player = game::Player::find();
    ASSERT_NE(player, nullptr);
    grid = bot::NavGrid::build(t.world());
  }
  void TearDown() override {
    vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
    eng::Time::setTimeScale(1.f);
  }
  game::MissionSystem* ms() { return game::Missions::instance(); }

  // Presses a button where it is on the screen, as a finger would.
  bool press(eng::GameObject& button) {
    auto* rect = button.getComponent<eng::RectTransform>();
    return rect && eng::ui::click(t.world(), rect->screenRect().center());
  }

  // Opens the board, claims every claimable quest and closes it again.
  int claimAll() {
    int claimed = 0;
    // The badge's number is only refreshed by counter reports; a player
    // looks at the board when the badge shows, and here when a row would
    // offer a claim.
    bool any = false;
    for (const auto& q : game::QuestsController::Data().questsContainer.List)
      any |= q.GetState() == game::QuestState::CLAIMABLE;
    if (!any) return 0;
    eng::GameObject* button = t.world().find("/HudCanvas/SafeArea/QuestButton");
    if (!button || !press(*button)) return 0;
    t.step(20);
    game::QuestsCanvas* board = game::QuestsCanvas::current();
    if (!board) return 0;
    for (bool again = true; again;) {
      again = false;
      t.step(40);  // a tutorial arrow may move the claim button above the dimming
      for (game::QuestItem* row : board->rows())
        if (eng::GameObject* claim = row->claimButton.get(); claim && claim->activeInHierarchy()) {
          claims.push_back(row->definition->id);
          EXPECT_TRUE(press(*claim)) << row->definition->title;
          ++claimed;
          again = true;
          break;
        }
    }
    board->onCloseClick();
    t.step(30);
    return claimed;
  }

  // Presses the first "Buy" button of the panel that is shown and enabled.
  bool pressAnOffer(eng::GameObject& panel) {
    for (eng::GameObject* c : panel.children()) {
      if (!c->activeInHierarchy()) continue;
      if (auto* b = c->getComponent<eng::Button>(); b && c->name == "Buy" && b->interactable && press(*c)) return true;
      if (pressAnOffer(*c)) return true;
    }
    return false;
  }

  // Presses "Buy" on the open stand's offer that sells the item.
  bool pressOfferFor(const game::InventoryItem& item) {
    for (game::PurchaseItem* offer : t.world().findObjectsOfType<game::PurchaseItem>()) {
      eng::GameObject* buy = offer->purchasePanel.get();
      if (buy && buy->activeInHierarchy() && game::sameItemName(offer->currentPurchaseData.purchaseItem, &item))
        return press(*buy);
    }
    return false;
  }

  // One frame of play: steer toward the current objective's target, or
  // press the button it highlights.
  void play() {
    game::MissionObjective* o = ms()->currentObjective();
    if (!o) return;
    eng::GameObject* related = o->relatedObject.get();
    if (related && related->getComponent<eng::Button>()) {
      eng::Input::get().setGamepadStick({0.f, 0.f});
      auto* ui = dynamic_cast<game::MissionSystemUI*>(game::Missions::instanceUI());
      if (ui && ui->isHighlighted(*related->getComponent<eng::Button>())) {
        press(*related);
        t.step(30);
        // The press opened the board: nothing to claim yet is fine, close it.
        if (game::QuestsCanvas* board = game::QuestsCanvas::current()) board->onCloseClick();
      }
      t.step(1);
      return;
    }
    // A menu row the objective points at (a recipe, a research) is pressed
    // once the player stands at the building and the row shows, one job at
    // a time.
    if (eng::GameObject* row = o->attachedMenuItem.get(); row && row->activeInHierarchy()) {
      auto* entry = row->getComponent<game::ObjectMenuItemUI>();
      game::ObjectMenuUI* menu = entry ? entry->owner.get() : nullptr;
      eng::Input::get().setGamepadStick({0.f, 0.f});
      if (entry && menu && !menu->isWorking && entry->selfButton && entry->selfButton->interactable && ++waited > 10) {
        waited = 0;
        press(*row);
      }
      t.step(1);
      return;
    }
    eng::GameObject* target = o->target();
    if (!target) {
      eng::Input::get().setGamepadStick({0.f, 0.f});
      t.step(1);
      return;
    }
    const glm::vec3 at = player->transform().position();
    const glm::vec3 to = target->transform().position();
    glm::vec2 d(to.x - at.x, to.z - at.z);
    const glm::vec3 aim = waypoint(at, to);
    const glm::vec2 ahead(aim.x - at.x, aim.z - at.z);
    // A player who waits at the arrow's tip and sees nothing happen steps
    // back and walks in again (a spot entered mid-stride may not start).
    if (backingOff > 0) {
      --backingOff;
      d = glm::normalize(glm::length(d) > 1e-3f ? d : glm::vec2(1.f, 0.f));
      eng::Input::get().setGamepadStick({d.x, d.y});
    } else if (glm::length(d) < 0.6f) {
      eng::Input::get().setGamepadStick({0.f, 0.f});
      // At a stand or a board whose panel the objective is about, the
      // player taps the first offer the panel lets them take.
      if (related && related->getComponent<eng::RectTransform>() && waited % 60 == 59) pressAnOffer(*related);
      // Holding too little of an item the stand sells there, they buy it.
      if (!related && o->product && waited % 60 == 59) pressOfferFor(*o->product);
      if (++waited > 400) {
        waited = 0;
        backingOff = 60;
      }
    } else {
      d = glm::normalize(glm::length(ahead) > 1e-3f ? ahead : d);
      // Pressed against something for a second and a half (a trunk, a
      // post the map does not show), a player steps aside and tries again.
      stalled = glm::distance(at, lastAt) < 0.01f ? stalled + 1 : 0;
      if (stalled > 75) {
        stalled = 0;
        sidestep = 40;
        side = -side;
      }
      if (sidestep > 0) {
        --sidestep;
        d = glm::normalize(glm::vec2(-d.y, d.x) * side + d * 0.3f);
      }
      eng::Input::get().setGamepadStick({-d.x, -d.y});
    }
    lastAt = at;
    t.step(1);
  }

  // Where to head for `to`: straight at it while nothing solid stands in the
  // way, else the next point of a path round what does (a cage, a wall, a
  // house), as a player walks round them.
  glm::vec3 waypoint(const glm::vec3& at, const glm::vec3& to) {
    if (grid.empty() || grid.clearLine(at, to)) {
      path.clear();
      return to;
    }
    if (path.empty() || glm::distance(pathGoal, to) > 0.5f || --replanIn <= 0) {
      replanIn = 50;
      pathGoal = to;
      const auto planned = grid.plan(at, to, 1.5f);
      path = planned ? *planned : std::vector<glm::vec3>{};
    }
    while (!path.empty() && glm::distance(glm::vec2(at.x, at.z), glm::vec2(path.front().x, path.front().z)) < 0.7f)
      path.erase(path.begin());
    return path.empty() ? to : path.front();
  }

  // What the player holds, slot by slot (for the message of a stuck run).
  std::vector<std::pair<std::string, int>> bagContents() const {
    std::vector<std::pair<std::string, int>> out;
    if (auto* bag = player->gameObject().getComponent<game::InventorySystem>())
      for (const auto& c : bag->containers) out.emplace_back(c.uniqueId, c.amount);
    return out;
  }

  isletest::TestWorld t;
  game::Player* player = nullptr;
  bot::NavGrid grid;
  std::vector<glm::vec3> path;  // the rest of the way round something solid
  glm::vec3 pathGoal{0.f};
  int replanIn = 0;
  std::vector<int> claims;
  int waited = 0;      // frames spent at the target
  int backingOff = 0;  // frames left of stepping back
  glm::vec3 lastAt{0.f};
  int stalled = 0;   // frames walked without moving
  int sidestep = 0;  // frames left of stepping aside
  float side = 1.f;  // which side, turn about
};

// The route is played under several seeds: the random draws of the game
// (drops, enemy spawns, respawn timers) must not decide whether it ends.
class BundledGuidanceRoute : public BundledGuidance, public ::testing::WithParamInterface<std::uint64_t> {
 protected:
  BundledGuidanceRoute() : BundledGuidance(GetParam()) {}
};

TEST_P(BundledGuidanceRoute, ANewGameFollowsTheArrowThroughEveryAuthoredMissionClaimingQuestsOnTheWay) {
  ASSERT_NE(ms(), nullptr);
  ASSERT_NE(ms()->currentObjective(), nullptr);
  // Every mission, from the beach to the dungeon.
  const std::size_t authored = ms()->objectives.size();
  EXPECT_GE(authored, 30u);
  t.stepSeconds(5.0);  // the get-up on the beach, then the first title
  auto* ui = dynamic_cast<game::MissionSystemUI*>(game::Missions::instanceUI());
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->shownTitle(), ms()->currentObjective()->title);

  std::string stuck;
  for (int second = 0; second < 1800 && ms()->completedTitles().size() < authored; ++second) {
    for (int f = 0; f < 50; ++f) play();
    claimAll();
    stuck = ms()->currentObjective() ? ms()->currentObjective()->title : "";
  }
  auto* anim = player->animator.get();
  EXPECT_EQ(ms()->completedTitles().size(), authored)
      << "stuck at \"" << stuck << "\" after " << ::testing::PrintToString(ms()->completedTitles()) << " at "
      << ::testing::PrintToString(player->transform().position()) << " heading for "
      << (ms()->currentObjective() && ms()->currentObjective()->target() ? ms()->currentObjective()->target()->path()
                                                                         : std::string("-"))
      << " holding " << ::testing::PrintToString(bagContents()) << " playing "
      << (anim ? std::string(anim->currentClip(1)) : std::string("-"));
  EXPECT_FALSE(claims.empty());
  // Through the SDK's analytics to its providers.
  EXPECT_THAT(t.logTexts(), Contains("Sending ObjectiveCompleteCount_10 to the provider FirebaseAnalyticsProvider"));
  EXPECT_THAT(t.logTexts(), Contains("Sending ObjectiveCompleteCount_37 to the provider FirebaseAnalyticsProvider"));
  EXPECT_THAT(t.logTexts(), Not(Contains(HasSubstr("ObjectiveCompleteCount_38"))));
  for (int id : claims)
    EXPECT_THAT(t.logTexts(),
                Contains("Sending QuestClaimID_" + std::to_string(id) + " to the provider FirebaseAnalyticsProvider"));
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), Not(Contains(HasSubstr("MissionSystem"))));
}

INSTANTIATE_TEST_SUITE_P(Seeds, BundledGuidanceRoute, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

// A returning player who finished the first hour up to the trade: every
// later objective is open, points at something, and the cage door is broken
// through play.
TEST(BundledGuidanceTrade, AReturningPlayerBreaksTheMerchantOutAndTheArrowMovesOnToTheGate) {
  isletest::TestWorld t;
  vorn::ConsentInitializer::setScriptedAnswer(true);
  {
    // The ids of the missions before the trade, read from the scene itself.
    isletest::TestWorld first;
    ASSERT_TRUE(first.world().loadScene(isletest::islandScene()));
    first.step(2);
    for (const game::MissionObjective& o : game::Missions::instance()->objectives) {
      if (o.uniqueId == kFirstTradeMission) break;
      t.prefs().setInt(o.uniqueId, 1);
    }
  }
  ASSERT_TRUE(t.world().loadScene(isletest::islandScene()));
  t.step(2);
  game::MissionSystem* ms = game::Missions::instance();
  ASSERT_NE(ms, nullptr);
  ASSERT_NE(ms->currentObjective(), nullptr);
  EXPECT_EQ(ms->currentObjective()->uniqueId, kFirstTradeMission);
  ASSERT_GE(ms->objectives.size(), 8u);
  for (game::MissionObjective& o : ms->objectives) {
    EXPECT_FALSE(o.isCompleted()) << o.title;
    EXPECT_TRUE(o.target() != nullptr || o.product != nullptr) << o.title << " points at nothing";
  }
  game::Player* player = game::Player::find();
  ASSERT_NE(player, nullptr);
  eng::GameObject* door = t.world().find("/Trade/MerchantCage/CageDoor");
  ASSERT_NE(door, nullptr);
  t.stepSeconds(5.0);
  isletest::moveTo(*player, door->transform().position() + door->transform().forward() * 1.5f);
  for (int i = 0; i < 60 * 30 && ms->currentObjective() && ms->currentObjective()->uniqueId == kFirstTradeMission; ++i)
    t.step(1);
  ASSERT_NE(ms->currentObjective(), nullptr);
  EXPECT_EQ(ms->currentObjective()->title, "Gather 12 wood for the gate's planks");
  // Out of the cage he walks to the gate and waits there until it is built.
  auto* merchant = t.world().find("/Trade/Merchant");
  ASSERT_NE(merchant, nullptr);
  t.stepSeconds(30.0);
  EXPECT_EQ(ms->currentObjective()->title, "Gather 12 wood for the gate's planks");
  EXPECT_EQ(ms->titleOf("Mission_MerchantFree"), "See the merchant to his stand");
  vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
}

TEST_F(BundledGuidance, AQuestButtonPressPausesTheIslandUnderTheBoard) {
  eng::GameObject* button = t.world().find("/HudCanvas/SafeArea/QuestButton");
  ASSERT_NE(button, nullptr);
  t.stepSeconds(5.0);
  ASSERT_TRUE(press(*button));
  ASSERT_NE(game::QuestsCanvas::current(), nullptr);
  EXPECT_EQ(eng::Time::timeScale(), 0.f);
  t.step(20);
  EXPECT_FALSE(game::QuestsCanvas::current()->rows().empty());
  game::QuestsCanvas::current()->onCloseClick();
  t.step(30);
  EXPECT_EQ(game::QuestsCanvas::current(), nullptr);
  EXPECT_EQ(eng::Time::timeScale(), 1.f);
}

TEST_F(BundledGuidance, ALockedBreakableOrDoorASiteNeedingSomethingNeverFoundAndADrowningSayWhatHappenedInAToast) {
  t.stepSeconds(5.0);
  const glm::vec3 start = player->transform().position();
  auto toast = [&]() -> std::string {
    for (game::MessageCanvas* m : t.world().findObjectsOfType<game::MessageCanvas>())
      if (eng::Text* label = m->messageText.get()) return label->text;
    return "";
  };
  // The path rubble waits for the first mission.
  auto* rubble = t.world().findIncludingInactive("PathRubble")->getComponent<game::Breakable>();
  ASSERT_NE(rubble, nullptr);
  rubble->Break1();
  EXPECT_EQ(toast(), "Locked: first Chop 5 wood");
  rubble->Break1();  // a second strike while it shows adds no second toast
  EXPECT_EQ(t.world().findObjectsOfType<game::MessageCanvas>().size(), 1u);
  t.stepSeconds(4.0);
  EXPECT_EQ(toast(), "");

  // The old store's lock waits for the treasure that holds its key.
  auto* store = t.world().findIncludingInactive("StoreDoor")->getComponent<game::LockDoor>();
  ASSERT_NE(store, nullptr);
  store->BreakLock();
  EXPECT_EQ(toast(), "Locked: first Dig up the plateau treasure");
  EXPECT_EQ(store->hitCount, 0);
  t.stepSeconds(4.0);

  // A new player on the campfire's site has never held any wood.
  eng::GameObject* site = t.world().find("/Campfire/BuildArea");
  ASSERT_NE(site, nullptr);
  isletest::moveTo(*player, site->transform().position());
  for (int i = 0; i < 100 && toast().empty(); ++i) t.step(1);
  EXPECT_EQ(toast(), "Campfire needs Wood, which you have not found yet: look around the island");
  isletest::moveTo(*player, start);
  t.stepSeconds(4.0);

  // Out to sea until the waves bring the player back.
  eng::Input::get().setGamepadStick({0.f, -1.f});
  t.stepSeconds(5.0);
  eng::Input::get().setGamepadStick({0.f, 0.f});
  for (int i = 0; i < 2000 && toast().empty(); ++i) t.step(1);
  EXPECT_THAT(toast(), HasSubstr("carried you back"));
}

}  // namespace
