// The follow camera: smoothing, offsets, point-of-interest tours and camera
// zones, stepped at exact frame times.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/follow_camera.h"
#include "engine/world.h"
#include "player/camera_trigger.h"
#include "testing/harness.h"

namespace {

using game::FollowCamera;

// The camera, the player, three buildings each with its interaction area, a
// plain marker and a camera zone away from everything.
constexpr const char* kCameraScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, 9], "components": [
    {"type": "Camera"}, {"type": "FollowCamera", "followTransform": "/Player"}]},
  {"name": "Player", "tag": "Player", "components": [
    {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
    {"type": "SphereCollider", "radius": 0.5}]},
  {"name": "Campfire", "position": [10, 0, 0], "children": [{"name": "InteractionArea", "position": [0, 0, -3]}]},
  {"name": "Workbench", "position": [20, 0, 0], "children": [{"name": "InteractionArea", "position": [0, 0, -3]}]},
  {"name": "Sawmill", "position": [30, 0, 0], "children": [{"name": "InteractionArea", "position": [0, 0, -3]}]},
  {"name": "Marker", "position": [0, 0, 40]},
  {"name": "Zone", "position": [-40, 0, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}, {"type": "CameraTrigger"}]}]})";

// Each test calls start() before anything else: until then both `t` and `cam` are null. The frame
// time is a parameter because one test needs 1/55 s, while the others count on 0.02 s, where 1.6 s
// is 80 frames.
class Camera : public ::testing::Test {
 protected:
  // The scene is stepped once before main() is asked for the camera, so the loaded components have
  // had a frame to start. A failed ASSERT_NE leaves only this function, not the test that called
  // it.
  void start(double frameTime = 0.02) {
    isletest::TestWorldOptions options;
    options.frameTime = frameTime;
    t = std::make_unique<isletest::TestWorld>(std::move(options));
    t->load(kCameraScene);
    t->step(1);
    cam = FollowCamera::main();
    ASSERT_NE(cam, nullptr);
  }
  // The focus rule is static and outlives the world of a test. Without this reset, the rule set by
  // the three-building tour would still apply in the tests that expect tours to follow the targets
  // themselves.
  void TearDown() override { FollowCamera::setFocusRule({}); }
  std::vector<eng::ObjRef> buildings() { return {t->find("Campfire"), t->find("Workbench"), t->find("Sawmill")}; }
  eng::GameObject* following() { return cam->followTransform.get(); }

  std::unique_ptr<isletest::TestWorld> t;
  FollowCamera* cam = nullptr;
};

// The share covered is measured against the distance left at the start of that same frame, so all
// three frames must give the same ratio. With 11 units to go and speed 3, the first frame covers
// 11 x 3/55 = 0.6 and leaves 10.4.
TEST_F(Camera, EachFrameCoversFrameTimeTimesSpeedOfTheRemainingDistance) {
  start(1.0 / 55.0);
  eng::Transform& ct = cam->transform();
  // Puts the camera back at x = 0 after the frame that start() has already stepped, so the first
  // distance is exactly 11.
  ct.setPosition({0.f, 10.f, 9.f});
  t->find("Player")->transform().setPosition({11.f, 0.f, 0.f});
  for (int frame = 0; frame < 3; ++frame) {
    const float before = 11.f - ct.position().x;
    t->step(1);
    const float after = 11.f - ct.position().x;
    EXPECT_NEAR(1.f - after / before, 3.f / 55.f, 1e-4);  // about 5.5 %
  }
  EXPECT_FLOAT_EQ(ct.position().y, 10.f);
}

TEST_F(Camera, UnsetTargetFallsBackToThePlayerWithoutMovingThatFrame) {
  start();
  cam->followTransform = nullptr;
  const glm::vec3 before = cam->transform().position();
  // The player is moved away first, so that a camera which followed in the fallback frame would
  // show a changed position.
  t->find("Player")->transform().setPosition({5.f, 0.f, 0.f});
  t->step(1);
  EXPECT_EQ(following(), t->find("Player"));
  EXPECT_EQ(cam->transform().position(), before);
}

// The tour pauses 1.5 s and then stays 2 s on each building, so it switches at 1.5, 3.5, 5.5 and
// 7.5 s. The samples lie 0.1 s from the nearest switch, five frames of 0.02 s, so rounding of the
// frame times cannot change a result.
TEST_F(Camera, ThreeBuildingTourVisitsEachInteractionAreaForTwoSecondsAfterAPause) {
  start();
  // The building rule: a target with an interaction area is seen through it.
  FollowCamera::setFocusRule([](eng::GameObject& target) { return target.findChild("InteractionArea"); });
  eng::GameObject* player = t->find("Player");
  FollowCamera::ShowPOI(buildings());

  struct Moment {
    double at;  // seconds after the call
    const char* follows;
    glm::vec3 offset;
  };
  const glm::vec3 normal = FollowCamera::kNormalOffset, tour = FollowCamera::kTourOffset;
  const Moment moments[] = {
      {1.40, "/Player", normal},
      {1.60, "/Campfire/InteractionArea", tour},
      {3.40, "/Campfire/InteractionArea", tour},
      {3.60, "/Workbench/InteractionArea", tour},
      {5.60, "/Sawmill/InteractionArea", tour},
      {7.40, "/Sawmill/InteractionArea", tour},
      {7.60, "/Player", normal},  // 1.5 + 3 x 2 s
  };
  double now = 0.0;
  for (const Moment& m : moments) {
    // The times in the table count from the call, so only the difference to the previous one is
    // stepped: 1.4 s, then 0.2 s, then 1.8 s.
    t->stepSeconds(m.at - now);
    now = m.at;
    SCOPED_TRACE(m.at);
    EXPECT_EQ(following(), t->find(m.follows));
    EXPECT_EQ(cam->offset, m.offset);
  }
  // A tour replaces followTransform only; the player reference must survive it, as it is the way
  // home.
  EXPECT_EQ(cam->player.get(), player);
}

TEST_F(Camera, TourWithoutARuleFollowsTheTargetsThemselves) {
  start();
  FollowCamera::ShowPOI(buildings());
  t->stepSeconds(1.6);
  EXPECT_EQ(following(), t->find("Campfire"));
}

// The camera is put on the marker first because a camera already on the player could not show the
// difference between doing nothing and returning home.
TEST_F(Camera, EmptyListsShowPOIDoesNothingWhileShowPOIClassReturnsToThePlayer) {
  start();
  cam->ShowPOIClassSingle(t->find("Marker"));
  FollowCamera::ShowPOI({});
  EXPECT_EQ(following(), t->find("Marker"));
  cam->ShowPOIClass({});
  EXPECT_EQ(following(), t->find("Player"));
}

TEST_F(Camera, NewTourCancelsTheRunningOneAndRestoresTheOffsetAtItsOwnEnd) {
  start();
  FollowCamera::ShowPOI(buildings());
  t->stepSeconds(2.0);  // on the first building
  FollowCamera::ShowPOI({t->find("Marker")});
  // The cancelled tour leaves the tour offset; the new one waits 1.5 s.
  EXPECT_EQ(cam->offset, FollowCamera::kTourOffset);
  // This is 3.6 s after the first call, when the cancelled tour would have switched to the
  // workbench. The next check, 5.6 s after it, falls where that tour would have shown the sawmill.
  t->stepSeconds(1.6);
  EXPECT_EQ(following(), t->find("Marker"));
  t->stepSeconds(2.0);
  EXPECT_EQ(following(), t->find("Player"));
  EXPECT_EQ(cam->offset, FollowCamera::kNormalOffset);
  t->stepSeconds(4.0);  // the cancelled tour never comes back
  EXPECT_EQ(following(), t->find("Player"));
}

// The checks bracket the switches: the marker appears between 0.96 and 1.06 s, the campfire by
// 2.56 s, and the player is followed again by 4.56 s.
TEST_F(Camera, TourWithAFirstObjectShowsItThenTheTargets) {
  start();
  FollowCamera::ShowPOI(t->find("Marker"), {t->find("Campfire")});
  t->stepSeconds(0.96);
  EXPECT_EQ(following(), t->find("Player"));
  t->stepSeconds(0.1);
  EXPECT_EQ(following(), t->find("Marker"));
  EXPECT_EQ(cam->offset, FollowCamera::kTourOffset);
  t->stepSeconds(1.5);  // 2.56 s
  EXPECT_EQ(following(), t->find("Campfire"));
  t->stepSeconds(2.0);  // 4.56 s
  EXPECT_EQ(following(), t->find("Player"));
  EXPECT_EQ(cam->offset, FollowCamera::kNormalOffset);

  // Without targets: first object, then straight home.
  FollowCamera::ShowPOI(t->find("Marker"), {});
  t->stepSeconds(2.6);
  EXPECT_EQ(following(), t->find("Player"));
  EXPECT_EQ(cam->offset, FollowCamera::kNormalOffset);
}

TEST_F(Camera, LeavingACameraZoneDuringATourReturnsHomeAtOnceAndTheTourMovesOn) {
  start();
  eng::GameObject* player = t->find("Player");
  // The player's body lands in the middle of the zone's trigger box, and a single step is enough
  // for the zone to take the camera.
  player->transform().setPosition({-40.f, 0.f, 0.f});
  t->step(1);
  EXPECT_EQ(following(), t->find("Zone"));
  EXPECT_EQ(cam->offset, FollowCamera::kZoneOffset);

  FollowCamera::ShowPOI(buildings());
  t->stepSeconds(1.6);
  EXPECT_EQ(following(), t->find("Campfire"));
  // Leaving the zone takes the camera from the campfire without stopping the tour's clock. The
  // last check comes about 3.62 s after the call, just past the tour's regular switch to the
  // workbench at 3.5 s.
  player->transform().setPosition({0.f, 0.f, 0.f});
  t->step(1);
  EXPECT_EQ(following(), player);
  EXPECT_EQ(cam->offset, FollowCamera::kNormalOffset);
  t->stepSeconds(2.0);
  EXPECT_EQ(following(), t->find("Workbench"));
}

// The arguments are the three start components, the three end components and the duration. The
// start offset applies within the call itself, before a frame is stepped.
TEST_F(Camera, FromToOffsetTweensEachComponentAndALaterCallWins) {
  start();
  cam->FromToOffset(0.f, 20.f, 16.f, 0.f, 10.f, 9.f, 9.f);
  EXPECT_EQ(cam->offset, glm::vec3(0.f, 20.f, 16.f));
  t->stepSeconds(4.5);
  // Halfway through the 9 s only the bounds are checked, so the test does not depend on the easing
  // curve.
  EXPECT_GT(cam->offset.y, 10.f);
  EXPECT_LT(cam->offset.y, 20.f);
  t->stepSeconds(4.6);
  EXPECT_NEAR(cam->offset.y, 10.f, 1e-4);
  EXPECT_NEAR(cam->offset.z, 9.f, 1e-4);

  cam->FromToOffset(0.f, 20.f, 16.f, 0.f, 10.f, 9.f, 9.f);
  t->stepSeconds(1.0);
  // Start and end are equal here, so the offset should stay at 6 and 5. The 10 s that follow run
  // past the end of the first tween, which would have left 10 and 9 had it kept running.
  cam->FromToOffset(0.f, 6.f, 5.f, 0.f, 6.f, 5.f, 0.5f);
  t->stepSeconds(10.0);
  EXPECT_NEAR(cam->offset.y, 6.f, 1e-4);
  EXPECT_NEAR(cam->offset.z, 5.f, 1e-4);
}

}  // namespace
