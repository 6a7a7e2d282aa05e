// What stands between the game and the device: the camera's projection,
// pointer, keys and gamepad feeding the on-screen joystick, sound sources
// and the mixer, and haptic pulses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/resources.h"
#include "engine/ui/screen.h"
#include "engine/world.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

void expectVec(const glm::vec3& got, const glm::vec3& want, float tol = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}
// Tighter by default than the three-component form, since most values compared here are joystick
// directions of length 1 or less. The knob position, in pixels, passes a wider tolerance of its
// own.
void expectVec(const glm::vec2& got, const glm::vec2& want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

// ---- camera -----------------------------------------------------------------------

TEST(Camera, ProjectsWorldPointsToScreenPixelsAndBack) {
  isletest::TestWorld t;  // headless screen: 1080 x 2340
  // No position or rotation is given, so the camera sits at the origin looking along +z, and the
  // points in the table are both world and camera coordinates.
  t.load(
      R"({"objects": [{"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 60}]}]})");
  eng::Camera* cam = eng::Camera::main(t.world());
  ASSERT_NE(cam, nullptr);
  // The field of view is the full vertical angle, so half of it, 30 degrees, spans half the
  // height: 10 * tan(30°) is about 5.77 m. The half width follows from the aspect, 5.77 * 1080 /
  // 2340, or about 2.66 m.
  const float up = 10.f * std::tan(glm::radians(30.f));  // half the view's height at 10 m
  const float aspect = 1080.f / 2340.f;
  struct Case {
    const char* name;
    glm::vec3 world;
    glm::vec3 screen;
  };
  // Screen y grows upwards from the bottom edge, and z is the distance in front of the camera in
  // metres, not a normalised depth. At 20 m the half height doubles to 11.55 m, so the same point
  // is only halfway to the top edge: 1170 + 585 = 1755.
  const Case cases[] = {
      {"straight ahead: the centre", {0, 0, 10}, {540, 1170, 10}},
      {"top edge", {0, up, 10}, {540, 2340, 10}},
      {"right edge", {up * aspect, 0, 10}, {1080, 1170, 10}},
      {"bottom-left quarter", {-up * aspect * 0.5f, -up * 0.5f, 10}, {270, 585, 10}},
      {"twice as far, half as far from the centre", {0, up, 20}, {540, 1755, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectVec(cam->worldToScreenPoint(c.world), c.screen);
    // Starts from the expected pixel rather than the computed one, so an error in the forward
    // projection cannot cancel out in the way back.
    expectVec(cam->screenToWorldPoint(c.screen), c.world);
  }
  // Only the sign of z is checked: it is what tells a point behind the camera from one in front.
  EXPECT_LT(cam->worldToScreenPoint({0, 0, -5}).z, 0.f) << "behind the camera";
  // Viewport coordinates are fractions of the screen, with the top edge at y = 1, while z stays in
  // metres.
  expectVec(cam->worldToViewportPoint({0, up, 10}), {0.5f, 1.f, 10.f});

  // The ray starts 0.3 m in front of the camera along the view, not at the camera's own position.
  const eng::CameraRay ray = cam->screenPointToRay({540, 1170});
  expectVec(ray.direction, {0, 0, 1});
  expectVec(ray.origin, {0, 0, 0.3f});

  // Turned to face +x, and on a landscape screen.
  cam->transform().localPosition = {5, 2, 0};
  // A quarter turn about +y carries the view from +z to +x. From x = 5, the world point at x = 15
  // is therefore 10 m straight ahead.
  cam->transform().localRotation = glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0));
  // The camera follows the new size without being reloaded. With aspect 2 the half width at 10 m
  // is twice the half height, which is why an offset of up * 2 lands exactly on the right edge, x
  // = 2000.
  eng::ui::setScreenSize(t.world(), {2000, 1000});
  EXPECT_FLOAT_EQ(cam->aspect(), 2.f);
  expectVec(cam->worldToScreenPoint({15, 2, 0}), {1000, 500, 10});
  expectVec(cam->worldToScreenPoint({15, 2 + up, 0}), {1000, 1000, 10});
  // Local +x of a camera facing +x is world -z.
  expectVec(cam->worldToScreenPoint({15, 2, -up * 2.f}), {2000, 500, 10});
}

// Walks down the order of choice by taking cameras away one at a time: the tagged one, then any
// enabled one, then null. Callers must therefore be ready for a null result.
TEST(Camera, MainIsTheTaggedEnabledCameraElseAnyEnabledOne) {
  isletest::TestWorld t;
  EXPECT_EQ(eng::Camera::main(t.world()), nullptr);
  t.load(R"({"objects": [
    {"name": "Minimap", "components": [{"type": "Camera"}]},
    {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera"}]}]})");
  EXPECT_EQ(eng::Camera::main(t.world())->gameObject().name, "Main");
  // Two different ways of dropping out are covered: here the component is disabled while its
  // object stays active, further down the whole object is switched off.
  t.find("Main")->getComponent<eng::Camera>()->setEnabled(false);
  EXPECT_EQ(eng::Camera::main(t.world())->gameObject().name, "Minimap");
  t.find("Minimap")->setActive(false);
  EXPECT_EQ(eng::Camera::main(t.world()), nullptr);
}

// ---- input and the joystick ---------------------------------------------------------

class JoystickTest : public ::testing::Test {
 protected:
  // The radius of 180 pixels is the drag length that gives full deflection, so the directions
  // expected from drags below are the finger's offset divided by 180.
  void SetUp() override {
    t.load(R"({"objects": [{"name": "Joystick", "components": [{"type": "Joystick", "radius": 180}]}]})");
    stick = t.find("Joystick")->getComponent<eng::Joystick>();
  }
  eng::Input& in() { return t.world().service<eng::Input>(); }

  isletest::TestWorld t;
  // Borrowed from the world above, which owns the component. It stays valid only as long as the
  // Joystick object is not destroyed.
  eng::Joystick* stick = nullptr;
};

TEST_F(JoystickTest, DragFromWhereTheFingerWentDownGivesTheDirection) {
  // The base jumps to the point of the press, so touching down gives no direction by itself,
  // wherever the finger lands. Only movement away from that point counts.
  in().pointerDown({300, 400});
  EXPECT_TRUE(stick->dragging());
  expectVec(stick->basePosition(), {300, 400});
  struct Case {
    glm::vec2 finger;
    glm::vec2 direction;
  };
  // About 0.707, the length of each component of a unit vector at 45 degrees.
  const float d = std::sqrt(0.5f);
  // Offsets shorter than the radius scale linearly: 90 of 180 pixels gives 0.5. Longer ones are
  // cut to length 1 and keep their angle: (180, 180) is about 255 pixels long, so it reads (0.707,
  // 0.707), the same as (700, 700).
  for (const Case& c : {Case{{300, 400}, {0, 0}}, Case{{390, 400}, {0.5f, 0}}, Case{{300, 220}, {0, -1}},
                        Case{{300 - 720, 400}, {-1, 0}}, Case{{480, 580}, {d, d}}, Case{{1000, 1100}, {d, d}}}) {
    SCOPED_TRACE(testing::PrintToString(std::vector<float>{c.finger.x, c.finger.y}));
    in().pointerMove(c.finger);
    expectVec(stick->Direction(), c.direction);
    // The slack covers rounding in the normalisation, which can leave a length a hair above 1.
    EXPECT_LE(glm::length(stick->Direction()), 1.f + 1e-5f);
    EXPECT_FLOAT_EQ(stick->Horizontal(), stick->Direction().x);
    EXPECT_FLOAT_EQ(stick->Vertical(), stick->Direction().y);
  }
  // The finger is still at (1000, 1100) from the last case, but the knob stops at the radius: 180
  // * 0.707 is about 127, which puts it near (427, 527).
  expectVec(stick->knobPosition(), glm::vec2(300, 400) + glm::vec2(d, d) * 180.f, 1e-2f);
  in().pointerUp({1000, 1100});
  EXPECT_FALSE(stick->dragging());
  expectVec(stick->Direction(), {0, 0});
  // Without a drag the base goes back to its resting place, given as fractions of the screen:
  // (540, 421.2).
  expectVec(stick->basePosition(), glm::vec2(0.5f, 0.18f) * glm::vec2(1080, 2340));
}

// The sources are ranked, not added up: a drag wins over the gamepad stick, and the stick over the
// keys. The test switches them on from weakest to strongest without releasing the weaker ones.
TEST_F(JoystickTest, WithoutADragTheGamepadStickThenTheKeysSteer) {
  // Two keys together are normalised to length 1, so a diagonal steers no harder than a single
  // key.
  in().setKey(eng::Key::W, true);
  in().setKey(eng::Key::D, true);
  const float d = std::sqrt(0.5f);
  expectVec(stick->Direction(), {d, d});
  // Arrows count too; opposite keys cancel.
  in().setKey(eng::Key::Left, true);
  // Left cancels D on the x axis and W alone remains, back at full length.
  expectVec(stick->Direction(), {0, 1});
  // A stick inside its dead zone leaves the keys in charge; beyond it, the
  // stick steers, rescaled from the dead zone's edge.
  in().setGamepadStick({0.1f, 0});
  expectVec(stick->Direction(), {0, 1});
  // With the dead zone ending at 0.15 the rescaling gives (0.575 - 0.15) / (1 - 0.15) = 0.5, so
  // the direction grows from zero at the edge instead of jumping.
  in().setGamepadStick({0.575f, 0});
  expectVec(stick->Direction(), {0.5f, 0});
  in().setGamepadStick({3, 0});  // clamped to 1
  expectVec(stick->Direction(), {1, 0});
  // A drag beats both.
  in().pointerDown({500, 500});
  // The stick is still pushed fully right and the keys are still held, yet the result is the drag
  // alone: 90 / 180 = 0.5 upwards.
  in().pointerMove({500, 590});
  expectVec(stick->Direction(), {0, 0.5f});
  // Drag, stick and keys are all active here. Had one of them been left set, the direction would
  // not be zero.
  in().releaseAll();
  expectVec(stick->Direction(), {0, 0});
}

TEST_F(JoystickTest, ZeroEndsTheDragUntilTheNextPressAndHidingReadsZero) {
  in().pointerDown({500, 500});
  in().pointerMove({680, 500});
  expectVec(stick->Direction(), {1, 0});
  // Only the joystick lets go. As far as the input is concerned the finger is still down, which is
  // why the next move has to be ignored explicitly.
  stick->Zero();
  expectVec(stick->Direction(), {0, 0});
  in().pointerMove({500, 680});
  expectVec(stick->Direction(), {0, 0});  // the finger still down steers no more
  in().pointerUp({500, 680});
  in().pointerDown({500, 500});
  in().pointerMove({500, 320});
  expectVec(stick->Direction(), {0, -1});

  // Hiding switches the object off and drops the drag in the same call, while the pointer remains
  // pressed.
  stick->Hide();
  EXPECT_FALSE(stick->gameObject().activeSelf());
  EXPECT_FALSE(stick->dragging());
  // The key goes down while the joystick is hidden and is not lost: the direction reads zero now,
  // and (1, 0) as soon as it is shown, because held keys are read as a state and not as events.
  in().setKey(eng::Key::D, true);
  expectVec(stick->Direction(), {0, 0});
  stick->Show();
  expectVec(stick->Direction(), {1, 0});
  // Had the old drag been resumed, the finger 400 pixels below its press would read (0, -1). The
  // held D key still decides.
  in().pointerMove({500, 100});
  expectVec(stick->Direction(), {1, 0});  // the press from before the hide is not picked up again
}

TEST_F(JoystickTest, PressesOutsideItsAreaOrOnTheInterfaceAreNotItsOwn) {
  // The area is given in fractions of the screen, so the joystick takes presses up to y = 1170.
  stick->areaMax = {1.f, 0.5f};  // the lower half of the screen
  // The joystick is used again below, so this load must add the Hud beside it and leave it alive.
  // The button fills its anchors exactly, 270 by 585 pixels in the bottom left corner, and so
  // overlaps the joystick's area.
  t.load(R"({"objects": [{"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Pause", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.25, 0.25],
      "sizeDelta": [0, 0]}, {"type": "Image"}, {"type": "Button"}]}]}]})");
  // The listener below writes into this list by reference, so no pointer event may be sent once
  // the test has returned.
  std::vector<std::string> others;
  // Returning true from down claims the press, and the claimed press's move and release then come
  // to this listener. It is added after the joystick's and so is asked later.
  in().addPointerListener({.down =
                               [&](glm::vec2) {
                                 others.push_back("down");
                                 return true;
                               },
                           .move = [&](glm::vec2) { others.push_back("move"); },
                           .up = [&](glm::vec2) { others.push_back("up"); }});
  in().pointerDown({540, 2000});  // upper half
  EXPECT_FALSE(stick->dragging());
  in().pointerMove({540, 1900});
  in().pointerUp({540, 1900});
  EXPECT_THAT(others, ElementsAre("down", "move", "up"));
  others.clear();
  // This point is inside the joystick's area as well, so the interface must come first in line.
  in().pointerDown({100, 100});  // on the button
  EXPECT_FALSE(stick->dragging());
  in().pointerUp({100, 100});
  // What the listener heard of the button press is not checked. The list is emptied so that the
  // last check covers the joystick's press alone.
  others.clear();
  in().pointerDown({800, 300});  // the joystick's: later listeners hear only the press
  EXPECT_TRUE(stick->dragging());
  in().pointerMove({800, 400});
  in().pointerUp({800, 400});
  // Press, move and release all went to the joystick, so none of them was passed on.
  EXPECT_THAT(others, IsEmpty());
}

TEST_F(JoystickTest, PressAndKeyEdgesLastUntilTheEndOfTheFrame) {
  in().pointerDown({10, 10});
  in().setKey(eng::Key::Space, true);
  EXPECT_TRUE(in().pointerPressedThisFrame());
  EXPECT_TRUE(in().keyPressedThisFrame(eng::Key::Space));
  // Ending the frame clears the pressed and released edges but leaves the held states alone.
  t.step(1);
  EXPECT_FALSE(in().pointerPressedThisFrame());
  EXPECT_FALSE(in().keyPressedThisFrame(eng::Key::Space));
  EXPECT_TRUE(in().pointerHeld());
  EXPECT_TRUE(in().key(eng::Key::Space));
  // An edge needs a change from up to down, so key repeat from a device does not count as a new
  // press.
  in().setKey(eng::Key::Space, true);  // held, not pressed again
  EXPECT_FALSE(in().keyPressedThisFrame(eng::Key::Space));
  in().pointerUp({20, 30});
  EXPECT_TRUE(in().pointerReleasedThisFrame());
  // A release carries its own position, which replaces that of the press at (10, 10) even without
  // a move in between.
  expectVec(in().pointerPosition(), {20, 30});
  t.step(1);
  EXPECT_FALSE(in().pointerReleasedThisFrame());
}

// ---- audio ------------------------------------------------------------------------

TEST(Audio, StartsAreRecordedWithVolumeAndTimeAndVoicesEndHeadless) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Player", "children": [{"name": "Voice",
    "components": [{"type": "AudioSource", "volume": 0.8}]}]}]})");
  auto* src = t.find("/Player/Voice")->getComponent<eng::AudioSource>();
  // The source is handed plain pointers, so both clips are held here for the whole test. Their
  // lengths matter: 0.5 s and 0.2 s are measured against the frames stepped below.
  auto beep = eng::AudioClip::tone("Beep", 440.f, 0.5f);
  auto hum = eng::AudioClip::tone("Hum", 110.f, 0.2f);
  eng::Audio& audio = t.world().service<eng::Audio>();
  // Ten frames of 0.02 s, which is where the recorded time of 0.2 comes from.
  t.step(10);
  src->PlayOneShot(beep.get(), 0.5f);
  ASSERT_EQ(audio.played().size(), 1u);
  const eng::AudioPlay& p = audio.played()[0];
  EXPECT_EQ(p.clip, "Beep");
  EXPECT_EQ(p.source, "/Player/Voice");
  // The source's volume times the one shot's: 0.8 * 0.5.
  EXPECT_FLOAT_EQ(p.volume, 0.4f);
  EXPECT_NEAR(p.time, 0.2, 1e-6);
  EXPECT_TRUE(p.oneShot);
  EXPECT_TRUE(src->isPlaying());

  // A looping clip over the one shot; Play again replaces it, one shots go on.
  src->clip = hum.get();
  src->loop = true;
  src->Play();
  // Each source has one voice for its own clip, and a second Play restarts that one. With the one
  // shot beside it that makes two voices, not three.
  src->Play();
  EXPECT_EQ(audio.voiceCount(), 2u);
  // After 0.6 s both clips are past their length. Beep ends, and Hum is kept only by its loop
  // flag. No samples are taken here; game time alone ends the voice.
  t.stepSeconds(0.6);  // the one shot has ended; the loop goes on
  EXPECT_EQ(audio.voiceCount(), 1u);
  EXPECT_TRUE(src->isPlaying());
  src->Stop();
  EXPECT_FALSE(src->isPlaying());
  // Starts are counted, not voices: Beep once and Hum twice, including the start that was
  // replaced.
  EXPECT_EQ(audio.played().size(), 3u);

  // Nothing to play is said, not recorded.
  src->PlayOneShot(nullptr);
  EXPECT_EQ(audio.played().size(), 3u);
  EXPECT_FALSE(t.logTexts(eng::LogLevel::Warning).empty());
}

TEST(Audio, MixerScalesByVolumesMutesAndClamps) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "volume": 0.5}]},
                         {"name": "B", "components": [{"type": "AudioSource"}]}]})");
  eng::Audio& audio = t.world().service<eng::Audio>();
  audio.setDeviceDriven(true);
  // The same rate as the clip's, so each output frame uses up exactly one sample and the voices'
  // ends can be counted by hand.
  audio.setOutputRate(8000);
  auto flat = eng::AudioClip::fromSamples("Flat", std::vector<float>(8, 0.8f), 8000);
  auto* a = t.find("A")->getComponent<eng::AudioSource>();
  auto* b = t.find("B")->getComponent<eng::AudioSource>();
  a->PlayOneShot(flat.get());
  // The odd filler would show if the mixer added to the buffer or left part of it unwritten.
  std::vector<float> out(4, -9.f);
  // A single-channel clip goes to both channels at 0.8 * 0.5 = 0.4. The arguments are frames, then
  // channels, so four values are written but only two of A's eight samples are used.
  audio.mix(out.data(), 2, 2);  // two frames of stereo
  EXPECT_THAT(out, ElementsAre(0.4f, 0.4f, 0.4f, 0.4f));
  b->PlayOneShot(flat.get());
  audio.mix(out.data(), 2, 2);
  EXPECT_THAT(out, ElementsAre(1.f, 1.f, 1.f, 1.f)) << "0.4 + 0.8 clamped";
  b->mute = true;
  // Mute and master volume act on voices already playing: 0.4 * 0.5 + 0 = 0.2. The muted voice
  // still moves on through its samples.
  audio.masterVolume = 0.5f;
  audio.mix(out.data(), 2, 2);
  EXPECT_THAT(out, ElementsAre(0.2f, 0.2f, 0.2f, 0.2f));
  // Device-driven voices move only with the samples taken.
  t.step(50);
  EXPECT_EQ(audio.voiceCount(), 2u);
  // A has used six samples and runs out within these three. B started one call later, has used
  // four, and now stands at seven of eight.
  audio.mix(out.data(), 3, 1);
  EXPECT_EQ(audio.voiceCount(), 1u) << "A's eight samples are used up, B has one left";
}

// A recipe that cannot be built fails the scene that uses it, and the log must name both the asset
// and the field at fault.
TEST(Audio, BrokenClipRecipeNamesTheField) {
  struct Case {
    const char* clip;
    const char* message;
  };
  const Case cases[] = {
      {R"({"type": "AudioClip", "parts": [{"wave": "hiss"}], "length": 1})", "wave: 'hiss'"},
      {R"({"type": "AudioClip", "parts": [], "length": 1})", "at least one part"},
      {R"({"type": "AudioClip", "parts": [{"frequency": 0}], "length": 1})", "frequency"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    isletest::TestWorld t;
    eng::Resources::addMemory("Audio/Broken", c.clip);
    EXPECT_FALSE(t.loadScene(R"({"objects": [{"name": "Radio", "components": [
      {"type": "AudioSource", "clip": "Audio/Broken"}]}]})"));
    std::string all;
    for (const std::string& line : t.logTexts(eng::LogLevel::Error)) all += line + "\n";
    EXPECT_THAT(all, HasSubstr(c.message));
    EXPECT_THAT(all, HasSubstr("Audio/Broken"));
    // The next case puts another recipe under the same path, so nothing kept from this one may
    // remain.
    eng::Resources::clearCache();
  }
}

// ---- haptics ----------------------------------------------------------------------

TEST(Haptics, PulsesAreRecordedAndSentUnlessSwitchedOff) {
  isletest::TestWorld t;
  eng::Haptics& h = t.world().service<eng::Haptics>();
  std::vector<std::string> sent;
  // The sink is the way out to the device. It receives the pulse together with the rumble steps
  // made for it.
  h.setSink([&](eng::HapticPulse p, const std::vector<eng::RumbleStep>& steps) {
    sent.push_back(std::string(eng::hapticName(p)) + " x" + std::to_string(steps.size()));
  });
  t.step(5);
  // The free function is given no world, yet its pulse arrives in this world's service.
  eng::haptic(eng::HapticPulse::Light);
  t.step(5);
  eng::haptic(eng::HapticPulse::Success);
  ASSERT_EQ(h.pulses().size(), 2u);
  EXPECT_EQ(h.pulses()[0].pulse, eng::HapticPulse::Light);
  EXPECT_NEAR(h.pulses()[0].time, 0.1, 1e-6);
  EXPECT_EQ(h.pulses()[1].pulse, eng::HapticPulse::Success);
  EXPECT_NEAR(h.pulses()[1].time, 0.2, 1e-6);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_THAT(sent[0], HasSubstr("light"));
  EXPECT_THAT(sent[1], HasSubstr("success"));
  // A pulse without steps would be recorded but not felt, so each kind listed must have at least
  // one.
  for (eng::HapticPulse p : {eng::HapticPulse::Light, eng::HapticPulse::Medium, eng::HapticPulse::Heavy,
                             eng::HapticPulse::Success, eng::HapticPulse::Failure})
    EXPECT_FALSE(eng::Haptics::rumbleOf(p).empty()) << eng::hapticName(p);

  // Switching off drops a pulse before it is either recorded or sent, so both counts stay at two.
  h.setEnabled(false);
  eng::haptic(eng::HapticPulse::Heavy);
  EXPECT_EQ(h.pulses().size(), 2u);
  EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
