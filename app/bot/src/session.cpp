/*
 * Drives one run of the game with a bot, from a tape or under recording, and measures it for a
 * report. The calls come in a fixed order: prepare() settles seed and clock before the world is
 * built, started() attaches to it, beforeFrame() and afterFrame() enclose each frame, and finish()
 * writes the results and checks a replay. Input to be recorded collects in pending_ until
 * beforeFrame() moves it into a tape frame. now_ is simulated time, the sum of the frame steps,
 * while wall time is used only to measure what a frame costs.
 */
#include "bot/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "engine/input_journal.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/ui/screen.h"
#include "engine/world.h"

namespace bot {
namespace {

double wallNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

InputEvent fromFed(const eng::FedInput& e) {
  using F = eng::FedInput::Kind;
  using K = InputEvent::Kind;
  InputEvent out;
  out.at = e.at;
  out.key = e.key;
  out.down = e.on;
  switch (e.kind) {
    case F::Down: out.kind = K::Down; break;
    case F::Move: out.kind = K::Move; break;
    case F::Up: out.kind = K::Up; break;
    case F::Key: out.kind = K::Key; break;
    case F::Stick: out.kind = K::Stick; break;
    case F::ReleaseAll: out.kind = K::ReleaseAll; break;
    case F::Halt: out.kind = K::Halt; break;
    case F::Pause: out.kind = K::Pause; break;
    case F::Focus: out.kind = K::Focus; break;
    case F::Menu: out.kind = K::Menu; break;
    case F::Zoom:
      out.kind = K::Zoom;
      out.at = {e.value, 0.f};
      break;
  }
  return out;
}

}  // namespace

// Gives nullopt when no bot, tape or report is asked for, so a plain run gets no session options.
std::optional<Session::Options> Session::optionsFor(const isle::AppOptions& app) {
  if (!app.bot && app.record.empty() && app.replay.empty() && app.report.empty()) return std::nullopt;
  Options o;
  o.bot = app.bot;
  o.consent = app.consent.value_or(true);
  o.record = app.record;
  o.replay = app.replay;
  o.report = app.report;
  o.contentDir = app.contentDir;
  // Without the bot the answer is kept just as given, unset included, unlike consent above, which
  // falls back to true.
  if (!app.bot) o.scriptedConsent = app.consent;
  // Only the file name is kept, so the same scene reached through two different folders still
  // compares equal in prepare().
  o.scene = app.scene.empty() ? "island.json" : std::filesystem::path(app.scene).filename().string();
  return o;
}

// Reads the tape up front, so a bad one gives null with error set. From then on replay_ being set
// is what makes the other methods take their replay path.
std::shared_ptr<Session> Session::create(Options options, std::string& error) {
  std::shared_ptr<Session> s(new Session(std::move(options)));
  if (!s->options_.replay.empty()) {
    s->replay_ = Tape::read(s->options_.replay, error);
    if (!s->replay_) return nullptr;
  }
  if (s->options_.bot) s->bot_.emplace(s->options_.consent);
  return s;
}

// In a replay the tape's answer wins even when it is unset; the options are not consulted.
std::optional<bool> Session::scriptedConsent() const {
  return replay_ ? replay_->scriptedConsent : options_.scriptedConsent;
}

// Both arguments go in and out. A replay replaces seed and clock, a recording keeps the seed and
// wraps the clock, and a run with neither changes only the clock, and only if options_.clock is
// set.
bool Session::prepare(std::uint64_t& seed, std::unique_ptr<eng::WallClock>& clock) {
  const std::string content = options_.contentDir.empty() ? eng::Resources::contentDir() : options_.contentDir;
  const std::string hash = contentHash(content);
  if (replay_) {
    // Other content or another scene only draws a warning, since the store comparison in finish()
    // decides whether the replay held. A tape without a hash or scene skips the check.
    if (!replay_->contentHash.empty() && replay_->contentHash != hash)
      eng::log::warn("replay: the tape was recorded on other content (hash {}, this content {}); it may go another way",
                     replay_->contentHash, hash);
    if (!replay_->scene.empty() && replay_->scene != options_.scene)
      eng::log::warn("replay: the tape was recorded on the scene {}, this run loads {}", replay_->scene,
                     options_.scene);
    seed = replay_->seed;
    auto c = std::make_unique<ReplayClock>(replay_->readings);
    // Ownership goes to the caller with clock, so this plain pointer is good only while that clock
    // lives; finish() asks it whether the replay diverged.
    replayClock_ = c.get();
    clock = std::move(c);
    eng::log::info("replay: {} frames ({:.1f} s), {} clock readings, seed {}", replay_->frames.size(),
                   replay_->seconds(), replay_->readings.size(), seed);
    return true;
  }
  // Has to come before the recording wrapper below, so that the tape lists the readings the game
  // really got.
  if (options_.clock) clock = options_.clock();
  if (!options_.record.empty()) {
    record_.seed = seed;
    record_.contentHash = hash;
    record_.scene = options_.scene;
    record_.scriptedConsent = options_.scriptedConsent;
    clock = std::make_unique<RecordingClock>(std::move(clock), record_.readings);
    // The finger gets the same list that the journal sink in started() fills, so both kinds of
    // input end up in one sequence.
    finger_.setRecord(&pending_);
  }
  return true;
}

void Session::started(eng::World& world) {
  // The sink captures this, so the session must stay alive for as long as the journal can call it.
  if (!options_.record.empty()) {
    // What a window hands the game between frames (a person's session).
    world.service<eng::InputJournal>().setSink([this](const eng::FedInput& e) { pending_.push_back(fromFed(e)); });
  }
  if (bot_) bot_->start(world);
  playtest_.start(world);
}

// Returns the step the world must advance by: the taped one in a replay, otherwise dt unchanged. A
// replay returns early, so neither the bot nor the recorder runs beside it.
double Session::beforeFrame(eng::World& world, double dt) {
  frameStart_ = wallNow();
  if (replay_) {
    // Once the tape is used up no input is applied and the caller's own step goes back.
    if (frame_ >= replay_->frames.size()) return dt;
    const TapeFrame& f = replay_->frames[frame_];
    for (const InputEvent& e : f.inputs) finger_.apply(world, e);
    ++frame_;
    now_ += f.dt;
    return f.dt;
  }
  if (!options_.record.empty()) {
    // The screen the interface hit-tested this frame's input on, when it
    // is new: a window sets its size, and a resize changes it.
    const glm::vec2 screen = eng::ui::screenSize(world);
    // The size goes in front of input already pending, because a replay applies events in order
    // and needs the screen set before the points that were aimed on it.
    if (frame_ == 0 || screen != screen_)
      pending_.insert(pending_.begin(), InputEvent{InputEvent::Kind::Screen, screen});
    screen_ = screen;
  }
  // The bot acts before pending_ is moved out below, so what it does lands in this frame and not
  // the next.
  if (bot_) bot_->act(world, finger_, now_);
  if (!options_.record.empty()) {
    record_.frames.push_back({dt, std::move(pending_)});
    // A moved-from vector has unspecified contents, so it is emptied explicitly for the next
    // frame.
    pending_.clear();
  }
  ++frame_;
  now_ += dt;
  return dt;
}

// frameStart_ is taken at the top of beforeFrame(), so the cost covers applying input as well as
// the frame, and now_ already includes the step just run.
void Session::afterFrame(eng::World& world) { playtest_.afterFrame(world, now_, wallNow() - frameStart_); }

// A replay ends with its last frame. With neither tape nor bot this stays false, and the run ends
// by its time limit or a quit.
bool Session::done() const {
  if (replay_) return frame_ >= replay_->frames.size();
  return bot_ && bot_->finished();
}

// Reads the store from disk, so the preferences must have been written first; App::finish() calls
// notifyQuit() before it. Most failures only clear ok, so that the later steps still run.
bool Session::finish(eng::World& world, isle::RunSummary& summary) {
  bool ok = true;
  playtest_.finish(world, now_);
  const std::filesystem::path store = summary.saveDir / isle::kPrefsFileName;
  std::string error;
  if (bot_) {
    summary.lines.push_back(fmt::format("bot: {} of {} objectives done in {:.1f} s simulated, {} stuck events",
                                        playtest_.completed(), playtest_.missions().size(), now_,
                                        std::count_if(bot_->events().begin(), bot_->events().end(),
                                                      [](const BotEvent& e) { return e.kind == "stuck"; })));
    // A negative completedAt marks an objective that was not reached. These are only listed; what
    // fails the run is the bot not having finished.
    for (const auto& m : playtest_.missions())
      if (m.completedAt < 0.0) summary.lines.push_back(fmt::format("bot: not done: \"{}\"", m.title));
    if (!bot_->finished()) ok = false;
  }
  if (!options_.record.empty()) {
    auto stored = readStore(store, error);
    if (!stored) {
      eng::log::error("record: {}", error);
      ok = false;
    } else {
      record_.store = std::move(*stored);
    }
    if (!record_.write(options_.record, error)) {
      eng::log::error("record: {}", error);
      ok = false;
    } else {
      summary.lines.push_back(fmt::format("record: {} frames, {} clock readings, {} stored keys written to {}",
                                          record_.frames.size(), record_.readings.size(), record_.store.size(),
                                          options_.record));
    }
  }
  if (replay_) {
    auto stored = readStore(store, error);
    if (!stored) {
      eng::log::error("replay: {}", error);
      return false;
    }
    differences_ = compareStores(replay_->store, *stored);
    // The clock logged the divergence when it happened, so here it only counts against the result.
    if (replayClock_ && replayClock_->diverged()) ok = false;
    // A quit or the time limit can stop a replay early, which fails it even if the stores happen
    // to match.
    if (frame_ < replay_->frames.size()) {
      eng::log::error("replay: the run ended after {} of the tape's {} frames", frame_, replay_->frames.size());
      ok = false;
    }
    if (differences_.empty()) {
      summary.lines.push_back(
          fmt::format("replay: {} frames played; the store matches the recorded run, {} keys", frame_, stored->size()));
    } else {
      ok = false;
      eng::log::error("replay: the store differs from the recorded run at {} keys:", differences_.size());
      for (const std::string& d : differences_) eng::log::error("  {}", d);
    }
  }
  if (!options_.report.empty()) {
    if (!playtest_.write(options_.report, bot_ ? &*bot_ : nullptr, error)) {
      eng::log::error("report: {}", error);
      ok = false;
    } else {
      summary.lines.push_back(fmt::format("report: {}/report.html", options_.report));
    }
  }
  return ok;
}

}  // namespace bot
