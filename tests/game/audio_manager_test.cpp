// The sound-effect player: the table, the on/off switches, one manager per
// run, and the ambient fade-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/audio_manager.h"
#include "core/pause_menu.h"
#include "engine/audio.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "player/auto_activate_sound.h"
#include "testing/harness.h"

using game::AudioManager;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// The source and the manager sit on one object, and audioSourceSFX points to it by scene path.
// Without that field, PlaySFX has nothing to play through.
constexpr const char* kAudioScene = R"({"objects": [
  {"name": "Sound", "components": [{"type": "AudioSource"}, {"type": "AudioManager", "audioSourceSFX": "/Sound"}]}]})";

// Copies just the clip names from the audio engine's list of played sounds, in list order. Tests
// compare the whole vector, so an extra or repeated sound fails as well as a missing one.
std::vector<std::string> playedClips() {
  std::vector<std::string> out;
  for (const auto& p : eng::Audio::get().played()) out.push_back(p.clip);
  return out;
}

// The stored value counts as on when it is 1 or when the key is absent; 0 and 2 both count as off.
// Each case builds its own world, so neither settings nor played sounds carry over from the case
// before.
TEST(AudioManager, EffectsFollowTheStoredSwitch) {
  struct Case {
    const char* name;
    int sfx;  // -1: key absent
    bool plays;
  };
  for (const Case& c :
       {Case{"absent", -1, true}, Case{"on", 1, true}, Case{"off", 0, false}, Case{"other", 2, false}}) {
    SCOPED_TRACE(c.name);
    isletest::TestWorld t;
    // The settings have to be stored before the load, because a running manager keeps the flags it
    // already has. A negative value leaves the key unwritten, which is the "absent" case.
    if (c.sfx >= 0) t.prefs().setInt("sfx", c.sfx);
    // Music is off in all four cases, so the "on" and "absent" cases also show that the two flags
    // are read independently.
    t.prefs().setInt("bgm", 0);
    t.load(kAudioScene);
    t.step();
    AudioManager* am = AudioManager::instance();
    ASSERT_NE(am, nullptr);
    EXPECT_EQ(am->isSFXOn, c.plays);
    EXPECT_FALSE(am->isBGMOn);
    am->PlaySFX(2);
    EXPECT_EQ(playedClips(), c.plays ? std::vector<std::string>{"sfx_2"} : std::vector<std::string>{});
  }
}

TEST(AudioManager, EveryIndexOfTheTableIsAudibleAndDistinctFromItsNeighbours) {
  isletest::TestWorld t;
  t.load(kAudioScene);
  AudioManager* am = AudioManager::instance();
  ASSERT_NE(am, nullptr);
  // An assertion rather than an expectation, since the loop below indexes the table up to Count -
  // 1.
  ASSERT_EQ(am->audioClips.size(), static_cast<std::size_t>(game::Sfx::Count));
  for (int i = 0; i < game::Sfx::Count; ++i) {
    SCOPED_TRACE(i);
    const eng::AudioClip* clip = am->audioClips[static_cast<std::size_t>(i)];
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->duration(), 0.03f);
    EXPECT_LT(clip->duration(), 2.f);
    float peak = 0.f;
    // The peak is taken over absolute values, so a clip that swings mostly below zero still counts
    // as audible.
    for (float s : clip->samples()) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.1f);
    // Compares the sample data itself, not pointers or names, and only with the clip just before
    // it.
    if (i > 0) {
      EXPECT_NE(clip->samples(), am->audioClips[static_cast<std::size_t>(i - 1)]->samples());
    }
  }
  // Through the mixer: the played effect reaches the output.
  am->PlaySFX(game::Sfx::RewardClaimed);
  // The buffer starts as 2048 zeros, so a value above 0.05 after mixing can only have been written
  // by the mixer.
  std::vector<float> out(2048);
  eng::Audio::get().mix(out.data(), out.size());
  EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.05f);
}

// This manager has no audioSourceSFX. Index 3 passes the clip lookup and stops at the missing
// source, while 20 and -1 fall outside the table at either end and stop at the lookup.
TEST(AudioManager, BadRequestsWarnAndPlayNothing) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Mute", "components": [{"type": "AudioManager"}]}]})");
  AudioManager* am = AudioManager::instance();
  am->PlaySFX(20);
  am->PlaySFX(-1);
  am->PlaySFX(3);  // no audio source
  // The cast names the overload that takes a clip. For this call only the silence is checked, not
  // the text of a warning.
  am->PlaySFX(static_cast<const eng::AudioClip*>(nullptr));
  EXPECT_TRUE(eng::Audio::get().played().empty());
  // Contains accepts further warnings, so the three checks below depend neither on order nor on
  // the total number logged.
  auto warnings = t.logTexts(eng::LogLevel::Warning);
  EXPECT_THAT(warnings, Contains(HasSubstr("no clip at index 20")));
  EXPECT_THAT(warnings, Contains(HasSubstr("no clip at index -1")));
  EXPECT_THAT(warnings, Contains(HasSubstr("no audio source")));
}

// The flag in memory and the stored setting are made to disagree on purpose: false against 1. If
// the second manager took over, or the first read its settings again, isSFXOn would turn true and
// the last PlaySFX would be heard.
TEST(AudioManager, ASecondManagerRemovesItselfAndTheFirstKeepsItsFlags) {
  isletest::TestWorld t;
  t.load(kAudioScene);
  t.step();
  AudioManager* first = AudioManager::instance();
  first->isSFXOn = false;  // switched off in this run
  t.prefs().setInt("sfx", 1);
  ASSERT_TRUE(t.loadScene(R"({"objects": [{"name": "Sound2", "components": [
    {"type": "AudioSource"}, {"type": "AudioManager", "audioSourceSFX": "/Sound2"}]}]})"));
  t.step();
  EXPECT_EQ(AudioManager::instance(), first);
  EXPECT_FALSE(first->isSFXOn);
  EXPECT_NE(t.find("Sound"), nullptr);  // survived the scene load
  EXPECT_EQ(t.find("Sound2"), nullptr);
  first->PlaySFX(1);
  EXPECT_TRUE(eng::Audio::get().played().empty());
}

// Times run from the first step. At 0.4 s the volume is still 0; at 2.0 s, 1.5 s into the fade, it
// is about 0.5, which makes the whole fade 3 s long; at 3.6 s the fade is over and the volume
// stays at 1.
TEST(AudioManager, AmbientLoopFadesInHalfASecondAfterItsFirstFrame) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Waves", "components": [
    {"type": "AudioSource", "loop": true}, {"type": "AutoActivateSound"}]}]})");
  auto* src = t.find("Waves")->getComponent<eng::AudioSource>();
  t.step();
  EXPECT_FLOAT_EQ(src->volume, 0.f);
  t.stepSeconds(0.4);
  EXPECT_FLOAT_EQ(src->volume, 0.f);
  t.stepSeconds(1.6);  // about 1.5 s into the fade
  // The volume rises by a third per second, so a tolerance of 0.05 allows about 0.15 s of frame
  // rounding.
  EXPECT_NEAR(src->volume, 0.5f, 0.05f);
  t.stepSeconds(1.6);
  EXPECT_FLOAT_EQ(src->volume, 1.f);
}

}  // namespace

namespace {

// The pause button top right and its panel, as the island has them.
constexpr const char* kPauseScene = R"({"objects": [
  {"name": "Sound", "components": [{"type": "AudioSource"}, {"type": "AudioManager", "audioSourceSFX": "/Sound"}]},
  {"name": "Ui", "components": [{"type": "Canvas"},
    {"type": "PauseMenu", "pauseButton": "/Ui/Pause", "panel": "/Ui/Panel", "sfxButton": "/Ui/Panel/Sfx",
     "bgmButton": "/Ui/Panel/Bgm", "resumeButton": "/Ui/Panel/Resume", "sfxLabel": "/Ui/Panel/Sfx",
     "bgmLabel": "/Ui/Panel/Bgm"}], "children": [
    {"name": "Pause", "components": [{"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
      "anchoredPosition": [-30, -36], "sizeDelta": [136, 136]}, {"type": "Image"}, {"type": "Button"}]},
    {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]}], "children": [
      {"name": "Sfx", "components": [{"type": "RectTransform", "anchoredPosition": [0, 170], "sizeDelta": [720, 160]},
        {"type": "Image"}, {"type": "Button"}, {"type": "Text"}]},
      {"name": "Bgm", "components": [{"type": "RectTransform", "anchoredPosition": [0, -20], "sizeDelta": [720, 160]},
        {"type": "Image"}, {"type": "Button"}, {"type": "Text"}]},
      {"name": "Resume", "components": [{"type": "RectTransform", "anchoredPosition": [0, -240], "sizeDelta": [520, 160]},
        {"type": "Image"}, {"type": "Button"}]}]}]}]})";

// Music is stored as off and effects are left unset, so the two switches start in opposite states
// and are flipped in opposite directions. The pause button is anchored top right, 30 in and 36
// down, 136 wide and high: it covers x 914 to 1050 and y 2168 to 2304, and the tap at (990, 2240)
// lands inside. No step runs after a tap, so its effects must be in place when click returns.
TEST(PauseMenu, TheButtonStopsTimeAndTheSwitchesFlipTheStoredFlagsUntilResumed) {
  isletest::TestWorld t;
  t.prefs().setInt("bgm", 0);
  t.load(kPauseScene);
  t.step();
  auto* menu = t.find("/Ui")->getComponent<game::PauseMenu>();
  ASSERT_NE(menu, nullptr);
  AudioManager* am = AudioManager::instance();
  ASSERT_NE(am, nullptr);
  eng::GameObject* panel = menu->panel.get();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->activeSelf()) << "the panel starts closed";
  // A scale other than 1 lets the last check tell restoring the earlier value from simply
  // resetting it to 1.
  t.world().time().timeScale = 0.5f;

  // A tap on the button in the top-right corner of the 1080 × 2340 screen.
  ASSERT_TRUE(eng::ui::click(t.world(), {1080.f - 90.f, 2340.f - 100.f}));
  EXPECT_TRUE(menu->isOpen());
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.f);
  // Neither lookup is checked for null, so the path must name an existing object with a Text. Here
  // each label is on the same object as its button.
  auto label = [&](const char* path) { return t.find(path)->getComponent<eng::Text>()->text; };
  EXPECT_EQ(label("/Ui/Panel/Sfx"), "Sound effects: On");
  EXPECT_EQ(label("/Ui/Panel/Bgm"), "Music: Off");

  // The switches, tapped on the panel (centre 1170 + their offsets).
  ASSERT_TRUE(eng::ui::click(t.world(), {540.f, 1170.f + 170.f}));
  // The fallback of 1 is the opposite of the expected 0, so a key that was never written fails.
  // The music check below uses 0 against 1 in the same way.
  EXPECT_EQ(t.prefs().getInt("sfx", 1), 0);
  EXPECT_FALSE(am->isSFXOn);
  EXPECT_EQ(label("/Ui/Panel/Sfx"), "Sound effects: Off");
  // The played list covers the whole test, so this also shows that the taps so far played no
  // effect.
  am->PlaySFX(2);
  EXPECT_TRUE(eng::Audio::get().played().empty()) << "effects off at once";
  ASSERT_TRUE(eng::ui::click(t.world(), {540.f, 1170.f - 20.f}));
  EXPECT_EQ(t.prefs().getInt("bgm", 0), 1);
  EXPECT_TRUE(am->isBGMOn);
  EXPECT_EQ(label("/Ui/Panel/Bgm"), "Music: On");

  // Resume is centred at y 930 and covers 850 to 1010, clear of the music switch, which ends at
  // 1070.
  ASSERT_TRUE(eng::ui::click(t.world(), {540.f, 1170.f - 240.f}));
  EXPECT_FALSE(menu->isOpen());
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_FLOAT_EQ(t.world().time().timeScale, 0.5f) << "the time scale from before the pause";
}

}  // namespace
