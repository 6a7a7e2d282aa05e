// The animation controller: parameters starting clips, events at moments of
// clip time scaled by the playback speed, and root motion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Scenes written as JSON text are loaded into a test world with an Animator, stepped in frames of
// 0.02 s, then checked for the current clip, the position and the warnings. Clip events travel
// from the controller text by operation name to AnimEventLog, which appends them to this one list.
// The list is static and so outlives worlds and tests, which is why it has to be cleared before a
// measurement. The controller text must be registered under its path before a scene that refers to
// it is loaded.
std::vector<std::string>& heard() {
  static std::vector<std::string> log;
  return log;
}

// Receives animation events by operation name.
class AnimEventLog : public eng::Component {
 public:
  void hit() { heard().push_back("Hit"); }
};

}  // namespace

// The component name and the operation names are matched as text against the scene and controller
// JSON, so a rename here has to be made there too.
ISLE_COMPONENT(AnimEventLog, eng::Component) {
  t.op("Hit", &AnimEventLog::hit);
  // The controller gives the footsteps integer arguments, so "arg": 1 is heard as "Foot 1".
  // std::get throws if the value holds another type.
  t.opWith("Foot", eng::ArgKind::Int, [](AnimEventLog&, const eng::ArgValue& v) {
    heard().push_back("Foot " + std::to_string(std::get<int>(v)));
  });
}

namespace {

// Idle by default; Chop (trigger) with a hit at 0.435 s; Run while Speed
// is above 0.1, looping, with footsteps and 2 m/s of root motion at Speed 1;
// Swim only from Idle while IsOnWater holds.
const char* kAnimatorController = R"({"type": "AnimatorController",
  "parameters": [{"name": "Speed", "kind": "float"}, {"name": "IsOnWater", "kind": "bool"},
                 {"name": "Chop", "kind": "trigger"}],
  "layers": [{"name": "Base", "defaultClip": "Idle", "clips": [
    {"name": "Idle", "length": 1, "loop": true},
    {"name": "Chop", "length": 1, "start": [{"trigger": "Chop"}], "events": [{"time": 0.435, "op": "Hit"}]},
    {"name": "Run", "length": 0.5, "loop": true, "start": [{"float": "Speed", "greater": 0.1}],
     "events": [{"time": 0.1, "op": "Foot", "arg": 1}, {"time": 0.35, "op": "Foot", "arg": 2}],
     "rootMotion": 2},
    {"name": "Swim", "length": 1, "loop": true, "from": ["Idle"], "start": [{"bool": "IsOnWater"}]}]}]})";

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heard().clear();
    // The fixture's world is a member and so is built before SetUp runs. A new world drops
    // in-memory assets, so registering the controller any earlier would lose it.
    eng::Resources::addMemory("Animators/Test", kAnimatorController);
  }
  void TearDown() override {
    eng::Resources::clearMemory();
    eng::Resources::clearCache();
  }
  // A character at the origin facing +x.
  eng::Animator* character(float speed = 1.f) {
    // A quarter turn about y points the hero along +x, which lets forward motion be read from one
    // coordinate.
    t.load(R"({"objects": [{"name": "Hero", "rotation": [0, 90, 0], "components": [
      {"type": "Animator", "controller": "Animators/Test", "speed": )" +
           std::to_string(speed) + R"(}, {"type": "AnimEventLog"}]}]})");
    return t.find("Hero")->getComponent<eng::Animator>();
  }
  // Frames (of 0.02 s) until the first event is heard, at most `limit`.
  int framesUntilHeard(int limit) {
    for (int f = 1; f <= limit; ++f) {
      t.step(1);
      if (!heard().empty()) return f;
    }
    return -1;
  }

  isletest::TestWorld t;
};

TEST_F(AnimatorTest, TriggerStartsItsClipOnceAndEventsComeAtScaledClipTime) {
  struct Case {
    float speed;
    int frame;  // first frame whose clip time reaches 0.435 s
  };
  // Clip time after n frames is n × 0.02 × speed.
  for (const Case c : {Case{1.f, 22}, Case{2.f, 11}, Case{0.5f, 44}, Case{1.5f, 15}}) {
    SCOPED_TRACE("speed " + std::to_string(c.speed));
    isletest::TestWorld local;  // a fresh world starts without in-memory assets
    eng::Resources::addMemory("Animators/Test", kAnimatorController);
    // The previous round leaves its "Hit" in the list, and the frame search below would then stop
    // at frame 1.
    heard().clear();
    local.load(R"({"objects": [{"name": "Hero", "components": [
      {"type": "Animator", "controller": "Animators/Test", "speed": )" +
               std::to_string(c.speed) + R"(}, {"type": "AnimEventLog"}]}]})");
    auto* a = local.find("Hero")->getComponent<eng::Animator>();
    // One frame without a trigger shows the default clip first, and frame counting then begins at
    // the SetTrigger call.
    local.step(1);
    EXPECT_EQ(a->currentClip(), "Idle");
    a->SetTrigger("Chop");
    EXPECT_TRUE(a->IsTriggerSet("Chop"));
    int frame = -1;
    // The slowest case needs 44 frames, so 60 leaves room. If nothing is heard, frame stays -1 and
    // the comparison fails.
    for (int f = 1; f <= 60 && frame < 0; ++f) {
      local.step(1);
      if (f == 1) {
        EXPECT_EQ(a->currentClip(), "Chop");
        EXPECT_FALSE(a->IsTriggerSet("Chop")) << "consumed when the clip starts";
      }
      if (!heard().empty()) frame = f;
    }
    EXPECT_EQ(frame, c.frame);
    // Once per pass; the clip then ends and the layer goes back to Idle.
    local.stepSeconds(1.2 / c.speed);
    // At speed 1 the hit comes at 0.44 s and 1.2 s more reaches 1.64 s. A clip that wrongly looped
    // would have hit again at 1.435 s.
    EXPECT_THAT(heard(), ElementsAre("Hit"));
    EXPECT_EQ(a->currentClip(), "Idle");
  }
}

TEST_F(AnimatorTest, LoopingClipFiresItsEventsEveryPassWithTheirArguments) {
  eng::Animator* a = character();
  a->SetFloat("Speed", 1.f);
  t.step(50);  // 1 s: two passes of the 0.5 s run
  EXPECT_EQ(a->currentClip(), "Run");
  // The footsteps fall at 0.1, 0.35, 0.6 and 0.85 s, and the third pass has not yet come to its
  // first one.
  EXPECT_THAT(heard(), ElementsAre("Foot 1", "Foot 2", "Foot 1", "Foot 2"));
  // Speed 0 holds the clip where it is: no more events.
  a->speed = 0.f;
  heard().clear();
  // The Speed parameter is still 1, so Run stays wanted; at normal playback these 50 frames would
  // bring four more footsteps.
  t.step(50);
  EXPECT_THAT(heard(), IsEmpty());
}

TEST_F(AnimatorTest, RootMotionMovesForwardByClipRateParameterAndPlaybackSpeed) {
  struct Case {
    const char* name;
    float speedParam;
    float playback;
    bool apply;
    float metres;  // along +x after one second
  };
  // The distance is the clip's 2 m/s times the Speed parameter times the playback speed, over one
  // second: 2 × 1.5 × 1 = 3 m, and 2 × 1 × 2 = 4 m.
  const Case cases[] = {
      {"Speed 1", 1.f, 1.f, true, 2.f},
      {"Speed 1.5", 1.5f, 1.f, true, 3.f},
      {"played twice as fast", 1.f, 2.f, true, 4.f},
      {"root motion off", 1.f, 1.f, false, 0.f},
      {"standing: Idle has none", 0.f, 1.f, true, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    isletest::TestWorld local;
    eng::Resources::addMemory("Animators/Test", kAnimatorController);
    // This hero has no AnimEventLog, so its footsteps find no receiver; that costs a warning and
    // does not stop the motion.
    local.load(R"({"objects": [{"name": "Hero", "rotation": [0, 90, 0], "components": [
      {"type": "Animator", "controller": "Animators/Test"}]}]})");
    eng::GameObject* hero = local.find("Hero");
    auto* a = hero->getComponent<eng::Animator>();
    a->speed = c.playback;
    a->applyRootMotion = c.apply;
    a->SetFloat("Speed", c.speedParam);
    local.step(50);
    const glm::vec3 p = hero->transform().position();
    // At 2 m/s a frame covers 0.04 m, so the tolerance is tight enough to catch a single frame
    // lost at the start.
    EXPECT_NEAR(p.x, c.metres, 1e-3f);
    EXPECT_NEAR(p.y, 0.f, 1e-5f);
    EXPECT_NEAR(p.z, 0.f, 1e-3f);
  }
}

TEST_F(AnimatorTest, ConditionClipsFollowTheirParametersAndFromLists) {
  eng::Animator* a = character();
  a->SetBool("IsOnWater", true);
  t.step(1);
  EXPECT_EQ(a->currentClip(), "Swim");
  a->SetBool("IsOnWater", false);
  t.step(1);
  // Swim loops and would not end by itself; its condition turning false is what sends the layer
  // back to the default clip.
  EXPECT_EQ(a->currentClip(), "Idle");
  // Running first: Swim only starts from Idle, and Run (earlier in the
  // list) wins while Speed holds.
  a->SetFloat("Speed", 1.f);
  t.step(1);
  EXPECT_EQ(a->currentClip(), "Run");
  a->SetBool("IsOnWater", true);
  t.step(1);
  EXPECT_EQ(a->currentClip(), "Run");
  a->SetFloat("Speed", 0.f);
  t.step(1);
  // Leaving Run takes this frame. Swim may start only from Idle, so it has to wait for the next
  // one although IsOnWater already holds.
  EXPECT_EQ(a->currentClip(), "Idle");
  t.step(1);
  EXPECT_EQ(a->currentClip(), "Swim");
  EXPECT_TRUE(a->GetBool("IsOnWater"));
  EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 0.f);
}

TEST_F(AnimatorTest, ResetTriggerPlayByNameAndDisabledAnimator) {
  eng::Animator* a = character();
  t.step(1);
  a->SetTrigger("Chop");
  // The reset comes before any frame has run, so the clip has had no chance to consume the
  // trigger.
  a->ResetTrigger("Chop");
  t.step(1);
  EXPECT_EQ(a->currentClip(), "Idle");

  // Play switches at once, without a frame in between, and an unknown clip name returns false and
  // leaves the current clip running.
  EXPECT_TRUE(a->Play("Chop"));
  EXPECT_EQ(a->currentClip(), "Chop");
  EXPECT_FALSE(a->Play("Dance"));
  t.step(1);
  EXPECT_EQ(a->currentClip(), "Chop");

  // Switched off, it neither plays nor fires; on again it starts over.
  a->setEnabled(false);
  // Thirty frames are 0.6 s, enough to carry Chop past its hit at 0.435 s if it were still
  // playing.
  t.step(30);
  EXPECT_THAT(heard(), IsEmpty());
  a->SetTrigger("Chop");
  a->setEnabled(true);
  t.step(1);
  EXPECT_EQ(a->currentClip(), "Idle") << "pending triggers dropped on re-enable";
}

TEST_F(AnimatorTest, UnknownNamesAndWrongKindsWarnOnceAndChangeNothing) {
  eng::Animator* a = character();
  a->SetFloat("Sped", 1.f);
  a->SetFloat("Sped", 2.f);
  // Speed is declared as a float, so setting it as a bool is the wrong kind. Run below is a clip
  // name, not a parameter.
  a->SetBool("Speed", true);
  a->SetTrigger("Run");
  t.step(1);
  EXPECT_EQ(a->currentClip(), "Idle");
  EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 0.f);
  std::vector<std::string> warnings = t.logTexts(eng::LogLevel::Warning);
  // The callers include the quotes in the search text, which keeps a name from matching inside a
  // longer word.
  auto count = [&](const std::string& part) {
    return std::count_if(warnings.begin(), warnings.end(),
                         [&](const std::string& w) { return w.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("'Sped'"), 1);
  EXPECT_EQ(count("'Speed'"), 1);
  EXPECT_EQ(count("'Run'"), 1);
  EXPECT_GE(count("Hero"), 3);
}

TEST_F(AnimatorTest, EventWithoutReceiverIsNamedOnce) {
  t.load(R"({"objects": [{"name": "Mute", "components": [{"type": "Animator", "controller": "Animators/Test"}]}]})");
  auto* a = t.find("Mute")->getComponent<eng::Animator>();
  a->SetFloat("Speed", 1.f);
  // In 1.2 s the run makes five footsteps, at 0.1, 0.35, 0.6, 0.85 and 1.1 s, yet only one warning
  // may name them.
  t.step(60);
  std::vector<std::string> warnings = t.logTexts(eng::LogLevel::Warning);
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& w) { return w.find("'Foot'") != std::string::npos; }),
            1);
}

TEST(AnimatorController, BrokenControllersNameTheLayerClipAndField) {
  struct Case {
    // The text goes inside the clips array, so one case can hold two clips, as the duplicate name
    // does.
    const char* clips;
    const char* message;
  };
  const Case cases[] = {
      {R"({"name": "A", "length": 1, "next": "B"})", "next: no clip 'B'"},
      {R"({"name": "A", "length": 0})", "length: must be above 0"},
      {R"({"name": "A", "length": 1, "loop": true, "hold": true})", "hold"},
      {R"({"name": "A", "length": 1, "events": [{"time": 2, "op": "Hit"}]})", "events"},
      {R"({"name": "A", "length": 1}, {"name": "A", "length": 1})", "'A' is used twice"},
      {R"({"name": "A", "length": 1, "start": [{"float": "Speed"}]})", "exactly one of"},
      {R"({"name": "A", "length": 1, "from": ["Z"]})", "from: no clip 'Z'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clips);
    isletest::TestWorld t;
    eng::Resources::addMemory("Animators/Broken", std::string(R"({"type": "AnimatorController", "layers": [
      {"name": "Base", "clips": [)") + c.clips + "]}]}");
    EXPECT_FALSE(t.loadScene(
        R"({"objects": [{"name": "Hero", "components": [{"type": "Animator", "controller": "Animators/Broken"}]}]})"));
    // The lines are joined so that the message and the asset path may stand in the same error or
    // in separate ones.
    std::string all;
    for (const std::string& line : t.logTexts(eng::LogLevel::Error)) all += line + "\n";
    EXPECT_THAT(all, HasSubstr(c.message));
    EXPECT_THAT(all, HasSubstr("Animators/Broken"));
    // Each case reuses the same path, and this test has no fixture to clear it afterwards.
    eng::Resources::clearMemory();
    eng::Resources::clearCache();
  }
}

}  // namespace
