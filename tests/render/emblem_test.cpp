// Which interface images get the emblem standing in for a named sprite's
// picture, for screen and world-space canvases (no window needed).
#include <gtest/gtest.h>

#include <string>

#include "engine/ui.h"
#include "render/emblem.h"
#include "testing/harness.h"

namespace {

// A follow camera looking down at 60 degrees on a world-space canvas that
// stands upright, so its square icon projects to a flat box; a screen
// canvas beside it with an icon, a wide panel and a picture-less image.
const char* kEmblemScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 12, 7], "rotation": [60, 180, 0],
   "components": [{"type": "Camera"}]},
  {"name": "Popup", "position": [0, 1, 0], "rotation": [0, 180, 0], "components": [
    {"type": "Canvas", "renderMode": "WorldSpace", "size": [220, 100], "worldScale": 0.01}], "children": [
    {"name": "Icon", "components": [
      {"type": "RectTransform", "anchoredPosition": [-50, 0], "sizeDelta": [90, 90]},
      {"type": "Image", "sprite": "icons/Wood"}]},
    {"name": "Blank", "components": [
      {"type": "RectTransform", "anchoredPosition": [50, 0], "sizeDelta": [90, 90]},
      {"type": "Image"}]}]},
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "HudIcon", "components": [
      {"type": "RectTransform", "anchoredPosition": [-300, 0], "sizeDelta": [100, 100]},
      {"type": "Image", "sprite": "icons/Stone"}]},
    {"name": "Panel", "components": [
      {"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [700, 160]},
      {"type": "Image", "sprite": "ui/panel"}]},
    {"name": "HalfFilled", "components": [
      {"type": "RectTransform", "anchoredPosition": [300, 0], "sizeDelta": [100, 100]},
      {"type": "Image", "sprite": "icons/Fish", "fillAmount": 0.5}]}]}]})";

TEST(Emblem, FollowsTheElementsOwnShapeNotItsProjection) {
  isletest::TestWorld t;
  ASSERT_TRUE(t.loadScene(kEmblemScene)) << ::testing::PrintToString(t.logTexts());
  const glm::vec2 screen{540.f, 1170.f};
  struct Case {
    const char* name;
    bool emblem;
  };
  const Case cases[] = {
      {"Icon", true},                           // square by its own size, flattened on screen
      {"Blank", false},                         // no sprite: its colour only
      {"HudIcon", true},     {"Panel", false},  // a wide background stays plain
      {"HalfFilled", false},                    // a partial fill shows the bar, not an emblem
  };
  const std::vector<eng::ui::DrawItem> items = eng::ui::collectDrawItems(t.world(), screen);
  for (const Case& c : cases) {
    const eng::ui::DrawItem* found = nullptr;
    for (const eng::ui::DrawItem& d : items)
      if (d.kind == eng::DrawKind::Image && d.object.get() && d.object.get()->name == c.name) found = &d;
    ASSERT_NE(found, nullptr) << c.name;
    if (std::string(c.name) == "Icon") {
      // The fixture only shows the fault when the projection is flat.
      ASSERT_GT(found->rect.width() / found->rect.height(), 1.45f);
    }
    EXPECT_EQ(render::drawsEmblem(*found, screen), c.emblem) << c.name;
  }
}

}  // namespace
