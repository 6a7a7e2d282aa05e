// The windowed front end drawing a small scene off screen: terrain, sea,
// a model with its shadow, particles and an interface panel, read back as
// pixels and written as a PNG. Skips when the machine has no display or GL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <SDL.h>

#include "engine/audio.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/model.h"
#include "engine/ui.h"
#include "render/front_end.h"
#include "testing/harness.h"
#include "window_test_support.h"

namespace {

// A camera behind and above the centre looking down towards -z (screen up
// is world -z, as with the game's follow camera); a 40 x 40 m terrain with
// sand at the edges and grass in the middle; sea beyond; a red player
// stand-in in the centre, a magenta bubble sprite beside it.
const char* kScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [20, 18, 36], "rotation": [40, 180, 0],
   "components": [{"type": "Camera"}]},
  {"name": "Directional Light", "rotation": [50, -30, 0],
   "components": [{"type": "Light", "intensity": 1, "ambientIntensity": 1.8}]},
  {"name": "Island", "position": [0, -0.5, 0], "layer": 11, "components": [{"type": "Terrain",
    "shape": {"samplesX": 21, "samplesZ": 21, "cellSize": 2, "baseHeight": 0,
              "hills": [{"center": [20, 20], "radius": 14, "height": 4, "plateau": 0.3}],
              "layers": {"sandHeight": 1.0, "rockHeight": 20}}}]},
  {"name": "Sea", "position": [20, 0.2, 20], "layer": 4,
   "components": [{"type": "WaterSurface", "size": [300, 300], "sea": true, "color": "#1f5f8f"}]},
  {"name": "Player", "tag": "Player", "position": [20, 4.5, 20], "components": [{"type": "Model", "primitives": [
    {"shape": "capsule", "scale": [2.5, 1.5, 2.5], "color": "#ff0000"}]}]},
  {"name": "Bubble", "position": [23, 6, 20], "components": [{"type": "SpriteRenderer", "size": 2, "color": "#ff00ff"}]},
  {"name": "Sparks", "position": [20, 7, 20], "components": [{"type": "ParticleSystem", "emissionRate": 40,
    "startSpeed": 2, "startColor": "#ffff00", "endColor": "#ffff0000", "startSize": 0.4}]},
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Banner", "components": [
      {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 200]},
      {"type": "Image", "color": "#00ff00"}]}]}]})";

struct Rgb {
  int r, g, b;
};

Rgb pixelAt(const std::vector<std::uint8_t>& px, int w, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
  return {px[i], px[i + 1], px[i + 2]};
}

TEST(FrontEnd, DrawsSceneAndInterfaceAndWritesScreenshot) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.load(kScene);
  const std::filesystem::path shot =
      std::filesystem::path(testing::TempDir()) / ("isle_front_end_test_" + std::to_string(getpid()) + ".png");
  std::filesystem::remove(shot);

  render::FrontEndOptions o;
  o.width = 270;
  o.height = 585;
  o.hidden = true;
  o.screenshotPath = shot.string();
  o.screenshotAfterFrames = 3;
  render::FrontEnd fe(o);
  if (!fe.open(t.world()))
    SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here: " << ::testing::PrintToString(t.logTexts()));

  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(fe.pollEvents(t.world()));
    if (i == 3) fe.captureNextFrame();
    t.step(1);
    fe.present(t.world());
  }
  EXPECT_TRUE(fe.screenshotWritten());
  ASSERT_TRUE(std::filesystem::exists(shot));
  {
    std::ifstream in(shot, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  }

  int w = 0, h = 0;
  std::vector<std::uint8_t> px = fe.readPixels(w, h);
  ASSERT_EQ(w, fe.drawableSize().x);
  ASSERT_EQ(h, fe.drawableSize().y);
  ASSERT_EQ(px.size(), static_cast<std::size_t>(w) * h * 4);

  // Count the kinds of colour on screen.
  const eng::Color sky = eng::RenderSettings::get().background;
  int skyCount = 0, red = 0, green = 0, water = 0, land = 0, yellow = 0, magenta = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = pixelAt(px, w, x, y);
      if (std::abs(c.r - static_cast<int>(sky.r * 255)) < 3 && std::abs(c.g - static_cast<int>(sky.g * 255)) < 3 &&
          std::abs(c.b - static_cast<int>(sky.b * 255)) < 3)
        ++skyCount;
      if (c.r > 150 && c.g < 60 && c.b < 60) ++red;
      if (c.g > 240 && c.r < 20 && c.b < 20) ++green;
      if (c.b > c.r + 30 && c.b > c.g && c.r < 120) ++water;
      if (c.r > 80 && c.g > 80 && c.b < c.g - 20 && !(c.r > 150 && c.g < 60)) ++land;
      if (c.r > 200 && c.g > 200 && c.b < 120) ++yellow;
      if (c.r > 240 && c.g < 20 && c.b > 240) ++magenta;
    }
  const int total = w * h;
  EXPECT_LT(skyCount, total / 2) << "mostly background";
  EXPECT_GT(water, total / 50) << "no sea";
  EXPECT_GT(land, total / 50) << "no terrain";
  EXPECT_GT(red, 50) << "no model";
  EXPECT_GT(yellow, 3) << "no particles";
  EXPECT_GT(magenta, 100) << "no sprite";
  // The banner spans the top 200 of 2340 reference units.
  EXPECT_GT(green, w * h * 150 / 2340 / 2) << "no interface";
  Rgb top = pixelAt(px, w, w / 2, 5);
  EXPECT_EQ(top.g, 255);
  EXPECT_EQ(top.r, 0);

  // The player stand-in sits at the centre of the camera's aim.
  int redNearCentre = 0;
  for (int y = h / 2 - h / 6; y < h / 2 + h / 6; ++y)
    for (int x = w / 2 - w / 6; x < w / 2 + w / 6; ++x) {
      Rgb c = pixelAt(px, w, x, y);
      if (c.r > 150 && c.g < 60 && c.b < 60) ++redNearCentre;
    }
  EXPECT_GT(redNearCentre, red / 2);

  // A hidden model is not drawn.
  t.find("Player")->getComponent<eng::Model>()->setEnabled(false);
  fe.captureNextFrame();
  t.step(1);
  fe.present(t.world());
  px = fe.readPixels(w, h);
  int redAfter = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = pixelAt(px, w, x, y);
      if (c.r > 150 && c.g < 60 && c.b < 60) ++redAfter;
    }
  EXPECT_EQ(redAfter, 0);

  // F1's inspector draws over the top left of the frame and goes away again.
  auto changedFrom = [&](const std::vector<std::uint8_t>& base) {
    fe.captureNextFrame();
    t.step(1);
    fe.present(t.world());
    std::vector<std::uint8_t> now = fe.readPixels(w, h);
    int changed = 0;
    for (int y = 0; y < h / 3; ++y)
      for (int x = 0; x < w / 2; ++x) {
        Rgb a = pixelAt(base, w, x, y), b = pixelAt(now, w, x, y);
        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40) ++changed;
      }
    return changed;
  };
  const std::vector<std::uint8_t> plain = px;
  fe.setInspectorVisible(true);
  EXPECT_GT(changedFrom(plain), w * h / 20) << "no inspector";
  fe.setInspectorVisible(false);
  EXPECT_LT(changedFrom(plain), w * h / 200);
  if (!std::getenv("ISLE_KEEP_SHOT")) std::filesystem::remove(shot);
}

// Blob shadows, which small props keep under the sun's shadow map: one
// standing on the terrain leaves one; one sunk wholly below the surface (a
// defeated enemy sinking away) leaves none. A large model casts into the
// map instead.
TEST(FrontEnd, OnlyModelsAboveTheGroundLeaveABlobShadow) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [20, 12, 30], "rotation": [40, 180, 0],
     "components": [{"type": "Camera"}]},
    {"name": "Directional Light", "rotation": [50, -30, 0], "components": [{"type": "Light", "intensity": 1}]},
    {"name": "Island", "layer": 11, "components": [{"type": "Terrain",
      "shape": {"samplesX": 21, "samplesZ": 21, "cellSize": 2, "baseHeight": 0}}]},
    {"name": "Standing", "position": [18, 0, 20], "components": [{"type": "Model", "primitives": [
      {"shape": "box", "position": [0, 0.2, 0], "scale": [0.4, 0.4, 0.4], "color": "#ff0000"}]}]},
    {"name": "Sunk", "position": [22, -1.5, 20], "components": [{"type": "Model", "primitives": [
      {"shape": "box", "position": [0, 0.2, 0], "scale": [0.4, 0.4, 0.4], "color": "#00ff00"}]}]},
    {"name": "Hut", "position": [20, 0, 16], "components": [{"type": "Model", "primitives": [
      {"shape": "box", "position": [0, 1, 0], "scale": [2, 2, 2], "color": "#a06030"}]}]}]})");
  render::FrontEndOptions o;
  o.width = 270;
  o.height = 585;
  o.hidden = true;
  render::FrontEnd fe(o);
  if (!fe.open(t.world()))
    SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here: " << ::testing::PrintToString(t.logTexts()));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(fe.pollEvents(t.world()));
    t.step(1);
    fe.present(t.world());
  }
  EXPECT_EQ(fe.stats().shadows, 1);
  EXPECT_EQ(fe.stats().shadowCasters, 1) << "the hut, in the map";
}

TEST(FrontEnd, PauseFreezesScaledTimeAndRestoresIt) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.load(kScene);
  render::FrontEnd fe(rendertest::hiddenWindow(108, 234));
  if (!fe.open(t.world())) SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here");
  t.world().time().timeScale = 0.5f;
  fe.setPaused(t.world(), true);
  const double before = t.world().time().time;
  t.step(10);
  fe.present(t.world());  // draws though no frame ran since
  EXPECT_DOUBLE_EQ(t.world().time().time, before);
  fe.setPaused(t.world(), false);
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.5f);
  t.step(10);
  EXPECT_NEAR(t.world().time().time - before, 0.1, 1e-6);
  fe.close();
  // The world no longer draws through a closed window.
  t.step(1);
  EXPECT_FALSE(fe.isOpen());
}

// Mouse (and touch, which SDL delivers as mouse events) reaches the engine:
// a drag away from the interface steers the floating joystick, a press and
// release on a button clicks it, keys reach the input service.
TEST(FrontEnd, PointerAndKeysReachJoystickButtonsAndInput) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Stick", "components": [{"type": "Joystick", "radius": 50}]},
    {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
      {"name": "Go", "components": [
        {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 400]},
        {"type": "Image"}, {"type": "Button"}]}]}]})");
  render::FrontEnd fe(rendertest::hiddenWindow(200, 400));
  if (!fe.open(t.world())) SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here");
  int clicks = 0;
  t.find("/Hud/Go")->getComponent<eng::Button>()->onClick.addListener([&] { ++clicks; });
  ASSERT_TRUE(fe.pollEvents(t.world()));
  t.step(1);
  fe.present(t.world());  // publishes the window's size to the interface

  auto mouse = rendertest::pushMouse;
  auto* stick = t.find("Stick")->getComponent<eng::Joystick>();
  // The button covers the top 400 of 2340 reference units: ~68 of 400 pixels.
  // Window y runs down; a drag in the lower part moves the stick.
  mouse(SDL_MOUSEBUTTONDOWN, 100, 300);
  mouse(SDL_MOUSEMOTION, 125, 300);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  t.step(1);
  fe.present(t.world());
  EXPECT_TRUE(stick->dragging());
  EXPECT_NEAR(stick->Direction().x, 0.5f, 0.02f);
  EXPECT_NEAR(stick->Direction().y, 0.f, 0.02f);
  mouse(SDL_MOUSEMOTION, 100, 400);  // down the screen: away from screen-up, full length
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_NEAR(stick->Direction().y, -1.f, 0.02f);
  mouse(SDL_MOUSEBUTTONUP, 100, 400);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_FALSE(stick->dragging());
  EXPECT_EQ(clicks, 0);

  // On the button: a click, and no joystick drag.
  mouse(SDL_MOUSEBUTTONDOWN, 100, 20);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_FALSE(stick->dragging());
  mouse(SDL_MOUSEBUTTONUP, 102, 22);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_EQ(clicks, 1);
  // Pressed on the button, released off it: no click.
  mouse(SDL_MOUSEBUTTONDOWN, 100, 20);
  mouse(SDL_MOUSEBUTTONUP, 100, 300);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_EQ(clicks, 1);

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_D;
  key.key.keysym.sym = SDLK_d;
  SDL_PushEvent(&key);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_TRUE(eng::Input::get().key(eng::Key::D));
  EXPECT_NEAR(stick->Direction().x, 1.f, 1e-4f);
  key.type = SDL_KEYUP;
  SDL_PushEvent(&key);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_FALSE(eng::Input::get().key(eng::Key::D));

  // Escape pauses, and a paused game takes no presses.
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  key.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&key);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_TRUE(fe.paused());
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.f);
  mouse(SDL_MOUSEBUTTONDOWN, 100, 20);
  mouse(SDL_MOUSEBUTTONUP, 100, 20);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_EQ(clicks, 1);
}

}  // namespace

namespace {

struct RumbleLog {
  int calls = 0;
  Uint16 low = 0, high = 0;
};

// A virtual gamepad: its left stick steers the joystick, and a haptic pulse
// reaches its motors.
TEST(FrontEnd, GamepadStickSteersAndHapticPulsesRumbleIt) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Stick", "components": [{"type": "Joystick"}]}]})");
  render::FrontEnd fe(rendertest::hiddenWindow(108, 234));
  if (!fe.open(t.world())) SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here");

  RumbleLog log;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.userdata = &log;
  desc.Rumble = [](void* user, Uint16 low, Uint16 high) -> int {
    auto* l = static_cast<RumbleLog*>(user);
    ++l->calls;
    l->low = low;
    l->high = high;
    return 0;
  };
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();

  auto* stick = t.find("Stick")->getComponent<eng::Joystick>();
  // The hidden window never has focus, and SDL drops stick motion of
  // unfocused programs unless told otherwise.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(fe.pollEvents(t.world()));
    t.step(1);
    fe.present(t.world());
  }
  EXPECT_NEAR(stick->Direction().x, 1.f, 0.02f);
  EXPECT_NEAR(stick->Direction().y, 0.f, 0.02f);
  // Stick pushed up (negative y on the device) is screen-up.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_NEAR(stick->Direction().y, 1.f, 0.02f);

  eng::Haptics::get().pulse(eng::HapticPulse::Heavy);
  fe.present(t.world());
  EXPECT_GE(log.calls, 1);
  EXPECT_GT(log.low, 50000);
  EXPECT_GT(log.high, 40000);

  // Paused, the stick steers nothing.
  fe.setPaused(t.world(), true);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_NEAR(stick->Direction().y, 0.f, 1e-4f);
  fe.setPaused(t.world(), false);

  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  ASSERT_TRUE(fe.pollEvents(t.world()));
  EXPECT_NEAR(stick->Direction().y, 0.f, 1e-4f) << "a removed gamepad still steers";
}

}  // namespace

namespace {

// With a device open the device's pull sets the pace of the sound: a short
// clip ends once a present has queued more than its length, and game frames
// alone do not move it on.
TEST(FrontEnd, SoundGoesToTheDeviceWhichSetsItsPace) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Speaker", "components": [{"type": "AudioSource"}]}]})");
  render::FrontEnd fe(rendertest::hiddenWindow(108, 234, true));
  if (!fe.open(t.world())) SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here");
  eng::Audio& audio = eng::Audio::get();
  EXPECT_EQ(audio.outputRate(), 48000);

  auto clip = eng::AudioClip::tone("beep", 880.f, 0.03f);
  t.find("Speaker")->getComponent<eng::AudioSource>()->PlayOneShot(clip.get());
  EXPECT_EQ(audio.voiceCount(), 1u);
  t.step(5);  // 0.1 s of frames: the voice waits for the device
  EXPECT_EQ(audio.voiceCount(), 1u);
  fe.present(t.world());  // queues about 80 ms of sound
  EXPECT_EQ(audio.voiceCount(), 0u);

  // Closed, the world's sound keeps time with the frames again.
  fe.close();
  t.find("Speaker")->getComponent<eng::AudioSource>()->PlayOneShot(clip.get());
  t.step(5);
  EXPECT_EQ(audio.voiceCount(), 0u);
}

}  // namespace

namespace {

int brightPixels(const std::vector<std::uint8_t>& px, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = pixelAt(px, w, x, y);
      if (c.r > 200 && c.g > 200 && c.b > 200) ++n;
    }
  return n;
}

// Labels are drawn in the system's CJK-capable font: Chinese text shows its
// own glyphs, not the font's fallback box.
TEST(FrontEnd, LabelsDrawChineseGlyphs) {
  rendertest::chooseDrivers();
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
      {"name": "Back", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Image", "color": "#000000"}]},
      {"name": "Label", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "sizeDelta": [0, 400]},
        {"type": "Text", "text": "暂停", "fontSize": 300, "alignment": "MiddleCenter", "color": "#ffffff"}]}]}]})");
  render::FrontEnd fe(rendertest::hiddenWindow(270, 585));
  if (!fe.open(t.world())) SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here");
  auto draw = [&](const char* text) {
    t.find("/Hud/Label")->getComponent<eng::Text>()->setText(text);
    EXPECT_TRUE(fe.pollEvents(t.world()));
    fe.captureNextFrame();
    t.step(1);
    fe.present(t.world());
    int w = 0, h = 0;
    std::vector<std::uint8_t> px = fe.readPixels(w, h);
    return std::make_pair(px, brightPixels(px, w, h));
  };
  const auto [chinese, chineseInk] = draw("暂停");
  const auto [other, otherInk] = draw("新增");
  const auto [missing, missingInk] = draw("\xF0\x9F\x8C\x80\xF0\x9F\x8C\x80");  // two glyphs no font here has
  EXPECT_GT(chineseInk, 200) << "the label drew nothing";
  // Glyphs of their own: two different words look different, and unlike
  // what the font draws for characters it lacks.
  EXPECT_NE(chinese, other);
  EXPECT_NE(chinese, missing);
  EXPECT_NE(other, missing);
}

}  // namespace
