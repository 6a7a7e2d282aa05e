#pragma once
// A pressable interface element.
#include "engine/component.h"
#include "engine/event.h"

namespace eng {

// onClick holds the authored calls of the scene (run first, in order) and
// the listeners code adds and removes at run time. A press runs the event as
// it stood when the press began: listeners added or removed by a listener
// take effect from the next press, and a listener may destroy the button.
class Button : public Component {
 public:
  bool interactable = true;
  Event<> onClick;

  // Own flag, active and enabled, and no canvas group above refusing.
  bool isInteractable() const;
  // Runs onClick when the button is interactable; returns whether it ran.
  bool click();
  void setInteractable(bool on) { interactable = on; }
};

}  // namespace eng
