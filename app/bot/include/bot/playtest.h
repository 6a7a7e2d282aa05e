#pragma once
// What a playtest run did, watched frame by frame: when each mission
// objective was completed, the player's path and inventory over time,
// deaths, resources gathered and spent, and the wall time of every frame.
// write() puts it in report.json and draws the plots and report.html with
// the plotting script (tools/playtest_report.py, matplotlib).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>

namespace eng {
class World;
}

namespace bot {

class Autopilot;
class NavGrid;

class Playtest {
 public:
  struct Mission {
    std::string title;
    double completedAt = -1.0;  // simulated seconds; negative: not completed
  };
  struct Sample {
    double time = 0.0;
    glm::vec3 at{0.f};
    std::map<std::string, int> held;  // item name -> amount in the player's bag
  };

  void start(eng::World& w);
  // Once per frame; `frameWall` is the wall time the frame took.
  void afterFrame(eng::World& w, double now, double frameWall);
  void finish(eng::World& w, double now);

  // The authored missions, in list order.
  const std::vector<Mission>& missions() const { return missions_; }
  // The quest board's guidance objectives completed on the way.
  const std::vector<Mission>& guidance() const { return guidance_; }
  int completed() const;
  const std::vector<Sample>& samples() const { return samples_; }
  int deaths() const { return deaths_; }
  const std::map<std::string, int>& gathered() const { return gathered_; }
  const std::map<std::string, int>& spent() const { return spent_; }
  long long frames() const { return static_cast<long long>(frameWall_.size()); }

  nlohmann::json toJson(const Autopilot* bot) const;
  // Writes report.json into `dir` (made when missing), then runs the plotting
  // script for the PNGs and report.html. False with `error` naming what failed.
  bool write(const std::filesystem::path& dir, const Autopilot* bot, std::string& error) const;

 private:
  void sample(eng::World& w, double now);

  std::vector<Mission> missions_;
  std::vector<Sample> samples_;
  std::vector<double> frameWall_;
  std::map<std::string, int> gathered_, spent_, last_;
  std::vector<Mission> guidance_;  // quest guidance completed on the way
  std::size_t seenCompleted_ = 0;
  int deaths_ = 0;
  bool wasDead_ = false;
  double nextSample_ = 0.0;
  double end_ = 0.0;
};

}  // namespace bot
