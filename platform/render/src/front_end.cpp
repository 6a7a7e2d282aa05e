/*
 * Runs the game's window: it turns SDL events into engine input, paints the 3D scene and the
 * interface, and shows the result with sound and rumble. A frame goes through pollEvents(), then
 * the world's update, which calls draw() back through the callback set in open(), then present(),
 * which swaps the buffers and draws first if the callback did not. The reasons for a pause share
 * one rule, halted(), which stops game time and shuts out new input. open() builds things in order
 * of dependence, and close() takes them down from whatever point was reached.
 */
#include "render/front_end.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "bridge.h"
#include "engine/log.h"
#include "engine/pause_hook.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "gl.h"
#include "icon_textures.h"
#include "inspector.h"
#include "scene_renderer.h"
#include "ui_painter.h"

namespace render {
namespace {

// Milliseconds on a clock that never goes back, so differences are never negative; the absolute
// value has no meaning. open() also hands this function to bridge::routeHaptics, because
// sendRumble() compares due times with it.
double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kAudioRate = 48000;
constexpr double kAudioLead = 0.08;  // seconds of sound kept queued ahead

// The keys the game reads, by their place on the keyboard (WASD stays WASD
// on other layouts).
bool keyOf(SDL_Scancode sc, eng::Key& out) {
  // Leaves out unchanged for a key the game does not read, so callers must test the result before
  // using it.
  switch (sc) {
    case SDL_SCANCODE_W: out = eng::Key::W; return true;
    case SDL_SCANCODE_A: out = eng::Key::A; return true;
    case SDL_SCANCODE_S: out = eng::Key::S; return true;
    case SDL_SCANCODE_D: out = eng::Key::D; return true;
    case SDL_SCANCODE_UP: out = eng::Key::Up; return true;
    case SDL_SCANCODE_DOWN: out = eng::Key::Down; return true;
    case SDL_SCANCODE_LEFT: out = eng::Key::Left; return true;
    case SDL_SCANCODE_RIGHT: out = eng::Key::Right; return true;
    case SDL_SCANCODE_SPACE: out = eng::Key::Space; return true;
    case SDL_SCANCODE_RETURN: out = eng::Key::Enter; return true;
    default: return false;
  }
}

// Texts that are in no content file but are drawn: the front end's own and
// the suffixes the game appends to item titles (a pickup's " 新增", a first
// find's " 被发现"), so their glyphs are in the atlas.
const std::vector<std::string> kOwnTexts = {"Paused", "暂停", " 新增", " 被发现"};

}  // namespace

struct FrontEnd::Impl {
  FrontEndOptions options;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  bool imgui = false;
  ImFont* font = nullptr;
  SceneRenderer scene;
  IconTextures icons;
  // Set near the end of a successful open() and cleared by close(), so a null here means there is
  // nothing to draw or mix.
  eng::World* world = nullptr;

  SDL_AudioDeviceID audio = 0;
  // Interleaved stereo samples, kept between calls so that its memory is reused.
  std::vector<float> mixBuffer;
  SDL_GameController* pad = nullptr;
  // Only the front is ever examined, so an entry waits until those before it have gone out.
  std::deque<bridge::Rumble> rumble;

  // Why game time stands still: the player's own pause (Escape, when the
  // scene has no pause menu of its own) and the window being away
  // (minimised or behind another window). Time stops with the first reason
  // and comes back, as it was, with the last.
  bool paused = false;
  bool minimised = false;
  bool unfocused = false;
  // Holds the scale from before the halt; meaningful only while halted() is true.
  float savedTimeScale = 1.f;
  bool halted() const { return paused || minimised || unfocused; }
  // Sets one reason; true when time stopped or started with it.
  bool setReason(eng::World& w, bool& reason, bool on);
  bool inspector = false;
  bool fullscreen = false;
  bool quit = false;

  // Pointer: every press goes to the engine's input (the joystick ignores
  // presses on the interface); a press and release on the same button
  // clicks it.
  bool pointerDown = false;
  glm::vec2 pressPoint{0.f};  // screen pixels, origin bottom-left
  // Physics time at the previous draw, from which the inspector works out the steps taken since.
  double lastFixedTime = 0.0;

  // Set at the end of draw() and cleared by present(), so one frame is not drawn twice.
  bool drewThisFrame = false;
  bool captureNext = false;
  bool screenshotDone = false;       // attempted
  bool screenshotWritten = false;    // and written
  std::vector<std::uint8_t> pixels;  // last captured frame, top row first
  int pixelsW = 0, pixelsH = 0;

  FrameTimings timings;
  PresentStats stats;
  double drawMsTotal = 0.0;  // for the closing line
  double swapMsTotal = 0.0;
  long long drawCount = 0;
  double lastPresent = 0.0;
  // Stays 0 until the first pollEvents(), which keeps draw() from measuring an update that had no
  // start.
  double pollEnd = 0.0;
  double startMs = 0.0;

  // Size in window units, the ones mouse events and the interface use. On a high-density display
  // it differs from drawable(): at a factor of two, an 800x600 window has 1600x1200 pixels.
  glm::vec2 windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
  }
  // Size in real pixels, for the viewport and for reading pixels back.
  glm::ivec2 drawable() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    return {w, h};
  }

  void openAudio(eng::World& w);
  void pumpAudio();
  void sendRumble();
  void draw(eng::World& w);
  void capture();
};

// Compares halted() before and after the change, so only the first reason to come and the last to
// go touch the time scale. Example: Escape saves scale 1 and sets 0; minimising then returns
// false; clearing the pause also returns false because minimised still holds; restoring the window
// puts 1 back and returns true.
bool FrontEnd::Impl::setReason(eng::World& w, bool& reason, bool on) {
  if (reason == on) return false;
  const bool wasHalted = halted();
  reason = on;
  // Without this return a second reason would save the scale 0 set by the first, and time would
  // not start again.
  if (halted() == wasHalted) return false;
  if (on) {
    savedTimeScale = w.time().timeScale;
    w.time().timeScale = 0.f;
    // A press begun before the halt must not end as a click after it, and keys held now may be let
    // go unnoticed.
    pointerDown = false;
    bridge::releaseAll(w);
  } else {
    w.time().timeScale = savedTimeScale;
  }
  return true;
}

// Tries a real output first and then SDL's dummy driver. If both fail, audio stays 0, which
// pumpAudio() and close() take as no sound.
void FrontEnd::Impl::openAudio(eng::World& w) {
  auto tryOpen = [this]() -> bool {
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    // No callback is set in want, so the device plays what pumpAudio() queues. The last argument
    // allows no change of format, so SDL converts if the hardware differs and the mixer can count
    // on stereo floats at kAudioRate.
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return audio != 0;
  };
  // Without a sound server or card, ALSA would only print a page of errors
  // before failing: go straight to the silent driver.
  const bool noDevice = !std::getenv("SDL_AUDIODRIVER") && !std::filesystem::exists("/dev/snd") &&
                        !std::getenv("PULSE_SERVER") &&
                        !(std::getenv("XDG_RUNTIME_DIR") &&
                          std::filesystem::exists(std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "pulse"));
  if (!noDevice && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && tryOpen()) {
    eng::log::info("Sound: {} output", SDL_GetCurrentAudioDriver());
  } else {
    // No sound card (servers, CI): the dummy driver keeps the same code path.
    std::string why = noDevice ? std::string("no sound card or server") : std::string(SDL_GetError());
    // The reason was copied into why beforehand, since the next SDL calls may replace the error
    // text.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_AudioInit("dummy") == 0 && tryOpen()) {
      eng::log::info("Sound: no output device ({}), playing silently", why);
    } else {
      eng::log::warn("Sound: no output device and no silent driver ({}); the game runs without sound", SDL_GetError());
      audio = 0;
      return;
    }
  }
  bridge::startAudio(w, kAudioRate, true);
  // SDL opens a device paused; playback starts only here, after the mixer has been set up.
  SDL_PauseAudioDevice(audio, 0);
}

// Tops the queue up to kAudioLead instead of adding a fixed amount per frame, so the sound keeps
// pace with the device at any frame rate.
void FrontEnd::Impl::pumpAudio() {
  if (!audio || !world) return;
  const Uint32 bytesPerFrame = 2 * sizeof(float);
  const Uint32 queued = SDL_GetQueuedAudioSize(audio) / bytesPerFrame;
  // The target is 0.08 * 48000 = 3840 frames: with 3000 still queued, 840 are mixed, and with 3840
  // or more, none. A frame of the game can thus take about 80 ms before the queue runs dry.
  const int want = static_cast<int>(kAudioLead * kAudioRate) - static_cast<int>(queued);
  if (want <= 0) return;
  mixBuffer.resize(static_cast<std::size_t>(want) * 2);
  bridge::mixAudio(*world, mixBuffer.data(), want);
  SDL_QueueAudio(audio, mixBuffer.data(), static_cast<Uint32>(want) * bytesPerFrame);
}

// Plays the rumbles that have fallen due. Without a controller they are dropped, so old ones do
// not go off when one is plugged in later.
void FrontEnd::Impl::sendRumble() {
  const double now = nowMs();
  while (!rumble.empty() && rumble.front().dueMs <= now) {
    const bridge::Rumble& r = rumble.front();
    if (pad) SDL_GameControllerRumble(pad, r.low, r.high, r.ms);
    // r refers to the front entry, so it may be removed only after its last use.
    rumble.pop_front();
  }
}

// Draws the 3D scene first and then one ImGui frame on top, into the back buffer; nothing is
// visible until present() swaps.
void FrontEnd::Impl::draw(eng::World& w) {
  const double t0 = nowMs();
  // The time between the end of event polling and this point is what the world's update took.
  if (pollEnd > 0.0) timings.updateMs = t0 - pollEnd;
  const glm::ivec2 px = drawable();
  const glm::vec2 screen = windowSize();
  // A window without area gets no ImGui frame, and drewThisFrame stays false.
  if (px.x <= 0 || px.y <= 0) return;
  CameraView view = bridge::camera(w, screen);
  scene.draw(w, view, px, static_cast<float>(w.time().unscaledTime));

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  // The background list lies beneath all ImGui windows, so the inspector covers the game's
  // interface. World sprites go in before the interface and so end up under it.
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  paintWorldSprites(w, bg, view, screen, icons);
  paintInterface(w, bg, font, screen, icons);
  const bridge::StickDrawing stick = bridge::joystick(w);
  if (stick.visible)
    paintJoystick(bg, {stick.base.x, screen.y - stick.base.y}, {stick.knob.x, screen.y - stick.knob.y}, stick.radius);
  // Shown for every reason to halt, not only the player's pause. The foreground list puts the
  // shade over the inspector as well.
  if (halted()) {
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    fg->AddRectFilled({0, 0}, {screen.x, screen.y}, IM_COL32(0, 0, 0, 110));
    const char* label = "Paused";
    // The label takes 9% of the width as its size but at least 24: a width of 1080 gives 97.2, and
    // a width of 200 gives 24 instead of 18.
    float size = std::max(24.f, screen.x * 0.09f);
    ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.f, label);
    fg->AddText(font, size, {(screen.x - ts.x) * 0.5f, (screen.y - ts.y) * 0.5f}, IM_COL32(255, 255, 255, 235), label);
  }
  if (inspector) {
    timings.drawCalls = scene.stats().drawCalls;
    timings.instances = scene.stats().modelInstances;
    const eng::TimeState& time = w.time();
    // Rounding absorbs the error of summed steps: from 2.00 to 2.04 at 0.02 a step gives 2, even
    // if the division yields 1.9999.
    timings.physicsSteps = static_cast<int>(std::lround((time.fixedTime - lastFixedTime) / time.fixedDeltaTime));
    drawInspector(w, timings, &inspector);
  }
  // Updated even when the inspector is hidden, or its first frame would count all the steps since
  // it was last open.
  lastFixedTime = w.time().fixedTime;
  ImGui::Render();
  glViewport(0, 0, px.x, px.y);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  drewThisFrame = true;
  timings.drawMs = nowMs() - t0;
  drawMsTotal += timings.drawMs;
  ++drawCount;
}

// Copies the back buffer to pixels. It must run after draw() and before the swap, because the back
// buffer's content is undefined afterwards. A window without area leaves the earlier capture in
// place.
void FrontEnd::Impl::capture() {
  glm::ivec2 px = drawable();
  if (px.x <= 0 || px.y <= 0) return;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(px.x) * px.y * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, px.x, px.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL rows run bottom-up; images top-down.
  pixels.resize(raw.size());
  const std::size_t row = static_cast<std::size_t>(px.x) * 4;
  // Turns the rows over: in an image 3 rows high, output row 0 comes from GL row 2 and output row
  // 2 from GL row 0.
  for (int y = 0; y < px.y; ++y)
    std::copy_n(raw.data() + static_cast<std::size_t>(px.y - 1 - y) * row, row,
                pixels.data() + static_cast<std::size_t>(y) * row);
  pixelsW = px.x;
  pixelsH = px.y;
}

FrontEnd::FrontEnd(FrontEndOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

// close() still uses the world given to open(), so that world must outlive this object unless
// close() was called earlier.
FrontEnd::~FrontEnd() { close(); }

bool FrontEnd::isOpen() const { return impl_->window != nullptr; }

// Returns true at once when the window is already open. On failure it logs a warning, undoes what
// was built and returns false, so the caller may go on without a window. The world is kept by
// pointer until close().
bool FrontEnd::open(eng::World& world) {
  Impl& m = *impl_;
  if (m.window) return true;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    eng::log::warn("Window: SDL could not start video ({})", SDL_GetError());
    return false;
  }
  // SDL reads these attributes when the window and the context are created, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);  // the player's silhouette behind trees
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (m.options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (m.options.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (m.options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  m.fullscreen = m.options.fullscreen;
  m.window = SDL_CreateWindow(m.options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m.options.width,
                              m.options.height, flags);
  if (!m.window) {
    eng::log::warn("Window: cannot create a {}x{} window ({})", m.options.width, m.options.height, SDL_GetError());
    // close() calls SDL_Quit() only when there is a window, so this path has to do it itself.
    SDL_Quit();
    return false;
  }
  m.gl = SDL_GL_CreateContext(m.window);
  if (!m.gl) {
    eng::log::warn("Window: no OpenGL 3.3 core context ({})", SDL_GetError());
    close();
    return false;
  }
  SDL_GL_MakeCurrent(m.window, m.gl);
  SDL_GL_SetSwapInterval(m.options.vsync ? 1 : 0);
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Makes one number of the version: 3.3 becomes 33 and passes, 3.2 becomes 32 and fails, 4.1
  // becomes 41.
  if (major * 10 + minor < 33) {
    eng::log::warn("Window: OpenGL {}.{} is older than the 3.3 the renderer needs", major, minor);
    close();
    return false;
  }
  std::string error;
  // The renderer needs the context made current above; ImGui is not started yet, which close()
  // knows from the imgui flag.
  if (!m.scene.init(error)) {
    eng::log::warn("Window: the renderer did not start: {}", error);
    close();
    return false;
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini next to the player's files
  ImGui_ImplSDL2_InitForOpenGL(m.window, m.gl);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  m.imgui = true;
  // The texts tell the font loader which glyphs are needed. The font has to be loaded after the
  // ImGui context exists and before the first frame uses it.
  std::vector<std::string> texts = contentTexts(eng::Resources::contentDir());
  texts.insert(texts.end(), kOwnTexts.begin(), kOwnTexts.end());
  m.font = loadInterfaceFont(texts, 36.f);
  m.icons.setContentDir(eng::Resources::contentDir());

  // Takes the first device that SDL knows as a game controller and leaves the others closed.
  for (int i = 0; i < SDL_NumJoysticks() && !m.pad; ++i)
    if (SDL_IsGameController(i)) m.pad = SDL_GameControllerOpen(i);
  if (m.options.audio) m.openAudio(world);
  bridge::routeHaptics(world, m.rumble, &nowMs);

  m.world = &world;
  // The callback holds this object's address, so close() must take it back from the world.
  world.setDrawCallback([this] {
    if (impl_->world) impl_->draw(*impl_->world);
  });
  // Both start here, so the first frame time and the average rate leave out the start-up work
  // above.
  m.startMs = m.lastPresent = nowMs();
  eng::log::info("Window: {}x{}, {}", m.options.width, m.options.height,
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  return true;
}

// Each part is tested and then cleared, so this works after a half-finished open() and does
// nothing the second time. The order matters: the world lets go first, ImGui and the GL objects go
// while the context exists, then the context, the window and SDL itself.
void FrontEnd::close() {
  Impl& m = *impl_;
  if (m.world && m.gl && m.stats.frames > 0 && !m.options.screenshotPath.empty() && !m.screenshotDone) {
    // The run ended before the screenshot was due: the last state is better
    // than no file at all.
    m.draw(*m.world);
    m.capture();
    m.screenshotDone = true;
    m.screenshotWritten = saveScreenshot(m.options.screenshotPath);
    if (m.screenshotWritten)
      eng::log::info("Screenshot written to {} at close, after {} frames and {:.2f} s (earlier than asked)",
                     m.options.screenshotPath, m.stats.frames, m.world->time().unscaledTime);
  }
  if (m.window && m.stats.frames > 0) {
    const double seconds = (nowMs() - m.startMs) / 1000.0;
    eng::log::info("Window: {} frames in {:.1f} s, {:.1f} fps; drawing {:.2f} ms and showing {:.2f} ms a frame",
                   m.stats.frames, seconds, m.stats.averageFps,
                   m.drawCount ? m.drawMsTotal / static_cast<double>(m.drawCount) : 0.0,
                   m.swapMsTotal / static_cast<double>(m.stats.frames));
  }
  if (m.world) {
    // From here on the world can no longer call draw(), whose resources are freed below.
    m.world->setDrawCallback({});
    bridge::stopHaptics(*m.world);
    if (m.audio) bridge::startAudio(*m.world, kAudioRate, false);
    m.world = nullptr;
  }
  m.rumble.clear();
  if (m.audio) {
    SDL_CloseAudioDevice(m.audio);
    m.audio = 0;
  }
  if (m.pad) {
    SDL_GameControllerClose(m.pad);
    m.pad = nullptr;
  }
  if (m.imgui) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    m.imgui = false;
  }
  if (m.gl) {
    // Empties the texture map while the context is current, so the destructor of icons later finds
    // nothing to delete.
    m.icons.release();
    m.scene.shutdown();
    SDL_GL_DeleteContext(m.gl);
    m.gl = nullptr;
  }
  if (m.window) {
    SDL_DestroyWindow(m.window);
    m.window = nullptr;
    SDL_Quit();
  }
}

// Empties the event queue into the engine, then reads the gamepad stick. Returns false when the
// window is not open, when the player closes it or when the world asks to quit.
bool FrontEnd::pollEvents(eng::World& world) {
  Impl& m = *impl_;
  if (!m.window) return false;
  SDL_Event e;
  const float screenH = m.windowSize().y;
  // SDL counts y from the top, the engine from the bottom: in a window 600 high, y = 100 becomes
  // 500.
  auto point = [screenH](int x, int y) { return glm::vec2(static_cast<float>(x), screenH - static_cast<float>(y)); };
  // Touch arrives as mouse events too (SDL's default), so one path serves both.
  while (SDL_PollEvent(&e)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    // ImGui's claim on the mouse or keyboard counts only while the inspector is shown; otherwise
    // all input belongs to the game.
    const bool imguiMouse = m.imgui && m.inspector && ImGui::GetIO().WantCaptureMouse;
    const bool imguiKeys = m.imgui && m.inspector && ImGui::GetIO().WantCaptureKeyboard;
    switch (e.type) {
      case SDL_QUIT: m.quit = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          m.quit = true;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          // The reason is lifted before the world is told, so its handlers already see the
          // restored time scale.
          m.setReason(world, m.unfocused, false);
          world.notifyFocus(true);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // Keys released elsewhere never come back as key-up events.
          bridge::releaseAll(world);
          // setReason() clears this too, but only if time was still running; losing focus during a
          // pause needs it done here.
          m.pointerDown = false;
          m.setReason(world, m.unfocused, true);
          world.notifyFocus(false);
        } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          // A phone sent to the background: the game is paused.
          if (m.setReason(world, m.minimised, true)) world.notifyPause(true);
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
          // The world hears of a pause only when time really stopped or started: minimising while
          // the player has paused sends nothing.
          if (m.setReason(world, m.minimised, false)) world.notifyPause(false);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        // Shortcuts act on the first press only, or a held key would switch them back and forth.
        if (down && !e.key.repeat) {
          if (e.key.keysym.sym == SDLK_ESCAPE) {
            // The scene's own pause menu when it has one: one pause for
            // the key and the on-screen button.
            eng::PauseMenuHook* menu = world.findService<eng::PauseMenuHook>();
            // A pause set by this class is lifted first, even if the scene has its own menu;
            // otherwise Escape would open the menu over it.
            if (!m.paused && menu && menu->present()) {
              // The menu does not go through setReason(), so held keys have to be released here.
              bridge::releaseAll(world);
              menu->toggle();
            } else {
              setPaused(world, !m.paused);
            }
            break;
          }
          if (e.key.keysym.sym == SDLK_F1) {
            m.inspector = !m.inspector;
            break;
          }
          if (e.key.keysym.sym == SDLK_F11 || (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
            toggleFullscreen();
            break;
          }
        }
        eng::Key key;
        // Presses are dropped while halted or while ImGui has the keyboard, but releases always
        // pass, so that no key stays down in the engine.
        if (keyOf(e.key.keysym.scancode, key) && !(down && (m.halted() || imguiKeys))) bridge::setKey(world, key, down);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT || imguiMouse || m.halted()) break;
        m.pointerDown = true;
        m.pressPoint = point(e.button.x, e.button.y);
        bridge::pointerDown(world, m.pressPoint);
        break;
      case SDL_MOUSEMOTION:
        if (m.pointerDown) bridge::pointerMove(world, point(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        // A release counts only if its press was accepted and no halt came between, since both
        // cases leave pointerDown false.
        if (e.button.button != SDL_BUTTON_LEFT || !m.pointerDown) break;
        {
          const glm::vec2 p = point(e.button.x, e.button.y);
          m.pointerDown = false;
          bridge::pointerUp(world, p);
          // Both points are tested now, at the release. Sliding off the button before letting go
          // cancels the click, and so does a press that began elsewhere.
          eng::Button* pressed = eng::ui::hitTest(world, m.pressPoint);
          if (pressed && eng::ui::hitTest(world, p) == pressed) eng::ui::click(world, p);
        }
        break;
      // Each notch multiplies by 0.92: two notches away give 0.8464, one notch back about 1.087.
      // Equal turns in opposite directions therefore cancel out.
      case SDL_MOUSEWHEEL:
        // A notch away from the player zooms in.
        if (!imguiMouse && !m.halted() && e.wheel.y != 0)
          bridge::zoomCamera(world, std::pow(0.92f, static_cast<float>(e.wheel.y)));
        break;
      // A spread of 0.04 gives a factor of 0.9. The clamp holds one event between 0.8, reached at
      // 0.08, and 1.25, reached at -0.1; the threshold keeps finger tremble out.
      case SDL_MULTIGESTURE:
        // Two fingers spreading apart zoom in.
        if (!m.halted() && e.mgesture.numFingers >= 2 && std::abs(e.mgesture.dDist) > 1e-4f)
          bridge::zoomCamera(world, std::clamp(1.f - e.mgesture.dDist * 2.5f, 0.8f, 1.25f));
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // In this event which is a device index, as SDL_GameControllerOpen expects; in the removal
        // event it is an instance id, hence the different comparison there.
        if (!m.pad) m.pad = SDL_GameControllerOpen(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (m.pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m.pad)) == e.cdevice.which) {
          SDL_GameControllerClose(m.pad);
          m.pad = nullptr;
          // The stick is read below only while a pad is open, so its last tilt would otherwise
          // stay in force.
          bridge::setGamepadStick(world, glm::vec2(0.f));
        }
        break;
      default: break;
    }
  }
  if (m.pad) {
    // The joystick applies its own dead zone; y up is away from the player.
    glm::vec2 g{SDL_GameControllerGetAxis(m.pad, SDL_CONTROLLER_AXIS_LEFTX) / 32767.f,
                -SDL_GameControllerGetAxis(m.pad, SDL_CONTROLLER_AXIS_LEFTY) / 32767.f};
    // Sent on every call, so the stick is centred during a halt and takes effect again right after
    // it.
    bridge::setGamepadStick(world, m.halted() ? glm::vec2(0.f) : g);
  }
  m.pollEnd = nowMs();
  return !m.quit && !world.quitRequested();
}

// Finishes the frame: draws if needed, captures, swaps, then feeds sound and rumble and updates
// the figures.
void FrontEnd::present(eng::World& world) {
  Impl& m = *impl_;
  if (!m.window) return;
  if (!m.drewThisFrame) m.draw(world);
  ++m.stats.frames;
  // The frame count already includes this frame, so 1 means the first. Both limits must be met;
  // the small tolerance lets a time that summed up to just under the asked second count as
  // reached.
  const bool screenshotDue = !m.options.screenshotPath.empty() && !m.screenshotDone &&
                             m.stats.frames >= std::max(1, m.options.screenshotAfterFrames) &&
                             world.time().unscaledTime + 1e-9 >= m.options.screenshotAfterSeconds;
  if (screenshotDue || m.captureNext) {
    m.capture();
    m.captureNext = false;
  }
  if (screenshotDue) {
    // Marked before writing, so a failed write is not tried again on every later frame.
    m.screenshotDone = true;
    m.screenshotWritten = saveScreenshot(m.options.screenshotPath);
    if (m.screenshotWritten) eng::log::info("Screenshot written to {}", m.options.screenshotPath);
  }
  const double swapStart = nowMs();
  SDL_GL_SwapWindow(m.window);
  // With a software renderer the swap is where the pixels are made.
  m.swapMsTotal += nowMs() - swapStart;
  m.drewThisFrame = false;

  m.pumpAudio();
  m.sendRumble();

  const double now = nowMs();
  // Measured from the end of one present() to the end of the next, so it covers polling, update,
  // drawing and the swap.
  m.timings.frameMs = now - m.lastPresent;
  m.lastPresent = now;
  m.timings.fps = m.timings.frameMs > 0.0 ? 1000.0 / m.timings.frameMs : 0.0;
  m.stats.lastFrameMs = m.timings.frameMs;
  const double elapsed = (now - m.startMs) / 1000.0;
  m.stats.averageFps = elapsed > 0.0 ? static_cast<double>(m.stats.frames) / elapsed : 0.0;
  m.stats.drawCalls = m.scene.stats().drawCalls;
  m.stats.modelInstances = m.scene.stats().modelInstances;
  m.stats.combinedMeshes = m.scene.stats().combinedMeshes;
  m.stats.combinedVertices = m.scene.stats().combinedVertices;
  m.stats.particles = m.scene.stats().particles;
  m.stats.shadows = m.scene.stats().shadows;
}

bool FrontEnd::paused() const { return impl_->paused; }

// Tells the world only if time stopped or started: with the window unfocused, the reason changes
// but no notice goes out.
void FrontEnd::setPaused(eng::World& world, bool on) {
  Impl& m = *impl_;
  if (m.setReason(world, m.paused, on)) world.notifyPause(on);
}

bool FrontEnd::halted() const { return impl_->halted(); }

void FrontEnd::toggleFullscreen() {
  Impl& m = *impl_;
  if (!m.window) return;
  m.fullscreen = !m.fullscreen;
  SDL_SetWindowFullscreen(m.window, m.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool FrontEnd::inspectorVisible() const { return impl_->inspector; }
void FrontEnd::setInspectorVisible(bool on) { impl_->inspector = on; }

glm::ivec2 FrontEnd::drawableSize() const { return impl_->window ? impl_->drawable() : glm::ivec2(0); }

// Returns a copy of the last capture, not of the current screen. Call captureNextFrame(), let
// present() run, then read; before any capture the size is 0 by 0 and the result empty.
std::vector<std::uint8_t> FrontEnd::readPixels(int& width, int& height) const {
  width = impl_->pixelsW;
  height = impl_->pixelsH;
  return impl_->pixels;
}

// Writes the last captured frame and takes none itself, so a capture must have come first.
bool FrontEnd::saveScreenshot(const std::string& path) const {
  const Impl& m = *impl_;
  if (m.pixels.empty()) {
    eng::log::error("Screenshot {}: no frame has been captured yet", path);
    return false;
  }
  if (!stbi_write_png(path.c_str(), m.pixelsW, m.pixelsH, 4, m.pixels.data(), m.pixelsW * 4)) {
    eng::log::error("Screenshot {}: the PNG could not be written (folder missing or not writable?)", path);
    return false;
  }
  return true;
}

bool FrontEnd::screenshotWritten() const { return impl_->screenshotWritten; }

// Only sets a request; the next present() with an open window carries it out.
void FrontEnd::captureNextFrame() { impl_->captureNext = true; }

PresentStats FrontEnd::stats() const { return impl_->stats; }

}  // namespace render
