/*
 * Puts each .json file of a content folder through the engine's own loaders and gathers the errors
 * they log into a report. For each file it notes the length of the captured log, loads the
 * content, then copies the error lines added since; resource files that fail to parse are reported
 * directly. The content folder and resource cache are process-wide, and the folder set here stays
 * in force after the call, so a caller that needs the old one must restore it.
 */
#include "tools/content_validator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/json_limits.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> jsonFiles(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing scenes/ or resources/ gives an empty list, not an error.
  if (!fs::is_directory(root, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root, ec))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  // Directory iteration has no specified order; sorting keeps reports repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// Error lines logged since `from`.
void collectErrors(std::size_t from, std::vector<std::string>& out) {
  // The start index stays meaningful only while nothing clears the captured log in between.
  const auto& lines = eng::log::captured();
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].level == eng::LogLevel::Error) out.push_back(lines[i].text);
}

// A world of its own for each scene: no prefs file, no real clock, so a
// check leaves nothing behind and one scene cannot hide another's faults.
std::unique_ptr<eng::World> freshWorld() {
  eng::WorldOptions wo;
  wo.prefs = eng::Prefs::inMemory();
  wo.clock = std::make_unique<eng::FakeClock>();
  return std::make_unique<eng::World>(std::move(wo));
}

// Turns resources/Things/Crate.json into "Things/Crate", the form the resource loaders are given.
std::string resourcePath(const fs::path& file, const fs::path& resources) {
  fs::path rel = fs::relative(file, resources);
  rel.replace_extension();
  return rel.generic_string();
}

}  // namespace

ValidationReport validateContent(const ValidationOptions& options) {
  ValidationReport report;
  const fs::path content(options.contentDir);
  const fs::path scenes = content / "scenes";
  const fs::path resources = content / "resources";
  std::error_code ec;
  if (!fs::is_directory(content, ec)) {
    report.errors.push_back("content folder '" + options.contentDir + "' does not exist");
    return report;
  }
  eng::Resources::setContentDir(options.contentDir);
  eng::Resources::clearCache();

  for (const fs::path& file : jsonFiles(scenes)) {
    auto world = freshWorld();
    const std::size_t mark = eng::log::captured().size();
    // A scene that fails to load runs no frames but is still counted.
    if (world->loadScene(file.string()))
      for (int i = 0; i < options.frames; ++i) world->frame(0.02);
    collectErrors(mark, report.errors);
    ++report.scenes;
  }

  for (const fs::path& file : jsonFiles(resources)) {
    const std::string path = resourcePath(file, resources);
    const std::size_t mark = eng::log::captured().size();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json j;
    std::string error;
    // Parsed here to tell templates from data assets; a file that fails counts as neither.
    if (!eng::parseJsonBounded(text.str(), j, error)) {
      report.errors.push_back(file.string() + ": " + error);
      continue;
    }
    if (j.is_object() && j.contains("object")) {
      ++report.templates;
      auto world = freshWorld();
      // A null result skips the copy, and any errors logged while loading are still collected
      // below.
      if (const eng::Template* t = eng::Resources::loadTemplate(path)) {
        // Beneath a switched-off root the copy's fields and references are
        // read, but none of its components starts.
        eng::GameObject* holder = world->createInactive("validator");
        world->instantiate(*t, holder);
      }
    } else {
      ++report.assets;
      eng::Resources::loadAsset(path);
    }
    collectErrors(mark, report.errors);
  }
  return report;
}

}  // namespace tools
