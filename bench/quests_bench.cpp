// The counter store under a long play session: one add-mode report against a
// large store, the cached store against the plain algorithm (the reference in
// tests/support, which the quest suite checks it against too), and a long
// random trace run through both that must end with the same saved text and the
// same quest states.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "progress/quest_formula.h"
#include "progress/quests_controller.h"
#include "testing/plain_quests.h"

namespace fs = std::filesystem;

namespace {

using game::QuestDefiniton;
using isletest::PlainQuests;

// ---- authored-like data ---------------------------------------------------------

struct Catalogue {
  std::vector<std::string> keys;  // every counter name
  std::vector<std::string> hot;   // the ones reported most
};

Catalogue makeCatalogue(int items, int hotKeys) {
  const char* verbs[] = {"Collect", "Have", "Craft", "Purchase", "Build"};
  Catalogue c;
  for (int i = 0; i < items; ++i)
    for (const char* v : verbs) c.keys.push_back("Item" + std::to_string(i) + v);
  c.keys.push_back("SkeletonDefeat");
  c.keys.push_back("GoblinDefeat");
  c.keys.push_back("CompleteOffer");
  for (int i = 0; i < hotKeys; ++i) c.hot.push_back(c.keys[static_cast<std::size_t>(i) * c.keys.size() / hotKeys]);
  return c;
}

std::string questListJson(int quests, const Catalogue& c, std::mt19937& rng, int goalBase) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int id = 1; id <= quests; ++id) {
    auto pick = [&]() -> const std::string& {
      return rng() % 2 ? c.hot[rng() % c.hot.size()] : c.keys[rng() % c.keys.size()];
    };
    std::string formula = pick();
    int terms = static_cast<int>(rng() % 3);
    for (int k = 0; k < terms; ++k) formula += (rng() % 2 ? " + " : " + 2 * ") + pick();
    nlohmann::ordered_json q;
    q["id"] = id;
    q["title"] = "Quest " + std::to_string(id);
    q["formula"] = formula;
    q["goal"] = goalBase + static_cast<int>(rng() % static_cast<unsigned>(goalBase));
    q["dependencies"] = nlohmann::ordered_json::array();
    if (id > 10 && rng() % 4 == 0) q["dependencies"].push_back(static_cast<int>(rng() % (id - 1)) + 1);
    list.push_back(std::move(q));
  }
  nlohmann::ordered_json asset;
  asset["type"] = "Quests";
  asset["questsContainer"]["List"] = std::move(list);
  return asset.dump();
}

// A world with the quest controller and its (active) quest button.
struct Session {
  std::unique_ptr<eng::World> world;
  // `prefs` empty: the store lives in memory.
  Session(const std::string& questsJson, const std::string& savedCounters, std::unique_ptr<eng::Prefs> prefs = {}) {
    eng::log::setConsole(false);
    eng::log::setCapture(false);
    eng::Resources::clearMemory();
    eng::Resources::addMemory("Quests", questsJson);
    eng::WorldOptions options;
    options.prefs = std::move(prefs);
    world = std::make_unique<eng::World>(std::move(options));
    if (!savedCounters.empty()) world->prefs().setString("QuestDatas", savedCounters);
    world->loadSceneJson(R"({"objects": [{"name": "QuestButton"},
      {"name": "Quests", "components": [{"type": "QuestsController", "questButton": "/QuestButton"}]}]})");
    world->frame(0.02);
  }
  const std::vector<QuestDefiniton>& quests() { return game::QuestsController::Data().questsContainer.List; }
};

// 300 quests and a store of 20,000 records: a per-quest record of every hot
// key for every quest, plus globals; then the reported keys only change
// values, so the store keeps its size while it is measured.
struct LargeSetup {
  Catalogue catalogue = makeCatalogue(30, 60);
  std::string questsJson;
  std::string counters;
  LargeSetup() {
    std::mt19937 rng(11);
    questsJson = questListJson(300, catalogue, rng, 1 << 28);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    auto add = [&](const std::string& key, int value, int questId) {
      nlohmann::ordered_json e;
      e["key"] = key;
      e["intValue"] = value;
      e["questId"] = questId;
      list.push_back(std::move(e));
    };
    for (const std::string& k : catalogue.keys)
      if (k.find("Have") != std::string::npos || k.find("Build") != std::string::npos) add(k, int(rng() % 50), -1);
    for (int id = 1; id <= 300; ++id)
      for (const std::string& k : catalogue.hot) add(k, int(rng() % 1000), id);
    while (list.size() < 20000) add(catalogue.keys[rng() % catalogue.keys.size()] + "Extra", 1, -1);
    nlohmann::ordered_json j;
    j["list"] = std::move(list);
    counters = j.dump();
  }
};

const LargeSetup& large() {
  static LargeSetup s;
  return s;
}

void BM_QuestAddReport_Cached(benchmark::State& state) {
  const LargeSetup& s = large();
  Session session(s.questsJson, s.counters);
  std::mt19937 rng(3);
  for (auto _ : state) {
    const std::string& key = s.catalogue.hot[rng() % s.catalogue.hot.size()];
    game::QuestsController::AddQuestData(key, 1, true);
  }
  state.counters["records"] = static_cast<double>(game::QuestsController::QuestData().list.size());
}
BENCHMARK(BM_QuestAddReport_Cached)->Unit(benchmark::kMicrosecond);

// A set-mode report: one record changes, the whole text is written.
void BM_QuestSetReport_Cached(benchmark::State& state) {
  const LargeSetup& s = large();
  Session session(s.questsJson, s.counters);
  int v = 0;
  for (auto _ : state) game::QuestsController::AddQuestData("Item0Have", ++v, false);
}
BENCHMARK(BM_QuestSetReport_Cached)->Unit(benchmark::kMicrosecond);

// Whole frames on a store kept in a file: Arg(0) add-mode reports, then the
// frame's end writes the store. The counter text is made once per frame,
// however many reports came. Arg(1) 1: the store written by its own thread,
// as the program plays (the frame hands the text over); 0: the frame writes
// the file itself.
void BM_QuestReportsAndFlushFrame(benchmark::State& state) {
  const LargeSetup& s = large();
  const fs::path dir = fs::temp_directory_path() / ("isle-quests-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    const std::string file = (dir / "prefs.sqlite").string();
    Session session(s.questsJson, s.counters,
                    state.range(1) ? eng::Prefs::openFileWrittenBehind(file) : eng::Prefs::openFile(file));
    std::mt19937 rng(3);
    const int reports = static_cast<int>(state.range(0));
    for (auto _ : state) {
      for (int i = 0; i < reports; ++i)
        game::QuestsController::AddQuestData(s.catalogue.hot[rng() % s.catalogue.hot.size()], 1, true);
      session.world->frame(0.02);
    }
    state.counters["records"] = static_cast<double>(game::QuestsController::QuestData().list.size());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_QuestReportsAndFlushFrame)
    ->Args({1, 1})
    ->Args({10, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_QuestAddReport_Plain(benchmark::State& state) {
  const LargeSetup& s = large();
  Session session(s.questsJson, s.counters);
  PlainQuests plain(session.quests(), session.world->prefs());
  plain.list = game::QuestsController::QuestData().list;
  std::mt19937 rng(3);
  for (auto _ : state) {
    const std::string& key = s.catalogue.hot[rng() % s.catalogue.hot.size()];
    plain.AddQuestData(key, 1, true);
  }
  state.counters["records"] = static_cast<double>(plain.list.size());
}
BENCHMARK(BM_QuestAddReport_Plain)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same add-mode reports through both on one large session, timed apart;
// fails when the cached store is less than 100 times faster per report.
void BM_QuestAddReport_Speedup(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const LargeSetup& s = large();
  for (auto _ : state) {
    Session session(s.questsJson, s.counters);
    PlainQuests plain(session.quests(), session.world->prefs());
    plain.list = game::QuestsController::QuestData().list;
    std::mt19937 rng(3);
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i) keys.push_back(s.catalogue.hot[rng() % s.catalogue.hot.size()]);
    // Warm both once so first-use work is not timed.
    game::QuestsController::AddQuestData(keys[0], 1, true);
    plain.AddQuestData(keys[0], 1, true);
    auto t0 = Clock::now();
    for (const std::string& k : keys) game::QuestsController::AddQuestData(k, 1, true);
    auto t1 = Clock::now();
    const int plainReports = 30;
    for (int i = 0; i < plainReports; ++i) plain.AddQuestData(keys[static_cast<std::size_t>(i)], 1, true);
    auto t2 = Clock::now();
    double cached = std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(keys.size());
    double literal = std::chrono::duration<double, std::micro>(t2 - t1).count() / plainReports;
    state.counters["records"] = static_cast<double>(game::QuestsController::QuestData().list.size());
    state.counters["cached_us"] = cached;
    state.counters["plain_us"] = literal;
    state.counters["speedup"] = literal / cached;
    if (literal / cached < 100.0)
      state.SkipWithError("an add-mode report is less than 100 times faster than the plain one");
  }
}
BENCHMARK(BM_QuestAddReport_Speedup)->Iterations(1)->Unit(benchmark::kMillisecond);

// A random play trace through both: reports of both modes over prefix-sharing
// keys, claims, and the quest button going on and off. Fails unless both end
// with the same saved text and every quest in the same state (also checked
// along the way).
void BM_QuestTraceEquivalence(benchmark::State& state) {
  const int reports = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Catalogue c = makeCatalogue(6, 12);
    c.keys.push_back("Item1");  // a prefix of other keys: replaced into their names
    c.hot.push_back("Item1");
    std::mt19937 rng(2024);
    Session session(questListJson(40, c, rng, 400), "");
    const auto& quests = session.quests();
    PlainQuests plain(quests, session.world->prefs());
    eng::GameObject* button = session.world->find("QuestButton");
    double cachedSeconds = 0, plainSeconds = 0;
    using Clock = std::chrono::steady_clock;
    // `reports` counter reports; button switches and claims come on top.
    for (int i = 0; i < reports;) {
      unsigned op = rng() % 1000;
      if (op < 5) {
        button->setActive(!button->activeSelf());
        plain.questButtonActive = button->activeSelf();
        continue;
      }
      if (op < 12) {
        quests[rng() % quests.size()].setClaimed(rng() % 5 != 0);
        continue;
      }
      ++i;
      const std::string& key = rng() % 3 ? c.hot[rng() % c.hot.size()] : c.keys[rng() % c.keys.size()];
      int value = static_cast<int>(rng() % 5);
      bool add = rng() % 3 != 0;
      auto t0 = Clock::now();
      game::QuestsController::AddQuestData(key, value, add);
      if (i % 50 == 0) session.world->frame(0.02);
      auto t1 = Clock::now();
      plain.AddQuestData(key, value, add);
      plain.errorLines.clear();  // the controller's lines are not kept either
      auto t2 = Clock::now();
      cachedSeconds += std::chrono::duration<double>(t1 - t0).count();
      plainSeconds += std::chrono::duration<double>(t2 - t1).count();
      if (i % 5000 == 0 && session.world->prefs().getString("QuestDatas") != plain.saved()) {
        state.SkipWithError(("saved counters differ at report " + std::to_string(i)).c_str());
        return;
      }
      if (i % 5000 == 0)
        for (const auto& q : quests)
          if (q.GetState() != plain.state(q)) {
            state.SkipWithError(("quest states differ at report " + std::to_string(i)).c_str());
            return;
          }
    }
    session.world->frame(0.02);
    bool same = session.world->prefs().getString("QuestDatas") == plain.saved();
    for (const auto& q : quests) same = same && q.GetState() == plain.state(q);
    if (!same) {
      state.SkipWithError("the saved counters or the quest states differ");
      return;
    }
    state.counters["records"] = static_cast<double>(plain.list.size());
    state.counters["cached_s"] = cachedSeconds;
    state.counters["plain_s"] = plainSeconds;
    state.counters["identical"] = 1;
  }
}
BENCHMARK(BM_QuestTraceEquivalence)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
