#pragma once
// Data assets and object templates, loaded by path from content/resources.
//
// "VornConfigs/AppConfiguration" names content/resources/VornConfigs/AppConfiguration.json.
// A file holding {"object": {...}} is a template; one holding {"type": "T", ...}
// is a data asset of the registered asset type T. Loaded files are cached for
// the whole run and are read-only. A missing or broken file returns none; a
// broken one is reported with its file and field.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Asset {
 public:
  virtual ~Asset() = default;
  // Runs once after the fields are read, to check what one field cannot
  // check alone and to build derived data. Throw std::runtime_error naming
  // the field and the fault; the load then fails with that message and the
  // file's name.
  virtual void afterLoad() {}
  std::string name;  // file name without folder and extension
  std::string path;  // resource path it was loaded from
};

class Template {
 public:
  Template(std::string path, std::string name, std::shared_ptr<const void> json)
      : path_(std::move(path)), name_(std::move(name)), json_(std::move(json)) {}
  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  // The template's object description (an eng::Json; see registry.h).
  const void* jsonObject() const { return json_.get(); }

 private:
  std::string path_, name_;
  std::shared_ptr<const void> json_;
};

namespace Resources {

// The content folder (holding scenes/ and resources/). Defaults to the
// ISLE_CONTENT_DIR environment variable, else the source tree's content/.
void setContentDir(std::string dir);
const std::string& contentDir();

Asset* loadAsset(std::string_view path);
template <class T>
T* load(std::string_view path) {
  return dynamic_cast<T*>(loadAsset(path));
}
const Template* loadTemplate(std::string_view path);
// Every template directly in the folder, in name order.
std::vector<const Template*> loadAllTemplates(std::string_view folder);
std::vector<Asset*> loadAllAssets(std::string_view folder);
template <class T>
std::vector<T*> loadAll(std::string_view folder) {
  std::vector<T*> out;
  for (Asset* a : loadAllAssets(folder))
    if (T* t = dynamic_cast<T*>(a)) out.push_back(t);
  return out;
}

// Tests: a resource given as text under a path, taking precedence over files.
void addMemory(std::string path, std::string json);
void clearMemory();
// Drops the cache (tests that change files or memory resources).
void clearCache();

}  // namespace Resources
}  // namespace eng
