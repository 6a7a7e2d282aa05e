/*
 * Switches the level between three looks, each with one area active and its own sun, ambient
 * light, dust and torch. ChangeBiome picks a row of a fixed table and applies it to the referenced
 * objects. Awake claims the per-world instance that instance() returns, and OnDestroy releases it.
 */
#include "player/biome_manager.h"

#include "engine/model.h"
#include "engine/registry.h"
#include "engine/world_instance.h"

namespace game {

namespace {
// A reference that resolves to no object is skipped, so the rest of a look still applies.
void setActive(const eng::ObjRef& o, bool on) {
  if (eng::GameObject* g = o.get()) g->setActive(on);
}

struct BiomeLook {
  bool island, mineshaft, dungeon;
  float sun, ambient;
  bool dust, torch;
};
}  // namespace

BiomeManager* BiomeManager::instance() { return eng::WorldInstance<BiomeManager>::get(); }

void BiomeManager::Awake() { eng::WorldInstance<BiomeManager>::claim(*this); }

void BiomeManager::OnDestroy() { eng::WorldInstance<BiomeManager>::release(*this); }

void BiomeManager::ChangeBiome(int type) {
  // The row's position is the type number: 1 leaves only mineshaft1 on, with sun 0 and ambient
  // 0.5.
  static constexpr BiomeLook kLooks[] = {
      {true, false, false, 1.f, 1.8f, true, false},  // Island
      {false, true, false, 0.f, 0.5f, false, true},  // Mineshaft
      {false, false, true, 0.f, 0.5f, false, true},  // SecondDungeon
  };
  // Must match the table's row count; other values keep the current look.
  if (type < 0 || type > 2) return;
  const BiomeLook& look = kLooks[type];
  setActive(island0, look.island);
  setActive(mineshaft1, look.mineshaft);
  setActive(secondDungeon2, look.dungeon);
  if (eng::Light* sun = directionalLight.get()) sun->intensity = look.sun;
  eng::RenderSettings::get().ambientIntensity = look.ambient;
  setActive(dustMoles, look.dust);
  setActive(torch, look.torch);
}

ISLE_COMPONENT(BiomeManager, eng::Component) {
  t.field("island0", &BiomeManager::island0);
  t.field("mineshaft1", &BiomeManager::mineshaft1);
  t.field("secondDungeon2", &BiomeManager::secondDungeon2);
  t.field("dustMoles", &BiomeManager::dustMoles);
  t.field("torch", &BiomeManager::torch);
  t.field("directionalLight", &BiomeManager::directionalLight);
  t.op("ChangeBiome", &BiomeManager::ChangeBiome);
}

}  // namespace game
