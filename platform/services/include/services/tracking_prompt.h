#pragma once
// Stand-in for the platform's tracking-authorisation prompt.
//
// The status reads NotDetermined until the player answers a prompt. A request
// shows the prompt once (later requests are answered with the stored status)
// and answers on the main thread: headless after `answerLatency` with the
// configured answer; a front end that draws the prompt sets `autoAnswer`
// false and calls answer() with the player's choice. On a platform without
// the prompt (`available` false) a request is answered on the next frame with
// NotDetermined, and the status never changes.
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/dispatcher.h"
#include "services/journal.h"

namespace svc {

class ServiceHub;

enum class TrackingAuthorization { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
const char* trackingAuthorizationName(TrackingAuthorization status);

struct TrackingPromptConfig {
  bool available = true;
  bool autoAnswer = true;
  TrackingAuthorization answer = TrackingAuthorization::Denied;
  Delay answerLatency{1, 1.0};

  // Reads the "tracking_prompt" section of the settings file ("answer" is
  // one of "NotDetermined", "Restricted", "Denied", "Authorized").
  void readSettings(const nlohmann::json& root);
};

class TrackingPrompt {
 public:
  using Completion = std::function<void(TrackingAuthorization)>;

  TrackingPrompt(ServiceHub& hub, const nlohmann::json& settings);

  static TrackingPrompt& instance();

  TrackingPromptConfig& config() { return config_; }
  EventJournal& journal() { return journal_; }

  TrackingAuthorization status() const { return status_; }
  void requestAuthorization(Completion done);

  // For a front end: whether the prompt is on screen, and the player's answer.
  bool promptShown() const { return prompting_; }
  void answer(TrackingAuthorization status);

 private:
  void settle(TrackingAuthorization status, Delay delay);

  ServiceHub& hub_;
  TrackingPromptConfig config_;
  EventJournal journal_;
  TrackingAuthorization status_ = TrackingAuthorization::NotDetermined;
  std::vector<Completion> waiting_;
  bool prompting_ = false;
};

}  // namespace svc
