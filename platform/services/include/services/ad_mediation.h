#pragma once
// Stand-in for the ad mediation SDK: start-up with an SDK key, interstitial,
// rewarded and banner ad units, and their callbacks.
//
// Contract the ad provider relies on, kept here:
// - every load call is answered exactly once, on the main thread, with
//   `loaded` or `loadFailed`, after the configured load latency;
// - every show call is answered with `displayed` (then `revenuePaid`, for a
//   rewarded ad `receivedReward` when it pays, and `hidden` when it closes) or
//   with `displayFailed`;
// - showing consumes the loaded ad: the unit is not ready again until a new
//   load fills.
//
// Headless, a displayed ad closes by itself after `showLatency` (unscaled
// time). A front end that draws the ad sets `autoClose` false and calls
// closeShownAd() when the player closes the panel; shownAd() tells it what to
// draw.
//
// Listeners must be removed before their owner goes away: a completion posted
// before then is still delivered.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/event.h"
#include "services/dispatcher.h"
#include "services/journal.h"

namespace svc {

class ServiceHub;

enum class AdKind { Interstitial, Rewarded, Banner };
const char* adKindName(AdKind kind);

// What the SDK reports about an ad in its callbacks.
struct AdInfo {
  std::string adUnitIdentifier;
  std::string creativeIdentifier;
  std::string networkName;
  std::string networkPlacement;
  std::string placement;
  double revenue = 0.0;
};

struct AdError {
  int code = 0;
  std::string message;
};

struct AdReward {
  std::string label;
  int amount = 0;
};

enum class BannerPosition { TopCenter, BottomCenter };

struct AdColor {
  float r = 0, g = 0, b = 0, a = 1;
};

struct AdMediationConfig {
  Delay initLatency{2, 0.0};
  // Chance in 0..1 that a load fills; the draws come from `seed`.
  double fillRate = 1.0;
  Delay loadLatency{3, 0.5};
  // Chance in 0..1 that showing a loaded ad fails to display.
  double displayFailureRate = 0.0;
  // From the show call to `displayed` (or `displayFailed`).
  Delay displayLatency{1, 0.0};
  // How long a displayed ad stays on screen before it closes by itself.
  Delay showLatency{1, 5.0};
  bool autoClose = true;
  // Whether a rewarded ad that closes by itself has paid its reward.
  bool rewardedPaysReward = true;
  // Revenue of one impression, and the network that served it.
  double revenue = 0.002;
  std::string networkName = "StandInNetwork";
  std::string networkPlacement = "standin_placement";
  AdReward reward{"coins", 1};
  std::uint32_t seed = 1;

  // Reads the "ad_mediation" section of the settings file.
  void readSettings(const nlohmann::json& root);
};

class AdMediation {
 public:
  // The callbacks of one ad kind. Every callback names the ad unit.
  struct Callbacks {
    eng::Event<const std::string&, const AdInfo&> loaded;
    eng::Event<const std::string&, const AdError&> loadFailed;
    eng::Event<const std::string&, const AdInfo&> displayed;
    eng::Event<const std::string&, const AdError&, const AdInfo&> displayFailed;
    eng::Event<const std::string&, const AdInfo&> clicked;
    eng::Event<const std::string&, const AdInfo&> hidden;
    eng::Event<const std::string&, const AdInfo&> revenuePaid;
    // Rewarded ads only.
    eng::Event<const std::string&, const AdReward&, const AdInfo&> receivedReward;
  };

  // The ad on screen, for a front end to draw.
  struct ShownAd {
    AdKind kind = AdKind::Interstitial;
    AdInfo info;
    double shownAt = 0.0;   // unscaled seconds
    double closesAt = 0.0;  // when it closes by itself (autoClose)
  };

  struct BannerState {
    BannerPosition position = BannerPosition::BottomCenter;
    bool loaded = false;
    bool visible = false;
    AdColor background;
    std::map<std::string, std::string> extraParameters;
  };

  AdMediation(ServiceHub& hub, const nlohmann::json& settings);
  ~AdMediation();

  // The current world's stand-in.
  static AdMediation& instance();

  AdMediationConfig& config() { return config_; }
  EventJournal& journal() { return journal_; }

  // ---- start-up -------------------------------------------------------------
  // Raised once, `initLatency` after initialize().
  eng::Event<> sdkInitialized;
  void setVerboseLogging(bool on);
  void setSdkKey(const std::string& key);
  // Starts the SDK; a second call is recorded and ignored. Without an SDK key
  // the SDK still starts (the stand-in has no server to refuse it) but the
  // journal says so.
  void initialize();
  bool isInitialized() const { return initialized_; }
  bool verboseLogging() const { return verbose_; }

  // ---- interstitial and rewarded --------------------------------------------
  Callbacks& interstitialCallbacks() { return interstitial_; }
  Callbacks& rewardedCallbacks() { return rewarded_; }
  Callbacks& bannerCallbacks() { return banner_; }

  void loadInterstitial(const std::string& adUnit);
  bool isInterstitialReady(const std::string& adUnit) const;
  void showInterstitial(const std::string& adUnit);
  void showInterstitial(const std::string& adUnit, const std::string& placement);

  void loadRewarded(const std::string& adUnit);
  bool isRewardedReady(const std::string& adUnit) const;
  void showRewarded(const std::string& adUnit);
  void showRewarded(const std::string& adUnit, const std::string& placement);

  // ---- banners ----------------------------------------------------------------
  // Creating a banner starts loading it; loadBanner() asks for a new one.
  void createBanner(const std::string& adUnit, BannerPosition position);
  void loadBanner(const std::string& adUnit);
  void setBannerExtraParameter(const std::string& adUnit, const std::string& name, const std::string& value);
  void setBannerBackgroundColor(const std::string& adUnit, AdColor color);
  void showBanner(const std::string& adUnit);
  void hideBanner(const std::string& adUnit);
  void destroyBanner(const std::string& adUnit);
  // None when no banner exists for the unit.
  const BannerState* banner(const std::string& adUnit) const;

  // ---- what a front end needs ---------------------------------------------------
  const std::optional<ShownAd>& shownAd() const { return shown_; }
  // The player closed the ad on screen; for a rewarded ad, watchedToEnd says
  // whether it pays its reward first. Does nothing without an ad on screen.
  void closeShownAd(bool watchedToEnd);
  // The player tapped the ad on screen.
  void clickShownAd();

 private:
  struct Unit;
  Unit& unit(AdKind kind, const std::string& adUnit);
  const Unit* findUnit(AdKind kind, const std::string& adUnit) const;
  Callbacks& callbacks(AdKind kind);
  void load(AdKind kind, const std::string& adUnit);
  void show(AdKind kind, const std::string& adUnit, const std::string& placement);
  void finishShow(bool paysReward);
  AdInfo makeInfo(const std::string& adUnit, const std::string& placement);
  bool draw(double chance);

  ServiceHub& hub_;
  AdMediationConfig config_;
  EventJournal journal_;
  std::mt19937 rng_;
  Callbacks interstitial_, rewarded_, banner_;
  std::map<std::pair<AdKind, std::string>, Unit> units_;
  std::map<std::string, BannerState> banners_;
  std::optional<ShownAd> shown_;
  std::uint64_t showToken_ = 0;
  std::uint64_t creativeCounter_ = 0;
  std::uint64_t showSerial_ = 0;
  std::string sdkKey_;
  bool verbose_ = false;
  bool initializing_ = false;
  bool initialized_ = false;
};

}  // namespace svc
