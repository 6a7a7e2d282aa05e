#pragma once
// What --bot, --record, --replay and --report make of a run: the driver the
// App calls. It lets the autopilot play (or feeds a tape back), writes the
// tape, watches the run for the playtest report and checks at the end that
// a replay left the store the recorded run left.
//
//   auto session = bot::Session::fromOptions(options, error);  // after parsing
//   options.driver = session;
//   isle::App(options).run();
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app.h"
#include "bot/autopilot.h"
#include "bot/finger.h"
#include "bot/playtest.h"
#include "bot/tape.h"

namespace bot {

class Session : public isle::RunDriver {
 public:
  struct Options {
    bool bot = false;
    bool consent = true;                  // the autopilot's answer to the consent popup
    std::string record;                   // tape file to write
    std::string replay;                   // tape file to play back
    std::string report;                   // report folder
    std::string contentDir;               // for the content hash; empty: the engine's content folder
    std::string scene;                    // the scene's file name, kept on the tape
    std::optional<bool> scriptedConsent;  // the consent answer the SDK presses itself (no autopilot)
    // Replaces the system's wall clock (tests: a fake one, so that the
    // autopilot's run does not depend on the day it runs); a recording then
    // records its readings.
    std::function<std::unique_ptr<eng::WallClock>()> clock;
  };
  // None (with `error`) when the replay tape cannot be read.
  static std::shared_ptr<Session> create(Options options, std::string& error);
  // The options of a parsed command line; none when it asks for nothing of
  // this (no driver needed).
  static std::optional<Options> optionsFor(const isle::AppOptions& app);

  // The consent answer the SDK should press itself in this run: the
  // command line's without the autopilot, the tape's in a replay.
  std::optional<bool> scriptedConsent() const;
  // The tape being replayed, if any.
  const Tape* replayTape() const { return replay_ ? &*replay_ : nullptr; }
  const Autopilot* autopilot() const { return bot_ ? &*bot_ : nullptr; }
  const Playtest& playtest() const { return playtest_; }
  // Lines where the replay's store differed from the recorded one.
  const std::vector<std::string>& storeDifferences() const { return differences_; }

  bool prepare(std::uint64_t& seed, std::unique_ptr<eng::WallClock>& clock) override;
  void started(eng::World& world) override;
  double beforeFrame(eng::World& world, double dt) override;
  void afterFrame(eng::World& world) override;
  bool done() const override;
  bool finish(eng::World& world, isle::RunSummary& summary) override;

 private:
  explicit Session(Options o) : options_(std::move(o)) {}

  Options options_;
  std::optional<Autopilot> bot_;
  std::optional<Tape> replay_;
  Tape record_;
  Finger finger_;
  Playtest playtest_;
  ReplayClock* replayClock_ = nullptr;
  std::size_t frame_ = 0;
  double now_ = 0.0;
  double frameStart_ = 0.0;
  std::vector<InputEvent> pending_;
  glm::vec2 screen_{0.f};  // the screen size last put on the tape
  std::vector<std::string> differences_;
};

}  // namespace bot
