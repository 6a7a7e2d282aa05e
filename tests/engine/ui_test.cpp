// Interface widgets: rectangles on canvases, screen scaling, layout groups,
// pointer hits, button presses and the draw list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/camera.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "recorder.h"
#include "testing/harness.h"

using enginetest::Recorder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using eng::GameObject;
using eng::Rect;
using eng::RectTransform;

// Tolerance for positions and sizes. Expected values are written to three decimals, so a third
// such as 156.6667 given as 156.667 differs by about 0.0003 and still passes.
constexpr float kEps = 1e-3f;

std::string show(const Rect& r) {
  std::ostringstream s;
  s << "(" << r.min.x << ", " << r.min.y << ")-(" << r.max.x << ", " << r.max.y << ")";
  return s.str();
}

// Compares the four edges in one expectation, so a miss gives a single message with both
// rectangles instead of up to four scattered ones. The bound is inclusive, and a NaN edge fails
// because comparing it yields false. The failure is non-fatal, so the calling test carries on.
void expectRect(const Rect& got, const Rect& want, float eps = kEps) {
  EXPECT_TRUE(std::abs(got.min.x - want.min.x) <= eps && std::abs(got.min.y - want.min.y) <= eps &&
              std::abs(got.max.x - want.max.x) <= eps && std::abs(got.max.y - want.max.y) <= eps)
      << "got " << show(got) << ", want " << show(want);
}

// The defaults describe a 100 x 100 rectangle centred in its parent, so a case names just the
// fields it changes. Designated initialisers must follow the declaration order, and at() fills the
// fields by position, so reordering them would break or silently change the cases.
struct RectSpec {
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 pos{0.f};
  glm::vec2 size{100.f};
};

// Builds the object through the world and then writes the fields directly. The transform's scale
// is not part of RectSpec; tests that need one set it on the returned component afterwards.
RectTransform* addRect(eng::World& w, const std::string& name, GameObject* parent, const RectSpec& s) {
  GameObject* o = w.createObject(name, parent);
  auto* rt = o->addComponent<RectTransform>();
  rt->anchorMin = s.anchorMin;
  rt->anchorMax = s.anchorMax;
  rt->pivot = s.pivot;
  rt->anchoredPosition = s.pos;
  rt->sizeDelta = s.size;
  return rt;
}

// A rectangle pinned by its bottom-left corner to the parent's bottom-left.
RectSpec at(float x, float y, float w, float h) { return {{0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {x, y}, {w, h}}; }

// Leaves the canvas at its defaults. The expected numbers in the tests that use it rest on those:
// screen space, with a reference resolution of 1080 x 2340.
GameObject* makeCanvas(eng::World& w, const std::string& name) {
  GameObject* o = w.createObject(name);
  o->addComponent<eng::Canvas>();
  return o;
}

// ---- rectangles ---------------------------------------------------------------------

struct RectCase {
  const char* what;
  // Spec of the child under test; the panel around it is the same in each case apart from its
  // scale.
  RectSpec child;
  Rect expected;  // canvas units
  // Uniform scale given to the panel, not to the child, so that the effect on a child's offset and
  // size can be seen.
  float panelScale = 1.f;
  // When set, an object without a RectTransform is put between panel and child.
  bool plainObjectBetween = false;
};

// The size is the anchor span plus sizeDelta, and the pivot sits at the anchor point plus the
// offset. For the top-left case the anchor is (340, 1320), the offset moves the pivot to (350,
// 1300), and a 100 x 50 size hangs below it down to y 1250. With the panel scaled by 2 about its
// centre, its top-left corner is (140, 1470), the offset counts as (20, -40) and the size as 200 x
// 100, giving (160, 1330)-(360, 1430).
TEST(UiRect, AnchorsPivotPositionAndSizePlaceTheRectangleInItsParent) {
  // The panel: 400 x 300 centred on the 1080 x 2340 canvas, spanning
  // (340, 1020)-(740, 1320).
  const std::vector<RectCase> cases = {
      {"centred point anchors", {.size = {100, 50}}, {{490, 1145}, {590, 1195}}},
      {"pivot moves the rectangle off the anchor", {.pivot = {0, 0}, .size = {100, 50}}, {{540, 1170}, {640, 1220}}},
      {"top-left corner with offset",
       {.anchorMin = {0, 1}, .anchorMax = {0, 1}, .pivot = {0, 1}, .pos = {10, -20}, .size = {100, 50}},
       {{350, 1250}, {450, 1300}}},
      {"bottom-right corner",
       {.anchorMin = {1, 0}, .anchorMax = {1, 0}, .pivot = {1, 0}, .pos = {-5, 5}, .size = {60, 40}},
       {{675, 1025}, {735, 1065}}},
      {"full stretch with insets",
       {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .size = {-20, -40}},
       {{350, 1040}, {730, 1300}}},
      {"insets wider than the parent leave an empty rectangle, not a mirrored one",
       {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .size = {-500, -30}},
       {{540, 1035}, {540, 1305}}},
      {"top bar stretched across",
       {.anchorMin = {0, 1}, .anchorMax = {1, 1}, .pivot = {0.5f, 1}, .pos = {0, -10}, .size = {0, 80}},
       {{340, 1230}, {740, 1310}}},
      {"partial stretch",
       {.anchorMin = {0.25f, 0}, .anchorMax = {0.75f, 0.5f}, .pivot = {0, 0}, .size = {0, 0}},
       {{440, 1020}, {640, 1170}}},
      {"scaled parent scales offsets and size about its pivot",
       {.anchorMin = {0, 1}, .anchorMax = {0, 1}, .pivot = {0, 1}, .pos = {10, -20}, .size = {100, 50}},
       {{160, 1330}, {360, 1430}},
       2.f},
      {"an object without a rectangle passes its parent's through",
       {.anchorMin = {0, 1}, .anchorMax = {0, 1}, .pivot = {0, 1}, .pos = {10, -20}, .size = {100, 50}},
       {{350, 1250}, {450, 1300}},
       1.f,
       true},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh world for each case keeps object names and the panel's scale from carrying over into
    // the next one.
    isletest::TestWorld t;
    GameObject* canvas = makeCanvas(t.world(), "Canvas");
    RectTransform* panel = addRect(t.world(), "Panel", canvas, {.size = {400, 300}});
    panel->transform().localScale = glm::vec3(c.panelScale);
    GameObject* parent = &panel->gameObject();
    // The plain object adds no offset of its own, so the expected rectangle equals that of the
    // top-left corner case.
    if (c.plainObjectBetween) parent = t.world().createObject("Plain", parent);
    RectTransform* child = addRect(t.world(), "Child", parent, c.child);
    expectRect(child->canvasRect(), c.expected);
    // The parent rectangle is the nearest ancestor that has one, so the panel is expected even
    // when the plain object is the direct parent.
    EXPECT_EQ(child->parentRect(), panel);
    // The pivot is where canvasPosition says, and setting it back is exact.
    const glm::vec2 pivotAt = c.expected.min + c.child.pivot * c.expected.size();
    // The pivot point is derived from the expected rectangle: for the top-left case (350, 1250) +
    // (0, 1) * (100, 50) = (350, 1300). For the empty rectangle the width is 0, so the pivot's x
    // is simply 540.
    EXPECT_NEAR(child->canvasPosition().x, pivotAt.x, kEps);
    EXPECT_NEAR(child->canvasPosition().y, pivotAt.y, kEps);
    // The move is given in canvas units, also under the scaled panel. There the setter has to
    // convert it: 30 canvas units are 15 units of anchoredPosition when the parent is scaled by 2.
    child->setCanvasPosition(pivotAt + glm::vec2(30, -40));
    // Both corners must shift by the same amount, which shows that setting the position leaves the
    // size alone.
    expectRect(child->canvasRect(), {c.expected.min + glm::vec2(30, -40), c.expected.max + glm::vec2(30, -40)});
  }
}

// The list spans (100, 200)-(700, 1000), so the button's anchor is (400, 1000), its centre (420,
// 900) and its rectangle (320, 860)-(520, 940). Moving to a parent with other anchors, origin and
// scale must keep that rectangle, and moving back must restore the original fields.
TEST(UiRect, ReparentingKeepsThePlaceOnTheCanvasAndComesBackExactly) {
  // The highlighted-button pattern: a button moves into an overlay panel that
  // sits elsewhere and is scaled, then returns to its list.
  isletest::TestWorld t;
  GameObject* canvas = makeCanvas(t.world(), "Canvas");
  RectTransform* list = addRect(t.world(), "List", canvas, at(100, 200, 600, 800));
  RectTransform* button =
      addRect(t.world(), "Button", &list->gameObject(),
              {.anchorMin = {0.5f, 1}, .anchorMax = {0.5f, 1}, .pos = {20, -100}, .size = {200, 80}});
  RectTransform* overlay =
      addRect(t.world(), "Overlay", canvas, {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .size = {0, 0}});
  // Half scale makes the two parents differ in size as well as in place; with equal scales a
  // setParent that ignored scale would pass too.
  overlay->transform().localScale = glm::vec3(0.5f, 0.5f, 1.f);
  // Both the resulting rectangle and the raw field are saved, because the same rectangle can be
  // reached through different field values.
  const Rect before = button->canvasRect();
  const glm::vec2 pos = button->anchoredPosition;

  button->setParent(&overlay->gameObject());
  EXPECT_EQ(button->gameObject().parent(), &overlay->gameObject());
  expectRect(button->canvasRect(), before);

  button->setParent(&list->gameObject());
  expectRect(button->canvasRect(), before);
  EXPECT_NEAR(button->anchoredPosition.x, pos.x, kEps);
  EXPECT_NEAR(button->anchoredPosition.y, pos.y, kEps);
  // Scale is checked on its own because a doubled scale with a halved size would give the same
  // rectangle and position.
  EXPECT_NEAR(button->transform().localScale.x, 1.f, kEps);

  // Without keeping the place, the fields stay and the rectangle follows the parent.
  button->setParent(&overlay->gameObject(), false);
  // Exact equality with the value saved before the first move: the round trip may leave no
  // rounding residue, and this last reparenting may not touch the field.
  EXPECT_EQ(button->anchoredPosition, pos);
  // The width is now 200 units seen through the overlay's scale of 0.5, hence 100.
  EXPECT_NEAR(button->canvasRect().width(), 100.f, kEps);
}

// ---- screen scaling -----------------------------------------------------------------

struct ScaleCase {
  glm::vec2 screen;
  // 0 follows the screen's width, 1 its height, and values between blend the two.
  float match;
  // Expected number of screen pixels per canvas unit.
  float scale;
};

// The factor is the width ratio raised to (1 - match) times the height ratio raised to match,
// which at 0.5 is the square root of their product. For 1080 x 1920 the ratios are 1 and 0.8205,
// so match 0 gives 1, match 1 gives 0.8205 and match 0.5 gives about 0.906.
TEST(UiCanvas, ScreenSpaceCanvasScalesFromTheReferenceResolutionAndCoversTheScreen) {
  const std::vector<ScaleCase> cases = {
      {{1080, 2340}, 0.f, 1.f},
      {{540, 1170}, 0.f, 0.5f},
      {{1080, 1920}, 0.f, 1.f},
      {{1080, 1920}, 1.f, 1920.f / 2340.f},
      {{1080, 1920}, 0.5f, std::sqrt(1920.f / 2340.f)},
      {{2160, 2340}, 0.f, 2.f},
      {{2160, 2340}, 1.f, 1.f},
      {{720, 1280}, 0.5f, std::sqrt(720.f / 1080.f * 1280.f / 2340.f)},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << " x " << c.screen.y << " match " << c.match);
    isletest::TestWorld t;
    eng::ui::setScreenSize(t.world(), c.screen);
    GameObject* canvasObj = makeCanvas(t.world(), "Canvas");
    auto* canvas = canvasObj->getComponent<eng::Canvas>();
    canvas->matchWidthOrHeight = c.match;
    // A factor near 1 multiplies coordinates in the thousands, so it is held to a tighter bound
    // than the rectangles.
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
    RectTransform* backdrop =
        addRect(t.world(), "Backdrop", canvasObj, {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .size = {0, 0}});
    RectTransform* badge =
        addRect(t.world(), "Badge", canvasObj,
                {.anchorMin = {1, 1}, .anchorMax = {1, 1}, .pivot = {1, 1}, .pos = {-10, -10}, .size = {100, 60}});
    // A full stretch must cover the screen whatever the factor, so the canvas's size in units has
    // to be the screen size divided by it. For 1080 x 1920 at match 1 that is 1316.25 units
    // across. The tolerance is wider because these edges go through a division and a
    // multiplication by the factor.
    expectRect(backdrop->screenRect(), {{0, 0}, c.screen}, 0.01f);
    const float s = c.scale;
    // In canvas units the badge's far corner is 10 from the top right and its near corner 10 + 100
    // and 10 + 60 away. On a 540 x 1170 screen with factor 0.5 that makes (485, 1135)-(535, 1165).
    expectRect(badge->screenRect(), {c.screen - glm::vec2(110, 70) * s, c.screen - glm::vec2(10, 10) * s}, 0.01f);
  }
}

// A refused size leaves the previous one in force, and ElementsAre with a single matcher requires
// exactly one warning in the log.
TEST(UiCanvas, RefusesAScreenWithoutArea) {
  isletest::TestWorld t;
  eng::ui::setScreenSize(t.world(), {720, 1280});
  eng::ui::setScreenSize(t.world(), {0, 1280});
  EXPECT_EQ(eng::ui::screenSize(t.world()), glm::vec2(720, 1280));
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning), ElementsAre(HasSubstr("Screen size 0 x 1280 refused")));
}

// ---- layout groups ------------------------------------------------------------------

struct LayoutCase {
  const char* what;
  bool horizontal;
  // A fragment of JSON without braces or a trailing comma, since it is spliced in right after the
  // component's type.
  const char* config;          // the group's fields
  // The order must match the names checked in the loop. C and E have no entry here because they
  // take up no room in the group.
  std::vector<Rect> expected;  // canvas rectangles of A, B, D
};

// In the centred row the contents take 100 + 80 + 120 plus two gaps of 10, 320 in all, so A starts
// at (500 - 320) / 2 = 90. Sharing the width leaves (500 - 20 - 40) / 3 = 146.667 for each child.
// Expanding splits the spare 200 into 66.667 per slot: A's slot is 166.667 wide and A, centred in
// it, starts at 33.333.
TEST(UiLayout, GroupsPlaceActiveChildrenBySpacingPaddingAlignmentAndSizeControl) {
  // A 500 x 200 panel at the canvas origin with children A (100 x 50),
  // B (80 x 60, pivot at its corner), C (inactive), D (120 x 40) and E
  // (ignored by the layout).
  const std::vector<LayoutCase> cases = {
      {"row from the upper left",
       true,
       R"("padding": {"left": 10, "right": 20, "top": 5, "bottom": 15}, "spacing": 10)",
       {{{10, 145}, {110, 195}}, {{120, 135}, {200, 195}}, {{210, 155}, {330, 195}}}},
      {"row centred both ways",
       true,
       R"("spacing": 10, "childAlignment": "MiddleCenter")",
       {{{90, 75}, {190, 125}}, {{200, 70}, {280, 130}}, {{290, 80}, {410, 120}}}},
      {"row sharing the width, full height",
       true,
       R"("padding": {"left": 10, "right": 10, "top": 10, "bottom": 10}, "spacing": 20, "childAlignment": "LowerRight",
          "childControlWidth": true, "childControlHeight": true)",
       {{{10, 10}, {156.667f, 190}}, {{176.667f, 10}, {323.333f, 190}}, {{343.333f, 10}, {490, 190}}}},
      {"row expanding into slots",
       true,
       R"("childAlignment": "UpperCenter", "childForceExpandWidth": true)",
       {{{33.333f, 150}, {133.333f, 200}}, {{200, 140}, {280, 200}}, {{346.667f, 160}, {466.667f, 200}}}},
      {"row reversed",
       true,
       R"("reverseArrangement": true)",
       {{{200, 150}, {300, 200}}, {{120, 140}, {200, 200}}, {{0, 160}, {120, 200}}}},
      {"column from the top",
       false,
       R"("padding": {"left": 10, "top": 5}, "spacing": 10)",
       {{{10, 145}, {110, 195}}, {{10, 75}, {90, 135}}, {{10, 25}, {130, 65}}}},
      {"column centred, full width",
       false,
       R"("childAlignment": "MiddleRight", "childControlWidth": true)",
       {{{0, 125}, {500, 175}}, {{0, 65}, {500, 125}}, {{0, 25}, {500, 65}}}},
      {"column sharing the height",
       false,
       R"("childAlignment": "LowerCenter", "childControlHeight": true)",
       {{{200, 133.333f}, {300, 200}}, {{210, 66.667f}, {290, 133.333f}}, {{190, 0}, {310, 66.667f}}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    isletest::TestWorld t;
    // Each placeholder appears once. The pivot and the extra fields vanish when their text is
    // empty, so %P brings its own leading comma and %A its own trailing one.
    const std::string child =
        R"({"name": "%N", %A "components": [{"type": "RectTransform", "sizeDelta": [%W, %H]%P}]})";
    // Each replacement hits the first match in the string built so far, so inserted text must not
    // contain a placeholder that is still to be filled. A placeholder missing from the template
    // would make replace throw std::out_of_range.
    auto make = [&](const char* n, int w, int h, const char* extra = "", const char* pivot = "") {
      std::string s = child;
      s.replace(s.find("%N"), 2, n);
      s.replace(s.find("%A"), 2, extra);
      s.replace(s.find("%W"), 2, std::to_string(w));
      s.replace(s.find("%H"), 2, std::to_string(h));
      s.replace(s.find("%P"), 2, pivot);
      return s;
    };
    // B has its pivot at its corner while the others keep the default, so the group has to allow
    // for each child's pivot when placing it; otherwise B would be off by half its size. C and D
    // follow B directly, which shows that the inactive C leaves neither a gap nor a doubled
    // spacing.
    std::string scene = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [500, 200]},
        {"type": ")" + std::string(c.horizontal ? "HorizontalLayoutGroup" : "VerticalLayoutGroup") +
                        R"(", )" + c.config + R"(}],
       "children": [)" + make("A", 100, 50) +
                        "," + make("B", 80, 60, "", R"(, "pivot": [0, 0])") + "," +
                        make("C", 90, 90, R"("active": false,)") + "," + make("D", 120, 40) + "," +
                        R"({"name": "E", "components": [{"type": "RectTransform", "anchoredPosition": [7, 7]},
                                                        {"type": "LayoutElement", "ignoreLayout": true}]})" +
                        "]}]}]}";
    t.load(scene);
    auto rectOf = [&](const char* path) { return t.find(path)->getComponent<RectTransform>(); };
    // No frame is stepped here, so the placement checked below comes from this call alone.
    eng::LayoutRebuilder::forceRebuild(*rectOf("/Canvas/Panel"));
    const char* names[] = {"/Canvas/Panel/A", "/Canvas/Panel/B", "/Canvas/Panel/D"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(names[i]);
      // B's pivot and sizes are covered by comparing whole rectangles rather than positions.
      expectRect(rectOf(names[i])->canvasRect(), c.expected[i]);
    }
    // The group may not write to a child that opted out, so the authored offset must survive
    // unchanged.
    EXPECT_EQ(rectOf("/Canvas/Panel/E")->anchoredPosition, glm::vec2(7, 7));
  }
}

// Row1 is widened from 50 to 400 and sits at the top, (0, 200)-(400, 300), so R is its right half.
// Row3 follows after a gap of 10, with its top at 190 and its bottom at 140. The inactive Row2
// takes no space at first.
TEST(UiLayout, GroupsRearrangeEachFrameAndNestedGroupsFollowTheSizesGivenToThem) {
  isletest::TestWorld t;
  // A column that gives its rows the full width; each row shares its width
  // between two cells.
  t.load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "List", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [400, 300]},
      {"type": "VerticalLayoutGroup", "spacing": 10, "childControlWidth": true}],
     "children": [
      {"name": "Row1", "components": [{"type": "RectTransform", "sizeDelta": [50, 100]},
                                      {"type": "HorizontalLayoutGroup", "childControlWidth": true, "childControlHeight": true}],
       "children": [{"name": "L", "components": [{"type": "RectTransform"}]},
                    {"name": "R", "components": [{"type": "RectTransform"}]}]},
      {"name": "Row2", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [50, 50]}]},
      {"name": "Row3", "components": [{"type": "RectTransform", "sizeDelta": [50, 50]}]}]}]}]})");
  auto rectOf = [&](const char* path) { return t.find(path)->getComponent<RectTransform>(); };
  // One ordinary frame must do the layout without a forced rebuild.
  t.step(1);
  // This also checks the order of work: had Row1 shared out its width before the column widened
  // it, R would start at 25 instead of 200.
  expectRect(rectOf("/Canvas/List/Row1/R")->canvasRect(), {{200, 200}, {400, 300}});
  expectRect(rectOf("/Canvas/List/Row3")->canvasRect(), {{0, 140}, {400, 190}});

  // Switching a row on opens a gap for it by the next frame.
  t.world().findIncludingInactive("Row2")->setActive(true);
  t.step(1);
  // Row2 takes exactly the place Row3 had, and Row3 moves down by Row2's height plus the spacing,
  // 60 in all.
  expectRect(rectOf("/Canvas/List/Row2")->canvasRect(), {{0, 140}, {400, 190}});
  expectRect(rectOf("/Canvas/List/Row3")->canvasRect(), {{0, 80}, {400, 130}});

  // A forced rebuild places everything at once, outer sizes first.
  rectOf("/Canvas/List")->sizeDelta = {600, 300};
  // Both the outer width and a row's height change before the rebuild, so one call has to carry
  // the new sizes down through both levels.
  rectOf("/Canvas/List/Row1")->sizeDelta.y = 60;
  eng::LayoutRebuilder::forceRebuild(*rectOf("/Canvas/List"));
  // Row1 is now 600 wide and 60 high, so L gets 300 x 60 under the top edge at 300. Below it Row2
  // spans 180 to 230 and Row3 120 to 170.
  expectRect(rectOf("/Canvas/List/Row1/L")->canvasRect(), {{0, 240}, {300, 300}});
  expectRect(rectOf("/Canvas/List/Row3")->canvasRect(), {{0, 120}, {600, 170}});
}

// ---- pointer hits -------------------------------------------------------------------

// A bottom-left-pinned interface object with the given components.
std::string widget(const std::string& name, float x, float y, float w, float h, const std::string& comps,
                   const std::string& extra = "") {
  // The extra text is placed before the components key and must end with a comma, whereas comps is
  // a bare list without one. An empty comps leaves the RectTransform alone. Nothing is escaped, so
  // names have to be plain text.
  std::ostringstream s;
  s << R"({"name": ")" << name << R"(", )" << extra << R"("components": [{"type": "RectTransform", "anchorMin": [0, 0],
       "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [)"
    << x << ", " << y << R"(], "sizeDelta": [)" << w << ", " << h << "]}" << (comps.empty() ? "" : ", ") << comps
    << "]}";
  return s.str();
}
// Components for widget(): a surface the pointer can meet and the button that takes the press.
const std::string kButton = R"({"type": "Image"}, {"type": "Button"})";

// The rectangles come in overlapping pairs, each trying one rule for who gets the press. Later
// siblings lie on top, so the order of the children matters as much as their coordinates. The
// group objects have zero size at the origin, which lets their children keep plain canvas
// coordinates. Popup is listed first on purpose: just its sorting order can put it above HUD.
std::string hitScene() {
  // The label fills the whole button, so a press on Right meets the text first and has to find the
  // button from there.
  const std::string stretchLabel =
      R"("children": [{"name": "Label", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
         "sizeDelta": [0, 0]}, {"type": "Text", "text": "Go"}]}], )";
  return std::string(R"({"objects": [
    {"name": "Popup", "components": [{"type": "Canvas", "sortingOrder": 5}], "children": [)") +
         widget("PopBtn", 700, 2000, 300, 200, kButton) + R"(]},
    {"name": "HUD", "components": [{"type": "Canvas"}], "children": [)" +
         widget("Left", 100, 100, 300, 200, kButton) + "," +
         widget("Decor", 100, 100, 150, 200, R"({"type": "Image", "raycastTarget": false})") + "," +
         widget("Right", 500, 100, 300, 200, kButton, stretchLabel) + "," +
         widget("Under", 100, 500, 300, 200, kButton) + "," + widget("Over", 200, 600, 300, 200, kButton) + "," +
         widget("Locked", 0, 0, 0, 0, R"({"type": "CanvasGroup", "interactable": false})",
                R"("children": [)" + widget("LockedBtn", 100, 900, 300, 200, kButton) + "], ") +
         "," + widget("Beneath", 500, 900, 300, 200, kButton) + "," +
         widget("Ghost", 0, 0, 0, 0, R"({"type": "CanvasGroup", "blocksRaycasts": false})",
                R"("children": [)" + widget("Glass", 500, 500, 300, 600, R"({"type": "Image"})") + "], ") +
         "," + widget("Lower", 100, 1200, 300, 200, kButton) + "," +
         widget("Off", 100, 1200, 300, 200, R"({"type": "Image"}, {"type": "Button", "interactable": false})") + "," +
         widget("Hidden", 500, 1200, 300, 200, kButton, R"("active": false, )") + "," +
         widget("HudTop", 700, 2000, 300, 200, kButton) + "," +
         widget(
             "Card", 100, 1500, 600, 300, kButton,
             R"("children": [)" +
                 widget("CardOff", 0, 0, 200, 100, R"({"type": "Image"}, {"type": "Button", "interactable": false})") +
                 "], ") +
         "," +
         widget("Badge", 0, 0, 0, 0, R"({"type": "Canvas", "overrideSorting": true, "sortingOrder": 20})",
                R"("children": [)" + widget("BadgeBtn", 900, 2100, 100, 200, kButton) + "], ") +
         "]}]}";
}

struct HitCase {
  const char* what;
  // Multiplied by the screen scale in the loop, so one table serves both resolutions.
  glm::vec2 point;     // at the reference resolution
  const char* button;  // "" for none
};

// Examples from the table: (150, 550) lies in Under but left of Over, which starts at x 200. Glass
// covers (500, 500)-(800, 1100) without stopping rays, so (650, 1000) reaches Beneath while (650,
// 700) reaches nothing. At (950, 2150) PopBtn, HudTop and BadgeBtn overlap, and order 20 beats 5
// and 0. The point (400, 300) is the exact top-right corner of Left, so edges count as inside.
TEST(UiPointer, PressReachesTheTopmostElementsButtonWhenItIsInteractable) {
  const std::vector<HitCase> cases = {
      {"plain button", {300, 200}, "Left"},
      {"through an element that ignores the pointer", {150, 150}, "Left"},
      {"label inside a button", {650, 200}, "Right"},
      {"later sibling on top", {250, 650}, "Over"},
      {"earlier sibling where uncovered", {150, 550}, "Under"},
      {"group refusing presses", {250, 1000}, ""},
      {"group letting rays through", {650, 1000}, "Beneath"},
      {"nothing under the ray-less glass", {650, 700}, ""},
      {"non-interactable button on top blocks the one below", {250, 1300}, ""},
      {"inactive button", {650, 1300}, ""},
      {"higher sorting order wins over hierarchy order", {800, 2050}, "PopBtn"},
      {"nested canvas with its own higher order", {950, 2150}, "BadgeBtn"},
      {"button holding a refusing one", {500, 1700}, "Card"},
      {"refusing button inside another swallows the press", {150, 1550}, ""},
      {"empty screen", {1000, 50}, ""},
      {"edge of a button", {400, 300}, "Left"},
  };
  // The same scene at the reference resolution and at half of it.
  for (float scale : {1.f, 0.5f}) {
    isletest::TestWorld t;
    // Half the reference size gives a canvas factor of 0.5, so widgets and scaled points shrink
    // together and the answers must not change.
    eng::ui::setScreenSize(t.world(), glm::vec2(1080, 2340) * scale);
    t.load(hitScene());
    // The cases share one world, so a hit test must leave the scene as it found it.
    for (const HitCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at screen scale " << scale);
      eng::Button* b = eng::ui::hitTest(t.world(), c.point * scale);
      // A null result is turned into an empty name to match the table's notation for no button.
      EXPECT_EQ(b ? b->gameObject().name : std::string(), c.button);
    }
  }
}

// The overlay's order of 10 puts it above HUD and Popup. Its image fills the canvas and has no
// button, so it stops presses without answering them.
TEST(UiPointer, OverlayBlocksEverythingButTheButtonMovedIntoIt) {
  isletest::TestWorld t;
  t.load(hitScene());
  t.load(R"({"objects": [{"name": "MissionCanvas", "active": false,
     "components": [{"type": "Canvas", "sortingOrder": 10}], "children": [
       {"name": "BgrPanel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
          "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 0, 0, 0.6]}]}]}]})");
  // The overlay starts inactive, so it is looked up with the search that includes inactive
  // objects.
  GameObject* overlay = t.world().findIncludingInactive("MissionCanvas");
  auto* left = t.find("Left")->getComponent<RectTransform>();
  // Left's parent is the HUD canvas object itself; it is remembered so that the handler can return
  // the button there.
  GameObject* list = left->gameObject().parent();

  overlay->setActive(true);
  // The pair of checks tells a blocked press from an empty spot: no button is reached, yet
  // something lies under the pointer.
  EXPECT_EQ(eng::ui::hitTest(t.world(), {300, 200}), nullptr);
  EXPECT_NE(eng::ui::pointerTarget(t.world(), {300, 200}), nullptr);
  // As a child of the panel the button lies above the panel's image, and it keeps its place, so
  // the same point hits it.
  left->setParent(t.find("BgrPanel"));
  auto* button = left->gameObject().getComponent<eng::Button>();
  EXPECT_EQ(eng::ui::hitTest(t.world(), {300, 200}), button);
  EXPECT_EQ(eng::ui::hitTest(t.world(), {650, 200}), nullptr);  // Right stays covered

  // A one-shot handler puts it back and lifts the overlay.
  int handled = 0;
  // Declared before the listener because the lambda captures it by reference and reads the final
  // id when the press runs.
  int id = 0;
  id = button->onClick.addListener([&] {
    ++handled;
    left->setParent(list);
    overlay->setActive(false);
    button->onClick.removeListener(id);
  });
  // The first press runs the handler, which removes itself while it is being called. The second
  // finds Left back in HUD with no listener attached, and still counts as an accepted press.
  EXPECT_TRUE(eng::ui::click(t.world(), {300, 200}));
  EXPECT_TRUE(eng::ui::click(t.world(), {300, 200}));
  EXPECT_EQ(handled, 1);
  // With the overlay inactive again, a button it used to cover can be reached.
  EXPECT_EQ(eng::ui::hitTest(t.world(), {650, 200})->gameObject().name, "Right");
}

TEST(UiPointer, WorldSpaceCanvasIsHitThroughTheProjectionUnderScreenSpaceOnes) {
  isletest::TestWorld t;
  // A camera looking down -z: one metre is 100 pixels, the world origin at
  // the centre of the screen.
  bool behind = false;
  // The function returns pixels in x and y and the distance in z, or nullopt for a point that
  // cannot be seen. The flag is captured by reference, so flipping it later changes the projection
  // without installing it again.
  eng::ui::setWorldToScreen(t.world(), [&](const glm::vec3& p) -> std::optional<glm::vec3> {
    if (behind) return std::nullopt;
    return glm::vec3(540.f + p.x * 100.f, 1170.f + p.y * 100.f, 10.f - p.z);
  });
  t.load(R"({"objects": [
    {"name": "Menu", "position": [2, 0, 0],
     "components": [{"type": "Canvas", "renderMode": "WorldSpace", "size": [200, 100], "worldScale": 0.01}],
     "children": [{"name": "Upgrade", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                   "sizeDelta": [0, 0]}, {"type": "Image"}, {"type": "Button"}]}]}]})");
  auto* upgrade = t.find("Upgrade")->getComponent<eng::Button>();
  // The canvas is 200 x 100 units at 0.01 m each, so 2 x 1 m centred on x = 2. Its centre lands at
  // 540 + 200 = 740, with 100 pixels to either side and 50 above and below.
  expectRect(upgrade->gameObject().getComponent<RectTransform>()->screenRect(), {{640, 1120}, {840, 1220}});
  EXPECT_EQ(eng::ui::hitTest(t.world(), {740, 1170}), upgrade);
  EXPECT_EQ(eng::ui::hitTest(t.world(), {630, 1170}), nullptr);

  // Turned by 45 degrees the menu is a diamond: the corner of its bounding
  // box misses, the centre hits.
  t.find("Menu")->transform().setEulerAngles({0, 0, 45});
  EXPECT_EQ(eng::ui::hitTest(t.world(), {740, 1170}), upgrade);
  // The point is (-80, 70) from the centre, inside the bounding box that reaches about 106 each
  // way. Turned back by 45 degrees it becomes roughly (-7, 106), well beyond the half height of
  // 50. A test against screenRect alone would wrongly accept it.
  EXPECT_EQ(eng::ui::hitTest(t.world(), {660, 1240}), nullptr);
  t.find("Menu")->transform().setEulerAngles({0, 0, 0});

  behind = true;
  // When the projection gives no point, the canvas cannot be hit, even at a spot that hit before.
  EXPECT_EQ(eng::ui::hitTest(t.world(), {740, 1170}), nullptr);
  behind = false;

  // A screen-space button over the same spot takes the press.
  t.load(std::string(R"({"objects": [{"name": "HUD", "components": [{"type": "Canvas"}], "children": [)") +
         widget("Pause", 700, 1150, 100, 100, kButton) + "]}]}");
  EXPECT_EQ(eng::ui::hitTest(t.world(), {740, 1170})->gameObject().name, "Pause");
  // Pause covers (700, 1150)-(800, 1250), so this point misses it but still lies in the menu; a
  // screen-space canvas blocks just where it has a widget.
  EXPECT_EQ(eng::ui::hitTest(t.world(), {820, 1130}), upgrade);

  // Clearing the projection leaves this scene, which has no camera, without a way to place the
  // world-space menu on the screen.
  eng::ui::setWorldToScreen(t.world(), nullptr);
  EXPECT_EQ(eng::ui::hitTest(t.world(), {820, 1130}), nullptr);
}

// Near starts at depth 10 and Far at 15. Moving Near to z = 8 puts it at depth 18, behind Far, and
// raising its sorting order then outranks the distance.
TEST(UiPointer, OfOverlappingWorldSpaceMenusTheNearerTakesThePressUnlessSortedAbove) {
  isletest::TestWorld t;
  // Straight-on projection, 100 pixels a metre; depth grows with z.
  eng::ui::setWorldToScreen(t.world(), [](const glm::vec3& p) -> std::optional<glm::vec3> {
    return glm::vec3(540.f + p.x * 100.f, 1170.f + p.y * 100.f, 10.f + p.z);
  });
  // Builds a world-space canvas filled by one button, named after the menu with Btn appended. Both
  // menus share the same centre, so a single point tests which one is in front.
  auto menu = [](const char* name, float z, int order) {
    return std::string(R"({"name": ")") + name + R"(", "position": [0, 0, )" + std::to_string(z) +
           R"(], "components": [{"type": "Canvas", "renderMode": "WorldSpace", "size": [100, 100], "sortingOrder": )" +
           std::to_string(order) + R"(}], "children": [{"name": ")" + name + R"(Btn", "components": [
             {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
             {"type": "Image"}, {"type": "Button"}]}]})";
  };
  // Far comes later in the scene, so hierarchy order alone would choose it; the expected answer
  // can come from depth only.
  t.load(R"({"objects": [)" + menu("Near", 0.f, 0) + "," + menu("Far", 5.f, 0) + "]}");
  EXPECT_EQ(eng::ui::hitTest(t.world(), {540, 1170})->gameObject().name, "NearBtn");
  // Nothing is told about the move: the next hit test must read the current position.
  t.find("Near")->transform().localPosition.z = 8.f;
  EXPECT_EQ(eng::ui::hitTest(t.world(), {540, 1170})->gameObject().name, "FarBtn");
  t.find("Near")->getComponent<eng::Canvas>()->sortingOrder = 1;
  EXPECT_EQ(eng::ui::hitTest(t.world(), {540, 1170})->gameObject().name, "NearBtn");
}

TEST(UiPointer, WorldSpaceMenuIsHitThroughTheMainCamera) {
  isletest::TestWorld t;
  // The camera at the origin looks along +z; the menu, 2 x 1 m, stands 10 m
  // ahead and a little to the right, facing it.
  t.load(R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Menu", "position": [1.5, 0, 10],
     "components": [{"type": "Canvas", "renderMode": "WorldSpace", "size": [200, 100], "worldScale": 0.01}],
     "children": [{"name": "Upgrade", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                   "sizeDelta": [0, 0]}, {"type": "Image"}, {"type": "Button"}]}]}]})");
  auto* camera = eng::Camera::main(t.world());
  // Fatal, because the pointer is dereferenced below.
  ASSERT_NE(camera, nullptr);
  auto* upgrade = t.find("Upgrade")->getComponent<eng::Button>();
  // The menu's corners in the world: centre x 1.5 with half a width of 1, and half a height of
  // 0.5, at z = 10. Converting to vec2 drops the depth.
  const glm::vec2 lo(camera->worldToScreenPoint({0.5f, -0.5f, 10}));
  const glm::vec2 hi(camera->worldToScreenPoint({2.5f, 0.5f, 10}));
  // Guards the checks below: a collapsed or mirrored projection would make the rectangle and its
  // midpoint meaningless.
  ASSERT_GT(hi.x, lo.x + 10.f);
  // No projection was installed here, so the rectangle has to come from the main camera and agree
  // with its own mapping of the corners.
  expectRect(upgrade->gameObject().getComponent<RectTransform>()->screenRect(), {lo, hi}, 0.05f);
  EXPECT_EQ(eng::ui::hitTest(t.world(), (lo + hi) * 0.5f), upgrade);
  EXPECT_EQ(eng::ui::hitTest(t.world(), {lo.x - 2.f, (lo.y + hi.y) * 0.5f}), nullptr);
  // The centre of the view looks along x = 0, while the menu begins at x = 0.5.
  EXPECT_EQ(eng::ui::hitTest(t.world(), {540, 1170}), nullptr);  // screen centre: left of the menu

  // Turned to face away, the camera sees nothing of it.
  camera->transform().setEulerAngles({0, 180, 0});
  EXPECT_EQ(eng::ui::hitTest(t.world(), (lo + hi) * 0.5f), nullptr);
  // With its corners behind the camera the widget has an empty screen rectangle rather than a
  // mirrored one.
  EXPECT_TRUE(upgrade->gameObject().getComponent<RectTransform>()->screenRect().empty());
}

// ---- presses ----------------------------------------------------------------------

TEST(UiButton, ListenersChangedDuringAPressTakeEffectFromTheNextPress) {
  isletest::TestWorld t;
  // The authored call adds 10 to the recorder on each accepted press, so its value also counts the
  // presses: 10, 20, then 30.
  t.load(
      std::string(R"({"objects": [{"name": "Rec", "components": [{"type": "Recorder"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)") +
      widget(
          "Buy", 0, 0, 200, 100,
          R"({"type": "Image"}, {"type": "Button", "onClick": [{"target": "/Rec", "type": "Recorder", "op": "Add", "arg": 10}]})") +
      "]}]}");
  auto* button = t.find("Buy")->getComponent<eng::Button>();
  auto* rec = t.find("Rec")->getComponent<Recorder>();
  std::vector<std::string> calls;
  // The ids are declared ahead of the listeners because the first lambda captures both by
  // reference, and the second id is assigned after that lambda is registered.
  int oneShot = 0, later = 0;
  bool addedLate = false;
  // Removes itself and a listener that has not run yet. On the first press that other one still
  // runs, since a press works through the listeners present when it began.
  oneShot = button->onClick.addListener([&] {
    calls.push_back("oneShot saw " + std::to_string(rec->value));  // the authored call ran first
    button->onClick.removeListener(oneShot);
    button->onClick.removeListener(later);
  });
  button->onClick.addListener([&] {
    calls.push_back("adder");
    // The flag limits this to one addition; without it each press would attach another listener.
    if (!addedLate) button->onClick.addListener([&] { calls.push_back("added"); });
    addedLate = true;
  });
  later = button->onClick.addListener([&] { calls.push_back("later"); });

  EXPECT_TRUE(eng::ui::click(t.world(), {100, 50}));
  // The late addition is absent and the removed listener is present, so both kinds of change are
  // put off to the next press.
  EXPECT_THAT(calls, ElementsAre("oneShot saw 10", "adder", "later"));
  calls.clear();
  EXPECT_TRUE(eng::ui::click(t.world(), {100, 50}));
  EXPECT_THAT(calls, ElementsAre("adder", "added"));
  EXPECT_EQ(rec->value, 20);

  // A listener that locks the button lets the rest of this press finish.
  calls.clear();
  // Drops the listeners added from code. The authored call stays, as the final value of 30 shows.
  button->onClick.removeAllListeners();
  button->onClick.addListener([&] {
    button->interactable = false;
    calls.push_back("lock");
  });
  button->onClick.addListener([&] { calls.push_back("after lock"); });
  // The press was accepted while the button was still interactable, so it reports true although a
  // listener locks it on the way. The next two attempts, through the pointer and directly, are
  // both refused.
  EXPECT_TRUE(eng::ui::click(t.world(), {100, 50}));
  EXPECT_FALSE(eng::ui::click(t.world(), {100, 50}));
  EXPECT_FALSE(button->click());
  EXPECT_THAT(calls, ElementsAre("lock", "after lock"));
  EXPECT_EQ(rec->value, 30);
}

// The press must keep what it still needs alive apart from the button: after the first listener
// has destroyed the object, the second one is still called.
TEST(UiButton, AListenerMayDestroyTheButtonItRunsFor) {
  isletest::TestWorld t;
  t.load(std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)") +
         widget("Once", 0, 0, 200, 100, kButton) + "]}]}");
  auto* button = t.find("Once")->getComponent<eng::Button>();
  int after = 0;
  button->onClick.addListener([&] { t.world().destroyImmediate(&button->gameObject()); });
  button->onClick.addListener([&] { ++after; });
  // From here on the button pointer is dangling, so the checks below go through the world instead.
  EXPECT_TRUE(eng::ui::click(t.world(), {100, 50}));
  EXPECT_EQ(after, 1);
  EXPECT_EQ(eng::ui::hitTest(t.world(), {100, 50}), nullptr);
  // Runs a frame after the destruction, so any per-frame work that still refers to the button
  // would show up here.
  t.step(1);
}

// ---- drawing ----------------------------------------------------------------------

TEST(UiDraw, ItemsComeInDrawingOrderWithGroupAlphaFillAndPixelSizes) {
  isletest::TestWorld t;
  // Puts the world origin at the centre of the 540 x 1170 target, 100 pixels to the metre.
  eng::ui::setWorldToScreen(t.world(), [](const glm::vec3& p) -> std::optional<glm::vec3> {
    return glm::vec3(270.f + p.x * 100.f, 585.f + p.y * 100.f, 10.f - p.z);
  });
  // Alpha is multiplied down the tree: 0.8 for the image times 0.5 for each of the two groups
  // gives 0.2.
  const std::string bar =
      widget("Bar", 100, 200, 400, 40, R"({"type": "Image", "color": [1, 0, 0, 0.8], "fillAmount": 0.25})");
  // Fully transparent, so it must not appear in the list.
  const std::string gone = widget("Gone", 0, 0, 50, 50, R"({"type": "Image", "color": [1, 1, 1, 0]})");
  const std::string inner = widget("Inner", 0, 0, 0, 0, R"({"type": "CanvasGroup", "alpha": 0.5})",
                                   R"("children": [)" + bar + "," + gone + "], ");
  const std::string fade =
      widget("Fade", 0, 0, 0, 0, R"({"type": "CanvasGroup", "alpha": 0.5})", R"("children": [)" + inner + "], ");
  // Half a vertical fill with origin 1 keeps the upper half: of (300, 100)-(320, 300) in pixels, y
  // 200 to 300 stays visible.
  const std::string drain = widget(
      "Drain", 600, 200, 40, 400, R"({"type": "Image", "fillMethod": "Vertical", "fillOrigin": 1, "fillAmount": 0.5})");
  const std::string title =
      widget("Title", 0, 2000, 1080, 100,
             R"({"type": "Text", "text": "Island", "fontSize": 48, "alignment": "MiddleCenter"})");
  // The scene lists the canvases out of drawing order. Hidden is disabled, so its high order must
  // not bring its image in. Menu's order of 50 does not lift it above screen-space canvases, and
  // Tag is a text outside of any canvas.
  t.load(R"({"objects": [
    {"name": "Top", "components": [{"type": "Canvas", "sortingOrder": 3}], "children": [)" +
         widget("Toast", 0, 0, 100, 100, R"({"type": "Image", "sprite": "toast"})") + R"(]},
    {"name": "HUD", "components": [{"type": "Canvas"}], "children": [)" +
         fade + "," + drain + "," + title + R"(]},
    {"name": "Hidden", "components": [{"type": "Canvas", "enabled": false, "sortingOrder": 9}], "children": [)" +
         widget("Never", 0, 0, 100, 100, R"({"type": "Image"})") + R"(]},
    {"name": "Menu", "components": [{"type": "Canvas", "renderMode": "WorldSpace", "size": [100, 100], "sortingOrder": 50}],
     "children": [{"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                   "sizeDelta": [0, 0]}, {"type": "Image"}]}]},
    {"name": "Tag", "position": [1, 1, 0], "components": [{"type": "Text", "text": "+3"}]}]})");

  // The target is half the reference size, so screen-space sizes are halved in the result, and no
  // screen size has to be set beforehand.
  const auto items = eng::ui::collectDrawItems(t.world(), {540, 1170});
  std::vector<std::string> order;
  for (const auto& d : items) order.push_back(d.object->name);
  // Scene labels, world-space canvases, then screen-space canvases by order.
  EXPECT_THAT(order, ElementsAre("Tag", "Panel", "Bar", "Drain", "Title", "Toast"));
  // The indices used from here on follow the order checked above.
  const auto& barItem = items[2];
  EXPECT_NEAR(barItem.color.a, 0.2f, kEps);
  // The full rectangle stays in the item next to the visible part: 200 pixels wide, of which a
  // fill of 0.25 shows 50.
  expectRect(barItem.rect, {{50, 100}, {250, 120}});
  expectRect(barItem.visibleRect, {{50, 100}, {100, 120}});
  expectRect(items[3].visibleRect, {{300, 200}, {320, 300}});  // drains from the top
  EXPECT_EQ(items[4].text, "Island");
  // The font size goes through the canvas factor as well: 48 * 0.5.
  EXPECT_NEAR(items[4].fontSize, 24.f, kEps);
  EXPECT_EQ(items[4].alignment, eng::Alignment::MiddleCenter);
  EXPECT_EQ(items[5].sprite, "toast");
  EXPECT_TRUE(items[1].worldSpace);
  // The menu gives no worldScale, and 100 units come out as 100 pixels or 1 m, so the default is
  // 0.01 m per unit.
  expectRect(items[1].rect, {{220, 535}, {320, 635}});
  // A label without a rectangle gets an empty one at its projected position: 270 + 100 and 585 +
  // 100.
  expectRect(items[0].rect, {{370, 685}, {370, 685}});
  // The drawn size is also the one pointer hits use.
  EXPECT_EQ(eng::ui::screenSize(t.world()), glm::vec2(540, 1170));
}

// A bad value makes the whole load fail, and the message names the object's path, the component
// and the field, so the author of a scene can find it.
TEST(UiScene, BadWidgetValuesAreReportedWithObjectAndField) {
  struct Bad {
    const char* component;
    const char* expected;
  };
  const std::vector<Bad> cases = {
      {R"({"type": "Image", "fillMethod": "Diagonal"})",
       "/W: Image.fillMethod: unknown fill method 'Diagonal' (one of Horizontal, Vertical, Radial360)"},
      {R"({"type": "Text", "alignment": 12})", "/W: Text.alignment: alignment 12 is out of range 0..8"},
      {R"({"type": "Canvas", "renderMode": true})", "/W: Canvas.renderMode: expected a render mode name"},
      {R"({"type": "HorizontalLayoutGroup", "padding": {"left": "x"}})", "/W: HorizontalLayoutGroup.padding"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.component);
    isletest::TestWorld t;
    // Uses the loader that returns its outcome, since failure is the expected result here.
    EXPECT_FALSE(t.loadScene(std::string(R"({"objects": [{"name": "W", "components": [)") + c.component + "]}]}"));
    const auto errors = t.logTexts(eng::LogLevel::Error);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(errors.empty());
    EXPECT_THAT(errors.back(), HasSubstr(c.expected));
  }
}

// ---- tweens -------------------------------------------------------------------------

struct TweenCase {
  const char* what;
  // Returns the tween so that the loop can still set its easing; the cases fix just the target and
  // the duration.
  std::function<eng::Tween(eng::TweenManager&, GameObject&)> start;
  // Reads the values in the same order as half and end list them.
  std::function<std::vector<float>(GameObject&)> read;
  std::vector<float> half;  // after 0.5 s of a linear 1 s tween
  std::vector<float> end;
};

// The widget starts at position (20, 20), size 100 x 100, image alpha 0.8 and group alpha 0.2.
// Halfway to (100, -50) is therefore (60, -15). The relative case aims at 20 + 200 = 220 and
// passes 120, while its x stays at 20.
TEST(UiTween, WidgetValuesMoveFromWhereTheyStartToTheirEnds) {
  using eng::CanvasGroup;
  using eng::Image;
  auto rect = [](GameObject& o) { return o.getComponent<RectTransform>(); };
  const std::vector<TweenCase> cases = {
      {"anchored position",
       [&](auto& tw, GameObject& o) {
         return eng::ui::anchorPos(tw, *rect(o), {100, -50}, 1.f);
       },
       [&](GameObject& o) {
         return std::vector<float>{rect(o)->anchoredPosition.x, rect(o)->anchoredPosition.y};
       },
       {60, -15},
       {100, -50}},
      {"one axis leaves the other to code",
       [&](auto& tw, GameObject& o) { return eng::ui::anchorPosY(tw, *rect(o), 200.f, 1.f).relative(); },
       [&](GameObject& o) {
         return std::vector<float>{rect(o)->anchoredPosition.x, rect(o)->anchoredPosition.y};
       },
       {20, 120},
       {20, 220}},
      {"x axis",
       [&](auto& tw, GameObject& o) { return eng::ui::anchorPosX(tw, *rect(o), 0.f, 1.f); },
       [&](GameObject& o) {
         return std::vector<float>{rect(o)->anchoredPosition.x, rect(o)->anchoredPosition.y};
       },
       {10, 20},
       {0, 20}},
      {"size",
       [&](auto& tw, GameObject& o) {
         return eng::ui::sizeDelta(tw, *rect(o), {300, 0}, 1.f);
       },
       [&](GameObject& o) {
         return std::vector<float>{rect(o)->rect().width(), rect(o)->rect().height()};
       },
       {200, 50},
       {300, 0}},
      {"fill",
       [](auto& tw, GameObject& o) { return eng::ui::fill(tw, *o.getComponent<Image>(), 0.f, 1.f); },
       [](GameObject& o) { return std::vector<float>{o.getComponent<Image>()->fillAmount}; },
       {0.5f},
       {0.f}},
      {"image alpha",
       [](auto& tw, GameObject& o) { return eng::ui::fade(tw, *o.getComponent<Image>(), 0.f, 1.f); },
       [](GameObject& o) {
         auto* img = o.getComponent<Image>();
         // Red is read along with alpha to show that a fade leaves the colour itself alone.
         return std::vector<float>{img->color.r, img->alpha()};
       },
       {0.25f, 0.4f},
       {0.25f, 0.f}},
      {"group alpha",
       [](auto& tw, GameObject& o) { return eng::ui::fade(tw, *o.getComponent<CanvasGroup>(), 1.f, 1.f); },
       [](GameObject& o) {
         // The drawn alpha combines both sources: 0.8 * 0.6 = 0.48 at the half, and 0.8 once the
         // group is opaque.
         return std::vector<float>{o.getComponent<CanvasGroup>()->alpha, o.getComponent<Image>()->drawnColor().a};
       },
       {0.6f, 0.48f},
       {1.f, 0.8f}},
  };
  for (const TweenCase& c : cases) {
    SCOPED_TRACE(c.what);
    isletest::TestWorld t;
    t.load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "W", "components": [{"type": "RectTransform", "anchoredPosition": [20, 20], "sizeDelta": [100, 100]},
        {"type": "Image", "color": [0.25, 0.5, 1, 0.8]}, {"type": "CanvasGroup", "alpha": 0.2}]}]}]})");
    GameObject& o = *t.find("W");
    // The half values are plain averages of start and end, which holds for a linear curve.
    c.start(t.world().tweens(), o).ease(eng::Ease::Linear);
    t.stepSeconds(0.5);
    // Pointwise also requires equal lengths, so a reader that returns too few values fails.
    EXPECT_THAT(c.read(o), testing::Pointwise(testing::FloatNear(kEps), c.half));
    t.stepSeconds(0.5);
    EXPECT_THAT(c.read(o), testing::Pointwise(testing::FloatNear(kEps), c.end));
    // A finished tween must be dropped by the manager, not kept idle at its end value.
    EXPECT_EQ(t.world().tweens().activeCount(), 0u);
  }
}

// Both curves run past their target before settling, so an unclamped fill or alpha would leave the
// range 0..1.
TEST(UiTween, OvershootingCurvesKeepAlphaAndFillInRangeAndDestroyingTheWidgetEndsItsTweens) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "W", "components": [{"type": "RectTransform"}, {"type": "Image", "fillAmount": 0.5}, {"type": "CanvasGroup"}]}]}]})");
  GameObject& o = *t.find("W");
  auto* img = o.getComponent<eng::Image>();
  auto* group = o.getComponent<eng::CanvasGroup>();
  auto& tw = t.world().tweens();
  img->setAlpha(0.5f);
  group->alpha = 0.5f;
  eng::ui::fill(tw, *img, 1.f, 1.f).ease(eng::Ease::OutBack);
  eng::ui::fade(tw, *img, 1.f, 1.f).ease(eng::Ease::OutElastic);
  eng::ui::fade(tw, *group, 0.f, 1.f).ease(eng::Ease::OutElastic);
  float maxFill = 0.f, maxAlpha = 0.f, minGroup = 1.f;
  // The extremes are sampled after each frame because the overshoot lies in the middle of the run
  // and would not show in the end values.
  for (int i = 0; i < 50; ++i) {
    t.step(1);
    maxFill = std::max(maxFill, img->fillAmount);
    maxAlpha = std::max(maxAlpha, img->alpha());
    minGroup = std::min(minGroup, group->alpha);
  }
  // Exact comparison: a clamped value is exactly 1 or 0, while an overshoot of any size would show
  // in these extremes.
  EXPECT_EQ(maxFill, 1.f);
  EXPECT_EQ(maxAlpha, 1.f);
  EXPECT_EQ(minGroup, 0.f);

  int completed = 0;
  eng::ui::fade(tw, *img, 0.f, 1.f).onComplete([&] { ++completed; });
  eng::ui::anchorPos(tw, *o.getComponent<RectTransform>(), {50, 50}, 1.f).onComplete([&] { ++completed; });
  t.step(5);
  // Two active tweens also means that the three started earlier have finished and gone.
  EXPECT_EQ(tw.activeCount(), 2u);
  t.world().destroy(&o);
  // Long enough for both tweens to have run their full second, had they lived.
  t.step(60);
  EXPECT_EQ(tw.activeCount(), 0u);
  // Ending a tween because its target was destroyed is not completion, so its callback must stay
  // silent.
  EXPECT_EQ(completed, 0);
}

// The number of typed characters is the progress times the new text's length, rounded down, and
// they replace as many characters at the front of the old text. For Hello at 0.4 that is 2: He
// followed by odbye. The rest of a longer old text disappears only at progress 1.
TEST(UiTween, TextIsTypedOverTheOldOneCharacterByCharacter) {
  struct Row {
    const char* from;
    const char* to;
    // May lie outside 0..1, as easing curves can overshoot; such values act like the nearer end.
    float t;
    const char* shown;
  };
  const std::vector<Row> rows = {
      {"Goodbye", "Hello", 0.f, "Goodbye"},
      {"Goodbye", "Hello", 0.4f, "Heodbye"},
      {"Goodbye", "Hello", 0.99f, "Hellbye"},
      {"Goodbye", "Hello", 1.f, "Hello"},
      {"", "Wood x3", 0.5f, "Woo"},
      {"Quest complete", "Go", 0.5f, "Guest complete"},
      {"abc", "", 0.5f, "abc"},
      {"abc", "", 1.f, ""},
      // Multi-byte characters are typed whole.
      {"----", "\xC3\xA9t\xC3\xA9", 0.34f, "\xC3\xA9---"},
      {"\xE2\x9C\x93\xE2\x9C\x93\xE2\x9C\x93", "ab", 0.5f, "a\xE2\x9C\x93\xE2\x9C\x93"},
      {"x", "ab", 1.5f, "ab"},
      {"x", "ab", -0.5f, "x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.from << " -> " << r.to << " at " << r.t);
    EXPECT_EQ(eng::ui::typedText(r.from, r.to, r.t), r.shown);
  }

  // The tween reads the old text when it starts, after its delay.
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "L", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "....."}]}]}]})");
  auto* label = t.find("L")->getComponent<eng::Text>();
  bool done = false;
  // The text is changed right after this call, while the delay still runs. Had the tween read the
  // old text at creation, the half-typed label would end in dots instead of dashes.
  eng::ui::typeText(t.world().tweens(), *label, "Built!", 0.6f).delay(0.2f).ease(eng::Ease::Linear).onComplete([&] {
    done = true;
  });
  label->setText("------");
  // Still no character typed, so the new label text stands untouched.
  t.step(10);
  EXPECT_EQ(label->text, "------");
  t.step(17);  // a little past half of 6 characters
  EXPECT_EQ(label->text, "Bui---");
  EXPECT_FALSE(done);
  t.step(20);
  // Old and new text are both six characters long here, so the end shows the new text with nothing
  // left over, and the callback has run.
  EXPECT_EQ(label->text, "Built!");
  EXPECT_TRUE(done);
}

}  // namespace
