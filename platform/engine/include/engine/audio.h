#pragma once
// Sound: clips (mono float samples, authored as synthesis recipes or made
// in code), audio sources that play them, and the mixer that renders every
// playing voice into a float buffer when the front end asks for one.
//
// Headless nothing pulls from the mixer: voices then advance with the
// frames' unscaled time and end on their own. A front end that pulls
// switches on setDeviceDriven(true) so the samples it takes set the pace.
// The mixer is not thread-safe: pull from the main thread (for example by
// queueing one frame's worth of samples each frame).
//
// Every start of a sound is recorded (clip, source, volume, time) so tests
// and logs can tell what played.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace eng {

// One synthesised voice of a clip. Waves: "sine", "square", "triangle",
// "saw", "noise". The frequency sweeps linearly to sweepTo when that is
// above 0. The envelope rises linearly over attack seconds and falls
// linearly over the last release seconds of the part; with decay above 0 it
// also fades as exp(-decay × t).
struct SynthPart {
  std::string wave = "sine";
  float frequency = 440.f;
  float sweepTo = 0.f;
  float gain = 0.5f;
  float start = 0.f;     // seconds into the clip
  float duration = 0.f;  // seconds; 0: to the end of the clip
  float attack = 0.005f;
  float release = 0.02f;
  float decay = 0.f;
};

class AudioClip : public Asset {
 public:
  // Authored recipe (data asset "AudioClip"): samples are made at load.
  int sampleRate = 22050;
  float length = 0.f;  // seconds; 0: up to the end of the last part
  std::vector<SynthPart> parts;
  std::uint32_t seed = 1;  // noise is the same on every run

  const std::vector<float>& samples() const { return samples_; }
  float duration() const { return sampleRate > 0 ? static_cast<float>(samples_.size()) / sampleRate : 0.f; }

  // Checks the recipe and renders it; throws std::runtime_error naming the
  // field at fault.
  void afterLoad() override;

  static std::unique_ptr<AudioClip> fromSamples(std::string name, std::vector<float> samples, int sampleRate);
  static std::unique_ptr<AudioClip> synthesize(std::string name, std::vector<SynthPart> parts, float length = 0.f,
                                               int sampleRate = 22050);
  static std::unique_ptr<AudioClip> tone(std::string name, float frequency, float seconds, float gain = 0.5f,
                                         int sampleRate = 22050);

 private:
  std::vector<float> samples_;
};

class AudioSource : public Component {
 public:
  AudioClip* clip = nullptr;
  float volume = 1.f;  // 0..1; read live, so a tween on it fades playing sounds
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;

  // Plays `clip` from its start, replacing what Play started before (one
  // shots go on).
  void Play();
  // Stops every sound of this source, one shots included.
  void Stop();
  // Plays a clip once over whatever else plays, at volume × volumeScale.
  void PlayOneShot(AudioClip* oneShot, float volumeScale = 1.f);
  bool isPlaying() const;

  // With playOnAwake, Play runs each time the source is enabled.
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};

// What one start of a sound was.
struct AudioPlay {
  std::string clip;    // the clip's name
  std::string source;  // path of the source's object
  float volume = 1.f;  // the source's volume × the one-shot scale at the start
  double time = 0.0;   // game time (Time::time) at the start
  bool oneShot = false;
  bool loop = false;
  bool operator==(const AudioPlay&) const = default;
};

class Audio : public WorldService {
 public:
  explicit Audio(World& w) : world_(w) {}
  static Audio& get();

  // Renders `frames` frames of `channels` interleaved samples (the same
  // signal on every channel) at the output rate, overwriting `out`, and
  // advances the voices. Values are clamped to -1..1.
  void mix(float* out, std::size_t frames, int channels = 1);
  void setOutputRate(int rate) { outputRate_ = rate > 0 ? rate : outputRate_; }
  int outputRate() const { return outputRate_; }
  void setDeviceDriven(bool on) { deviceDriven_ = on; }
  float masterVolume = 1.f;

  const std::vector<AudioPlay>& played() const { return played_; }
  void clearPlayed() { played_.clear(); }
  // Recording is on by default; a long-running game may switch it off.
  void setRecording(bool on) { recording_ = on; }
  std::size_t voiceCount() const { return voices_.size(); }

  // Used by AudioSource. A clip made in code must outlive its voices.
  void start(AudioSource& source, const AudioClip& clip, float volumeScale, bool loop, bool oneShot);
  void stop(const AudioSource& source, bool oneShotsToo);
  bool playing(const AudioSource& source) const;

  void afterLateUpdate() override;

 private:
  struct Voice {
    Ref<AudioSource> source;
    const AudioClip* clip = nullptr;
    double position = 0.0;  // in clip samples
    float volumeScale = 1.f;
    bool loop = false;
    bool oneShot = false;
  };
  // Moves a voice on by `samples` clip samples; false when it has ended.
  static bool advanceVoice(Voice& v, double samples);

  World& world_;
  std::vector<Voice> voices_;
  std::vector<AudioPlay> played_;
  int outputRate_ = 48000;
  bool deviceDriven_ = false;
  bool recording_ = true;
};

}  // namespace eng
