// The rig that animates a model's parts from its animator: legs and arms
// swing with the walk speed, the tool strikes on an action's hit moment,
// a hit flinches and death lays the character down.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <glm/glm.hpp>

#include "engine/animator.h"
#include "engine/model.h"
#include "engine/resources.h"
#include "engine/rig.h"
#include "engine/world.h"
#include "testing/harness.h"

namespace {

// Walk while Speed is above 0.1; an Attack on the second layer hits at
// 0.3 s of its 0.6 s; Die holds; BeingHit is a short flinch; Eat is calm.
const char* kRigController = R"({"type": "AnimatorController",
  "parameters": [{"name": "Speed", "kind": "float"}, {"name": "Attack", "kind": "trigger"},
                 {"name": "Die", "kind": "trigger"}, {"name": "BeingHit", "kind": "trigger"},
                 {"name": "Eat", "kind": "trigger"}],
  "layers": [
    {"name": "Locomotion", "defaultClip": "Idle", "clips": [
      {"name": "Idle", "length": 1, "loop": true},
      {"name": "Walk", "length": 0.8, "loop": true, "start": [{"float": "Speed", "greater": 0.1}]}]},
    {"name": "Actions", "defaultClip": "", "clips": [
      {"name": "Attack", "length": 0.6, "start": [{"trigger": "Attack"}],
       "events": [{"time": 0.1, "op": "Swoosh"}, {"time": 0.3, "op": "Hit"}]},
      {"name": "Die", "length": 1, "hold": true, "start": [{"trigger": "Die"}]},
      {"name": "BeingHit", "length": 0.4, "start": [{"trigger": "BeingHit"}]},
      {"name": "Eat", "length": 1, "start": [{"trigger": "Eat"}]}]}]})";

// A body, two legs, a tool arm and a primitive in a part nobody knows. The
// model sits on a child, as the bundled characters' do. A coat worn over it
// (a torso, a sleeve on the tool arm, a collar in a part only the coat has)
// is put on later.
const char* kScene = R"({"objects": [{"name": "Hero", "components": [
    {"type": "Animator", "controller": "Animators/RigTest", "applyRootMotion": false}], "children": [
    {"name": "Body", "components": [
      {"type": "Model", "primitives": [
        {"shape": "capsule", "position": [0, 0.8, 0], "scale": [0.4, 0.3, 0.3]},
        {"shape": "box", "position": [-0.1, 0.25, 0], "scale": [0.15, 0.5, 0.15], "part": "legL"},
        {"shape": "box", "position": [0.1, 0.25, 0], "scale": [0.15, 0.5, 0.15], "part": "legR"},
        {"shape": "capsule", "position": [0.3, 0.8, 0], "scale": [0.1, 0.2, 0.1], "part": "tool"},
        {"shape": "sphere", "position": [0, 1.6, 0], "scale": [0.1, 0.1, 0.1], "part": "antenna"}]},
      {"type": "Rig", "parts": [{"name": "tool", "pivot": [0.3, 1.0, 0], "walk": 20, "windUp": -150, "action": -40}]}]},
    {"name": "Coat", "active": false, "components": [
      {"type": "Model", "primitives": [
        {"shape": "capsule", "position": [0, 0.8, 0], "scale": [0.45, 0.32, 0.33]},
        {"shape": "capsule", "position": [0.3, 0.85, 0], "scale": [0.12, 0.15, 0.12], "part": "tool"},
        {"shape": "box", "position": [0, 1.1, 0], "scale": [0.3, 0.05, 0.3], "part": "head"}]},
      {"type": "Rig", "follow": "/Hero/Body"}]}]}]})";

class RigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Resources::addMemory("Animators/RigTest", kRigController);
    t.load(kScene);
    animator = t.find("/Hero")->getComponent<eng::Animator>();
    rig = t.find("/Hero/Body")->getComponent<eng::Rig>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(rig, nullptr);
  }
  void TearDown() override {
    eng::Resources::clearMemory();
    eng::Resources::clearCache();
  }
  // The largest swing either way over `frames` frames.
  float widestSwing(const char* part, int frames) {
    float widest = 0.f;
    for (int i = 0; i < frames; ++i) {
      t.step(1);
      widest = std::max(widest, std::abs(rig->partSwing(part)));
    }
    return widest;
  }

  isletest::TestWorld t;
  eng::Animator* animator = nullptr;
  eng::Rig* rig = nullptr;
};

TEST_F(RigTest, LegsSwingInOppositePhaseAndWiderWithTheWalkSpeed) {
  t.step(5);
  EXPECT_FLOAT_EQ(rig->partSwing("legL"), 0.f) << "standing still, the legs rest";
  EXPECT_FLOAT_EQ(rig->partSwing("legR"), 0.f);

  animator->SetFloat("Speed", 0.4f);
  const float slow = widestSwing("legL", 100);
  animator->SetFloat("Speed", 1.f);
  const float fast = widestSwing("legL", 100);
  EXPECT_GT(slow, 5.f);
  EXPECT_GT(fast, slow * 1.8f) << "a full walk swings about twice as wide as 0.4 of it";
  EXPECT_NEAR(fast, 38.f, 1.5f) << "a well-known leg swings its default 38 degrees";
  for (int i = 0; i < 20; ++i) {
    t.step(1);
    EXPECT_NEAR(rig->partSwing("legL"), -rig->partSwing("legR"), 0.01f) << "frame " << i;
  }
  EXPECT_FLOAT_EQ(rig->partSwing("antenna"), 0.f) << "a part with no name the rig knows and no entry stays still";
}

TEST_F(RigTest, TheToolWindsUpAndStrikesExactlyOnTheHitMoment) {
  t.step(2);
  animator->SetTrigger("Attack");
  float highest = 0.f;
  bool sawHit = false;
  for (int i = 0; i < 40; ++i) {
    t.step(1);
    if (animator->currentClip(1) != "Attack") break;
    const double clipTime = animator->clipTime(1);
    highest = std::min(highest, rig->partSwing("tool"));
    if (std::abs(clipTime - 0.3) < 0.011) {
      EXPECT_NEAR(rig->partSwing("tool"), -40.f, 3.f) << "down in front at the hit, clip time " << clipTime;
      EXPECT_NEAR(rig->hitMoment(), 0.5f, 1e-4f) << "the Hit event, not the first event, is the strike";
      sawHit = true;
    }
  }
  EXPECT_TRUE(sawHit);
  EXPECT_LT(highest, -140.f) << "raised overhead before the strike";
  t.step(10);
  EXPECT_EQ(rig->actionTime(), -1.f);
  EXPECT_NEAR(rig->partSwing("tool"), 0.f, 0.5f) << "back at rest after the clip";

  // A calm action (eating) is no strike.
  animator->SetTrigger("Eat");
  t.step(20);
  EXPECT_EQ(animator->currentClip(1), "Eat");
  EXPECT_EQ(rig->actionTime(), -1.f);
}

TEST_F(RigTest, PosesTurnPartsAboutTheirPivotsAndDeathLaysTheBodyDown) {
  animator->SetFloat("Speed", 1.f);
  t.step(7);
  // The leg's automatic pivot is the top of its box (the hip): it stays put
  // while the foot moves.
  const glm::vec4 hip(-0.1f, 0.5f, 0.f, 1.f), foot(-0.1f, 0.f, 0.f, 1.f);
  const glm::mat4& leg = rig->primitivePose(1);
  const glm::mat4& body = rig->primitivePose(0);
  const glm::vec3 hipMoved = glm::vec3(leg * hip) - glm::vec3(body * hip);
  EXPECT_LE(glm::length(hipMoved), 0.0301f) << "the hip only rises by the leg's lift";
  EXPECT_GT(glm::length(glm::vec3(leg * foot) - glm::vec3(body * foot)), 0.05f);
  EXPECT_EQ(rig->primitivePose(99), glm::mat4(1.f)) << "past the end: the identity";

  animator->SetFloat("Speed", 0.f);
  animator->SetTrigger("BeingHit");
  t.step(10);
  const glm::vec4 head(0.f, 1.6f, 0.f, 1.f);
  EXPECT_LT((rig->primitivePose(0) * head).z, -0.05f) << "a hit throws the upper body back";

  animator->SetTrigger("Die");
  t.stepSeconds(1.0);
  EXPECT_FLOAT_EQ(rig->fallen(), 1.f);
  EXPECT_LT((rig->primitivePose(0) * head).y, 0.3f) << "the dead lie on the ground";
  // Held until something else plays, then back on its feet.
  animator->Play("Eat");
  t.stepSeconds(0.5);
  EXPECT_FLOAT_EQ(rig->fallen(), 0.f);
  EXPECT_TRUE(t.logTexts(eng::LogLevel::Warning).empty());
}

// The hand holds what the action needs: each listed clip shows its variant of
// the tool from its start on and keeps it after the clip; shapes of the other
// variants are neither drawn nor counted in the bounds.
TEST(RigHeld, AnActionClipShowsItsVariantOfTheToolUntilAnotherListedOneStarts) {
  eng::Resources::addMemory("Animators/RigTest", kRigController);
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Hero", "components": [
    {"type": "Animator", "controller": "Animators/RigTest", "applyRootMotion": false}], "children": [
    {"name": "Body", "components": [
      {"type": "Model", "variant": "axe", "primitives": [
        {"shape": "box", "position": [0, 0.5, 0], "scale": [0.4, 1, 0.3]},
        {"shape": "box", "position": [0.3, 0.8, 0.4], "scale": [0.1, 0.2, 0.1], "part": "tool", "variant": "axe"},
        {"shape": "box", "position": [0.3, 0.8, 2.0], "scale": [0.1, 0.2, 0.1], "part": "tool", "variant": "spear"}]},
      {"type": "Rig", "held": [{"clip": "Attack", "variant": "spear"}, {"clip": "Eat", "variant": "axe"}]}]}]}]})");
  auto* animator = t.find("/Hero")->getComponent<eng::Animator>();
  auto* model = t.find("/Hero/Body")->getComponent<eng::Model>();
  ASSERT_NE(animator, nullptr);
  ASSERT_NE(model, nullptr);
  const auto& shapes = model->shapes();
  auto shown = [&] {
    return std::string(model->shows(shapes[1]) ? "axe" : "") + (model->shows(shapes[2]) ? "spear" : "");
  };

  t.step(3);
  EXPECT_EQ(shown(), "axe") << "the authored variant before any action";
  EXPECT_TRUE(model->shows(shapes[0])) << "a shape of no variant is always drawn";
  EXPECT_NEAR(model->localBounds().max.z, 0.45f, 1e-4f) << "the hidden spear is not in the bounds";

  animator->SetTrigger("Attack");
  t.step(2);
  EXPECT_EQ(shown(), "spear");
  EXPECT_NEAR(model->localBounds().max.z, 2.05f, 1e-4f);
  t.stepSeconds(1.0);
  EXPECT_EQ(animator->currentClip(1), "");
  EXPECT_EQ(shown(), "spear") << "kept after the clip ends";

  animator->SetTrigger("Eat");
  t.step(2);
  EXPECT_EQ(shown(), "axe");
  eng::Resources::clearMemory();
  eng::Resources::clearCache();
}

TEST_F(RigTest, ClothesPutOnMidStrideMoveInStepWithTheBodyTheyAreWornOver) {
  animator->SetFloat("Speed", 1.f);
  t.step(23);
  eng::GameObject* coat = t.world().findIncludingInactive("Coat");
  ASSERT_NE(coat, nullptr);
  coat->setActive(true);
  const eng::Rig* worn = coat->getComponent<eng::Rig>();
  auto near = [](const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
      if (glm::length(a[c] - b[c]) > 1e-5f) return false;
    return true;
  };
  // Through a walk, a strike and a flinch: the torso bobs and leans with
  // the body, the sleeve turns with the tool arm about the arm's pivot.
  animator->SetTrigger("Attack");
  for (int frame = 0; frame < 40; ++frame) {
    t.step(1);
    if (frame == 20) animator->SetTrigger("BeingHit");
    ASSERT_TRUE(near(worn->primitivePose(0), rig->primitivePose(0))) << "frame " << frame;
    ASSERT_TRUE(near(worn->primitivePose(1), rig->primitivePose(3))) << "frame " << frame;
    ASSERT_FLOAT_EQ(worn->partSwing("tool"), rig->partSwing("tool"));
  }
  // A part the body lacks swings by the coat's own rules, in the same stride.
  EXPECT_NE(worn->partSwing("head"), 0.f);
}

}  // namespace
