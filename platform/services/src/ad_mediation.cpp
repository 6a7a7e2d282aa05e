/*
 * Simulates an ad mediation SDK in process, with settings and a seeded random generator deciding
 * which loads fill and which displays fail. A load posts its result to the hub's dispatcher, and a
 * fill marks the unit ready; show() then spends that ad and posts its display, and finishShow()
 * ends it. Interstitial and rewarded ads share one screen slot, held by showToken_ and shown_,
 * while banners keep their own state in banners_. initialize() must have completed before a load
 * can succeed. Load and show results arrive in a later dispatcher run, but closeShownAd() and
 * clickShownAd() call listeners directly.
 */
#include "services/ad_mediation.h"

#include <algorithm>

#include "engine/world.h"
#include "services/service_hub.h"
#include "services/settings.h"

namespace svc {
namespace {

// Error codes of the stand-in, in the style of a mediation SDK.
constexpr int kNoFill = 204;
constexpr int kNotInitialized = -1;
constexpr int kNotReady = -24;
constexpr int kAlreadyShowing = -23;
constexpr int kDisplayFailed = -4205;
constexpr int kNoBanner = -5;

// Loaded, displayed, revenuePaid and clicked entries share these fields, so one ad can be followed
// through the journal by its creativeId.
nlohmann::json infoJson(const AdInfo& info) {
  return {{"adUnit", info.adUnitIdentifier}, {"creativeId", info.creativeIdentifier},
          {"networkName", info.networkName}, {"networkPlacement", info.networkPlacement},
          {"placement", info.placement},     {"revenue", info.revenue}};
}

}  // namespace

// These names form the journal's entry names, such as "rewarded.loaded" and "show.interstitial",
// so changing one renames the entries.
const char* adKindName(AdKind kind) {
  switch (kind) {
    case AdKind::Interstitial: return "interstitial";
    case AdKind::Rewarded: return "rewarded";
    case AdKind::Banner: return "banner";
  }
  return "?";
}

void AdMediationConfig::readSettings(const nlohmann::json& root) {
  SettingsReader r(root, "ad_mediation");
  r.read("initLatency", initLatency);
  // The rates are read into a local first, so a value such as 1.5 is reported and the earlier rate
  // stays in force.
  double fill = fillRate;
  r.read("fillRate", fill);
  if (fill >= 0 && fill <= 1)
    fillRate = fill;
  else
    r.reject("fillRate", "expected a chance from 0 to 1");
  r.read("loadLatency", loadLatency);
  double failure = displayFailureRate;
  r.read("displayFailureRate", failure);
  if (failure >= 0 && failure <= 1)
    displayFailureRate = failure;
  else
    r.reject("displayFailureRate", "expected a chance from 0 to 1");
  r.read("displayLatency", displayLatency);
  r.read("showLatency", showLatency);
  r.read("autoClose", autoClose);
  r.read("rewardedPaysReward", rewardedPaysReward);
  r.read("revenue", revenue);
  r.read("networkName", networkName);
  r.read("networkPlacement", networkPlacement);
  // The seed passes through a signed int, so a negative setting wraps: -1 becomes 4294967295.
  int s = static_cast<int>(seed);
  r.read("seed", s);
  seed = static_cast<std::uint32_t>(s);
}

// Kept per kind and ad unit, so one id used for two kinds has separate state. show() clears ready
// but leaves loadedAd behind.
struct AdMediation::Unit {
  bool ready = false;
  AdInfo loadedAd;  // the ad that filled, while ready
};

AdMediation::AdMediation(ServiceHub& hub, const nlohmann::json& settings) : hub_(hub), journal_("ad_mediation") {
  config_.readSettings(settings);
  // Seeding follows the settings, so the same seed and the same order of draws repeat the same
  // outcomes.
  rng_.seed(config_.seed);
}

// Defined here because destroying units_ needs the complete Unit type.
AdMediation::~AdMediation() = default;

AdMediation& AdMediation::instance() { return ServiceHub::get().ads(); }

void AdMediation::setVerboseLogging(bool on) {
  verbose_ = on;
  journal_.record("setVerboseLogging", {{"on", on}});
}

void AdMediation::setSdkKey(const std::string& key) {
  sdkKey_ = key;
  // The key itself is a credential of the publisher account: only whether
  // one was given is recorded.
  journal_.record("setSdkKey", {{"given", !key.empty()}});
}

void AdMediation::initialize() {
  // Covers both the wait and the time after it, so a repeated call cannot fire sdkInitialized
  // again.
  if (initializing_ || initialized_) {
    journal_.record("initialize", {{"ignored", "already started"}});
    return;
  }
  initializing_ = true;
  journal_.record("initialize", {{"sdkKeyGiven", !sdkKey_.empty()}});
  hub_.dispatcher().post(config_.initLatency, [this] {
    // Both flags change before the listeners run, so a load started from sdkInitialized is
    // accepted.
    initializing_ = false;
    initialized_ = true;
    journal_.record("sdkInitialized");
    sdkInitialized.invoke();
  });
}

AdMediation::Callbacks& AdMediation::callbacks(AdKind kind) {
  switch (kind) {
    case AdKind::Interstitial: return interstitial_;
    case AdKind::Rewarded: return rewarded_;
    case AdKind::Banner: break;
  }
  return banner_;
}

// Adds an entry on first use. Queries go through findUnit() instead, so asking about an unknown
// unit leaves units_ unchanged.
AdMediation::Unit& AdMediation::unit(AdKind kind, const std::string& adUnit) { return units_[{kind, adUnit}]; }

const AdMediation::Unit* AdMediation::findUnit(AdKind kind, const std::string& adUnit) const {
  auto it = units_.find({kind, adUnit});
  return it == units_.end() ? nullptr : &it->second;
}

bool AdMediation::draw(double chance) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < chance; }

AdInfo AdMediation::makeInfo(const std::string& adUnit, const std::string& placement) {
  AdInfo info;
  info.adUnitIdentifier = adUnit;
  info.creativeIdentifier = "standin-creative-" + std::to_string(++creativeCounter_);
  info.networkName = config_.networkName;
  info.networkPlacement = config_.networkPlacement;
  info.placement = placement;
  info.revenue = config_.revenue;
  return info;
}

// Before initialization the load is refused, and the listener still gets its loadFailed one frame
// later, never inside this call.
void AdMediation::load(AdKind kind, const std::string& adUnit) {
  const std::string call = std::string("load.") + adKindName(kind);
  if (!initialized_) {
    journal_.record(call, {{"adUnit", adUnit}, {"refused", "SDK not initialized"}});
    hub_.dispatcher().post({1, 0.0}, [this, kind, adUnit] {
      AdError err{kNotInitialized, "The SDK is not initialized"};
      journal_.record(std::string(adKindName(kind)) + ".loadFailed", {{"adUnit", adUnit}, {"code", err.code}});
      callbacks(kind).loadFailed.invoke(adUnit, err);
    });
    return;
  }
  journal_.record(call, {{"adUnit", adUnit}});
  // Drawn at the call, not on completion, so outcomes follow the order of the calls whatever the
  // latency.
  const bool fills = draw(config_.fillRate);
  hub_.dispatcher().post(config_.loadLatency, [this, kind, adUnit, fills] {
    const std::string kindName = adKindName(kind);
    // The banner was destroyed while its load was under way. Going on would recreate its entries
    // in units_ and banners_.
    if (kind == AdKind::Banner && !banners_.count(adUnit)) {
      journal_.record(kindName + ".loadDropped", {{"adUnit", adUnit}, {"reason", "banner destroyed"}});
      return;
    }
    if (!fills) {
      AdError err{kNoFill, "No fill"};
      journal_.record(kindName + ".loadFailed", {{"adUnit", adUnit}, {"code", err.code}});
      callbacks(kind).loadFailed.invoke(adUnit, err);
      return;
    }
    Unit& u = unit(kind, adUnit);
    u.ready = true;
    u.loadedAd = makeInfo(adUnit, "");
    // A copy, because a listener may destroy the banner and with it the unit that u refers to.
    const AdInfo info = u.loadedAd;
    journal_.recordJson(kindName + ".loaded", infoJson(info));
    if (kind == AdKind::Banner) {
      BannerState& b = banners_[adUnit];
      b.loaded = true;
    }
    callbacks(kind).loaded.invoke(adUnit, info);
    if (kind == AdKind::Banner) {
      // Looked up again because the loaded listeners may have hidden or destroyed the banner. A
      // hidden banner earns nothing here; showBanner() posts its revenue later.
      auto it = banners_.find(adUnit);
      if (it != banners_.end() && it->second.visible) {
        journal_.recordJson("banner.revenuePaid", infoJson(info));
        banner_.revenuePaid.invoke(adUnit, info);
      }
    }
  });
}

// Refusals are answered through displayFailed one frame later and leave a loaded ad ready. An
// accepted show spends the ad at once, so another load is needed even if the display fails.
void AdMediation::show(AdKind kind, const std::string& adUnit, const std::string& placement) {
  const std::string kindName = adKindName(kind);
  Unit* u = nullptr;
  if (auto it = units_.find({kind, adUnit}); it != units_.end()) u = &it->second;
  auto fail = [this, kind, kindName, adUnit, placement](AdError err) {
    hub_.dispatcher().post({1, 0.0}, [this, kind, kindName, adUnit, placement, err] {
      AdInfo info;
      info.adUnitIdentifier = adUnit;
      info.placement = placement;
      journal_.record(kindName + ".displayFailed", {{"adUnit", adUnit}, {"code", err.code}, {"message", err.message}});
      callbacks(kind).displayFailed.invoke(adUnit, err, info);
    });
  };
  nlohmann::json fields = {{"adUnit", adUnit}};
  if (!placement.empty()) fields["placement"] = placement;
  // showToken_ covers the wait between an accepted show and its display, when shown_ is still
  // empty.
  if (shown_ || showToken_ != 0) {
    fields["refused"] = "another ad is on screen";
    journal_.recordJson("show." + kindName, fields);
    return fail({kAlreadyShowing, "Another ad is on screen"});
  }
  if (!u || !u->ready) {
    fields["refused"] = "no ad loaded";
    journal_.recordJson("show." + kindName, fields);
    return fail({kNotReady, "No ad is ready"});
  }
  journal_.recordJson("show." + kindName, fields);
  AdInfo info = u->loadedAd;
  info.placement = placement;
  u->ready = false;
  const bool fails = draw(config_.displayFailureRate);
  // The serial number ties the posted steps to this show; 0 in showToken_ means the slot is free.
  const std::uint64_t token = ++showSerial_;
  showToken_ = token;
  hub_.dispatcher().post(config_.displayLatency, [this, kind, kindName, adUnit, info, fails, token] {
    if (showToken_ != token) return;
    if (fails) {
      // Freed before the listeners run, so one may call show() again from displayFailed.
      showToken_ = 0;
      AdError err{kDisplayFailed, "The ad failed to display"};
      journal_.record(kindName + ".displayFailed", {{"adUnit", adUnit}, {"code", err.code}, {"message", err.message}});
      callbacks(kind).displayFailed.invoke(adUnit, err, info);
      return;
    }
    const double now = hub_.world().time().unscaledTime;
    // The last value is the expected end: displayed at 12 s with 5 s of showLatency gives 17. The
    // closing itself comes from the job posted below.
    shown_ = ShownAd{kind, info, now, now + config_.showLatency.seconds};
    journal_.recordJson(kindName + ".displayed", infoJson(info));
    callbacks(kind).displayed.invoke(adUnit, info);
    journal_.recordJson(kindName + ".revenuePaid", infoJson(info));
    callbacks(kind).revenuePaid.invoke(adUnit, info);
    if (config_.autoClose)
      hub_.dispatcher().post(config_.showLatency, [this, token] {
        // If show 3 was closed early and show 4 is running, the timer of show 3 finds token 4 and
        // leaves the new ad alone.
        if (showToken_ == token && shown_) finishShow(config_.rewardedPaysReward);
      });
  });
}

// Needs shown_ to be set; both callers check it. The ad is copied and the slot freed before any
// listener runs, so a listener can start the next show. A reward is announced before hidden.
void AdMediation::finishShow(bool paysReward) {
  const ShownAd ad = *shown_;
  shown_.reset();
  showToken_ = 0;
  const std::string kindName = adKindName(ad.kind);
  const std::string& adUnit = ad.info.adUnitIdentifier;
  if (ad.kind == AdKind::Rewarded && paysReward) {
    journal_.record("rewarded.receivedReward",
                    {{"adUnit", adUnit}, {"label", config_.reward.label}, {"amount", config_.reward.amount}});
    rewarded_.receivedReward.invoke(adUnit, config_.reward, ad.info);
  }
  journal_.record(kindName + ".hidden", {{"adUnit", adUnit}, {"placement", ad.info.placement}});
  callbacks(ad.kind).hidden.invoke(adUnit, ad.info);
}

// Passing false hides a rewarded ad without paying its reward. With no ad on screen the call does
// nothing and records nothing.
void AdMediation::closeShownAd(bool watchedToEnd) {
  if (!shown_) return;
  journal_.record("closeShownAd", {{"watchedToEnd", watchedToEnd}});
  finishShow(watchedToEnd);
}

void AdMediation::clickShownAd() {
  if (!shown_) return;
  // Copied because a clicked listener may close the ad, which resets shown_.
  const ShownAd ad = *shown_;
  journal_.recordJson(std::string(adKindName(ad.kind)) + ".clicked", infoJson(ad.info));
  callbacks(ad.kind).clicked.invoke(ad.info.adUnitIdentifier, ad.info);
}

void AdMediation::loadInterstitial(const std::string& adUnit) { load(AdKind::Interstitial, adUnit); }
// True from a fill until show() accepts the ad; false for a unit that has never filled.
bool AdMediation::isInterstitialReady(const std::string& adUnit) const {
  const Unit* u = findUnit(AdKind::Interstitial, adUnit);
  return u && u->ready;
}
void AdMediation::showInterstitial(const std::string& adUnit) { show(AdKind::Interstitial, adUnit, ""); }
void AdMediation::showInterstitial(const std::string& adUnit, const std::string& placement) {
  show(AdKind::Interstitial, adUnit, placement);
}

void AdMediation::loadRewarded(const std::string& adUnit) { load(AdKind::Rewarded, adUnit); }
bool AdMediation::isRewardedReady(const std::string& adUnit) const {
  const Unit* u = findUnit(AdKind::Rewarded, adUnit);
  return u && u->ready;
}
// Uses the same slot as interstitials, so it is refused while one of those is pending or on
// screen.
void AdMediation::showRewarded(const std::string& adUnit) { show(AdKind::Rewarded, adUnit, ""); }
void AdMediation::showRewarded(const std::string& adUnit, const std::string& placement) {
  show(AdKind::Rewarded, adUnit, placement);
}

void AdMediation::createBanner(const std::string& adUnit, BannerPosition position) {
  journal_.record("createBanner",
                  {{"adUnit", adUnit}, {"position", position == BannerPosition::TopCenter ? "top" : "bottom"}});
  // Creating a banner again discards its earlier parameters, colour and visibility, so they must
  // be set anew. The entry must exist before the load completes, or the load is dropped.
  BannerState& b = banners_[adUnit];
  b = BannerState{};
  b.position = position;
  load(AdKind::Banner, adUnit);
}

void AdMediation::loadBanner(const std::string& adUnit) {
  // Without this check load() would drop the result silently on completion; here the caller gets a
  // loadFailed.
  if (!banners_.count(adUnit)) {
    journal_.record("load.banner", {{"adUnit", adUnit}, {"refused", "no banner created"}});
    hub_.dispatcher().post({1, 0.0}, [this, adUnit] {
      AdError err{kNoBanner, "No banner was created for this ad unit"};
      journal_.record("banner.loadFailed", {{"adUnit", adUnit}, {"code", err.code}});
      banner_.loadFailed.invoke(adUnit, err);
    });
    return;
  }
  load(AdKind::Banner, adUnit);
}

void AdMediation::setBannerExtraParameter(const std::string& adUnit, const std::string& name,
                                          const std::string& value) {
  journal_.record("setBannerExtraParameter", {{"adUnit", adUnit}, {"name", name}, {"value", value}});
  // The call is journaled either way, but the value is kept only if the banner exists, so
  // createBanner() has to come first.
  if (auto it = banners_.find(adUnit); it != banners_.end()) it->second.extraParameters[name] = value;
}

void AdMediation::setBannerBackgroundColor(const std::string& adUnit, AdColor color) {
  const nlohmann::json rgba = {color.r, color.g, color.b, color.a};
  journal_.record("setBannerBackgroundColor", {{"adUnit", adUnit}, {"color", rgba}});
  if (auto it = banners_.find(adUnit); it != banners_.end()) it->second.background = color;
}

void AdMediation::showBanner(const std::string& adUnit) {
  journal_.record("showBanner", {{"adUnit", adUnit}});
  auto it = banners_.find(adUnit);
  // A banner already visible returns here, so repeated calls pay no further revenue.
  if (it == banners_.end() || it->second.visible) return;
  it->second.visible = true;
  // If nothing has loaded yet, load() reports the revenue once the ad fills.
  if (it->second.loaded) {
    const Unit* u = findUnit(AdKind::Banner, adUnit);
    const AdInfo info = u ? u->loadedAd : makeInfo(adUnit, "");
    hub_.dispatcher().post({1, 0.0}, [this, adUnit, info] {
      // The banner may be destroyed during the one-frame wait; info was copied because its unit
      // goes too.
      if (!banners_.count(adUnit)) return;
      journal_.recordJson("banner.revenuePaid", infoJson(info));
      banner_.revenuePaid.invoke(adUnit, info);
    });
  }
}

// The loaded ad is kept, so the next showBanner() pays revenue for it again without a new load.
void AdMediation::hideBanner(const std::string& adUnit) {
  journal_.record("hideBanner", {{"adUnit", adUnit}});
  if (auto it = banners_.find(adUnit); it != banners_.end()) it->second.visible = false;
}

void AdMediation::destroyBanner(const std::string& adUnit) {
  journal_.record("destroyBanner", {{"adUnit", adUnit}});
  // Both entries go: the missing banner makes a load under way drop its result, and the missing
  // unit forgets the old ad.
  banners_.erase(adUnit);
  units_.erase({AdKind::Banner, adUnit});
}

// The pointer refers into banners_, so it must not be kept past destroyBanner().
const AdMediation::BannerState* AdMediation::banner(const std::string& adUnit) const {
  auto it = banners_.find(adUnit);
  return it == banners_.end() ? nullptr : &it->second;
}

}  // namespace svc
