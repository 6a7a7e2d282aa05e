/*
 * Stands in for an attribution SDK: it journals calls and delivers one configured conversion
 * result to a listener. initSDK() stores the listener, and startSDK() posts the result through the
 * dispatcher after conversionLatency. Events are only journaled, with a flag telling whether
 * startSDK() had been called.
 */
#include "services/attribution.h"

#include "engine/json_limits.h"
#include "engine/log.h"
#include "services/service_hub.h"
#include "services/settings.h"

namespace svc {

void AttributionConfig::readSettings(const nlohmann::json& root) {
  SettingsReader r(root, "attribution");
  const nlohmann::json& data = r.raw("conversionData");
  // An object is stored as its JSON text, so both forms reach the listener as a string. Null keeps
  // the earlier value.
  if (data.is_string())
    conversionData = data.get<std::string>();
  else if (data.is_object())
    conversionData = data.dump();
  else if (!data.is_null())
    r.reject("conversionData", "expected an object or its JSON text");
  r.read("conversionFault", conversionFault);
  r.read("conversionLatency", conversionLatency);
}

Attribution::Attribution(ServiceHub& hub, const nlohmann::json& settings) : hub_(hub), journal_("attribution") {
  config_.readSettings(settings);
}

Attribution& Attribution::instance() { return ServiceHub::get().attribution(); }

void Attribution::setIsDebug(bool on) {
  debug_ = on;
  journal_.record("setIsDebug", {{"on", on}});
}

void Attribution::initSDK(const std::string& devKey, const std::string& appId, ConversionListener* listener) {
  // Held as a plain pointer, so it must stay alive until replaced. A later call replaces it, and
  // null stops a pending result.
  listener_ = listener;
  initialized_ = true;
  // The developer key is an account credential: recorded only as given or not.
  journal_.record("initSDK", {{"devKeyGiven", !devKey.empty()}, {"appId", appId}, {"listener", listener != nullptr}});
}

void Attribution::startSDK() {
  if (started_) {
    journal_.record("startSDK", {{"ignored", "already started"}});
    return;
  }
  journal_.record("startSDK", {{"initialized", initialized_}});
  // Set even without a listener, so calling initSDK() after this gets no conversion result.
  started_ = true;
  if (!initialized_ || !listener_) return;
  hub_.dispatcher().post(config_.conversionLatency, [this] {
    // Checked again because initSDK() may have changed the listener during the wait.
    if (!listener_) return;
    if (!config_.conversionFault.empty()) {
      journal_.record("onConversionDataFail", {{"error", config_.conversionFault}});
      listener_->onConversionDataFail(config_.conversionFault);
    } else {
      journal_.record("onConversionDataSuccess", {{"data", config_.conversionData}});
      listener_->onConversionDataSuccess(config_.conversionData);
    }
  });
}

void Attribution::sendEvent(const std::string& name,
                            const std::optional<std::map<std::string, std::string>>& parameters) {
  // Absent parameters are recorded as null, an empty map as an empty object.
  if (!parameters) {
    journal_.record("sendEvent", {{"name", name}, {"parameters", nullptr}, {"started", started_}});
    return;
  }
  const nlohmann::json given(*parameters);
  journal_.record("sendEvent", {{"name", name}, {"parameters", given}, {"started", started_}});
}

void Attribution::log(const std::string& tag, const std::string& text) {
  journal_.record("log", {{"tag", tag}, {"text", text}});
  eng::log::info("[AppsFlyer] {}: {}", tag, text);
}

std::map<std::string, std::string> Attribution::callbackDataToMap(const std::string& text) {
  std::map<std::string, std::string> out;
  nlohmann::json j;
  std::string error;
  if (!eng::parseJsonBounded(text, j, error) || !j.is_object()) return out;
  // Strings lose their quotes and other values become JSON text: {"a":"x","n":5} gives a = x and n
  // = 5. Text that is not a JSON object gives an empty map.
  for (auto& [k, v] : j.items()) out[k] = v.is_string() ? v.get<std::string>() : v.dump();
  return out;
}

}  // namespace svc
