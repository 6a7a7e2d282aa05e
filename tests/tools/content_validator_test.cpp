/*
 * Writes small content folders to disk, runs the validator over them and checks the counts and
 * error lines it returns. The fixture gives each test a folder named after it and puts the
 * process-wide content folder back afterwards, since validation redirects it. Expectations index
 * the error list directly, so they depend on scenes being checked before resources and on files
 * being visited in sorted path order.
 */
#include "tools/content_validator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/resources.h"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A content folder of its own under the test's temporary directory.
class ContentFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::log::setConsole(false);
    root_ = fs::path(::testing::TempDir()) /
            ("content-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left, since stray files would change the
    // counts.
    fs::remove_all(root_);
    fs::create_directories(root_ / "scenes");
    fs::create_directories(root_ / "resources");
    previous_ = eng::Resources::contentDir();
  }
  void TearDown() override {
    eng::Resources::setContentDir(previous_);
    // Drops entries loaded from this folder, so a later test cannot be served content that is
    // about to be deleted.
    eng::Resources::clearCache();
    fs::remove_all(root_);
  }
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  tools::ValidationReport run() { return tools::validateContent({root_.string(), 2}); }

  fs::path root_;
  std::string previous_;
};

// Counts are per file, not per object: A and its child B make one scene. Crate counts as a
// template because its top level has an "object" key.
TEST_F(ContentFolder, CleanContentPassesAndIsCounted) {
  write("scenes/a.json", R"({"objects": [{"name": "A", "children": [{"name": "B"}]}]})");
  write("resources/Things/Crate.json", R"({"object": {"name": "Crate"}})");
  tools::ValidationReport r = run();
  EXPECT_THAT(r.errors, IsEmpty());
  EXPECT_EQ(r.scenes, 1);
  EXPECT_EQ(r.templates, 1);
}

TEST_F(ContentFolder, EachFaultIsReportedWithItsFileObjectPathAndField) {
  write("scenes/good.json", R"({"objects": [{"name": "Fine"}]})");
  write(
      "scenes/bad.json",
      R"({"objects": [{"name": "Root", "children": [{"name": "Kid", "components": [{"type": "NoSuchComponent"}]}]}]})");
  write("resources/Broken.json", R"({"object": {"name": "Broken", "components": [{"type": "NoSuchComponent"}]}})");
  // Cut off after the key, so it fails while being parsed, before it can be classed as template or
  // asset.
  write("resources/Unparsable.json", R"({"object": )");
  // Valid JSON without an "object" key, so it takes the data asset route and fails there for want
  // of a type.
  write("resources/Untyped.json", R"({"value": 3})");
  tools::ValidationReport r = run();
  ASSERT_EQ(r.errors.size(), 4u) << ::testing::PrintToString(r.errors);
  // bad.json is included, because a scene is counted whether or not it loads.
  EXPECT_EQ(r.scenes, 2);
  // Scenes first, then resources in path order.
  EXPECT_THAT(r.errors[0], AllOf(HasSubstr("bad.json"), HasSubstr("Root/Kid"), HasSubstr("NoSuchComponent")));
  EXPECT_THAT(r.errors[1], AllOf(HasSubstr("Broken"), HasSubstr("NoSuchComponent")));
  EXPECT_THAT(r.errors[2], AllOf(HasSubstr("Unparsable.json"), HasSubstr("parse error")));
  EXPECT_THAT(r.errors[3], AllOf(HasSubstr("Untyped"), HasSubstr("\"type\"")));
}

// What the game refuses to load, the validator reports the same way: texts
// beyond the JSON limits and values no field holds, by file, object and field.
TEST_F(ContentFolder, TextsBeyondTheLimitsAndValuesNoFieldHoldsAreReported) {
  // The brackets balance, so depth is the only thing wrong with this text.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  write("scenes/deep.json", R"({"objects": [{"name": "A", "position": )" + deep + "}]}");
  write("scenes/huge.json", R"({"objects": [{"name": "A", "layer": 1e30}]})");
  write("scenes/named.json", R"({"objects": [{"name": "A", "children": [{"name": 5}]}]})");
  write("resources/Deep.json", R"({"object": {"name": "D", "x": )" + deep + "}}");
  // 1e400 is beyond the range of a double, whereas the 1e30 above is a valid double that the layer
  // field cannot hold.
  write("resources/Overflow.json", R"({"object": {"name": "O", "scale": 1e400}})");
  tools::ValidationReport r = run();
  ASSERT_EQ(r.errors.size(), 5u) << ::testing::PrintToString(r.errors);
  EXPECT_THAT(r.errors[0], AllOf(HasSubstr("deep.json"), HasSubstr("nest deeper than 128 levels")));
  EXPECT_THAT(r.errors[1], AllOf(HasSubstr("huge.json"), HasSubstr("/A: layer: the number 1e+30 does not fit")));
  // The child's name is unreadable, so its place in the path is shown as a question mark.
  EXPECT_THAT(r.errors[2], AllOf(HasSubstr("named.json"), HasSubstr("/A/?: name: expected a string")));
  EXPECT_THAT(r.errors[3], AllOf(HasSubstr("Deep.json"), HasSubstr("nest deeper than 128 levels")));
  EXPECT_THAT(r.errors[4], AllOf(HasSubstr("Overflow.json"), HasSubstr("1e400")));
}

TEST_F(ContentFolder, MissingFolderIsAnErrorNotASilentPass) {
  tools::ValidationReport r = tools::validateContent({(root_ / "nowhere").string(), 0});
  EXPECT_THAT(r.errors, ElementsAre(HasSubstr("does not exist")));
}

}  // namespace
