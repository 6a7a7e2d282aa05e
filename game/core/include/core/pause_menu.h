#pragma once
// The on-screen pause button and its panel: a phone has no Escape key.
//
// Pressing `pauseButton` opens `panel` and stops game time (the time scale
// goes to 0 and comes back to what it was on resume). On the panel the
// effects and music switches flip the "sfx" and "bgm" preferences (1 on, 0
// off) and the audio manager's flags at once; their labels read "On" or
// "Off". `resumeButton` closes the panel. The window's Escape key opens and
// closes the same menu (engine/pause_hook.h).
#include "engine/component.h"
#include "engine/handle.h"

namespace eng {
class Button;
class Text;
}  // namespace eng

namespace game {

class PauseMenu : public eng::Component {
 public:
  eng::Ref<eng::Button> pauseButton;
  eng::ObjRef panel;
  eng::Ref<eng::Button> sfxButton;
  eng::Ref<eng::Button> bgmButton;
  eng::Ref<eng::Button> resumeButton;
  eng::Ref<eng::Text> sfxLabel;
  eng::Ref<eng::Text> bgmLabel;

  void Awake() override;
  void OnDestroy() override;

  void Open();
  void Close();
  bool isOpen() const { return open_; }
  // Flips the switch's preference and the audio manager's flag.
  void ToggleSfx();
  void ToggleBgm();

 private:
  void refreshLabels();
  void listen(eng::Button* button, void (PauseMenu::*op)());

  bool open_ = false;
  float savedTimeScale_ = 1.f;
  struct Listening {
    eng::Ref<eng::Button> button;
    int id = -1;
  };
  std::vector<Listening> listening_;
};

}  // namespace game
