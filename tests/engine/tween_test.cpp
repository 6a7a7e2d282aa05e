// Tweens: easing, timing, loops, names, time scale, callbacks, targets that
// die, awaiting from routines, punches and shakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "testing/harness.h"

using eng::Axis;
using eng::Ease;
using eng::LoopType;
using eng::RotateMode;
using eng::Tween;
using eng::TweenId;
using eng::TweenManager;

namespace {

// A component with values for generic tweens to drive.
class TweenProbe : public eng::Component {
 public:
  float amount = 0.f;
  glm::vec2 anchored{0.f};
  glm::vec3 offset{0.f};
};

}  // namespace

ISLE_COMPONENT(TweenProbe, eng::Component) {}

namespace {

// Tolerance for values read mid-tween; end values are often compared exactly, since a finished
// tween must land on its target.
constexpr float kTol = 1e-4f;

void expectVecNear(const glm::vec3& a, const glm::vec3& b, float tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Same orientation (q and -q are one rotation).
void expectSameRotation(const glm::quat& a, const glm::quat& b, float tol = 1e-4f) {
  // The dot of two unit quaternions is the cosine of half the angle between them, and its absolute
  // value treats q and -q as equal. Normalizing first keeps the length from passing for an angle.
  EXPECT_NEAR(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.f, tol);
}

// Fixture with one object in a fresh world. Steps are 0.02 s, so 0.1 s is 5 frames and 0.2 s is
// 10; the frame counts in the tests below rest on that.
class Tweens : public ::testing::Test {
 protected:
  void SetUp() override {
    obj = t.world().createObject("Target");
    t.step(1);
  }
  TweenManager& tw() { return t.world().tweens(); }
  eng::Transform& tr() { return obj->transform(); }

  isletest::TestWorld t;  // 0.02 s frames
  eng::GameObject* obj = nullptr;
};

// ---- easing ---------------------------------------------------------------------
struct EaseRow {
  Ease ease;
  float t;
  float expected;
};

// Each curve is sampled at both ends, where it must give 0 and 1, and in between. InBack at 0.5 is
// -0.0877 and OutBack at 0.5 is 1.0877: values may leave 0..1 though progress may not.
TEST(Easing, CurvesHitTheirKnownValues) {
  const EaseRow rows[] = {
      {Ease::Linear, 0.f, 0.f},
      {Ease::Linear, 0.25f, 0.25f},
      {Ease::Linear, 1.f, 1.f},
      {Ease::InSine, 0.f, 0.f},
      {Ease::InSine, 0.5f, 0.2928932f},
      {Ease::InSine, 1.f, 1.f},
      {Ease::OutSine, 0.f, 0.f},
      {Ease::OutSine, 0.5f, 0.7071068f},
      {Ease::OutSine, 1.f, 1.f},
      {Ease::InOutSine, 0.f, 0.f},
      {Ease::InOutSine, 0.25f, 0.1464466f},
      {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::InOutSine, 0.75f, 0.8535534f},
      {Ease::InOutSine, 1.f, 1.f},
      // back curves dip below the start / overshoot the end
      {Ease::InBack, 0.f, 0.f},
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::InBack, 1.f, 1.f},
      {Ease::OutBack, 0.f, 0.f},
      {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::OutBack, 1.f, 1.f},
      {Ease::OutElastic, 0.f, 0.f},
      {Ease::OutElastic, 0.5f, 1.015625f},
      {Ease::OutElastic, 1.f, 1.f},
      {Ease::OutQuad, 0.f, 0.f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::OutQuad, 1.f, 1.f},
  };
  for (const EaseRow& r : rows) {
    SCOPED_TRACE(::testing::Message() << "ease " << static_cast<int>(r.ease) << " at " << r.t);
    EXPECT_NEAR(eng::easeValue(r.ease, r.t), r.expected, 1e-5f);
  }
  // Progress outside 0..1 is clamped, so an overshooting caller still lands.
  EXPECT_EQ(eng::easeValue(Ease::OutBack, 1.5f), 1.f);
  EXPECT_EQ(eng::easeValue(Ease::InBack, -0.5f), 0.f);
}

TEST_F(Tweens, DefaultCurveIsOutQuadAndATweenStartsInTheFrameAfterItsCreation) {
  tr().localPosition = {0.f, 0.f, 0.f};
  tw().moveLocalAxis(tr(), Axis::X, 8.f, 1.f);
  EXPECT_EQ(tr().localPosition.x, 0.f);
  t.step(25);                                    // 0.5 s
  // OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75, and 0.75 of 8 is 6.
  EXPECT_NEAR(tr().localPosition.x, 6.f, kTol);  // 0.75 of the way
  t.step(25);
  EXPECT_EQ(tr().localPosition.x, 8.f);
  EXPECT_EQ(tw().activeCount(), 0u);
}

// ---- loops ----------------------------------------------------------------------
struct LoopRow {
  const char* name;
  int loops;
  LoopType type;
  std::vector<std::pair<int, float>> samples;  // frame -> x (0.02 s frames, 0.2 s cycles)
  int completesAtFrame;                        // 0: never
};

// At a cycle boundary the position belongs to the next cycle: restart x3 reads 0 at frame 10, not
// 1, and only the last boundary, frame 30, keeps the end value. Yoyo turns round there, so an even
// count ends at the start and an odd one at the end.
TEST_F(Tweens, LoopsRepeatOrSwingAndCompleteAfterTheirLastCycle) {
  // The endless row also samples past frame 1000: 101 cycles end at frame 1010 with x at 1, and
  // three frames into the way back x is 1 - 0.06 / 0.2 = 0.7.
  const LoopRow rows[] = {
      {"once", 1, LoopType::Restart, {{5, 0.5f}, {10, 1.f}}, 10},
      {"restart x3", 3, LoopType::Restart, {{5, 0.5f}, {10, 0.f}, {15, 0.5f}, {25, 0.5f}, {30, 1.f}}, 30},
      {"yoyo x2 ends at the start", 2, LoopType::Yoyo, {{5, 0.5f}, {10, 1.f}, {15, 0.5f}, {20, 0.f}}, 20},
      {"yoyo x3 ends at the end", 3, LoopType::Yoyo, {{15, 0.5f}, {20, 0.f}, {25, 0.5f}, {30, 1.f}}, 30},
      {"endless yoyo",
       -1,
       LoopType::Yoyo,
       {{5, 0.5f}, {10, 1.f}, {15, 0.5f}, {20, 0.f}, {1000, 0.f}, {1005, 0.5f}, {1010, 1.f}, {1013, 0.7f}},
       0},
  };
  for (const LoopRow& r : rows) {
    SCOPED_TRACE(r.name);
    tw().stopAll();
    tr().localPosition = glm::vec3(0.f);
    int completedAt = 0;
    int frame = 0;
    TweenId id = tw().moveLocalAxis(tr(), Axis::X, 1.f, 0.2f).ease(Ease::Linear).loops(r.loops, r.type).onComplete([&] {
      completedAt = frame;
    });
    for (const auto& [at, x] : r.samples) {
      while (frame < at) {
        // Counted before the step, so that onComplete, which runs inside the step, records the
        // frame being played.
        ++frame;
        t.step(1);
      }
      EXPECT_NEAR(tr().localPosition.x, x, kTol) << "frame " << at;
    }
    t.step(100);
    EXPECT_EQ(completedAt, r.completesAtFrame);
    EXPECT_EQ(tw().isActive(id), r.completesAtFrame == 0);
  }
}

// ---- delay, start values and callbacks -------------------------------------------
TEST_F(Tweens, CallbacksRunStartThenEveryUpdateThenCompleteAndStartReadsTheValueAfterTheDelay) {
  std::vector<std::string> calls;
  // The callbacks read this counter by reference, so it has to match the frame being stepped. The
  // first loop leaves it at 4 and the second goes on from there.
  int frame = 0;
  tr().localPosition = {0.f, 0.f, 0.f};
  // The 0.1 s delay takes five frames. Frame 5 runs start and an update at progress 0, and frame
  // 10 runs the last update and then complete.
  tw().moveLocal(tr(), {10.f, 0.f, 0.f}, 0.1f)
      .ease(Ease::Linear)
      .delay(0.1f)
      .onStart([&] { calls.push_back("start " + std::to_string(frame)); })
      .onUpdate([&] { calls.push_back("update " + std::to_string(frame)); })
      .onComplete([&] {
        calls.push_back("complete " + std::to_string(frame) +
                        " x=" + std::to_string(static_cast<int>(tr().localPosition.x)));
      });
  for (frame = 1; frame <= 3; ++frame) t.step(1);
  tr().localPosition.x = 4.f;  // moved during the delay: the tween starts from here
  for (; frame <= 12; ++frame) {
    t.step(1);
    if (frame == 7) {
      // Frame 7 is 0.04 s into 0.1 s, so 0.4 of the way from 4 to 10: 6.4.
      EXPECT_NEAR(tr().localPosition.x, 4.f + 6.f * 0.4f, kTol);
    }
  }
  EXPECT_THAT(calls, ::testing::ElementsAre("start 5", "update 5", "update 6", "update 7", "update 8", "update 9",
                                            "update 10", "complete 10 x=10"));
}

TEST_F(Tweens, FromPutsTheTargetAtTheStartValueAtOnceEvenBehindADelay) {
  tr().localScale = glm::vec3(1.f);
  // Without from, the start value would be read after the delay; with it the target jumps to 0
  // now, so nothing shows at full scale for the half second of waiting.
  tw().scale(tr(), 0.06f, 0.1f).from(0.f).delay(0.5f);
  EXPECT_EQ(tr().localScale, glm::vec3(0.f));
  t.stepSeconds(0.6);
  expectVecNear(tr().localScale, glm::vec3(0.06f));

  auto* p = obj->addComponent<TweenProbe>();
  float seen = -1.f;
  // The generic form takes a target, a getter, a setter, the end value and the duration. The
  // setter also stores into seen, which shows that values really pass through it.
  tw().to(
          *p, [p] { return p->amount; }, [p, &seen](float v) { p->amount = seen = v; }, 1.f, 0.2f)
      .from(0.33f)
      .ease(Ease::InOutSine);
  EXPECT_FLOAT_EQ(p->amount, 0.33f);
  t.step(5);
  EXPECT_NEAR(seen, 0.33f + 0.67f * 0.5f, kTol);  // in-out-sine is half way at half time
  t.step(5);
  EXPECT_EQ(p->amount, 1.f);
}

// ---- time scale -------------------------------------------------------------------
struct ScaleRow {
  float timeScale;
  bool unscaled;
  float progressAfterHalfSecond;
};

TEST_F(Tweens, ScaledTweensFollowTheTimeScaleAndUnscaledOnesIgnoreIt) {
  const ScaleRow rows[] = {
      {1.f, false, 0.5f}, {0.5f, false, 0.25f}, {0.f, false, 0.f}, {0.f, true, 0.5f}, {0.5f, true, 0.5f},
  };
  for (const ScaleRow& r : rows) {
    SCOPED_TRACE(::testing::Message() << "scale " << r.timeScale << (r.unscaled ? " unscaled" : " scaled"));
    tr().localPosition = glm::vec3(0.f);
    eng::Time::setTimeScale(r.timeScale);
    tw().moveLocalAxis(tr(), Axis::Y, 1.f, 1.f).ease(Ease::Linear).unscaled(r.unscaled);
    // These are 25 frames of unscaled time. At scale 0.5 a scaled tween sees 0.25 s of its 1 s and
    // reaches 0.25; an unscaled one sees the full 0.5 s.
    t.stepSeconds(0.5);
    EXPECT_NEAR(tr().localPosition.y, r.progressAfterHalfSecond, kTol);
    // Half done at best, so it must be stopped before the next row starts its own tween on Y.
    tw().stopAll();
  }
  // Delays run on the tween's own time too.
  eng::Time::setTimeScale(0.f);
  bool done = false;
  // With the scale at 0 only an unscaled delay can run out. 0.2 s plus 0.4 s is 30 frames: the 29
  // in 0.58 s leave it unfinished and one more ends it.
  tw().moveLocalAxis(tr(), Axis::Z, 1.f, 0.4f).delay(0.2f).unscaled().onComplete([&] { done = true; });
  t.stepSeconds(0.58);
  EXPECT_FALSE(done);
  t.step(1);
  EXPECT_TRUE(done);
  EXPECT_EQ(tr().localPosition.z, 1.f);
}

// ---- names and stopping ------------------------------------------------------------
TEST_F(Tweens, StoppingByNameByIdAndByTargetEndsOnlyThoseTweensWithoutCompleting) {
  eng::GameObject* other = t.world().createObject("Other");
  auto* probe = obj->addComponent<TweenProbe>();
  std::vector<std::string> completed;
  // Adds a completion callback that logs label and turns the builder into an id that can be kept.
  // label is copied, while completed is captured by reference and must outlive the tweens.
  auto mk = [&](Tween tw, const char* label) {
    return TweenId(tw.onComplete([&completed, label] { completed.push_back(label); }));
  };
  const TweenId net1a = mk(tw().moveLocalAxis(tr(), Axis::X, 1.f, 0.4f).id("fishnet1"), "net1a");
  const TweenId net1b = mk(tw().scale(other->transform(), 2.f, 0.4f).id("fishnet1"), "net1b");
  const TweenId net2 = mk(tw().moveLocalAxis(other->transform(), Axis::Y, 1.f, 0.4f).id("fishnet2"), "net2");
  const TweenId value =
      mk(tw().to(
             *probe, [probe] { return probe->amount; }, [probe](float v) { probe->amount = v; }, 1.f, 0.4f),
         "value");
  const TweenId rot = mk(tw().rotateLocal(tr(), {0.f, 90.f, 0.f}, 0.4f), "rot");
  t.step(5);
  const float frozenX = tr().localPosition.x;

  tw().stop("fishnet1");
  EXPECT_FALSE(tw().isActive(net1a));
  EXPECT_FALSE(tw().isActive(net1b));
  EXPECT_FALSE(tw().isActive("fishnet1"));
  EXPECT_TRUE(tw().isActive("fishnet2"));

  // The Transform's tweens go; the component's tween on the same object stays.
  tw().stopAll(obj->transform());
  EXPECT_FALSE(tw().isActive(rot));
  EXPECT_TRUE(tw().isActive(value));
  tw().stopAll(*probe);
  EXPECT_FALSE(tw().isActive(value));

  t.step(30);
  EXPECT_EQ(tr().localPosition.x, frozenX);  // stopped where it was
  // 35 frames cover the 20 that a 0.4 s tween needs, so a stopped tween that was still running
  // would have logged its label.
  EXPECT_THAT(completed, ::testing::ElementsAre("net2"));
  EXPECT_FALSE(tw().isActive(net2));

  // Stopping the whole object takes its component tweens with it.
  tw().to(
      *probe, [probe] { return probe->amount; }, [probe](float v) { probe->amount = v; }, 5.f, 1.f);
  tw().scale(tr(), 3.f, 1.f);
  EXPECT_EQ(tw().activeCount(), 2u);
  tw().stopAll(*obj);
  EXPECT_EQ(tw().activeCount(), 0u);
}

TEST_F(Tweens, AStaleIdNeverReachesTheTweenThatReusedItsSlot) {
  const TweenId old = tw().scale(tr(), 2.f, 1.f);
  tw().stop(old);
  t.step(1);  // the slot is free again
  const TweenId fresh = tw().scale(tr(), 3.f, 0.2f);
  // The test means something only if the slot really was reused. The index is then the same, so
  // the ids must differ in something else for the old one to be told apart.
  EXPECT_EQ(fresh.index, old.index);
  tw().stop(old);
  Tween(tw().scale(obj->transform(), 1.f, 1.f)).stop();  // a builder stops only its own tween
  EXPECT_TRUE(tw().isActive(fresh));
  t.step(10);
  EXPECT_EQ(tr().localScale, glm::vec3(3.f));
}

// ---- targets ------------------------------------------------------------------------
struct DestroyRow {
  const char* name;
  std::function<void(eng::World&, eng::GameObject& parent, eng::GameObject& child, eng::Component& probe)> destroy;
  bool componentTarget;
};

TEST_F(Tweens, DestroyingTheTargetEndsItsTweensWithoutCompletingAndSwitchingOffDoesNot) {
  const DestroyRow rows[] = {
      {"deferred destroy", [](eng::World& w, eng::GameObject&, eng::GameObject& c, eng::Component&) { w.destroy(&c); },
       false},
      {"immediate destroy",
       [](eng::World& w, eng::GameObject&, eng::GameObject& c, eng::Component&) { w.destroyImmediate(&c); }, false},
      {"parent destroyed", [](eng::World& w, eng::GameObject& p, eng::GameObject&, eng::Component&) { w.destroy(&p); },
       false},
      {"component destroyed",
       [](eng::World& w, eng::GameObject&, eng::GameObject&, eng::Component& c) { w.destroy(&c); }, true},
  };
  for (const DestroyRow& r : rows) {
    SCOPED_TRACE(r.name);
    eng::GameObject* parent = t.world().createObject("Parent");
    // Turns false once the parent is gone, which tells the cleanup below whether this row already
    // destroyed it. The raw pointer could not show that.
    const eng::ObjRef parentRef(parent);
    eng::GameObject* child = t.world().createObject("Child", parent);
    auto* probe = child->addComponent<TweenProbe>();
    int updates = 0;
    bool completed = false;
    Tween tween = r.componentTarget ? tw().to(
                                          *probe, [probe] { return probe->amount; },
                                          [probe](float v) { probe->amount = v; }, 1.f, 0.5f)
                                    : tw().moveLocalAxis(child->transform(), Axis::X, 1.f, 0.5f);
    tween.onUpdate([&] { ++updates; }).onComplete([&] { completed = true; });
    const TweenId id = tween;
    t.step(5);
    r.destroy(t.world(), *parent, *child, *probe);
    // A deferred destroy takes effect within this step, so the count is sampled after it.
    t.step(1);
    const int updatesAfterDestroy = updates;
    EXPECT_FALSE(tw().isActive(id));
    // 30 frames are 0.6 s, longer than the tween's 0.5 s, so one that had survived would have
    // completed by now.
    t.step(30);
    EXPECT_EQ(updates, updatesAfterDestroy);
    EXPECT_FALSE(completed);
    if (parentRef) t.world().destroyImmediate(parentRef.get());
  }

  // Switched off: keeps running to its end.
  eng::GameObject* off = t.world().createObject("Off");
  bool completed = false;
  tw().scale(off->transform(), 0.f, 0.2f).onComplete([&] { completed = true; });
  off->setActive(false);
  t.step(10);
  EXPECT_TRUE(completed);
  EXPECT_EQ(off->transform().localScale, glm::vec3(0.f));
}

// ---- routines ------------------------------------------------------------------------
TEST_F(Tweens, ARoutineAwaitingATweenResumesInTheFrameAfterItEnds) {
  auto* owner = obj->addComponent<TweenProbe>();
  struct Seen {
    double created = -1, resumed = -1;
    float xAtResume = -1;
    bool stoppedResumed = false, neverWaited = false;
  } seen;
  // The transform and the result struct come in as parameters because a coroutine frame keeps its
  // parameters, not the lambda's captures. Both are references, so what they name must outlive the
  // routine; seen lives to the end of the test.
  auto routine = [](eng::Transform& tr, Seen& s) -> eng::Routine {
    auto& tw = eng::World::get().tweens();
    s.created = eng::Time::time();
    co_await eng::WaitTween{tw.moveLocalAxis(tr, Axis::X, 2.f, 0.1f)};
    s.resumed = eng::Time::time();
    s.xAtResume = tr.localPosition.x;
    // A stopped tween releases its waiter too.
    const TweenId id = tw.scale(tr, 5.f, 10.f).id("long");
    tw.stop("long");
    // The tween is already stopped when the routine waits on its id. This wait and the one on an
    // empty id below pass within the same step, as the checks after it show.
    co_await eng::WaitTween{id};
    s.stoppedResumed = true;
    co_await eng::WaitTween{TweenId{}};
    s.neverWaited = true;
  };
  t.step(1);
  owner->startRoutine(routine(tr(), seen));
  t.step(5);
  EXPECT_LT(seen.resumed, 0);  // ended in this frame's tween phase, after the routines ran
  t.step(1);
  // The tween ends in the fifth frame after its creation and the routine resumes in the sixth: 6 *
  // 0.02 = 0.12 s.
  EXPECT_NEAR(seen.resumed - seen.created, 0.12, 1e-6);
  EXPECT_EQ(seen.xAtResume, 2.f);
  EXPECT_TRUE(seen.stoppedResumed);
  EXPECT_TRUE(seen.neverWaited);

  // A waiter on a tween whose target dies resumes as well.
  eng::GameObject* victim = t.world().createObject("Victim");
  bool resumed = false;
  auto waitOn = [](TweenId id, bool& flag) -> eng::Routine {
    co_await eng::WaitTween{id};
    flag = true;
  };
  owner->startRoutine(waitOn(tw().scale(victim->transform(), 2.f, 5.f), resumed));
  t.step(3);
  t.world().destroy(victim);
  // This step carries out the destroy and ends the tween; the waiter wakes in the next one.
  t.step(1);
  EXPECT_FALSE(resumed);
  t.step(1);
  EXPECT_TRUE(resumed);
}

// ---- transform kinds -----------------------------------------------------------------
TEST_F(Tweens, PositionTweensCoverWorldLocalOneAxisAndRelative) {
  eng::GameObject* parent = t.world().createObject("Parent");
  // A parent that is moved, scaled by 2 and turned by 90 degrees makes world and local coordinates
  // differ, so mixing them up fails the checks.
  parent->transform().localPosition = {10.f, 0.f, 0.f};
  parent->transform().localScale = glm::vec3(2.f);
  parent->transform().setLocalEulerAngles({0.f, 90.f, 0.f});
  obj->setParent(parent, false);
  tr().localPosition = {1.f, 3.f, 0.f};

  tw().move(tr(), {5.f, 6.f, 7.f}, 0.2f);
  t.step(10);
  expectVecNear(tr().position(), {5.f, 6.f, 7.f});

  // World Y only: world X and Z stay where they are.
  tw().moveAxis(tr(), Axis::Y, -4.f, 0.2f).ease(Ease::InSine);
  t.step(10);
  expectVecNear(tr().position(), {5.f, -4.f, 7.f});

  // Two single-axis tweens on one object do not undo each other.
  tr().localPosition = {1.f, 3.f, 0.f};
  // Relative, so Y goes from 3 to 3 + 1 = 4 and is at 3.5 half way. X runs beside it and is
  // finished after five frames; each tween may write only its own axis.
  tw().moveLocalAxis(tr(), Axis::Y, 1.f, 0.2f).relative().ease(Ease::InOutSine);
  tw().moveLocalAxis(tr(), Axis::X, -1.f, 0.1f).ease(Ease::Linear);
  t.step(5);
  EXPECT_NEAR(tr().localPosition.x, -1.f, kTol);
  EXPECT_NEAR(tr().localPosition.y, 3.5f, kTol);
  t.step(5);
  expectVecNear(tr().localPosition, {-1.f, 4.f, 0.f});

  // Relative moves are offsets from where the tween starts.
  tw().moveLocal(tr(), {0.f, 1.5f, 0.f}, 0.2f).relative().ease(Ease::Linear);
  t.step(10);
  expectVecNear(tr().localPosition, {-1.f, 5.5f, 0.f});
}

struct RotRow {
  const char* name;
  glm::vec3 startEuler;
  glm::vec3 endEuler;
  RotateMode mode;
  bool relative;
  glm::vec3 midEuler;  // linear, half way
  glm::vec3 finalEuler;
};

// 510 is 360 + 150: Shortest turns 150 and passes 75 half way, Beyond360 turns all 510 and passes
// 255, and both end at 150. From 350 to 10 Shortest turns 20 degrees through 0. A relative 360 is
// kept as a full turn, so from 30 it passes 210.
TEST_F(Tweens, RotationsTurnTheShortWayOrBeyond360AndLandOnTheirTarget) {
  const RotRow rows[] = {
      {"shortest to 510 turns 150", {0, 0, 0}, {0, 510, 0}, RotateMode::Shortest, false, {0, 75, 0}, {0, 150, 0}},
      {"beyond 360 to 510", {0, 0, 0}, {0, 510, 0}, RotateMode::Beyond360, false, {0, 255, 0}, {0, 150, 0}},
      {"shortest across zero", {0, 350, 0}, {0, 10, 0}, RotateMode::Shortest, false, {0, 0, 0}, {0, 10, 0}},
      {"relative full turn", {0, 30, 0}, {0, 360, 0}, RotateMode::Shortest, true, {0, 210, 0}, {0, 30, 0}},
      {"lid", {0, 0, 0}, {-130, 0, 0}, RotateMode::Shortest, false, {-65, 0, 0}, {-130, 0, 0}},
  };
  for (const RotRow& r : rows) {
    SCOPED_TRACE(r.name);
    tr().setLocalEulerAngles(r.startEuler);
    tw().rotateLocal(tr(), r.endEuler, 0.2f, r.mode).relative(r.relative).ease(Ease::Linear);
    t.step(5);
    expectSameRotation(tr().localRotation, eng::quatFromEuler(r.midEuler));
    t.step(5);
    expectSameRotation(tr().localRotation, eng::quatFromEuler(r.finalEuler));
  }

  // World rotation under a turned parent, and look-at.
  eng::GameObject* parent = t.world().createObject("Parent");
  parent->transform().setLocalEulerAngles({0.f, 90.f, 0.f});
  obj->setParent(parent, false);
  tw().rotate(tr(), {0.f, 0.f, 45.f}, 0.2f).ease(Ease::OutBack);
  t.step(10);
  expectSameRotation(tr().rotation(), eng::quatFromEuler({0.f, 0.f, 45.f}));

  tr().setPosition({1.f, 0.f, 1.f});
  tw().lookAt(tr(), {1.f, 0.f, 11.f}, 0.1f);
  t.step(5);
  expectVecNear(tr().forward(), {0.f, 0.f, 1.f});
}

// ---- punch and shake -------------------------------------------------------------------
enum class Channel { Position, Rotation, Scale };

// strength is the limit for each axis, with 0 for an axis that must not move; make starts the
// tween.
struct ShakeRow {
  const char* name;
  Channel channel;
  glm::vec3 strength;
  std::function<Tween(TweenManager&, eng::Transform&)> make;
  bool oneSided = false;  // a punch without elasticity never swings past the start
};

// Maps angles above 180 to negative ones, so a swing of -5 degrees reads as -5 and not 355, and
// can be compared with a strength.
glm::vec3 signedEuler(const glm::quat& q) {
  glm::vec3 e = eng::eulerFromQuat(q);
  for (int i = 0; i < 3; ++i)
    if (e[i] > 180.f) e[i] -= 360.f;
  return e;
}

TEST_F(Tweens, PunchesAndShakesStayWithinTheirStrengthAndEndExactlyWhereTheyStarted) {
  const ShakeRow rows[] = {
      {"punch position",
       Channel::Position,
       {0.f, 2.f, 0.f},
       [](TweenManager& tw, eng::Transform& t) {
         return tw.punchPosition(t, {0.f, 2.f, 0.f}, 0.5f, {.vibrato = 6});
       }},
      {"punch position without elasticity",
       Channel::Position,
       {1.f, 0.f, 0.f},
       [](TweenManager& tw, eng::Transform& t) {
         return tw.punchPosition(t, {1.f, 0.f, 0.f}, 0.5f, {.vibrato = 10, .elasticity = 0.f});
       },
       true},
      {"punch rotation (camera hit)",
       Channel::Rotation,
       {0.f, 0.f, 5.f},
       [](TweenManager& tw, eng::Transform& t) {
         return tw.punchRotation(t, {0.f, 0.f, 5.f}, 1.5f, {.vibrato = 5, .elasticity = 1.f});
       }},
      {"punch scale",
       Channel::Scale,
       {0.3f, 0.3f, 0.3f},
       [](TweenManager& tw, eng::Transform& t) { return tw.punchScale(t, glm::vec3(0.3f), 0.4f); }},
      {"shake rotation (tree)", Channel::Rotation, glm::vec3(10.f),
       [](TweenManager& tw, eng::Transform& t) {
         return tw.shakeRotation(t, 0.5f, 10.f, {.vibrato = 10, .randomness = 90.f, .fadeOut = true});
       }},
      {"shake rotation (rock)", Channel::Rotation, glm::vec3(2.f),
       [](TweenManager& tw, eng::Transform& t) {
         return tw.shakeRotation(t, 0.3f, 2.f, {.vibrato = 20, .randomness = 90.f, .fadeOut = true});
       }},
      {"shake position one axis",
       Channel::Position,
       {0.f, 0.f, 0.5f},
       [](TweenManager& tw, eng::Transform& t) {
         return tw.shakePosition(t, 0.6f, glm::vec3(0.f, 0.f, 0.5f), {.vibrato = 15, .fadeOut = false});
       }},
      {"shake scale", Channel::Scale, glm::vec3(0.2f),
       [](TweenManager& tw, eng::Transform& t) { return tw.shakeScale(t, 0.4f, 0.2f, {.randomness = 180.f}); }},
  };
  const glm::vec3 originPos{1.f, 2.f, 3.f}, originScale{2.f, 2.f, 2.f};
  const glm::quat originRot = eng::quatFromEuler({0.f, 30.f, 0.f});
  for (const ShakeRow& r : rows) {
    SCOPED_TRACE(r.name);
    tr().localPosition = originPos;
    tr().localRotation = originRot;
    tr().localScale = originScale;
    const TweenId id = r.make(tw(), tr());
    float peak = 0.f, lowest = 0.f;
    // Runs as long as the tween does, since the rows differ in duration. The longest, 1.5 s, takes
    // about 75 frames, so 200 only stops a tween that never ends.
    for (int frame = 1; tw().isActive(id); ++frame) {
      ASSERT_LT(frame, 200);
      t.step(1);
      glm::vec3 off;
      switch (r.channel) {
        case Channel::Position: off = tr().localPosition - originPos; break;
        case Channel::Scale: off = tr().localScale - originScale; break;
        // Undoes the starting rotation first, so the angles measure only what the tween added.
        case Channel::Rotation: off = signedEuler(glm::inverse(originRot) * tr().localRotation); break;
      }
      for (int i = 0; i < 3; ++i) {
        // Checked per axis in each frame, so an axis with strength 0 must stay still to within
        // 0.001.
        ASSERT_LE(std::abs(off[i]), std::abs(r.strength[i]) + 1e-3f) << "axis " << i << " frame " << frame;
        peak = std::max(peak, std::abs(off[i]));
        lowest = std::min(lowest, off[i]);
      }
    }
    const float maxStrength = std::max({r.strength.x, r.strength.y, r.strength.z});
    EXPECT_GT(peak, 0.3f * maxStrength);  // it did move
    if (r.oneSided) {
      EXPECT_GE(lowest, 0.f);
    }
    // Compared exactly: a small error left by each hit would add up over repeated punches. All
    // three parts are checked, so a tween may not touch a channel that is not its own.
    EXPECT_EQ(tr().localPosition, originPos);
    EXPECT_EQ(tr().localScale, originScale);
    EXPECT_EQ(tr().localRotation, originRot);
  }
}

TEST_F(Tweens, ShakesWithFadeOutSettleTowardTheEnd) {
  tr().localPosition = glm::vec3(0.f);
  const TweenId id = tw().shakePosition(tr(), 1.f, 1.f, {.vibrato = 10, .randomness = 90.f, .fadeOut = true});
  float early = 0.f, late = 0.f;
  for (int frame = 1; frame <= 50; ++frame) {
    t.step(1);
    const float m =
        std::max({std::abs(tr().localPosition.x), std::abs(tr().localPosition.y), std::abs(tr().localPosition.z)});
    // Compares the first 0.3 s with the last 0.2 s of a 1 s shake; frames between them count for
    // neither.
    if (frame <= 15) early = std::max(early, m);
    if (frame >= 40) late = std::max(late, m);
  }
  EXPECT_FALSE(tw().isActive(id));
  EXPECT_GT(early, 0.3f);
  EXPECT_LT(late, 0.25f);
}

// ---- generic values and callbacks that change the world ----------------------------------
TEST_F(Tweens, GenericTweensDriveFloatsVectorsAndSeparateComponents) {
  auto* p = obj->addComponent<TweenProbe>();
  // A widget's anchored position, sliding in with out-back.
  tw().to(
          *p, [p] { return p->anchored; }, [p](glm::vec2 v) { p->anchored = v; }, glm::vec2(0.f, -1370.f), 0.5f)
      .from(glm::vec2(0.f, 2500.f))
      .ease(Ease::OutBack);
  // A camera offset: each part tweened on its own.
  p->offset = {0.f, 20.f, 16.f};
  // X goes from 0 to 0, Y from 20 to 10 and Z from 16 to 9. i is captured by value, as the lambdas
  // run long after the loop variable is gone.
  const glm::vec3 to{0.f, 10.f, 9.f};
  for (int i = 0; i < 3; ++i)
    tw().to(
        *p, [p, i] { return p->offset[i]; }, [p, i](float v) { p->offset[i] = v; }, to[i], 0.4f);
  bool overshot = false;
  for (int f = 0; f < 25; ++f) {
    t.step(1);
    // The value travels down from 2500 to -1370, so overshooting means going below the end.
    overshot = overshot || p->anchored.y < -1370.f;
  }
  EXPECT_TRUE(overshot);
  EXPECT_EQ(p->anchored, glm::vec2(0.f, -1370.f));
  EXPECT_EQ(p->offset, to);

  // Without a target the tween runs on its own.
  float bar = 0.f;
  // nullptr ties the tween to no object, so no target's end can stop it; bar, captured by
  // reference, has to outlive it.
  tw().to(
          nullptr, [&bar] { return bar; }, [&bar](float v) { bar = v; }, 0.75f, 0.2f)
      .from(0.5f);
  t.step(10);
  EXPECT_EQ(bar, 0.75f);
}

TEST_F(Tweens, CallbacksMayStartStopAndDestroyWhileTweensAdvance) {
  // Completion chains the next tween on the same target and switches it off.
  int stage = 0;
  // Starts a tween from inside another's completion, on an object it has just switched off. stage
  // reaches 1 after five frames and 2 after five more, so being inactive must not hold the second
  // one back.
  tw().scale(tr(), 0.f, 0.1f).onComplete([&] {
    stage = 1;
    obj->setActive(false);
    tw().moveLocalAxis(tr(), Axis::Y, 2.f, 0.1f).onComplete([&] { stage = 2; });
  });
  t.step(5);
  EXPECT_EQ(stage, 1);
  t.step(5);
  EXPECT_EQ(stage, 2);
  EXPECT_EQ(tr().localPosition.y, 2.f);

  // An update that starts hundreds of tweens (new storage) and stops itself.
  std::vector<eng::GameObject*> many;
  for (int i = 0; i < 300; ++i) many.push_back(t.world().createObject("M" + std::to_string(i)));
  int completedMany = 0;
  // Declared before the tween is made, so that the callback can capture it by reference and read
  // the id assigned below.
  TweenId spawner;
  spawner = tw().to(
                    nullptr, [] { return 0.f; }, [](float) {}, 1.f, 1.f)
                .onUpdate([&] {
                  // Runs once, as the spawner stops itself in the same update. A second batch
                  // would push the count beyond 300.
                  for (auto* m : many) tw().scale(m->transform(), 3.f, 0.1f).onComplete([&] { ++completedMany; });
                  tw().stop(spawner);
                });
  t.step(7);
  EXPECT_EQ(completedMany, 300);
  EXPECT_EQ(many.back()->transform().localScale, glm::vec3(3.f));

  // An update that destroys its target at once: later tweens of that target stop.
  eng::GameObject* doomed = t.world().createObject("Doomed");
  bool laterCompleted = false;
  tw().moveLocalAxis(doomed->transform(), Axis::X, 1.f, 0.1f).onUpdate([&] {
    if (doomed) t.world().destroyImmediate(doomed);
    doomed = nullptr;
  });
  // Lasts a single frame, so it would complete in the very first step if the update before it did
  // not destroy the shared target.
  tw().scale(doomed->transform(), 2.f, 0.02f).onComplete([&] { laterCompleted = true; });
  t.step(3);
  EXPECT_FALSE(laterCompleted);
  EXPECT_EQ(tw().activeCount(), 0u);
}

}  // namespace
