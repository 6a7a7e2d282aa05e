#pragma once
// A fixture for the SDK's service modules: an SDK object built from the
// templates a test names, over an empty content folder so that only those
// templates, the shipped application configuration and the shipped files a
// test copies in are found.
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/base_initializer.h"
#include "sdk/vorn_core.h"
#include "testing/harness.h"

namespace sdkservices {

// A module that finishes when the test says so (stands in for consent).
class HeldModule : public vorn::BaseInitializer {
 public:
  vorn::VornModuleKey key = vorn::VornModuleKey::ConsentInitializer;
  bool finishOnStart = false;

  vorn::VornModuleKey ModuleKey() const override { return key; }
  std::vector<vorn::VornModuleKey> ModuleDependencies() const override { return {}; }
  void finish() { FinalizeInit(); }

 protected:
  void InitStep() override {
    if (finishOnStart) FinalizeInit();
  }
};

class ServicesSdkTest {
 public:
  ServicesSdkTest();
  ~ServicesSdkTest();

  // A template holding one component of the type, under "Initializers".
  void module(const std::string& name, const std::string& type, const std::string& fields = "");
  // A consent module that waits for finishConsent() (or finishes at once).
  void consent(bool finishAtOnce = false);
  void finishConsent();
  // Copies a shipped resource (path without ".json") into the test's resources.
  void shipped(const std::string& path);
  void resource(const std::string& path, const std::string& json);
  vorn::VornCore* startSdk();

  // Log lines starting with prefix, in order.
  std::vector<std::string> linesStartingWith(const std::string& prefix);

  isletest::TestWorld t;

 private:
  std::string savedContent_;
  std::filesystem::path empty_;
};

}  // namespace sdkservices
