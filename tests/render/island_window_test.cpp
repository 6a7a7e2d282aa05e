// The bundled island in the window: it opens, the island and the player are
// on screen, and dragging the floating joystick with the mouse walks the
// player. Runs under Xvfb in CI (DISPLAY set) and off screen elsewhere;
// skips only when no window and no GL context can be made at all.
//
// While the scene has no object tagged "Player" yet, a stand-in walks there:
// a capsule in the middle of the terrain that follows the joystick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <SDL.h>

#include "core/follow_camera.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/terrain.h"
#include "engine/time.h"
#include "engine/world.h"
#include "render/front_end.h"
#include "testing/harness.h"
#include "window_test_support.h"

namespace {

// Walks along the first joystick's direction on the terrain as the game's
// player does under its camera: screen-up is world -z, screen-right -x.
class IslandStandIn : public eng::Component {
 public:
  float speed = 5.f;
  void Update() override {
    glm::vec2 d{0.f};
    for (eng::Joystick* j : gameObject().world().findObjectsOfType<eng::Joystick>()) {
      d = j->Direction();
      break;
    }
    glm::vec3 p = transform().position() + glm::vec3(-d.x, 0.f, -d.y) * speed * eng::Time::deltaTime();
    if (const eng::Terrain* ground = gameObject().world().findObjectOfType<eng::Terrain>();
        ground && ground->contains(p))
      p.y = ground->sampleHeight(p) + 1.f;
    transform().setPosition(p);
  }
};

}  // namespace

ISLE_COMPONENT_NAMED(IslandStandIn, eng::Component, "RenderTestIslandStandIn") {}

namespace {

struct WindowRgb {
  int r, g, b;
};

struct IslandShot {
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  WindowRgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return {px[i], px[i + 1], px[i + 2]};
  }
};

IslandShot frame(render::FrontEnd& fe, isletest::TestWorld& t) {
  EXPECT_TRUE(fe.pollEvents(t.world()));
  fe.captureNextFrame();
  t.step(1);
  fe.present(t.world());
  IslandShot s;
  s.px = fe.readPixels(s.w, s.h);
  return s;
}

void setModelsEnabled(eng::GameObject& o, bool on) {
  for (eng::Model* m : o.getComponentsInChildren<eng::Model>(true)) m->setEnabled(on);
}

TEST(IslandWindow, ShowsIslandAndPlayerAndTheJoystickWalksThePlayer) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  // A returning player who answered the consent popup, which would freeze
  // game time while it is open.
  t.prefs().setInt("vorn-prepopup-accepted", 1);
  const std::string scene = eng::Resources::contentDir() + "/scenes/island.json";
  ASSERT_TRUE(t.world().loadScene(scene)) << ::testing::PrintToString(t.logTexts());

  eng::GameObject* player = nullptr;
  if (auto tagged = t.world().findObjectsWithTag("Player"); !tagged.empty()) player = tagged.front();
  if (!player) {
    const eng::Terrain* ground = t.world().findObjectOfType<eng::Terrain>();
    ASSERT_NE(ground, nullptr) << "the island has no terrain";
    const eng::TerrainData& d = ground->data();
    const eng::WaterSurface* sea = t.world().findObjectOfType<eng::WaterSurface>();
    ASSERT_NE(sea, nullptr) << "the island has no water surface";
    // On the shore towards +z (below on screen, where the beach is), a few
    // metres inland from where the ground meets the water.
    const float waterY = sea->transform().position().y;
    glm::vec3 centre = ground->origin() + glm::vec3(d.width() * 0.5f, 0.f, d.depth() * 0.5f);
    for (glm::vec3 p = centre; ground->contains(p); p.z += 0.5f) {
      if (ground->sampleHeight(p) < waterY + 0.3f) {
        centre = p - glm::vec3(0.f, 0.f, 3.f);
        break;
      }
    }
    centre.y = ground->sampleHeight(centre) + 1.f;
    t.load(R"({"objects": [
      {"name": "PlayerStandIn", "tag": "Player", "components": [
        {"type": "Model", "primitives": [{"shape": "capsule", "scale": [0.8, 0.5, 0.8], "color": "#d03020"}]},
        {"type": "RenderTestIslandStandIn"}]},
      {"name": "StandInStick", "components": [{"type": "Joystick", "radius": 60}]}]})");
    player = t.find("PlayerStandIn");
    player->transform().setPosition(centre);
    // The scene's follow camera takes it as its target; without any camera
    // the front end's own view follows the object tagged "Player".
    if (eng::Camera* cam = eng::Camera::main(t.world())) {
      auto* follow = cam->gameObject().getComponent<game::FollowCamera>();
      ASSERT_NE(follow, nullptr) << "the main camera has no follow camera";
      follow->player = player;
      follow->followTransform = player;
    }
  }
  ASSERT_NE(player, nullptr);

  render::FrontEndOptions o;
  o.width = 270;
  o.height = 585;
  o.hidden = !std::getenv("DISPLAY");
  o.audio = false;
  render::FrontEnd fe(o);
  if (!fe.open(t.world()))
    SKIP_WITHOUT_WINDOW("no display and no off-screen GL 3.3 here: " << ::testing::PrintToString(t.logTexts()));

  // Past the opening fade from black, with the camera settled on the player.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(fe.pollEvents(t.world()));
    t.step(1);
    fe.present(t.world());
  }
  const IslandShot shown = frame(fe, t);
  // For looking at what the test saw.
  if (const char* dir = std::getenv("ISLE_TEST_SHOTS"))
    fe.saveScreenshot((std::filesystem::path(dir) / "island_window_test.png").string());
  ASSERT_EQ(shown.px.size(), static_cast<std::size_t>(shown.w) * shown.h * 4);

  // Not blank: many distinct colours; land (sand, grass, rock) and water.
  int land = 0, water = 0, distinct = 0;
  std::vector<bool> seen(1 << 15, false);
  for (int y = 0; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x) {
      WindowRgb c = shown.at(x, y);
      const int key = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
      if (!seen[key]) {
        seen[key] = true;
        ++distinct;
      }
      const bool grass = c.g > c.r + 15 && c.g > c.b + 15;
      const bool sand = c.r > 150 && c.g > 130 && c.b < c.g - 25;
      const bool rock = std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 14 && c.r > 60 && c.r < 170;
      if (grass || sand || rock) ++land;
      if (c.b > c.r + 30 && c.b > c.g + 5) ++water;
    }
  const int total = shown.w * shown.h;
  EXPECT_GT(distinct, 40) << "the frame is nearly blank";
  EXPECT_GT(land, total / 20) << "no terrain colours";
  EXPECT_GT(water, total / 100) << "no water colours";

  // The player: the pixels that change when its models are hidden lie
  // around the screen centre.
  setModelsEnabled(*player, false);
  const IslandShot hidden = frame(fe, t);
  setModelsEnabled(*player, true);
  long long sx = 0, sy = 0, changed = 0;
  for (int y = 0; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x) {
      WindowRgb a = shown.at(x, y), b = hidden.at(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) {
        sx += x;
        sy += y;
        ++changed;
      }
    }
  ASSERT_GT(changed, 30) << "the player is not visible";
  EXPECT_NEAR(static_cast<double>(sx) / changed, shown.w * 0.5, shown.w * 0.2);
  EXPECT_NEAR(static_cast<double>(sy) / changed, shown.h * 0.5, shown.h * 0.2);

  // A drag to the right in the lower screen walks the player to the right
  // of the view.
  const glm::vec3 before = player->transform().position();
  rendertest::pushMouse(SDL_MOUSEBUTTONDOWN, shown.w / 2, shown.h * 3 / 4);
  rendertest::pushMouse(SDL_MOUSEMOTION, shown.w / 2 + 60, shown.h * 3 / 4);
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(fe.pollEvents(t.world()));
    t.step(1);
    fe.present(t.world());
  }
  rendertest::pushMouse(SDL_MOUSEBUTTONUP, shown.w / 2 + 60, shown.h * 3 / 4);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  const glm::vec3 moved = player->transform().position() - before;
  eng::Camera* cam = eng::Camera::main(t.world());
  ASSERT_NE(cam, nullptr);
  const glm::vec3 right = cam->transform().rotation() * glm::vec3(1.f, 0.f, 0.f);
  const glm::vec3 ahead = glm::normalize(glm::cross(right, glm::vec3(0.f, 1.f, 0.f)));
  EXPECT_GT(glm::dot(moved, right), 1.f) << "the joystick did not walk the player";
  EXPECT_LT(std::abs(glm::dot(moved, ahead)), glm::dot(moved, right) * 0.5f) << "walked off the drag's direction";
}

}  // namespace
