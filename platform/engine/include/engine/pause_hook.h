#pragma once
// The game's own pause as the window front end reaches it. A phone pauses
// through an on-screen button; a desktop also has the Escape key. A scene
// with a pause menu registers it here, and the front end's Escape then opens
// or closes that same menu, so there is one pause, not two. Without a menu
// the front end pauses on its own (see render/front_end.h).
#include <functional>

#include "engine/world.h"

namespace eng {

class PauseMenuHook : public WorldService {
 public:
  explicit PauseMenuHook(World&) {}

  // The last registration wins; clear() only removes the caller's own.
  void set(const void* owner, std::function<void()> toggle, std::function<bool()> isOpen) {
    owner_ = owner;
    toggle_ = std::move(toggle);
    isOpen_ = std::move(isOpen);
  }
  void clear(const void* owner) {
    if (owner_ != owner) return;
    owner_ = nullptr;
    toggle_ = nullptr;
    isOpen_ = nullptr;
  }
  bool present() const { return static_cast<bool>(toggle_); }
  // Opens the menu when it is closed, closes it when open; false without one.
  bool toggle() {
    if (!toggle_) return false;
    toggle_();
    return true;
  }
  bool isOpen() const { return isOpen_ && isOpen_(); }

 private:
  const void* owner_ = nullptr;
  std::function<void()> toggle_;
  std::function<bool()> isOpen_;
};

}  // namespace eng
