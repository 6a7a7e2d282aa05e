#pragma once
// The base of every SDK module. VornCore starts a module with StartInit()
// once every module it depends on has finished; the module does its own work
// in InitStep() and reports the end with FinalizeInit(), either before
// StartInit returns or later (from a callback or a timed routine). Vendor
// completions that arrive on other threads must be handed back to the main
// thread before FinalizeInit is called.
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "sdk/vorn_types.h"

namespace vorn {

class BaseInitializer : public eng::Component {
 public:
  // Raised with the module itself when it finishes.
  eng::Event<BaseInitializer&> ModuleInitialized;

  InitStatus Status() const { return status_; }
  bool Finalized() const { return status_ == InitStatus::Finished; }

  virtual VornModuleKey ModuleKey() const = 0;
  // The keys this module waits for, in declared order; a fresh list each call.
  virtual std::vector<VornModuleKey> ModuleDependencies() const = 0;

  // False and nothing done unless the module has not started yet; otherwise
  // marks it Pending, runs InitStep and returns true.
  bool StartInit();

 protected:
  virtual void InitStep() = 0;
  // Marks the module Finished and raises ModuleInitialized. There is no
  // failed state: a module whose start fails logs why and still finishes.
  void FinalizeInit();

 private:
  InitStatus status_ = InitStatus::NotStarted;
};

namespace detail {
// Module types register from static initialisers in their own source files,
// and a derived type needs its base registered first. Every file that can
// declare a module includes this header, and an inline variable is
// initialised before the variables that follow it in each such file.
bool registerBaseInitializerType();
inline const bool kBaseInitializerTypeRegistered = registerBaseInitializerType();
}  // namespace detail

}  // namespace vorn
