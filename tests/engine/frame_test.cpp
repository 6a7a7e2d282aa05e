// The frame: physics steps, time scale, routines of every wait kind, delayed
// calls.
#include <array>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/scheduler.h"
#include "engine/time.h"
#include "engine/world.h"
#include "recorder.h"
#include "testing/harness.h"

using enginetest::journal;
using enginetest::Recorder;
using ::testing::ElementsAre;

namespace {

// One row of the frame time table: so many frames of this length, in seconds, must run this many
// physics steps of 0.02 s. Twenty frames of 0.05 s make one second, hence 50 steps.
struct StepCase {
  double frameTime;
  int frames;
  int expectedSteps;
};

class PhysicsSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(PhysicsSteps, FixedStepsFollowAccumulatedScaledTime) {
  const StepCase c = GetParam();
  isletest::TestWorldOptions opts;
  opts.frameTime = c.frameTime;
  isletest::TestWorld t(std::move(opts));
  eng::GameObject* o = t.world().createObject("A");
  o->addComponent<Recorder>();
  // A frame of zero length gets Start out of the way without adding time, so the counted frames
  // begin with nothing accumulated.
  t.step(1, 0.0);  // Start
  journal().clear();
  t.step(c.frames);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "A.FixedUpdate"), c.expectedSteps);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, PhysicsSteps,
                         ::testing::Values(StepCase{0.02, 50, 50}, StepCase{1.0 / 55, 55, 50}, StepCase{0.01, 100, 50},
                                           StepCase{0.05, 20, 50}, StepCase{1.0 / 30, 30, 50},
                                           // frames longer than the 1/3 s cap lose time, as the engine intends
                                           StepCase{1.0, 2, 33}));

class Routines : public ::testing::Test {
 protected:
  // The first frame uses up Awake, OnEnable and Start, so after the second clear the journal holds
  // only what a test causes.
  void SetUp() override {
    journal().clear();
    o = t.world().createObject("A");
    r = o->addComponent<Recorder>();
    t.step(1);
    journal().clear();
  }
  isletest::TestWorld t;
  eng::GameObject* o = nullptr;
  Recorder* r = nullptr;
};

// The routine keeps a reference to the vector, which must outlive it. The time noted is scaled
// game time.
eng::Routine waitThen(float s, std::vector<double>& at) {
  co_await eng::WaitSeconds{s};
  at.push_back(eng::Time::time());
}

TEST_F(Routines, ScaledWaitResumesInTheFirstFrameAtOrAfterItsTime) {
  std::vector<double> at;
  const double start = eng::Time::time();
  r->startRoutine(waitThen(0.1f, at));
  // Four frames reach 0.08 s, and the fifth reaches 0.1 s and resumes the wait.
  t.step(4);
  EXPECT_TRUE(at.empty());
  t.step(1);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_NEAR(at[0] - start, 0.1, 1e-6);
}

TEST_F(Routines, TimeScaleZeroFreezesStepsAndScaledWaitsButNotRealtime) {
  std::vector<double> scaled;
  bool real = false;
  r->startRoutine(waitThen(0.1f, scaled));
  // The flag is passed as a parameter rather than captured: a coroutine's parameters live in its
  // own frame, while captures stay in the lambda object.
  auto realWait = [](bool& done) -> eng::Routine {
    co_await eng::WaitRealtime{0.1f};
    done = true;
  };
  r->startRoutine(realWait(real));
  eng::Time::setTimeScale(0.f);
  // Ten frames are 0.2 s of real time, twice the realtime wait, yet no scaled time passes and
  // Update still runs in each frame.
  t.step(10);
  EXPECT_TRUE(scaled.empty());
  EXPECT_TRUE(real);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "A.FixedUpdate"), 0);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "A.Update"), 10);
  eng::Time::setTimeScale(1.f);
  // The frozen wait has its full 0.1 s left, which takes five more frames.
  t.step(5);
  EXPECT_EQ(scaled.size(), 1u);
}

TEST_F(Routines, WaitKindsResumeInTheirFramePhase) {
  auto probe = [](Recorder& rec) -> eng::Routine {
    rec.note("start");
    co_await eng::NextPhysicsStep{};
    rec.note("physics");
    co_await eng::NextFrame{};
    rec.note("frame");
    co_await eng::EndOfFrame{};
    rec.note("endOfFrame");
    int n = 0;
    co_await eng::WaitUntil{[&n] { return ++n == 3; }};
    rec.note("until");
  };
  // The routine runs up to its first wait inside this call, so its start note comes before the
  // frame's FixedUpdate.
  r->startRoutine(probe(*r));
  t.step(1);
  // One frame is enough for three waits, because each resumes after its own hook and the next
  // wait's phase is still to come in the same frame.
  EXPECT_THAT(journal(), ElementsAre("A.start", "A.FixedUpdate", "A.physics", "A.Update", "A.frame", "A.LateUpdate",
                                     "A.endOfFrame"));
  journal().clear();
  t.step(3);
  // The condition is polled earlier in the frame than LateUpdate, so its note cannot be the last
  // entry.
  EXPECT_EQ(journal().back(), "A.LateUpdate");
  EXPECT_NE(std::find(journal().begin(), journal().end(), "A.until"), journal().end());
}

// A condition whose captures are too large for std::function's inline
// buffer lives on the heap; awaiting it as a braced temporary must free it
// once, whether it holds at once or only later. Captures that own memory go
// through a named lambda.
TEST_F(Routines, WaitUntilWithLargeCapturesFreesItsConditionOnce) {
  auto probe = [](Recorder& rec, bool atOnce) -> eng::Routine {
    const std::array<double, 8> big{1, 2, 3, 4, 5, 6, 7, 8};
    int polls = 0;
    // The eight doubles alone take 64 bytes. With atOnce the counter is not touched; otherwise the
    // second poll ends the wait, as big[1] is 2.
    co_await eng::WaitUntil{[big, &polls, atOnce] { return atOnce || ++polls == int(big[1]); }};
    const std::string owned(64, atOnce ? 'a' : 'l');
    // The string is long enough to need heap memory of its own. The counter carries on: the later
    // routine arrives with 2 and passes on its first poll here, while the other starts from 0 and
    // needs three.
    auto named = [owned, &polls] { return !owned.empty() && ++polls > 2; };
    co_await eng::WaitUntil{named};
    rec.note(atOnce ? "until at once" : "until later");
  };
  r->startRoutine(probe(*r, true));
  r->startRoutine(probe(*r, false));
  t.step(6);
  EXPECT_NE(std::find(journal().begin(), journal().end(), "A.until at once"), journal().end());
  EXPECT_NE(std::find(journal().begin(), journal().end(), "A.until later"), journal().end());
}

TEST_F(Routines, NestedRoutinesAndStopping) {
  std::vector<std::string> seen;
  auto child = [](std::vector<std::string>& s) -> eng::Routine {
    s.push_back("child-begin");
    co_await eng::NextFrame{};
    s.push_back("child-end");
  };
  auto parent = [&child](std::vector<std::string>& s) -> eng::Routine {
    s.push_back("parent-begin");
    // The parent sleeps until the child has finished, then goes on in the same frame. Both run to
    // their first wait within startRoutine.
    co_await child(s);
    s.push_back("parent-after-child");
    co_await eng::WaitSeconds{10.f};
    s.push_back("never");
  };
  eng::RoutineHandle h = r->startRoutine(parent(seen));
  EXPECT_THAT(seen, ElementsAre("parent-begin", "child-begin"));
  t.step(1);
  EXPECT_THAT(seen, ElementsAre("parent-begin", "child-begin", "child-end", "parent-after-child"));
  EXPECT_TRUE(h.running());
  r->stopRoutine(h);
  EXPECT_FALSE(h.running());
  EXPECT_EQ(t.world().scheduler().runningCount(), 0u);
  // Longer than the 10 s wait, so a routine that had survived the stop would have added its last
  // entry by now.
  t.stepSeconds(11);
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(Routines, RoutinesDieWithTheirOwner) {
  int ticks = 0;
  auto loop = [](int& n) -> eng::Routine {
    for (;;) {
      co_await eng::WaitSeconds{0.02f};
      ++n;
    }
  };
  r->startRoutine(loop(ticks));
  r->startRoutine(loop(ticks));
  t.step(2);
  // A wait of 0.02 s lasts one frame, so two routines over two frames make four.
  EXPECT_EQ(ticks, 4);
  t.world().destroy(o);
  // Destruction waits for the end of the frame: the first of these three adds two more ticks, the
  // others none.
  t.step(3);
  EXPECT_EQ(ticks, 6);  // the destroying frame still ran them
  EXPECT_EQ(t.world().scheduler().runningCount(), 0u);
}

TEST_F(Routines, DelayedAndRepeatingCalls) {
  r->invoke("Bump", 0.1f);
  r->invokeRepeating("Add", 0.f, 0.2f);  // Add takes an int: called by name it gets none and is refused
  EXPECT_TRUE(r->isInvoking("Bump"));
  t.stepSeconds(0.1);
  EXPECT_EQ(r->value, 1);
  EXPECT_FALSE(r->isInvoking("Bump"));
  r->cancelInvoke("Add");
  EXPECT_FALSE(r->isInvoking("Add"));
  r->value = 0;
  // The first call comes after 0.1 s and the rest every 0.1 s, so the half second holds five, the
  // one at 0.5 included.
  r->invokeRepeating("Bump", 0.1f, 0.1f);
  t.stepSeconds(0.5);
  EXPECT_EQ(r->value, 5);
  // Without a name, the call cancels whatever this component still has pending.
  r->cancelInvoke();
  t.stepSeconds(0.5);
  EXPECT_EQ(r->value, 5);
}

}  // namespace
