// A person's window session recorded and played back headless: what the
// window fed the game (a drag of the joystick, keys, the pause menu by
// Escape, the window losing and regaining focus) goes on the tape with the
// frame times, and the replay leaves the same store and the player where the
// window left it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include <SDL.h>

#include "app.h"
#include "bot/session.h"
#include "engine/clock.h"
#include "engine/world.h"
#include "player/player.h"
#include "render/front_end.h"
#include "sdk/consent_initializer.h"
#include "testing/temp_dir.h"
#include "window_test_support.h"

namespace fs = std::filesystem;

namespace {

// The render front end in a hidden portrait window, behind the App's
// interface.
class HiddenWindow : public isle::FrontEnd {
 public:
  HiddenWindow() : window_(rendertest::hiddenWindow(270, 585)) {}
  bool open(eng::World& w) override { return window_.open(w); }
  bool pollEvents(eng::World& w) override { return window_.pollEvents(w); }
  void present(eng::World& w) override { window_.present(w); }
  bool close() override {
    window_.close();
    return true;
  }

 private:
  render::FrontEnd window_;
};

// Passes every hook to the session and, at chosen frames, queues window
// events as a person makes them; the front end takes them on the next frame.
// Keeps where the player ended.
class Person : public isle::RunDriver {
 public:
  Person(std::shared_ptr<bot::Session> s, std::map<int, std::function<void()>> script)
      : session_(std::move(s)), script_(std::move(script)) {}
  bool prepare(std::uint64_t& seed, std::unique_ptr<eng::WallClock>& clock) override {
    return session_->prepare(seed, clock);
  }
  void started(eng::World& w) override { session_->started(w); }
  double beforeFrame(eng::World& w, double dt) override {
    if (auto it = script_.find(frame_++); it != script_.end()) it->second();
    return session_->beforeFrame(w, dt);
  }
  void afterFrame(eng::World& w) override {
    session_->afterFrame(w);
    if (const game::Player* p = game::Player::find()) {
      end_ = p->transform().position();
      if (frame_ == kBeforeInput) start_ = end_;
    }
  }
  bool done() const override { return session_->done(); }
  bool finish(eng::World& w, isle::RunSummary& s) override { return session_->finish(w, s); }
  static constexpr int kBeforeInput = 550;
  glm::vec3 start() const { return start_; }
  glm::vec3 end() const { return end_; }

 private:
  std::shared_ptr<bot::Session> session_;
  std::map<int, std::function<void()>> script_;
  int frame_ = 0;
  glm::vec3 start_{0.f}, end_{0.f};
};

void pushKey(Uint32 type, SDL_Keycode sym, SDL_Scancode code) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = code;
  SDL_PushEvent(&e);
}

struct Outcome {
  int exitCode = -1;
  isle::RunSummary summary;
  glm::vec3 start{0.f}, end{0.f};
  std::shared_ptr<bot::Session> session;
};

// A run of the bundled island on a fresh save; the window when `person`
// has a script, else headless (the replay).
Outcome runIsland(bot::Session::Options so, const fs::path& save, double seconds,
                  std::map<int, std::function<void()>> script, bool window) {
  so.clock = [] { return std::make_unique<eng::FakeClock>(); };
  so.scriptedConsent = true;
  std::string error;
  Outcome r;
  r.session = bot::Session::create(so, error);
  if (!r.session) {
    ADD_FAILURE() << error;
    return r;
  }
  vorn::ConsentInitializer::setScriptedAnswer(r.session->scriptedConsent());
  auto person = std::make_shared<Person>(r.session, std::move(script));
  isle::AppOptions o;
  o.headless = !window;
  o.seconds = seconds;
  o.saveDir = save;
  o.seed = 5;
  o.driver = person;
  // Wall time passes as the frames sleep: windowed frames of 1/55 s.
  auto t = std::make_shared<double>(0.0);
  o.wallSeconds = [t] { return *t += 1e-5; };
  o.sleep = [t](double s) { *t += s; };
  if (window) isle::setFrontEndFactory([] { return std::make_unique<HiddenWindow>(); });
  {
    isle::App app(std::move(o));
    r.exitCode = app.run();
    r.summary = app.summary();
  }
  isle::setFrontEndFactory({});
  vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
  r.start = person->start();
  r.end = person->end();
  return r;
}

bool ranWindowed(const isle::RunSummary& s) {
  return std::any_of(s.lines.begin(), s.lines.end(), [](const std::string& l) { return l.rfind("windowed:", 0) == 0; });
}

TEST(WindowRecording, APersonsSessionReplaysHeadlessToTheSameStoreAndPlace) {
  rendertest::chooseDrivers();
  isletest::TempDir dir("isle-window-record");
  const fs::path tape = dir.path() / "window.tape";
  // After the opening glide: a drag up the screen, W held, Escape twice
  // (the pause menu open and shut), focus lost and back, another drag.
  std::map<int, std::function<void()>> script = {
      {560, [] { rendertest::pushMouse(SDL_MOUSEBUTTONDOWN, 135, 450); }},
      {562, [] { rendertest::pushMouse(SDL_MOUSEMOTION, 135, 400); }},
      {565, [] { rendertest::pushMouse(SDL_MOUSEMOTION, 160, 380); }},
      {640, [] { rendertest::pushMouse(SDL_MOUSEBUTTONUP, 160, 380); }},
      {650, [] { pushKey(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W); }},
      {700, [] { pushKey(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W); }},
      {710, [] { pushKey(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); }},
      {711, [] { pushKey(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); }},
      {730, [] { pushKey(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); }},
      {731, [] { pushKey(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); }},
      {740, [] { rendertest::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); }},
      {760, [] { rendertest::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); }},
      {770, [] { rendertest::pushMouse(SDL_MOUSEBUTTONDOWN, 135, 450); }},
      {772, [] { rendertest::pushMouse(SDL_MOUSEMOTION, 90, 450); }},
      {820, [] { rendertest::pushMouse(SDL_MOUSEBUTTONUP, 90, 450); }},
  };
  bot::Session::Options record;
  record.record = tape.string();
  Outcome played = runIsland(record, dir.path() / "played", 16.0, script, true);
  ASSERT_TRUE(played.session);
  if (!ranWindowed(played.summary)) SKIP_WITHOUT_WINDOW("no display or OpenGL 3.3 here");
  ASSERT_EQ(played.exitCode, 0);

  bot::Session::Options replay;
  replay.replay = tape.string();
  Outcome again = runIsland(replay, dir.path() / "replayed", 17.0, {}, false);
  ASSERT_TRUE(again.session);
  const bot::Tape* t = again.session->replayTape();
  ASSERT_NE(t, nullptr);
  // The tape holds what the window fed: the drags, the key, the menu, the
  // focus and the time held meanwhile, and the window's screen.
  std::map<bot::InputEvent::Kind, int> kinds;
  for (const bot::TapeFrame& f : t->frames)
    for (const bot::InputEvent& e : f.inputs) ++kinds[e.kind];
  using K = bot::InputEvent::Kind;
  for (K k : {K::Down, K::Move, K::Up, K::Key, K::Menu, K::Focus, K::Halt, K::ReleaseAll, K::Screen})
    EXPECT_GT(kinds[k], 0) << "no event '" << static_cast<char>(k) << "' on the tape";
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_TRUE(again.session->storeDifferences().empty()) << ::testing::PrintToString(again.session->storeDifferences());
  EXPECT_FALSE(t->store.empty());
  // The drags walked the player, and the replay walked it the same way.
  EXPECT_GT(glm::distance(played.start, played.end), 1.f) << "the drags did not walk the player";
  EXPECT_LT(glm::distance(played.end, again.end), 1e-4f)
      << "window " << played.end.x << "," << played.end.z << " replay " << again.end.x << "," << again.end.z;
}

}  // namespace
