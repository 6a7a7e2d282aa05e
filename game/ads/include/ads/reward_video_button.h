#pragma once
// A button that stays greyed out and refuses presses until a rewarded ad is
// ready. While unavailable every image and label below it shows its authored
// colour with red, green and blue halved (alpha 1); once an ad is ready the
// authored colours come back exactly. The check runs once a second of real
// time, so it also works while the game is paused.
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/types.h"

namespace eng {
class Button;
class Graphic;
}  // namespace eng

namespace game {

class RewardVideoButton : public eng::Component {
 public:
  eng::Ref<eng::Button> selfButton;

  void OnEnable() override;
  void restart();
  void setInteractableColorState(bool state);
  // Restarts the check of every active button of the world (after an offer
  // ends, when availability has just changed).
  static void restartAll();

 private:
  eng::Routine check();
  eng::RoutineHandle checking_;
  // The authored colour of every image and label below the button, taken
  // once, the first time it is enabled.
  std::vector<std::pair<eng::Ref<eng::Graphic>, eng::Color>> _graphicColors;
};

}  // namespace game
