// The bundled world's merged props: the goblin camp's tents, fire pit, totem
// and fence, and the dungeon's braziers, each become one mesh at load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "core/pause_menu.h"
#include "engine/animator.h"
#include "engine/mesh_combiner.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/rig.h"
#include "engine/ui.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "player/enemy.h"
#include "player/player.h"
#include "testing/island.h"

namespace {

class BundledProps : public isletest::IslandTest {};

TEST_F(BundledProps, TheGoblinCampAndTheBraziersAreMergedIntoOneMeshEach) {
  ASSERT_NO_FATAL_FAILURE(open());
  struct Case {
    const char* group;
    int models;
  };
  for (const Case& c : {Case{"GoblinCampProps", 5}, Case{"Braziers", 4}}) {
    SCOPED_TRACE(c.group);
    eng::GameObject* group = t.world().findIncludingInactive(c.group);
    ASSERT_NE(group, nullptr);
    // The dungeon may still be switched off: its props merge as it opens.
    for (eng::GameObject* o = group; o; o = o->parent()) o->setActive(true);
    t.step(1);
    auto* mesh = group->getComponent<eng::CombinedMesh>();
    ASSERT_NE(mesh, nullptr);
    std::size_t shapes = 0;
    int off = 0;
    for (eng::GameObject* child : group->children()) {
      auto* m = child->getComponent<eng::Model>();
      ASSERT_NE(m, nullptr) << child->name;
      shapes += m->shapes().size();
      if (!m->enabled()) ++off;
    }
    EXPECT_EQ(off, c.models) << "every prop's own model stops drawing";
    EXPECT_EQ(mesh->partCount(), shapes);
    EXPECT_EQ(mesh->shadows().size(), static_cast<std::size_t>(c.models));
    EXPECT_FALSE(eng::modelBoundsInChildren(*group).empty) << "the merged props still have bounds";
  }
  // The braziers' lights are children of the merged objects and still shine.
  EXPECT_TRUE(t.world().findIncludingInactive("Brazier1")->activeSelf());
}

TEST_F(BundledProps, UnderASimulatedNotchTheCornerControlsMoveInsideAndStillWork) {
  ASSERT_NO_FATAL_FAILURE(open());
  // Two in the top-right corner, the backpack in the top-left one.
  const char* controls[] = {"/PauseCanvas/SafeArea/PauseButton", "/HudCanvas/SafeArea/QuestButton",
                            "/BackpackCanvas/SafeArea/Backpack"};
  // The backpack shows once it holds something.
  bag->addInventory(eng::Resources::load<game::InventoryItem>("Items/Wood"), 3);
  t.step(1);
  std::vector<eng::Rect> before;
  for (const char* path : controls) {
    eng::GameObject* o = t.find(path);
    ASSERT_NE(o, nullptr) << path;
    before.push_back(o->getComponent<eng::RectTransform>()->screenRect());
  }
  eng::ui::setSafeInsets(t.world(), {150.f, 0.f, 40.f, 40.f});
  t.stepSeconds(5.0);  // past the opening fade, which takes no taps
  const eng::Rect safe = eng::ui::safeArea(t.world());
  for (std::size_t i = 0; i < std::size(controls); ++i) {
    SCOPED_TRACE(controls[i]);
    const eng::Rect after = t.find(controls[i])->getComponent<eng::RectTransform>()->screenRect();
    EXPECT_FLOAT_EQ(after.max.y, before[i].max.y - 150.f);
    EXPECT_LE(after.max.y, safe.max.y);
    // Each keeps clear of the side it is anchored to.
    if (i < 2)
      EXPECT_LE(after.max.x, safe.max.x);
    else
      EXPECT_GE(after.min.x, safe.min.x);
  }
  // A tap on the pause button, where it now is, opens the pause menu.
  const eng::Rect pause = t.find(controls[0])->getComponent<eng::RectTransform>()->screenRect();
  ASSERT_TRUE(eng::ui::click(t.world(), pause.center()));
  auto* menu = t.find("/PauseCanvas")->getComponent<game::PauseMenu>();
  EXPECT_TRUE(menu->isOpen());
  menu->Close();
}

// What the player's hand holds follows what it does: the pickaxe at a rock,
// the axe at a tree, the sword against a goblin; each shows only its own
// shapes and stays in hand after the swing.
TEST_F(BundledProps, ThePlayersHandHoldsThePickaxeAtARockTheAxeAtATreeAndTheSwordInAFight) {
  ASSERT_NO_FATAL_FAILURE(open());
  auto* body = t.find("/Player/Body")->getComponent<eng::Model>();
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->gameObject().getComponent<eng::Rig>(), nullptr);
  auto* animator = player->gameObject().getComponent<eng::Animator>();
  ASSERT_NE(animator, nullptr);
  // The shapes drawn now that belong to one variant or another.
  auto drawnVariants = [&] {
    std::set<std::string> out;
    for (const eng::ModelPrimitive& p : body->shapes())
      if (!p.variant.empty() && body->shows(p)) out.insert(p.variant);
    return out;
  };
  EXPECT_EQ(drawnVariants(), std::set<std::string>{"axe"}) << "a new game starts with the axe in hand";
  t.stepSeconds(4.5);  // past the get-up
  player->OnPickUpPickaxe();

  struct Case {
    const char* target;
    glm::vec3 offset;
    const char* clip;
    const char* variant;
  };
  for (const Case& c :
       {Case{"BeachRock", {1.3f, 0.f, 0.f}, "Mine", "pickaxe"}, Case{"BeachTree1", {1.3f, 0.f, 0.f}, "Chop", "axe"}}) {
    SCOPED_TRACE(c.target);
    eng::GameObject* target = t.find(c.target);
    ASSERT_NE(target, nullptr);
    moveTo(target->transform().position() + c.offset);
    bool swung = false;
    for (int i = 0; i < 600 && !swung; ++i) {
      t.step(1);
      swung = animator->currentClip(1) == c.clip;
    }
    ASSERT_TRUE(swung) << "no " << c.clip << " at " << c.target;
    t.step(1);
    EXPECT_EQ(drawnVariants(), std::set<std::string>{c.variant});
  }

  // Into the goblin camp: the player's own swings answer the goblins.
  auto enemies = t.world().findObjectsOfType<game::Enemy>();
  ASSERT_FALSE(enemies.empty());
  moveTo(enemies.front()->transform().position() + glm::vec3(0.f, 0.f, 1.5f));
  bool fought = false;
  for (int i = 0; i < 900 && !fought; ++i) {
    t.step(1);
    fought = animator->currentClip(1) == "Attack";
  }
  ASSERT_TRUE(fought);
  t.step(1);
  EXPECT_EQ(drawnVariants(), std::set<std::string>{"sword"});
  moveTo(glm::vec3(-25.f, 2.6f, 0.f));  // away again
  t.stepSeconds(2.0);
  EXPECT_EQ(drawnVariants(), std::set<std::string>{"sword"}) << "kept in hand after the fight";
}

// The enemies are rigs: walking swings their legs in opposite phase and an
// attack brings the weapon arm down; the skeleton's skull nods.
TEST_F(BundledProps, TheGoblinAndTheSkeletonWalkOnSwingingLegsAndStrikeWithTheirWeaponArm) {
  ASSERT_NO_FATAL_FAILURE(open());
  for (const char* name : {"Enemies/Goblin", "Enemies/Skeleton"}) {
    SCOPED_TRACE(name);
    const eng::Template* tmpl = eng::Resources::loadTemplate(name);
    ASSERT_NE(tmpl, nullptr);
    eng::GameObject* enemy = t.world().instantiate(*tmpl, glm::vec3(-40.f, 30.f, -40.f), glm::quat(1.f, 0.f, 0.f, 0.f));
    ASSERT_NE(enemy, nullptr);
    // Only its look is wanted here: no chasing, falling or dying.
    if (auto* e = enemy->getComponent<game::Enemy>()) e->setEnabled(false);
    if (auto* rb = enemy->getComponentInChildren<eng::Rigidbody>()) rb->setEnabled(false);
    auto* animator = enemy->getComponent<eng::Animator>();
    auto* rig = enemy->findChild("Body")->getComponent<eng::Rig>();
    ASSERT_TRUE(animator && rig);
    animator->SetFloat("Speed", 1.f);
    float widest = 0.f;
    for (int i = 0; i < 60; ++i) {
      t.step(1);
      widest = std::max(widest, std::abs(rig->partSwing("legL")));
      EXPECT_NEAR(rig->partSwing("legL"), -rig->partSwing("legR"), 0.01f);
    }
    EXPECT_GT(widest, 20.f);
    animator->SetFloat("Speed", 0.f);
    animator->SetTrigger("Attack");
    float lowest = 0.f;
    for (int i = 0; i < 60; ++i) {
      t.step(1);
      lowest = std::min(lowest, rig->partSwing("tool"));
    }
    EXPECT_LT(lowest, -120.f) << "the weapon arm winds up overhead";
    t.world().destroyImmediate(enemy);
  }
}

}  // namespace
