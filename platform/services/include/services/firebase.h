#pragma once
// Stand-ins for the Firebase app, Analytics, Crashlytics and Remote Config.
//
// Asynchronous calls answer through a completion on the main thread, a
// configured number of frames later (see dispatcher.h), with a TaskStatus that
// says whether the task ran to completion.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/dispatcher.h"
#include "services/journal.h"

namespace svc {

class ServiceHub;

// Outcome of an asynchronous task. `completed` false means faulted (with
// `error`) or cancelled.
struct TaskStatus {
  bool completed = true;
  std::string error;
};

// ---- app ------------------------------------------------------------------------

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdaterequired,
  UnavailableUpdating,
  UnavailableOther,
};
const char* dependencyStatusName(DependencyStatus status);

struct FirebaseConfig {
  // Whether the app carries a Firebase configuration file; without one there
  // is no default app and no Remote Config instance.
  bool configured = true;
  DependencyStatus dependencyStatus = DependencyStatus::Available;
  Delay checkLatency{2, 0.0};
  bool crashlyticsCollectionEnabled = true;

  // Reads the "firebase" section ("dependencyStatus" by name).
  void readSettings(const nlohmann::json& root);
};

class FirebaseApp {
 public:
  FirebaseApp(ServiceHub& hub, const nlohmann::json& settings);

  static FirebaseApp& instance();

  FirebaseConfig& config() { return config_; }
  EventJournal& journal() { return journal_; }

  // Checks (and on a phone would fix) the services' dependencies; the
  // completion gets the status.
  void checkAndFixDependencies(std::function<void(DependencyStatus)> done);
  // The default app; none without a configuration file.
  FirebaseApp* defaultInstance();
  const std::string& name() const { return name_; }

 private:
  ServiceHub& hub_;
  FirebaseConfig config_;
  EventJournal journal_;
  std::string name_ = "[DEFAULT]";
};

// ---- analytics ------------------------------------------------------------------

struct AnalyticsParameter {
  std::string name;
  std::string value;
};

class FirebaseAnalytics {
 public:
  explicit FirebaseAnalytics(ServiceHub& hub);

  static FirebaseAnalytics& instance();
  EventJournal& journal() { return journal_; }

  void logEvent(const std::string& name);
  void logEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters);

 private:
  EventJournal journal_;
};

// ---- crash reporting ------------------------------------------------------------

class Crashlytics {
 public:
  explicit Crashlytics(FirebaseApp& app) : app_(app) {}
  static Crashlytics& instance();
  bool isCrashlyticsCollectionEnabled() const { return app_.config().crashlyticsCollectionEnabled; }

 private:
  FirebaseApp& app_;
};

// ---- remote config ----------------------------------------------------------------

// One value as the service holds it: text, converted on request. A conversion
// that does not fit answers none.
class RemoteConfigValue {
 public:
  RemoteConfigValue() = default;
  explicit RemoteConfigValue(std::string text) : text_(std::move(text)) {}
  // A decimal integer (no fraction, no exponent) that fits 64 bits.
  std::optional<std::int64_t> longValue() const;
  // A decimal number in the invariant format ("1.5", "-2e3").
  std::optional<double> doubleValue() const;
  // "1", "true", "t", "yes", "y", "on" or "0", "false", "f", "no", "n", "off",
  // "" in any case.
  std::optional<bool> booleanValue() const;
  const std::string& stringValue() const { return text_; }

 private:
  std::string text_;
};

struct RemoteConfigServiceConfig {
  // The values on the server (key -> text).
  std::map<std::string, std::string> remoteValues;
  // A non-empty text makes the task fault with it.
  std::string fetchFault;
  std::string activateFault;
  Delay setDefaultsLatency{1, 0.0};
  Delay fetchLatency{3, 0.0};
  Delay activateLatency{1, 0.0};

  // Reads the "remote_config" section: "values" is an object of strings (a
  // number or bool is taken as its JSON text), plus the faults and latencies.
  void readSettings(const nlohmann::json& root);
};

class FirebaseRemoteConfig {
 public:
  FirebaseRemoteConfig(ServiceHub& hub, FirebaseApp& app, const nlohmann::json& settings);

  // The current world's instance; none when the app has no Firebase
  // configuration (the call a caller must be ready to see fail).
  static FirebaseRemoteConfig* defaultInstance();
  // The stand-in itself, for tests and tools, whatever the configuration.
  static FirebaseRemoteConfig& standIn();

  RemoteConfigServiceConfig& config() { return config_; }
  EventJournal& journal() { return journal_; }

  void setDefaultsAsync(std::map<std::string, std::string> defaults, std::function<void(TaskStatus)> done);
  // cacheExpirationSeconds 0 always reaches the server.
  void fetchAsync(double cacheExpirationSeconds, std::function<void(TaskStatus)> done);
  // The bool tells whether fetched values were activated (false when the
  // fetched values were already active).
  void activateAsync(std::function<void(TaskStatus, bool)> done);

  // Every key with a value: defaults and activated values.
  std::set<std::string> keys() const;
  // The activated value, else the default, else an empty text.
  RemoteConfigValue getValue(const std::string& key) const;

 private:
  ServiceHub& hub_;
  FirebaseApp& app_;
  RemoteConfigServiceConfig config_;
  EventJournal journal_;
  std::map<std::string, std::string> defaults_;
  std::optional<std::map<std::string, std::string>> fetched_;
  std::map<std::string, std::string> active_;
};

}  // namespace svc
