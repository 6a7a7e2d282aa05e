/*
 * Renders clips from simple wave parts into float samples when they load, and plays them as
 * voices. An AudioSource checks that it can play and hands the request to the Audio service of its
 * world, which keeps the list of voices. Two clocks move that list, both through advanceVoice: mix
 * while it fills an output buffer, and afterLateUpdate with the frame time when no device drives
 * the mixer. A voice leaves the list when its clip ends or its source is gone.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/time.h"

namespace eng {

ISLE_RECORD(SynthPart) {
  r.field("wave", &SynthPart::wave);
  r.field("frequency", &SynthPart::frequency);
  r.field("sweepTo", &SynthPart::sweepTo);
  r.field("gain", &SynthPart::gain);
  r.field("start", &SynthPart::start);
  r.field("duration", &SynthPart::duration);
  r.field("attack", &SynthPart::attack);
  r.field("release", &SynthPart::release);
  r.field("decay", &SynthPart::decay);
}

ISLE_ASSET(AudioClip) {
  r.field("sampleRate", &AudioClip::sampleRate);
  r.field("length", &AudioClip::length);
  r.field("parts", &AudioClip::parts);
  r.field("seed", &AudioClip::seed);
}

ISLE_COMPONENT(AudioSource, eng::Component) {
  t.field("clip", &AudioSource::clip);
  t.field("volume", &AudioSource::volume);
  t.field("loop", &AudioSource::loop);
  t.field("playOnAwake", &AudioSource::playOnAwake);
  t.field("mute", &AudioSource::mute);
  t.op("Play", &AudioSource::Play);
  t.op("Stop", &AudioSource::Stop);
}

// ---- clips ----------------------------------------------------------------------
namespace {

enum class Wave { Sine, Square, Triangle, Saw, Noise };

bool waveOf(const std::string& name, Wave& w) {
  static const std::pair<const char*, Wave> kWaves[] = {
      {"sine", Wave::Sine}, {"square", Wave::Square}, {"triangle", Wave::Triangle},
      {"saw", Wave::Saw},   {"noise", Wave::Noise},
  };
  for (auto& [n, v] : kWaves)
    if (name == n) {
      w = v;
      return true;
    }
  return false;
}

// Bounds the sample buffer: at 192000 samples per second this allows 11520000 floats. The message
// in afterLoad spells the limit out, so change both together.
constexpr float kMaxSeconds = 60.f;

}  // namespace

// Checks every part before rendering any. A length of 0 means the clip ends with its last part:
// parts ending at 0.5 and at 0.4 + 0.8 give 1.2 seconds. A given length cuts off parts that run
// past it.
void AudioClip::afterLoad() {
  samples_.clear();
  if (sampleRate < 1000 || sampleRate > 192000)
    throw std::runtime_error("sampleRate: " + std::to_string(sampleRate) + " is outside 1000..192000");
  if (length < 0.f) throw std::runtime_error("length: must not be negative");
  if (parts.empty()) throw std::runtime_error("parts: a clip needs at least one part");
  float end = length;
  std::vector<Wave> waves(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const SynthPart& p = parts[i];
    const std::string where = "parts: [" + std::to_string(i) + "]: ";
    if (!waveOf(p.wave, waves[i]))
      throw std::runtime_error(where + "wave: '" + p.wave + "' is not sine, square, triangle, saw or noise");
    if (waves[i] != Wave::Noise && !(p.frequency > 0.f)) throw std::runtime_error(where + "frequency: must be above 0");
    if (p.sweepTo < 0.f) throw std::runtime_error(where + "sweepTo: must not be negative");
    if (p.gain < 0.f) throw std::runtime_error(where + "gain: must not be negative");
    if (p.start < 0.f || p.duration < 0.f || p.attack < 0.f || p.release < 0.f || p.decay < 0.f)
      throw std::runtime_error(where + "start, duration, attack, release and decay must not be negative");
    if (p.duration == 0.f && length == 0.f)
      throw std::runtime_error(where + "duration: needed when the clip has no length");
    if (length == 0.f) end = std::max(end, p.start + p.duration);
  }
  if (!(end > 0.f) || end > kMaxSeconds)
    throw std::runtime_error("length: the clip must last more than 0 and at most 60 seconds");

  const std::size_t n = static_cast<std::size_t>(std::lround(end * sampleRate));
  samples_.assign(n, 0.f);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const SynthPart& p = parts[i];
    // A part without a duration lasts to the end of the clip; one that would start at or after
    // that end is skipped.
    const float partLen = p.duration > 0.f ? p.duration : end - p.start;
    if (partLen <= 0.f) continue;
    const std::size_t first = static_cast<std::size_t>(std::lround(p.start * sampleRate));
    const std::size_t count = static_cast<std::size_t>(std::lround(partLen * sampleRate));
    // Depends only on the seed and the part's index, so a clip renders the same on each load.
    std::uint32_t noise = seed * 2654435761u + static_cast<std::uint32_t>(i) * 40503u + 1u;
    double phase = 0.0;
    for (std::size_t k = 0; k < count && first + k < n; ++k) {
      const float t = static_cast<float>(k) / sampleRate;
      const float f = p.sweepTo > 0.f ? p.frequency + (p.sweepTo - p.frequency) * (t / partLen) : p.frequency;
      // phase counts cycles and grows by each sample's own frequency, so a sweep bends the pitch
      // without jumps in the wave.
      const double frac = phase - std::floor(phase);
      float w = 0.f;
      switch (waves[i]) {
        case Wave::Sine: w = static_cast<float>(std::sin(2.0 * std::numbers::pi * frac)); break;
        case Wave::Square: w = frac < 0.5 ? 1.f : -1.f; break;
        case Wave::Triangle: w = static_cast<float>(1.0 - 4.0 * std::abs(frac - 0.5)); break;
        case Wave::Saw: w = static_cast<float>(2.0 * frac - 1.0); break;
        case Wave::Noise:
          noise = noise * 1664525u + 1013904223u;
          // The top 24 bits fit a float exactly and map to -1 up to just below 1.
          w = static_cast<float>(noise >> 8) / static_cast<float>(1u << 24) * 2.f - 1.f;
          break;
      }
      phase += f / sampleRate;
      float env = 1.f;
      // The envelopes multiply: with an attack of 0.1 the level at 0.05 is one half, and release
      // counts back from the end of the part.
      if (p.attack > 0.f) env *= std::min(1.f, t / p.attack);
      if (p.release > 0.f) env *= std::clamp((partLen - t) / p.release, 0.f, 1.f);
      if (p.decay > 0.f) env *= std::exp(-p.decay * t);
      samples_[first + k] += p.gain * env * w;
    }
  }
  // Clamped after all parts are added, since two parts at 0.8 can reach 1.6.
  for (float& s : samples_) s = std::clamp(s, -1.f, 1.f);
}

// Must not call afterLoad, which would clear the samples and throw for the missing parts.
std::unique_ptr<AudioClip> AudioClip::fromSamples(std::string name, std::vector<float> samples, int sampleRate) {
  auto c = std::make_unique<AudioClip>();
  c->name = std::move(name);
  c->sampleRate = sampleRate;
  c->samples_ = std::move(samples);
  return c;
}

std::unique_ptr<AudioClip> AudioClip::synthesize(std::string name, std::vector<SynthPart> parts, float length,
                                                 int sampleRate) {
  auto c = std::make_unique<AudioClip>();
  c->name = std::move(name);
  c->parts = std::move(parts);
  c->length = length;
  c->sampleRate = sampleRate;
  c->afterLoad();
  return c;
}

std::unique_ptr<AudioClip> AudioClip::tone(std::string name, float frequency, float seconds, float gain,
                                           int sampleRate) {
  SynthPart p;
  p.frequency = frequency;
  p.gain = gain;
  return synthesize(std::move(name), {p}, seconds, sampleRate);
}

// ---- sources -------------------------------------------------------------------
namespace {
bool canPlay(const AudioSource& s, const AudioClip* c, const char* what) {
  if (!c) {
    log::warn("AudioSource on '{}': {} without a clip", s.gameObject().path(), what);
    return false;
  }
  if (!s.isActiveAndEnabled()) {
    log::warn("AudioSource on '{}': cannot play while disabled or switched off", s.gameObject().path());
    return false;
  }
  return true;
}
}  // namespace

// Restarts the source's main voice; one-shots still sounding are left alone.
void AudioSource::Play() {
  if (!canPlay(*this, clip, "Play")) return;
  Audio& a = gameObject().world().service<Audio>();
  a.stop(*this, false);
  a.start(*this, *clip, 1.f, loop, false);
}

void AudioSource::Stop() {
  // Uses findService so that stopping does not create the mixer in a world that has none.
  if (Audio* a = gameObject().world().findService<Audio>()) a->stop(*this, true);
}

void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
  if (!canPlay(*this, oneShot, "PlayOneShot")) return;
  gameObject().world().service<Audio>().start(*this, *oneShot, volumeScale, false, true);
}

bool AudioSource::isPlaying() const {
  const Audio* a = gameObject().world().findService<Audio>();
  return a && a->playing(*this);
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}
void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

// ---- the mixer -----------------------------------------------------------------
Audio& Audio::get() { return World::get().service<Audio>(); }

void Audio::start(AudioSource& source, const AudioClip& clip, float volumeScale, bool loop, bool oneShot) {
  // Recorded before the check for samples, so a clip with none still shows up as played. The
  // volume leaves out masterVolume and mute.
  if (recording_) {
    const TimeState& t = world_.time();
    played_.push_back(AudioPlay{clip.name, source.gameObject().path(), source.volume * volumeScale,
                                t.inFixedStep ? t.fixedTime : t.time, oneShot, loop});
  }
  // mix reads s[i] without a check and advanceVoice takes a remainder by the length, so a voice
  // needs at least one sample.
  if (clip.samples().empty()) return;
  voices_.push_back(Voice{&source, &clip, 0.0, volumeScale, loop, oneShot});
}

// Also drops voices whose source is gone, whichever source asks; their one-shots go only with
// oneShotsToo.
void Audio::stop(const AudioSource& source, bool oneShotsToo) {
  std::erase_if(
      voices_, [&](const Voice& v) { return (!v.source || v.source.get() == &source) && (oneShotsToo || !v.oneShot); });
}

bool Audio::playing(const AudioSource& source) const {
  return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source.get() == &source; });
}

// Keeps the position of a live voice below n, which mix needs for indexing. With n 1000, a loop at
// 900 moved by 250 goes on at 150. False means the voice has ended.
bool Audio::advanceVoice(Voice& v, double samples) {
  const double n = static_cast<double>(v.clip->samples().size());
  v.position += samples;
  if (v.position < n) return true;
  if (!v.loop) return false;
  v.position = std::fmod(v.position, n);
  return true;
}

void Audio::mix(float* out, std::size_t frames, int channels) {
  if (channels < 1) channels = 1;
  std::fill(out, out + frames * static_cast<std::size_t>(channels), 0.f);
  for (Voice& v : voices_) {
    const AudioSource* src = v.source.get();
    if (!src) continue;
    const std::vector<float>& s = v.clip->samples();
    const std::size_t n = s.size();
    // Resamples by stepping through the clip: a 22050 clip on a 44100 output moves half a sample
    // per frame, and blending two neighbours fills the gaps.
    const double step = static_cast<double>(v.clip->sampleRate) / outputRate_;
    // A muted voice keeps moving, so unmuting picks it up where it would have been.
    const float gain = src->mute ? 0.f : masterVolume * src->volume * v.volumeScale;
    for (std::size_t f = 0; f < frames; ++f) {
      const std::size_t i = static_cast<std::size_t>(v.position);
      const double frac = v.position - static_cast<double>(i);
      const float a = s[i];
      const float b = i + 1 < n ? s[i + 1] : (v.loop ? s[0] : 0.f);
      const float value = gain * static_cast<float>(a + (b - a) * frac);
      for (int c = 0; c < channels; ++c) out[f * channels + c] += value;
      if (!advanceVoice(v, step)) {
        // Only marked here, because erasing would break the loop over voices_.
        v.clip = nullptr;  // ended
        break;
      }
    }
  }
  std::erase_if(voices_, [](const Voice& v) { return !v.clip || !v.source; });
  for (std::size_t k = 0; k < frames * static_cast<std::size_t>(channels); ++k) out[k] = std::clamp(out[k], -1.f, 1.f);
}

void Audio::afterLateUpdate() {
  if (deviceDriven_) return;
  // Unscaled time, so a slowed game does not hold voices back. 0.02 seconds of a 44100 clip is 882
  // samples.
  const double dt = world_.time().unscaledDeltaTime;
  std::erase_if(voices_, [dt](Voice& v) { return !v.source || !advanceVoice(v, dt * v.clip->sampleRate); });
}

}  // namespace eng
