#pragma once
// Stand-in for the GameAnalytics SDK: initialisation and design events.
//
// Like the real SDK it drops design events sent before initialize(); the
// journal records them with "dropped": true so a reader sees what was lost.
#include <string>

#include "services/journal.h"

namespace svc {

class ServiceHub;

class GameAnalytics {
 public:
  GameAnalytics();

  static GameAnalytics& instance();
  EventJournal& journal() { return journal_; }

  void initialize();
  bool initialized() const { return initialized_; }
  void newDesignEvent(const std::string& eventId);

 private:
  EventJournal journal_;
  bool initialized_ = false;
};

}  // namespace svc
