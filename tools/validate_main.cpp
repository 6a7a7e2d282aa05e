// isle_validate [content-dir]: checks the authored content; prints each error
// with file, object path and field, and exits 1 when there is any.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "engine/log.h"
#include "engine/resources.h"
#include "tools/content_validator.h"

int main(int argc, char** argv) {
  CLI::App cli{"Checks every scene, template and data asset of a content folder"};
  tools::ValidationOptions options;
  options.contentDir = eng::Resources::contentDir();
  cli.add_option("content", options.contentDir, "content folder (holds scenes/ and resources/)");
  cli.add_option("--frames", options.frames, "frames each scene runs after loading")->check(CLI::NonNegativeNumber);
  CLI11_PARSE(cli, argc, argv);

  eng::log::setConsole(false);
  const tools::ValidationReport r = tools::validateContent(options);
  for (const std::string& e : r.errors) std::printf("error: %s\n", e.c_str());
  std::printf("%s: %d scenes, %d templates, %d data assets, %zu errors\n", r.ok() ? "content ok" : "content has errors",
              r.scenes, r.templates, r.assets, r.errors.size());
  return r.ok() ? 0 : 1;
}
