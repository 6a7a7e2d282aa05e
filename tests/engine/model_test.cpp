// Models, lights, water and particle emitters: what scenes author for the
// front end to draw, loaded and simulated without any window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/model.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "testing/harness.h"

using ::testing::HasSubstr;

namespace {

void expectPoint(const glm::vec3& got, const glm::vec3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST(Model, PrimitivesLoadInlineOrFromAssetAndGiveBounds) {
  eng::Resources::addMemory("Models/Tree", R"({"type": "ModelAsset", "primitives": [
    {"shape": "cylinder", "position": [0, 0.5, 0], "scale": [0.4, 1, 0.4], "color": "#8b5a2b"},
    {"shape": "cone", "position": [0, 2, 0], "scale": [2, 2, 2], "color": [0.1, 0.6, 0.2]}]})");
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Rock", "position": [10, 0, 5], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [{"type": "Model", "tint": "#ff000080", "castShadow": false, "primitives": [
       {"shape": "box", "position": [1, 0.5, 0], "scale": [2, 1, 1], "color": "#808080"},
       {"shape": "capsule", "rotation": [0, 0, 90], "color": {"r": 0.5}}]}]},
    {"name": "Tree", "position": [3, 1, 3], "components": [{"type": "Model", "asset": "Models/Tree"}]}]})");

  auto* rock = t.find("Rock")->getComponent<eng::Model>();
  ASSERT_NE(rock, nullptr);
  ASSERT_EQ(rock->shapes().size(), 2u);
  EXPECT_EQ(rock->shapes()[0].shape, eng::PrimitiveKind::Box);
  EXPECT_EQ(rock->shapes()[1].shape, eng::PrimitiveKind::Capsule);
  EXPECT_NEAR(rock->shapes()[0].color.r, 128.f / 255.f, 1e-6f);
  EXPECT_EQ(rock->shapes()[1].color, (eng::Color{0.5f, 1.f, 1.f, 1.f}));
  EXPECT_NEAR(rock->tint.a, 128.f / 255.f, 1e-6f);
  EXPECT_FALSE(rock->castShadow);

  // Local: the box spans x 0..2, y 0..1; the capsule lies along x (2 m long).
  eng::Bounds local = rock->localBounds();
  expectPoint(local.min, {-1.f, -0.5f, -0.5f});
  expectPoint(local.max, {2.f, 1.f, 0.5f});
  // World: scaled by 2, turned 90 degrees about y (local +x points to world -z), moved.
  eng::Bounds world = rock->worldBounds();
  expectPoint(world.min, {10.f - 1.f, -1.f, 5.f - 4.f});
  expectPoint(world.max, {10.f + 1.f, 2.f, 5.f + 2.f});

  auto* tree = t.find("Tree")->getComponent<eng::Model>();
  ASSERT_EQ(tree->shapes().size(), 2u);
  EXPECT_EQ(tree->shapes()[1].shape, eng::PrimitiveKind::Cone);
  EXPECT_TRUE(tree->castShadow);
  expectPoint(tree->worldBounds().max, {4.f, 4.f, 4.f});  // cone tip at 2 + 1 above y = 1
  eng::Resources::clearMemory();
  eng::Resources::clearCache();
}

TEST(Model, BadShapeIsReportedWithObjectAndField) {
  struct Case {
    const char* primitive;
    const char* message;
  };
  const Case cases[] = {
      {R"({"shape": "pyramid"})", "unknown shape 'pyramid'"},
      {R"({"shape": 7})", "shape index 7 out of range"},
      {R"({"shape": "box", "color": "#12"})", "expected a colour"},
      {R"({"shape": "box", "scale": [1, 2]})", "scale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primitive);
    isletest::TestWorld t;
    std::string scene = std::string(R"({"objects": [{"name": "Hut", "children": [{"name": "Roof",
      "components": [{"type": "Model", "primitives": [)") +
                        c.primitive + "]}]}]}]}";
    EXPECT_FALSE(t.loadScene(scene));
    EXPECT_EQ(t.find("Hut"), nullptr);
    std::string all;
    for (const std::string& line : t.logTexts(eng::LogLevel::Error)) all += line + "\n";
    EXPECT_THAT(all, HasSubstr(c.message));
    EXPECT_THAT(all, HasSubstr("Roof"));
    EXPECT_THAT(all, HasSubstr("primitives"));
  }
}

TEST(Model, BoundsInChildrenSkipHiddenModels) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "House", "components": [{"type": "Model", "primitives": [{"shape": "box"}]}],
    "children": [
      {"name": "Chimney", "position": [0, 3, 0], "components": [{"type": "Model", "primitives": [{"shape": "box"}]}]},
      {"name": "Flag", "active": false, "position": [0, 9, 0],
       "components": [{"type": "Model", "primitives": [{"shape": "box"}]}]},
      {"name": "Antenna", "position": [0, 6, 0], "components": [{"type": "Model", "primitives": [{"shape": "sphere"}]}]}]}]})");
  eng::GameObject* house = t.find("House");
  EXPECT_NEAR(eng::modelBoundsInChildren(*house).max.y, 6.5f, 1e-5f);
  t.find("/House/Antenna")->getComponent<eng::Model>()->setEnabled(false);
  EXPECT_NEAR(eng::modelBoundsInChildren(*house).max.y, 3.5f, 1e-5f);
  house->setActive(false);
  EXPECT_TRUE(eng::modelBoundsInChildren(*house).empty);
}

TEST(Model, MaterialTextureOffsetByPropertyAndOwnPerObject) {
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Belt", "components": [{"type": "Model", "primitives": [{"shape": "box"}],
      "material": {"texture": "stripes", "textureScale": [2, 1], "textureOffset": [0.25, 0]}}]},
    {"name": "Other", "components": [{"type": "Model", "primitives": [{"shape": "box"}],
      "material": {"texture": "stripes"}}]},
    {"name": "Odd", "components": [{"type": "Model", "primitives": [{"shape": "box"}],
      "material": {"texture": "marble"}}]}]})");
  eng::Material& belt = t.find("Belt")->getComponent<eng::Model>()->material;
  EXPECT_EQ(belt.textureScale, glm::vec2(2.f, 1.f));
  EXPECT_EQ(belt.getTextureOffset("_BaseMap"), glm::vec2(0.25f, 0.f));
  belt.setTextureOffset("_MainTex", {0.5f, 0.75f});
  EXPECT_EQ(belt.getTextureOffset("_BaseMap"), glm::vec2(0.5f, 0.75f));
  // Only this object's material changed.
  EXPECT_EQ(t.find("Other")->getComponent<eng::Model>()->material.textureOffset, glm::vec2(0.f));

  // A property the models do not have changes nothing and says which.
  belt.setTextureOffset("_BumpMap", {9.f, 9.f});
  EXPECT_EQ(belt.textureOffset, glm::vec2(0.5f, 0.75f));
  EXPECT_EQ(belt.getTextureOffset("_BumpMap"), glm::vec2(0.f));
  std::string warnings;
  for (const std::string& line : t.logTexts(eng::LogLevel::Warning)) warnings += line + "\n";
  EXPECT_THAT(warnings, HasSubstr("_BumpMap"));
  // An unknown texture name is named with its object.
  EXPECT_THAT(warnings, HasSubstr("marble"));
  EXPECT_THAT(warnings, HasSubstr("Odd"));
}

TEST(Sprite, LoadsAndFadesByAlpha) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Bubble", "components": [
    {"type": "SpriteRenderer", "sprite": "Icons/Wood", "size": 0.6, "color": "#ffffffcc"}]}]})");
  auto* s = t.find("Bubble")->getComponent<eng::SpriteRenderer>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sprite, "Icons/Wood");
  EXPECT_FLOAT_EQ(s->size, 0.6f);
  EXPECT_NEAR(s->alpha(), 204.f / 255.f, 1e-6f);
  s->setAlpha(0.25f);
  EXPECT_FLOAT_EQ(s->color.a, 0.25f);
  EXPECT_FLOAT_EQ(s->color.r, 1.f);
}

TEST(Light, SunSetsAmbientAndShinesAlongForward) {
  isletest::TestWorld t;
  EXPECT_FLOAT_EQ(eng::RenderSettings::get().ambientIntensity, 1.f);
  t.load(R"({"objects": [
    {"name": "Directional Light", "rotation": [90, 0, 0],
     "components": [{"type": "Light", "intensity": 1, "ambientIntensity": 1.8, "shadows": 1}]},
    {"name": "Lamp", "components": [{"type": "Light", "lightType": 1, "range": 4, "intensity": 2}]}]})");
  EXPECT_FLOAT_EQ(eng::RenderSettings::get().ambientIntensity, 1.8f);
  auto* sun = t.find("Directional Light")->getComponent<eng::Light>();
  expectPoint(sun->direction(), {0.f, -1.f, 0.f});  // pitched down 90 degrees
  EXPECT_EQ(sun->shadows, eng::LightShadows::Hard);
  auto* lamp = t.find("Lamp")->getComponent<eng::Light>();
  EXPECT_EQ(lamp->type, eng::LightType::Point);
  // A point light never touches the ambient setting.
  eng::RenderSettings::get().ambientIntensity = 0.5f;
  t.world().instantiate(*t.find("Lamp"));
  EXPECT_FLOAT_EQ(eng::RenderSettings::get().ambientIntensity, 0.5f);
}

TEST(Water, SurfaceLoads) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Sea", "position": [0, -0.3, 0],
    "components": [{"type": "WaterSurface", "size": [400, 300], "sea": true, "color": "#1a4f80"}]}]})");
  auto* w = t.find("Sea")->getComponent<eng::WaterSurface>();
  EXPECT_EQ(w->size, glm::vec2(400.f, 300.f));
  EXPECT_TRUE(w->sea);
}

const char* kDust = R"({"objects": [{"name": "Dust", "position": [0, 2, 0],
  "components": [{"type": "ParticleSystem", "emissionRate": 10, "lifetime": 1, "startSpeed": 2,
                  "spreadAngle": 0, "gravity": 0, "seed": 7, "burst": 3}]}]})";

TEST(Particles, EmitAtRateMoveAndExpire) {
  isletest::TestWorld t;  // frames of 0.02 s
  t.load(kDust);
  auto* ps = t.find("Dust")->getComponent<eng::ParticleSystem>();
  ASSERT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->aliveCount(), 3u);  // the burst
  t.step(25);                       // 0.5 s: 5 more
  EXPECT_EQ(ps->aliveCount(), 8u);
  // Straight up at 2 m/s: the oldest has risen 1 m, the newest barely left.
  float top = 0.f;
  for (const auto& p : ps->particles()) top = std::max(top, p.position.y);
  EXPECT_NEAR(top, 3.f, 1e-3f);
  t.step(25);  // 1.0 s: the burst has expired, ten from the rate are alive
  EXPECT_EQ(ps->aliveCount(), 10u);

  // Rate 0: nothing new; what is alive finishes its lifetime.
  ps->emissionRate = 0.f;
  t.step(25);
  EXPECT_EQ(ps->aliveCount(), 5u);
  t.step(25);
  EXPECT_EQ(ps->aliveCount(), 0u);
}

TEST(Particles, CapStopAndOneShotDuration) {
  isletest::TestWorld t;
  t.load(kDust);
  auto* ps = t.find("Dust")->getComponent<eng::ParticleSystem>();
  ps->maxParticles = 4;
  t.step(25);  // the burst and one more reach the cap; the rate would have made 8
  EXPECT_EQ(ps->aliveCount(), 4u);
  t.step(25);  // the burst expires; the rate refills one place per 0.1 s
  EXPECT_EQ(ps->aliveCount(), 2u);
  ps->stop(true);
  EXPECT_EQ(ps->aliveCount(), 0u);
  t.step(50);
  EXPECT_EQ(ps->aliveCount(), 0u);

  ps->maxParticles = 100;
  ps->loop = false;
  ps->duration = 0.3f;
  ps->burst = 0;
  ps->play();
  t.step(25);  // emits for 0.3 s only
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->aliveCount(), 3u);
  t.step(50);  // then those expire
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->aliveCount(), 0u);
}

TEST(Particles, SameSeedSameParticlesAndGameRandomUntouched) {
  auto run = [](std::uint32_t seed) {
    isletest::TestWorld t;
    t.load(R"({"objects": [{"name": "Fx", "components": [{"type": "ParticleSystem", "emissionRate": 50,
      "spreadAngle": 60, "emitRadius": 0.5, "seed": )" +
           std::to_string(seed) + "}]}]}");
    t.step(20);
    std::vector<glm::vec3> out;
    for (const auto& p : t.find("Fx")->getComponent<eng::ParticleSystem>()->particles()) out.push_back(p.position);
    return out;
  };
  auto a = run(3), b = run(3), c = run(4);
  // The emitters drew nothing from the game's random sequence.
  isletest::TestWorld fresh;
  float expected = eng::Random::value();
  {
    isletest::TestWorld t;
    t.load(R"({"objects": [{"name": "Fx", "components": [{"type": "ParticleSystem", "emissionRate": 50}]}]})");
    t.step(20);
    EXPECT_FLOAT_EQ(eng::Random::value(), expected);
  }
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
  EXPECT_NE(a[0], c[0]);
}

}  // namespace
