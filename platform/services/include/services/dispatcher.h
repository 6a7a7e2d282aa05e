#pragma once
// Completions of the stand-in services, handed back to the main thread.
//
// A vendor SDK answers an asynchronous call some time later; its callback
// arrives on the main thread. The stand-ins model that with this queue: a
// posted completion runs after LateUpdate of a later frame, never inside the
// call that posted it, so callers see the same ordering as with the real
// services.
#include <cstdint>
#include <functional>
#include <vector>

namespace eng {
class World;
}

namespace svc {

// How long a completion waits: at least `frames` frames after the frame in
// which it was posted (0: at the end of the current frame) and at least
// `seconds` of unscaled time, so latencies keep running while game time is
// frozen (an ad on screen, a modal popup).
struct Delay {
  int frames = 1;
  double seconds = 0.0;
};

class MainThreadDispatcher {
 public:
  explicit MainThreadDispatcher(eng::World& world) : world_(world) {}

  // Queues fn. Completions that fall due in the same frame run in the order
  // they were posted.
  void post(Delay delay, std::function<void()> fn);

  // Runs every completion that is due. One posted while this runs, even with
  // a delay of 0, waits for the next frame, so a completion that posts another
  // cannot keep a frame from ending.
  void run();

  std::size_t pending() const { return queue_.size(); }

 private:
  struct Item {
    std::int64_t frame;
    double time;
    std::uint64_t seq;
    std::function<void()> fn;
  };
  eng::World& world_;
  std::vector<Item> queue_;
  std::uint64_t nextSeq_ = 0;
  bool running_ = false;
};

}  // namespace svc
