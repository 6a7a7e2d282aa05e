#pragma once
// Events: authored calls (target object, component type, operation, argument)
// stored in scene data, plus listeners added at run time. Raising an event
// runs the authored calls first, in order, then the run-time listeners.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/handle.h"
#include "engine/registry_core.h"

namespace eng {

struct PersistentCall {
  ObjRef target;
  std::string type;  // component type name on the target
  std::string op;    // operation name
  ArgValue arg;
};

class EventBase {
 public:
  void addPersistent(PersistentCall c) { persistent_.push_back(std::move(c)); }
  void clearPersistent() { persistent_.clear(); }
  const std::vector<PersistentCall>& persistentCalls() const { return persistent_; }
  std::vector<PersistentCall>& persistentCalls() { return persistent_; }

 protected:
  // Calls on destroyed targets are skipped; a target without the component
  // type or operation is reported once per call as a warning.
  void invokePersistent() const;

 private:
  std::vector<PersistentCall> persistent_;
};

template <class... A>
class Event : public EventBase {
 public:
  using Listener = std::function<void(A...)>;

  // Returns an id for removeListener.
  int addListener(Listener fn) {
    listeners_.emplace_back(++nextId_, std::move(fn));
    return nextId_;
  }
  void removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
  }
  void removeAllListeners() { listeners_.clear(); }
  std::size_t listenerCount() const { return listeners_.size(); }

  // Listeners added or removed while the event runs take effect next time.
  void invoke(A... args) const {
    invokePersistent();
    if (listeners_.empty()) return;
    auto copy = listeners_;
    for (auto& [id, fn] : copy) fn(args...);
  }
  void operator()(A... args) const { invoke(args...); }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 0;
};

}  // namespace eng
