/*
 * Managers that write their calls to the log or report instant success, so callers follow the same
 * path when no real service is present.
 */
#include "sdk/dummy_managers.h"

#include "engine/log.h"

namespace vorn {

void DummyUIManager::Initialize() { eng::log::info("Dummy UI Manager initialized."); }
void DummyUIManager::LevelEnd() { eng::log::info("Dummy UI"); }

void DummyAnalyticsManager::Initialize() { eng::log::info("Dummy Analytics Manager Initialized."); }

void DummyAnalyticsManager::LogEvent(const VornAnalyticsEvent& evnt) {
  std::string line = evnt.EventId;
  // Parameters is optional, and only the values are appended: \"NewSession\" with sessionCount 3
  // and sessionTime 12.5 becomes \"NewSession:3:12.5\".
  if (evnt.Parameters)
    for (const auto& [name, value] : *evnt.Parameters) line += ":" + value;
  eng::log::warn("[Analytics Event]: " + line);
}

void DummyAdManager::Initialize() { eng::log::info("Dummy Ad Manager Initialization."); }

void DummyAdManager::ShowRewardedVideo(const std::string& placement, RewardedVideoResult callback) {
  // Listeners hear of the reward first, then of the closing, and the caller's own callback comes
  // last.
  RewardedVideoRewarded.invoke(placement);
  RewardedVideoClosed.invoke(true);
  if (callback) callback(true);
}

void DummyAdManager::ShowInterstitial(const std::string& placement, InterstitialVideoResult callback) {
  InterstitialClosed.invoke(true);
  if (callback) callback(true);
}

}  // namespace vorn
