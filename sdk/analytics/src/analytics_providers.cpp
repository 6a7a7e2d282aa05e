/*
 * Translates events into the form each of three services takes. The attribution and GameAnalytics
 * providers are ready as soon as Initialize runs and send directly. The Firebase provider starts a
 * routine that polls for its start-up module, and until then LogEvent fills a cache that the
 * routine later replays through LogEvent itself.
 */
#include "sdk/analytics_providers.h"

#include <algorithm>
#include <map>

#include "engine/log.h"
#include "engine/registry.h"
#include "sdk/vorn_core.h"
#include "services/attribution.h"
#include "services/firebase.h"
#include "services/game_analytics.h"

namespace vorn {
namespace {

std::string underscored(std::string s) {
  std::replace(s.begin(), s.end(), '-', '_');
  return s;
}

// The same, written over `out`.
void underscored(std::string_view s, std::string& out) {
  out.assign(s);
  std::replace(out.begin(), out.end(), '-', '_');
}

// False also while no core exists yet, which keeps the waiting routine polling.
bool firebaseModuleFinished() {
  VornCore* core = VornCore::Instance();
  return core && core->IsModuleFinalized(VornModuleKey::FirebaseWrapper);
}

}  // namespace

// ---- Firebase ---------------------------------------------------------------

void FirebaseAnalyticsProvider::Initialize() {
  _eventCache.clear();
  eng::log::info("[PROVIDER] Firebase Init Started");
  startRoutine(WaitForFirebase());
}

eng::Routine FirebaseAnalyticsProvider::WaitForFirebase() {
  while (!firebaseModuleFinished()) co_await eng::NextFrame{};
  // Must be set before the replay below, or LogEvent would put every event back into the cache.
  _isInitalized = true;
  Initialized.invoke();
  eng::log::info("Firebase Analytics ready. Cached Events: {}", _eventCache.size());
  // Taken out first: sending goes through LogEvent, which must not see the
  // cache it is emptying.
  std::vector<VornAnalyticsEvent> cached = std::move(_eventCache);
  // A moved-from vector has no guaranteed content, so it is cleared explicitly.
  _eventCache.clear();
  for (const VornAnalyticsEvent& e : cached) LogEvent(e);
}

void FirebaseAnalyticsProvider::LogEvent(const VornAnalyticsEvent& evnt) {
  if (!_isInitalized) {
    _eventCache.push_back(evnt);
    return;
  }
  underscored(evnt.EventId, _name);
  const std::string& name = _name;
  // An event without parameters uses the service's overload that takes just a name.
  if (!evnt.Parameters) {
    svc::FirebaseAnalytics::instance().logEvent(name);
    return;
  }
  std::vector<svc::AnalyticsParameter> params;
  params.reserve(evnt.Parameters->size());
  // Only the key is rewritten: "user-id" becomes "user_id", while a dash in the value stays.
  for (const auto& [key, value] : *evnt.Parameters) params.push_back({underscored(key), value});
  svc::FirebaseAnalytics::instance().logEvent(name, params);
}

// ---- attribution --------------------------------------------------------------

void AFAnalyticsProvider::Initialize() {
  _isInitialized = true;
  Initialized.invoke();
}

void AFAnalyticsProvider::LogEvent(const VornAnalyticsEvent& evnt) {
  // Stays empty when the event has no parameters, so the service can tell that apart from an empty
  // set.
  std::optional<std::map<std::string, std::string>> params;
  if (evnt.Parameters) {
    params.emplace();
    // A repeated name keeps its last value, as a dictionary assignment would.
    for (const auto& [key, value] : *evnt.Parameters) (*params)[key] = value;
  }
  svc::Attribution::instance().sendEvent(evnt.EventId, params);
}

// ---- GameAnalytics --------------------------------------------------------------

void GAAnalyticsProvider::Initialize() {
  _isInitialized = true;
  Initialized.invoke();
}

std::string GAAnalyticsProvider::DesignEventId(const VornAnalyticsEvent& evnt) {
  std::string id;
  DesignEventId(evnt, id);
  return id;
}

// For example, event "level-end" with user-id "7" and mode "hard core" becomes
// "level-end:hardcore". Keys never appear in the id, so the order of the parameters decides what
// each part means. An empty value still adds its ":", which keeps later parts in position.
void GAAnalyticsProvider::DesignEventId(const VornAnalyticsEvent& evnt, std::string& id) {
  id.assign(evnt.EventId);
  if (!evnt.Parameters) return;
  for (const auto& [key, value] : *evnt.Parameters) {
    if (key == "user-id") continue;
    id += ':';
    for (char c : value)
      if (c != ' ') id += c;
  }
}

void GAAnalyticsProvider::LogEvent(const VornAnalyticsEvent& evnt) {
  DesignEventId(evnt, _designId);
  svc::GameAnalytics::instance().newDesignEvent(_designId);
}

ISLE_COMPONENT(FirebaseAnalyticsProvider, BaseAnalyticsProvider) {}
ISLE_COMPONENT(AFAnalyticsProvider, BaseAnalyticsProvider) {}
ISLE_COMPONENT(GAAnalyticsProvider, BaseAnalyticsProvider) {}

}  // namespace vorn
