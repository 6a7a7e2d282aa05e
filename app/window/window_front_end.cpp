#include "window_front_end.h"

#include "engine/log.h"
#include "render/front_end.h"

namespace isle {
namespace {

constexpr double kScreenshotSeconds = 9.0;

class WindowFrontEnd : public FrontEnd {
 public:
  explicit WindowFrontEnd(const render::FrontEndOptions& o) : window_(o), wantsShot_(!o.screenshotPath.empty()) {}

  bool open(eng::World& world) override {
    if (window_.open(world)) return true;
    if (wantsShot_) eng::log::error("No window, so no screenshot is written");
    return false;
  }
  bool pollEvents(eng::World& world) override { return window_.pollEvents(world); }
  void present(eng::World& world) override { window_.present(world); }
  bool close() override {
    window_.close();  // writes a screenshot still due
    if (wantsShot_ && !window_.screenshotWritten()) {
      eng::log::error("The screenshot was not written (see above)");
      return false;
    }
    return true;
  }

 private:
  render::FrontEnd window_;
  bool wantsShot_;
};

}  // namespace

FrontEndFactory windowFrontEnd(const AppOptions& options) {
  render::FrontEndOptions o;
  o.screenshotPath = options.screenshot;
  // After the opening fade from black has cleared and the camera has
  // glided from its authored place to the player.
  o.screenshotAfterSeconds = kScreenshotSeconds;
  return [o] { return std::make_unique<WindowFrontEnd>(o); };
}

}  // namespace isle
