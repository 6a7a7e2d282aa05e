// The bundled island as it ships: its quest list, mission list and sound
// table are usable from the first frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/audio_manager.h"
#include "engine/audio.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "progress/mission_system.h"
#include "progress/quests_controller.h"
#include "testing/island.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Adds a lookup in the audio record to the island fixture. The island is not opened in a SetUp
// here: each test calls open itself, so the sound test can ask for a single frame.
class BundledIsland : public isletest::IslandTest {
 protected:
  bool played(const std::string& clip) const {
    const auto& all = eng::Audio::get().played();
    return std::any_of(all.begin(), all.end(), [&](const eng::AudioPlay& p) { return p.clip == clip; });
  }
};

TEST_F(BundledIsland, QuestsParseAndPayItemsOfTheControllersList) {
  ASSERT_NO_FATAL_FAILURE(open());
  game::QuestsController* qc = game::QuestsController::Instance();
  ASSERT_NE(qc, nullptr);
  const auto& quests = game::QuestsController::Data().questsContainer.List;
  ASSERT_FALSE(quests.empty());
  // Emptied so that the ParseException check after the loop sees only lines logged while the
  // quests are read, not those from loading.
  t.clearLog();
  for (const auto& q : quests) {
    SCOPED_TRACE(q.id);
    EXPECT_NE(qc->getInventoryItemByName(q.reward), nullptr) << q.reward;
    EXPECT_GT(q.rewardAmount, 0);
    EXPECT_EQ(q.progress(), 0);  // nothing counted yet, and it parses
    // Each dependency must be the id of a quest in this same list; a quest without dependencies
    // passes with nothing to check.
    for (int dep : q.dependencies)
      EXPECT_TRUE(std::any_of(quests.begin(), quests.end(), [&](const auto& o) { return o.id == dep; })) << dep;
  }
  EXPECT_THAT(t.logTexts(), Not(::testing::Contains(HasSubstr("ParseException"))));
  // The first quest opens and counts collected wood.
  EXPECT_EQ(quests.front().GetState(), game::QuestState::AVAILABLE);
  // Ten collected wood is enough to take the first quest from AVAILABLE to CLAIMABLE, and the
  // count must also reach the prefs.
  game::QuestsController::AddQuestData("WoodCollect", 10, true);
  EXPECT_EQ(quests.front().GetState(), game::QuestState::CLAIMABLE);
  EXPECT_THAT(t.prefs().getString("QuestDatas"), HasSubstr("\"WoodCollect\""));
}

TEST_F(BundledIsland, MissionListLeadsFromItsFirstObjective) {
  ASSERT_NO_FATAL_FAILURE(open());
  game::MissionSystem* ms = game::Missions::instance();
  ASSERT_NE(ms, nullptr);
  ASSERT_NE(ms->currentObjective(), nullptr);
  EXPECT_FALSE(ms->currentObjective()->title.empty());
}

TEST_F(BundledIsland, EveryIndexOfTheSoundTablePlaysAndTheSeaFadesIn) {
  ASSERT_NO_FATAL_FAILURE(open(std::nullopt, 1));
  game::AudioManager* am = game::AudioManager::instance();
  ASSERT_NE(am, nullptr);
  // Guards the indexing below, which covers 0 to 19; a longer table passes, but its further clips
  // are not tried.
  ASSERT_GE(am->audioClips.size(), 20u);
  // Drops sounds recorded while the island opened, so the count of 20 after the loop means one
  // recorded play for each index.
  eng::Audio::get().clearPlayed();
  for (int i = 0; i < 20; ++i) {
    ASSERT_NE(am->audioClips[static_cast<std::size_t>(i)], nullptr) << i;
    EXPECT_GT(am->audioClips[static_cast<std::size_t>(i)]->duration(), 0.02f) << i;
    am->PlaySFX(i);
  }
  EXPECT_EQ(eng::Audio::get().played().size(), 20u);
  EXPECT_TRUE(played("sfx_3"));
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning), IsEmpty());

  eng::GameObject* sea = t.find("SeaAmbience");
  ASSERT_NE(sea, nullptr);
  auto* src = sea->getComponent<eng::AudioSource>();
  ASSERT_NE(src, nullptr);
  ASSERT_NE(src->clip, nullptr);
  EXPECT_GT(src->clip->duration(), 1.f);
  EXPECT_TRUE(src->loop);
  // Still silent because no frame has been stepped since open ran its single one.
  EXPECT_FLOAT_EQ(src->volume, 0.f);
  // The fade runs on game time, which the consent popup holds until its
  // answer; it must still arrive and never go back down.
  float last = 0.f;
  // Allows up to 60 steps of one second and stops early at full volume. Equal readings pass, so a
  // held fade is accepted, but running out of steps fails the check for 1 below.
  for (int s = 0; s < 60 && src->volume < 1.f; ++s) {
    t.stepSeconds(1.0);
    EXPECT_GE(src->volume, last);
    last = src->volume;
  }
  EXPECT_FLOAT_EQ(src->volume, 1.f);
  EXPECT_TRUE(eng::Audio::get().playing(*src));
}

}  // namespace
