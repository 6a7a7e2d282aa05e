// The bundled world's merged props: the goblin camp's tents, fire pit, totem
// and fence, and the dungeon's braziers, each become one mesh at load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/pause_menu.h"
#include "engine/mesh_combiner.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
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

}  // namespace
