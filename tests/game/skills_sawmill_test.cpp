// Buffs in the buff bar (introduction, countdown stored every second,
// resuming after a restart), the shrine that grants them, and the sawmill's
// animation while its crafter works.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "buildings/sawmill_animation.h"
#include "buildings/skill.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "testing/harness.h"

namespace {

// Records the buff's events with the time they came.
class BuffProbe : public eng::Component {
 public:
  // Times are game time, so the tests can measure the gap between two events independently of how
  // fast they run.
  std::vector<std::pair<std::string, double>> events;
  void on() { events.emplace_back("on", eng::Time::time()); }
  void off() { events.emplace_back("off", eng::Time::time()); }
};

}  // namespace

// The scenes name the component and its operations as text. These two names are what the onStart
// and onEnd entries of the bar's buff call.
ISLE_COMPONENT(BuffProbe, eng::Component) {
  t.op("on", &BuffProbe::on);
  t.op("off", &BuffProbe::off);
}

namespace {

using game::SawmillAnimation;
using game::Skill;
using ::testing::ElementsAre;

// The probe hangs on the buff's start and end events, and the shrine's onGranted calls Gain on the
// same buff. The saved countdown uses the object's name as its prefix, hence
// "ChopremainingSeconds" for the object Chop.
constexpr const char* kBar = R"({"objects": [
  {"name": "Probe", "components": [{"type": "BuffProbe"}]},
  {"name": "UI", "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "components": [{"type": "RectTransform", "sizeDelta": [400, 120]}, {"type": "HorizontalLayoutGroup"},
      {"type": "SkillSystem", "chopBuff": "/UI/Bar/Chop"}], "children": [
      {"name": "Chop", "components": [{"type": "RectTransform", "sizeDelta": [120, 110]},
        {"type": "Skill", "progressImage": "/UI/Bar/Chop/Fill", "percentageData": 0.5, "duration": 60,
         "iconSprite": "buff_chop", "bigIcon": "/UI/Big", "iconTextString": "Quick axe!", "bigIconText": "/UI/Caption",
         "onStart": [{"target": "/Probe", "type": "BuffProbe", "op": "on"}],
         "onEnd": [{"target": "/Probe", "type": "BuffProbe", "op": "off"}]}], "children": [
        {"name": "Bg", "components": [{"type": "Image"}]},
        {"name": "Fill", "components": [{"type": "Image"}]},
        {"name": "Icon", "components": [{"type": "Image"}]}]}]},
    {"name": "Big", "scale": 0, "components": [{"type": "RectTransform", "anchoredPosition": [720, -600]}], "children": [
      {"name": "A"}, {"name": "B"}, {"name": "Icon", "components": [{"type": "Image"}]}]},
    {"name": "Caption", "scale": 0, "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
  {"name": "Shrine", "components": [{"type": "SkillShrine", "recharge": 5, "glow": "/Shrine/Glow",
     "onGranted": [{"target": "/UI/Bar/Chop", "type": "Skill", "op": "Gain"}]}], "children": [{"name": "Glow"}]}]})";

class Buffs : public ::testing::Test {
 protected:
  // The stored seconds have to be in the prefs before the scene loads, because the buff resumes
  // from them on its own. With 0 the pref is left unset, as in a first game.
  void open(int storedSeconds = 0) {
    t = std::make_unique<isletest::TestWorld>();
    if (storedSeconds > 0) t->prefs().setInt("ChopremainingSeconds", storedSeconds);
    t->load(kBar);
    skill = t->find("/UI/Bar/Chop")->getComponent<Skill>();
    probe = t->find("Probe")->getComponent<BuffProbe>();
    t->step(1);
  }
  glm::vec2 size() const { return skill->gameObject().getComponent<eng::RectTransform>()->sizeDelta; }
  float fill() const { return t->find("/UI/Bar/Chop/Fill")->getComponent<eng::Image>()->fillAmount; }

  // The world owns the scene; the two pointers below refer into it and are valid only until open()
  // replaces it.
  std::unique_ptr<isletest::TestWorld> t;
  Skill* skill = nullptr;
  BuffProbe* probe = nullptr;
};

TEST_F(Buffs, GainPlaysTheIntroductionThenCountsDownFiftyNineSecondsAndCollapses) {
  open();
  EXPECT_EQ(size(), glm::vec2(0.f));
  EXPECT_EQ(game::SkillSystem::instance()->chopBuff.get(), skill);
  float startArg = 0.f;
  skill->onStart.addListener([&](float v) { startArg = v; });
  const double gained = eng::Time::time();
  skill->Gain();
  // The full duration is stored by Gain itself, before a frame has run, so leaving during the
  // introduction does not lose the buff.
  EXPECT_EQ(t->prefs().getInt("ChopremainingSeconds"), 60);
  t->stepSeconds(1.0);
  EXPECT_EQ(t->find("/UI/Caption")->getComponent<eng::Text>()->text, "Quick axe!");
  EXPECT_EQ(t->find("/UI/Big/Icon")->getComponent<eng::Image>()->sprite, "buff_chop");
  EXPECT_EQ(t->find("/UI/Bar/Chop/Icon")->getComponent<eng::Image>()->sprite, "buff_chop");
  EXPECT_GT(t->find("/UI/Big")->transform().localScale.x, 0.9f);
  // One second in, the picture and caption are showing but the buff has no effect yet: the start
  // event waits for the end of the introduction.
  EXPECT_TRUE(probe->events.empty());
  t->stepSeconds(2.3);
  // 0.3 + 0.3 + 1.5 + 0.3 + 0.5 s of introduction, then 0.3 s of growth.
  ASSERT_EQ(probe->events.size(), 1u);
  EXPECT_NEAR(probe->events[0].second - gained, 3.2, 0.15);
  EXPECT_FLOAT_EQ(startArg, 1.5f);
  EXPECT_EQ(size(), glm::vec2(120.f, 110.f));
  EXPECT_EQ(t->find("/UI/Big")->transform().localScale, glm::vec3(0.f));
  EXPECT_EQ(t->find("/UI/Big")->getComponent<eng::RectTransform>()->anchoredPosition, glm::vec2(720.f, -600.f));
  // The first second is taken off as the countdown begins, so the bar starts at 59/60 and the
  // stored value is 59.
  EXPECT_NEAR(fill(), 59.f / 60.f, 1e-4f);
  EXPECT_EQ(t->prefs().getInt("ChopremainingSeconds"), 59);
  t->stepSeconds(10.0);
  // Ten ticks after the start at about 3.2 s: 59 - 10 = 49.
  EXPECT_EQ(t->prefs().getInt("ChopremainingSeconds"), 49);
  t->stepSeconds(49.5);
  ASSERT_EQ(probe->events.size(), 2u);
  EXPECT_EQ(probe->events[1].first, "off");
  // The end comes 59 s after the start and not 60, because of the second already taken off.
  EXPECT_NEAR(probe->events[1].second - probe->events[0].second, 59.0, 0.05);
  EXPECT_FLOAT_EQ(skill->percentage(), 0.f);
  t->stepSeconds(0.5);
  EXPECT_EQ(size(), glm::vec2(0.f));
}

TEST_F(Buffs, ABuffStoredWithTwentySecondsReplaysItsIntroductionAndCountsOnFromNineteen) {
  // No Gain is called: the stored 20 alone makes the buff run again after loading.
  open(20);
  EXPECT_TRUE(skill->running());
  t->stepSeconds(3.3);
  ASSERT_EQ(probe->events.size(), 1u);
  EXPECT_EQ(t->prefs().getInt("ChopremainingSeconds"), 19);
  // The fill is measured against the full duration of 60, not against the 20 seconds left at
  // loading.
  EXPECT_NEAR(fill(), 19.f / 60.f, 1e-4f);
  t->stepSeconds(19.0);
  EXPECT_EQ(probe->events.size(), 2u);
}

TEST_F(Buffs, TheShrineGrantsWhileChargedAndGainingAgainRestartsTheWholeSequence) {
  open();
  eng::GameObject* shrine = t->find("Shrine");
  auto* s = shrine->getComponent<game::SkillShrine>();
  const std::string tag = "Player";
  eng::TriggerInfo player;
  // The trigger info holds a pointer to the tag, so the string has to live as long as the info is
  // used.
  player.tag = &tag;
  s->OnTriggerEnter(player);
  EXPECT_EQ(t->prefs().getInt("ChopremainingSeconds"), 60);
  EXPECT_FALSE(t->world().findIncludingInactive("Glow")->activeSelf());
  t->stepSeconds(10.0);
  EXPECT_EQ(probe->events.size(), 1u);
  EXPECT_LT(t->prefs().getInt("ChopremainingSeconds"), 60);
  // Recharged after 5 s: the next visit starts a full buff with its introduction.
  EXPECT_TRUE(t->world().findIncludingInactive("Glow")->activeSelf());
  s->OnTriggerEnter(player);
  EXPECT_EQ(t->prefs().getInt("ChopremainingSeconds"), 60);
  t->stepSeconds(3.3);
  // The second event is the new start. The interrupted countdown, with most of its time left, adds
  // no end event of its own.
  EXPECT_EQ(probe->events.size(), 2u);
  // The value is 59, as after a first grant, so the old countdown has stopped and does not run
  // beside the new one.
  EXPECT_EQ(t->prefs().getInt("ChopremainingSeconds"), 59);
}

constexpr const char* kSawmill = R"({"objects": [
  {"name": "Mill", "components": [{"type": "SawmillAnimation", "saw": "/Mill/Saw", "log_": "/Mill/Log",
     "sparks": "/Mill/Sparks", "sawRotateSpeed_z": 10}], "children": [
    {"name": "Saw"}, {"name": "Log", "position": [0, 0, 1], "scale": 0}, {"name": "Sparks", "active": false}]}]})";

// A cycle grows the log, slides it with sparks, then hides it and puts it back. Completing the
// craft starts no further cycle but lets those already running finish.
TEST(Sawmill, ACraftSpinsTheSawSlidesALogWithSparksAndASecondStartOverlapsACycle) {
  isletest::TestWorld t;
  t.load(kSawmill);
  auto* mill = t.find("Mill")->getComponent<SawmillAnimation>();
  eng::GameObject* log = t.find("/Mill/Log");
  eng::GameObject* sparks = t.world().findIncludingInactive("Sparks");
  t.step(1);
  mill->onCraftStart();
  EXPECT_TRUE(mill->isActive);
  t.stepSeconds(0.25);
  EXPECT_NEAR(log->transform().localScale.x, 1.f, 1e-3f);
  EXPECT_TRUE(sparks->activeSelf());
  EXPECT_NE(t.find("/Mill/Saw")->transform().localEulerAngles().z, 0.f);
  t.stepSeconds(0.85);  // half way through the slide
  // 1.1 s have passed, of which 0.2 s went into growing the log. The slide covers 1.5 units in 1.7
  // s, so after 0.9 s z is about 1 - 0.79 = 0.21.
  EXPECT_NEAR(log->transform().localPosition.z, 1.f - 1.5f * 0.9f / 1.7f, 0.05f);
  // A start during a running cycle adds a second one beside it instead of replacing it, so both
  // have to end before the log and sparks come to rest.
  mill->onCraftStart();
  EXPECT_EQ(mill->runningCycles(), 2);
  mill->onCraftCompleted();
  t.stepSeconds(3.0);
  EXPECT_EQ(mill->runningCycles(), 0);
  EXPECT_FALSE(sparks->activeSelf());
  // The log has to return to its exact starting place with scale 0, or the next craft would begin
  // its slide from somewhere else.
  EXPECT_EQ(log->transform().localPosition, glm::vec3(0.f, 0.f, 1.f));
  EXPECT_NEAR(log->transform().localScale.x, 0.f, 1e-3f);
  // The angle is compared exactly over five more frames: the saw has to stand still and not just
  // slow down.
  const float angle = t.find("/Mill/Saw")->transform().localEulerAngles().z;
  t.step(5);
  EXPECT_EQ(t.find("/Mill/Saw")->transform().localEulerAngles().z, angle);
}

}  // namespace
