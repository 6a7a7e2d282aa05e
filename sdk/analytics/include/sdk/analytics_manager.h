#pragma once
// AnalyticsManager: the real analytics manager and a module. It fans each
// event out, in provider creation order, to the providers found under the
// "AnalyticsProviders" resource folder, and keeps nothing itself.
#include <vector>

#include "engine/handle.h"
#include "sdk/analytics_provider.h"
#include "sdk/base_initializer.h"
#include "sdk/managers.h"

namespace vorn {

class AnalyticsManager : public BaseInitializer, public IAnalyticsManager {
 public:
  static constexpr const char* kProvidersFolder = "AnalyticsProviders";

  VornModuleKey ModuleKey() const override { return VornModuleKey::AnalyticsManager; }
  std::vector<VornModuleKey> ModuleDependencies() const override { return {}; }

  // Creates and initializes the providers; VornCore calls it at SDK creation.
  void Initialize() override;
  bool IsInitalized() const override { return _isInitialized; }
  void Dispose() override {}
  void LogEvent(const VornAnalyticsEvent& evnt) override;

  // The live providers, in creation order.
  std::vector<BaseAnalyticsProvider*> Providers() const;

 protected:
  void InitStep() override { FinalizeInit(); }

 private:
  void GatherProviders();

  std::vector<eng::Ref<BaseAnalyticsProvider>> _providers;
  bool _isInitialized = false;
};

}  // namespace vorn
