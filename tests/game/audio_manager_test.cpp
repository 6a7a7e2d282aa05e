// The sound-effect player: the table, the on/off switches, one manager per
// run, and the ambient fade-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/audio_manager.h"
#include "engine/audio.h"
#include "engine/world.h"
#include "player/auto_activate_sound.h"
#include "testing/harness.h"

using game::AudioManager;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

constexpr const char* kScene = R"({"objects": [
  {"name": "Sound", "components": [{"type": "AudioSource"}, {"type": "AudioManager", "audioSourceSFX": "/Sound"}]}]})";

std::vector<std::string> playedClips() {
  std::vector<std::string> out;
  for (const auto& p : eng::Audio::get().played()) out.push_back(p.clip);
  return out;
}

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
    if (c.sfx >= 0) t.prefs().setInt("sfx", c.sfx);
    t.prefs().setInt("bgm", 0);
    t.load(kScene);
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
  t.load(kScene);
  AudioManager* am = AudioManager::instance();
  ASSERT_NE(am, nullptr);
  ASSERT_EQ(am->audioClips.size(), static_cast<std::size_t>(game::Sfx::Count));
  for (int i = 0; i < game::Sfx::Count; ++i) {
    SCOPED_TRACE(i);
    const eng::AudioClip* clip = am->audioClips[static_cast<std::size_t>(i)];
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->duration(), 0.03f);
    EXPECT_LT(clip->duration(), 2.f);
    float peak = 0.f;
    for (float s : clip->samples()) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.1f);
    if (i > 0) {
      EXPECT_NE(clip->samples(), am->audioClips[static_cast<std::size_t>(i - 1)]->samples());
    }
  }
  // Through the mixer: the played effect reaches the output.
  am->PlaySFX(game::Sfx::RewardClaimed);
  std::vector<float> out(2048);
  eng::Audio::get().mix(out.data(), out.size());
  EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.05f);
}

TEST(AudioManager, BadRequestsWarnAndPlayNothing) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Mute", "components": [{"type": "AudioManager"}]}]})");
  AudioManager* am = AudioManager::instance();
  am->PlaySFX(20);
  am->PlaySFX(-1);
  am->PlaySFX(3);  // no audio source
  am->PlaySFX(static_cast<const eng::AudioClip*>(nullptr));
  EXPECT_TRUE(eng::Audio::get().played().empty());
  auto warnings = t.logTexts(eng::LogLevel::Warning);
  EXPECT_THAT(warnings, Contains(HasSubstr("no clip at index 20")));
  EXPECT_THAT(warnings, Contains(HasSubstr("no clip at index -1")));
  EXPECT_THAT(warnings, Contains(HasSubstr("no audio source")));
}

TEST(AudioManager, ASecondManagerRemovesItselfAndTheFirstKeepsItsFlags) {
  isletest::TestWorld t;
  t.load(kScene);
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
  EXPECT_NEAR(src->volume, 0.5f, 0.05f);
  t.stepSeconds(1.6);
  EXPECT_FLOAT_EQ(src->volume, 1.f);
}

}  // namespace
