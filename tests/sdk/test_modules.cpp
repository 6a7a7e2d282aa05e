/*
 * Builds the throwaway content folder and the scriptable modules that the SDK tests run against. A
 * started TestModule appends to the shared starts() list, which outlives a single test, so a test
 * that checks it must clear it first. ProbeModule subscribes to the core in Awake and later
 * queries it from a second thread during its own InitStep.
 */
#include "test_modules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "engine/registry.h"
#include "engine/resources.h"
#include "sdk/vorn_core.h"
#include "sdk/vorn_types.h"

namespace sdktest {

IsolatedContent::IsolatedContent(const std::vector<std::string>& bundled) : saved_(eng::Resources::contentDir()) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("sdk-content-" + std::to_string(::getpid()));
  // The process id keeps parallel processes apart, but a later fixture in this process gets the
  // same path, so leftovers go first.
  fs::remove_all(dir);
  for (const std::string& rel : bundled) {
    const fs::path to = dir / "resources" / rel;
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(saved_) / "resources" / rel, to, fs::copy_options::overwrite_existing);
  }
  // Needed when bundled is empty, since the loop then creates no folder.
  fs::create_directories(dir / "resources");
  eng::Resources::setContentDir(dir.string());
}

IsolatedContent::~IsolatedContent() { eng::Resources::setContentDir(saved_); }

std::vector<std::string>& starts() {
  static std::vector<std::string> s;
  return s;
}

void TestModule::InitStep() {
  starts().push_back("start:" + vorn::toString(key));
  if (finishOnStart) FinalizeInit();
}

void ProbeModule::Awake() {
  vorn::VornCore::Instance()->ModuleInitialized.addListener(
      [this](vorn::VornModuleKey k) { reported.emplace_back(k, vorn::VornCore::Instance()->IsModuleFinalized(k)); });
}

void ProbeModule::InitStep() {
  vorn::VornCore* core = vorn::VornCore::Instance();
  // Shared ownership keeps the promise alive for the detached thread even if the wait below gives
  // up after 5 seconds.
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> result = answer->get_future();
  std::thread([core, answer] {
    answer->set_value(core->IsModuleFinalized(vorn::VornModuleKey::ConsentInitializer));
  }).detach();
  // A guard against a deadlock, not a speed limit.
  if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready) answeredFromOtherThread = result.get();
  FinalizeInit();
}

ISLE_COMPONENT(TestModule, vorn::BaseInitializer) {
  t.field("key", &TestModule::key);
  t.field("dependsOn", &TestModule::dependsOn);
  t.field("finishOnStart", &TestModule::finishOnStart);
}

ISLE_COMPONENT(RecordingAnalytics, TestModule) {}
ISLE_COMPONENT(ProbeModule, TestModule) {}

}  // namespace sdktest
