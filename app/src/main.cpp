#include <iostream>

#include "app.h"
#include "engine/log.h"

int main(int argc, char** argv) {
  isle::ParseResult parsed = isle::parseCommandLine(argc, argv, std::cout, std::cerr);
  if (!parsed.options) return parsed.exitCode;
  // A long session must not keep every log line in memory.
  eng::log::setCapture(false);
  isle::App app(std::move(*parsed.options));
  return app.run();
}
