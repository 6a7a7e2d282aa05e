// The island's guidance in the window: the mission banner at the top with
// the 3D arrow in the world, and the quest board drawn over the paused
// island. With ISLE_TEST_SHOTS set, the frames are written there as PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/object.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "progress/mission_system.h"
#include "progress/mission_system_ui.h"
#include "progress/quests_canvas.h"
#include "progress/quests_controller.h"
#include "render/front_end.h"
#include "testing/harness.h"
#include "window_test_support.h"

namespace {

void run(render::FrontEnd& fe, isletest::TestWorld& t, int frames) {
  for (int i = 0; i < frames; ++i) {
    ASSERT_TRUE(fe.pollEvents(t.world()));
    t.step(1);
    fe.present(t.world());
  }
}

// The share of pixels in the rectangle (fractions of the frame, y down)
// that are close to the colour.
double share(const std::vector<std::uint8_t>& px, int w, int h, float x0, float y0, float x1, float y1, int r, int g,
             int b) {
  int hit = 0, all = 0;
  for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
    for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
      ++all;
      if (std::abs(px[i] - r) + std::abs(px[i + 1] - g) + std::abs(px[i + 2] - b) < 60) ++hit;
    }
  return all ? static_cast<double>(hit) / all : 0.0;
}

void save(render::FrontEnd& fe, const char* name) {
  if (const char* dir = std::getenv("ISLE_TEST_SHOTS")) fe.saveScreenshot((std::filesystem::path(dir) / name).string());
}

TEST(GuidanceWindow, TheBannerAndArrowLeadAndTheQuestBoardOpensOverThePausedIsland) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.prefs().setInt("vorn-prepopup-accepted", 1);
  // The beach missions are done: the walk up to the village is next.
  for (const char* done : {"Mission_GatherWood", "Mission_BeachCrate", "Mission_QuestBoard"}) t.prefs().setInt(done, 1);
  ASSERT_TRUE(t.world().loadScene(eng::Resources::contentDir() + "/scenes/island.json"))
      << ::testing::PrintToString(t.logTexts());

  render::FrontEndOptions o = rendertest::hiddenWindow(540, 1170);
  o.hidden = !std::getenv("DISPLAY");
  render::FrontEnd fe(o);
  if (!fe.open(t.world()))
    SKIP_WITHOUT_WINDOW("no display and no off-screen GL 3.3 here: " << ::testing::PrintToString(t.logTexts()));

  run(fe, t, 500);  // the get-up, the first title and its glide to the top
  auto* ui = dynamic_cast<game::MissionSystemUI*>(game::Missions::instanceUI());
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->shownTitle(), "Walk up to the village");
  fe.captureNextFrame();
  run(fe, t, 1);
  int w = 0, h = 0;
  std::vector<std::uint8_t> banner = fe.readPixels(w, h);
  save(fe, "guidance_mission_banner.png");
  ASSERT_GT(w, 0);
  // The banner's dark panel across the top; the arrow grown to full size.
  EXPECT_GT(share(banner, w, h, 0.15f, 0.015f, 0.7f, 0.055f, 0x2e, 0x38, 0x45), 0.3);
  EXPECT_GT(t.world().find("/Guidance/MissionArrow")->transform().localScale.x, 0.9f);

  eng::GameObject* button = t.world().find("/HudCanvas/SafeArea/QuestButton");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(eng::ui::click(t.world(), button->getComponent<eng::RectTransform>()->screenRect().center()));
  EXPECT_EQ(eng::Time::timeScale(), 0.f);
  run(fe, t, 40);
  fe.captureNextFrame();
  run(fe, t, 1);
  std::vector<std::uint8_t> board = fe.readPixels(w, h);
  save(fe, "guidance_quest_board.png");
  // The board's light panel fills the middle of the screen.
  EXPECT_GT(share(board, w, h, 0.1f, 0.25f, 0.9f, 0.3f, 0xf4, 0xec, 0xd8) +
                share(board, w, h, 0.1f, 0.25f, 0.9f, 0.3f, 0xe3, 0xd6, 0xb8),
            0.3);
  ASSERT_NE(game::QuestsCanvas::current(), nullptr);
  EXPECT_FALSE(game::QuestsCanvas::current()->rows().empty());
  eng::Time::setTimeScale(1.f);
}

// A returning player on the beach whose next target lies far up on the
// plateau: the arrow cannot show it, so the pointer at the screen's edge does.
TEST(GuidanceWindow, ATargetOffScreenIsShownByThePointerAtTheScreensEdge) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.prefs().setInt("vorn-prepopup-accepted", 1);
  {
    isletest::TestWorld first;  // the ids of the missions before the pickaxe, read from the scene
    ASSERT_TRUE(first.world().loadScene(eng::Resources::contentDir() + "/scenes/island.json"));
    first.step(2);
    for (const game::MissionObjective& o : game::Missions::instance()->objectives) {
      if (o.uniqueId == "Mission_Pickaxe") break;
      t.prefs().setInt(o.uniqueId, 1);
    }
  }
  ASSERT_TRUE(t.world().loadScene(eng::Resources::contentDir() + "/scenes/island.json"))
      << ::testing::PrintToString(t.logTexts());
  render::FrontEndOptions o = rendertest::hiddenWindow(540, 1170);
  o.hidden = !std::getenv("DISPLAY");
  render::FrontEnd fe(o);
  if (!fe.open(t.world()))
    SKIP_WITHOUT_WINDOW("no display and no off-screen GL 3.3 here: " << ::testing::PrintToString(t.logTexts()));

  run(fe, t, 500);
  auto* ui = dynamic_cast<game::MissionSystemUI*>(game::Missions::instanceUI());
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->shownTitle(), "Find the pickaxe");
  ASSERT_TRUE(ui->edgePointerShown());
  fe.captureNextFrame();
  run(fe, t, 1);
  int w = 0, h = 0;
  std::vector<std::uint8_t> px = fe.readPixels(w, h);
  save(fe, "guidance_edge_pointer.png");
  ASSERT_GT(w, 0);
  // The pointer's yellow where it stands on the screen (y up there, y down here).
  const glm::vec2 at = ui->edgePointer->screenRect().center();
  const float x = at.x / static_cast<float>(w), y = 1.f - at.y / static_cast<float>(h);
  EXPECT_GT(share(px, w, h, x - 0.03f, y - 0.03f, x + 0.03f, y + 0.03f, 0xff, 0xcf, 0x3a), 0.1)
      << "pointer at " << at.x << ", " << at.y;
  // It stays clear of the banner it would otherwise cover.
  ASSERT_NE(ui->bgrMask.get(), nullptr);
  EXPECT_LE(ui->edgePointer->screenRect().max.y, ui->bgrMask->screenRect().min.y);
}

}  // namespace
