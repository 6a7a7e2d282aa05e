// Every input kept under fuzz/regressions (each once crashed or tripped a
// sanitizer in its fuzz target) and every seed under fuzz/seeds goes through
// its target again; the sanitizer run catches what a plain run would not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "targets.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* folder;
  int (*entry)(const std::uint8_t*, std::size_t);
};

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, ReplayWithoutACrash) {
  const Target& target = GetParam();
  int replayed = 0;
  for (const char* kind : {"regressions", "seeds"}) {
    const fs::path dir = fs::path(ISLE_FUZZ_DIR) / kind / target.folder;
    if (!fs::is_directory(dir)) continue;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      SCOPED_TRACE(f.string());
      std::ifstream in(f, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(target.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no inputs for " << target.folder;
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzInputs,
                         ::testing::Values(Target{"formula", &islefuzz::formula}, Target{"loader", &islefuzz::loader},
                                           Target{"remote_value", &islefuzz::remoteValue},
                                           Target{"stored_json", &islefuzz::storedJson}),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
