#pragma once
// Modules for the SDK tests, configured from their templates: which key they
// register under, what they wait for, and whether they finish inside
// StartInit or when the test says so.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/base_initializer.h"
#include "sdk/managers.h"

namespace sdktest {

// Points the resource loader at a private content folder that holds only
// the listed bundled resources (paths under resources/, with ".json"), so
// the modules a test registers are the only ones; restores the folder when
// it goes away.
class IsolatedContent {
 public:
  explicit IsolatedContent(const std::vector<std::string>& bundled);
  ~IsolatedContent();
  IsolatedContent(const IsolatedContent&) = delete;
  IsolatedContent& operator=(const IsolatedContent&) = delete;

 private:
  std::string saved_;
};

// "start:<key>" for every InitStep, in call order.
std::vector<std::string>& starts();

class TestModule : public vorn::BaseInitializer {
 public:
  vorn::VornModuleKey key = vorn::VornModuleKey::Custom;
  std::vector<vorn::VornModuleKey> dependsOn;
  bool finishOnStart = false;

  vorn::VornModuleKey ModuleKey() const override { return key; }
  std::vector<vorn::VornModuleKey> ModuleDependencies() const override { return dependsOn; }
  // Finishes a module that is waiting for an outside completion.
  void finish() { FinalizeInit(); }

 protected:
  void InitStep() override;
};

// An analytics module that keeps every event it is given.
class RecordingAnalytics : public TestModule, public vorn::IAnalyticsManager {
 public:
  std::vector<vorn::VornAnalyticsEvent> events;
  int initializeCalls = 0;

  void Initialize() override { ++initializeCalls; }
  bool IsInitalized() const override { return initializeCalls > 0; }
  void Dispose() override {}
  void LogEvent(const vorn::VornAnalyticsEvent& evnt) override { events.push_back(evnt); }
};

// Asks from another thread whether consent has finished while the SDK is
// inside its dependency check, and records what VornCore.ModuleInitialized
// reports together with what IsModuleFinalized says at that moment.
class ProbeModule : public TestModule {
 public:
  std::optional<bool> answeredFromOtherThread;
  std::vector<std::pair<vorn::VornModuleKey, bool>> reported;

  void Awake() override;

 protected:
  void InitStep() override;
};

}  // namespace sdktest
