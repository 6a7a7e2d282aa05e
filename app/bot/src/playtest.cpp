/*
 * Records a play session and turns it into a report: mission times, deaths, items gained and lost,
 * regular position samples and the wall time of each frame. start has to come first, since it sets
 * the baselines that afterFrame compares with; finish adds a closing sample, and write saves the
 * JSON and runs a Python script on it for the plots. Item figures come from comparing the bag with
 * that of the frame before, so a gain and an equal loss within one frame cancel out.
 */
#include "bot/playtest.h"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <system_error>

#include "bot/autopilot.h"
#include "bot/nav_grid.h"
#include "engine/world.h"
#include "inventory/inventory_item.h"
#include "inventory/inventory_system.h"
#include "player/player.h"
#include "progress/mission_system.h"

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace bot {
namespace {

constexpr double kSampleSeconds = 1.0;

// Adds up containers by item name, so 5 and 3 of the same item give 8. Without a player or an
// inventory the map is empty.
std::map<std::string, int> bagOf(const game::Player* player) {
  std::map<std::string, int> out;
  const auto* bag = player ? player->gameObject().getComponent<game::InventorySystem>() : nullptr;
  if (!bag) return out;
  for (const auto& c : bag->containers)
    if (c.item) out[c.item->name] += c.amount;
  return out;
}

// Debian's interpreter, which sees Debian's python3-matplotlib, before
// whatever python3 comes first on the PATH; ISLE_PYTHON names another.
std::string python() {
  if (const char* p = std::getenv("ISLE_PYTHON"); p && *p) return p;
  std::error_code ec;
  // With an error code passed in, a failing check counts as "not there" instead of throwing, and
  // the PATH lookup takes over.
  if (fs::exists("/usr/bin/python3", ec)) return "/usr/bin/python3";
  return "python3";
}

fs::path toolsDir() {
  // The environment variable wins over the compiled-in folder; an empty value counts as unset.
  if (const char* d = std::getenv("ISLE_TOOLS_DIR"); d && *d) return d;
  return ISLE_TOOLS_DIR;
}

}  // namespace

void Playtest::start(eng::World& w) {
  (void)w;
  missions_.clear();
  if (game::MissionSystem* ms = game::Missions::instance()) {
    // Objectives completed in an earlier run of this save count as done at 0.
    for (int i = 0; i < ms->missionCounter; ++i) missions_.push_back({fmt::format("(done before) {}", i + 1), 0.0});
    // A negative time marks a mission as still open; completed() counts those at 0 or later.
    for (const auto& o : ms->objectives) missions_.push_back({o.title, -1.0});
    // Starting the cursor at the end of the list keeps titles completed before the run from being
    // reported as new.
    seenCompleted_ = ms->completedTitles().size();
  }
  // What the player already holds becomes the baseline, so it does not count as gathered.
  last_ = bagOf(findPlayer());
}

int Playtest::completed() const {
  return static_cast<int>(
      std::count_if(missions_.begin(), missions_.end(), [](const Mission& m) { return m.completedAt >= 0.0; }));
}

void Playtest::sample(eng::World& w, double now) {
  (void)w;
  const game::Player* player = findPlayer();
  if (!player) return;
  samples_.push_back({now, player->transform().position(), bagOf(player)});
}

// Meant to run once per frame: now is simulated time, frameWall the frame's wall time in seconds.
void Playtest::afterFrame(eng::World& w, double now, double frameWall) {
  frameWall_.push_back(frameWall);
  end_ = now;
  if (game::MissionSystem* ms = game::Missions::instance()) {
    // Matched by title: the quest board's guidance objectives complete in
    // between and count in missionCounter too, but are not on the list.
    const auto& done = ms->completedTitles();
    // The cursor runs to the end of the list, so several titles completed in one frame are all
    // taken, each once.
    for (; seenCompleted_ < done.size(); ++seenCompleted_) {
      // Asking for an open entry lets two missions share a title: the second completion falls to
      // the second entry.
      auto m = std::find_if(missions_.begin(), missions_.end(),
                            [&](const Mission& x) { return x.completedAt < 0.0 && x.title == done[seenCompleted_]; });
      if (m != missions_.end())
        m->completedAt = now;
      else
        guidance_.push_back({done[seenCompleted_], now});
    }
  }
  const game::Player* player = findPlayer();
  if (player) {
    const bool dead = player->isDead();
    // Only the change from alive to dead counts, so lying dead for 100 frames is one death.
    if (dead && !wasDead_) ++deaths_;
    wasDead_ = dead;
    const auto bag = bagOf(player);
    for (const auto& [item, amount] : bag) {
      // Going from 5 to 8 adds 3 to gathered; going from 8 to 6 adds 2 to spent.
      const int before = last_.count(item) ? last_.at(item) : 0;
      if (amount > before) gathered_[item] += amount - before;
      if (amount < before) spent_[item] += before - amount;
    }
    // An item that is used up has no entry in the new bag, so the loop above cannot see it. Here
    // its whole former amount, say 4, goes to spent.
    for (const auto& [item, amount] : last_)
      if (!bag.count(item) && amount > 0) spent_[item] += amount;
    last_ = bag;
  }
  if (now >= nextSample_) {
    sample(w, now);
    // Counted from now, not from the time that was due, so a long frame gives one sample and no
    // burst: due at 3.0 but taken at 3.2, the next is due at 4.2.
    nextSample_ = now + kSampleSeconds;
  }
}

void Playtest::finish(eng::World& w, double now) {
  end_ = now;
  sample(w, now);
}

json Playtest::toJson(const Autopilot* bot) const {
  json j;
  j["simulated_seconds"] = end_;
  json ms = json::array();
  for (const Mission& m : missions_)
    ms.push_back({{"title", m.title}, {"completed_at", m.completedAt >= 0.0 ? json(m.completedAt) : json(nullptr)}});
  j["missions"] = ms;
  json guidance = json::array();
  for (const Mission& m : guidance_) guidance.push_back({{"title", m.title}, {"completed_at", m.completedAt}});
  j["guidance"] = guidance;
  j["missions_completed"] = completed();
  j["missions_total"] = missions_.size();
  j["deaths"] = deaths_;
  j["gathered"] = gathered_;
  j["spent"] = spent_;
  json samples = json::array();
  for (const Sample& s : samples_)
    samples.push_back({{"t", s.time}, {"x", s.at.x}, {"y", s.at.y}, {"z", s.at.z}, {"held", s.held}});
  j["samples"] = samples;
  // Frame figures: wall time per frame, in milliseconds.
  std::vector<double> ms_(frameWall_.size());
  std::transform(frameWall_.begin(), frameWall_.end(), ms_.begin(), [](double s) { return s * 1000.0; });
  json frames{{"count", ms_.size()}};
  // Without frames only the count is written; the mean would divide by zero and the maximum would
  // read an empty vector.
  if (!ms_.empty()) {
    // Sorting is done on a copy, because wall_ms is written in frame order.
    std::vector<double> sorted = ms_;
    std::sort(sorted.begin(), sorted.end());
    const double sum = std::accumulate(sorted.begin(), sorted.end(), 0.0);
    auto pct = [&](double p) {
      // Takes an actual frame time, without interpolation: of 50 frames, p99 is index 49 (49.5 cut
      // down), the slowest. The min keeps the index within the vector.
      return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
    };
    frames["wall_ms_total"] = sum;
    frames["wall_ms_mean"] = sum / sorted.size();
    frames["wall_ms_p50"] = pct(0.5);
    frames["wall_ms_p99"] = pct(0.99);
    frames["wall_ms_max"] = sorted.back();
    frames["wall_ms"] = ms_;
  }
  j["frames"] = frames;
  json events = json::array();
  int stuck = 0;
  if (bot) {
    for (const BotEvent& e : bot->events()) {
      events.push_back({{"t", e.time}, {"kind", e.kind}, {"text", e.text}, {"x", e.at.x}, {"z", e.at.z}});
      stuck += e.kind == "stuck";
    }
    // The island's cells, with the walkable ones of every underground grid
    // of the run drawn over them (all cover the same cells).
    const NavGrid& g = bot->islandGrid();
    const std::vector<bool>& under = bot->undergroundWalkable();
    // The underground cells are used only if their number matches the island grid; otherwise the
    // lookup below could read past the end.
    const bool both = under.size() == static_cast<std::size_t>(g.width()) * g.depth();
    json rows = json::array();
    for (int z = 0; z < g.depth(); ++z) {
      std::string row;
      // The cell's enum value picks the letter, so this string and the order of NavGrid::Cell have
      // to change together.
      for (int x = 0; x < g.width(); ++x)
        row += "_gwb"[static_cast<int>(
            both && under[static_cast<std::size_t>(z) * g.width() + x] ? NavGrid::Cell::Ground : g.cell(x, z))];
      rows.push_back(row);
    }
    j["map"] = {{"origin", {g.origin().x, g.origin().y}}, {"cell", g.cellSize()}, {"rows", rows}};
  }
  j["events"] = events;
  j["stuck_events"] = stuck;
  return j;
}

// Gives false with a message in error at the first step that fails. The JSON is saved before the
// script starts, so a plotting failure still leaves the figures on disk.
bool Playtest::write(const fs::path& dir, const Autopilot* bot, std::string& error) const {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    error =
        fmt::format("cannot make the report folder {}: {}", dir.string(), ec ? ec.message() : "a file is in the way");
    return false;
  }
  const fs::path file = dir / "report.json";
  {
    // The inner block closes the stream before the script is started, so the script finds the
    // whole file.
    std::ofstream out(file, std::ios::trunc);
    out << toJson(bot).dump(1) << '\n';
    if (!out) {
      error = fmt::format("writing {} failed", file.string());
      return false;
    }
  }
  // The plots: the script gets its paths as arguments, never through a shell.
  const std::string script = (toolsDir() / "playtest_report.py").string();
  const std::string jsonPath = file.string(), dirPath = dir.string();
  const std::string interpreter = python();
  // The entries point into the strings above, which must outlive the spawn call; the closing null
  // ends the list.
  std::vector<char*> argv{const_cast<char*>(interpreter.c_str()), const_cast<char*>(script.c_str()),
                          const_cast<char*>(jsonPath.c_str()), const_cast<char*>(dirPath.c_str()), nullptr};
  pid_t pid = 0;
  // Returns an error number directly, and any but zero means there is no child to wait for. The
  // "p" form searches the PATH, which a bare "python3" needs.
  if (posix_spawnp(&pid, interpreter.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    error =
        fmt::format("cannot run {} for the report's plots (install python3-matplotlib: scripts/setup.sh)", interpreter);
    return false;
  }
  int status = 0;
  // Blocks until the script ends. One killed by a signal has no exit code and is reported as -1.
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = fmt::format("{} {} failed (exit status {}); report.json is written, the plots are not", interpreter, script,
                        WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return false;
  }
  return true;
}

}  // namespace bot
