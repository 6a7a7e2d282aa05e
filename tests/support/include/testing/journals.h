#pragma once
// The program run headless on a save folder, and the journals the service
// stand-ins leave there (one JSON object per line, each with its "call").
//
//   ASSERT_EQ(isletest::runHeadless(dir, 3.0, 5, true), 0);
//   const auto ads = isletest::journal(dir / "ad_mediation.jsonl");
//   EXPECT_THAT(isletest::callsOf(ads), Contains("show.rewarded"));
//
// Header only: it is used by the program's suites, which link the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.h"
#include "sdk/consent_initializer.h"

namespace isletest {

// Every line of a journal file, parsed; a line that is not a JSON object
// with a "call" fails the test (and is left out when it is no object).
inline std::vector<nlohmann::json> journal(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    EXPECT_TRUE(j.is_object() && j.contains("call")) << file.filename() << ":" << n << ": " << line;
    if (j.is_object()) out.push_back(j);
  }
  return out;
}

// The "call" of each entry, in order.
inline std::vector<std::string> callsOf(const std::vector<nlohmann::json>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.value("call", ""));
  return out;
}

// The `field` of each entry whose call is `call`, in order.
inline std::vector<std::string> namesOf(const std::vector<nlohmann::json>& entries, const char* call,
                                        const char* field) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    if (e.value("call", "") == call) out.push_back(e.value(field, ""));
  return out;
}

inline int countOf(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Runs the program headless on `saveDir` for `seconds` of simulated time
// from `seed`, answering the consent popup with `consent` as --consent does
// (none: left open). The wall clock moves `wallStep` seconds per reading, so
// the run's figures are exact. Returns the program's exit code.
inline int runHeadless(const std::filesystem::path& saveDir, double seconds, std::uint64_t seed,
                       std::optional<bool> consent, double wallStep = 0.01) {
  vorn::ConsentInitializer::setScriptedAnswer(consent);
  isle::AppOptions o;
  o.headless = true;
  o.seconds = seconds;
  o.saveDir = saveDir;
  o.seed = seed;
  o.consent = consent;
  auto wall = std::make_shared<double>(0.0);
  o.wallSeconds = [wall, wallStep] { return *wall += wallStep; };
  isle::App app(std::move(o));
  const int rc = app.run();
  vorn::ConsentInitializer::setScriptedAnswer(std::nullopt);
  return rc;
}

}  // namespace isletest
