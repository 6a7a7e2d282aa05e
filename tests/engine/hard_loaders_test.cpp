// Bad data in content and in the store: texts beyond the JSON limits, values
// the JSON library or a field cannot hold, paths leading out of the content
// folder, stored values kept aside, and a log that keeps its size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/json_limits.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "recorder.h"
#include "testing/harness.h"
#include "testing/temp_dir.h"

using enginetest::Recorder;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

// Builds bare nesting with nothing inside, such as [[[]]] for a depth of 3. Each test picks a
// depth on one side of a limit.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

// `depth` objects, each the only child of the one before.
std::string nestedChildren(std::size_t depth) {
  // Every object costs two JSON levels, its own braces and its children array, so 40 objects make
  // 80 levels.
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += R"({"name": "N", "children": [)";
  for (std::size_t i = 0; i < depth; ++i) s += "]}";
  return s;
}

TEST(JsonLimits, DepthCountsArraysAndObjectsOutsideStrings) {
  // Limits small enough to count by hand. An empty result means the text is within them.
  const eng::JsonLimits small{.maxDepth = 3, .maxBytes = 64};
  // Exactly three levels are open at the innermost point, and the limit itself is still allowed.
  // The next text opens a fourth at byte 8, counted from zero.
  EXPECT_EQ(eng::jsonLimitError(R"([{"a": [1]}])", small), "");
  EXPECT_THAT(eng::jsonLimitError(R"([{"a": [[1]]}])", small), HasSubstr("deeper than 3 levels (at byte 8)"));
  // Brackets inside strings, escaped quotes included, do not nest.
  EXPECT_EQ(eng::jsonLimitError(R"(["[[[[", "\"[[[[", {"k\\": "{{{{"}])", small), "");
  EXPECT_THAT(eng::jsonLimitError(std::string(65, ' '), small), HasSubstr("65 bytes, more than the 64"));
  // Not JSON at all is the parser's to report.
  EXPECT_EQ(eng::jsonLimitError("]]]}}} not json", small), "");

  nlohmann::json j;
  std::string error;
  // The message shows that the depth check refused the text under the default limits. Just below,
  // exactly 128 levels pass.
  EXPECT_FALSE(eng::parseJsonBounded(nested(200'000), j, error));
  EXPECT_THAT(error, HasSubstr("deeper than 128 levels"));
  EXPECT_TRUE(eng::parseJsonBounded(nested(128), j, error)) << error;
  // Errors other than syntax errors come back too.
  EXPECT_FALSE(eng::parseJsonBounded(R"({"x": 1e400})", j, error));
  // The text is well formed, but 1e400 is beyond the largest double, about 1.8e308, so the failure
  // is one of range and not of syntax.
  EXPECT_THAT(error, HasSubstr("1e400"));
}

class ScenesBeyondTheLimits : public ::testing::Test {
 protected:
  // Loads a bad scene and checks that it is refused with a single error naming both the file and
  // the cause, and that the world is as it was. The log is cleared first so that errors of an
  // earlier call do not count.
  void expectRefused(const std::string& scene, const std::string& expected) {
    t.clearLog();
    EXPECT_FALSE(t.world().loadSceneJson(scene, "island.json"));
    auto errors = t.logTexts(eng::LogLevel::Error);
    // Stops this helper before errors[0] is read from an empty list. The calling test itself goes
    // on.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("island.json"));
    EXPECT_THAT(errors[0], HasSubstr(expected));
    // Nothing of the refused scene was added, and the scene already there was not torn down for
    // it.
    EXPECT_EQ(t.world().roots().size(), 1u);
    EXPECT_NE(t.find("Keep"), nullptr);
  }
  void SetUp() override { t.load(R"({"objects": [{"name": "Keep"}]})"); }
  isletest::TestWorld t;
};

TEST_F(ScenesBeyondTheLimits, DeepChildrenAndDeepFieldsAreRefusedBeforeAnythingIsBuilt) {
  expectRefused(R"({"objects": [)" + nestedChildren(100'000) + "]}", "nest deeper than 128 levels");
  // Here the depth sits inside a field's value rather than in the object tree, and it must be
  // refused just the same.
  expectRefused(
      R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "value": )" + nested(1'000'000) + "}]}]}",
      "nest deeper than 128 levels");
}

TEST_F(ScenesBeyondTheLimits, ObjectsNestedThroughTemplatesStopAtTheObjectDepth) {
  // Each file is well within the JSON limits; placed inside one another they
  // are 80 objects deep.
  eng::Resources::addMemory("Deep/Tower", R"({"object": )" + nestedChildren(40) + "}");
  // Forty objects are written here and forty more come from the template. This text reaches about
  // 83 JSON levels and the template 81, both under 128, so only a count of objects across the two
  // can notice the depth of 80.
  std::string scene;
  for (int i = 0; i < 40; ++i) scene += R"({"name": "L", "children": [)";
  scene += R"({"template": "Deep/Tower"})";
  for (int i = 0; i < 40; ++i) scene += "]}";
  expectRefused(R"({"objects": [)" + scene + "]}", "objects nest deeper than 64 levels");
}

TEST_F(ScenesBeyondTheLimits, ValuesNoFieldHoldsAreErrorsNamingObjectAndField) {
  struct Case {
    const char* scene;
    const char* expected;
  };
  // The failures come from different stages: 1e400 already fails in parsing, the others while
  // fields are read. 1e30 fits a double but not an int, and 1e39 is above the largest float, about
  // 3.4e38. An object whose name cannot be read appears as a question mark in the path.
  const Case cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "value": 1e400}]}]})", "1e400"},
      {R"({"objects": [{"name": 5}]})", "/?: name: expected a string, got number"},
      {R"({"objects": [{"name": "A", "children": [{"name": ["B"]}]}]})", "/A/?: name: expected a string"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "value": 1e30}]}]})",
       "/A: Recorder.value: the number 1e+30 does not fit"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "value": -3000000000}]}]})",
       "/A: Recorder.value: the number -3000000000 does not fit"},
      {R"({"objects": [{"name": "A", "layer": 1e30}]})", "/A: layer: the number"},
      {R"({"objects": [{"name": "A", "scale": 1e39}]})", "/A: scale: the number"},
      {R"({"objects": [{"name": "A", "position": [1e39, 0, 0]}]})", "/A: position: x: the number"},
  };
  // All cases run against the same world, which works only because each refused scene leaves it
  // unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    expectRefused(c.scene, c.expected);
  }
  // In range, an integral float still reads into an int field.
  t.load(R"({"objects": [{"name": "B", "components": [{"type": "Recorder", "value": 2147483647.0}]}]})");
  // This is the largest int. A detour through float would round it up to 2147483648 and push it
  // out of range.
  EXPECT_EQ(t.find("B")->getComponent<Recorder>()->value, 2147483647);
}

TEST(ResourcesBeyondTheLimits, DeepDataAssetsAndTemplatesDoNotLoadAndSayWhere) {
  isletest::TestWorld t;
  eng::Resources::addMemory("Deep/Template", R"({"object": {"name": "T", "x": )" + nested(1'000'000) + "}}");
  eng::Resources::addMemory("Deep/Number", R"({"object": {"name": "T", "x": 1e999}})");
  EXPECT_EQ(eng::Resources::loadTemplate("Deep/Template"), nullptr);
  EXPECT_EQ(eng::Resources::loadTemplate("Deep/Number"), nullptr);
  auto errors = t.logTexts(eng::LogLevel::Error);
  // One error for each template, so a failed load is reported once. The paths start with <memory>,
  // as these assets have no file.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("<memory>/Deep/Template: arrays and objects nest deeper"));
  EXPECT_THAT(errors[1], HasSubstr("<memory>/Deep/Number"));
}

TEST(ResourcesOutsideTheFolder, PathsLeavingTheResourceFolderAreRefused) {
  isletest::TempDir dir("isle-resources");
  fs::create_directories(dir.path() / "content/resources/Props");
  std::ofstream(dir.path() / "content/resources/Props/Crate.json") << R"({"object": {"name": "Crate"}})";
  std::ofstream(dir.path() / "outside.json") << R"({"object": {"name": "Outside"}})";
  // The link's own path stays within the folder and only its target lies outside, so looking at
  // the text of the path is not enough to refuse it.
  fs::create_symlink(dir.path() / "outside.json", dir.path() / "content/resources/Props/Link.json");
  // The content folder is a setting shared by the whole test program. It is put back at the end so
  // that later tests do not look in the temporary folder.
  const std::string saved = eng::Resources::contentDir();
  eng::Resources::setContentDir((dir.path() / "content").string());
  isletest::TestWorld t;
  // Shows that the folder is set up properly, so the refusals below are not merely files that were
  // not found.
  EXPECT_NE(eng::Resources::loadTemplate("Props/Crate"), nullptr);
  // Two of these climb out with dots and one is absolute. The double slash and the leading dot
  // would reach the good crate file, but are refused as well.
  for (const char* path :
       {"../../outside", "Props/../../../outside", "/tmp/outside", "Props//Crate", "./Props/Crate", "Props/Link"}) {
    SCOPED_TRACE(path);
    // Otherwise the refusal of the path before would satisfy the check for this one.
    t.clearLog();
    EXPECT_EQ(eng::Resources::loadTemplate(path), nullptr);
    EXPECT_THAT(t.logTexts(eng::LogLevel::Error), ::testing::Contains(HasSubstr("is refused")));
  }
  eng::Resources::setContentDir(saved);
}

// The defaults differ from every number in the cases below, so a field that was overwritten shows.
struct Spot {
  glm::vec3 at{7.f};
  int level = 3;
};

}  // namespace

ISLE_RECORD(Spot) {
  r.field("at", &Spot::at);
  r.field("level", &Spot::level);
}

namespace {

TEST(StoredValues, TextsBeyondTheLimitsOrTheFieldsAreRefusedAndLeaveTheValueAsItWas) {
  const std::string deepX = R"({"at": {"x": )" + nested(200'000) + R"(, "y": 0, "z": 0}, "level": 1})";
  struct Case {
    std::string text;
    const char* expected;
  };
  // In the case with level 1e30 the position is valid and comes first, yet it must not be kept: a
  // text is taken whole or not at all. The last case is 9 MiB of blanks, refused for its size.
  const Case cases[] = {
      {deepX, "nest deeper than 128 levels"},
      {R"({"at": {"x": 1e39, "y": 0, "z": 0}})", "x: the number"},
      {R"({"at": {"x": 1, "y": 0, "z": 0}, "level": 1e30})", "level: the number"},
      {R"({"at": {"x": 1e400}})", "1e400"},
      {std::string(9u << 20, ' '), "bytes, more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Spot s;
    std::string error;
    EXPECT_FALSE(eng::fromJsonText(c.text, s, &error));
    EXPECT_THAT(error, HasSubstr(c.expected));
    EXPECT_EQ(s.at, glm::vec3(7.f));
    EXPECT_EQ(s.level, 3);
  }
}

TEST(StoredValues, KeepAsideCopiesAnyTypeOnceAndNeverOverAnEarlierCopy) {
  auto p = eng::Prefs::inMemory();
  // The result is the key under which the copy lies, or an empty string when there was nothing to
  // copy.
  EXPECT_EQ(eng::keepAside(*p, "Missing", "Missing.unreadable"), "");
  EXPECT_FALSE(p->hasKey("Missing.unreadable"));

  p->setInt("Count", 12);
  p->setFloat("Ratio", 0.25f);
  p->setString("Text", "{broken");
  // Each copy keeps the type of its value, so the typed getters below read it back unchanged. 0.25
  // has an exact binary form, which allows the plain comparison.
  EXPECT_EQ(eng::keepAside(*p, "Count", "Count.bad"), "Count.bad");
  EXPECT_EQ(eng::keepAside(*p, "Ratio", "Ratio.bad"), "Ratio.bad");
  EXPECT_EQ(eng::keepAside(*p, "Text", "Text.bad"), "Text.bad");
  EXPECT_EQ(p->getInt("Count.bad"), 12);
  EXPECT_EQ(p->getFloat("Ratio.bad"), 0.25f);
  EXPECT_EQ(p->getString("Text.bad"), "{broken");
  // The same value again (the next start): no second copy.
  EXPECT_EQ(eng::keepAside(*p, "Text", "Text.bad"), "Text.bad");
  EXPECT_FALSE(p->hasKey("Text.bad-2"));
  // Another value: the earlier copy stays.
  p->setString("Text", "[also broken");
  // The key is taken by a different value, so the copy moves to the next free name instead of
  // overwriting it.
  EXPECT_EQ(eng::keepAside(*p, "Text", "Text.bad"), "Text.bad-2");
  EXPECT_EQ(p->getString("Text.bad"), "{broken");
  EXPECT_EQ(p->getString("Text.bad-2"), "[also broken");
  EXPECT_EQ(p->getString("Text"), "[also broken");  // the original stays
}

TEST(LogFile, RotatesAtItsSizeAndRefusesASymbolicLink) {
  isletest::TempDir dir("isle-log");
  const fs::path log = dir.path() / "game.log";
  // At most 4096 bytes for each file, with two older files kept beside the current one.
  eng::log::openFile(log.string(), 4096, 2);
  // At more than 50 characters a line this writes over 20,000 bytes, some five times the limit.
  // That is enough rotations for a third old file to appear if the oldest were not dropped.
  for (int i = 0; i < 400; ++i) eng::log::info("line {} of a long session, with some text to fill the file", i);
  // Closed before measuring, so that nothing is still waiting to be written.
  eng::log::closeFile();
  EXPECT_LE(fs::file_size(log), 4096u);
  EXPECT_TRUE(fs::exists(dir.path() / "game.1.log"));
  EXPECT_TRUE(fs::exists(dir.path() / "game.2.log"));
  EXPECT_FALSE(fs::exists(dir.path() / "game.3.log"));

  // Created before the link is opened, because the check below reads the error from this world's
  // log.
  isletest::TestWorld t;
  const fs::path elsewhere = dir.path() / "elsewhere.txt";
  std::ofstream(elsewhere) << "not a log\n";
  fs::create_symlink(elsewhere, dir.path() / "linked.log");
  eng::log::openFile((dir.path() / "linked.log").string());
  eng::log::info("must not reach the other file");
  eng::log::closeFile();
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), ::testing::Contains(HasSubstr("is a symbolic link")));
  // The target is read back whole: opening must not have emptied it, and the message must not have
  // been appended.
  std::ifstream in(elsewhere);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "not a log\n");
}

}  // namespace
