/*
 * Runs the pause panel from its buttons and the Escape hook, which both end in the same Open and
 * Close. Opening saves the time scale and sets it to 0; closing puts the saved value back. The
 * sound switches treat the stored preferences as the truth, copy the new value to the audio
 * manager when there is one, and redraw the labels from the preferences.
 */
#include "core/pause_menu.h"

#include "core/audio_manager.h"
#include "engine/object.h"
#include "engine/pause_hook.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace game {
namespace {

// A missing key counts as on, matching what the audio manager reads when it wakes.
bool switchOn(eng::Prefs& prefs, const char* key) { return prefs.getInt(key, 1) == 1; }

}  // namespace

void PauseMenu::listen(eng::Button* button, void (PauseMenu::*op)()) {
  if (!button) return;
  // The listener holds a reference that can expire instead of a bare pointer, so a click arriving
  // after the menu is gone does nothing. The id is kept for removal in OnDestroy.
  const int id = button->onClick.addListener([self = eng::Ref<PauseMenu>(this), op] {
    if (PauseMenu* m = self.get()) (m->*op)();
  });
  listening_.push_back({button, id});
}

void PauseMenu::Awake() {
  listen(pauseButton.get(), &PauseMenu::Open);
  listen(resumeButton.get(), &PauseMenu::Close);
  listen(sfxButton.get(), &PauseMenu::ToggleSfx);
  listen(bgmButton.get(), &PauseMenu::ToggleBgm);
  // Hides the panel even if the scene was saved with it showing.
  if (eng::GameObject* p = panel.get()) p->setActive(false);
  refreshLabels();
  // The window's Escape key opens and closes this same menu.
  gameObject().world().service<eng::PauseMenuHook>().set(
      this,
      [self = eng::Ref<PauseMenu>(this)] {
        if (PauseMenu* m = self.get()) m->open_ ? m->Close() : m->Open();
      },
      [self = eng::Ref<PauseMenu>(this)] {
        PauseMenu* m = self.get();
        return m && m->open_;
      });
}

void PauseMenu::OnDestroy() {
  // Closing first restores the time scale; otherwise the world would stay frozen after the menu is
  // destroyed.
  if (open_) Close();
  gameObject().world().service<eng::PauseMenuHook>().clear(this);
  for (Listening& l : listening_)
    if (eng::Button* b = l.button.get()) b->onClick.removeListener(l.id);
  listening_.clear();
}

void PauseMenu::Open() {
  // A second Open would save the 0 set by the first, and Close would then resume at 0.
  if (open_) return;
  open_ = true;
  eng::TimeState& time = gameObject().world().time();
  savedTimeScale_ = time.timeScale;
  time.timeScale = 0.f;
  refreshLabels();
  if (eng::GameObject* p = panel.get()) p->setActive(true);
}

void PauseMenu::Close() {
  if (!open_) return;
  open_ = false;
  // Overwrites whatever the time scale was set to while the menu was open.
  gameObject().world().time().timeScale = savedTimeScale_;
  if (eng::GameObject* p = panel.get()) p->setActive(false);
}

void PauseMenu::ToggleSfx() {
  eng::Prefs& prefs = gameObject().world().prefs();
  // Flips the preference rather than the manager's flag, so the switch also works without a
  // manager.
  const bool on = !switchOn(prefs, AudioManager::kSfxKey);
  prefs.setInt(AudioManager::kSfxKey, on ? 1 : 0);
  if (AudioManager* am = AudioManager::instance()) am->isSFXOn = on;
  refreshLabels();
}

void PauseMenu::ToggleBgm() {
  eng::Prefs& prefs = gameObject().world().prefs();
  const bool on = !switchOn(prefs, AudioManager::kBgmKey);
  prefs.setInt(AudioManager::kBgmKey, on ? 1 : 0);
  if (AudioManager* am = AudioManager::instance()) am->isBGMOn = on;
  refreshLabels();
}

void PauseMenu::refreshLabels() {
  // Labels without a text object are skipped, so either may be left unassigned.
  eng::Prefs& prefs = gameObject().world().prefs();
  if (eng::Text* t = sfxLabel.get())
    t->setText(switchOn(prefs, AudioManager::kSfxKey) ? "Sound effects: On" : "Sound effects: Off");
  if (eng::Text* t = bgmLabel.get()) t->setText(switchOn(prefs, AudioManager::kBgmKey) ? "Music: On" : "Music: Off");
}

ISLE_COMPONENT(PauseMenu, eng::Component) {
  t.field("pauseButton", &PauseMenu::pauseButton);
  t.field("panel", &PauseMenu::panel);
  t.field("sfxButton", &PauseMenu::sfxButton);
  t.field("bgmButton", &PauseMenu::bgmButton);
  t.field("resumeButton", &PauseMenu::resumeButton);
  t.field("sfxLabel", &PauseMenu::sfxLabel);
  t.field("bgmLabel", &PauseMenu::bgmLabel);
  t.op("Open", &PauseMenu::Open);
  t.op("Close", &PauseMenu::Close);
  t.op("ToggleSfx", &PauseMenu::ToggleSfx);
  t.op("ToggleBgm", &PauseMenu::ToggleBgm);
}

}  // namespace game
