// The autopilot's parts on small fixtures: path planning on a hand-made
// grid, the tape's file format and its errors, the store comparison.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "bot/nav_grid.h"
#include "bot/tape.h"

namespace fs = std::filesystem;
using bot::NavGrid;

namespace {

// A grid from rows of text, z growing downward: '.' ground, '#' blocked,
// '~' water, '^' ground 2 m higher (a ledge too high to step onto).
NavGrid gridOf(const std::vector<std::string>& rows) {
  const int w = static_cast<int>(rows[0].size()), d = static_cast<int>(rows.size());
  std::vector<NavGrid::Cell> cells;
  std::vector<float> heights;
  for (const std::string& row : rows)
    for (char c : row) {
      cells.push_back(c == '#' ? NavGrid::Cell::Blocked : c == '~' ? NavGrid::Cell::Water : NavGrid::Cell::Ground);
      heights.push_back(c == '^' ? 2.f : 0.f);
    }
  return NavGrid({0.f, 0.f}, w, d, 1.f, std::move(cells), std::move(heights));
}

glm::vec3 at(float x, float z) { return {x + 0.5f, 0.f, z + 0.5f}; }

TEST(NavGridPlan, GoesAroundWallsAndNeverThroughWaterLedgesOrCorners) {
  const NavGrid g = gridOf({
      "..........",
      ".######...",
      "......#...",
      "~~~~..#.^^",
      "~~~~..#.^.",
      "......#.^^",
  });
  // Around the wall: from the left of it to the right of it.
  auto p = g.plan(at(4, 4), at(7, 4), 0.5f);
  ASSERT_TRUE(p);
  for (const glm::vec3& c : *p) {
    const glm::ivec2 cell = g.cellOf(c);
    EXPECT_TRUE(g.walkable(cell.x, cell.y)) << cell.x << "," << cell.y;
    if (cell.x == 6) {
      EXPECT_EQ(cell.y, 0) << "crossed the wall";  // the wall's only gap is row 0
    }
  }
  EXPECT_LE(glm::length(glm::vec2(p->back().x - 7.5f, p->back().z - 4.5f)), 0.5f);
  // The route goes over the top row, the only way past the wall.
  bool overTheTop = false;
  for (const glm::vec3& c : *p) overTheTop |= g.cellOf(c).y == 0;
  EXPECT_TRUE(overTheTop);

  // A goal in the water is reached only to its walkable edge within reach.
  EXPECT_FALSE(g.plan(at(4, 4), at(0, 3), 0.5f));
  EXPECT_TRUE(g.plan(at(4, 4), at(1, 4), 3.2f));
  // A cell 2 m up is no step: the ledge's top (9, 4) is walled in by height.
  EXPECT_FALSE(g.plan(at(7, 5), at(9, 4), 0.5f));
  // No cutting the corner between two blocked diagonal cells.
  const NavGrid corner = gridOf({
      ".#",
      "#.",
  });
  EXPECT_FALSE(corner.plan(at(0, 0), at(1, 1), 0.5f));
}

TEST(NavGridPlan, ClearLineSeesBlockedCells) {
  const NavGrid g = gridOf({
      ".....",
      "..#..",
      ".....",
  });
  EXPECT_TRUE(g.clearLine(at(0, 0), at(4, 0)));
  EXPECT_FALSE(g.clearLine(at(0, 1), at(4, 1)));
}

class TapeFile : public ::testing::Test {
 protected:
  fs::path file = fs::temp_directory_path() / ("isle-tape-test-" + std::to_string(::getpid()) + ".tape");
  void TearDown() override { fs::remove(file); }
  void write(const std::string& text) { std::ofstream(file) << text; }
};

TEST_F(TapeFile, RoundTripsEveryFieldExactly) {
  bot::Tape t;
  t.seed = 18446744073709551615ull;
  t.contentHash = "00ff";
  t.scene = "island.json";
  t.scriptedConsent = false;
  t.frames.push_back({1.0 / 55.0, {}});
  t.frames.push_back({0.0173,
                      {{bot::InputEvent::Kind::Down, {540.25f, 421.f}},
                       {bot::InputEvent::Kind::Move, {600.f, 0.1f}},
                       {bot::InputEvent::Kind::Up, {600.f, 0.1f}},
                       {bot::InputEvent::Kind::Key, {}, 3, true},
                       {bot::InputEvent::Kind::Stick, {-1.f, 0.5f}},
                       // What a window does to the game.
                       {bot::InputEvent::Kind::ReleaseAll},
                       {bot::InputEvent::Kind::Halt, {}, 0, true},
                       {bot::InputEvent::Kind::Pause, {}, 0, false},
                       {bot::InputEvent::Kind::Focus, {}, 0, true},
                       {bot::InputEvent::Kind::Menu},
                       {bot::InputEvent::Kind::Zoom, {0.92f, 0.f}},
                       {bot::InputEvent::Kind::Screen, {540.f, 1170.f}}}});
  t.readings.push_back({false, 1767225600123456789ll, {}});
  t.readings.push_back({true, 0, {2026, 12, 24, 15, 30, 5}});
  t.store.push_back({"Mission_GatherWood", "i", "1"});
  t.store.push_back({"text", "s", "line one\nline \"two\""});
  std::string error;
  ASSERT_TRUE(t.write(file, error)) << error;
  auto back = bot::Tape::read(file, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->seed, t.seed);
  EXPECT_EQ(back->contentHash, "00ff");
  EXPECT_EQ(back->scriptedConsent, std::optional<bool>(false));
  ASSERT_EQ(back->frames.size(), 2u);
  EXPECT_EQ(back->frames[0].dt, 1.0 / 55.0);  // bit for bit
  EXPECT_EQ(back->frames[1].inputs, t.frames[1].inputs);
  ASSERT_EQ(back->readings.size(), 2u);
  EXPECT_EQ(back->readings[0].nanoseconds, 1767225600123456789ll);
  EXPECT_EQ(back->readings[1].date.minute, 30);
  EXPECT_EQ(back->store, t.store);
}

TEST_F(TapeFile, ABrokenTapeIsNamedWithItsLine) {
  const std::string header = R"({"tape":"isleforge-input-tape","version":1,"seed":3})";
  struct Case {
    std::string text, says;
  };
  const std::vector<Case> cases = {
      {"", "is empty"},
      {R"({"tape":"something else"})", "line 1: not an input tape"},
      {R"({"tape":"isleforge-input-tape","version":9,"seed":3})", "line 1: version 9"},
      {header + "\n{\"f\": -1}\n", "line 2: a frame time that is not a positive number"},
      {header + "\n{\"f\": 0.02}\n{\"f\": 0.02, \"in\": [[\"x\", 1, 2]]}\n", "line 3: an input event"},
      {header + "\nnot json\n", "line 2: not a JSON object"},
      {header + "\n{\"c\": 1.5}\n", "line 2: a clock reading that is not whole nanoseconds"},
      {header + "\n{\"q\": 1}\n", "line 2: neither a frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    std::string error;
    EXPECT_FALSE(bot::Tape::read(file, error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(bot::Tape::read(file.string() + ".missing", error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(StoreCompare, NamesEveryKeyThatDiffers) {
  const std::vector<bot::StoredValue> a = {{"a", "i", "1"}, {"b", "s", "x"}, {"c", "f", "0.5"}};
  EXPECT_TRUE(bot::compareStores(a, a).empty());
  const std::vector<bot::StoredValue> b = {{"a", "i", "2"}, {"c", "s", "0.5"}, {"d", "i", "0"}};
  EXPECT_EQ(bot::compareStores(a, b),
            (std::vector<std::string>{"a: i 1 / i 2", "b: s x / missing", "c: f 0.5 / s 0.5", "d: missing / i 0"}));
}

TEST(ReplayClockTest, AnswersInOrderAndSaysOnceWhenTheRunGoesAnotherWay) {
  bot::ReplayClock c({{false, 5'000'000'000, {}}, {true, 0, {2026, 2, 3, 4, 5, 6}}});
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(c.now().time_since_epoch()).count(), 5);
  EXPECT_EQ(c.localDate().day, 3);
  EXPECT_FALSE(c.diverged());
  // Past the end: the last time stands, and the clock says it diverged.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(c.now().time_since_epoch()).count(), 5);
  EXPECT_TRUE(c.diverged());
}

}  // namespace
