// The shadows under the bundled island's things, as the scene renderer lays
// them: each crate, the player and the merchant stand on one shadow (a blob,
// or the dark disc a character carries, never both), and so does a goblin
// until it has sunk away after its defeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/object.h"
#include "engine/terrain.h"
#include "engine/world.h"
#include "player/enemy.h"
#include "player/health_system.h"
#include "player/player.h"
#include "render/blob_shadow.h"
#include "sdk/consent_initializer.h"
#include "testing/island.h"

namespace {

// A flat, dark, see-through cylinder a character carries at its feet.
bool darkDisc(const eng::Model& m) {
  if (m.castShadow || m.shapes().empty()) return false;
  for (const eng::ModelPrimitive& p : m.shapes())
    if (p.shape != eng::PrimitiveKind::Cylinder || p.scale.y > 0.05f || p.color.a >= 1.f ||
        p.color.r + p.color.g + p.color.b > 0.3f)
      return false;
  return true;
}

// The shadows under `root` and what casts each.
std::vector<std::string> shadowsUnder(eng::GameObject& root, const eng::Terrain* ground) {
  std::vector<std::string> out;
  for (eng::Model* m : root.getComponentsInChildren<eng::Model>()) {
    if (!m->enabled() || !m->gameObject().activeInHierarchy()) continue;
    if (darkDisc(*m))
      out.push_back("disc " + m->gameObject().path());
    else if (render::blobShadowOf(*m, m->worldBounds(), ground))
      out.push_back("blob " + m->gameObject().path());
  }
  return out;
}

class BlobShadows : public ::testing::Test {
 protected:
  void SetUp() override {
    vorn::ConsentInitializer::setScriptedAnswer(true);
    player = isletest::openIsland(t, std::nullopt, 2);
    ASSERT_NE(player, nullptr);
    ground = t.find("/Island")->getComponent<eng::Terrain>();
  }
  void TearDown() override { vorn::ConsentInitializer::setScriptedAnswer(std::nullopt); }

  isletest::TestWorld t;
  game::Player* player = nullptr;
  const eng::Terrain* ground = nullptr;
};

TEST_F(BlobShadows, EachCrateCharacterAndGoblinStandsOnOneShadow) {
  for (const char* path : {"/Island/Loot/BeachCrate1", "/Island/Loot/BeachCrate2", "/Player", "/Trade/Merchant"}) {
    eng::GameObject* o = t.find(path);
    ASSERT_NE(o, nullptr) << path;
    EXPECT_EQ(shadowsUnder(*o, ground).size(), 1u)
        << path << ": " << ::testing::PrintToString(shadowsUnder(*o, ground));
  }
  const std::vector<game::Enemy*> enemies = t.world().findObjectsOfType<game::Enemy>();
  ASSERT_FALSE(enemies.empty());
  for (game::Enemy* e : enemies)
    EXPECT_EQ(shadowsUnder(e->gameObject(), ground).size(), 1u)
        << e->gameObject().path() << ": " << ::testing::PrintToString(shadowsUnder(e->gameObject(), ground));
}

// The blobs' darkness under `root`, summed.
float darkness(eng::GameObject& root, const eng::Terrain* ground) {
  float sum = 0.f;
  for (eng::Model* m : root.getComponentsInChildren<eng::Model>())
    if (m->enabled() && m->gameObject().activeInHierarchy())
      if (const auto blob = render::blobShadowOf(*m, m->worldBounds(), ground)) sum += blob->strength;
  return sum;
}

// A defeated enemy lies in its ragdoll, then sinks into the ground: its
// shadow fades as it goes and is gone with it.
TEST_F(BlobShadows, ADefeatedEnemysShadowFadesAsItSinksAndGoesWithIt) {
  const std::vector<game::Enemy*> enemies = t.world().findObjectsOfType<game::Enemy>();
  ASSERT_FALSE(enemies.empty());
  std::vector<float> standing;
  for (game::Enemy* e : enemies) {
    standing.push_back(darkness(e->gameObject(), ground));
    e->gameObject().getComponent<game::HealthSystem>()->TakeDamage(1000.f, false);
  }
  t.stepSeconds(1.0);  // in the ragdoll
  for (std::size_t i = 0; i < enemies.size(); ++i) {
    eng::GameObject& e = enemies[i]->gameObject();
    EXPECT_EQ(shadowsUnder(e, ground).size(), 1u)
        << e.path() << ": " << ::testing::PrintToString(shadowsUnder(e, ground));
    EXPECT_NEAR(darkness(e, ground), standing[i], 0.01f) << e.path();
  }
  t.stepSeconds(game::Enemy::kRagdollSeconds - 1.0 + game::Enemy::kSinkSeconds * 0.5);  // half way down
  for (std::size_t i = 0; i < enemies.size(); ++i)
    EXPECT_LT(darkness(enemies[i]->gameObject(), ground), standing[i] * 0.6f) << enemies[i]->gameObject().path();
  t.stepSeconds(game::Enemy::kSinkSeconds * 0.5 + 0.1);
  for (game::Enemy* e : enemies)
    EXPECT_EQ(shadowsUnder(e->gameObject(), ground), std::vector<std::string>{}) << e->gameObject().path();
}

}  // namespace
