/*
 * Simulates the system's tracking permission prompt and remembers its answer. A request either
 * reports a known outcome or puts up the prompt and queues its callback; the answer comes from the
 * settings or from a call to answer(). Both routes go through settle(), which posts to the hub's
 * dispatcher, so callbacks do not run inside the call that caused them.
 */
#include "services/tracking_prompt.h"

#include "services/service_hub.h"
#include "services/settings.h"

namespace svc {

const char* trackingAuthorizationName(TrackingAuthorization status) {
  switch (status) {
    case TrackingAuthorization::NotDetermined: return "NotDetermined";
    case TrackingAuthorization::Restricted: return "Restricted";
    case TrackingAuthorization::Denied: return "Denied";
    case TrackingAuthorization::Authorized: return "Authorized";
  }
  // Reached only for a value outside the enumerators. These names are also what readSettings
  // compares with, so changing one changes which settings files are accepted.
  return "?";
}

void TrackingPromptConfig::readSettings(const nlohmann::json& root) {
  SettingsReader r(root, "tracking_prompt");
  r.read("available", available);
  r.read("autoAnswer", autoAnswer);
  r.read("answerLatency", answerLatency);
  std::string name;
  r.read("answer", name);
  // The name is still empty when the field is absent or not a string, and the configured answer
  // then stays. The comparison below is exact, so "denied" is rejected.
  if (name.empty()) return;
  for (auto s : {TrackingAuthorization::NotDetermined, TrackingAuthorization::Restricted, TrackingAuthorization::Denied,
                 TrackingAuthorization::Authorized})
    if (name == trackingAuthorizationName(s)) {
      answer = s;
      return;
    }
  r.reject("answer", "expected NotDetermined, Restricted, Denied or Authorized");
}

TrackingPrompt::TrackingPrompt(ServiceHub& hub, const nlohmann::json& settings)
    : hub_(hub), journal_("tracking_prompt") {
  config_.readSettings(settings);
}

TrackingPrompt& TrackingPrompt::instance() { return ServiceHub::get().trackingPrompt(); }

void TrackingPrompt::requestAuthorization(Completion done) {
  if (!config_.available) {
    journal_.record("requestAuthorization", {{"shown", false}, {"reason", "not available on this platform"}});
    // The callback is posted one frame later even though the result is known, so callers see the
    // same asynchronous behaviour as with a real prompt.
    hub_.dispatcher().post({1, 0.0}, [done = std::move(done)] {
      if (done) done(TrackingAuthorization::NotDetermined);
    });
    return;
  }
  if (status_ != TrackingAuthorization::NotDetermined) {
    journal_.record("requestAuthorization", {{"shown", false}, {"status", trackingAuthorizationName(status_)}});
    // The lambda reads status_ when it runs and captures this, so the prompt object must still
    // exist then.
    hub_.dispatcher().post({1, 0.0}, [this, done = std::move(done)] {
      if (done) done(status_);
    });
    return;
  }
  // The callback is queued before the prompting_ check, so requests made while a prompt is up
  // share its single answer. A request without a callback still raises the prompt.
  if (done) waiting_.push_back(std::move(done));
  if (prompting_) {
    journal_.record("requestAuthorization", {{"shown", true}, {"waiting", "prompt already on screen"}});
    return;
  }
  prompting_ = true;
  journal_.record("requestAuthorization", {{"shown", true}});
  // Without autoAnswer the prompt stays up, and callbacks keep waiting, until answer() is called.
  if (config_.autoAnswer) settle(config_.answer, config_.answerLatency);
}

void TrackingPrompt::answer(TrackingAuthorization status) {
  if (!prompting_) return;
  settle(status, {0, 0.0});
}

void TrackingPrompt::settle(TrackingAuthorization status, Delay delay) {
  hub_.dispatcher().post(delay, [this, status] {
    // An automatic answer and a manual one can both be queued for the same prompt. The first to
    // run clears prompting_, and the later one returns here if no prompt is up.
    if (!prompting_) return;
    prompting_ = false;
    status_ = status;
    journal_.record("answered", {{"status", trackingAuthorizationName(status)}});
    // The list is moved out before the calls because a callback may request again and append to
    // waiting_, which would invalidate the loop's iterators.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& fn : waiting) fn(status);
  });
}

}  // namespace svc
