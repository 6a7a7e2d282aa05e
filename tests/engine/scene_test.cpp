// Scene and template files, the registry's fields and operations, authored
// events and records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/event.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "recorder.h"
#include "testing/harness.h"

using enginetest::Recorder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A record is a plain struct that a component can hold in a list. This one mixes a vector, a
// number, a string and a list so that each kind passes through the record code.
struct Pose {
  glm::vec3 position{0.f};
  int id = 0;
  std::string name;
  std::vector<int> counts;
};

class Caller : public eng::Component {
 public:
  eng::Event<> onFire;
  eng::Ref<Recorder> target;
  std::vector<Pose> poses;
};

}  // namespace

// The order of these lines is the order in which the fields are written out, which
// RecordsWriteTheirFieldsInOrder checks key by key.
ISLE_RECORD(Pose) {
  r.field("position", &Pose::position);
  r.field("id", &Pose::id);
  r.field("name", &Pose::name);
  r.field("counts", &Pose::counts);
}

ISLE_COMPONENT(Caller, eng::Component) {
  t.field("onFire", &Caller::onFire);
  t.field("target", &Caller::target);
  t.field("poses", &Caller::poses);
}

namespace {

// One load covers plain fields, a path that becomes a component pointer, nested records and an
// event whose three authored calls all reach the same Recorder.
TEST(Scene, FieldsReferencesAndEventsLoad) {
  isletest::TestWorld t;
  t.load(R"({"objects": [
    {"name": "Rec", "position": [1, 2, 3], "rotation": [0, 90, 0], "layer": 11, "tag": "Tree",
     "components": [{"type": "Recorder", "value": 4, "label": "x"}]},
    {"name": "Btn", "components": [{"type": "Caller", "target": "/Rec",
      "poses": [{"position": {"x": 1, "y": 2, "z": 3}, "id": 5, "counts": [1, 2]}],
      "onFire": [{"target": "/Rec", "type": "Recorder", "op": "Add", "arg": 3},
                 {"target": "/Rec", "type": "Recorder", "op": "SetLabel", "arg": "fired"},
                 {"target": "/Rec", "op": "Bump"}]}]}]})");
  eng::GameObject* rec = t.find("Rec");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->layer, 11);
  EXPECT_EQ(rec->tag, "Tree");
  // A yaw of 90 degrees turns the forward axis from +Z to +X, so x is 1 up to rounding.
  EXPECT_NEAR(rec->transform().forward().x, 1.f, 1e-5f);
  auto* caller = t.find("Btn")->getComponent<Caller>();
  EXPECT_EQ(caller->target.get(), rec->getComponent<Recorder>());
  ASSERT_EQ(caller->poses.size(), 1u);
  EXPECT_EQ(caller->poses[0].position, glm::vec3(1, 2, 3));
  EXPECT_THAT(caller->poses[0].counts, ElementsAre(1, 2));
  int runtime = 0;
  caller->onFire.addListener([&] { ++runtime; });
  caller->onFire.invoke();
  auto* r = rec->getComponent<Recorder>();
  EXPECT_EQ(r->value, 8);  // 4 + 3 + 1
  EXPECT_EQ(r->label, "fired");
  EXPECT_EQ(runtime, 1);
  // Calls on a destroyed target are skipped.
  t.world().destroyImmediate(rec);
  // The three authored calls all point at the destroyed object, while the listener still runs and
  // takes the count from 1 to 2. r points into the destroyed object, so only runtime may be read
  // from here on.
  caller->onFire.invoke();
  EXPECT_EQ(runtime, 2);
}

TEST(Scene, RecordsWriteTheirFieldsInOrder) {
  Pose p{{1, 2, 3}, 7, "a", {4}};
  const eng::RecordInfo* info = eng::registry::findRecord(typeid(Pose));
  ASSERT_NE(info, nullptr);
  // The exact dump pins key order as well as values; a vector becomes an object with x, y and z.
  EXPECT_EQ(eng::writeRecordFields(*info, &p, nullptr).dump(),
            R"({"position":{"x":1.0,"y":2.0,"z":3.0},"id":7,"name":"a","counts":[4]})");
  Pose back;
  // Only two of the four keys are given: a record may be read from partial JSON.
  eng::readRecordFields(*info, &back, eng::Json::parse(R"({"id": 9, "name": "b"})"), nullptr);
  EXPECT_EQ(back.id, 9);
  EXPECT_EQ(back.name, "b");
}

struct BadScene {
  const char* what;
  const char* json;
  const char* expected;  // a part of the error line
};

class BrokenScenes : public ::testing::TestWithParam<BadScene> {};

// The Keep scene goes in first so that a failed load has something to damage.
TEST_P(BrokenScenes, FailCleanlyNamingFileObjectAndField) {
  isletest::TestWorld t;
  t.load(R"({"objects": [{"name": "Keep"}]})");
  const BadScene& c = GetParam();
  EXPECT_FALSE(t.world().loadSceneJson(c.json, "island.json"));
  auto errors = t.logTexts(eng::LogLevel::Error);
  // Exactly one error: a failure must not set off follow-up messages, and errors[0] below needs
  // the line to exist, hence the ASSERT.
  ASSERT_EQ(errors.size(), 1u) << c.what;
  EXPECT_THAT(errors[0], HasSubstr("island.json")) << c.what;
  EXPECT_THAT(errors[0], HasSubstr(c.expected)) << c.what;
  // Nothing of the broken scene stays, and the old scene is untouched.
  EXPECT_EQ(t.world().roots().size(), 1u) << c.what;
  EXPECT_NE(t.find("Keep"), nullptr) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenScenes,
    ::testing::Values(
        BadScene{"syntax", R"({"objects": [)", "parse error"},
        BadScene{"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                 "/A: components[0]: unknown component type 'Nope'"},
        BadScene{"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "valu": 1}]}]})",
                 "/A: Recorder.valu: unknown field"},
        BadScene{
            "wrong value",
            R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Recorder", "value": "x"}]}]}]})",
            "/A/B: Recorder.value: expected a number"},
        BadScene{"dangling reference",
                 R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "other": "/Nobody"}]}]})",
                 "/A: Recorder.other: no object at path '/Nobody'"},
        BadScene{"missing template", R"({"objects": [{"template": "Nope/Thing", "name": "T"}]})",
                 "/T: template: no template at 'Nope/Thing'"},
        BadScene{"bad layer", R"({"objects": [{"name": "A", "layer": 40}]})", "/A: layer: layer must be 0..31"},
        BadScene{"no name", R"({"objects": [{"components": []}]})", "name: every object needs a name"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so 'unknown type' becomes
      // unknown_type. Labels must stay unique, since two equal names in one suite are rejected.
      std::string n = info.param.what;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

TEST(Resources, FolderLoadsTemplatesInNameOrderAndMissingIsNone) {
  isletest::TestWorld t;
  // Added as b, a, c so that the sorted result cannot come from insertion order.
  eng::Resources::addMemory("Mods/b", R"({"object": {"name": "B"}})");
  eng::Resources::addMemory("Mods/a", R"({"object": {"name": "A"}})");
  eng::Resources::addMemory("Mods/c", R"({"object": {"name": "C"}})");
  // d lies one folder deeper and must not be among the three results: loading a folder does not
  // descend into subfolders.
  eng::Resources::addMemory("Mods/Sub/d", R"({"object": {"name": "D"}})");
  auto all = eng::Resources::loadAllTemplates("Mods");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->name(), "a");
  EXPECT_EQ(all[2]->name(), "c");
  EXPECT_EQ(eng::Resources::loadTemplate("Mods/zzz"), nullptr);
  EXPECT_EQ(eng::Resources::loadAsset("Mods/zzz"), nullptr);
}

TEST(Resources, PlacedTemplateTakesOverrides) {
  isletest::TestWorld t;
  eng::Resources::addMemory("Props/Tree",
                            R"({"object": {"name": "Tree", "components": [{"type": "Recorder", "value": 1}],
      "children": [{"name": "Top", "components": [{"type": "Recorder", "value": 2}]}]}})");
  // Three kinds of override meet here: the placement's own name and position, a second Recorder
  // entry that merges into the template's Recorder, and a set entry that reaches the child Top.
  t.load(R"({"objects": [{"template": "Props/Tree", "name": "Oak", "position": [5, 0, 0],
      "components": [{"type": "Recorder", "label": "oak"}],
      "set": {"Top": {"Recorder": {"value": 9}}}}]})");
  eng::GameObject* oak = t.find("Oak");
  ASSERT_NE(oak, nullptr);
  // One Recorder, not two: the entry sets label to oak and leaves the template's value of 1 alone.
  EXPECT_EQ(oak->getComponents<Recorder>().size(), 1u);
  EXPECT_EQ(oak->getComponent<Recorder>()->value, 1);
  EXPECT_EQ(oak->getComponent<Recorder>()->label, "oak");
  EXPECT_EQ(oak->findChild("Top")->getComponent<Recorder>()->value, 9);
  EXPECT_EQ(oak->transform().position(), glm::vec3(5, 0, 0));
}

// A placement's "set" replaces a list of references the template also fills:
// the template's references must not be written into the list's old storage
// once the override has replaced it (longer lists reallocate it).
TEST(Resources, PlacedTemplateOverridesAListOfReferencesTheTemplateFills) {
  // The two lists are JSON text spliced into the template and the placement; expected names the
  // objects in order, repeats included.
  struct Case {
    const char* templateList;
    const char* overrideList;
    std::vector<std::string> expected;
  };
  // The override is longer than the template's list, shorter, equal in length, and empty, so the
  // list grows, shrinks, keeps its size and is cleared.
  const Case cases[] = {
      {R"(["./A"])", R"(["Placed/B", "Placed/C", "Placed/A", "Placed/B", "Placed/C"])", {"B", "C", "A", "B", "C"}},
      {R"(["./A", "./B", "./C"])", R"(["Placed/C"])", {"C"}},
      {R"(["./A", "./B"])", R"(["Placed/C", "Placed/A"])", {"C", "A"}},
      {R"(["./A", "./B"])", R"([])", {}},
  };
  // Numbers the templates, Props/Bench0 to Props/Bench3, so no case can pick up another's
  // template.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overrideList);
    isletest::TestWorld t;
    const std::string name = "Props/Bench" + std::to_string(n++);
    eng::Resources::addMemory(name, std::string(R"({"object": {"name": "Bench", "children": [
        {"name": "A"}, {"name": "B"}, {"name": "C"},
        {"name": "Menu", "components": [{"type": "Recorder", "others": )") +
                                        c.templateList + "}]}]}}");
    t.load(std::string(R"({"objects": [{"template": ")") + name + R"(", "name": "Placed",
        "set": {"Menu": {"Recorder": {"others": )" +
           c.overrideList + "}}}}]}");
    eng::GameObject* placed = t.find("Placed");
    ASSERT_NE(placed, nullptr);
    const Recorder* menu = placed->findChild("Menu")->getComponent<Recorder>();
    std::vector<std::string> names;
    // The (none) text makes an empty reference show up in the comparison instead of being
    // followed.
    for (const eng::ObjRef& r : menu->others) names.push_back(r ? r->name : "(none)");
    EXPECT_EQ(names, c.expected);
    for (const eng::ObjRef& r : menu->others) {
      ASSERT_TRUE(r);
      // The right name is not enough: the reference must lead to the placed copy's own child.
      EXPECT_EQ(r->parent(), placed);
    }
  }
}

TEST(Registry, OperationsByNameConvertAuthoredArguments) {
  isletest::TestWorld t;
  auto* r = t.world().createObject("A")->addComponent<Recorder>();
  EXPECT_TRUE(eng::callOperation(*r, "Add", 2));
  EXPECT_TRUE(eng::callOperation(*r, "Add", 1.9f));  // authored floats reach int operations truncated
  EXPECT_TRUE(eng::callOperation(*r, "Bump"));
  EXPECT_EQ(r->value, 4);
  // A string does not convert to the int that Add takes, so the call is refused.
  EXPECT_FALSE(eng::callOperation(*r, "Add", std::string("x")));
  EXPECT_FALSE(eng::callOperation(*r, "Missing"));
  EXPECT_THAT(t.logTexts(eng::LogLevel::Warning).back(), HasSubstr("no operation 'Missing'"));
}

}  // namespace
