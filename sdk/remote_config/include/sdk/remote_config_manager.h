#pragma once
// RemoteConfigManager: typed lookups of named tuning values, answered by mode
// from nothing (every getter returns its default), from the local remote
// configuration asset, or from the Firebase Remote Config service with the
// local asset behind it.
//
// At SDK creation the local asset is loaded and serves lookups. Once the
// Firebase start-up module has finished, the local values are handed to the
// service as defaults, the remote values are fetched and activated, and from
// then on the service answers for every key it knows. The module finishes
// when that remote step ends, successful or not.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/resources.h"
#include "sdk/base_initializer.h"
#include "sdk/managers.h"

namespace svc {
class FirebaseRemoteConfig;
}

namespace vorn {

enum class RemoteVariableType : std::int32_t { Int = 0, Float = 1, String = 2, Bool = 3 };
// "Int", "Float", "String" or "Bool"; the decimal number of a value without a
// name (an authored type the SDK does not know).
std::string toString(RemoteVariableType type);

// One authored value. Numbers are read in the invariant format: an optional
// sign and decimal digits for Int (within 32 bits); a decimal number with an
// optional exponent for Float (within float range); "true" or "false" in any
// case for Bool.
struct RemoteVariable {
  std::string Key;
  std::string StringValue;
  bool BooleanValue = false;
  std::int32_t IntegerValue = 0;
  float FloatValue = 0.f;
  RemoteVariableType Type = RemoteVariableType::String;

  RemoteVariable() = default;
  // Parses value for the declared type only; throws std::invalid_argument
  // when the text does not parse.
  RemoteVariable(std::string key, std::string value, RemoteVariableType type);

  // The parsers, shared with the service-side conversions.
  static std::optional<std::int32_t> ParseInt(const std::string& text);
  static std::optional<float> ParseFloat(const std::string& text);
  static std::optional<bool> ParseBool(const std::string& text);
};

// The data asset at "VornConfigs/RemoteConfiguration".
class RemoteConfiguration : public eng::Asset {
 public:
  std::vector<RemoteVariable> Variables = DefaultVariables();

  // The entries of a newly created configuration.
  static std::vector<RemoteVariable> DefaultVariables();
};

class RemoteConfigManager : public BaseInitializer, public IRemoteConfigManager {
 public:
  static constexpr const char* kConfigurationPath = "VornConfigs/RemoteConfiguration";

  VornModuleKey ModuleKey() const override { return VornModuleKey::RemoteConfigManager; }
  std::vector<VornModuleKey> ModuleDependencies() const override { return {VornModuleKey::FirebaseWrapper}; }

  // Loads the local asset; VornCore calls it at SDK creation.
  void Initialize() override;
  bool IsInitalized() const override { return _isInitialized; }
  void Dispose() override {}

  RemoteConfigMode GetMode() const override { return _mode; }
  void SetMode(RemoteConfigMode mode) override { _mode = mode; }
  bool HasKey(const std::string& key) override;

  int GetInt(const std::string& key, int defaultValue) override;
  float GetFloat(const std::string& key, float defaultValue) override;
  std::string GetString(const std::string& key, const std::string& defaultValue) override;
  bool GetBool(const std::string& key, bool defaultValue) override;

 protected:
  void InitStep() override;

 private:
  const RemoteVariable* local(const std::string& key, RemoteVariableType type) const;
  bool answeredRemotely(const std::string& key) const;
  void finishRemoteStep();

  std::map<std::string, RemoteVariable> _localVariables;
  std::map<std::string, std::string> _defaults;
  RemoteConfigMode _mode = RemoteConfigMode::Local;
  const RemoteConfiguration* _remoteConfiguration = nullptr;
  bool _isInitialized = false;
  svc::FirebaseRemoteConfig* _firInstance = nullptr;
  std::optional<std::set<std::string>> _firKeys;
};

}  // namespace vorn
