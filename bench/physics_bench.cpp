// Physics costs: one physics step of an island-sized scene, overlap-sphere
// queries and downward sphere casts. Run in a release build on one core:
//   taskset -c 0 build/physics-rel/bench/isle_bench --benchmark_filter=BM_Physics
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "alloc_counter.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/terrain.h"
#include "engine/world.h"

namespace {

// Counts the trigger reports the moving player receives.
class BenchTriggerCounter : public eng::Component {
 public:
  std::uint64_t enters = 0, stays = 0, exits = 0;
  void OnTriggerEnter(const eng::TriggerInfo&) override { ++enters; }
  void OnTriggerStay(const eng::TriggerInfo&) override { ++stays; }
  void OnTriggerExit(const eng::TriggerInfo&) override { ++exits; }
};

}  // namespace

ISLE_COMPONENT(BenchTriggerCounter, eng::Component) {}

namespace {

constexpr float kStep = 0.02f;

std::unique_ptr<eng::World> makePhysicsWorld() {
  eng::log::setConsole(false);
  eng::log::setCapture(false);
  eng::WorldOptions o;
  o.prefs = eng::Prefs::inMemory();
  o.clock = std::make_unique<eng::FakeClock>();
  return std::make_unique<eng::World>(std::move(o));
}

// A point in a square of `side` metres centred on the origin, at ground level.
glm::vec3 scatter(std::mt19937& r, float side) {
  std::uniform_real_distribution<float> across(-side * 0.5f, side * 0.5f), up(0.f, 2.f);
  const float x = across(r), y = up(r);
  return {x, y, across(r)};
}

eng::GameObject* staticVolume(eng::World& w, glm::vec3 at, int layer, bool trigger, bool asBox) {
  eng::GameObject* o = w.createInactive("v");
  o->transform().localPosition = at;
  o->layer = layer;
  if (asBox) {
    auto* b = o->addComponent<eng::BoxCollider>();
    b->size = {1.5f, 1.5f, 1.5f};
    b->isTrigger = trigger;
  } else {
    auto* s = o->addComponent<eng::SphereCollider>();
    s->radius = 1.f;
    s->isTrigger = trigger;
  }
  o->setActive(true);
  return o;
}

// A 129 x 129 terrain of 2 m cells (256 m square) with gentle hills,
// centred on the origin.
eng::GameObject* hills(eng::World& w) {
  eng::TerrainData d;
  d.samplesX = d.samplesZ = 129;
  d.cellSize = 2.f;
  d.heights.resize(129 * 129);
  for (int z = 0; z < 129; ++z)
    for (int x = 0; x < 129; ++x)
      d.heights[static_cast<std::size_t>(z * 129 + x)] =
          2.f + 1.5f * std::sin(0.11f * static_cast<float>(x)) * std::cos(0.07f * static_cast<float>(z));
  d.layers.assign(128 * 128, eng::TerrainLayer::Grass);
  eng::GameObject* o = w.createInactive("Ground");
  o->transform().localPosition = {-128.f, -2.f, -128.f};
  o->layer = 11;
  o->addComponent<eng::Terrain>()->setData(d);
  o->addComponent<eng::TerrainCollider>();
  o->setActive(true);
  return o;
}

// One physics step of a scene with 2,000 static trigger volumes, 200 solid
// volumes and a player (kinematic body with a capsule) walking through them
// at 5 m/s. Target: at most 100 us.
void BM_PhysicsStepIsland(benchmark::State& state) {
  auto w = makePhysicsWorld();
  std::mt19937 r(7);
  const float side = 200.f;
  for (int i = 0; i < 2000; ++i) staticVolume(*w, scatter(r, side), 9, true, i % 2 == 0);
  for (int i = 0; i < 200; ++i) staticVolume(*w, scatter(r, side), 3, false, i % 2 == 1);
  eng::GameObject* player = w->createInactive("Player");
  player->tag = "Player";
  auto* body = player->addComponent<eng::Rigidbody>();
  body->isKinematic = true;
  auto* capsule = player->addComponent<eng::CapsuleCollider>();
  capsule->radius = 0.4f;
  capsule->height = 1.8f;
  capsule->center = {0, 0.9f, 0};
  auto* counter = player->addComponent<BenchTriggerCounter>();
  player->setActive(true);
  eng::Physics& physics = w->service<eng::Physics>();

  // The player walks a circle of 80 m radius: 0.1 m per step.
  float angle = 0.f;
  auto stepOnce = [&] {
    angle += 0.1f / 80.f;
    player->transform().localPosition = {80.f * std::cos(angle), 0.f, 80.f * std::sin(angle)};
    physics.physicsStep(kStep);
  };
  for (int i = 0; i < 200; ++i) stepOnce();
  bench::AllocationScope allocs;
  std::uint64_t steps = 0;
  for (auto _ : state) {
    stepOnce();
    ++steps;
  }
  state.counters["allocs_per_step"] =
      benchmark::Counter(static_cast<double>(allocs.count()) / static_cast<double>(std::max<std::uint64_t>(steps, 1)));
  state.counters["reports"] = static_cast<double>(counter->enters + counter->stays + counter->exits);
  state.counters["volumes"] = static_cast<double>(physics.volumeCount());
}
BENCHMARK(BM_PhysicsStepIsland)->Unit(benchmark::kMicrosecond);

// 10,000 overlap-sphere queries of radius 1.2 at scattered points against
// 5,000 static volumes (a quarter of them triggers); the time is for all
// 10,000. Target: at most 10 ms.
void BM_PhysicsOverlapSphere10k(benchmark::State& state) {
  auto w = makePhysicsWorld();
  std::mt19937 r(11);
  const float side = 250.f;
  for (int i = 0; i < 5000; ++i) staticVolume(*w, scatter(r, side), i % 8, i % 4 == 0, i % 3 == 0);
  eng::Physics& physics = w->service<eng::Physics>();
  physics.physicsStep(kStep);
  std::vector<glm::vec3> points;
  for (int i = 0; i < 10000; ++i) points.push_back(scatter(r, side));
  std::vector<eng::Collider*> found;
  std::size_t hits = 0;
  bench::AllocationScope allocs;
  for (auto _ : state) {
    for (const glm::vec3& p : points) hits += physics.overlapSphere(p, 1.2f, found, 0xff);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits_per_query"] =
      static_cast<double>(hits) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1) * 10000);
  state.counters["allocs"] = static_cast<double>(allocs.count());
}
BENCHMARK(BM_PhysicsOverlapSphere10k)->Unit(benchmark::kMillisecond);

// A downward sphere cast (radius 0.3, 10 m) onto hilly terrain against the
// ground layer, from scattered points 3 m above it, with 1,000 other volumes
// about. Target: at most 5 us.
void BM_PhysicsSphereCastTerrain(benchmark::State& state) {
  auto w = makePhysicsWorld();
  std::mt19937 r(5);
  eng::GameObject* ground = hills(*w);
  auto* terrain = ground->getComponent<eng::Terrain>();
  for (int i = 0; i < 1000; ++i) staticVolume(*w, scatter(r, 240.f), 9, i % 2 == 0, i % 3 == 0);
  eng::Physics& physics = w->service<eng::Physics>();
  physics.physicsStep(kStep);
  std::vector<glm::vec3> origins;
  for (int i = 0; i < 1024; ++i) {
    glm::vec3 p = scatter(r, 240.f);
    p.y = terrain->sampleHeight(p) + 3.f;
    origins.push_back(p);
  }
  std::size_t i = 0, hits = 0;
  bench::AllocationScope allocs;
  for (auto _ : state) {
    auto hit = physics.sphereCastDown(origins[i++ & 1023], 0.3f, 10.f, 1 << 11);
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_share"] =
      static_cast<double>(hits) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["allocs"] = static_cast<double>(allocs.count());
}
BENCHMARK(BM_PhysicsSphereCastTerrain)->Unit(benchmark::kMicrosecond);

}  // namespace
