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
    fs::remove_all(root_);
    fs::create_directories(root_ / "scenes");
    fs::create_directories(root_ / "resources");
    previous_ = eng::Resources::contentDir();
  }
  void TearDown() override {
    eng::Resources::setContentDir(previous_);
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
  write("resources/Unparsable.json", R"({"object": )");
  write("resources/Untyped.json", R"({"value": 3})");
  tools::ValidationReport r = run();
  ASSERT_EQ(r.errors.size(), 4u) << ::testing::PrintToString(r.errors);
  EXPECT_EQ(r.scenes, 2);
  // Scenes first, then resources in path order.
  EXPECT_THAT(r.errors[0], AllOf(HasSubstr("bad.json"), HasSubstr("Root/Kid"), HasSubstr("NoSuchComponent")));
  EXPECT_THAT(r.errors[1], AllOf(HasSubstr("Broken"), HasSubstr("NoSuchComponent")));
  EXPECT_THAT(r.errors[2], AllOf(HasSubstr("Unparsable.json"), HasSubstr("not valid JSON")));
  EXPECT_THAT(r.errors[3], AllOf(HasSubstr("Untyped"), HasSubstr("\"type\"")));
}

TEST_F(ContentFolder, MissingFolderIsAnErrorNotASilentPass) {
  tools::ValidationReport r = tools::validateContent({(root_ / "nowhere").string(), 0});
  EXPECT_THAT(r.errors, ElementsAre(HasSubstr("does not exist")));
}

}  // namespace
