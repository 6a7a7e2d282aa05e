// The player's reactions to tagged volumes, the actions they start under
// the cooldown, and the strike with its ordered scans.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/model.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "gathering/interactable.h"
#include "player/player_actions.h"
#include "player_fixture.h"

namespace {

using playertest::PlayerWorld;

// A node that only counts its strikes and when they came.
class CountingNode : public game::InteractableBase {
 public:
  // Engine time of each interact call, in order. The size gives the number of strikes and
  // neighbouring values give the gap between swings, so one list serves both kinds of check.
  std::vector<double> strikes;
  // Replaces the base class's Start, so a counting node needs nothing in the scene beyond its
  // trigger and itself.
  void Start() override {}
  void interact(eng::GameObject*) override { strikes.push_back(eng::Time::time()); }
};
// Registered on first use: its base registers from a static initialiser of
// another file, which may run after this file's.
void describeCountingNode(eng::TypeBuilder<CountingNode>&) {}
void registerCountingNode() {
  // A function-local static runs its initialiser once per process, so calling this from every
  // SetUp registers the type a single time.
  static const bool kRegistered =
      eng::detail::registerComponent<CountingNode, game::InteractableBase>("CountingNode", &describeCountingNode);
  (void)kRegistered;
}

// A node with its trigger and a solid child volume, both on the node layer.
std::string node(const char* name, const char* tag, float x) {
  // The fragment starts with a comma because it is appended after objects already in the scene
  // list, and several fragments can be chained with +.
  return std::string(R"(, {"name": ")") + name + R"(", "tag": ")" + tag + R"(", "layer": 9, "position": [)" +
         std::to_string(x) + R"(, 0, 0],
      "components": [{"type": "CapsuleCollider", "isTrigger": true, "radius": 1, "height": 3}, {"type": "CountingNode"}],
      "children": [{"name": "Solid", "layer": 9, "components": [{"type": "CapsuleCollider", "radius": 0.3, "height": 3}]}]})";
}

// Health starts from a maximum of 100, which the expected values below count down from: one strike
// of 10 leaves 90.
std::string enemy(float x) {
  return R"(, {"name": "Goblin", "tag": "Enemy", "layer": 8, "position": [)" + std::to_string(x) + R"(, 0, 0],
      "components": [{"type": "CapsuleCollider", "isTrigger": true, "radius": 1, "height": 3},
                     {"type": "HealthSystem", "maxHealth": 100}]})";
}

// Gives null when the scene has no object of that name, so table cases can leave a node out and
// skip its checks.
CountingNode* nodeAt(isletest::TestWorld& t, const char* name) {
  eng::GameObject* o = t.find(name);
  return o ? o->getComponent<CountingNode>() : nullptr;
}

// The info keeps the address of the caller's string, not a copy. The string must outlive every use
// of the result, which is why the tests below pass named locals.
eng::TriggerInfo report(const std::string& tag) {
  eng::TriggerInfo info;
  info.tag = &tag;
  return info;
}

class PlayerInteractions : public PlayerWorld {
 protected:
  // The scenes name CountingNode by its type string, so it has to be registered before a test
  // calls start.
  void SetUp() override { registerCountingNode(); }
};

TEST_F(PlayerInteractions, TreeAndEnemyTogetherStartOneActionAndTheStrikeOnlyHitsTheEnemy) {
  // The player stands at the origin with the tree at x = 1 and the goblin at x = -1, so both
  // triggers of radius 1 reach it from the first step.
  start({}, false, {}, node("Tree", "Tree", 1.f) + enemy(-1.f));
  auto* tree = nodeAt(*t, "Tree");
  auto* goblin = t->find("Goblin")->getComponent<game::HealthSystem>();
  t->step(1);
  EXPECT_TRUE(player->onCooldown);
  t->stepSeconds(2.0);
  EXPECT_TRUE(tree->strikes.empty());
  // Strikes land at 10 a time, one per cooldown; never two per cooldown.
  EXPECT_GE(goblin->currentHealth, 60.f);
  // From 100 health at 10 a strike, 60 to 80 means two to four strikes in the two seconds. The
  // upper bound proves that strikes happened at all, the lower one that they did not double up.
  EXPECT_LE(goblin->currentHealth, 80.f);
}

TEST_F(PlayerInteractions, StandingByATreeSwingsOncePerChopCooldownAndTheBuffShortensIt) {
  for (bool buff : {false, true}) {
    SCOPED_TRACE(buff ? "with the chop buff" : "plain");
    start({}, false, {}, node("Tree", "Tree", 1.f));
    if (buff) player->ChopSpeedBuffStart();  // the first swing has already begun
    const double cd = buff ? 0.43 : 0.65;
    auto* tree = nodeAt(*t, "Tree");
    t->stepSeconds(6.5);
    // At 0.65 s a swing, 6.5 s has room for about ten strikes. Five is a loose floor that still
    // leaves three gaps for the loop below.
    ASSERT_GE(tree->strikes.size(), 5u);
    // The solid child volume is on the node layer too: still one strike per swing.
    for (std::size_t i = 2; i < tree->strikes.size(); ++i) {
      // The loop starts at 2, so the gap between the first two strikes is not measured: that first
      // swing began before the buff and may still carry the longer cooldown.
      const double gap = tree->strikes[i] - tree->strikes[i - 1];
      EXPECT_GE(gap, cd - 1e-6);
      EXPECT_LT(gap, cd + 0.05);
    }
    EXPECT_TRUE(t->find("/Axe")->activeSelf());
    // Ends this pass's world by hand so the next pass starts fresh. The framework calls TearDown
    // once more after the body, so it has to tolerate being repeated.
    TearDown();
  }
}

TEST_F(PlayerInteractions, RockWithoutPickaxeShowsTheBubbleAndNeverCoolsDownUntilThePickaxeIsTaken) {
  start({}, false, {}, node("RockA", "Mine", 1.f) + node("RockB", "Mine", -1.f));
  eng::GameObject* bubble = t->world().findIncludingInactive("Bubble");
  for (int i = 0; i < 10; ++i) {
    // Checked after every step, because a cooldown that started and ended within the ten steps
    // would not show in a single check at the end.
    t->step(1);
    EXPECT_FALSE(player->onCooldown);
  }
  EXPECT_TRUE(bubble->activeSelf());
  EXPECT_EQ(bubble->child(0)->getComponent<eng::SpriteRenderer>()->sprite, "PickaxeIcon");
  t->stepSeconds(1.0);
  EXPECT_TRUE(nodeAt(*t, "RockA")->strikes.empty());

  // Leaving one of two rocks hides the bubble although the other is still there.
  t->find("RockA")->transform().setPosition({10.f, 0.f, 0.f});
  bool hidden = false;
  for (int i = 0; i < 10 && !hidden; ++i) {
    t->step(1);
    // Stops at the first step that finds the bubble hidden. RockB is still in reach, so nothing is
    // claimed about the bubble in later steps.
    hidden = !bubble->activeSelf();
  }
  EXPECT_TRUE(hidden);

  // With the pickaxe the rock is minable at once (the strikes land once the
  // raise-and-mine close-up has played).
  player->OnPickUpPickaxe();
  t->step(1);
  EXPECT_TRUE(player->onCooldown);
  t->stepSeconds(3.5);
  // RockB is the one to ask, since RockA was moved to x = 10.
  EXPECT_FALSE(nodeAt(*t, "RockB")->strikes.empty());
}

TEST_F(PlayerInteractions, LeavingATargetResetsItsQueuedTrigger) {
  start();
  struct Case {
    const char* tag;
    const char* trigger;
    bool resets;
  };
  // Container is the counter-case: leaving it must keep Attack queued, which shows that the reset
  // belongs to certain tags and not to every exit.
  for (const Case& c : {Case{"Tree", "Chop", true}, Case{"Mine", "Mine", true}, Case{"Enemy", "Attack", true},
                        Case{"Breakable", "Attack", true}, Case{"Container", "Attack", false}}) {
    SCOPED_TRACE(c.tag);
    // The trigger is set and the exit dispatched with no step between them, so the animator has no
    // chance to use the trigger up and only the reaction can clear it.
    animator->SetTrigger(c.trigger);
    const std::string tag = c.tag;
    game::PlayerReactions::dispatch(game::TriggerPhase::Exit, *player, report(tag));
    EXPECT_EQ(animator->IsTriggerSet(c.trigger), !c.resets);
    animator->ResetTrigger(c.trigger);
  }
}

TEST_F(PlayerInteractions, OnlyTheFirstRowOfAPhaseThatMatchesTheTagActs) {
  start();
  // Static because the added rows stay registered after the test ends and their captureless
  // functions write here.
  static std::vector<int> acted;
  static const bool kRows = [] {
    using game::PlayerReactions;
    // The row with order 250 is added before the one with 150, so the expected 150 can only come
    // from sorting by order, not from the order of adding.
    PlayerReactions::add(game::TriggerPhase::Stay, "OrderProbe", 250,
                         [](game::Player&, const eng::TriggerInfo&) { acted.push_back(250); });
    PlayerReactions::add(game::TriggerPhase::Stay, "OrderProbe", 150,
                         [](game::Player&, const eng::TriggerInfo&) { acted.push_back(150); });
    return true;
  }();
  (void)kRows;
  // The list outlives one run of the test, so a repeated run in the same process must begin empty.
  acted.clear();
  const std::string probe = "OrderProbe", other = "Nothing";
  EXPECT_TRUE(game::PlayerReactions::dispatch(game::TriggerPhase::Stay, *player, report(probe)));
  EXPECT_FALSE(game::PlayerReactions::dispatch(game::TriggerPhase::Stay, *player, report(other)));
  EXPECT_FALSE(game::PlayerReactions::dispatch(game::TriggerPhase::Enter, *player, report(probe)));
  EXPECT_EQ(acted, std::vector<int>{150});
  // The built-in rows keep the places they were given.
  const auto& stay = game::PlayerReactions::rows(game::TriggerPhase::Stay);
  EXPECT_TRUE(std::is_sorted(stay.begin(), stay.end(), [](const auto& a, const auto& b) { return a.order < b.order; }));
}

TEST_F(PlayerInteractions, StrikeActsOnTheFirstScanThatFindsSomething) {
  // A row of this test's own, just ahead of the game's breakables row.
  static int breakableStrikes = 0;
  static const bool kRow = [] {
    // One place ahead of the game's own row, this row finds the crate first, and since the strike
    // ends at the first find, the game's breakables row does not act.
    game::StrikeTargets::add(
        "test breakables", game::StrikeOrder::kBreakables - 1,
        [](const game::Player& p) { return p.ScanForBreakables(); },
        [](game::Player&, const std::vector<eng::Collider*>& found) {
          breakableStrikes += static_cast<int>(found.size());
        });
    return true;
  }();
  (void)kRow;
  const std::string crate = R"(, {"name": "Crate", "layer": 10, "position": [0, 0, 1],
      "components": [{"type": "BoxCollider", "isTrigger": true}]})";
  struct Case {
    const char* name;
    std::string objects;
    std::string row;
    // Read only in the case that contains a goblin; the 0 in the other cases is a filler.
    float goblinHealth;
    std::size_t treeStrikes, bushStrikes;
    int breakables;
  };
  const Case cases[] = {
      {"enemy and nodes", enemy(-1.f) + node("Tree", "Tree", 1.f) + crate, "enemies", 90.f, 0, 0, 0},
      {"two nodes", node("Tree", "Tree", 1.f) + node("Bush", "Tree", -1.f) + crate, "nodes", 0.f, 1, 1, 0},
      {"breakable only", crate, "test breakables", 0.f, 0, 0, 1},
      {"nothing", "", "", 0.f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    breakableStrikes = 0;
    // The mask 1024 is 1 << 10, the bit of the crate's layer 10. Without it the scan for
    // breakables would have no layer set by this scene.
    start({}, false, R"(, "maskBreakables": 1024)", c.objects);
    // Strike by hand, without the actions the stay reports would start.
    EXPECT_EQ(game::StrikeTargets::strike(*player), c.row);
    if (eng::GameObject* g = t->find("Goblin")) {
      EXPECT_FLOAT_EQ(g->getComponent<game::HealthSystem>()->currentHealth, c.goblinHealth);
    }
    if (auto* n = nodeAt(*t, "Tree")) {
      EXPECT_EQ(n->strikes.size(), c.treeStrikes);
    }
    if (auto* n = nodeAt(*t, "Bush")) {
      EXPECT_EQ(n->strikes.size(), c.bushStrikes);
    }
    EXPECT_EQ(breakableStrikes, c.breakables);
    TearDown();
  }
}

TEST_F(PlayerInteractions, OceanSoundVolumeSetsTheFlagAndTheAmbienceFollowsTheShoreDistance) {
  const std::string objects = R"(, {"name": "OceanSound", "tag": "OceanSoundTrigger", "position": [0, 0, 0],
      "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}]},
    {"name": "Shore", "children": [{"name": "P1", "position": [10, 0, 0]}, {"name": "P2", "position": [0, 0, 30]}]},
    {"name": "SeaAmbience", "components": [{"type": "AudioSource", "volume": 0}]})";
  start({}, false, R"(, "oceanLine": "/Shore", "oceanAudioSource": "/SeaAmbience")", objects);
  auto* source = t->find("SeaAmbience")->getComponent<eng::AudioSource>();
  t->step(1);
  EXPECT_TRUE(player->isInsideOceanTrigger);
  t->stepSeconds(2.5);
  // The nearest shore point counts: P1 is 10 away and P2 is 30.
  EXPECT_NEAR(source->volume, 0.5f, 1e-3f);  // 15 / 10 - 1

  // The box reaches 2 units from the origin, so z = 8 is outside. P1 is then about 12.8 away,
  // where the same formula would still give about 0.17, so the silence checked below comes from
  // leaving the volume.
  teleport({0.f, 0.f, 8.f});
  t->step(1);
  EXPECT_FALSE(player->isInsideOceanTrigger);
  t->stepSeconds(2.5);
  EXPECT_NEAR(source->volume, 0.f, 1e-4f);
}

}  // namespace
