// One pause for the Escape key and the on-screen button, and the window's
// lifecycle reaching the game: minimised is a paused application, behind
// another window an unfocused one, and game time stands still in both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include "ads/fps_telemetry.h"
#include "core/pause_menu.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "render/front_end.h"
#include "testing/harness.h"
#include "window_test_support.h"

namespace {

// A pause button with its panel, and the frame-rate tracker, which listens
// to pause and focus.
constexpr const char* kPauseScene = R"({"objects": [
  {"name": "Telemetry", "components": [{"type": "FPSEventTracker"}]},
  {"name": "Ui", "components": [{"type": "Canvas"},
    {"type": "PauseMenu", "pauseButton": "/Ui/Pause", "panel": "/Ui/Panel", "resumeButton": "/Ui/Panel/Resume"}], "children": [
    {"name": "Pause", "components": [{"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
      "anchoredPosition": [-30, -36], "sizeDelta": [136, 136]}, {"type": "Image"}, {"type": "Button"}]},
    {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]}], "children": [
      {"name": "Resume", "components": [{"type": "RectTransform", "sizeDelta": [520, 160]}, {"type": "Image"}, {"type": "Button"}]}]}]}]})";

void pushKey(SDL_Keycode sym, SDL_Scancode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = code;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
}

struct WindowPause : ::testing::Test {
  isletest::TestWorld t;
  std::unique_ptr<render::FrontEnd> fe;

  bool open() {
    rendertest::chooseDrivers();
    t.load(kPauseScene);
    fe = std::make_unique<render::FrontEnd>(rendertest::hiddenWindow(108, 234));
    if (!fe->open(t.world())) return false;
    t.step(1);
    t.world().time().timeScale = 0.5f;
    return true;
  }
  void poll() { ASSERT_TRUE(fe->pollEvents(t.world())); }
  game::PauseMenu* menu() { return t.find("/Ui")->getComponent<game::PauseMenu>(); }
  game::FPSEventTracker* tracker() { return t.find("/Telemetry")->getComponent<game::FPSEventTracker>(); }
};

TEST_F(WindowPause, EscapeOpensAndClosesTheScenesOwnPauseMenu) {
  if (!open()) SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here");
  pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  poll();
  EXPECT_TRUE(menu()->isOpen());
  EXPECT_TRUE(t.find("/Ui/Panel") != nullptr);
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.f);
  EXPECT_FALSE(fe->paused()) << "no second pause of the window's own";
  EXPECT_FALSE(tracker()->_paused) << "a game pause is not an application pause";

  // The menu's buttons still take presses: Resume closes the pause Escape opened.
  ASSERT_TRUE(eng::ui::click(t.world(), eng::ui::screenSize(t.world()) * 0.5f));
  EXPECT_FALSE(menu()->isOpen());
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.5f);

  // And Escape closes the pause the on-screen button opened.
  menu()->Open();
  pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  poll();
  EXPECT_FALSE(menu()->isOpen());
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.5f);

  // A scene without a menu: Escape pauses in the window.
  t.world().destroyImmediate(t.find("/Ui"));
  pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  poll();
  EXPECT_TRUE(fe->paused());
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.f);
  EXPECT_TRUE(tracker()->_paused);
}

TEST_F(WindowPause, MinimisedAndUnfocusedWindowsHoldGameTime) {
  if (!open()) SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here");
  rendertest::pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  poll();
  EXPECT_TRUE(fe->halted());
  EXPECT_TRUE(tracker()->_paused);
  const double before = t.world().time().time;
  t.step(50);
  EXPECT_DOUBLE_EQ(t.world().time().time, before) << "scaled time, which ad pacing counts, stands still";
  rendertest::pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  poll();
  EXPECT_FALSE(fe->halted());
  EXPECT_FALSE(tracker()->_paused);
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.5f);

  // Behind another window, with the game's menu open meanwhile: each
  // pause gives back the time scale it found.
  menu()->Open();
  rendertest::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  poll();
  EXPECT_TRUE(fe->halted());
  EXPECT_TRUE(tracker()->_paused);
  rendertest::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  poll();
  EXPECT_FALSE(tracker()->_paused);
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.f) << "the menu is still open";
  menu()->Close();
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.5f);

  // Escape-paused and then minimised: restoring does not resume the game.
  t.world().destroyImmediate(t.find("/Ui"));
  fe->setPaused(t.world(), true);
  rendertest::pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  rendertest::pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  poll();
  EXPECT_TRUE(fe->paused());
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.f);
  fe->setPaused(t.world(), false);
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.5f);
}

}  // namespace
