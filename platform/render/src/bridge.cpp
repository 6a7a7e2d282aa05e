/*
 * Hands window input, pauses and zoom to a World's services, and fetches the view, joystick, sound
 * and rumble the window needs in return. Input calls write a FedInput to the journal before they
 * act, so the record keeps the order of the session. The callbacks set by camera() and
 * routeHaptics() outlive their call and hold references to the world or the queue.
 */
#include "bridge.h"

#include <algorithm>

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/input_journal.h"
#include "engine/object.h"
#include "engine/pause_hook.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace render::bridge {

// A screen of zero height gives the fallback an aspect of 1 instead of a division by zero.
CameraView camera(eng::World& world, glm::vec2 screen) {
  eng::ui::setScreenSize(world, screen);
  if (eng::Camera* cam = eng::Camera::main(world)) return cameraView(*cam);
  // Without a camera the fallback view is the projection; a camera that
  // appears later takes over at once.
  CameraView view = fallbackCamera(world, screen.y > 0.f ? screen.x / screen.y : 1.f);
  // view and screen are copied, so the projection keeps this call's values until the next call
  // replaces it; world is held by reference and must outlive the callback.
  eng::ui::setWorldToScreen(world, [&world, view, screen](const glm::vec3& p) -> std::optional<glm::vec3> {
    if (eng::Camera* cam = eng::Camera::main(world)) {
      glm::vec3 s = cam->worldToScreenPoint(p);
      // Points level with the camera or behind it give none, since their pixels would be
      // meaningless.
      if (s.z <= 0.f) return std::nullopt;
      return s;
    }
    return view.worldToScreen(p, screen);
  });
  return view;
}

void pointerDown(eng::World& world, glm::vec2 p) {
  eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Down, p});
  world.service<eng::Input>().pointerDown(p);
}
void pointerMove(eng::World& world, glm::vec2 p) {
  eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Move, p});
  world.service<eng::Input>().pointerMove(p);
}
void pointerUp(eng::World& world, glm::vec2 p) {
  eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Up, p});
  world.service<eng::Input>().pointerUp(p);
}
void setKey(eng::World& world, eng::Key key, bool down) {
  // FedInput is filled by position: kind, point, code, flag, factor. Fields before the one needed
  // are spelled out as {} or 0.
  eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Key, {}, static_cast<int>(key), down});
  world.service<eng::Input>().setKey(key, down);
}
void setGamepadStick(eng::World& world, glm::vec2 stick) {
  // A pad reports every frame; only a change is worth telling.
  eng::Input& in = world.service<eng::Input>();
  // Compares before the new value is stored, and clamped: a raw (1.2, 0) after a held (1, 0) is no
  // change.
  if (in.gamepadStick() != glm::clamp(stick, glm::vec2(-1.f), glm::vec2(1.f)))
    eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Stick, stick});
  in.setGamepadStick(stick);
}
void releaseAll(eng::World& world) {
  eng::InputJournal::noteIn(world, {eng::FedInput::Kind::ReleaseAll});
  world.service<eng::Input>().releaseAll();
}
void zoomCamera(eng::World& world, float factor) {
  eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Zoom, {}, 0, false, factor});
  if (eng::Camera* cam = eng::Camera::main(world)) cam->zoomBy(factor);
}
void holdTime(eng::World& world, bool on) { eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Halt, {}, 0, on}); }
void notifyPause(eng::World& world, bool paused) {
  eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Pause, {}, 0, paused});
  world.notifyPause(paused);
}
void notifyFocus(eng::World& world, bool focused) {
  eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Focus, {}, 0, focused});
  world.notifyFocus(focused);
}
bool togglePauseMenu(eng::World& world) {
  eng::PauseMenuHook* menu = world.findService<eng::PauseMenuHook>();
  // A menu that is registered but not present() counts as none.
  if (!menu || !menu->present()) return false;
  eng::InputJournal::noteIn(world, {eng::FedInput::Kind::Menu});
  return menu->toggle();
}

StickDrawing joystick(eng::World& world) {
  StickDrawing d;
  for (eng::Joystick* j : world.findObjectsOfType<eng::Joystick>()) {
    // The first enabled joystick under drag wins; with none, visible stays false.
    if (!j->isActiveAndEnabled() || !j->dragging()) continue;
    d.visible = true;
    d.base = j->basePosition();
    d.knob = j->knobPosition();
    d.radius = j->radius;
    break;
  }
  return d;
}

void startAudio(eng::World& world, int rate, bool deviceDriven) {
  eng::Audio& a = world.service<eng::Audio>();
  a.setOutputRate(rate);
  a.setDeviceDriven(deviceDriven);
}

void mixAudio(eng::World& world, float* out, int frames) {
  // Negative frames become 0, as the cast to size_t would turn them into a huge count. out needs
  // room for two floats per frame.
  world.service<eng::Audio>().mix(out, static_cast<std::size_t>(std::max(frames, 0)), 2);
}

void routeHaptics(eng::World& world, std::deque<Rumble>& queue, double (*nowMs)()) {
  world.service<eng::Haptics>().setSink([&queue, nowMs](eng::HapticPulse, const std::vector<eng::RumbleStep>& steps) {
    // Read once per pulse, so its steps share one base: at 1000 ms, delays of 0 and 80 fall due at
    // 1000 and 1080.
    const double now = nowMs();
    // Clamps first because converting an out-of-range float to uint16_t is undefined; 0.5 becomes
    // 32767.
    auto motor = [](float v) { return static_cast<std::uint16_t>(std::clamp(v, 0.f, 1.f) * 65535.f); };
    for (const eng::RumbleStep& s : steps)
      queue.push_back(
          {now + s.delayMs, motor(s.low), motor(s.high), static_cast<std::uint32_t>(std::max(s.durationMs, 0))});
  });
}

void stopHaptics(eng::World& world) {
  // The empty sink drops the lambda and its reference to the queue.
  if (eng::Haptics* h = world.findService<eng::Haptics>()) h->setSink({});
}

}  // namespace render::bridge
