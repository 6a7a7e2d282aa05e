/*
 * Counts play time in ticks, carries the total over from a stored preference, and logs an
 * analytics event on every tick.
 */
#include "player/time_manager.h"

#include <fmt/format.h>

#include <climits>
#include <string>

#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "sdk/vorn_core.h"

namespace game {

void TimeManager::Start() {
  eng::Prefs& store = eng::prefs();
  if (store.hasKey(kStoreKey))
    playTime = store.getInt(kStoreKey, 0);
  else
    store.setInt(kStoreKey, 0);
  // The first tick comes one whole interval after start, not at once.
  invokeRepeating("MinutePassed", kTickSeconds, kTickSeconds);
}

void TimeManager::MinutePassed() {
  // A counter at the limit stays there rather than wrapping negative.
  if (playTime < INT_MAX) ++playTime;
  eng::prefs().setInt(kStoreKey, playTime);
  // tick_ is reused, so assign drops the previous name first; a playTime of 12 gives
  // "MinutesPlayed_12".
  tick_.EventId.assign("MinutesPlayed_");
  tick_.EventId.append(fmt::format_int(playTime).c_str());
  tick_.Value = 0.f;
  tick_.Parameters.reset();
  vorn::VornCore::AnalyticsManager().LogEvent(tick_);
}

ISLE_COMPONENT(TimeManager, eng::Component) {
  t.field("playTime", &TimeManager::playTime);
  t.op("MinutePassed", &TimeManager::MinutePassed);
}

}  // namespace game
