#include "lwfixture/lib/demo/DemoSounds.h"

#include <algorithm>
#include <cmath>

#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/sound/SoundWriter.h"

namespace lwfix::demo {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRate = static_cast<float>(kSoundRate);

float NoteHz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

// A small deterministic generator for noise.
struct Lcg {
  u32 s;
  float Next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
  }
};

// Scales the mix so that its loudest sample reaches `peak` (of full scale).
std::vector<i16> ToPcm(const std::vector<float>& mix, float peak) {
  float top = 0.0f;
  for (float v : mix) top = std::max(top, std::fabs(v));
  const float gain = top > 0.0f ? peak / top : 0.0f;
  std::vector<i16> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    out[i] = static_cast<i16>(std::lround(std::clamp(mix[i] * gain, -1.0f, 1.0f) * 32000.0f));
  return out;
}

// A soft plucked or bowed tone added into `mix` from frame `at`.
void AddTone(std::vector<float>& mix, size_t at, size_t frames, float hz, float level, float attack, float decay,
             float brightness) {
  for (size_t i = 0; i < frames && at + i < mix.size(); ++i) {
    const float t = i / kRate;
    const float env = std::min(1.0f, t / attack) * std::exp(-t * decay) *
                      std::min(1.0f, (frames - i) / (0.01f * kRate));  // short release: no clicks at the end
    const float ph = 2.0f * kPi * hz * t;
    const float v = std::sin(ph) + brightness * 0.5f * std::sin(2 * ph) + brightness * 0.25f * std::sin(3 * ph);
    mix[at + i] += level * env * v;
  }
}

struct Theme {
  int bpm;
  int root;              // midi note of the key
  int chords[4][3];      // semitones above the root
  int melody[16];        // eighth notes over the four bars (-1 = rest), semitones above root + 12
};

const Theme kThemes[kMusicTracks] = {
    // 1: the title, calm major
    {84, 60, {{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}}, {4, 7, 12, 11, 9, -1, 7, 4, 5, 9, 7, 5, 2, -1, 7, -1}},
    // 2: the scene, light and walking
    {104, 62, {{0, 4, 7}, {5, 9, 12}, {-3, 0, 4}, {7, 11, 14}}, {0, 2, 4, 7, 9, 7, 4, 2, 5, 4, 2, 0, 2, -1, -1, -1}},
    // 3: the second theme, minor and slow
    {72, 57, {{0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}, {-5, -1, 2}}, {7, 3, 2, 0, 3, 2, 0, -2, 0, -1, 5, 3, 2, -1, -1, -1}},
};

}  // namespace

namespace {

// One bar of `chords` and `melody` (four entries each, as in a Theme) at
// frame `at`: bass, the chord twice, the melody a beat a note, at `level`.
void AddBar(std::vector<float>& mix, size_t at, size_t beat, int root, const int chord[3], const int melody[4],
            float level) {
  const size_t bar = beat * 4;
  AddTone(mix, at, bar, NoteHz(root + chord[0] - 12), 0.25f * level, 0.02f, 0.6f, 0.3f);  // bass
  for (int k = 0; k < 2; ++k)
    for (int n = 0; n < 3; ++n)  // the chord, twice a bar
      AddTone(mix, at + k * 2 * beat, 2 * beat, NoteHz(root + chord[n]), 0.09f * level, 0.03f, 1.5f, 0.5f);
  for (int e = 0; e < 4; ++e) {  // the melody, one note a beat with an eighth between
    if (melody[e] >= 0) AddTone(mix, at + e * beat, beat, NoteHz(root + 12 + melody[e]), 0.16f * level, 0.01f, 2.5f, 0.6f);
  }
}

// The staff roll's part of the first tune: phrases of four bars over the
// title's chords and a second progression, the melody varied phrase by
// phrase (as written, an octave up, an answer picked from the chord's own
// notes, or only broken chords), swelling and settling, then the home chord
// ringing out. `bars` bars from frame `at`.
void AddRollSong(std::vector<float>& mix, size_t at, size_t beat, const Theme& th, u32 bars) {
  static const int kBridge[4][3] = {{-3, 0, 4}, {-7, -3, 0}, {0, 4, 7}, {-5, -1, 2}};
  const size_t bar = beat * 4;
  const u32 phrases = (bars - 3) / 4;
  Lcg pick{2024};
  for (u32 p = 0; p < phrases; ++p) {
    const float arc = 0.75f + 0.25f * std::sin(kPi * static_cast<float>(p) / static_cast<float>(phrases));
    const u32 kind = p % 4;
    for (int b = 0; b < 4; ++b) {
      const size_t start = at + (p * 4 + b) * bar;
      const int(*chords)[3] = kind == 2 ? kBridge : th.chords;
      int melody[4];
      for (int e = 0; e < 4; ++e) {
        const int written = th.melody[b * 4 + e];
        switch (kind) {
          case 0: melody[e] = written; break;
          case 1: melody[e] = written >= 0 ? written + 12 : -1; break;
          case 2: melody[e] = -1; break;
          default: {  // an answer: a note of the bar's chord, now and then a rest
            const float r = pick.Next();
            melody[e] = r > 0.7f ? -1 : chords[b][static_cast<int>((r + 1.0f) * 1.5f) % 3] + 12;
          }
        }
      }
      AddBar(mix, start, beat, th.root, chords[b], melody, arc);
      if (kind == 2) {  // broken chords, an eighth a note
        for (int e = 0; e < 8; ++e)
          AddTone(mix, start + e * beat / 2, beat, NoteHz(th.root + 12 + chords[b][e % 3]), 0.1f * arc, 0.01f, 3.0f, 0.5f);
      }
    }
  }
  // The end: the home chord over three bars, fading.
  const size_t end = at + phrases * 4 * bar, rest = mix.size() > end ? mix.size() - end : 0;
  AddTone(mix, end, rest, NoteHz(th.root + th.chords[0][0] - 12), 0.25f, 0.02f, 0.5f, 0.3f);
  for (int n = 0; n < 3; ++n) AddTone(mix, end + n * beat / 4, rest, NoteHz(th.root + th.chords[0][n]), 0.12f, 0.05f, 0.5f, 0.4f);
  AddTone(mix, end, rest, NoteHz(th.root + 24), 0.1f, 0.01f, 0.8f, 0.6f);
}

}  // namespace

DemoSound MakeMusic(u32 track) {
  const Theme& th = kThemes[track % kMusicTracks];
  const size_t beat = static_cast<size_t>(kRate * 60.0f / th.bpm);
  const size_t bar = beat * 4;
  // One bar of intro (the first chord alone), then four bars that loop.
  std::vector<float> mix(bar * 5, 0.0f);
  AddTone(mix, 0, bar, NoteHz(th.root + th.chords[0][0] - 12), 0.25f, 0.3f, 0.8f, 0.2f);
  for (int n = 0; n < 3; ++n) AddTone(mix, beat * n / 2, bar - beat * n / 2, NoteHz(th.root + th.chords[0][n]), 0.12f, 0.05f, 1.2f, 0.4f);
  for (int b = 0; b < 4; ++b) {
    const int* melody = &th.melody[b * 4];
    AddBar(mix, bar * (b + 1), beat, th.root, th.chords[b], melody, 1.0f);
  }
  DemoSound s;
  s.pcm = ToPcm(mix, 0.7f);
  s.loopStart = static_cast<u32>(bar);
  s.loopEnd = static_cast<u32>(mix.size());
  if (track % kMusicTracks != kStaffRollMusic - 1) return s;

  // The staff roll plays this music once, without its loop, for as long as
  // the roll runs: past the loop's end the song goes on. Looped (the
  // title), it never gets there.
  const size_t length = static_cast<size_t>(u64{kSoundRate} * kStaffRollMs / 1000);
  const u32 bars = static_cast<u32>((length - mix.size() + bar - 1) / bar);
  std::vector<float> roll(bars * bar, 0.0f);
  AddRollSong(roll, 0, beat, th, bars);
  const std::vector<i16> more = ToPcm(roll, 0.6f);
  s.pcm.insert(s.pcm.end(), more.begin(), more.end());
  return s;
}

DemoSound MakeSystemSound(u32 n) {
  // 0 click, 1 decide, 2 cancel, 3 page, 4 open, 5 close, 6 warning, 7 chime.
  const float base[kSystemSounds] = {1800, 880, 440, 0, 660, 520, 330, 1047};
  std::vector<float> mix(static_cast<size_t>(kRate * (n == 7 ? 0.6f : n == 3 ? 0.25f : 0.12f)), 0.0f);
  if (n == 3) {  // a page turn: noise swept by an envelope
    Lcg r{77};
    float lp = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
      const float t = static_cast<float>(i) / mix.size();
      lp += 0.25f * (r.Next() - lp);
      mix[i] = lp * std::sin(kPi * t) * 0.8f;
    }
  } else if (n == 0) {  // a click: a short bright burst
    Lcg r{5};
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = r.Next() * std::exp(-static_cast<float>(i) / (0.004f * kRate)) * 0.6f;
    AddTone(mix, 0, mix.size(), base[0], 0.3f, 0.001f, 60.0f, 0.2f);
  } else {
    AddTone(mix, 0, mix.size(), base[n], 0.4f, 0.003f, n == 7 ? 5.0f : 25.0f, 0.3f);
    if (n == 1 || n == 4 || n == 7) AddTone(mix, mix.size() / 4, mix.size() * 3 / 4, base[n] * 1.5f, 0.3f, 0.003f, n == 7 ? 5.0f : 25.0f, 0.3f);
    if (n == 2 || n == 5) AddTone(mix, mix.size() / 4, mix.size() * 3 / 4, base[n] * 0.75f, 0.3f, 0.003f, 25.0f, 0.3f);
  }
  DemoSound s;
  s.pcm = ToPcm(mix, 0.6f);
  return s;
}

DemoSound MakeSceneEffect(u32 n) {
  if (n % kSceneEffects == 1) return MakeSystemSound(3);
  // A chime: bell partials that ring out.
  std::vector<float> mix(static_cast<size_t>(kRate * 1.2f), 0.0f);
  const float partials[] = {1.0f, 2.76f, 5.4f};
  for (int k = 0; k < 3; ++k) AddTone(mix, 0, mix.size(), 784.0f * partials[k], 0.25f / (k + 1), 0.002f, 3.0f + k, 0.0f);
  for (int k = 0; k < 3; ++k) AddTone(mix, mix.size() / 5, mix.size() * 4 / 5, 1175.0f * partials[k], 0.2f / (k + 1), 0.002f, 3.5f + k, 0.0f);
  DemoSound s;
  s.pcm = ToPcm(mix, 0.6f);
  return s;
}

DemoSound MakeVoice(u32 speaker, u32 phrase) {
  // Syllables: a consonant (none, a hiss, a click or a hum), then a vowel
  // made of a glottal pulse train through two formant resonators.
  static const float kFormants[5][2] = {{800, 1200}, {300, 2300}, {350, 600}, {500, 1900}, {450, 800}};  // a i u e o
  const float f0 = speaker % 2 == 0 ? 250.0f : 205.0f;
  const u32 syllables = 3 + phrase % 3;
  const size_t syl = static_cast<size_t>(kRate * 0.16f);
  std::vector<float> mix(syl * syllables + static_cast<size_t>(kRate * 0.1f), 0.0f);
  float y1[2] = {}, y2[2] = {};
  float phase = 0, hiss = 0;
  Lcg noise{phrase * 131u + speaker + 1u};
  for (size_t i = 0; i < syl * syllables; ++i) {
    const u32 k = static_cast<u32>(i / syl);
    const float t = static_cast<float>(i % syl) / syl;
    const u32 consonant = (phrase * 5 + k * 7 + speaker) % 4;
    const float onset = consonant == 0 ? 0.0f : consonant == 2 ? 0.12f : 0.3f;  // where the vowel begins
    const float* f = kFormants[(phrase * 7 + k * 3 + speaker) % 5];
    // The pitch falls over the phrase and bends a little in each syllable.
    const float hz = f0 * (1.1f - 0.2f * i / (syl * syllables)) * (1.0f + 0.03f * std::sin(kPi * t));
    phase += hz / kRate;
    const float src = phase >= 1.0f ? (phase -= 1.0f, 1.0f) : 0.0f;  // one pulse a period
    float vowel = 0;
    for (int j = 0; j < 2; ++j) {  // two-pole resonators, each scaled to a peak near 1
      const float r = 0.97f, w = 2.0f * kPi * f[j] / kRate;
      const float y = src + 2.0f * r * std::cos(w) * y1[j] - r * r * y2[j];
      y2[j] = y1[j], y1[j] = y;
      vowel += y * (1.0f - r) * 2.0f * std::sin(w) * (j == 0 ? 1.0f : 0.5f);
    }
    float out = 0;
    if (t >= onset) {
      out = vowel * std::sin(kPi * std::min(1.0f, (t - onset) / (1.0f - onset) * 1.15f));
    } else if (consonant == 1) {  // a hiss: noise with the low end taken off
      const float n = noise.Next();
      hiss += 0.5f * (n - hiss);
      out = (n - hiss) * 0.5f * std::sin(kPi * t / onset);
    } else if (consonant == 2) {  // a click
      out = noise.Next() * 0.6f * (1.0f - t / onset);
    } else {  // a hum: the voiced sound, quieter, swelling into the vowel
      out = vowel * 0.4f * std::sin(0.5f * kPi * t / onset);
    }
    mix[i] = out;
  }
  DemoSound s;
  s.pcm = ToPcm(mix, 0.6f);
  return s;
}

DemoSound MakeSceneVoice(u32 entry) {
  // Each entry a phrase of its own; entry 1 in the lower of the two pitches.
  static const u32 kSpeakers[kSceneVoices] = {0, 1, 0};
  return MakeVoice(kSpeakers[entry % kSceneVoices], entry);
}

DemoSound MakeSilence(u32 frames) {
  DemoSound s;
  s.pcm.assign(frames, 0);
  return s;
}

std::vector<u8> SoundEntry(const DemoSound& sound, int serial) {
  VorbisOptions options;
  options.serial = serial;
  options.quality = 0.1f;
  SoundEntryParams e;
  e.ogg = EncodeVorbis(sound.pcm, kSoundRate, 1, options);
  e.length = static_cast<u32>(sound.pcm.size());
  e.loopStart = sound.loopStart;
  e.loopEnd = sound.loopEnd;
  return BuildSoundEntry(e);
}

}  // namespace lwfix::demo
