/*
 * Simulates Firebase's app check, analytics and remote config, journaling calls and taking results
 * from settings. Remote values move in two steps: fetchAsync() stages them in fetched_, and
 * activateAsync() moves them to active_, where getValue() finds them ahead of the defaults. The
 * asynchronous calls change state and report only when their dispatcher job runs, so a caller
 * should wait for one completion before relying on its effect. FirebaseApp's configured flag also
 * decides whether remote config hands out an instance.
 */
#include "services/firebase.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "services/service_hub.h"
#include "services/settings.h"

namespace svc {
namespace {

// readSettings() accepts only statuses listed here, so a new one must be added both here and in
// dependencyStatusName().
constexpr DependencyStatus kAllStatuses[] = {
    DependencyStatus::Available,
    DependencyStatus::UnavailableDisabled,
    DependencyStatus::UnavailableInvalid,
    DependencyStatus::UnavailableMissing,
    DependencyStatus::UnavailablePermission,
    DependencyStatus::UnavailableUpdaterequired,
    DependencyStatus::UnavailableUpdating,
    DependencyStatus::UnavailableOther,
};

// The error field appears only when the task failed.
nlohmann::json taskJson(const TaskStatus& s) {
  nlohmann::json j = {{"completed", s.completed}};
  if (!s.completed) j["error"] = s.error;
  return j;
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

// The names serve both as the accepted setting values and as the journal's text.
const char* dependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  return "?";
}

// ---- app ------------------------------------------------------------------------

void FirebaseConfig::readSettings(const nlohmann::json& root) {
  SettingsReader r(root, "firebase");
  r.read("configured", configured);
  r.read("checkLatency", checkLatency);
  r.read("crashlyticsCollectionEnabled", crashlyticsCollectionEnabled);
  std::string name;
  r.read("dependencyStatus", name);
  // An empty name keeps the current status. Other names must match exactly, so "available" in
  // lower case is rejected.
  if (name.empty()) return;
  for (DependencyStatus s : kAllStatuses)
    if (name == dependencyStatusName(s)) {
      dependencyStatus = s;
      return;
    }
  r.reject("dependencyStatus", "expected Available or one of the Unavailable... names");
}

FirebaseApp::FirebaseApp(ServiceHub& hub, const nlohmann::json& settings) : hub_(hub), journal_("firebase_app") {
  config_.readSettings(settings);
}

FirebaseApp& FirebaseApp::instance() { return ServiceHub::get().firebaseApp(); }

void FirebaseApp::checkAndFixDependencies(std::function<void(DependencyStatus)> done) {
  journal_.record("checkAndFixDependencies");
  hub_.dispatcher().post(config_.checkLatency, [this, done = std::move(done)] {
    // Read when the wait ends, not when the check was requested.
    const DependencyStatus s = config_.dependencyStatus;
    journal_.record("dependencyStatus", {{"status", dependencyStatusName(s)}});
    if (done) done(s);
  });
}

// Returns null when the app is not configured, so callers must check the result.
FirebaseApp* FirebaseApp::defaultInstance() {
  journal_.record("defaultInstance", {{"found", config_.configured}});
  return config_.configured ? this : nullptr;
}

// ---- analytics ------------------------------------------------------------------

FirebaseAnalytics::FirebaseAnalytics(ServiceHub&) : journal_("firebase_analytics") {}

FirebaseAnalytics& FirebaseAnalytics::instance() { return ServiceHub::get().firebaseAnalytics(); }

void FirebaseAnalytics::logEvent(const std::string& name) { journal_.record("logEvent", {{"name", name}}); }

void FirebaseAnalytics::logEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) {
  // An array keeps the order of the parameters and any repeated names, which an object would
  // merge.
  nlohmann::json params = nlohmann::json::array();
  for (const AnalyticsParameter& p : parameters) params.push_back({{"name", p.name}, {"value", p.value}});
  journal_.record("logEvent", {{"name", name}, {"parameters", params}});
}

Crashlytics& Crashlytics::instance() { return ServiceHub::get().crashlytics(); }

// ---- remote config ----------------------------------------------------------------

std::optional<std::int64_t> RemoteConfigValue::longValue() const {
  std::int64_t v = 0;
  const char* b = text_.data();
  const char* e = b + text_.size();
  // std::from_chars does not accept a leading plus, so it is skipped here: "+5" gives 5, and a
  // lone "+" is caught by b == e.
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  // The whole text must be one number in range: "42" passes, while "42abc", "4.5", an empty text
  // or an overflow gives no value.
  if (ec != std::errc{} || p != e || b == e) return std::nullopt;
  return v;
}

std::optional<double> RemoteConfigValue::doubleValue() const {
  // from_chars reads the invariant format whatever the machine's locale says.
  double v = 0;
  const char* b = text_.data();
  const char* e = b + text_.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  // from_chars also reads "inf" and "nan", hence the check for a finite result. "1e3" gives 1000.
  if (ec != std::errc{} || p != e || b == e || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Ignores case, so "Yes" is true. An empty text counts as false, and an unlisted one such as "2"
// gives no value.
std::optional<bool> RemoteConfigValue::booleanValue() const {
  const std::string t = lower(text_);
  for (const char* yes : {"1", "true", "t", "yes", "y", "on"})
    if (t == yes) return true;
  for (const char* no : {"0", "false", "f", "no", "n", "off", ""})
    if (t == no) return false;
  return std::nullopt;
}

void RemoteConfigServiceConfig::readSettings(const nlohmann::json& root) {
  SettingsReader r(root, "remote_config");
  const nlohmann::json& values = r.raw("values");
  if (values.is_object()) {
    // Values are kept as text, so 5 and "5" in the settings are the same; the typed getters parse
    // them on reading.
    for (auto& [k, v] : values.items()) remoteValues[k] = v.is_string() ? v.get<std::string>() : v.dump();
  } else if (!values.is_null()) {
    r.reject("values", "expected an object of key: value");
  }
  r.read("fetchFault", fetchFault);
  r.read("activateFault", activateFault);
  r.read("setDefaultsLatency", setDefaultsLatency);
  r.read("fetchLatency", fetchLatency);
  r.read("activateLatency", activateLatency);
}

FirebaseRemoteConfig::FirebaseRemoteConfig(ServiceHub& hub, FirebaseApp& app, const nlohmann::json& settings)
    : hub_(hub), app_(app), journal_("firebase_remote_config") {
  config_.readSettings(settings);
}

// Follows the app's configured flag and returns null without it.
FirebaseRemoteConfig* FirebaseRemoteConfig::defaultInstance() {
  FirebaseRemoteConfig& rc = ServiceHub::get().remoteConfig();
  const bool found = rc.app_.config().configured;
  rc.journal_.record("defaultInstance", {{"found", found}});
  return found ? &rc : nullptr;
}

// Reaches the object even when the app is not configured, and journals nothing.
FirebaseRemoteConfig& FirebaseRemoteConfig::standIn() { return ServiceHub::get().remoteConfig(); }

void FirebaseRemoteConfig::setDefaultsAsync(std::map<std::string, std::string> defaults,
                                            std::function<void(TaskStatus)> done) {
  // Must stay ahead of the post below, which moves defaults away.
  journal_.record("setDefaults", {{"defaults", defaults}});
  hub_.dispatcher().post(config_.setDefaultsLatency, [this, defaults = std::move(defaults), done = std::move(done)] {
    // Replaces the whole earlier set, so keys missing from the new map lose their default.
    defaults_ = defaults;
    const TaskStatus s;
    journal_.recordJson("setDefaults.completed", taskJson(s));
    if (done) done(s);
  });
}

// The expiration time is only journaled: each call runs a fetch, whatever its value. A failed
// fetch leaves values staged earlier in place.
void FirebaseRemoteConfig::fetchAsync(double cacheExpirationSeconds, std::function<void(TaskStatus)> done) {
  journal_.record("fetch", {{"cacheExpirationSeconds", cacheExpirationSeconds}});
  hub_.dispatcher().post(config_.fetchLatency, [this, done = std::move(done)] {
    TaskStatus s;
    if (!config_.fetchFault.empty()) {
      s.completed = false;
      s.error = config_.fetchFault;
    } else {
      fetched_ = config_.remoteValues;
    }
    nlohmann::json fields = taskJson(s);
    // fetched_ was filled just above whenever the task completed, so reading it is valid here.
    if (s.completed) fields["values"] = *fetched_;
    journal_.recordJson("fetch.completed", fields);
    if (done) done(s);
  });
}

// A configured fault leaves the staged values waiting for a later activation.
void FirebaseRemoteConfig::activateAsync(std::function<void(TaskStatus, bool)> done) {
  journal_.record("activate");
  hub_.dispatcher().post(config_.activateLatency, [this, done = std::move(done)] {
    TaskStatus s;
    bool changed = false;
    if (!config_.activateFault.empty()) {
      s.completed = false;
      s.error = config_.activateFault;
    } else if (fetched_) {
      active_ = std::move(*fetched_);
      // Emptied so that values are activated once: after one fetch, a first activation reports
      // true and a second completes with false. The flag does not compare values, so fetching
      // identical ones still reports true.
      fetched_.reset();
      changed = true;
    }
    nlohmann::json fields = taskJson(s);
    fields["activated"] = changed;
    journal_.recordJson("activate.completed", fields);
    if (done) done(s, changed);
  });
}

std::set<std::string> FirebaseRemoteConfig::keys() const {
  std::set<std::string> out;
  // A key present in both maps appears once in the set.
  for (const auto& [k, v] : defaults_) out.insert(k);
  for (const auto& [k, v] : active_) out.insert(k);
  return out;
}

RemoteConfigValue FirebaseRemoteConfig::getValue(const std::string& key) const {
  // An activated value wins over a default: with default 10 and active 20 the result is 20. A key
  // in neither map gives a default-constructed value.
  if (auto it = active_.find(key); it != active_.end()) return RemoteConfigValue(it->second);
  if (auto it = defaults_.find(key); it != defaults_.end()) return RemoteConfigValue(it->second);
  return RemoteConfigValue();
}

}  // namespace svc
