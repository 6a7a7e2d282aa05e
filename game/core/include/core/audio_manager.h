#pragma once
// The one sound-effect player of the game, and the switches for music and
// sound effects.
//
//   if (auto* am = game::AudioManager::instance()) am->PlaySFX(game::Sfx::TreeHit);
//
// The manager's object survives scene loads. A second manager (a reloaded
// scene holds one too) removes its own object and the first stays the
// instance, with its flags.
//
// Sound table (indices into audioClips; 4 to 7 are only named by authored
// sfxIndex fields of breakables and doors):
//   0 strike on a tree          1 strike on a rock
//   2 break / open / lock broken 3 mission step achieved
//   8 goblin notices the player 9 goblin hit (and at its death)
//   10 skeleton notices          11 player hit        12 player dies
//   13 goblin dies              14 breakable default
//   15 building-menu action     16 tool swing
//   17 skeleton hit (and death) 18 skeleton dies
//   19 purchase, order or quest reward claimed
// A slot left empty in the authored table is made from a built-in recipe
// when the manager is created, so every index plays something audible.
#include <vector>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace game {

namespace Sfx {
inline constexpr int TreeHit = 0;
inline constexpr int RockHit = 1;
inline constexpr int Break = 2;
inline constexpr int MissionAchieved = 3;
inline constexpr int GoblinNotice = 8;
inline constexpr int GoblinHit = 9;
inline constexpr int SkeletonNotice = 10;
inline constexpr int PlayerHit = 11;
inline constexpr int PlayerDie = 12;
inline constexpr int GoblinDie = 13;
inline constexpr int BreakableDefault = 14;
inline constexpr int MenuConfirm = 15;
inline constexpr int ToolSwing = 16;
inline constexpr int SkeletonHit = 17;
inline constexpr int SkeletonDie = 18;
inline constexpr int RewardClaimed = 19;
inline constexpr int Count = 20;
}  // namespace Sfx

class AudioManager : public eng::Component {
 public:
  static constexpr const char* kBgmKey = "bgm";
  static constexpr const char* kSfxKey = "sfx";

  eng::Ref<eng::AudioSource> audioSourceSFX;  // plays the one-shot effects
  std::vector<eng::AudioClip*> audioClips;    // the sound table
  std::vector<eng::AudioClip*> bgms;          // music clips (no code plays them)
  bool isBGMOn = true;
  bool isSFXOn = true;

  // The first manager created in this world (and still there), or none.
  static AudioManager* instance();

  // Plays audioClips[index] once on audioSourceSFX when effects are on. An
  // index outside the table, or a missing source, logs a warning naming it
  // and plays nothing.
  void PlaySFX(int index);
  // The same with a given clip; none plays nothing.
  void PlaySFX(const eng::AudioClip* clip);

  void Awake() override;
  void OnDestroy() override;

 private:
  // Built-in clips for table slots the scene left empty.
  std::vector<std::unique_ptr<eng::AudioClip>> builtIn_;
};

}  // namespace game
