// The shared walking helpers: the climb step over ground, lakes and sea
// with its transitions and animator bools, easing and turning toward a
// point, arrival, and effect copies that go after their time.
#include <gtest/gtest.h>

#include <string>

#include <glm/glm.hpp>

#include "core/ground_walker.h"
#include "core/timed_effect.h"
#include "engine/animator.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "testing/harness.h"

namespace {

using game::Surface;

// Slabs 20 x 20 whose tops sit at different heights: ground (top 0.25) at
// x = 0, a lake (top -0.25) at x = 30, the sea (top -0.5) at x = 60, a
// layer the walker does not know (top 2) at x = 90, and at x = 120 only a
// trigger volume on the ground layer. Nothing lies under x = 200.
constexpr const char* kSurfaces = R"({"objects": [
  {"name": "Ground", "layer": 11, "position": [0, -0.25, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Lake", "layer": 16, "position": [30, -0.75, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Sea", "layer": 4, "position": [60, -1, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Rock", "layer": 9, "position": [90, 1.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Spot", "layer": 11, "position": [120, -0.25, 0],
   "components": [{"type": "BoxCollider", "isTrigger": true, "size": [20, 1, 20]}]},
  {"name": "Walker", "position": [0, 3, 0], "components": [{"type": "Animator"}]},
  {"name": "ProbeOrigin", "position": [0, 3, 0]}]})";

void expectNear(const glm::vec3& got, const glm::vec3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

constexpr int kKnownAndRock = (1 << 11) | (1 << 16) | (1 << 4) | (1 << 9);

class GroundWalker : public ::testing::Test {
 protected:
  void SetUp() override {
    t.load(kSurfaces);
    walker = t.find("Walker");
    animator = walker->getComponent<eng::Animator>();
    t.step(1);
  }
  isletest::TestWorld t;
  eng::GameObject* walker = nullptr;
  eng::Animator* animator = nullptr;
};

struct ClimbCase {
  const char* name;
  float x;
  bool lakes;
  bool onGroundBefore;
  Surface surface;
  bool landed, leftGround, onGroundAfter;
  float targetY;
  bool isOnWater, isOnLake;  // the bools after the step; both start as their opposite of "dry"
};

TEST_F(GroundWalker, TheClimbStepTellsSurfacesApartAndReportsEachChangeOnce) {
  const ClimbCase cases[] = {
      {"out of the water onto ground", 0, true, false, Surface::Ground, true, false, true, 0.25f, false, false},
      {"walking on ground", 0, true, true, Surface::Ground, false, false, true, 0.25f, false, false},
      {"into a lake", 30, true, true, Surface::Lake, false, true, false, -0.25f, true, true},
      {"a lake to one who knows none", 30, false, true, Surface::Unknown, false, false, true, 3.f, true, true},
      {"into the sea", 60, true, true, Surface::Sea, false, true, false, -0.5f, true, true},
      {"swimming on in the sea", 60, true, false, Surface::Sea, false, false, false, -0.5f, true, true},
      {"a layer it does not know", 90, true, true, Surface::Unknown, false, false, true, 3.f, true, true},
      {"a trigger volume is no ground", 120, true, true, Surface::Unknown, false, false, true, 3.f, true, true},
      {"nothing below", 200, true, false, Surface::Unknown, false, false, false, 3.f, true, true},
  };
  for (const ClimbCase& c : cases) {
    SCOPED_TRACE(c.name);
    walker->transform().setPosition({c.x, 3.f, 1.f});
    eng::Physics::get().syncTransforms();
    animator->SetBool("IsOnWater", true);
    animator->SetBool("IsOnLake", true);
    bool onGround = c.onGroundBefore;
    glm::vec3 target{-5.f, -5.f, -5.f};
    const game::Climb r = game::climbStep(
        walker->transform(), {.mask = kKnownAndRock, .lakes = c.lakes, .animator = animator}, onGround, target);
    EXPECT_EQ(r.surface, c.surface);
    EXPECT_EQ(r.landed, c.landed);
    EXPECT_EQ(r.leftGround, c.leftGround);
    EXPECT_EQ(onGround, c.onGroundAfter);
    expectNear(target, {c.x, c.targetY, 1.f});
    EXPECT_EQ(animator->GetBool("IsOnWater"), c.isOnWater);
    EXPECT_EQ(animator->GetBool("IsOnLake"), c.isOnLake);
  }
}

TEST_F(GroundWalker, WithoutLakesTheLakeBoolIsLeftAloneAndTheSeaSetsOnlyWater) {
  animator->SetBool("IsOnLake", true);
  bool onGround = false;
  glm::vec3 target;
  game::climbStep(walker->transform(), {.mask = kKnownAndRock, .lakes = false, .animator = animator}, onGround, target);
  EXPECT_FALSE(animator->GetBool("IsOnWater"));
  EXPECT_TRUE(animator->GetBool("IsOnLake"));  // a walker that knows no lakes never touches it

  walker->transform().setPosition({60.f, 3.f, 0.f});
  eng::Physics::get().syncTransforms();
  animator->SetBool("IsOnLake", false);
  game::climbStep(walker->transform(), {.mask = kKnownAndRock, .animator = animator}, onGround, target);
  EXPECT_TRUE(animator->GetBool("IsOnWater"));
  EXPECT_FALSE(animator->GetBool("IsOnLake"));
}

TEST_F(GroundWalker, TheProbeStartsAtItsOriginAndHitsOnlyTheMask) {
  walker->transform().setPosition({200.f, 3.f, 4.f});  // nothing below the walker itself
  eng::Physics::get().syncTransforms();
  bool onGround = false;
  glm::vec3 target;
  const game::Climb r =
      game::climbStep(walker->transform(), {.mask = kKnownAndRock, .origin = t.find("ProbeOrigin")}, onGround, target);
  EXPECT_EQ(r.surface, Surface::Ground);
  expectNear(target, {200.f, 0.25f, 4.f});  // the walker's place at the ground's height

  const auto hit = game::probeGround({0.f, 3.f, 0.f}, 1 << 4);  // only the sea: the ground is passed through
  EXPECT_FALSE(hit.has_value());
  EXPECT_EQ(game::surfaceOf(game::Layer::Sea), Surface::Sea);
  EXPECT_EQ(game::surfaceOf(9), Surface::Unknown);
}

TEST_F(GroundWalker, EasingTurningAndArrival) {
  eng::Transform& tr = walker->transform();
  tr.setPosition({0.f, 0.f, 0.f});
  game::easeToward(tr, {2.f, 0.f, 0.f}, 0.02f);  // 25 per second: half the way in a physics step
  EXPECT_FLOAT_EQ(tr.position().x, 1.f);
  game::easeToward(tr, {2.f, 0.f, 0.f}, 1.f);  // never past the target
  EXPECT_FLOAT_EQ(tr.position().x, 2.f);

  game::faceFlat(tr, {2.f, 10.f, 5.f});  // high above and ahead: no tilt
  EXPECT_NEAR(tr.forward().x, 0.f, 1e-5f);
  EXPECT_NEAR(tr.forward().y, 0.f, 1e-5f);
  EXPECT_NEAR(tr.forward().z, 1.f, 1e-5f);
  const glm::quat before = tr.rotation();
  game::faceFlat(tr, {2.f, 5.f, 0.f});  // straight above: nothing to face
  EXPECT_EQ(tr.rotation(), before);

  game::turnTowards(tr, {7.f, -3.f, 0.f}, 0.3f);  // +x, as a tween
  EXPECT_NEAR(tr.forward().z, 1.f, 1e-5f);
  t.stepSeconds(0.32);
  EXPECT_NEAR(tr.forward().x, 1.f, 1e-4f);
  EXPECT_NEAR(tr.forward().y, 0.f, 1e-4f);

  EXPECT_TRUE(game::reached(tr, {2.3f, 0.f, 0.f}, 0.4f));
  EXPECT_FALSE(game::reached(tr, {2.4f, 0.f, 0.f}, 0.4f));  // closer than, not as close as
}

TEST_F(GroundWalker, EffectCopiesGoAfterTheirTimeAndASplashRisesAboveTheWalker) {
  eng::Resources::addMemory("Fx/Burst", R"({"object": {"name": "Burst"}})");
  const eng::Template* burst = eng::Resources::loadTemplate("Fx/Burst");
  ASSERT_NE(burst, nullptr);
  eng::World& w = t.world();

  EXPECT_EQ(game::spawnEffect(w, nullptr, {0.f, 0.f, 0.f}, 1.f), nullptr);
  eng::GameObject* riding = game::spawnEffect(w, burst, {1.f, 2.f, 3.f}, 1.f, glm::quat(1.f, 0.f, 0.f, 0.f), walker);
  ASSERT_NE(riding, nullptr);
  EXPECT_EQ(riding->parent(), walker);
  expectNear(riding->transform().position(), {1.f, 2.f, 3.f});
  eng::GameObject* splash = game::splash(w, burst, {5.f, 0.f, 0.f});
  ASSERT_NE(splash, nullptr);
  EXPECT_NEAR(splash->transform().position().y, game::kSplashHeight, 1e-6f);

  eng::ObjRef ridingRef(riding), splashRef(splash);
  t.stepSeconds(0.9);
  EXPECT_TRUE(ridingRef);
  t.stepSeconds(0.2);
  EXPECT_FALSE(ridingRef);  // gone after its second
  EXPECT_TRUE(splashRef);
  t.stepSeconds(1.);
  EXPECT_FALSE(splashRef);  // and the splash after its two
  eng::Resources::clearMemory();
  eng::Resources::clearCache();
}

}  // namespace
