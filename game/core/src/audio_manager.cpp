/*
 * Plays sound effects by table index or by clip, through one shared audio source. On waking, the
 * manager claims the world's single slot, reads the two on/off preferences and fills each empty
 * entry of the table with a synthesized clip, so authored and built-in sounds are played the same
 * way. The effects flag is then tested on every play, which lets other code, such as the pause
 * menu, mute effects at once by writing the flag. The slot is claimed first because a duplicate
 * must leave before it sets anything up.
 */
#include "core/audio_manager.h"

#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "engine/world_instance.h"

namespace game {
namespace {

using eng::SynthPart;

// Short recipes for the sound table, one per index: thuds for strikes,
// noise bursts for breaking, chimes for rewards, growls and cries for the
// creatures. Indices 4 to 7 are plain clicks of rising pitch so authored
// sfxIndex fields that name them still sound.
std::vector<SynthPart> recipe(int index) {
  // Parts of one recipe share a timeline: a part without a start begins with the sound, and later
  // ones are offset in seconds. Fields left out keep the defaults of SynthPart.
  switch (index) {
    case Sfx::TreeHit:
      return {{.wave = "triangle", .frequency = 180.f, .sweepTo = 90.f, .gain = 0.6f, .duration = 0.12f, .decay = 25.f},
              {.wave = "noise", .gain = 0.25f, .duration = 0.06f, .decay = 40.f}};
    case Sfx::RockHit:
      return {{.wave = "square", .frequency = 620.f, .sweepTo = 400.f, .gain = 0.3f, .duration = 0.1f, .decay = 35.f},
              {.wave = "noise", .gain = 0.35f, .duration = 0.05f, .decay = 60.f}};
    case Sfx::Break:
      return {{.wave = "noise", .gain = 0.5f, .duration = 0.35f, .decay = 9.f},
              {.wave = "saw", .frequency = 140.f, .sweepTo = 60.f, .gain = 0.3f, .duration = 0.3f, .decay = 10.f}};
    // Three rising notes that overlap slightly: the first runs from 0 to 0.12 s and the second
    // begins at 0.1 s.
    case Sfx::MissionAchieved:
      return {{.frequency = 523.f, .gain = 0.4f, .start = 0.f, .duration = 0.12f},
              {.frequency = 659.f, .gain = 0.4f, .start = 0.1f, .duration = 0.12f},
              {.frequency = 784.f, .gain = 0.4f, .start = 0.2f, .duration = 0.3f, .decay = 4.f}};
    case Sfx::GoblinNotice:
      return {{.wave = "saw", .frequency = 300.f, .sweepTo = 520.f, .gain = 0.35f, .duration = 0.25f}};
    case Sfx::GoblinHit:
      return {{.wave = "square", .frequency = 420.f, .sweepTo = 250.f, .gain = 0.3f, .duration = 0.15f, .decay = 12.f}};
    // Each click lasts 0.05 s and the next starts 0.08 s after the last one began, so 0.03 s
    // separates them.
    case Sfx::SkeletonNotice:
      return {{.wave = "square", .frequency = 900.f, .gain = 0.2f, .duration = 0.05f},
              {.wave = "square", .frequency = 760.f, .gain = 0.2f, .start = 0.08f, .duration = 0.05f},
              {.wave = "square", .frequency = 880.f, .gain = 0.2f, .start = 0.16f, .duration = 0.05f}};
    case Sfx::PlayerHit:
      return {
          {.wave = "triangle", .frequency = 260.f, .sweepTo = 160.f, .gain = 0.55f, .duration = 0.18f, .decay = 10.f},
          {.wave = "noise", .gain = 0.2f, .duration = 0.08f, .decay = 30.f}};
    case Sfx::PlayerDie:
      return {{.wave = "triangle", .frequency = 392.f, .sweepTo = 98.f, .gain = 0.5f, .duration = 0.9f, .decay = 2.f}};
    case Sfx::GoblinDie:
      return {{.wave = "saw", .frequency = 480.f, .sweepTo = 120.f, .gain = 0.35f, .duration = 0.5f, .decay = 4.f}};
    case Sfx::BreakableDefault: return {{.wave = "noise", .gain = 0.45f, .duration = 0.2f, .decay = 15.f}};
    case Sfx::MenuConfirm:
      return {{.frequency = 880.f, .gain = 0.35f, .duration = 0.06f},
              {.frequency = 1320.f, .gain = 0.35f, .start = 0.06f, .duration = 0.1f, .decay = 8.f}};
    case Sfx::ToolSwing: return {{.wave = "noise", .gain = 0.25f, .duration = 0.18f, .attack = 0.06f, .release = 0.1f}};
    case Sfx::SkeletonHit:
      return {{.wave = "square", .frequency = 1200.f, .gain = 0.25f, .duration = 0.04f, .decay = 50.f},
              {.wave = "noise", .gain = 0.3f, .start = 0.03f, .duration = 0.06f, .decay = 50.f}};
    case Sfx::SkeletonDie:
      return {{.wave = "noise", .gain = 0.3f, .duration = 0.5f, .decay = 5.f},
              {.wave = "square", .frequency = 700.f, .sweepTo = 200.f, .gain = 0.2f, .duration = 0.45f, .decay = 5.f}};
    case Sfx::RewardClaimed:
      return {{.frequency = 988.f, .gain = 0.35f, .duration = 0.1f},
              {.frequency = 1319.f, .gain = 0.35f, .start = 0.08f, .duration = 0.35f, .decay = 6.f},
              {.wave = "triangle", .frequency = 1976.f, .gain = 0.15f, .start = 0.08f, .duration = 0.3f, .decay = 8.f}};
    // The pitch follows the index: 4 gives 900 Hz and 7 gives 1200 Hz. Further entries of a longer
    // table keep climbing by 100 Hz each.
    default:  // 4..7 and anything beyond
      return {{.wave = "triangle",
               .frequency = 500.f + 100.f * static_cast<float>(index),
               .gain = 0.4f,
               .duration = 0.08f,
               .decay = 20.f}};
  }
}

}  // namespace

// The result can be null, for instance before a manager has claimed the slot, so callers test it.
AudioManager* AudioManager::instance() { return eng::WorldInstance<AudioManager>::get(); }

void AudioManager::Awake() {
  // When another manager holds the slot, this one destroys its whole object, not just the
  // component, and returns before reading preferences or building clips.
  if (!eng::WorldInstance<AudioManager>::claim(*this)) {
    eng::World::get().destroy(&gameObject());
    return;
  }
  // Only a root object is marked to survive scene loads; a manager placed under a parent shares
  // that parent's lifetime.
  if (!gameObject().parent()) gameObject().dontDestroyOnLoad();
  eng::Prefs& p = eng::prefs();
  // A preference never stored reads as 1, so sound starts on. Any stored value other than 1 means
  // off.
  isBGMOn = p.getInt(kBgmKey, 1) == 1;
  isSFXOn = p.getInt(kSfxKey, 1) == 1;
  // The table only ever grows here. With fewer entries than Sfx::Count the tail is padded with
  // nulls; a longer authored table keeps its extra entries.
  if (audioClips.size() < static_cast<std::size_t>(Sfx::Count)) audioClips.resize(Sfx::Count, nullptr);
  for (std::size_t i = 0; i < audioClips.size(); ++i) {
    // Authored clips win. Null entries are filled wherever they sit, including past Sfx::Count.
    if (audioClips[i]) continue;
    const int index = static_cast<int>(i);
    // builtIn_ owns the clip and the table holds just a plain pointer to it, so builtIn_ must keep
    // its entries for as long as the table is used.
    builtIn_.push_back(eng::AudioClip::synthesize("sfx_" + std::to_string(index), recipe(index)));
    audioClips[i] = builtIn_.back().get();
  }
  // An authored source is kept; otherwise the one on this object serves. If neither exists,
  // PlaySFX warns on each attempt.
  if (!audioSourceSFX) audioSourceSFX = gameObject().getComponent<eng::AudioSource>();
}

void AudioManager::OnDestroy() {
  eng::WorldInstance<AudioManager>::release(*this);
  // Voices of the built-in clips must not outlive them.
  if (eng::AudioSource* src = audioSourceSFX.get()) src->Stop();
}

// The mute test comes first, so a bad index is reported only while effects are on. Index and size
// are compared after ruling out negatives, which would turn into huge unsigned values.
void AudioManager::PlaySFX(int index) {
  if (!isSFXOn) return;
  if (index < 0 || static_cast<std::size_t>(index) >= audioClips.size()) {
    eng::log::warn("AudioManager: no clip at index {} of the sound table ({} clips)", index, audioClips.size());
    return;
  }
  PlaySFX(audioClips[static_cast<std::size_t>(index)]);
}

// A null clip is ignored without a warning, unlike an index outside the table.
void AudioManager::PlaySFX(const eng::AudioClip* clip) {
  if (!isSFXOn || !clip) return;
  eng::AudioSource* src = audioSourceSFX.get();
  if (!src) {
    eng::log::warn("AudioManager: no audio source for effects on '{}'; clip '{}' not played", gameObject().path(),
                   clip->name);
    return;
  }
  src->PlayOneShot(const_cast<eng::AudioClip*>(clip));
}

ISLE_COMPONENT(AudioManager, eng::Component) {
  using A = AudioManager;
  t.field("audioSourceSFX", &A::audioSourceSFX);
  t.field("audioClips", &A::audioClips);
  t.field("bgms", &A::bgms);
  t.field("isBGMOn", &A::isBGMOn);
  t.field("isSFXOn", &A::isSFXOn);
  // The cast picks the index overload, since the name alone is ambiguous.
  t.op("PlaySFX", static_cast<void (A::*)(int)>(&A::PlaySFX));
}

}  // namespace game
