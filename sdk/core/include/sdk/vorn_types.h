#pragma once
// Value types shared by the SDK's modules, managers and the game.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// Names each module. The value 5 is reserved and never used; its text form
// (and that of any other value without a name) is the decimal number.
enum class VornModuleKey : std::int32_t {
  Custom = 0,
  AdManager = 1,
  AnalyticsManager = 2,
  ConsentInitializer = 3,
  RemoteConfigManager = 4,
  FirebaseWrapper = 6,
  AppsFlyerWrapper = 7,
  FacebookWrapper = 8,
  GameAnalyticsWrapper = 9,
};

// The enumerator's name, as used in log lines ("AdManager").
std::string toString(VornModuleKey key);

enum class InitStatus : std::int32_t { NotStarted = 0, Pending = 1, Finished = 2 };

enum class ATTResponseStatus : std::int32_t {
  Authorized = 0,
  DeniedOrRestricted = 1,
  NotDetermined = 2,
  Incompatible = 3,
  Other = 4,
};

enum class RemoteConfigMode : std::int32_t { DefaultParameter = 0, Local = 1, Remote = 2 };

// Named event parameters in insertion order (providers and the log keep it).
using VornEventParameters = std::vector<std::pair<std::string, std::string>>;

// One analytics event, passed by value.
struct VornAnalyticsEvent {
  std::string EventId;
  float Value = 0.f;
  std::optional<VornEventParameters> Parameters;  // absent when the event has none

  // The value of a parameter, or none.
  const std::string* parameter(std::string_view name) const;
};

// Passed with the ad managers' impression event; carries nothing.
struct ImpressionData {};

using ManagerInitialization = std::function<void()>;
using RewardedVideoResult = std::function<void(bool success)>;
using InterstitialVideoResult = std::function<void(bool success)>;

// Plain decimal text of a float for event parameters: shortest form that
// reads back the same value, no grouping, '.' as the decimal point.
std::string decimalText(float value);

}  // namespace vorn
