// The visual helpers on small scenes: off-screen culling of renderers, the
// flickering light's steps, and the name and offset helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/model.h"
#include "testing/harness.h"
#include "visuals/visual_helpers.h"

namespace {

TEST(HideOffScreen, ARendererFarLeftOfTheScreenGoesOffAndComesBackWhenNearer) {
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Lantern", "components": [{"type": "Model", "primitives": [{"shape": "box"}]}, {"type": "HideOffScreen"}]}]})");
  eng::Camera* cam = t.find("/Camera")->getComponent<eng::Camera>();
  eng::GameObject* lantern = t.find("/Lantern");
  eng::Model* model = lantern->getComponent<eng::Model>();
  lantern->transform().setPosition(cam->screenToWorldPoint({-2000.f, 1170.f, 20.f}));
  t.stepSeconds(1.1);
  EXPECT_FALSE(model->enabled());
  lantern->transform().setPosition(cam->screenToWorldPoint({-1000.f, 1170.f, 20.f}));
  t.stepSeconds(1.1);
  EXPECT_TRUE(model->enabled());
}

TEST(HideOffScreen, TheMarginsAroundTheScreen) {
  const glm::vec2 screen{1080.f, 2340.f};
  using game::HideOffScreen;
  EXPECT_FALSE(HideOffScreen::visibleAt({-1501.f, 100.f}, screen, true));
  EXPECT_TRUE(HideOffScreen::visibleAt({-1500.f, 100.f}, screen, true));
  EXPECT_FALSE(HideOffScreen::visibleAt({100.f, 2340.f + 501.f}, screen, true));
  EXPECT_FALSE(HideOffScreen::visibleAt({100.f, -2501.f}, screen, true));
  EXPECT_TRUE(HideOffScreen::visibleAt({1080.f + 1500.f, 100.f}, screen, false));
  EXPECT_FALSE(HideOffScreen::visibleAt({100.f, -2500.f}, screen, false));
}

TEST(FlickeringLight, StopsAfterItsStepWhenSwitchedOffAndStartsAgainWhenOn) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Torch", "components": [
    {"type": "Light", "lightType": 1, "intensity": 1},
    {"type": "FlickeringLight", "intensityRange_x": 0.5, "intensityRange_y": 1.5, "flickerDelayRange_x": 0.1, "flickerDelayRange_y": 0.1}]}]})");
  eng::GameObject* torch = t.find("/Torch");
  auto* flicker = torch->getComponent<game::FlickeringLight>();
  eng::Light* light = torch->getComponent<eng::Light>();
  t.stepSeconds(1.0);
  EXPECT_GE(flicker->steps(), 9);
  EXPECT_GE(light->intensity, 0.5f);
  EXPECT_LE(light->intensity, 1.5f);
  torch->setActive(false);
  const int before = flicker->steps();
  t.stepSeconds(1.0);
  EXPECT_LE(flicker->steps(), before + 1) << "the step under way ends; no further one starts";
  torch->setActive(true);
  const int restarted = flicker->steps();
  t.stepSeconds(1.0);
  EXPECT_GE(flicker->steps(), restarted + 9);
}

TEST(HexaItem, ACopysNumberIsCutFromItsName) {
  isletest::TestWorld t;
  t.load(R"json({"objects": [{"name": "Hexa (3)", "components": [{"type": "HexaItem"}]},
                             {"name": "Plain", "components": [{"type": "HexaItem"}]}]})json");
  t.step(1);
  EXPECT_NE(t.find("Hexa"), nullptr);
  EXPECT_NE(t.find("Plain"), nullptr);
}

}  // namespace
