// Physics: trigger reports, queries against layer masks, rigid bodies and
// the terrain height field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/terrain.h"
#include "engine/world.h"
#include "testing/harness.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

std::vector<std::string>& triggerLog() {
  static std::vector<std::string> log;
  return log;
}

// Notes "<self> <enter|stay|exit> <other object>/<other tag>/<other layer>".
class PhysicsTriggerLog : public eng::Component {
 public:
  void OnTriggerEnter(const eng::TriggerInfo& i) override { note("enter", i); }
  void OnTriggerStay(const eng::TriggerInfo& i) override { note("stay", i); }
  void OnTriggerExit(const eng::TriggerInfo& i) override { note("exit", i); }

 private:
  void note(const char* kind, const eng::TriggerInfo& i) {
    std::string s = gameObject().name + " " + kind + " " + i.otherObject->name;
    if (i.other && &i.other->gameObject() != i.otherObject) s += " (volume elsewhere)";
    if (*i.tag != "Untagged") s += "/" + *i.tag;
    if (i.layer != 0) s += "/" + std::to_string(i.layer);
    triggerLog().push_back(s);
  }
};

// On its first stay report, gives the other object a PhysicsTriggerLog.
class PhysicsLogGiver : public eng::Component {
 public:
  void OnTriggerStay(const eng::TriggerInfo& i) override {
    if (!i.otherObject->getComponent<PhysicsTriggerLog>()) i.otherObject->addComponent<PhysicsTriggerLog>();
  }
};

}  // namespace

ISLE_COMPONENT(PhysicsTriggerLog, eng::Component) {}
ISLE_COMPONENT(PhysicsLogGiver, eng::Component) {}

namespace {

using eng::BoxCollider;
using eng::CapsuleCollider;
using eng::Collider;
using eng::GameObject;
using eng::Rigidbody;
using eng::SphereCollider;

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override { triggerLog().clear(); }

  eng::World& w() { return t.world(); }
  eng::Physics& physics() { return w().service<eng::Physics>(); }

  GameObject* object(const std::string& name, glm::vec3 pos, int layer = 0, GameObject* parent = nullptr) {
    GameObject* o = w().createInactive(name, parent);
    o->transform().localPosition = pos;
    o->layer = layer;
    return o;
  }
  SphereCollider* sphere(GameObject* o, float r, bool trigger = false) {
    auto* c = o->addComponent<SphereCollider>();
    c->radius = r;
    c->isTrigger = trigger;
    return c;
  }
  BoxCollider* box(GameObject* o, glm::vec3 size, bool trigger = false) {
    auto* c = o->addComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return c;
  }
  std::vector<std::string> take() {
    auto l = triggerLog();
    triggerLog().clear();
    return l;
  }
  static std::vector<std::string> names(const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->gameObject().name);
    return out;
  }

  isletest::TestWorld t;
};

// ---- trigger reports ------------------------------------------------------------

// A trigger sphere "T" (radius 1, at the origin) and a solid box "O" (edge 1)
// start 5 m apart; each step of a case first runs its action, then one
// physics step, and compares the reports of that step.
struct TriggerStep {
  std::function<void(GameObject* T, GameObject* O)> action;
  std::vector<std::string> reports;
};
struct TriggerCase {
  const char* name;
  std::vector<TriggerStep> steps;
};

void moveTo(GameObject* o, glm::vec3 p) { o->transform().localPosition = p; }
const auto nothing = [](GameObject*, GameObject*) {};

TEST_F(PhysicsTest, TriggerReportsFollowOverlapBeginningLastingAndEndingByMovement) {
  const std::vector<TriggerCase> cases = {
      {"move in, stay, move out",
       {{nothing, {}},
        {[](auto, GameObject* O) {
           moveTo(O, {1.2f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {nothing, {"T stay O", "O stay T"}},
        {nothing, {"T stay O", "O stay T"}},
        {[](auto, GameObject* O) {
           moveTo(O, {3, 0, 0});
         },
         {"T exit O", "O exit T"}},
        {nothing, {}}}},
      {"centre moved into and out of reach",
       {{[](auto, GameObject* O) {
           O->getComponent<Collider>()->setCenter({-4.5f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {[](auto, GameObject* O) {
           O->getComponent<Collider>()->center = {0, 1000, 0};
         },
         {"T exit O", "O exit T"}}}},
      {"centre moved in and left there: stays until moved out",
       {{[](auto, GameObject* O) {
           O->getComponent<Collider>()->setCenter({-4.5f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {nothing, {"T stay O", "O stay T"}},
        {[](auto, GameObject* O) {
           O->getComponent<Collider>()->center = {-2.f, 0, 0};
         },
         {"T exit O", "O exit T"}},
        {nothing, {}}}},
      {"a moving parent carries the volume in and out",
       {{[](auto, GameObject* O) {
           moveTo(O->parent(), {-4.5f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {nothing, {"T stay O", "O stay T"}},
        {[](auto, GameObject* O) {
           moveTo(O->parent(), {0, 0, 0});
         },
         {"T exit O", "O exit T"}},
        {nothing, {}}}},
      {"the trigger moves in and stands still",
       {{[](GameObject* T, auto) {
           moveTo(T, {4, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {nothing, {"T stay O", "O stay T"}},
        {nothing, {"T stay O", "O stay T"}},
        {[](GameObject* T, auto) {
           moveTo(T, {0, 0, 0});
         },
         {"T exit O", "O exit T"}},
        {nothing, {}}}},
      {"scaled up into reach and back",
       {{[](auto, GameObject* O) { O->transform().localScale = glm::vec3(10.f); }, {"T enter O", "O enter T"}},
        {nothing, {"T stay O", "O stay T"}},
        {[](auto, GameObject* O) { O->transform().localScale = glm::vec3(1.f); }, {"T exit O", "O exit T"}},
        {nothing, {}}}},
      {"the trigger's radius grows into reach and shrinks",
       {{[](GameObject* T, auto) { T->getComponent<SphereCollider>()->radius = 4.6f; }, {"T enter O", "O enter T"}},
        {nothing, {"T stay O", "O stay T"}},
        {[](GameObject* T, auto) { T->getComponent<SphereCollider>()->radius = 1.f; }, {"T exit O", "O exit T"}},
        {nothing, {}}}},
      {"volume disabled inside: no exit; enabled again: enter",
       {{[](auto, GameObject* O) {
           moveTo(O, {0.5f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {[](auto, GameObject* O) { O->getComponent<Collider>()->setEnabled(false); }, {}},
        {nothing, {}},
        {[](auto, GameObject* O) { O->getComponent<Collider>()->setEnabled(true); }, {"T enter O", "O enter T"}}}},
      {"trigger disabled inside: no exit",
       {{[](auto, GameObject* O) {
           moveTo(O, {0.5f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {[](GameObject* T, auto) { T->getComponent<Collider>()->setEnabled(false); }, {}},
        {[](GameObject* T, auto) { T->getComponent<Collider>()->setEnabled(true); }, {"T enter O", "O enter T"}}}},
      {"object switched off inside: no exit; on again: enter",
       {{[](auto, GameObject* O) {
           moveTo(O, {0.5f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {[](auto, GameObject* O) { O->setActive(false); }, {}},
        {[](auto, GameObject* O) {
           moveTo(O, {9, 0, 0});
           O->setActive(true);
         },
         {}},
        {[](auto, GameObject* O) {
           moveTo(O, {0.5f, 0, 0});
         },
         {"T enter O", "O enter T"}}}},
      {"object destroyed inside: no exit",
       {{[](auto, GameObject* O) {
           moveTo(O, {0.5f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {[](auto, GameObject* O) { O->world().destroyImmediate(O); }, {}},
        {nothing, {}}}},
      {"turned solid inside: the pair ends",
       {{[](auto, GameObject* O) {
           moveTo(O, {0.5f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {[](GameObject* T, auto) { T->getComponent<Collider>()->setTrigger(false); }, {"T exit O", "O exit T"}}}},
      {"the box's size field grows it into reach and back",
       {{[](auto, GameObject* O) { O->getComponent<BoxCollider>()->size = glm::vec3(8.f); },
         {"T enter O", "O enter T"}},
        {nothing, {"T stay O", "O stay T"}},
        {[](auto, GameObject* O) { O->getComponent<BoxCollider>()->size = glm::vec3(1.f); },
         {"T exit O", "O exit T"}}}},
      {"the trigger field cleared inside: the pair ends",
       {{[](auto, GameObject* O) {
           moveTo(O, {0.5f, 0, 0});
         },
         {"T enter O", "O enter T"}},
        {[](GameObject* T, auto) { T->getComponent<Collider>()->isTrigger = false; }, {"T exit O", "O exit T"}}}},
      {"moved to another parent, keeping its local place",
       {{[](auto, GameObject* O) {
           GameObject* near = O->world().createObject("Near");
           near->transform().localPosition = {-4.5f, 0, 0};
           O->setParent(near, false);
         },
         {"T enter O", "O enter T"}},
        {nothing, {"T stay O", "O stay T"}},
        {[](auto, GameObject* O) { O->setParent(O->world().find("Holder"), false); }, {"T exit O", "O exit T"}}}},
      {"the other's tag and layer are reported",
       {{[](auto, GameObject* O) {
           O->tag = "Player";
           O->layer = 8;
           moveTo(O, {0.5f, 0, 0});
         },
         {"T enter O/Player/8", "O enter T"}}}},
  };
  for (const TriggerCase& c : cases) {
    SCOPED_TRACE(c.name);
    isletest::TestWorld local;
    triggerLog().clear();
    eng::World& lw = local.world();
    GameObject* T = lw.createInactive("T");
    auto* ts = T->addComponent<SphereCollider>();
    ts->radius = 1.f;
    ts->isTrigger = true;
    T->addComponent<PhysicsTriggerLog>();
    GameObject* holder = lw.createObject("Holder");
    GameObject* O = lw.createInactive("O", holder);
    O->transform().localPosition = {5, 0, 0};
    O->addComponent<BoxCollider>();
    O->addComponent<PhysicsTriggerLog>();
    T->setActive(true);
    O->setActive(true);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      c.steps[i].action(T, O);
      local.step(1);
      EXPECT_THAT(take(), ElementsAreArray(c.steps[i].reports));
    }
  }
}

TEST_F(PhysicsTest, TriggerPairsAreReportedOnceEachWayAndOnlyWithATriggerInvolved) {
  // Two triggers overlapping, two solids overlapping, two volumes of one object.
  GameObject* a = object("A", {0, 0, 0});
  sphere(a, 1, true);
  a->addComponent<PhysicsTriggerLog>();
  GameObject* b = object("B", {1, 0, 0});
  sphere(b, 1, true);
  b->addComponent<PhysicsTriggerLog>();
  GameObject* s1 = object("S1", {10, 0, 0});
  sphere(s1, 1);
  s1->addComponent<PhysicsTriggerLog>();
  GameObject* s2 = object("S2", {10.5f, 0, 0});
  sphere(s2, 1);
  s2->addComponent<PhysicsTriggerLog>();
  GameObject* self = object("Self", {20, 0, 0});
  sphere(self, 1, true);
  box(self, {1, 1, 1});
  self->addComponent<PhysicsTriggerLog>();
  for (GameObject* o : {a, b, s1, s2, self}) o->setActive(true);
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("A enter B", "B enter A"));
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("A stay B", "B stay A"));
}

TEST_F(PhysicsTest, TriggerReportsReachListenersAddedAndStopForListenersRemovedDuringAnOverlap) {
  GameObject* T = object("T", {0, 0, 0});
  sphere(T, 1, true);
  GameObject* O = object("O", {0.5f, 0, 0});
  box(O, {1, 1, 1});
  T->setActive(true);
  O->setActive(true);
  t.step(1);
  EXPECT_THAT(take(), IsEmpty());
  O->addComponent<PhysicsTriggerLog>();
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("O stay T"));
  auto* tLog = T->addComponent<PhysicsTriggerLog>();
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("T stay O", "O stay T"));
  w().destroyImmediate(O->getComponent<PhysicsTriggerLog>());
  w().destroyImmediate(tLog);
  t.step(1);
  EXPECT_THAT(take(), IsEmpty());
  // A listener given to O while T's report of this step is delivered hears
  // O's report of the same step.
  T->addComponent<PhysicsLogGiver>();
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("O stay T"));
}

TEST_F(PhysicsTest, TriggerReportsArriveInTheStepOfTheMoveAndInRegistrationOrder) {
  // Three triggers along x; the player sphere moves into all three at once.
  std::vector<GameObject*> zones;
  for (int i = 0; i < 3; ++i) {
    GameObject* z = object("Z" + std::to_string(i), {static_cast<float>(i) * 0.5f, 0, 0});
    sphere(z, 0.6f, true);
    z->setActive(true);
    zones.push_back(z);
  }
  GameObject* p = object("P", {0, 10, 0});
  sphere(p, 0.5f);
  p->addComponent<PhysicsTriggerLog>();
  p->setActive(true);
  t.step(1);
  EXPECT_THAT(take(), IsEmpty());
  moveTo(p, {0.5f, 0, 0});
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("P enter Z0", "P enter Z1", "P enter Z2"));
  moveTo(p, {1.7f, 0, 0});  // still touching Z2 only
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("P exit Z0", "P exit Z1", "P stay Z2"));
}

TEST_F(PhysicsTest, TriggerSeesTheRightVolumeOfABodyAndFollowsAFallingBody) {
  // A dynamic body made of two child spheres and a small trigger of its own
  // falls through a trigger slab onto a solid floor.
  GameObject* slab = object("Slab", {0, 0, 0});
  box(slab, {10, 0.2f, 10}, true);
  slab->addComponent<PhysicsTriggerLog>();
  slab->setActive(true);
  GameObject* floor = object("Floor", {0, -3.5f, 0});
  box(floor, {10, 1.f, 10});
  floor->setActive(true);
  GameObject* body = object("Body", {0, 2, 0});
  body->addComponent<Rigidbody>()->angularDrag = 5.f;
  GameObject* low = object("Low", {0, -0.5f, 0}, 0, body);
  sphere(low, 0.25f);
  GameObject* high = object("High", {0, 0.5f, 0}, 0, body);
  sphere(high, 0.25f);
  GameObject* sensor = object("Sensor", {0, 0, 0}, 0, body);
  sphere(sensor, 0.1f, true);
  sensor->addComponent<PhysicsTriggerLog>();
  for (GameObject* o : {low, high, sensor}) o->setActive(true);
  body->setActive(true);

  std::vector<std::string> enters;
  for (int i = 0; i < 150; ++i) {
    t.step(1);
    for (const std::string& s : take())
      if (s.find(" enter ") != std::string::npos) enters.push_back(s);
  }
  // The lower sphere reaches the slab first, then the carried sensor, then
  // the upper sphere; the volumes of one body never report each other.
  EXPECT_THAT(enters, ElementsAre("Slab enter Low", "Slab enter Sensor", "Sensor enter Slab", "Slab enter High"));
  // At rest on the floor (top at -3): the lower sphere's bottom touches it.
  EXPECT_NEAR(body->transform().position().y, -3.f + 0.25f + 0.5f, 0.03f);
  EXPECT_NEAR(body->transform().position().x, 0.f, 0.01f);
}

// ---- queries ---------------------------------------------------------------------

class QueryTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    // Nearest surfaces from the origin: Capsule 1.2 m, Sphere, Trigger and
    // BodyChild 1.4 m, Scaled 1.5 m, Box 1.9 m, Far 5 m; Off and Disabled sit on
    // the origin but are not live.
    make("Sphere", {2.f, 0, 0}, 1, [&](GameObject* o) { sphere(o, 0.6f); });
    make("Capsule", {0, 0, 2.2f}, 2, [&](GameObject* o) {
      auto* c = o->addComponent<CapsuleCollider>();
      c->radius = 0.3f;
      c->height = 2.f;
      c->direction = 2;  // along z: its near cap reaches z = 1.2
    });
    make("Box", {0, 2.4f, 0}, 3, [&](GameObject* o) { box(o, {1, 1, 1}); });  // bottom face at 1.9
    make("Trigger", {-2.f, 0, 0}, 1, [&](GameObject* o) { sphere(o, 0.6f, true); });
    make("Far", {6, 0, 0}, 1, [&](GameObject* o) { sphere(o, 1.f); });
    make(
        "Off", {0, 0, 0}, 1, [&](GameObject* o) { sphere(o, 1.f); }, false);
    make("Disabled", {0, 0, 0}, 1, [&](GameObject* o) { sphere(o, 1.f)->setEnabled(false); });
    make("Scaled", {0, -3.5f, 0}, 4, [&](GameObject* o) {
      o->transform().localScale = glm::vec3(4.f);
      sphere(o, 0.5f);  // radius 2 after scale: reaches y = -1.5
    });
    GameObject* body =
        make("Body", {0, 0, -2.f}, 5, [&](GameObject* o) { o->addComponent<Rigidbody>()->useGravity = false; });
    make(
        "BodyChild", {0, 0, 0}, 6, [&](GameObject* o) { sphere(o, 0.6f); }, true, body);
  }
  GameObject* make(const std::string& name, glm::vec3 pos, int layer, std::function<void(GameObject*)> fill,
                   bool active = true, GameObject* parent = nullptr) {
    GameObject* o = object(name, pos, layer, parent);
    fill(o);
    if (active) o->setActive(true);
    return o;
  }
};

TEST_F(QueryTest, OverlapSphereFindsEveryLiveVolumeOnTheMaskOnce) {
  struct Case {
    float radius;
    int mask;
    eng::QueryTriggers triggers;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {2.f,
       eng::kAllLayers,
       eng::QueryTriggers::Collide,
       {"Sphere", "Capsule", "Box", "Trigger", "Scaled", "BodyChild"}},
      {2.f, eng::kAllLayers, eng::QueryTriggers::Ignore, {"Sphere", "Capsule", "Box", "Scaled", "BodyChild"}},
      {2.f, 1 << 1, eng::QueryTriggers::Collide, {"Sphere", "Trigger"}},
      {2.f, (1 << 2) | (1 << 3), eng::QueryTriggers::Collide, {"Capsule", "Box"}},
      {2.f, 1 << 6, eng::QueryTriggers::Collide, {"BodyChild"}},  // a body's volume carries its own object's layer
      {2.f, 1 << 5, eng::QueryTriggers::Collide, {}},             // the body's object has no volume itself
      {1.f, eng::kAllLayers, eng::QueryTriggers::Collide, {}},    // nothing reaches within 1 m
      {1.3f, eng::kAllLayers, eng::QueryTriggers::Collide, {"Capsule"}},
      {2.f, 0, eng::QueryTriggers::Collide, {}},
  };
  t.step(1);
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + " mask " + std::to_string(c.mask));
    EXPECT_THAT(names(physics().overlapSphere({0, 0, 0}, c.radius, c.mask, c.triggers)), ElementsAreArray(c.expected));
  }
}

TEST_F(QueryTest, QueriesSeeTransformMovesAtTheNextStepAndSetterChangesAtOnce) {
  t.step(1);
  GameObject* far = w().find("Far");
  moveTo(far, {0, 0, 0});
  EXPECT_THAT(names(physics().overlapSphere({0, 0, 0}, 0.5f)), IsEmpty());
  physics().syncTransforms();
  EXPECT_THAT(names(physics().overlapSphere({0, 0, 0}, 0.5f)), ElementsAre("Far"));
  far->getComponent<SphereCollider>()->setCenter({0, 1000, 0});
  EXPECT_THAT(names(physics().overlapSphere({0, 0, 0}, 0.5f)), IsEmpty());
  EXPECT_THAT(names(physics().overlapSphere({0, 1000, 0}, 0.5f)), ElementsAre("Far"));
  far->getComponent<SphereCollider>()->setRadius(0.1f);
  EXPECT_THAT(names(physics().overlapSphere({0, 1000, 0.5f}, 0.3f)), IsEmpty());
}

TEST_F(PhysicsTest, SphereCastDownReportsTheNearestHitOnTheMask) {
  // Three slabs under the origin: sea at -1 (layer 4), ground at -3 (layer
  // 11), lake at -5 (layer 16); and a volume around the origin itself.
  auto slab = [&](const char* name, float top, int layer) {
    GameObject* o = object(name, {0, top - 0.5f, 0}, layer);
    box(o, {10, 1, 10});
    o->setActive(true);
  };
  slab("Sea", -1, 4);
  slab("Ground", -3, 11);
  slab("Lake", -5, 16);
  GameObject* around = object("Around", {0, 0, 0}, 11);
  sphere(around, 0.5f);
  around->setActive(true);
  t.step(1);

  struct Case {
    int mask;
    float maxDistance;
    const char* expected;  // nullptr: no hit
    float pointY;
  };
  const std::vector<Case> cases = {
      {eng::kAllLayers, 10, "Sea", -1}, {(1 << 11) | (1 << 16), 10, "Ground", -3},
      {1 << 16, 10, "Lake", -5},        {1 << 16, 4, nullptr, 0},  // the lake is 4.7 m below the sphere's bottom
      {1 << 16, 5, "Lake", -5},         {1 << 5, 10, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mask ") + std::to_string(c.mask) + " max " + std::to_string(c.maxDistance));
    auto hit = physics().sphereCastDown({0, 0, 0}, 0.3f, c.maxDistance, c.mask);
    if (!c.expected) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object->name, c.expected);
    EXPECT_EQ(hit->layer, hit->object->layer);
    EXPECT_NEAR(hit->point.y, c.pointY, 0.02f);
    EXPECT_NEAR(hit->distance, -c.pointY - 0.3f, 0.02f);
  }
}

// ---- terrain and bodies ------------------------------------------------------------

eng::TerrainData slope() {
  // 9 x 9 samples, 2 m cells, rising 0.5 m per metre along x plus a bump.
  eng::TerrainData d;
  d.samplesX = 9;
  d.samplesZ = 9;
  d.cellSize = 2.f;
  d.heights.resize(81);
  for (int z = 0; z < 9; ++z)
    for (int x = 0; x < 9; ++x)
      d.heights[static_cast<std::size_t>(z * 9 + x)] = 0.5f * 2.f * x + (x == 4 && z == 4 ? 3.f : 0.f);
  d.layers.assign(64, eng::TerrainLayer::Grass);
  return d;
}

GameObject* makeTerrain(eng::World& w, glm::vec3 origin) {
  GameObject* o = w.createInactive("Ground");
  o->transform().localPosition = origin;
  o->layer = 11;
  o->addComponent<eng::Terrain>()->setData(slope());
  o->addComponent<eng::TerrainCollider>();
  o->setActive(true);
  return o;
}

TEST_F(PhysicsTest, TerrainHeightFieldMatchesTheTerrainSurface) {
  GameObject* ground = makeTerrain(w(), {-10, 2, -10});
  auto* terrain = ground->getComponent<eng::Terrain>();
  t.step(1);
  // Points across cells, on both triangles of a cell and on the bump.
  for (glm::vec2 p : {glm::vec2(-9.f, -9.f), glm::vec2(-3.3f, 4.1f), glm::vec2(0.9f, 0.2f), glm::vec2(0.f, 0.f),
                      glm::vec2(-0.5f, 1.2f), glm::vec2(5.5f, -7.7f)}) {
    SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
    auto hit = physics().sphereCastDown({p.x, 30, p.y}, 0.01f, 60, 1 << 11);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.y, terrain->sampleHeight({p.x, 0, p.y}), 0.03f);
    EXPECT_EQ(hit->collider, ground->getComponent<Collider>());
  }
  // Editing the grid rebuilds the volume at the next step.
  eng::TerrainData flat = slope();
  std::fill(flat.heights.begin(), flat.heights.end(), 1.f);
  terrain->setData(flat);
  t.step(1);
  auto hit = physics().sphereCastDown({0, 30, 0}, 0.01f, 60, 1 << 11);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.y, 3.f, 0.03f);
}

TEST_F(PhysicsTest, TerrainColliderWithoutATerrainSaysSoAndStaysOut) {
  GameObject* o = object("Bare", {0, 0, 0});
  o->addComponent<eng::TerrainCollider>();
  o->setActive(true);
  t.step(2);
  EXPECT_THAT(
      t.logTexts(eng::LogLevel::Error),
      ElementsAre("TerrainCollider on '/Bare': no Terrain on the object and none assigned; the volume is left out"));
  EXPECT_THAT(physics().overlapSphere({0, 0, 0}, 100.f), IsEmpty());
}

TEST_F(PhysicsTest, BodySettlesInATerrainBowl) {
  // 9 x 9 samples, 2 m cells, lowest at sample (4, 4): world (-2, 0, -2).
  eng::TerrainData bowl = slope();
  for (int z = 0; z < 9; ++z)
    for (int x = 0; x < 9; ++x) bowl.setSample(x, z, 0.2f * static_cast<float>((x - 4) * (x - 4) + (z - 4) * (z - 4)));
  GameObject* ground = makeTerrain(w(), {-10, 0, -10});
  ground->getComponent<eng::Terrain>()->setData(bowl);
  GameObject* ball = object("Ball", {-4.5f, 6, -1});
  auto* rb = ball->addComponent<Rigidbody>();
  rb->drag = 1.f;
  sphere(ball, 0.5f);
  ball->setActive(true);
  t.stepSeconds(3.0);
  EXPECT_FALSE(rb->isSleeping());  // still rolling about the hollow
  t.stepSeconds(12.0);
  const glm::vec3 p = ball->transform().position();
  EXPECT_NEAR(p.x, -2.f, 0.1f);
  EXPECT_NEAR(p.z, -2.f, 0.1f);
  EXPECT_NEAR(p.y, 0.5f, 0.03f);
  EXPECT_TRUE(rb->isSleeping());
  EXPECT_LT(glm::length(rb->velocity()), 0.01f);
  // Once at rest it stays there.
  t.stepSeconds(2.0);
  EXPECT_EQ(ball->transform().position(), p);
}

// Thin planks (16 cm) thrown down into a bowl at a crate burst's speeds, in
// many poses, on slopes up to 40 degrees: each comes to rest on the ground,
// none passes through it.
TEST_F(PhysicsTest, ThinPlanksThrownIntoABowlRestOnItInEveryPose) {
  // 9 x 9 samples, 2 m cells, lowest at sample (4, 4): world (-2, 0, -2).
  eng::TerrainData bowl = slope();
  for (int z = 0; z < 9; ++z)
    for (int x = 0; x < 9; ++x) bowl.setSample(x, z, 0.2f * static_cast<float>((x - 4) * (x - 4) + (z - 4) * (z - 4)));
  GameObject* ground = makeTerrain(w(), {-10, 0, -10});
  auto* terrain = ground->getComponent<eng::Terrain>();
  terrain->setData(bowl);
  struct Plank {
    GameObject* o;
    Rigidbody* rb;
  };
  std::vector<Plank> planks;
  for (int i = 0; i < 24; ++i) {
    // On a ring 2 to 5 m round the bottom, 1.5 m above the ground.
    const float a = glm::radians(15.f * static_cast<float>(i)), r = 2.f + static_cast<float>(i % 4);
    const float x = -2.f + r * std::cos(a), z = -2.f + r * std::sin(a);
    GameObject* o = object("Plank" + std::to_string(i), {x, terrain->sampleHeight({x, 0, z}) + 1.5f, z});
    o->transform().localRotation =
        glm::angleAxis(a * 3.f, glm::normalize(glm::vec3(1.f, 0.3f * static_cast<float>(i % 3), 0.5f)));
    auto* rb = o->addComponent<Rigidbody>();
    box(o, {0.8f, 0.16f, 0.8f});
    o->setActive(true);
    planks.push_back({o, rb});
  }
  t.step(1);
  for (std::size_t i = 0; i < planks.size(); ++i) {
    planks[i].rb->setVelocity({i % 2 ? 2.f : -2.f, -6.f, 1.f});
    planks[i].rb->setAngularVelocity(glm::vec3(7.f, 0.f, 0.f) * (i % 4 < 2 ? 1.f : -1.f));
  }
  t.stepSeconds(2.5);
  for (const Plank& p : planks) {
    const glm::vec3 at = p.o->transform().position();
    EXPECT_GT(at.y, terrain->sampleHeight(at) - 0.1f) << p.o->name << " at " << ::testing::PrintToString(at);
  }
}

TEST_F(PhysicsTest, BodiesFollowGravityKinematicAndImpulseSettings) {
  struct Case {
    const char* name;
    std::function<void(Rigidbody&)> setup;  // before the first step
    glm::vec3 velocityAfterOneStep;
    float dropAfterOneSecond;  // how far the body fell
  };
  const float g = 9.81f, dt = 0.02f;
  const std::vector<Case> cases = {
      // Each step adds g * dt to the speed, then moves: 50 steps fall g dt^2 (1 + ... + 50).
      {"falls under gravity", [](Rigidbody&) {}, {0, -g * dt, 0}, g * dt * dt * 1275.f},
      {"gravity off stays", [](Rigidbody& r) { r.useGravity = false; }, {0, 0, 0}, 0.f},
      {"kinematic ignores gravity and forces",
       [](Rigidbody& r) {
         r.isKinematic = true;
         r.addForce({50, 0, 0}, eng::ForceMode::Impulse);
       },
       {0, 0, 0},
       0.f},
      {"impulse over mass",
       [](Rigidbody& r) {
         r.useGravity = false;
         r.mass = 2.f;
         r.addForce({4, 0, 0}, eng::ForceMode::Impulse);
       },
       {2, 0, 0},
       0.f},
      {"velocity change ignores mass",
       [](Rigidbody& r) {
         r.useGravity = false;
         r.mass = 5.f;
         r.addForce({0, 0, 3}, eng::ForceMode::VelocityChange);
       },
       {0, 0, 3},
       0.f},
      {"force acts over one step",
       [](Rigidbody& r) {
         r.useGravity = false;
         r.mass = 2.f;
         r.addForce({100, 0, 0});
       },
       {100.f / 2.f * dt, 0, 0},
       0.f},
      {"switched to kinematic later keeps still", [](Rigidbody& r) { r.setKinematic(true); }, {0, 0, 0}, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    isletest::TestWorld local;
    GameObject* o = local.world().createInactive("B");
    o->transform().localPosition = {0, 100, 0};
    auto* rb = o->addComponent<Rigidbody>();
    o->addComponent<SphereCollider>();
    o->setActive(true);
    c.setup(*rb);
    local.step(1);
    const glm::vec3 v = rb->velocity();
    EXPECT_NEAR(v.x, c.velocityAfterOneStep.x, 1e-3f);
    EXPECT_NEAR(v.y, c.velocityAfterOneStep.y, 1e-3f);
    EXPECT_NEAR(v.z, c.velocityAfterOneStep.z, 1e-3f);
    local.step(49);
    EXPECT_NEAR(100.f - o->transform().position().y, c.dropAfterOneSecond, 0.1f);
  }
}

TEST_F(PhysicsTest, KinematicBodyIsMovedByCodeAndPushesDynamicBodies) {
  GameObject* pusher = object("Pusher", {-3, 0, 0});
  auto* kb = pusher->addComponent<Rigidbody>();
  kb->isKinematic = true;
  box(pusher, {1, 1, 1});
  GameObject* crate = object("Crate", {0, 0, 0});
  crate->addComponent<Rigidbody>()->useGravity = false;
  box(crate, {1, 1, 1});
  pusher->setActive(true);
  crate->setActive(true);
  for (int i = 0; i < 60; ++i) {
    moveTo(pusher, {-3.f + 0.05f * static_cast<float>(i), 0, 0});
    t.step(1);
  }
  // The pusher ends at x = -0.05; the crate was shoved ahead of it.
  EXPECT_EQ(pusher->transform().position().x, -3.f + 0.05f * 59.f);
  EXPECT_GT(crate->transform().position().x, 0.9f);
}

// Bodies left still fall asleep, a kinematic one too; a move wakes them,
// whether code moves the body itself or an object it hangs under.
TEST_F(PhysicsTest, StillBodiesWakeWhenMovedByCodeOrByAParent) {
  struct Case {
    const char* name;
    bool viaParent;
  };
  for (const Case& c : {Case{"moved by code", false}, Case{"moved by its parent", true}}) {
    SCOPED_TRACE(c.name);
    isletest::TestWorld local;
    eng::World& lw = local.world();
    GameObject* rig = lw.createInactive("Rig");
    GameObject* pusher = lw.createObject("Pusher", rig);  // switched on with the rig
    pusher->transform().localPosition = {-3, 0, 0};
    pusher->addComponent<Rigidbody>()->isKinematic = true;
    pusher->addComponent<BoxCollider>();
    GameObject* crate = lw.createInactive("Crate");
    auto* crateBody = crate->addComponent<Rigidbody>();
    crateBody->useGravity = false;
    crate->addComponent<BoxCollider>();
    GameObject* gate = lw.createInactive("Gate");
    gate->transform().localPosition = {-1.5f, 0, 0};
    auto* gateVolume = gate->addComponent<SphereCollider>();
    gateVolume->isTrigger = true;
    gateVolume->radius = 0.5f;
    gate->addComponent<PhysicsTriggerLog>();
    rig->setActive(true);
    crate->setActive(true);
    gate->setActive(true);
    local.stepSeconds(5.0);  // long past the time still bodies take to fall asleep
    EXPECT_TRUE(crateBody->isSleeping());
    triggerLog().clear();
    for (int i = 1; i <= 60; ++i) {
      GameObject* moved = c.viaParent ? rig : pusher;
      const float x = 0.05f * static_cast<float>(i);
      moved->transform().localPosition = c.viaParent ? glm::vec3(x, 0, 0) : glm::vec3(-3.f + x, 0, 0);
      local.step(1);
    }
    // The pusher went through the gate (a trigger) and shoved the crate ahead of it.
    EXPECT_NEAR(pusher->transform().position().x, 0.f, 1e-5f);
    EXPECT_GT(crate->transform().position().x, 0.9f);
    EXPECT_FALSE(crateBody->isSleeping());
    const std::vector<std::string> reports = triggerLog();
    EXPECT_NE(std::find(reports.begin(), reports.end(), "Gate enter Pusher"), reports.end());
    EXPECT_NE(std::find(reports.begin(), reports.end(), "Gate exit Pusher"), reports.end());
  }
}

TEST_F(PhysicsTest, TorqueImpulseSpinsAboutItsAxis) {
  GameObject* o = object("Spinner", {0, 0, 0});
  auto* rb = o->addComponent<Rigidbody>();
  rb->useGravity = false;
  rb->angularDrag = 0.f;
  box(o, {1, 1, 1});
  o->setActive(true);
  rb->addTorque({0, 2, 0}, eng::ForceMode::Impulse);
  t.step(1);
  const glm::vec3 w = rb->angularVelocity();
  EXPECT_GT(w.y, 0.5f);
  EXPECT_NEAR(w.x, 0.f, 1e-4f);
  EXPECT_NEAR(w.z, 0.f, 1e-4f);
  t.step(24);  // half a second at a constant spin turns the object about y
  const glm::vec3 fwd = o->transform().forward();
  EXPECT_NEAR(fwd.y, 0.f, 1e-3f);
  EXPECT_LT(fwd.z, 0.999f);
}

// However hard it is twisted, a body spins no faster than its limit, about
// the axis it was twisted about: a thin plank given a crate's burst of torque
// would otherwise turn a third of a revolution per step.
TEST_F(PhysicsTest, SpinIsHeldToTheBodysLimitWhateverTheTorque) {
  struct Case {
    const char* name;
    eng::ForceMode mode;
    glm::vec3 torque;
    float limit;
    float expected;  // the spin after one step
  };
  const std::vector<Case> cases = {
      {"a step's torque, the default limit", eng::ForceMode::Force, {300, 0, 0}, 7.f, 7.f},
      {"an impulse", eng::ForceMode::Impulse, {0, 0, 5}, 7.f, 7.f},
      {"a raised limit", eng::ForceMode::Force, {300, 0, 0}, 50.f, 50.f},
      {"a twist below the limit is kept", eng::ForceMode::Impulse, {0.1f, 0, 0}, 7.f, -1.f},
  };
  float x = 0.f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* o = object(c.name, {x += 5.f, 0, 0});
    auto* rb = o->addComponent<Rigidbody>();
    rb->useGravity = false;
    rb->angularDrag = 0.f;
    if (c.limit != 7.f) rb->maxAngularVelocity = c.limit;
    box(o, {0.8f, 0.16f, 0.8f});
    o->setActive(true);
    t.step(1);
    rb->addTorque(c.torque, c.mode);
    t.step(1);
    const glm::vec3 w = rb->angularVelocity();
    if (c.expected > 0.f) {
      EXPECT_NEAR(glm::length(w), c.expected, 0.01f * c.expected);
    } else {
      EXPECT_GT(glm::length(w), 0.5f);
      EXPECT_LT(glm::length(w), 7.f);
    }
    EXPECT_GT(glm::dot(glm::normalize(w), glm::normalize(c.torque)), 0.999f);
    t.step(10);  // the spin lasts at its limit
    EXPECT_NEAR(glm::length(rb->angularVelocity()), glm::length(w), 0.01f * glm::length(w));
  }
}

TEST_F(PhysicsTest, VolumesAndBodiesLoadFromSceneFields) {
  t.load(R"({"objects": [
    {"name": "Zone", "layer": 9, "position": [0, 0, 0],
     "components": [{"type": "CapsuleCollider", "isTrigger": true, "center": [0, 1, 0], "radius": 0.5, "height": 3, "direction": 1},
                    {"type": "PhysicsTriggerLog"}]},
    {"name": "Rock", "position": [0, 3.4, 0],
     "components": [{"type": "Rigidbody", "mass": 3, "useGravity": false, "isKinematic": true},
                    {"type": "SphereCollider", "radius": 0.5}]}
  ]})");
  t.step(1);
  // The capsule spans y -0.5 .. 2.5 around its centre at y 1; the rock's bottom is at 2.9.
  EXPECT_THAT(take(), IsEmpty());
  EXPECT_THAT(names(physics().overlapSphere({0, 2.4f, 0}, 0.05f, 1 << 9)), ElementsAre("Zone"));
  EXPECT_THAT(names(physics().overlapSphere({0, -0.6f, 0}, 0.05f, 1 << 9)), IsEmpty());
  GameObject* rock = t.find("Rock");
  moveTo(rock, {0, 2.8f, 0});
  t.step(1);
  EXPECT_THAT(take(), ElementsAre("Zone enter Rock"));
  EXPECT_EQ(rock->getComponent<Rigidbody>()->mass, 3.f);
  t.step(10);
  EXPECT_EQ(rock->transform().position().y, 2.8f);  // kinematic: stays where code put it
}

}  // namespace

namespace {

// Where every volume of the scattered scene stands at one moment.
struct Layout {
  struct Item {
    glm::vec3 position;
    bool trigger;
    bool sphere;
    bool body;  // a kinematic body carrying the volume
  };
  std::vector<Item> items;
};

// Builds the layout in `w` with a trigger log on every object.
void build(eng::World& w, const Layout& l) {
  for (std::size_t i = 0; i < l.items.size(); ++i) {
    const Layout::Item& it = l.items[i];
    GameObject* o = w.createInactive("v" + std::to_string(i));
    o->transform().localPosition = it.position;
    if (it.body) o->addComponent<Rigidbody>()->isKinematic = true;
    if (it.sphere) {
      auto* s = o->addComponent<SphereCollider>();
      s->radius = 0.6f;
      s->isTrigger = it.trigger;
    } else {
      auto* b = o->addComponent<BoxCollider>();
      b->size = {1.f, 1.f, 1.f};
      b->isTrigger = it.trigger;
    }
    o->addComponent<PhysicsTriggerLog>();
    o->setActive(true);
  }
}

}  // namespace

// A scene of mostly still volumes with a few that move, pause and move
// again: after every step, the pairs the reports say are touching are the
// pairs a scene built from scratch at the same places reports entering.
TEST(PhysicsTriggerCache, StepwiseReportsMatchAFreshSceneAtEveryStep) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> across(-4.f, 4.f);
  Layout layout;
  for (int i = 0; i < 70; ++i)
    layout.items.push_back({{across(rng), across(rng) * 0.25f, across(rng)}, i % 3 != 0, i % 2 == 0, false});
  // Movers: two triggers, two solids, a kinematic body with a solid volume
  // and one carrying a trigger.
  const std::vector<std::size_t> movers = {0, 1, 2, 3, 70, 71};
  layout.items[0].trigger = layout.items[1].trigger = true;
  layout.items[2].trigger = layout.items[3].trigger = false;
  layout.items.push_back({{0, 0, 0}, false, true, true});
  layout.items.push_back({{1, 0, 1}, true, false, true});

  isletest::TestWorld a;
  triggerLog().clear();
  build(a.world(), layout);
  std::set<std::pair<std::string, std::string>> touching;
  std::uniform_int_distribution<int> coin(0, 2);
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    for (std::size_t m : movers) {
      if (step > 0 && coin(rng) == 0) continue;  // stays put this step
      layout.items[m].position = {across(rng), across(rng) * 0.25f, across(rng)};
      a.find("v" + std::to_string(m))->transform().localPosition = layout.items[m].position;
    }
    a.step(1);
    for (const std::string& line : triggerLog()) {
      std::istringstream in(line);
      std::string self, kind, other;
      in >> self >> kind >> other;
      if (kind == "enter") {
        EXPECT_TRUE(touching.insert({self, other}).second) << line;
      } else if (kind == "stay") {
        EXPECT_TRUE(touching.count({self, other})) << line;
      } else {
        EXPECT_EQ(touching.erase({self, other}), 1u) << line;
      }
    }
    triggerLog().clear();

    std::set<std::pair<std::string, std::string>> truth;
    {
      isletest::TestWorld fresh;
      build(fresh.world(), layout);
      fresh.step(1);
      for (const std::string& line : triggerLog()) {
        std::istringstream in(line);
        std::string self, kind, other;
        in >> self >> kind >> other;
        EXPECT_EQ(kind, "enter") << line;
        truth.insert({self, other});
      }
      triggerLog().clear();
    }
    EXPECT_EQ(touching, truth);
    if (touching != truth) break;
  }
  EXPECT_GT(touching.size(), 0u);
}

// ---- exact queries against the simulation's own contact tests --------------------

namespace {

// The names a probe's trigger reports say it touches at this step.
std::set<std::string> probeTouches(const std::string& probe) {
  std::set<std::string> out;
  for (const std::string& line : triggerLog()) {
    std::istringstream in(line);
    std::string self, kind, other;
    in >> self >> kind >> other;
    if (self != probe || kind == "exit") continue;
    out.insert(other.substr(0, other.find('/')));
  }
  triggerLog().clear();
  return out;
}

std::set<std::string> nameSet(const std::vector<Collider*>& cs) {
  std::set<std::string> out;
  for (Collider* c : cs) out.insert(c->gameObject().name);
  return out;
}

bool subset(const std::set<std::string>& a, const std::set<std::string>& b) {
  return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

std::string joined(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& n : s) out += n + " ";
  return out;
}

}  // namespace

// Spheres, turned and scaled boxes and capsules along each axis, and a
// height field; a trigger sphere jumps to random places with random radii.
// What the overlap query finds must be what the trigger pass (Bullet's
// contact test) reports, up to a hair's breadth at the surfaces: the query
// of a slightly smaller sphere finds no more, of a slightly larger one no
// fewer.
TEST_F(PhysicsTest, OverlapSphereAgreesWithTheTriggerContactTestOnRandomPlaces) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> across(-6.f, 6.f), unit(0.f, 1.f), angle(-3.14f, 3.14f);
  makeTerrain(w(), {-8, -4, -8});
  for (int i = 0; i < 40; ++i) {
    GameObject* o = object("V" + std::to_string(i), {across(rng), across(rng) * 0.3f, across(rng)});
    o->transform().localRotation = glm::quat(glm::vec3(angle(rng), angle(rng), angle(rng)));
    if (i % 5 == 4) o->transform().localScale = glm::vec3(0.5f + unit(rng), 0.5f + unit(rng), 0.5f + unit(rng));
    switch (i % 3) {
      case 0: sphere(o, 0.2f + unit(rng))->center = {unit(rng) - 0.5f, 0, 0}; break;
      case 1: box(o, {0.2f + 2 * unit(rng), 0.2f + 2 * unit(rng), 0.2f + 2 * unit(rng)}); break;
      default: {
        auto* c = o->addComponent<CapsuleCollider>();
        c->radius = 0.2f + 0.5f * unit(rng);
        c->height = 3.f * unit(rng);  // some shorter than their diameter: spheres
        c->direction = i % 2 == 0 ? 0 : (i % 4 == 1 ? 1 : 2);
        break;
      }
    }
    o->setActive(true);
  }
  GameObject* probe = object("Probe", {0, 0, 0});
  auto* ball = sphere(probe, 1.f, true);
  probe->addComponent<PhysicsTriggerLog>();
  probe->setActive(true);
  t.step(1);
  triggerLog().clear();

  constexpr float kHair = 2e-3f;
  int touching = 0;
  for (int k = 0; k < 300; ++k) {
    const glm::vec3 at(across(rng), across(rng) * 0.6f - 1.f, across(rng));
    const float r = 0.05f + 1.5f * unit(rng);
    SCOPED_TRACE("probe " + std::to_string(k));
    probe->transform().localPosition = at;
    ball->setRadius(r);
    t.step(1);
    const std::set<std::string> reported = probeTouches("Probe");
    std::set<std::string> inner = nameSet(physics().overlapSphere(at, r - kHair));
    std::set<std::string> outer = nameSet(physics().overlapSphere(at, r + kHair));
    inner.erase("Probe");
    outer.erase("Probe");
    EXPECT_TRUE(subset(inner, reported)) << "query " << joined(inner) << "reports " << joined(reported);
    EXPECT_TRUE(subset(reported, outer)) << "reports " << joined(reported) << "query " << joined(outer);
    touching += static_cast<int>(reported.size());
  }
  EXPECT_GT(touching, 150);  // the places were not all empty
}

// A downward cast meets the height field where a sphere first touches it:
// the point lies on the surface at one radius from the sphere's centre,
// a little less travel leaves the sphere clear of the ground, a little
// more makes them touch. Origins on cell edges, on a grid corner, on the
// diagonal of a cell, on the slope, on the bump and half off the grid.
TEST_F(PhysicsTest, SphereCastOnTheHeightFieldStopsAtTheFirstTouch) {
  GameObject* ground = makeTerrain(w(), {-8, 0, -8});
  auto* terrain = ground->getComponent<eng::Terrain>();
  t.step(1);
  struct Case {
    glm::vec2 at;
    float radius;
  };
  const std::vector<Case> cases = {
      {{-6.f, -5.3f}, 0.3f},  // on the edge between two cells along x
      {{-3.1f, -4.f}, 0.3f},  // on an edge along z
      {{-4.f, -4.f}, 0.5f},   // on a grid corner
      {{-5.f, -5.f}, 0.4f},   // on a cell's diagonal
      {{-5.f, -5.f}, 1.7f},   // wider than a cell
      {{0.f, 0.f}, 0.6f},     // on the bump's top (7 m)
      {{0.9f, -0.7f}, 1.2f},  // beside the bump: meets its flank first
      {{-8.f, 0.f}, 0.5f},    // half off the grid's edge
      {{7.9f, 7.9f}, 0.3f},   // at the far corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y) + " r " + std::to_string(c.radius));
    const glm::vec3 origin(c.at.x, 20.f, c.at.y);
    auto hit = physics().sphereCastDown(origin, c.radius, 40.f, 1 << 11);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object, ground);
    const glm::vec3 centre = origin - glm::vec3(0, hit->distance, 0);
    EXPECT_NEAR(glm::length(centre - hit->point), c.radius, 1e-3f);
    EXPECT_NEAR(hit->point.y, terrain->sampleHeight(hit->point), 1e-3f);
    EXPECT_NEAR(glm::length(hit->normal), 1.f, 1e-4f);
    EXPECT_GT(hit->normal.y, 0.f);
    EXPECT_THAT(names(physics().overlapSphere(centre + glm::vec3(0, 2e-3f, 0), c.radius, 1 << 11)), IsEmpty());
    EXPECT_THAT(names(physics().overlapSphere(centre - glm::vec3(0, 2e-3f, 0), c.radius, 1 << 11)),
                ElementsAre("Ground"));
  }
  // Too short a cast, a start already touching the ground, and a start
  // off the grid find nothing.
  EXPECT_FALSE(physics().sphereCastDown({-5, 20, -5}, 0.3f, 5.f, 1 << 11).has_value());
  EXPECT_FALSE(physics().sphereCastDown({0, 7.3f, 0}, 0.5f, 10.f, 1 << 11).has_value());
  EXPECT_FALSE(physics().sphereCastDown({20, 20, 0}, 0.5f, 40.f, 1 << 11).has_value());
}

// Other volumes near the path are swept as before and the nearer hit wins.
TEST_F(PhysicsTest, SphereCastPicksTheNearerOfTheHeightFieldAndATallBox) {
  GameObject* ground = makeTerrain(w(), {-8, 0, -8});
  GameObject* pillar = object("Pillar", {-4, 5, -4}, 11);
  box(pillar, {1, 10, 1});  // top at y = 10
  pillar->setActive(true);
  GameObject* sign = object("Sign", {2, 6, 2}, 9);
  box(sign, {1, 1, 1});
  sign->setActive(true);
  t.step(1);
  struct Case {
    glm::vec3 origin;
    int mask;
    GameObject* expected;
    float distance;
  };
  const std::vector<Case> cases = {
      {{-4, 20, -4}, 1 << 11, pillar, 20.f - 10.f - 0.3f},     // on the pillar's top
      {{-3.6f, 20, -4}, 1 << 11, pillar, 20.f - 10.f - 0.3f},  // its top's edge is under the sphere
      // Clears it: the slope (0.5 m a metre, 2.45 m high there) under it.
      {{-3.1f, 20, -4}, 1 << 11, ground, 20.f - 2.45f - 0.3f * std::sqrt(1.25f)},
      {{2, 20, 2}, 1 << 11, ground, -1.f},                           // the sign is on another layer
      {{2, 20, 2}, (1 << 11) | (1 << 9), sign, 20.f - 6.5f - 0.3f},  // ... unless the mask has it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.origin.x) + ", " + std::to_string(c.origin.z));
    auto hit = physics().sphereCastDown(c.origin, 0.3f, 40.f, c.mask);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object, c.expected);
    if (c.distance >= 0) {
      EXPECT_NEAR(hit->distance, c.distance, 0.02f);
    }
  }
}

// Queries find volumes wherever they lie: across cell borders at negative
// places, a floor far wider than a query, volumes moved far away and back,
// switched off and on, and in a query covering the whole area at once.
TEST_F(PhysicsTest, OverlapSphereFindsVolumesAfterMovesAcrossTheArea) {
  GameObject* floor = object("Floor", {0, -1, 0});
  box(floor, {300, 0.5f, 300});
  floor->setActive(true);
  GameObject* a = object("A", {-4.f, 0, -0.01f});  // on a cell corner
  sphere(a, 0.5f);
  a->setActive(true);
  GameObject* b = object("B", {-123.4f, 0, 77.7f});
  box(b, {9, 1, 1});  // over several cells
  b->setActive(true);
  t.step(1);
  struct Probe {
    glm::vec3 at;
    float radius;
    std::set<std::string> expected;
  };
  auto check = [&](const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
      SCOPED_TRACE(std::to_string(p.at.x) + ", " + std::to_string(p.at.z) + " r " + std::to_string(p.radius));
      EXPECT_EQ(nameSet(physics().overlapSphere(p.at, p.radius)), p.expected);
    }
  };
  check({{{-4.4f, 0, 0.3f}, 0.1f, {"A"}},
         {{-3.6f, 0, -0.3f}, 0.1f, {"A"}},
         {{-119.2f, 0, 77.7f}, 0.3f, {"B"}},
         {{-127.8f, 0, 78.1f}, 0.3f, {"B"}},
         {{140.f, -0.6f, -140.f}, 0.2f, {"Floor"}},
         {{0, 0, 0}, 500.f, {"Floor", "A", "B"}}});
  a->transform().localPosition = {60.f, 0, 60.f};
  b->transform().localPosition = {10.f, 0, 0};
  t.step(1);
  check({{{-4.f, 0, 0}, 0.3f, {}},
         {{60.f, 0, 60.4f}, 0.2f, {"A"}},
         {{-123.4f, 0, 77.7f}, 0.3f, {}},
         {{14.4f, 0, 0}, 0.2f, {"B"}}});
  a->setActive(false);
  t.step(1);
  check({{{60.f, 0, 60.4f}, 0.2f, {}}});
  a->transform().localPosition = {-4.f, 0, 0};
  a->setActive(true);
  t.step(1);
  check({{{60.f, 0, 60.4f}, 0.2f, {}}, {{-4.f, 0, 0.4f}, 0.2f, {"A"}}});
  // A place that is not a number touches nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  check({{{nan, 0, 0}, 1.f, {}}, {{0, 0, nan}, 500.f, {}}});
  EXPECT_FALSE(physics().sphereCastDown({nan, 5, 0}, 0.5f, 10.f).has_value());
}

// An upright capsule is pushed sideways out of the static solid volumes it
// stands in, and only those: a wall 1 m thick along z at x = 0..1, a second
// wall along x at z = 2..3 (a corner with the first), a wall turned 45
// degrees at x = 20, and beside them things that never push: the ground's
// height field, a trigger, a body's part, a volume on another layer and the
// walker's own.
TEST_F(PhysicsTest, ClearUprightPushesACapsuleSidewaysOutOfStaticSolidsOnly) {
  makeTerrain(w(), {-8, -3, -8});  // its slope rises through the capsules below
  GameObject* wall = object("Wall", {0.5f, 1, 0});
  box(wall, {1, 2, 4});
  GameObject* cross = object("Cross", {-2, 1, 2.5f});
  box(cross, {4, 2, 1});
  GameObject* turned = object("Turned", {20, 1, 0});
  turned->transform().localRotation = glm::angleAxis(glm::radians(45.f), glm::vec3(0, 1, 0));
  box(turned, {1, 2, 4});
  GameObject* trigger = object("Trigger", {10, 1, 0});
  box(trigger, {1, 2, 4}, true);
  GameObject* crate = object("Crate", {12, 1, 0});
  crate->addComponent<Rigidbody>()->isKinematic = true;
  box(crate, {1, 2, 4});
  GameObject* other = object("Other", {14, 1, 0}, 9);
  box(other, {1, 2, 4});
  GameObject* self = object("Self", {16, 1, 0});
  box(self, {1, 2, 4});
  for (GameObject* o : {wall, cross, turned, trigger, crate, other, self}) o->setActive(true);
  t.step(1);

  const float r = 0.3f;
  struct Case {
    const char* name;
    glm::vec3 base;
    glm::vec3 push;
  };
  const float diag = std::sqrt(0.5f);
  const std::vector<Case> cases = {
      {"clear of everything", {-1, 0.5f, 0}, {0, 0, 0}},
      {"just touching is left alone", {-r, 0.5f, 0}, {0, 0, 0}},
      {"into the wall from the left", {-0.1f, 0.5f, 0}, {-0.2f, 0, 0}},
      {"into the wall from the right", {1.2f, 0.5f, -1}, {0.1f, 0, 0}},
      {"the corner clears both walls", {-0.1f, 0.5f, 1.9f}, {-0.2f, 0, -0.2f}},
      // Its face toward -x, z turned to (-1, 0, 1) / sqrt 2; 0.1 m into it.
      {"a turned wall pushes along its face", glm::vec3(20, 0.5f, 0) + 0.7f * glm::vec3(-diag, 0, diag),
       0.1f * glm::vec3(-diag, 0, diag)},
      {"a trigger never blocks", {10.f, 0.5f, 0}, {0, 0, 0}},
      {"nor a body's part", {12.f, 0.5f, 0}, {0, 0, 0}},
      {"nor a layer off the mask", {14.f, 0.5f, 0}, {0, 0, 0}},
      {"nor the walker's own volume", {16.f, 0.5f, 0}, {0, 0, 0}},
      {"above the wall", {-0.1f, 2.1f, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const glm::vec3 p = physics().clearUpright(c.base, r, 1.2f, ~(1 << 9), self);
    EXPECT_NEAR(p.x, c.push.x, 0.02f);
    EXPECT_NEAR(p.y, 0.f, 1e-6f);
    EXPECT_NEAR(p.z, c.push.z, 0.02f);
  }
}
