/*
 * Answers typed lookups of tuning values from the remote service, the local asset or the caller's
 * default. Initialize parses the asset into a map of typed entries and a second map of default
 * texts. InitStep later passes those texts to the service, fetches and activates, and switches the
 * mode to Remote only when activation succeeds. The getters share one path: the mode is checked
 * first, then the service's known keys, then the local entry of the same type. Each end of the
 * remote step finishes the module, so those waiting for it can go on.
 */
#include "sdk/remote_config_manager.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/log.h"
#include "engine/registry.h"
#include "services/firebase.h"

namespace vorn {
namespace {

// Accepts a text only if all of it is one number that fits T; no exception is thrown on bad input.
template <class T>
std::optional<T> parseNumber(const std::string& text) {
  const char* b = text.data();
  const char* e = b + text.size();
  // from_chars takes no leading '+'; authored and remote texts may carry one.
  if (b != e && *b == '+') ++b;
  // An empty text or a lone \"+\" ends here.
  if (b == e) return std::nullopt;
  T v{};
  auto [p, ec] = std::from_chars(b, e, v);
  // from_chars stops at the first character it cannot use, so \"12x\" reads 12 but leaves p before
  // the end and is refused. A 32-bit read of \"3000000000\" fails through ec.
  if (ec != std::errc{} || p != e) return std::nullopt;
  return v;
}

// A remote value that does not convert: the warning callers may look for,
// then the text the service holds so that a wrong server value can be found.
void warnNotConverted(const std::string& key, const char* type, const std::string& text) {
  eng::log::warn("[VORN][REMOTE]{} can not be parsed into '{}'. Returning the default value.", key, type);
  eng::log::warn("[VORN][REMOTE] Remote value of '{}' is '{}'.", key, text);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string toString(RemoteVariableType type) {
  switch (type) {
    case RemoteVariableType::Int: return "Int";
    case RemoteVariableType::Float: return "Float";
    case RemoteVariableType::String: return "String";
    case RemoteVariableType::Bool: return "Bool";
  }
  return std::to_string(static_cast<std::int32_t>(type));
}

// ---- RemoteVariable ---------------------------------------------------------

std::optional<std::int32_t> RemoteVariable::ParseInt(const std::string& text) {
  return parseNumber<std::int32_t>(text);
}

// Reads a double first and then checks the float range: \"1e39\" is a valid double but above the
// largest float, about 3.4e38. The isfinite test is needed as well, because from_chars accepts
// \"inf\" and \"nan\", and a NaN would pass the range comparison.
std::optional<float> RemoteVariable::ParseFloat(const std::string& text) {
  const std::optional<double> d = parseNumber<double>(text);
  if (!d || !std::isfinite(*d) || std::fabs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(*d);
}

// The whole text must match, so \"TRUE\" is true, while \"1\" or \"true \" gives no value.
std::optional<bool> RemoteVariable::ParseBool(const std::string& text) {
  const std::string t = lowered(text);
  if (t == "true") return true;
  if (t == "false") return false;
  return std::nullopt;
}

RemoteVariable::RemoteVariable(std::string key, std::string value, RemoteVariableType type)
    : Key(std::move(key)), StringValue(std::move(value)), Type(type) {
  switch (type) {
    case RemoteVariableType::Int:
      // Reads the member StringValue, because the parameter value has already been moved from.
      if (auto v = ParseInt(StringValue))
        IntegerValue = *v;
      else
        throw std::invalid_argument("not an integer");
      break;
    case RemoteVariableType::Float:
      if (auto v = ParseFloat(StringValue))
        FloatValue = *v;
      else
        throw std::invalid_argument("not a number");
      break;
    case RemoteVariableType::Bool:
      if (auto v = ParseBool(StringValue))
        BooleanValue = *v;
      else
        throw std::invalid_argument("not true or false");
      break;
    case RemoteVariableType::String: break;
    // An authored type may be a number without a name; throwing lets Initialize report that entry
    // and go on with the next.
    default: throw std::invalid_argument("unknown type");
  }
}

std::vector<RemoteVariable> RemoteConfiguration::DefaultVariables() {
  std::vector<RemoteVariable> v;
  auto add = [&v](const char* key, const char* text, RemoteVariableType type) {
    // Only the text and the type are set. The typed fields keep their zero values until Initialize
    // parses the text into a new RemoteVariable.
    RemoteVariable r;
    r.Key = key;
    r.StringValue = text;
    r.Type = type;
    v.push_back(std::move(r));
  };
  // A Float despite the Int in its name, so a local lookup finds it through GetFloat and not
  // through GetInt.
  add("IntIntervalBeforeThresholdSeconds", "30", RemoteVariableType::Float);
  add("IntRuleThreshold", "5", RemoteVariableType::Int);
  add("IntIntervalAfterThresholdLevel", "0", RemoteVariableType::Int);
  add("PreventIntAfterRewarded", "true", RemoteVariableType::Bool);
  return v;
}

// ---- manager stage ------------------------------------------------------------

void RemoteConfigManager::Initialize() {
  _mode = RemoteConfigMode::Local;
  _isInitialized = false;
  _remoteConfiguration = eng::Resources::load<RemoteConfiguration>(kConfigurationPath);
  if (!_remoteConfiguration) {
    eng::log::error(
        "[VORN][REMOTE] No remote configuration is found in the project. Please create one under the path "
        "\"Resources/VornConfigs\" with the default name.");
    // Without an asset there is nothing to look up, and in this mode the getters return the
    // caller's default straight away.
    _mode = RemoteConfigMode::DefaultParameter;
    return;
  }
  _localVariables.clear();
  _defaults.clear();
  for (const RemoteVariable& entry : _remoteConfiguration->Variables) {
    try {
      // Parsed anew from text and type, so numbers or flags stored in the asset's typed fields
      // have no effect on lookups.
      RemoteVariable parsed(entry.Key, entry.StringValue, entry.Type);
      // The first entry of a key wins. With \"5\" and then \"7\" under one key, 5 stays, and the
      // second entry takes the same error path as a text that does not parse.
      if (!_localVariables.emplace(entry.Key, std::move(parsed)).second)
        throw std::invalid_argument("key already present");
      // Reached only by entries that parsed and were new, so the service receives no default that
      // the local map refused.
      _defaults.emplace(entry.Key, entry.StringValue);
    } catch (const std::invalid_argument&) {
      eng::log::error("[VORN][REMOTE] Could not parse '{}' value into {}. Value: '{}'", entry.Key, toString(entry.Type),
                      entry.StringValue);
    }
  }
  eng::log::info("[VORN][REMOTE] Setting default values.");
}

// ---- remote step ----------------------------------------------------------------

void RemoteConfigManager::InitStep() {
  _firInstance = svc::FirebaseRemoteConfig::defaultInstance();
  if (!_firInstance) eng::log::warn("[VORN][REMOTE] No Firebase configuration found in project. Can't start Firebase.");
  eng::log::info("[VORN][REMOTE] Fetching remote tasks.");
  if (!_firInstance) {
    // The module finishes even without the service; otherwise VornCore would keep waiting for it
    // and for the modules that depend on it. This happens inside StartInit, the case its nested
    // check allows for.
    _isInitialized = true;
    Initialized.invoke();
    FinalizeInit();
    _mode = RemoteConfigMode::Local;
    return;
  }

  // The callbacks hold this handle instead of a raw pointer, so each can test whether the
  // component still exists before it touches a member.
  eng::Ref<RemoteConfigManager> self = this;
  // The outcome is only logged: the fetch below is requested without waiting for it, and a failure
  // here does not stop the remote step.
  _firInstance->setDefaultsAsync(_defaults, [self](svc::TaskStatus status) {
    if (!self) return;
    if (status.completed)
      eng::log::info("[VORN][REMOTE] Defaults are set.");
    else
      eng::log::error("[VORN][REMOTE] Setting defaults faulted with: {}", status.error);
  });
  _firInstance->fetchAsync(0.0, [self](svc::TaskStatus fetched) {
    RemoteConfigManager* me = self.get();
    if (!me) return;  // the SDK object went away while the fetch ran
    // A failed fetch leaves the mode as it was, so lookups go on without the service, and the
    // module still finishes.
    if (!fetched.completed) {
      me->_isInitialized = true;
      eng::log::error("[VORN][REMOTE] Fetch task faulted with: {}", fetched.error);
      me->Initialized.invoke();
      me->FinalizeInit();
      return;
    }
    me->_firInstance->activateAsync([self](svc::TaskStatus activated, bool) {
      RemoteConfigManager* me = self.get();
      if (!me) return;
      if (activated.completed) {
        // Mode and key set change before finishRemoteStep, so a listener of Initialized that looks
        // up a value already gets the remote one.
        me->_mode = RemoteConfigMode::Remote;
        me->_firKeys = me->_firInstance->keys();
      } else {
        eng::log::error("[VORN][REMOTE] Activate task faulted with: {}", activated.error);
      }
      me->finishRemoteStep();
    });
  });
}

// The flag is set before either event goes out, so listeners see the manager as initialized. Its
// own event comes first, then the module's, which may start other modules.
void RemoteConfigManager::finishRemoteStep() {
  _isInitialized = true;
  Initialized.invoke();
  FinalizeInit();
}

// ---- lookups ----------------------------------------------------------------------

bool RemoteConfigManager::HasKey(const std::string& key) {
  // Looks at neither the mode nor the type, so a true result does not promise that a given getter
  // finds a value.
  return _localVariables.count(key) != 0 || (_firKeys && _firKeys->count(key) != 0);
}

// The declared type must match: an Int entry asked for through GetFloat counts as absent, and the
// caller's default is returned.
const RemoteVariable* RemoteConfigManager::local(const std::string& key, RemoteVariableType type) const {
  auto it = _localVariables.find(key);
  return it != _localVariables.end() && it->second.Type == type ? &it->second : nullptr;
}

// The service is asked only for keys in the set stored after activation; other keys go on to the
// local entry.
bool RemoteConfigManager::answeredRemotely(const std::string& key) const {
  return _mode == RemoteConfigMode::Remote && _firInstance && _firKeys && _firKeys->count(key) != 0;
}

int RemoteConfigManager::GetInt(const std::string& key, int defaultValue) {
  if (_mode == RemoteConfigMode::DefaultParameter) return defaultValue;
  if (answeredRemotely(key)) {
    const svc::RemoteConfigValue value = _firInstance->getValue(key);
    const std::optional<std::int64_t> v = value.longValue();
    // A value beyond 32 bits is refused rather than wrapped into another number.
    if (v && *v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max())
      return static_cast<int>(*v);
    // A remote value that does not fit leads to the caller's default, not to the local entry.
    // 3000000000 fits the 64-bit read but not an int, so it ends here.
    warnNotConverted(key, "int", value.stringValue());
    return defaultValue;
  }
  const RemoteVariable* v = local(key, RemoteVariableType::Int);
  return v ? v->IntegerValue : defaultValue;
}

float RemoteConfigManager::GetFloat(const std::string& key, float defaultValue) {
  if (_mode == RemoteConfigMode::DefaultParameter) return defaultValue;
  if (answeredRemotely(key)) {
    const svc::RemoteConfigValue value = _firInstance->getValue(key);
    // A NaN is refused too, since its comparison with the float limit below is false.
    const std::optional<double> v = value.doubleValue();
    // Beyond float range the narrowing would give infinity: refused as well.
    if (v && std::fabs(*v) <= std::numeric_limits<float>::max()) return static_cast<float>(*v);
    warnNotConverted(key, "float", value.stringValue());
    return defaultValue;
  }
  const RemoteVariable* v = local(key, RemoteVariableType::Float);
  return v ? v->FloatValue : defaultValue;
}

std::string RemoteConfigManager::GetString(const std::string& key, const std::string& defaultValue) {
  if (_mode == RemoteConfigMode::DefaultParameter) return defaultValue;
  // The service's text is returned as it is, so there is no conversion that could fail and no
  // warning.
  if (answeredRemotely(key)) return _firInstance->getValue(key).stringValue();
  const RemoteVariable* v = local(key, RemoteVariableType::String);
  return v ? v->StringValue : defaultValue;
}

bool RemoteConfigManager::GetBool(const std::string& key, bool defaultValue) {
  if (_mode == RemoteConfigMode::DefaultParameter) return defaultValue;
  if (answeredRemotely(key)) {
    const svc::RemoteConfigValue value = _firInstance->getValue(key);
    if (const std::optional<bool> v = value.booleanValue()) return *v;
    // Reported like the other types: a silent default would hide a wrong server value.
    warnNotConverted(key, "bool", value.stringValue());
    return defaultValue;
  }
  const RemoteVariable* v = local(key, RemoteVariableType::Bool);
  return v ? v->BooleanValue : defaultValue;
}

// ---- registration ---------------------------------------------------------------------

ISLE_RECORD(RemoteVariable) {
  r.field("Key", &RemoteVariable::Key);
  r.field("StringValue", &RemoteVariable::StringValue);
  r.field("BooleanValue", &RemoteVariable::BooleanValue);
  r.field("IntegerValue", &RemoteVariable::IntegerValue);
  r.field("FloatValue", &RemoteVariable::FloatValue);
  r.field("Type", &RemoteVariable::Type);
}

ISLE_ASSET(RemoteConfiguration) { r.field("Variables", &RemoteConfiguration::Variables); }

// With BaseInitializer named as its base, a template carrying this component passes the isA test
// in templateComponentType.
ISLE_COMPONENT(RemoteConfigManager, BaseInitializer) {}

}  // namespace vorn
