// The preference store's write-behind: what one flush of a frame's changes
// costs on disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/prefs.h"

namespace {

// Changes `keys` keys (ints, floats and strings in turn) and flushes them in
// one transaction.
void BM_PrefsFlushChangedKeys(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / ("isle-bench-prefs-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  eng::log::setCapture(false);
  {
    auto prefs = eng::Prefs::openFile((dir / "prefs.db").string());
    std::vector<std::string> names;
    for (int k = 0; k < keys; ++k) names.push_back("Key_" + std::to_string(k));
    int round = 0;
    for (auto _ : state) {
      state.PauseTiming();
      ++round;
      for (int k = 0; k < keys; ++k) {
        switch (k % 3) {
          case 0: prefs->setInt(names[k], round * k); break;
          case 1: prefs->setFloat(names[k], static_cast<float>(round) * 0.5f + static_cast<float>(k)); break;
          default: prefs->setString(names[k], "value " + std::to_string(round) + "/" + std::to_string(k)); break;
        }
      }
      state.ResumeTiming();
      prefs->flush();
    }
  }
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_PrefsFlushChangedKeys)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
