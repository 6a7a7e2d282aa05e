/*
 * Decides whether the player still has to be asked, and if so drives one popup from creation to
 * answer. InitStep reads the stored answer, showing count and last date, then either finishes the
 * module or creates the popup and leaves the rest to openAfter. That routine freezes game time and
 * hands the popup two callbacks, both leading to answered, which stores the choice, restores time
 * and finishes the module. The paths that end without an answer share FinalizeIncompatible with
 * it, so listeners see the same result either way.
 */
#include "sdk/consent_initializer.h"

#include <cstdio>

#include <fmt/format.h>

#include "engine/clock.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "sdk/vorn_core.h"

namespace vorn {
namespace {
std::optional<bool> gScriptedAnswer;
}  // namespace

void ConsentInitializer::setScriptedAnswer(std::optional<bool> optIn) { gScriptedAnswer = optIn; }
std::optional<bool> ConsentInitializer::scriptedAnswer() { return gScriptedAnswer; }

std::string ConsentInitializer::dateText(const eng::CalendarDate& d) {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour, d.minute, d.second);
}

bool ConsentInitializer::parseDate(const std::string& text, eng::CalendarDate& out) {
  eng::CalendarDate d;
  int used = 0;
  // The field count is tested first, because %n is written only after all six numbers have
  // matched. Comparing it with the length rejects trailing text: "12:30:15x" as the time part
  // reads six numbers but leaves one character over.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%n", &d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second,
                  &used) != 6 ||
      static_cast<std::size_t>(used) != text.size())
    return false;
  // A second of 60 is let through, which leaves room for a leap second. The day is checked against
  // 31 whatever the month. out is written only after these checks, so a failed read leaves the
  // caller's value untouched.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour < 0 || d.hour > 23 || d.minute < 0 ||
      d.minute > 59 || d.second < 0 || d.second > 60)
    return false;
  out = d;
  return true;
}

PrePermissionPopup* ConsentInitializer::popup() const {
  eng::GameObject* o = _prePermissionPopup.get();
  return o ? o->getComponent<PrePermissionPopup>() : nullptr;
}

void ConsentInitializer::InitStep() {
  eng::World& world = gameObject().world();
  if (eng::GameObject* old = _prePermissionPopup.get()) world.destroy(old);
  // Cleared at once because this start may finish without a new popup, and popup() must then
  // answer none.
  _prePermissionPopup = nullptr;

  eng::Prefs& prefs = eng::prefs();
  // 0 stands both for never asked and for opted out, so a player who refused can be asked once
  // more while the count allows it.
  const int accepted = prefs.getInt(PrePopupAcceptKey, 0);
  const int count = prefs.getInt(PrePopupShowCountKey, 0);
  eng::log::info("[VORN][CONSENT] Checking consent. isPrePopupAccepted: {}", accepted);

  // Without an application configuration there is nothing asking for the
  // popup: the module finishes as if it were switched off.
  const VornAppConfiguration* config = VornCore::Instance() ? VornCore::Instance()->Configuration() : nullptr;
  if (accepted == 0 && config && config->ShowPrePermissionPopup()) {
    eng::log::info("[VORN][CONSENT] Checking show count. count: {}, max: {}", count, PrePopupMaxCount);
    // With a maximum of 2, stored counts 0 and 1 let the popup through, and 2 finishes the module
    // without it.
    if (count < PrePopupMaxCount) {
      // Read once, so the date compared here is the same one saved below. A popup saved on the 5th
      // of one month also blocks the 5th of the next, while the 6th is free. An unreadable saved
      // date does not block the showing.
      const eng::CalendarDate today = world.clock().localDate();
      bool shownToday = false;
      const std::string saved = prefs.getString(PrePopupShowDateKey, "");
      if (!saved.empty()) {
        eng::CalendarDate last;
        if (parseDate(saved, last))
          shownToday = last.day == today.day;  // the day of the month only, as the rule says
        else
          eng::log::warn("[VORN][CONSENT] Saved date for the pre permission popup is corrupted.");
      }
      if (!shownToday) {
        if (!_prePermissionPopupPrefab) {
          eng::log::error(
              "[VORN][CONSENT] No pre-permission popup template is set on \"{}\"; finishing without the popup.",
              gameObject().name);
        } else if (eng::GameObject* created = world.instantiate(*_prePermissionPopupPrefab, &gameObject());
                   !created || !created->getComponent<PrePermissionPopup>()) {
          if (created) world.destroyImmediate(created);
          eng::log::error(
              "[VORN][CONSENT] The pre-permission popup template \"{}\" carries no PrePermissionPopup; "
              "finishing without the popup.",
              _prePermissionPopupPrefab->path());
        } else {
          // Stored at creation, before the player has seen or answered anything, so a session that
          // ends with the popup unanswered still uses up one showing.
          prefs.setString(PrePopupShowDateKey, dateText(today));
          prefs.setInt(PrePopupShowCountKey, count + 1);
          _prePermissionPopup = created;
          startRoutine(openAfter(PrePopupOpenDelay));
          // The module stays Pending from here until answered runs, and modules that depend on it
          // wait as long.
          return;
        }
      }
    }
  }
  FinalizeIncompatible();
}

void ConsentInitializer::FinalizeIncompatible() {
  // Both values are set before Initialized is raised, so a listener that asks for them already
  // gets the final state. FinalizeInit comes last, so those listeners run before the module counts
  // as Finished.
  _preInit = true;
  _attStatus = ATTResponseStatus::Incompatible;
  Initialized.invoke();
  FinalizeInit();
}

eng::Routine ConsentInitializer::openAfter(float delay) {
  eng::log::info("[CONSENT] waiting {} seconds for prepopup.", delay);
  co_await eng::WaitRealtime{delay};
  eng::log::info("[VORN][CONSENT] Opening pre-permission popup.");
  PrePermissionPopup* p = popup();
  if (!p) co_return;  // removed while waiting; a new start makes a new one
  // Taken after the delay, right before the freeze, so a scale the game changed during that second
  // is the one answered puts back.
  savedTimeScale_ = eng::Time::timeScale();
  eng::Time::setTimeScale(0.f);
  p->Open(
      0.25f, [this] { answered(false); }, [this] { answered(true); });
  if (!gScriptedAnswer) co_return;
  const bool optIn = *gScriptedAnswer;
  // A press has an effect only once the popup is answering, hence the wait. It also ends when the
  // popup is gone, so the routine cannot hang on a removed one.
  co_await eng::WaitUntil{[this] {
    PrePermissionPopup* open = popup();
    return !open || open->answering();
  }};
  if (PrePermissionPopup* open = popup()) pressScripted(*open, optIn);
}

void ConsentInitializer::pressScripted(PrePermissionPopup& p, bool optIn) {
  eng::Button* button = (optIn ? p._yesButton : p._noButton).get();
  eng::RectTransform* rect = button ? button->gameObject().getComponent<eng::RectTransform>() : nullptr;
  if (!rect) {
    eng::log::error("[VORN][CONSENT] The pre-permission popup has no {} button to press; it stays open.",
                    optIn ? "opt-in" : "opt-out");
    return;
  }
  const glm::vec2 centre = rect->screenRect().center();
  eng::log::info("[VORN][CONSENT] Answering the pre-permission popup ahead: pressing \"{}\".",
                 button->gameObject().name);
  if (!eng::ui::click(gameObject().world(), centre))
    eng::log::error(
        "[VORN][CONSENT] The press at the \"{}\" button of the pre-permission popup reached no button; "
        "it stays open.",
        button->gameObject().name);
}

void ConsentInitializer::answered(bool optIn) {
  eng::log::info(optIn ? "[CONSENT] OPT-IN" : "[CONSENT] OPT-OUT");
  eng::prefs().setInt(PrePopupAcceptKey, optIn ? 1 : 0);
  // Time runs again before the module finishes, so whatever starts in response to the finish does
  // not start in a frozen game.
  eng::Time::setTimeScale(savedTimeScale_);
  FinalizeIncompatible();
}

ISLE_COMPONENT(ConsentInitializer, BaseInitializer) {
  t.field("_prePermissionPopupPrefab", &ConsentInitializer::_prePermissionPopupPrefab);
}

}  // namespace vorn
