/*
 * Loads the services' settings from one JSON file in the save folder and reads typed values out of
 * its sections. Loading yields a JSON object whatever happens, an empty one when there is nothing
 * usable, so services can be built without checking for failure. A SettingsReader finds one
 * section at construction, and its read overloads write to the caller's variable only when a
 * fitting value is present. The caller therefore fills its variables with defaults first and lets
 * the file override them.
 */
#include "services/settings.h"

#include <fstream>
#include <sstream>

#include "engine/json_limits.h"
#include "engine/log.h"

namespace svc {
namespace {

std::filesystem::path& folder() {
  // A function-local static is created on first use, so the folder can be set or read even during
  // static initialisation elsewhere.
  static std::filesystem::path f;
  return f;
}

const nlohmann::json& nullJson() {
  static const nlohmann::json n;
  return n;
}

}  // namespace

void setSaveFolder(std::filesystem::path f) { folder() = std::move(f); }
const std::filesystem::path& saveFolder() { return folder(); }

nlohmann::json loadSettingsFile() {
  // With no folder set or no file present, the defaults apply silently; a file that exists but
  // cannot be used is logged as an error.
  if (saveFolder().empty()) return nlohmann::json::object();
  const std::filesystem::path path = saveFolder() / kSettingsFileName;
  std::error_code ec;
  // The error_code overload does not throw; if the check itself fails it returns false, and the
  // file counts as absent.
  if (!std::filesystem::exists(path, ec)) return nlohmann::json::object();
  std::ifstream in(path);
  if (!in) {
    eng::log::error("[SERVICES] Cannot read {}: the services use their defaults", path.string());
    return nlohmann::json::object();
  }
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json root;
  std::string error;
  if (!eng::parseJsonBounded(text.str(), root, error)) {
    eng::log::error("[SERVICES] {} does not read ({}): the services use their defaults", path.string(), error);
    return nlohmann::json::object();
  }
  if (!root.is_object()) {
    eng::log::error("[SERVICES] {} is not a JSON object: the services use their defaults", path.string());
    return nlohmann::json::object();
  }
  return root;
}

// When the section is missing or is not an object, section_ is left unset and each later lookup
// finds nothing, so one bad section does not disturb the others.
SettingsReader::SettingsReader(const nlohmann::json& root, std::string section) : name_(std::move(section)) {
  if (!root.is_object()) return;
  auto it = root.find(name_);
  if (it == root.end()) return;
  if (!it->is_object()) {
    eng::log::error("[SERVICES] {}: {}: expected an object; the defaults stay", kSettingsFileName, name_);
    return;
  }
  // This points into root and copies nothing, so root must outlive the reader and stay unchanged
  // while it is used.
  section_ = &*it;
}

const nlohmann::json* SettingsReader::find(std::string_view field) const {
  if (!section_) return nullptr;
  auto it = section_->find(std::string(field));
  return it == section_->end() ? nullptr : &*it;
}

const nlohmann::json& SettingsReader::raw(std::string_view field) const {
  const nlohmann::json* v = find(field);
  // An absent field yields a reference to a shared static null, which stays valid after the call
  // where a temporary would not.
  return v ? *v : nullJson();
}

void SettingsReader::misfit(std::string_view field, std::string_view expected) const {
  reject(field, std::string("expected ") + std::string(expected));
}

void SettingsReader::reject(std::string_view field, std::string_view why) const {
  eng::log::error("[SERVICES] {}: {}.{}: {}; the default stays", kSettingsFileName, name_, field, why);
}

void SettingsReader::read(std::string_view field, bool& out) const {
  // An absent field is silent, while a present one of the wrong type is logged and leaves out as
  // it was. An explicit JSON null counts as present, and 1 is not accepted for true.
  if (const nlohmann::json* v = find(field)) {
    if (v->is_boolean())
      out = v->get<bool>();
    else
      misfit(field, "true or false");
  }
}

void SettingsReader::read(std::string_view field, int& out) const {
  if (const nlohmann::json* v = find(field)) {
    // A value written as 5.0 is stored as a floating-point number and is refused here, although
    // the double overload takes both 5 and 5.0.
    if (v->is_number_integer())
      out = v->get<int>();
    else
      misfit(field, "a whole number");
  }
}

void SettingsReader::read(std::string_view field, double& out) const {
  if (const nlohmann::json* v = find(field)) {
    if (v->is_number())
      out = v->get<double>();
    else
      misfit(field, "a number");
  }
}

void SettingsReader::read(std::string_view field, std::string& out) const {
  if (const nlohmann::json* v = find(field)) {
    if (v->is_string())
      out = v->get<std::string>();
    else
      misfit(field, "a string");
  }
}

void SettingsReader::read(std::string_view field, Delay& out) const {
  const nlohmann::json* v = find(field);
  if (!v) return;
  if (!v->is_object()) return misfit(field, R"(an object {"frames": n, "seconds": s})");
  // Changes go to a copy, and out is assigned only after both parts have passed. Starting from
  // frames 1 and seconds 0.5, {"seconds": 2} gives 1 and 2.0, while {"frames": 3, "seconds": -1}
  // is rejected whole and leaves 1 and 0.5.
  Delay d = out;
  auto f = v->find("frames");
  auto s = v->find("seconds");
  if (f != v->end() && !(f->is_number_integer() && f->get<int>() >= 0))
    return misfit(field, "frames as a whole number of at least 0");
  if (s != v->end() && !(s->is_number() && s->get<double>() >= 0))
    return misfit(field, "seconds as a number of at least 0");
  if (f != v->end()) d.frames = f->get<int>();
  if (s != v->end()) d.seconds = s->get<double>();
  out = d;
}

}  // namespace svc
