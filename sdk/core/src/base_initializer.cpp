/*
 * Takes a module through its start-up once: StartInit moves it from NotStarted to Pending and
 * calls InitStep, and FinalizeInit marks it Finished before telling the listeners.
 */
#include "sdk/base_initializer.h"

#include "engine/registry.h"

namespace vorn {

bool BaseInitializer::StartInit() {
  if (status_ != InitStatus::NotStarted) return false;
  // Set before InitStep, because a step may call FinalizeInit at once and its Finished must not be
  // overwritten.
  status_ = InitStatus::Pending;
  InitStep();
  return true;
}

void BaseInitializer::FinalizeInit() {
  status_ = InitStatus::Finished;
  if (ModuleInitialized.listenerCount() > 0 || !ModuleInitialized.persistentCalls().empty())
    ModuleInitialized.invoke(*this);
}

namespace {
void describeBaseInitializer(eng::TypeBuilder<BaseInitializer>& t) {
  t.field("ModuleInitialized", &BaseInitializer::ModuleInitialized);
}
}  // namespace

bool detail::registerBaseInitializerType() {
  static const bool registered =
      eng::detail::registerComponent<BaseInitializer, eng::Component>("BaseInitializer", &describeBaseInitializer);
  return registered;
}

}  // namespace vorn
