#pragma once
// The three analytics providers and their naming rules.
//
// - FirebaseAnalyticsProvider: holds events back until the Firebase start-up
//   module has finished, then sends the cache in arrival order; names and
//   parameter names have "-" replaced by "_".
// - AFAnalyticsProvider: sends the id and parameters unchanged to the
//   attribution service, ready at once.
// - GAAnalyticsProvider: sends a design event id of the event id followed by
//   ":" and each parameter value without spaces, leaving out "user-id"; ready
//   at once.
#include <string>
#include <vector>

#include "engine/routine.h"
#include "sdk/analytics_provider.h"

namespace vorn {

class FirebaseAnalyticsProvider : public BaseAnalyticsProvider {
 public:
  void Initialize() override;
  bool IsInitCompleted() const override { return _isInitalized; }
  void LogEvent(const VornAnalyticsEvent& evnt) override;

  std::size_t CachedEventCount() const { return _eventCache.size(); }

 private:
  eng::Routine WaitForFirebase();

  bool _isInitalized = false;
  std::vector<VornAnalyticsEvent> _eventCache;
  std::string _name;  // the name sent, kept for its capacity
};

class AFAnalyticsProvider : public BaseAnalyticsProvider {
 public:
  void Initialize() override;
  bool IsInitCompleted() const override { return _isInitialized; }
  void LogEvent(const VornAnalyticsEvent& evnt) override;

 private:
  bool _isInitialized = false;
};

class GAAnalyticsProvider : public BaseAnalyticsProvider {
 public:
  void Initialize() override;
  bool IsInitCompleted() const override { return _isInitialized; }
  void LogEvent(const VornAnalyticsEvent& evnt) override;

  // The design event id an event becomes.
  static std::string DesignEventId(const VornAnalyticsEvent& evnt);
  // The same, written over `out` (which keeps its capacity).
  static void DesignEventId(const VornAnalyticsEvent& evnt, std::string& out);

 private:
  bool _isInitialized = false;
  std::string _designId;  // the id sent, kept for its capacity
};

}  // namespace vorn
