#include "services/dispatcher.h"

#include <algorithm>

#include "engine/time.h"
#include "engine/world.h"

namespace svc {

void MainThreadDispatcher::post(Delay delay, std::function<void()> fn) {
  const eng::TimeState& t = world_.time();
  // While the queue runs the current frame's turn is over: even a zero delay
  // lands in the next frame.
  const std::int64_t frames = std::max(delay.frames, running_ ? 1 : 0);
  queue_.push_back(
      Item{t.frameCount + frames, t.unscaledTime + std::max(0.0, delay.seconds), nextSeq_++, std::move(fn)});
}

void MainThreadDispatcher::run() {
  if (queue_.empty()) return;
  const eng::TimeState& t = world_.time();
  std::vector<Item> due;
  std::vector<Item> later;
  for (Item& item : queue_) {
    if (item.frame <= t.frameCount && item.time <= t.unscaledTime + eng::kTimeEpsilon)
      due.push_back(std::move(item));
    else
      later.push_back(std::move(item));
  }
  queue_ = std::move(later);
  // The queue keeps posting order; `due` therefore is in posting order too.
  running_ = true;
  for (Item& item : due) item.fn();
  running_ = false;
}

}  // namespace svc
