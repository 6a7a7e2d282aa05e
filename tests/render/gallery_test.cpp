// The bundled island as a player sees it on a portrait phone (540 × 1170):
// the beach and the village by day with a full backpack, the pause menu,
// the mineshaft and the dungeon by torchlight, a meal on the campfire and
// the character in the tailor's outfit. Each shot is checked for what
// it must show; with ISLE_GALLERY_DIR set the shots are written there (the
// README's gallery comes from this test).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ads/my_ad_manager.h"
#include "buildings/cooking.h"
#include "buildings/object_menu.h"
#include "core/follow_camera.h"
#include "core/pause_menu.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "render/front_end.h"
#include "testing/harness.h"
#include "testing/island.h"
#include "window_test_support.h"

namespace {

struct Shot {
  std::vector<std::uint8_t> px;
  int w = 0, h = 0;
  // Mean brightness 0..255 of a region given in fractions of the frame.
  double brightness(float x0 = 0.f, float y0 = 0.f, float x1 = 1.f, float y1 = 1.f) const {
    double sum = 0.0;
    long n = 0;
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
      for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
        sum += (px[i] + px[i + 1] + px[i + 2]) / 3.0;
        ++n;
      }
    return n ? sum / static_cast<double>(n) : 0.0;
  }
  // Share of pixels in a region close to a colour.
  double share(int r, int g, int b, int tolerance, float x0 = 0.f, float y0 = 0.f, float x1 = 1.f,
               float y1 = 1.f) const {
    long hits = 0, n = 0;
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
      for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
        if (std::abs(px[i] - r) + std::abs(px[i + 1] - g) + std::abs(px[i + 2] - b) <= tolerance) ++hits;
        ++n;
      }
    return n ? static_cast<double>(hits) / static_cast<double>(n) : 0.0;
  }
};

// One stay on the island in a window; the window closes before the world.
struct Visit {
  // Opens the island with the player stored at a place of the given biome
  // (0 island, 1 mineshaft, 2 dungeon), past the opening fade.
  bool open(const std::string& position, int biome) {
    rendertest::chooseDrivers();
    t.prefs().setInt("vorn-prepopup-accepted", 1);
    t.prefs().setString("PlayerPosition", position);
    t.prefs().setInt("CheckpointType", biome);
    if (!t.world().loadScene(eng::Resources::contentDir() + "/scenes/island.json")) {
      ADD_FAILURE() << ::testing::PrintToString(t.logTexts());
      return false;
    }
    render::FrontEndOptions o = rendertest::hiddenWindow(540, 1170);
    o.hidden = !std::getenv("DISPLAY");
    fe = std::make_unique<render::FrontEnd>(o);
    if (!fe->open(t.world())) return false;
    t.step(240);  // the fade from black and the camera settling; nothing needs drawing meanwhile
    return true;
  }
  Shot shoot(const char* name) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(fe->pollEvents(t.world()));
      t.step(1);
      fe->present(t.world());
    }
    fe->captureNextFrame();
    t.step(1);
    fe->present(t.world());
    Shot s;
    s.px = fe->readPixels(s.w, s.h);
    if (const char* dir = std::getenv("ISLE_GALLERY_DIR"))
      fe->saveScreenshot((std::filesystem::path(dir) / (std::string(name) + ".png")).string());
    return s;
  }

  isletest::TestWorld t;
  std::unique_ptr<render::FrontEnd> fe;
};

TEST(Gallery, BeachAndVillageByDayWithTheBackpackFullAndThePauseMenu) {
  Visit v;
  if (!v.open("[27, -0.4, 118]", 0)) SKIP_WITHOUT_WINDOW("no window here");
  isletest::TestWorld& t = v.t;
  auto* bag = t.find("/Player")->getComponent<game::InventorySystem>();
  ASSERT_NE(bag, nullptr);
  for (const char* item : {"Items/Wood", "Items/Stone", "Items/Fish", "Items/Fiber", "Items/Plank", "Items/IronOre",
                           "Items/IronBar", "Items/Cloth", "Items/Gold", "Items/Scroll"})
    bag->addInventory(eng::Resources::load<game::InventoryItem>(item), 7);
  t.step(30);
  const Shot day = v.shoot("beach");
  ASSERT_EQ(day.px.size(), static_cast<std::size_t>(day.w) * day.h * 4);
  EXPECT_GT(day.brightness(), 110.0) << "daylight";
  // The backpack's rows in the upper left: the wood icon's brown and the
  // fish icon's blue are there.
  EXPECT_GT(day.share(0x9c, 0x6a, 0x35, 60, 0.f, 0.08f, 1.f, 0.4f), 0.0005) << "no wood icon in the backpack";
  EXPECT_GT(day.share(0x4a, 0x93, 0xd9, 60, 0.f, 0.08f, 1.f, 0.4f), 0.0005) << "no fish icon in the backpack";
  // The pause button's dark plate in the top-right corner.
  EXPECT_GT(day.share(0x26, 0x34, 0x45, 40, 0.8f, 0.f, 1.f, 0.1f), 0.05) << "no pause button top right";

  auto* menu = t.find("/PauseCanvas")->getComponent<game::PauseMenu>();
  ASSERT_NE(menu, nullptr);
  menu->Open();
  const Shot paused = v.shoot("menu");
  EXPECT_LT(paused.brightness(), day.brightness() * 0.7) << "the panel dims the world";
  EXPECT_GT(paused.share(0x2d, 0x4a, 0x66, 30, 0.1f, 0.3f, 0.9f, 0.6f), 0.05) << "no switch buttons";
  menu->Close();
}

// Beside the Gold AD chest on the way into the village: the offer panel
// slides down over the world, and watching plays the stand-in network's
// full-screen ad in the window.
TEST(Gallery, TheGoldADChestItsOfferPanelAndTheFullScreenAd) {
  Visit v;
  if (!v.open("[18, 0.906, 95.8]", 0)) SKIP_WITHOUT_WINDOW("no window here");
  isletest::TestWorld& t = v.t;
  t.stepSeconds(3.0);  // the ad network starts and fills
  eng::RectTransform* panel = game::MyAdManager::adPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_FLOAT_EQ(panel->anchoredPosition.y, game::MyAdManager::kPanelShownY) << "the offer is up";
  const Shot offer = v.shoot("ads-offer-panel");
  // The panel's dark brown body and its green watch button, low on the screen.
  EXPECT_GT(offer.share(0x2e, 0x28, 0x1c, 40, 0.f, 0.6f, 1.f, 1.f), 0.2) << "no offer panel";
  EXPECT_GT(offer.share(0x4c, 0xaf, 0x50, 40, 0.f, 0.6f, 1.f, 1.f), 0.03) << "no watch button";

  eng::GameObject* watch = t.find("/Ads/AdCanvas/ADPanel/Body/Watch");
  ASSERT_NE(watch, nullptr);
  ASSERT_TRUE(eng::ui::click(t.world(), watch->getComponent<eng::RectTransform>()->screenRect().center()));
  t.stepSeconds(1.0);
  const Shot ad = v.shoot("ads-fullscreen");
  EXPECT_GT(ad.share(0x10, 0x18, 0x20, 24), 0.6) << "the full-screen ad covers the game";
  t.stepSeconds(8.0);  // plays to its end and pays
  // The player closes it, as on a phone.
  eng::GameObject* close = t.find("CloseButton");
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(eng::ui::click(t.world(), close->getComponent<eng::RectTransform>()->screenRect().center()));
  t.stepSeconds(1.0);
  const Shot after = v.shoot("ads-chest-paid");
  EXPECT_LT(after.share(0x10, 0x18, 0x20, 24), 0.2) << "the ad closed";
}

TEST(Gallery, TheMineshaftAndTheDungeonAreDarkButTorchlit) {
  struct Place {
    const char* name;
    const char* position;
    int biome;
  };
  for (const Place& p : {Place{"mineshaft", "[32, 3.9, -37]", 1}, Place{"dungeon", "[32, 3.9, -69]", 2}}) {
    SCOPED_TRACE(p.name);
    Visit v;
    if (!v.open(p.position, p.biome)) SKIP_WITHOUT_WINDOW("no window here");
    const Shot s = v.shoot(p.name);
    EXPECT_LT(s.brightness(), 110.0) << "underground is darker than the day";
    // Torchlight: the middle of the frame, where the player stands, is
    // brighter than the corners.
    const double centre = s.brightness(0.3f, 0.35f, 0.7f, 0.65f);
    const double corner = s.brightness(0.f, 0.85f, 0.2f, 1.f);
    EXPECT_GT(centre, corner + 8.0) << "no light around the player";
  }
}

TEST(Gallery, ThePlayerShowsThroughWhatHidesIt) {
  Visit v;
  if (!v.open("[27, -0.4, 118]", 0)) SKIP_WITHOUT_WINDOW("no window here");
  isletest::TestWorld& t = v.t;
  eng::GameObject* player = t.find("/Player");
  ASSERT_NE(player, nullptr);
  // A green wall between the camera (behind and above, towards +z) and the
  // player, as a tree trunk or a door would stand.
  t.load(R"({"objects": [{"name": "Wall", "components": [{"type": "Model", "castShadow": false,
    "primitives": [{"shape": "box", "scale": [3, 4, 0.4], "color": "#2a8a3a"}]}]}]})");
  eng::GameObject* wall = t.find("/Wall");
  ASSERT_NE(wall, nullptr);
  const glm::vec3 p = player->transform().position();
  wall->transform().setPosition(p + glm::vec3(0.f, 1.5f, 1.6f));
  // The flat blue tint where the wall covers the player, in the middle of
  // the screen where the camera keeps the player.
  auto tinted = [](const Shot& s) {
    long n = 0;
    for (int y = s.h * 2 / 5; y < s.h * 3 / 5; ++y)
      for (int x = s.w / 3; x < s.w * 2 / 3; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * s.w + x) * 4;
        const int r = s.px[i], g = s.px[i + 1], b = s.px[i + 2];
        if (b > g + 10 && b > r + 40 && b > 110) ++n;
      }
    return n;
  };
  const Shot seen = v.shoot("behind-wall");
  // The player hidden: what is left bluish there is not the silhouette.
  for (eng::Model* m : player->getComponentsInChildren<eng::Model>(true)) m->setEnabled(false);
  const Shot gone = v.shoot("behind-wall-hidden");
  EXPECT_GT(tinted(seen), tinted(gone) + 150) << "no silhouette where the wall hides the player";
}

TEST(Gallery, AMealOnTheCampfireAndTheCharacterInTheTailorsOutfit) {
  {
    Visit v;
    // A built campfire, the player beside it with fish already known.
    v.t.prefs().setInt("Building_Campfire_Wood", 10);
    v.t.prefs().setInt("Building_Campfire_Stone", 5);
    v.t.prefs().setInt("Building_Campfire", 1);
    const auto* fish = eng::Resources::load<game::InventoryItem>("Items/Fish");
    v.t.prefs().setInt(fish->firstUsedKey(), 1);
    if (!v.open("[32.4, 0.6, 112.2]", 0)) SKIP_WITHOUT_WINDOW("no window here");
    isletest::TestWorld& t = v.t;
    t.find("/Player")->getComponent<game::InventorySystem>()->addInventory(fish, 4);
    auto* cam = game::FollowCamera::main();
    ASSERT_NE(cam, nullptr);
    cam->offset = {0.f, 5.5f, 5.f};
    t.stepSeconds(2.0);
    eng::GameObject* campfire = t.find("/Campfire");
    ASSERT_NE(campfire, nullptr);
    auto* menu = campfire->findChild("Canvas")->findChild("Menu")->getComponent<game::ObjectMenuUI>();
    ASSERT_TRUE(menu->gameObject().activeInHierarchy()) << "the menu is up while the player stands at the fire";
    auto* grill = campfire->findChild("GrilledFish")->getComponent<game::Cooker>();
    menu->work(*grill);
    t.stepSeconds(1.6);
    ASSERT_TRUE(grill->isCooking);
    const Shot cooking = v.shoot("campfire-cooking");
    // The working bar's green fill on its dark panel under the menu.
    EXPECT_GT(cooking.share(0x7c, 0xd3, 0x5a, 40), 0.001) << "no working bar filling";
    EXPECT_GT(cooking.share(0x1d, 0x2b, 0x36, 30), 0.005) << "no working panel";
  }
  {
    // The tailor's stall built beside the sawmill, its menu offering the
    // tunic, the player in front of it with the price in the backpack.
    Visit v;
    isletest::storeVillageUpToTheSawmill(v.t.prefs());
    for (const auto& [key, amount] : std::vector<std::pair<const char*, int>>{{"Building_Tailor_Wood", 15},
                                                                              {"Building_Tailor_Plank", 8},
                                                                              {"Building_Tailor_Fiber", 6},
                                                                              {"Building_Tailor", 1},
                                                                              {"InventoryItemFirst_Fiber", 1},
                                                                              {"InventoryItemFirst_Cloth", 1}})
      v.t.prefs().setInt(key, amount);
    if (!v.open("[7, 0.906, 102.6]", 0)) SKIP_WITHOUT_WINDOW("no window here");
    isletest::TestWorld& t = v.t;
    auto* bag = t.find("/Player")->getComponent<game::InventorySystem>();
    bag->addInventory(eng::Resources::load<game::InventoryItem>("Items/Fiber"), 8);
    bag->addInventory(eng::Resources::load<game::InventoryItem>("Items/Cloth"), 3);
    auto* cam = game::FollowCamera::main();
    ASSERT_NE(cam, nullptr);
    cam->offset = {0.f, 6.5f, 4.5f};
    t.stepSeconds(3.0);
    const Shot shop = v.shoot("tailor-shop");
    // The tunic on the dress form and the ready (green) entry to sew one.
    EXPECT_GT(shop.share(0x3f, 0x8a, 0x4a, 40), 0.001) << "no tunic on the dress form";
    EXPECT_GT(shop.share(0x2f, 0x7a, 0x3c, 40), 0.005) << "no tunic entry to press";
  }
  // The character in the ranger outfit on the village green, turned to the
  // camera, close up: the green tunic, the hat, the cape's red edges.
  Visit v;
  v.t.prefs().setInt("Clothes_clothesCurrentLevel", 2);
  if (!v.open("[20, 0.906, 104]", 0)) SKIP_WITHOUT_WINDOW("no window here");
  isletest::TestWorld& t = v.t;
  auto* cam = game::FollowCamera::main();
  ASSERT_NE(cam, nullptr);
  cam->offset = {0.f, 3.2f, 3.4f};
  t.find("/Player")->transform().setRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
  t.stepSeconds(3.0);
  const Shot dressed = v.shoot("outfit");
  EXPECT_GT(dressed.share(0x2f, 0x5e, 0x3a, 50, 0.3f, 0.3f, 0.7f, 0.7f), 0.005) << "no tunic";
  EXPECT_GT(dressed.share(0x5a, 0x3a, 0x20, 50, 0.3f, 0.2f, 0.7f, 0.6f), 0.005) << "no hat";
}

}  // namespace
