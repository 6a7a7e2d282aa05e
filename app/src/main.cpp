#include <iostream>

#include "app.h"
#include "bot/session.h"
#include "engine/log.h"
#include "sdk/consent_initializer.h"
#if ISLE_HAS_WINDOW
#include "window_front_end.h"
#endif

int main(int argc, char** argv) {
  isle::ParseResult parsed = isle::parseCommandLine(argc, argv, std::cout, std::cerr);
  if (!parsed.options) return parsed.exitCode;
  // A long session must not keep every log line in memory.
  eng::log::setCapture(false);
  isle::AppOptions& options = *parsed.options;
  if (auto so = bot::Session::optionsFor(options)) {
    std::string error;
    auto session = bot::Session::create(*so, error);
    if (!session) {
      std::cerr << error << "\n";
      return 2;
    }
    // A replay runs as long as its tape.
    if (const bot::Tape* tape = session->replayTape(); tape && !options.seconds)
      options.seconds = tape->seconds() + 1.0;
    options.driver = session;
    // The autopilot answers the popup through its own input; a replay
    // scripts what the recorded run scripted.
    vorn::ConsentInitializer::setScriptedAnswer(session->scriptedConsent());
  } else {
    vorn::ConsentInitializer::setScriptedAnswer(options.consent);
  }
#if ISLE_HAS_WINDOW
  isle::setFrontEndFactory(isle::windowFrontEnd(options));
#endif
  isle::App app(std::move(options));
  return app.run();
}
