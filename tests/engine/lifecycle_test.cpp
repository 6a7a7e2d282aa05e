// Object lifecycle: creation, activation, destruction, instantiation, finding
// and scene replacement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/resources.h"
#include "engine/world.h"
#include "recorder.h"
#include "testing/harness.h"

using enginetest::journal;
using enginetest::Quiet;
using enginetest::Recorder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each test drives one world and compares the hooks that its Recorder components write to the
// journal. The journal is shared by all tests, so it is emptied before each one.
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { journal().clear(); }
  // Hands over the entries and empties the journal, so each check sees only the hooks run since
  // the last take. Calling it without using the result discards what a setup step caused.
  std::vector<std::string> take() {
    auto j = journal();
    journal().clear();
    return j;
  }
  isletest::TestWorld t;
};

TEST_F(Lifecycle, HooksRunInEngineOrder) {
  t.load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}]})");
  // Awake and OnEnable run during the load itself. Start waits for the first frame and comes
  // before its physics step.
  EXPECT_THAT(take(), ElementsAre("A.Awake", "A.OnEnable"));
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"));
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("A.FixedUpdate", "A.Update", "A.LateUpdate"));
}

TEST_F(Lifecycle, ObjectLoadedInactiveIsCreatedOnlyWhenSwitchedOn) {
  t.load(R"({"objects": [{"name": "P", "active": false, "children": [
              {"name": "C", "components": [{"type": "Recorder"}]}]}]})");
  t.step(3);
  EXPECT_THAT(take(), IsEmpty());
  // An ordinary find skips inactive objects, so it would not return P.
  eng::GameObject* p = t.world().findIncludingInactive("P");
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->children()[0]->activeInHierarchy());
  p->setActive(true);
  // The hooks run inside setActive, before any frame is stepped, and reach the child though only
  // its parent was switched.
  EXPECT_THAT(take(), ElementsAre("C.Awake", "C.OnEnable"));
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("C.Start", "C.FixedUpdate", "C.Update", "C.LateUpdate"));
}

TEST_F(Lifecycle, SwitchingOffDisablesAndStopsRoutinesButKeepsDelayedCalls) {
  t.load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}]})");
  t.step(1);
  auto* r = t.find("A")->getComponent<Recorder>();
  int ticks = 0;
  auto loop = [](int& n) -> eng::Routine {
    for (;;) {
      co_await eng::NextFrame{};
      ++n;
    }
  };
  eng::RoutineHandle h = r->startRoutine(loop(ticks));
  // The delay runs on through the switch-off: two frames before it and five after make 0.14 s,
  // past the 0.1 s asked for.
  r->invoke("Bump", 0.1f);
  t.step(2);
  EXPECT_EQ(ticks, 2);
  take();
  r->gameObject().setActive(false);
  EXPECT_THAT(take(), ElementsAre("A.OnDisable"));
  // A routine ends for good when its object is switched off, unlike the delayed call, which still
  // comes.
  EXPECT_FALSE(h.running());
  t.step(5);  // 0.1 s have passed: the delayed call ran on the switched-off object
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(r->value, 1);
  r->gameObject().setActive(true);
  EXPECT_THAT(take(), ElementsAre("A.OnEnable"));  // no second Awake or Start
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("A.FixedUpdate", "A.Update", "A.LateUpdate"));
}

TEST_F(Lifecycle, DisabledComponentIsAwakeButNotEnabledOrUpdated) {
  t.load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "enabled": false}]}]})");
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("A.Awake"));
  t.find("A")->getComponent<Recorder>()->setEnabled(true);
  // Start was held back while the component was disabled and now runs in the first frame in which
  // it is enabled, after OnEnable.
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("A.OnEnable", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"));
}

TEST_F(Lifecycle, DestroyIsDeferredAndHandlesReadAsNoneAfterwards) {
  t.load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}],
                          "children": [{"name": "B", "components": [{"type": "Recorder"}]}]}]})");
  t.step(1);
  eng::GameObject* a = t.find("A");
  // Handles may be kept across frames, unlike the plain pointer a, which must not be used once the
  // object is gone.
  eng::ObjRef ra = a;
  eng::Ref<Recorder> rb = a->children()[0]->getComponent<Recorder>();
  take();
  t.world().destroy(a);
  EXPECT_TRUE(ra);  // still there until the end of the frame
  t.step(1);
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rb);
  EXPECT_EQ(rb.get(), nullptr);
  // The destroying frame runs in full, and only then do the closing hooks come: OnDisable for the
  // whole branch, followed by OnDestroy for the whole branch, each with the parent first.
  EXPECT_THAT(take(), ElementsAre("A.FixedUpdate", "B.FixedUpdate", "A.Update", "B.Update", "A.LateUpdate",
                                  "B.LateUpdate", "A.OnDisable", "B.OnDisable", "A.OnDestroy", "B.OnDestroy"));
  // A new object reusing the slot does not revive the old handle.
  t.world().createObject("C");
  EXPECT_FALSE(ra);
}

TEST_F(Lifecycle, DestroyImmediateAndComponentDestroy) {
  eng::GameObject* o = t.world().createObject("A");
  auto* r = o->addComponent<Recorder>();
  auto* q = o->addComponent<Quiet>();
  eng::Ref<Recorder> rr = r;
  EXPECT_EQ(q->awakes, 1);
  take();
  // The immediate form runs the closing hooks and removes the component within the call. The
  // object and its other component stay.
  t.world().destroyImmediate(r);
  EXPECT_FALSE(rr);
  // No Start appears, as the component was gone before its first frame.
  EXPECT_THAT(take(), ElementsAre("A.OnDisable", "A.OnDestroy"));
  EXPECT_EQ(o->getComponent<Recorder>(), nullptr);
  EXPECT_EQ(o->components().size(), 1u);
  t.step(2);
  EXPECT_THAT(take(), IsEmpty());
}

TEST_F(Lifecycle, DelayedDestroyWaitsScaledSeconds) {
  eng::GameObject* o = t.world().createObject("A");
  eng::ObjRef r = o;
  t.world().destroy(o, 0.5f);
  // This is 24 frames of 0.02 s. One more reaches 0.5 s, and the object goes at the end of that
  // same frame.
  t.stepSeconds(0.48);
  EXPECT_TRUE(r);
  t.step(1);
  EXPECT_FALSE(r);
}

TEST_F(Lifecycle, InstantiateRunsAwakeAtOnceAndStartBeforeNextUpdate) {
  eng::Resources::addMemory("Test/Thing",
                            R"({"object": {"name": "Thing", "components": [{"type": "Recorder", "value": 7}],
      "children": [{"name": "Part", "components": [{"type": "Recorder", "other": "."}]}]}})");
  const eng::Template* tmpl = eng::Resources::loadTemplate("Test/Thing");
  ASSERT_NE(tmpl, nullptr);
  t.step(1);
  // The quaternion is given with w first, so this one means no rotation.
  eng::GameObject* a = t.world().instantiate(*tmpl, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0));
  ASSERT_NE(a, nullptr);
  // On creation each object finishes Awake and OnEnable before its child begins. From Start
  // onwards every phase goes through all objects before the next phase starts.
  EXPECT_THAT(take(), ElementsAre("Thing.Awake", "Thing.OnEnable", "Part.Awake", "Part.OnEnable"));
  EXPECT_EQ(a->getComponent<Recorder>()->value, 7);
  EXPECT_EQ(a->transform().position(), glm::vec3(1, 2, 3));
  // "." inside a template is the copy's own root.
  EXPECT_EQ(a->children()[0]->getComponent<Recorder>()->other.get(), a);
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("Thing.Start", "Part.Start", "Thing.FixedUpdate", "Part.FixedUpdate", "Thing.Update",
                                  "Part.Update", "Thing.LateUpdate", "Part.LateUpdate"));
  // A copy of a live object points at its own parts, not the original's.
  eng::GameObject* b = t.world().instantiate(*a);
  ASSERT_NE(b, nullptr);
  // Only a copy of a live object has the suffix. The one made from the template kept its plain
  // name, as the journal entries above show.
  EXPECT_EQ(b->name, "Thing(Clone)");
  EXPECT_EQ(b->children()[0]->getComponent<Recorder>()->other.get(), b);
}

TEST_F(Lifecycle, FindByNameTypeAndTag) {
  t.load(R"({"objects": [
      {"name": "A", "tag": "Player", "components": [{"type": "Quiet"}]},
      {"name": "B", "active": false, "components": [{"type": "Quiet"}], "children": [{"name": "Deep"}]},
      {"name": "C", "children": [{"name": "Deep", "tag": "Player", "components": [{"type": "Quiet"}]}]}]})");
  // Two objects are called Deep, but the first sits under the inactive B, so the bare name finds
  // the one under C.
  EXPECT_EQ(t.world().find("Deep"), t.world().find("/C/Deep"));
  EXPECT_EQ(t.world().find("/B/Deep"), nullptr);  // inactive
  EXPECT_NE(t.world().findIncludingInactive("B"), nullptr);
  // The two found are on A and on the Deep under C. Asking for inactive ones adds B's.
  EXPECT_EQ(t.world().findObjectsOfType<Quiet>().size(), 2u);
  EXPECT_EQ(t.world().findObjectsOfType<Quiet>(true).size(), 3u);
  EXPECT_EQ(t.world().findObjectsWithTag("Player").size(), 2u);
  EXPECT_EQ(t.find("C")->getComponentInChildren<Quiet>(), t.find("/C/Deep")->getComponent<Quiet>());
  // The search upwards begins with the object itself, so its own component is the answer.
  EXPECT_EQ(t.find("/C/Deep")->getComponentInParent<Quiet>(), t.find("/C/Deep")->getComponent<Quiet>());
}

TEST_F(Lifecycle, PersistentObjectsSurviveSceneReplacement) {
  t.load(R"({"objects": [{"name": "Sdk", "persistent": true, "components": [{"type": "Recorder"}]},
                         {"name": "Old", "components": [{"type": "Recorder"}]}]})");
  t.step(1);
  take();
  ASSERT_TRUE(t.loadScene(R"({"objects": [{"name": "New", "components": [{"type": "Recorder"}]}]})"));
  // The old scene is taken down completely before the new one wakes, all within the load and
  // without waiting for a frame. The persistent object does not even see a disable.
  EXPECT_THAT(take(), ElementsAre("Old.OnDisable", "Old.OnDestroy", "New.Awake", "New.OnEnable"));
  EXPECT_NE(t.find("Sdk"), nullptr);
  EXPECT_EQ(t.find("Old"), nullptr);
  // The level's clock starts again with the new scene, although a frame had already passed in the
  // old one.
  EXPECT_DOUBLE_EQ(eng::Time::timeSinceLevelLoad(), 0.0);
}

TEST_F(Lifecycle, ApplicationNotificationsReachLiveComponents) {
  t.load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]},
                         {"name": "B", "active": false, "components": [{"type": "Recorder"}]}]})");
  take();
  // Notifications are delivered during the call, with no frame needed. B is inactive and hears
  // none of them.
  t.world().notifyPause(true);
  t.world().notifyPause(false);
  t.world().notifyQuit();
  EXPECT_THAT(take(), ElementsAre("A.Pause", "A.Resume", "A.Quit"));
}

TEST_F(Lifecycle, ReparentKeepsOrResetsWorldPose) {
  eng::GameObject* p = t.world().createObject("P");
  p->transform().localPosition = {10, 0, 0};
  p->transform().localScale = glm::vec3(2.f);
  eng::GameObject* c = t.world().createObject("C");
  c->transform().localPosition = {1, 1, 1};
  // Keeping the world pose means rewriting the local one. Under a parent at x = 10 with scale 2, x
  // becomes (1 - 10) / 2 = -4.5, and the local scale becomes 0.5.
  c->setParent(p, true);
  EXPECT_NEAR(glm::distance(c->transform().position(), glm::vec3(1, 1, 1)), 0.f, 1e-5f);
  EXPECT_NEAR(c->transform().lossyScale().x, 1.f, 1e-5f);
  eng::GameObject* d = t.world().createObject("D");
  d->transform().localPosition = {1, 1, 1};
  // Here the local values stay and the object moves instead: 10 + 2 * 1 = 12 in x, and 2 in y and
  // z.
  d->setParent(p, false);
  EXPECT_NEAR(glm::distance(d->transform().position(), glm::vec3(12, 2, 2)), 0.f, 1e-5f);
  // Parenting under an inactive parent switches the child off in hierarchy.
  journal().clear();
  auto* r = d->addComponent<Recorder>();
  (void)r;
  p->setActive(false);
  EXPECT_FALSE(d->activeInHierarchy());
  // Awake and OnEnable ran as the component was added, OnDisable as the parent was switched off,
  // all without a frame.
  EXPECT_THAT(take(), ElementsAre("D.Awake", "D.OnEnable", "D.OnDisable"));
}

}  // namespace
