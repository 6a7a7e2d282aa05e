#include <iostream>

#include "app.h"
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
  vorn::ConsentInitializer::setScriptedAnswer(parsed.options->consent);
#if ISLE_HAS_WINDOW
  isle::setFrontEndFactory(isle::windowFrontEnd(*parsed.options));
#endif
  isle::App app(std::move(*parsed.options));
  return app.run();
}
