// The consent module with the bundled popup: when the popup is due (day of
// the month, show count, earlier answer, configuration), the frozen game
// while it is open, its buttons, and the modules waiting for the answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "sdk/consent_initializer.h"
#include "sdk/vorn_core.h"
#include "test_modules.h"
#include "testing/harness.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using vorn::ConsentInitializer;
using vorn::VornCore;
using K = vorn::VornModuleKey;

namespace {

// The scene holds the core alone and names no module; the modules come from the entries under
// "Initializers/".
constexpr const char* kConsentSdkScene = R"({"objects": [{"name": "VornSDK", "components": [{"type": "VornCore"}]}]})";

// Tests prepare preferences, clock and configuration first and then call startSdk, because the
// consent module reads them while the scene loads.
class Consent : public ::testing::Test {
 protected:
  // The list of starts outlives a test, and the tests compare it as a whole, so entries left by an
  // earlier test would break them.
  void SetUp() override { sdktest::starts().clear(); }

  // The SDK with the bundled consent module and a stand-in ad module that
  // waits for it.
  ConsentInitializer* startSdk() {
    // Key 1 is AdManager and dependency 3 is ConsentInitializer, as the log lines checked below
    // show. The entry has to exist before the scene loads, or the core would find no module
    // waiting for consent.
    eng::Resources::addMemory(
        "Initializers/ZAds",
        R"({"object": {"name": "ZAds", "components": [{"type": "TestModule", "key": 1, "dependsOn": [3]}]}})");
    t.load(kConsentSdkScene);
    // The cast gives null both when the module is missing and when another type holds the key, so
    // tests check the result before using it.
    return dynamic_cast<ConsentInitializer*>(VornCore::Instance()->module(K::ConsentInitializer));
  }
  // A negative number or an empty date leaves its key unset, which is how a fresh install is set
  // up. Zero is stored, since 0 is a real answer (opted out) and differs from no answer.
  void store(int accepted, int count, const std::string& date) {
    if (accepted >= 0) t.prefs().setInt(ConsentInitializer::PrePopupAcceptKey, accepted);
    if (count >= 0) t.prefs().setInt(ConsentInitializer::PrePopupShowCountKey, count);
    if (!date.empty()) t.prefs().setString(ConsentInitializer::PrePopupShowDateKey, date);
  }
  // Keeps the consent and ad module lines in log order. "CONSENT]" matches both the
  // "[VORN][CONSENT]" and the plain "[CONSENT]" prefix; "initialization AdManager" is there for
  // the skip message, which lacks the word "for". Other lines, such as "Callback called", are
  // dropped and have to be looked up in logTexts.
  std::vector<std::string> consentLines() const {
    std::vector<std::string> out;
    for (const std::string& l : t.logTexts())
      if (l.find("CONSENT]") != std::string::npos || l.find("for ConsentInitializer") != std::string::npos ||
          l.find("for AdManager") != std::string::npos || l.find("initialization AdManager") != std::string::npos)
        out.push_back(l);
    return out;
  }

  // Declared before the world, so it is constructed first and destroyed last: the world never runs
  // without it.
  sdktest::IsolatedContent content{{"VornConfigs/AppConfiguration.json", "Initializers/ConsentInitializer.json",
                                    "Initializers/Popups/PrePermissionPopup.json"}};
  isletest::TestWorld t;
};

// ---- when the popup is due ------------------------------------------------------

struct DueCase {
  const char* name;
  int accepted;  // -1: nothing stored
  int count;     // -1: nothing stored
  // An empty text stores no date.
  const char* lastShown;
  int todayMonth, todayDay;
  // False replaces the bundled configuration with one that turns the popup off; true leaves the
  // bundled one in place, which therefore has to ask for it.
  bool configAsks;
  bool shown;
  // True only where the stored date can't be read; the other cases must log no "[VORN]" warning at
  // all.
  bool corruptDateWarning;
};

class WhenDue : public Consent, public ::testing::WithParamInterface<DueCase> {};

TEST_P(WhenDue, PopupShowsOnlyWhenDue) {
  const DueCase& c = GetParam();
  store(c.accepted, c.count, c.lastShown);
  if (!c.configAsks)
    eng::Resources::addMemory("VornConfigs/AppConfiguration",
                              R"({"type": "VornAppConfiguration", "_showPrePermissionPopup": false})");
  // The year and time of day are the same for each case, so only month and day vary against the
  // stored date.
  t.clock().setDate(2026, c.todayMonth, c.todayDay, 9, 30, 0);
  ConsentInitializer* consent = startSdk();
  ASSERT_NE(consent, nullptr);
  // An unset count reads as 0, so a first showing must leave 1.
  const int countBefore = c.count < 0 ? 0 : c.count;
  if (c.shown) {
    EXPECT_NE(consent->popup(), nullptr);
    EXPECT_FALSE(consent->Finalized());
    // Count and date are checked straight after loading, with no step taken: they are saved when
    // the popup is created, before it opens or gets an answer. A player who quits without
    // answering has still used up one showing.
    EXPECT_EQ(t.prefs().getInt(ConsentInitializer::PrePopupShowCountKey), countBefore + 1);
    std::string saved = t.prefs().getString(ConsentInitializer::PrePopupShowDateKey);
    eng::CalendarDate d;
    // Asserted, because the comparisons after it would read a date that was never filled in.
    ASSERT_TRUE(ConsentInitializer::parseDate(saved, d)) << saved;
    EXPECT_EQ(d.month, c.todayMonth);
    EXPECT_EQ(d.day, c.todayDay);
  } else {
    EXPECT_EQ(consent->popup(), nullptr);
    EXPECT_TRUE(consent->Finalized());
    EXPECT_EQ(t.prefs().getInt(ConsentInitializer::PrePopupShowCountKey), countBefore);
    // No step has run since loading, so the ad module may have finished or may still be pending;
    // both are accepted. What matters here is that consent itself is already final.
    EXPECT_TRUE(VornCore::Instance()->IsModuleFinalized(K::AdManager) ||
                VornCore::Instance()->module(K::AdManager)->Status() == vorn::InitStatus::Pending);
    EXPECT_EQ(consent->ATTStatus(), vorn::ATTResponseStatus::Incompatible);
  }
  std::vector<std::string> warnings;
  // rfind with position 0 tests for a prefix, so warnings from outside the SDK don't count.
  for (const std::string& w : t.logTexts(eng::LogLevel::Warning))
    if (w.rfind("[VORN]", 0) == 0) warnings.push_back(w);
  if (c.corruptDateWarning)
    EXPECT_THAT(warnings, ElementsAre("[VORN][CONSENT] Saved date for the pre permission popup is corrupted."));
  else
    EXPECT_THAT(warnings, IsEmpty());
}

// Only the day of the month is compared: 14 February against 14 March counts as the same day and
// the popup stays away, while the 14th against the 15th lets it show. Two showings reach the
// maximum of 2. An opt-in ends the matter whatever the date. "14/03/2026" names today but is not
// in the saved format, so it counts as another day and adds a warning.
INSTANTIATE_TEST_SUITE_P(
    Sdk, WhenDue,
    ::testing::Values(DueCase{"FreshInstall", -1, -1, "", 3, 14, true, true, false},
                      DueCase{"OptedOutSameDay", 0, 1, "2026-03-14 08:00:00", 3, 14, true, false, false},
                      DueCase{"OptedOutLaterDay", 0, 1, "2026-03-14 08:00:00", 3, 15, true, true, false},
                      DueCase{"SameDayOfALaterMonth", 0, 1, "2026-02-14 23:59:59", 3, 14, true, false, false},
                      DueCase{"ShownTwiceAlready", 0, 2, "2026-03-01 08:00:00", 3, 14, true, false, false},
                      DueCase{"OptedIn", 1, 1, "2026-03-01 08:00:00", 3, 14, true, false, false},
                      DueCase{"ConfigurationSaysNo", -1, -1, "", 3, 14, false, false, false},
                      DueCase{"CorruptDateCountsAsNotToday", 0, 1, "14/03/2026", 3, 14, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the popup's life ------------------------------------------------------------

TEST_F(Consent, FreshInstallWaitsForTheAnswerWithTheGameFrozen) {
  ConsentInitializer* consent = startSdk();
  ASSERT_NE(consent, nullptr);
  // The whole list is compared, so order matters too: consent checks the answer, then the count,
  // then begins its wait, and only after that does the core pass over the ad module.
  EXPECT_THAT(consentLines(), ElementsAre("[VORN] Starting initialization for ConsentInitializer",
                                          "[VORN][CONSENT] Checking consent. isPrePopupAccepted: 0",
                                          "[VORN][CONSENT] Checking show count. count: 0, max: 2",
                                          "[CONSENT] waiting 1 seconds for prepopup.",
                                          "[VORN] Skipping module initialization AdManager. It has 1 more "
                                          "dependencies to be initialized."));
  EXPECT_FALSE(consent->IsInitalized());
  vorn::PrePermissionPopup* popup = consent->popup();
  ASSERT_NE(popup, nullptr);
  // Plain pointers into the popup, good only until it is destroyed at the end of closing.
  eng::Button* yes = popup->_yesButton.get();
  eng::Button* no = popup->_noButton.get();
  ASSERT_TRUE(yes && no);

  // A step is 0.02 s, so 49 steps stop just short of the 1 s wait and the next one completes it.
  // The game must keep running until then.
  t.step(49);  // 0.98 s
  EXPECT_EQ(eng::Time::timeScale(), 1.f);
  EXPECT_THAT(t.logTexts(), Not(Contains("[VORN][CONSENT] Opening pre-permission popup.")));
  t.step(1);
  EXPECT_THAT(t.logTexts(), Contains("[VORN][CONSENT] Opening pre-permission popup."));
  EXPECT_EQ(eng::Time::timeScale(), 0.f);

  // Still opening: the buttons do nothing.
  EXPECT_FALSE(yes->click());
  EXPECT_FALSE(no->click());
  // 14 steps make 0.28 s. The opening finishes although the time scale is 0, so it can't depend on
  // scaled time; if it did, the popup would never become clickable.
  t.step(14);  // past the 0.25 s opening
  EXPECT_FLOAT_EQ(popup->_animParent->transform().localScale.x, 1.f);
  EXPECT_THAT(t.logTexts(), Contains("Callback called"));
  EXPECT_EQ(sdktest::starts(), std::vector<std::string>{});  // the ad module still waits

  EXPECT_TRUE(yes->click());
  EXPECT_FALSE(no->click());  // closing: a second answer is refused
  // Taken while the popup still exists: the reference turns false once the object is destroyed,
  // whereas the plain popup pointer could not be asked.
  const eng::ObjRef popupObject = &popup->gameObject();
  // 10 steps make 0.2 s, enough for the closing. The answer, the time scale and the end of the
  // module are checked only after it.
  t.step(10);  // 0.165 s of closing
  EXPECT_FALSE(popupObject);
  EXPECT_EQ(consent->popup(), nullptr);
  EXPECT_EQ(eng::Time::timeScale(), 1.f);
  EXPECT_EQ(t.prefs().getInt(ConsentInitializer::PrePopupAcceptKey), 1);
  EXPECT_TRUE(consent->Finalized());
  EXPECT_TRUE(consent->IsInitalized());
  EXPECT_EQ(consent->ATTStatus(), vorn::ATTResponseStatus::Incompatible);
  EXPECT_EQ(VornCore::ConsentManager(), consent);
  EXPECT_EQ(sdktest::starts(), std::vector<std::string>{"start:AdManager"});
  const auto lines = consentLines();
  // Guards the iterator arithmetic below, which needs at least four lines.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(lines.end() - 4, lines.end()),
              ElementsAre("[VORN][CONSENT] Opening pre-permission popup.", "[CONSENT] OPT-IN",
                          "[VORN] Finalized initialization for ConsentInitializer",
                          "[VORN] Starting initialization for AdManager"));
}

TEST_F(Consent, OptOutStoresZeroAndRestoresTheTimeScale) {
  // The first argument comes to 0, a stored opt-out. One showing is below the maximum of 2, so the
  // popup is due as long as the world's clock isn't on the 5th of a month.
  store(1 - 1, 1, "2026-01-05 10:00:00");  // opted out before, on another day
  // A scale other than 1 tells restoring the earlier value apart from simply setting 1.
  eng::Time::setTimeScale(0.5f);
  ConsentInitializer* consent = startSdk();
  ASSERT_NE(consent->popup(), nullptr);
  // 2 s in all, more than the 1 s wait and the 0.25 s opening together, so the button takes the
  // click.
  t.step(100, 0.02);
  EXPECT_EQ(eng::Time::timeScale(), 0.f);
  ASSERT_TRUE(consent->popup()->_noButton->click());
  t.step(20);
  EXPECT_THAT(t.logTexts(), Contains("[CONSENT] OPT-OUT"));
  // The default of -1 separates a stored 0 from a key that was never written.
  EXPECT_EQ(t.prefs().getInt(ConsentInitializer::PrePopupAcceptKey, -1), 0);
  EXPECT_EQ(t.prefs().getInt(ConsentInitializer::PrePopupShowCountKey), 2);
  EXPECT_EQ(eng::Time::timeScale(), 0.5f);
  EXPECT_TRUE(consent->Finalized());
  // The time scale is global and would carry over into the next test.
  eng::Time::setTimeScale(1.f);
}

// An answer given ahead presses the popup's own button once it is fully
// open, and the module finishes through the popup's handlers.
class ScriptedAnswer : public Consent, public ::testing::WithParamInterface<bool> {
 protected:
  // The answer is static, so it would press buttons in later tests. TearDown runs even when an
  // assertion ends the test early.
  void TearDown() override { ConsentInitializer::setScriptedAnswer(std::nullopt); }
};

TEST_P(ScriptedAnswer, PressesItsButtonOnceThePopupIsOpen) {
  const bool optIn = GetParam();
  ConsentInitializer::setScriptedAnswer(optIn);
  ConsentInitializer* consent = startSdk();
  ASSERT_NE(consent->popup(), nullptr);
  t.step(50);  // the 1 s wait
  // The popup has only begun to open, and answering() is true only while it is open and
  // unanswered.
  EXPECT_FALSE(consent->popup()->answering());
  EXPECT_FALSE(consent->Finalized());
  // 0.6 s, against 0.25 s of opening plus 0.165 s of closing.
  t.step(30);  // opening, the press, closing
  EXPECT_EQ(consent->popup(), nullptr);
  EXPECT_TRUE(consent->Finalized());
  EXPECT_EQ(t.prefs().getInt(ConsentInitializer::PrePopupAcceptKey, -1), optIn ? 1 : 0);
  EXPECT_EQ(eng::Time::timeScale(), 1.f);
  EXPECT_EQ(sdktest::starts(), std::vector<std::string>{"start:AdManager"});
  const std::string button = optIn ? "YesButton" : "NoButton";
  EXPECT_THAT(t.logTexts(),
              Contains("[VORN][CONSENT] Answering the pre-permission popup ahead: pressing \"" + button + "\"."));
  EXPECT_THAT(t.logTexts(), Contains(optIn ? "[CONSENT] OPT-IN" : "[CONSENT] OPT-OUT"));
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sdk, ScriptedAnswer, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Accept" : "Decline"); });

TEST_F(Consent, WithoutAnAnswerGivenAheadThePopupStaysOpen) {
  ConsentInitializer* consent = startSdk();
  // 10 s, far beyond the wait and the opening, to show that no timeout answers for the player.
  t.step(500);
  ASSERT_NE(consent->popup(), nullptr);
  EXPECT_TRUE(consent->popup()->answering());
  EXPECT_FALSE(consent->Finalized());
  EXPECT_EQ(eng::Time::timeScale(), 0.f);
  // This popup never closes, so nothing else puts the time scale back.
  eng::Time::setTimeScale(1.f);
}

// A remote configuration that answers "PrePermissionContent" with a set
// text, ready or not as the test says.
class FixedRemote : public vorn::BaseInitializer, public vorn::IRemoteConfigManager {
 public:
  // Both fields are filled from the JSON entry through the registration at the end of the file.
  bool ready = false;
  std::string content;

  K ModuleKey() const override { return K::RemoteConfigManager; }
  std::vector<K> ModuleDependencies() const override { return {}; }

  void Initialize() override {}
  // Separate from being finalized: the module can be done for the core and still report that its
  // values aren't ready.
  bool IsInitalized() const override { return ready; }
  void Dispose() override {}
  float GetFloat(const std::string&, float d) override { return d; }
  std::string GetString(const std::string& key, const std::string& d) override {
    // The passed default is ignored for this key even when the content is empty, so it is up to
    // the popup to reject an empty text.
    return key == "PrePermissionContent" ? content : d;
  }
  int GetInt(const std::string&, int d) override { return d; }
  bool GetBool(const std::string&, bool d) override { return d; }
  bool HasKey(const std::string& key) override { return key == "PrePermissionContent"; }
  vorn::RemoteConfigMode GetMode() const override { return vorn::RemoteConfigMode::Remote; }
  void SetMode(vorn::RemoteConfigMode) override {}

 protected:
  // Finishes at once whatever "ready" says, so the module never stays pending in the core.
  void InitStep() override { FinalizeInit(); }
};

struct RemoteTextCase {
  const char* name;
  bool withRemote, ready;
  const char* content;
  bool replaced;
};

class RemoteText : public Consent, public ::testing::WithParamInterface<RemoteTextCase> {};

TEST_P(RemoteText, ReplacesTheAuthoredTextOnlyWhenReadyAndNotEmpty) {
  const RemoteTextCase& c = GetParam();
  // Doubled braces are literal ones for fmt, and the bool prints as true or false, which is valid
  // JSON. The content goes in unescaped, so a case must not use quotes or backslashes.
  if (c.withRemote)
    eng::Resources::addMemory("Initializers/Remote", fmt::format(R"({{"object": {{"name": "Remote", "components": [
        {{"type": "ConsentTestFixedRemote", "ready": {}, "content": "{}"}}]}}}})",
                                                                 c.ready, c.content));
  ConsentInitializer* consent = startSdk();
  vorn::PrePermissionPopup* popup = consent->popup();
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(popup->_text.get(), nullptr);
  // Read before the wait ends, while the popup still carries its own text.
  const std::string authored = popup->_text->text;
  EXPECT_FALSE(authored.empty());
  // 1.2 s is past the 1 s wait, by which time the text has been chosen.
  t.step(60);  // open
  EXPECT_EQ(popup->_text->text, c.replaced ? std::string(c.content) : authored);
}

// The not-ready case carries a usable text and the empty case is ready, so each one fails on a
// single condition.
INSTANTIATE_TEST_SUITE_P(Sdk, RemoteText,
                         ::testing::Values(RemoteTextCase{"NoRemoteModule", false, false, "", false},
                                           RemoteTextCase{"RemoteNotReady", true, false, "Remote words", false},
                                           RemoteTextCase{"RemoteEmpty", true, true, "", false},
                                           RemoteTextCase{"RemoteText", true, true, "Remote words", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Consent, SavedDateTextReadsBack) {
  // Month 12 and day 3 would show up if they were swapped, and the one-digit time parts have to
  // survive the round trip as well.
  eng::CalendarDate d{2026, 12, 3, 7, 5, 9};
  const std::string text = ConsentInitializer::dateText(d);
  eng::CalendarDate back;
  ASSERT_TRUE(ConsentInitializer::parseDate(text, back));
  EXPECT_EQ(back.day, 3);
  EXPECT_EQ(back.month, 12);
  // Month 13 and day 32 are out of range; the last text is a valid date with one character too
  // many, so the whole text has to match.
  for (const char* bad : {"", "yesterday", "2026-13-01 00:00:00", "2026-01-32 00:00:00", "2026-01-01 00:00:00x"})
    EXPECT_FALSE(ConsentInitializer::parseDate(bad, back)) << bad;
}

}  // namespace

// The name must equal the "type" in the JSON entry above, and the field names must equal its keys.
ISLE_COMPONENT_NAMED(FixedRemote, vorn::BaseInitializer, "ConsentTestFixedRemote") {
  t.field("ready", &FixedRemote::ready);
  t.field("content", &FixedRemote::content);
}
