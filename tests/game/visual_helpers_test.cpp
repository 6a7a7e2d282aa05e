// The visual helpers on small scenes: off-screen culling of renderers, the
// flickering light's steps, and the name and offset helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/mesh_combiner.h"
#include "engine/model.h"
#include "engine/ui.h"
#include "testing/harness.h"
#include "visuals/canvas_helper.h"
#include "visuals/visual_helpers.h"

namespace {

// At x = -2000 the lantern is beyond the 1500 pixel side margin, and at -1000 it is still off the
// screen but inside the margin, so it is drawn again.
TEST(HideOffScreen, ARendererFarLeftOfTheScreenGoesOffAndComesBackWhenNearer) {
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Lantern", "components": [{"type": "Model", "primitives": [{"shape": "box"}]}, {"type": "HideOffScreen"}]}]})");
  eng::Camera* cam = t.find("/Camera")->getComponent<eng::Camera>();
  eng::GameObject* lantern = t.find("/Lantern");
  eng::Model* model = lantern->getComponent<eng::Model>();
  // Placing the lantern through the camera fixes its screen position directly: half way up a 2340
  // pixel screen, at depth 20. The 1.1 seconds that follow give the component time to make its
  // check.
  lantern->transform().setPosition(cam->screenToWorldPoint({-2000.f, 1170.f, 20.f}));
  t.stepSeconds(1.1);
  EXPECT_FALSE(model->enabled());
  lantern->transform().setPosition(cam->screenToWorldPoint({-1000.f, 1170.f, 20.f}));
  t.stepSeconds(1.1);
  EXPECT_TRUE(model->enabled());
}

// The margins differ by side. Left and right reach 1500 pixels out, with -1500 still visible and
// -1501 not; 501 above the top is already too far, while below the screen the limit lies near
// 2500.
TEST(HideOffScreen, TheMarginsAroundTheScreen) {
  const glm::vec2 screen{1080.f, 2340.f};
  using game::HideOffScreen;
  EXPECT_FALSE(HideOffScreen::visibleAt({-1501.f, 100.f}, screen, true));
  EXPECT_TRUE(HideOffScreen::visibleAt({-1500.f, 100.f}, screen, true));
  EXPECT_FALSE(HideOffScreen::visibleAt({100.f, 2340.f + 501.f}, screen, true));
  EXPECT_FALSE(HideOffScreen::visibleAt({100.f, -2501.f}, screen, true));
  EXPECT_TRUE(HideOffScreen::visibleAt({1080.f + 1500.f, 100.f}, screen, false));
  // With the last argument false, -2500 is already hidden.
  EXPECT_FALSE(HideOffScreen::visibleAt({100.f, -2500.f}, screen, false));
}

// Both ends of the delay range are 0.1, which makes the random delay fixed: one second holds about
// ten steps, and asking for nine leaves room for frame rounding.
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
  // Read after switching off, so the one step allowed below is the one still waiting on its delay.
  const int before = flicker->steps();
  t.stepSeconds(1.0);
  EXPECT_LE(flicker->steps(), before + 1) << "the step under way ends; no further one starts";
  torch->setActive(true);
  // The count carries on across the restart, so the new steps are measured from here and not from
  // zero.
  const int restarted = flicker->steps();
  t.stepSeconds(1.0);
  EXPECT_GE(flicker->steps(), restarted + 9);
}

// The second object has no number in its name and must keep that name unchanged.
TEST(HexaItem, ACopysNumberIsCutFromItsName) {
  isletest::TestWorld t;
  // The raw string needs the json delimiter because the name "Hexa (3)" contains a closing bracket
  // followed by a quote, which would end a plain raw string.
  t.load(R"json({"objects": [{"name": "Hexa (3)", "components": [{"type": "HexaItem"}]},
                             {"name": "Plain", "components": [{"type": "HexaItem"}]}]})json");
  t.step(1);
  EXPECT_NE(t.find("Hexa"), nullptr);
  EXPECT_NE(t.find("Plain"), nullptr);
}

// Three containers cover the three outcomes: Tiles is merged, Bare asks for merging but has no
// model beneath it, and Off has models but does not ask.
TEST(HexaContainer, MergesItsTilesWithTheFirstMaterialAndLogsTheCount) {
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Tiles", "position": [4, 0, 0], "components": [{"type": "HexaContainer", "combine": true}], "children": [
      {"name": "A", "components": [{"type": "Model", "material": {"texture": "checker"}, "primitives": [{"shape": "cylinder"}]}]},
      {"name": "B", "position": [1, 0, 0], "components": [{"type": "Model", "primitives": [{"shape": "cylinder"}]}]}]},
    {"name": "Bare", "components": [{"type": "HexaContainer", "combine": true}], "children": [{"name": "Empty"}]},
    {"name": "Off", "components": [{"type": "HexaContainer"}], "children": [
      {"name": "C", "components": [{"type": "Model", "primitives": [{"shape": "box"}]}]}]}]})");
  t.step(1);
  auto* mesh = t.find("/Tiles")->getComponent<eng::CombinedMesh>();
  ASSERT_NE(mesh, nullptr);
  // The two tiles have different materials, yet a single part comes out, carrying the material of
  // A, the first child.
  ASSERT_EQ(mesh->subMeshes().size(), 1u);
  EXPECT_EQ(mesh->subMeshes()[0].material.texture, "checker");
  EXPECT_EQ(mesh->partCount(), 2u);
  // The sources stop drawing once merged, or each tile would appear twice. Their objects stay
  // active, which is why find() still reaches them.
  EXPECT_FALSE(t.find("/Tiles/A")->getComponent<eng::Model>()->enabled());
  EXPECT_FALSE(t.find("/Tiles/B")->getComponent<eng::Model>()->enabled());
  EXPECT_THAT(t.logTexts(), ::testing::Contains("2 objects combined"));
  // This message comes from Bare, whose only child has no model; the lack of meshes is logged and
  // the scene carries on.
  EXPECT_THAT(t.logTexts(), ::testing::Contains("Readable meshes not found!"));
  EXPECT_EQ(t.find("/Off")->getComponent<eng::CombinedMesh>(), nullptr) << "combine not set";
  EXPECT_TRUE(t.find("/Off/C")->getComponent<eng::Model>()->enabled());
}

// The settings differ from the tile container's in both respects: materials are kept apart, and
// the children are switched off as objects while their renderers are left alone.
TEST(CombineChildrenMeshes, HandsItsSettingsToTheEnginesCombiner) {
  isletest::TestWorld t;
  t.load(
      R"({"objects": [{"name": "Props", "components": [{"type": "CombineChildrenMeshes", "createMultiMaterialMesh": true,
      "deactivateCombinedChildren": true, "deactivateCombinedChildrenMeshRenderers": false}], "children": [
    {"name": "Barrel", "components": [{"type": "Model", "material": {"texture": "planks"}, "primitives": [{"shape": "cylinder"}]}]},
    {"name": "Crate", "components": [{"type": "Model", "primitives": [{"shape": "box"}]}]}]}]})");
  t.step(1);
  // The scene authors only the helper, so the engine's combiner found here was added by it during
  // the first frame.
  auto* combiner = t.find("/Props")->getComponent<eng::MeshCombiner>();
  ASSERT_NE(combiner, nullptr);
  EXPECT_TRUE(combiner->combined());
  auto* mesh = t.find("/Props")->getComponent<eng::CombinedMesh>();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->subMeshes().size(), 2u) << "one per material";
  EXPECT_EQ(t.find("/Props/Barrel"), nullptr) << "merged objects are switched off";
  // The crate is now inactive and find() would miss it. enabled() reports the component's own
  // flag, which stays true under an inactive object.
  EXPECT_TRUE(t.world().findIncludingInactive("Crate")->getComponent<eng::Model>()->enabled())
      << "their renderers were left on";
}

TEST(CanvasHelper, FitsItsSafeAreaChildToTheNotchAndRefitsWhenTheScreenChanges) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Hud", "components": [{"type": "Canvas"}, {"type": "CanvasHelper"}], "children": [
    {"name": "Dim", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}]},
    {"name": "SafeArea", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
     "children": [{"name": "Pause", "components": [{"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1],
       "pivot": [1, 1], "anchoredPosition": [-30, -36], "sizeDelta": [136, 136]}]}]}]}]})");
  auto* helper = t.find("/Hud")->getComponent<game::CanvasHelper>();
  // Looks the rectangle up afresh on each call, so every check sees the layout after the latest
  // step.
  auto rectOf = [&](const char* path) { return t.find(path)->getComponent<eng::RectTransform>()->screenRect(); };
  int changes = 0;
  helper->OnResolutionOrOrientationChanged.addListener([&] { ++changes; });
  t.step(1);
  EXPECT_FLOAT_EQ(rectOf("/Hud/SafeArea/Pause").max.y, 2340.f - 36.f) << "no notch: where it was authored";
  // The first fit raises no event; only a later change of the screen or its insets counts.
  EXPECT_EQ(changes, 0);

  // A 120 px notch on top and a 60 px home bar: the button moves down by
  // the notch, the dimming backdrop still covers the whole screen.
  eng::ui::setSafeInsets(t.world(), {120.f, 60.f, 0.f, 24.f});
  t.step(1);
  EXPECT_EQ(changes, 1);
  const eng::Rect pause = rectOf("/Hud/SafeArea/Pause");
  // The button's pivot and anchors are its top right corner, so inset and offset simply add up:
  // 2340 - 120 - 36 = 2184 here, and 1080 - 24 - 30 = 1026 across.
  EXPECT_FLOAT_EQ(pause.max.y, 2340.f - 120.f - 36.f);
  EXPECT_FLOAT_EQ(pause.max.x, 1080.f - 24.f - 30.f);
  const eng::Rect safe = rectOf("/Hud/SafeArea");
  EXPECT_FLOAT_EQ(safe.min.y, 60.f);
  EXPECT_FLOAT_EQ(safe.max.y, 2340.f - 120.f);
  // Dim sits beside SafeArea and not inside it, so the insets do not touch it.
  EXPECT_EQ(rectOf("/Hud/Dim"), (eng::Rect{{0.f, 0.f}, {1080.f, 2340.f}}));

  // Turned to landscape: refitted to the new screen at once.
  eng::ui::setScreenSize(t.world(), {2340.f, 1080.f});
  t.step(1);
  EXPECT_EQ(helper->lastOrientation, game::CanvasHelper::Orientation::Landscape);
  // Size and orientation changed together but raise one event, not two.
  EXPECT_EQ(changes, 2);
  // Offsets are canvas units, which a wider screen scales up.
  const float scale = t.find("/Hud")->getComponent<eng::Canvas>()->scaleFactor();
  // The insets stay in pixels and are not scaled; only the authored 36 is. In portrait the factor
  // was 1, which is why the earlier checks could leave it out.
  EXPECT_FLOAT_EQ(rectOf("/Hud/SafeArea/Pause").max.y, 1080.f - 120.f - 36.f * scale);
  EXPECT_FLOAT_EQ(rectOf("/Hud/SafeArea").max.x, 2340.f - 24.f);
}

}  // namespace
