// The SDK as the bundled game ships it: the island scene places the SDK
// object first, its modules come from the authored "Initializers" folder,
// and it outlives the scene it came with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/resources.h"
#include "engine/world.h"
#include "sdk/vorn_core.h"
#include "testing/harness.h"

using ::testing::Contains;
using ::testing::IsEmpty;
using vorn::VornCore;

namespace {

class BundledSdk : public ::testing::Test {
 protected:
  bool loadIsland() { return t.world().loadScene(eng::Resources::contentDir() + "/scenes/island.json"); }
  isletest::TestWorld t;
};

TEST_F(BundledSdk, IslandStartsTheSdkFirstAndItSurvivesASceneReplacement) {
  ASSERT_TRUE(loadIsland()) << ::testing::PrintToString(t.logTexts());
  VornCore* core = VornCore::Instance();
  ASSERT_NE(core, nullptr);
  ASSERT_FALSE(t.world().roots().empty());
  EXPECT_EQ(t.world().roots().front(), &core->gameObject());
  EXPECT_EQ(core->gameObject().name, "VornSDK");
  EXPECT_TRUE(core->gameObject().survivesSceneLoad());
  ASSERT_NE(core->Configuration(), nullptr);
  EXPECT_THAT(t.logTexts(eng::LogLevel::Error), IsEmpty());
  EXPECT_EQ(core->SessionCount(), 1);
  // Nothing of the scene ran before the SDK: its start-up lines come first.
  const auto first = t.logTexts();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first.front().rfind("[CORE] Found initializer: ", 0) == 0 || first.front().rfind("Dummy", 0) == 0)
      << first.front();
  const std::size_t modules = core->registeredModules().size();
  t.step(2);

  // Another scene, then the island again: one SDK, one session, the modules
  // registered once.
  ASSERT_TRUE(t.world().loadSceneJson(R"({"objects": [{"name": "Mineshaft"}]})"));
  EXPECT_EQ(VornCore::Instance(), core);
  EXPECT_EQ(t.find("VornSDK"), &core->gameObject());
  EXPECT_EQ(t.find("Island"), nullptr);
  ASSERT_TRUE(loadIsland());
  t.step(1);
  EXPECT_EQ(VornCore::Instance(), core);
  EXPECT_EQ(core->SessionCount(), 1);
  EXPECT_EQ(core->registeredModules().size(), modules);
  const auto log = t.logTexts();
  const auto found = std::count_if(log.begin(), log.end(),
                                   [](const std::string& l) { return l.rfind("[CORE] Found initializer: ", 0) == 0; });
  EXPECT_EQ(static_cast<std::size_t>(found), modules);
}

}  // namespace
