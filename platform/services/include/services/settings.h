#pragma once
// Where the stand-in services write and how they behave.
//
// The save folder is process-wide: the program sets it once it has prepared
// its folder; tests leave it empty (journals stay in memory) or point it at a
// temporary folder. A file "services.json" in the save folder configures the
// stand-ins, one section per service:
//
//   { "ad_mediation": { "fillRate": 0.8, "showLatency": {"frames": 1, "seconds": 5} },
//     "remote_config": { "values": { "InterstitialInterval": "60" } } }
//
// A missing file means the defaults. A file that does not parse, or a field of
// the wrong type, is reported with an error naming the file and the field, and
// the default stays for that field.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/dispatcher.h"

namespace svc {

void setSaveFolder(std::filesystem::path folder);
const std::filesystem::path& saveFolder();

inline constexpr const char* kSettingsFileName = "services.json";

// The parsed settings file (an empty object without a file or save folder).
// Read again each time a new world's services are created.
nlohmann::json loadSettingsFile();

// Reads typed fields from one section, reporting misfits as
// "<file>: <section>.<field>: expected <kind>".
class SettingsReader {
 public:
  SettingsReader(const nlohmann::json& root, std::string section);

  void read(std::string_view field, bool& out) const;
  void read(std::string_view field, int& out) const;
  void read(std::string_view field, double& out) const;
  void read(std::string_view field, std::string& out) const;
  void read(std::string_view field, Delay& out) const;
  // The raw value, or null when absent.
  const nlohmann::json& raw(std::string_view field) const;
  // Reports a field whose value has the right type but is not allowed.
  void reject(std::string_view field, std::string_view why) const;

 private:
  const nlohmann::json* find(std::string_view field) const;
  void misfit(std::string_view field, std::string_view expected) const;

  const nlohmann::json* section_ = nullptr;
  std::string name_;
};

}  // namespace svc
