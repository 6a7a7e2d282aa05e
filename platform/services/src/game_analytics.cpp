/*
 * Journals analytics calls, with initialize() deciding whether later design events count as
 * accepted or dropped.
 */
#include "services/game_analytics.h"

#include "services/service_hub.h"

namespace svc {

GameAnalytics::GameAnalytics() : journal_("game_analytics") {}

GameAnalytics& GameAnalytics::instance() { return ServiceHub::get().gameAnalytics(); }

void GameAnalytics::initialize() {
  if (initialized_) {
    journal_.record("initialize", {{"ignored", "already initialized"}});
    return;
  }
  initialized_ = true;
  journal_.record("initialize");
}

void GameAnalytics::newDesignEvent(const std::string& eventId) {
  // An early event is journaled as dropped and is not sent again once initialize() runs.
  if (initialized_)
    journal_.record("newDesignEvent", {{"eventId", eventId}});
  else
    journal_.record("newDesignEvent", {{"eventId", eventId}, {"dropped", true}});
}

}  // namespace svc
