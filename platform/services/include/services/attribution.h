#pragma once
// Stand-in for the install-attribution SDK.
//
// Events sent before startSDK() are recorded as such; once started, a given
// conversion listener hears the configured conversion data (or failure) on the
// main thread after `conversionLatency`.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "services/dispatcher.h"
#include "services/journal.h"

namespace svc {

class ServiceHub;

// The four callbacks of a conversion listener; each gets the service's text.
class ConversionListener {
 public:
  virtual ~ConversionListener() = default;
  virtual void onConversionDataSuccess(const std::string& conversionData) = 0;
  virtual void onConversionDataFail(const std::string& error) = 0;
  virtual void onAppOpenAttribution(const std::string& attributionData) = 0;
  virtual void onAppOpenAttributionFailure(const std::string& error) = 0;
};

struct AttributionConfig {
  // The JSON text handed to onConversionDataSuccess.
  std::string conversionData = R"({"af_status":"Organic","is_first_launch":true})";
  // A non-empty text makes the conversion call fail with it.
  std::string conversionFault;
  Delay conversionLatency{2, 0.0};

  void readSettings(const nlohmann::json& root);
};

class Attribution {
 public:
  Attribution(ServiceHub& hub, const nlohmann::json& settings);

  static Attribution& instance();

  AttributionConfig& config() { return config_; }
  EventJournal& journal() { return journal_; }

  void setIsDebug(bool on);
  // The listener may be none. It must stay registered only while it lives:
  // a listener going away calls clearConversionListener(this).
  void initSDK(const std::string& devKey, const std::string& appId, ConversionListener* listener);
  void setConversionListener(ConversionListener* listener) { listener_ = listener; }
  // Clears the listener if it is this one (a listener going away).
  void clearConversionListener(const ConversionListener* listener) {
    if (listener_ == listener) listener_ = nullptr;
  }
  void startSDK();
  // parameters may be absent (an event without parameters).
  void sendEvent(const std::string& name, const std::optional<std::map<std::string, std::string>>& parameters);
  // The SDK's own log call: a line of the game's log under the SDK's tag, and
  // a journal entry.
  void log(const std::string& tag, const std::string& text);
  // A JSON object text as a map of texts (non-string values as their JSON
  // text); an unreadable text gives an empty map.
  static std::map<std::string, std::string> callbackDataToMap(const std::string& text);

  bool isDebug() const { return debug_; }
  bool initialized() const { return initialized_; }
  bool started() const { return started_; }

 private:
  ServiceHub& hub_;
  AttributionConfig config_;
  EventJournal journal_;
  ConversionListener* listener_ = nullptr;
  bool debug_ = false;
  bool initialized_ = false;
  bool started_ = false;
};

}  // namespace svc
