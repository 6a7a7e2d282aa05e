/*
 * Loads JSON resources by path, as data assets or templates, into a process-wide cache that owns
 * them. Loading a path first makes sure it is cached, taking its text from memory if it was added
 * there and otherwise from a file under the content folder. Failures are remembered too, so a bad
 * path is tried once and then yields null until the cache is cleared or the path is added to
 * memory. The folder functions list names from both sources and load each one. Returned pointers
 * last until clearCache, or until addMemory replaces that path.
 */
#include "engine/resources.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/log.h"
#include "engine/registry.h"

namespace eng::Resources {
namespace fs = std::filesystem;
namespace {

// A path is in at most one of assets, templates and missing. The last also holds paths whose text
// exists but could not be parsed or read into an asset.
struct Cache {
  std::string contentDir;
  std::map<std::string, std::string, std::less<>> memory;
  std::map<std::string, std::unique_ptr<Asset>, std::less<>> assets;
  std::map<std::string, std::unique_ptr<Template>, std::less<>> templates;
  std::map<std::string, bool, std::less<>> missing;  // reported once
};

Cache& cache() {
  // The environment is read once, on first use, and an empty variable counts as unset.
  // setContentDir can still change the folder later.
  static Cache c = [] {
    Cache k;
    if (const char* env = std::getenv("ISLE_CONTENT_DIR"); env && *env)
      k.contentDir = env;
#ifdef ISLE_SOURCE_CONTENT_DIR
    else
      k.contentDir = ISLE_SOURCE_CONTENT_DIR;
#endif
    return k;
  }();
  return c;
}

std::string fileOf(std::string_view path) { return cache().contentDir + "/resources/" + std::string(path) + ".json"; }

// A resource path names a file inside the resource folder: segments of a
// relative path, none of them empty, "." or "..". The file, once symbolic
// links are followed, must still be inside the folder. "" when it is, else why
// not.
std::string outsideReason(std::string_view path, const std::string& file) {
  if (path.empty()) return "the path is empty";
  if (path.front() == '/' || path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos)
    return "a resource path is relative to the resource folder, with '/' between names";
  std::size_t start = 0;
  // The loop also runs when start equals the size, so a trailing slash is caught: for "a/" the
  // second round sees an empty name at index 2 and refuses it.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..")
      return "a resource path may not hold empty, '.' or '..' names";
    start = end + 1;
  }
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::path(cache().contentDir) / "resources", ec);
  if (ec) return {};
  const fs::path real = fs::weakly_canonical(file, ec);
  if (ec) return {};
  // Compares whole path components, not characters, so a neighbour such as "resources2" does not
  // count as inside "resources".
  auto [f, r] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
  if (f != folder.end()) return "the file lies outside the resource folder";
  return {};
}

// Reads the resource text; false when it does not exist or lies outside the
// resource folder (reported).
bool readText(std::string_view path, std::string& text, std::string& where) {
  Cache& c = cache();
  // Text added with addMemory hides a file of the same path.
  if (auto it = c.memory.find(path); it != c.memory.end()) {
    text = it->second;
    where = "<memory>/" + std::string(path);
    return true;
  }
  where = fileOf(path);
  if (std::string why = outsideReason(path, where); !why.empty()) {
    log::error("Resource path '{}' is refused: {}", path, why);
    return false;
  }
  // A file that cannot be opened is not logged here or in loadEntry; the caller just gets null.
  std::ifstream in(where, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

// The part after the last slash: "trees/oak" gives "oak".
std::string baseName(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Parses and sorts the resource; fills exactly one of asset or tmpl.
bool loadEntry(std::string_view path, std::unique_ptr<Asset>& asset, std::unique_ptr<Template>& tmpl) {
  std::string text, where;
  if (!readText(path, text, where)) return false;
  Json j;
  std::string error;
  if (!parseJsonBounded(text, j, error)) {
    log::error("{}: {}", where, error);
    return false;
  }
  if (!j.is_object()) {
    log::error("{}: a resource must be a JSON object", where);
    return false;
  }
  // An "object" key makes the resource a template, even if it also has a "type".
  if (j.contains("object")) {
    // The JSON moves to the heap and the template shares its ownership through a pointer to const
    // void, so the tree lives as long as the template needs it.
    auto shared = std::make_shared<Json>(std::move(j["object"]));
    tmpl = std::make_unique<Template>(std::string(path), baseName(path),
                                      std::shared_ptr<const void>(shared, shared.get()));
    return true;
  }
  auto type = j.find("type");
  if (type == j.end() || !type->is_string()) {
    log::error("{}: a resource needs \"type\" (a data asset) or \"object\" (a template)", where);
    return false;
  }
  const RecordInfo* info = registry::findAssetType(type->get<std::string>());
  if (!info) {
    log::error("{}: type: unknown data asset type '{}'", where, type->get<std::string>());
    return false;
  }
  // The asset stays local until its fields and afterLoad have succeeded, so a half-read one never
  // enters the cache.
  std::unique_ptr<Asset> a = info->createAsset();
  a->name = baseName(path);
  a->path = std::string(path);
  try {
    // There is no LoadContext here, so a data asset that names a scene object fails to load.
    readRecordFields(*info, a.get(), j, nullptr);
    a->afterLoad();
  } catch (const std::exception& e) {
    log::error("{}: {}", where, e.what());
    return false;
  }
  asset = std::move(a);
  return true;
}

// Lists the direct children of a folder, from memory and from disk, without their extension. A
// path found in both appears once, and the order goes by the last name.
std::vector<std::string> listFolder(std::string_view folder) {
  std::vector<std::string> names;
  std::string prefix = std::string(folder);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (const auto& [p, text] : cache().memory)
    if (p.rfind(prefix, 0) == 0 && p.find('/', prefix.size()) == std::string::npos) names.push_back(p);
  std::error_code ec;
  fs::path dir = fs::path(cache().contentDir) / "resources" / std::string(folder);
  // The error_code overloads turn a missing or unreadable folder into an empty listing instead of
  // an exception.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".json") continue;
    std::string p = prefix + it->path().stem().string();
    if (std::find(names.begin(), names.end(), p) == names.end()) names.push_back(p);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return baseName(a) < baseName(b); });
  return names;
}

void ensureLoaded(std::string_view path) {
  Cache& c = cache();
  if (c.assets.count(path) || c.templates.count(path) || c.missing.count(path)) return;
  std::unique_ptr<Asset> a;
  std::unique_ptr<Template> t;
  if (!loadEntry(path, a, t)) {
    c.missing[std::string(path)] = true;
    return;
  }
  if (a) c.assets[std::string(path)] = std::move(a);
  if (t) c.templates[std::string(path)] = std::move(t);
}

}  // namespace

void setContentDir(std::string dir) {
  cache().contentDir = std::move(dir);
  // Cached entries came from the old folder, so they are dropped, which ends pointers handed out
  // earlier. Text added to memory stays.
  clearCache();
}
const std::string& contentDir() { return cache().contentDir; }

// Also null when the path holds a template; loadTemplate does the same for an asset.
Asset* loadAsset(std::string_view path) {
  ensureLoaded(path);
  auto& m = cache().assets;
  auto it = m.find(path);
  return it == m.end() ? nullptr : it->second.get();
}

const Template* loadTemplate(std::string_view path) {
  ensureLoaded(path);
  auto& m = cache().templates;
  auto it = m.find(path);
  return it == m.end() ? nullptr : it->second.get();
}

// Loads every resource in the folder and keeps the templates; data assets met on the way are
// cached but left out.
std::vector<const Template*> loadAllTemplates(std::string_view folder) {
  std::vector<const Template*> out;
  for (const std::string& p : listFolder(folder))
    if (const Template* t = loadTemplate(p)) out.push_back(t);
  return out;
}

std::vector<Asset*> loadAllAssets(std::string_view folder) {
  std::vector<Asset*> out;
  for (const std::string& p : listFolder(folder))
    if (Asset* a = loadAsset(p)) out.push_back(a);
  return out;
}

void addMemory(std::string path, std::string json) {
  Cache& c = cache();
  // Forgets the earlier result, including a failure, so that the next load reads the new text.
  // This must come before the last line, which moves the path away.
  c.assets.erase(path);
  c.templates.erase(path);
  c.missing.erase(path);
  c.memory[std::move(path)] = std::move(json);
}

void clearMemory() {
  cache().memory.clear();
  // Cached entries may have been built from the text just removed, so they go as well.
  clearCache();
}

void clearCache() {
  Cache& c = cache();
  c.assets.clear();
  c.templates.clear();
  c.missing.clear();
}

}  // namespace eng::Resources
