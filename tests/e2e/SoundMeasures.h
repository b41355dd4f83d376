#pragma once
// What a whole-game run heard, measured against the demo's own sounds. The
// mixer plays a sound at a gain of its own, so a sound is found in the
// recording by where it lines up best (normalised correlation) and how loud
// it is there (the least-squares gain); other sounds playing at the same
// time do not correlate with it and so hardly move either figure. Sounds are
// taken mono, at the mixer's 44100 Hz.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoSounds.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "platform/audio/AudioTypes.h"
#include "platform/base/Types.h"

namespace e2e::sound {

using Signal = std::vector<float>;

// One channel of interleaved stereo frames: the mean of left and right.
inline Signal Mono(const std::vector<i16> &stereo) {
  Signal out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = (static_cast<float>(stereo[2 * i]) + static_cast<float>(stereo[2 * i + 1])) * 0.5f;
  return out;
}

// A demo sound as the game plays it: its Ogg stream decoded (the demo's
// encoder settings), then raised to the output rate by the mixer's linear
// interpolation. A looping sound is laid out for `frames` output frames,
// going back to its loop start at its end.
inline Signal AsPlayed(const lwfix::demo::DemoSound &made, size_t frames = 0) {
  lwfix::VorbisOptions options;
  options.quality = 0.1f;
  const lwfix::DecodedPcm pcm =
      lwfix::DecodeVorbis(lwfix::EncodeVorbis(made.pcm, lwfix::demo::kSoundRate, 1, options));
  std::vector<float> source(pcm.samples.begin(), pcm.samples.end());
  const bool loops = made.loopEnd > made.loopStart && made.loopEnd <= source.size();
  if (loops) {
    source.resize(made.loopEnd);
    const size_t loopLength = made.loopEnd - made.loopStart;
    const size_t want = frames / 2 + 2;
    for (size_t at = source.size(); at < want; ++at)
      source.push_back(source[made.loopStart + (at - made.loopEnd) % loopLength]);
  }
  Signal out(source.empty() ? 0 : source.size() * 2 - 1);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = i % 2 == 0 ? source[i / 2] : (source[i / 2] + source[i / 2 + 1]) * 0.5f;
  if (frames && out.size() > frames)
    out.resize(frames);
  return out;
}

// Where `part` lines up best inside `whole` (part[i] against
// whole[offset + i]) and how well: the normalised correlation, 1 for the
// same shape at any gain, near 0 for a sound that is not there.
struct Placement {
  size_t offset = 0;
  double correlation = 0;
};

namespace detail {

inline Signal Averaged(const Signal &x, size_t n) {
  Signal out(x.size() / n);
  for (size_t i = 0; i < out.size(); ++i) {
    float sum = 0;
    for (size_t k = 0; k < n; ++k)
      sum += x[i * n + k];
    out[i] = sum / static_cast<float>(n);
  }
  return out;
}

// The best offset of `part` in `whole` among [from, to), by correlation.
inline Placement Best(const Signal &whole, const Signal &part, size_t from, size_t to) {
  Placement best;
  best.correlation = -2;
  double partEnergy = 0;
  for (float v : part)
    partEnergy += static_cast<double>(v) * v;
  if (part.empty() || whole.size() < part.size() || partEnergy == 0)
    return {};
  to = std::min(to, whole.size() - part.size() + 1);
  // The energy of whole's stretch under part, slid along.
  double stretch = 0;
  for (size_t i = 0; i < part.size(); ++i)
    stretch += static_cast<double>(whole[from + i]) * whole[from + i];
  for (size_t at = from; at < to; ++at) {
    if (at > from) {
      stretch -= static_cast<double>(whole[at - 1]) * whole[at - 1];
      stretch += static_cast<double>(whole[at + part.size() - 1]) * whole[at + part.size() - 1];
    }
    double dot = 0;
    for (size_t i = 0; i < part.size(); ++i)
      dot += static_cast<double>(whole[at + i]) * part[i];
    const double c = stretch > 0 ? dot / std::sqrt(stretch * partEnergy) : 0;
    if (c > best.correlation)
      best = {at, c};
  }
  return best;
}

} // namespace detail

// Searched coarsely on 32-frame averages (the sounds' low end, which every
// demo sound has), then frame by frame around the best coarse place.
inline Placement Place(const Signal &whole, const Signal &part) {
  constexpr size_t kCoarse = 32;
  if (part.size() < kCoarse * 4 || whole.size() < part.size())
    return detail::Best(whole, part, 0, whole.size());
  const Placement coarse =
      detail::Best(detail::Averaged(whole, kCoarse), detail::Averaged(part, kCoarse), 0, whole.size());
  const size_t centre = coarse.offset * kCoarse;
  const size_t from = centre > 2 * kCoarse ? centre - 2 * kCoarse : 0;
  return detail::Best(whole, part, from, centre + 2 * kCoarse + 1);
}

// `music` laid under `heard` where it lines up best, its first frame
// `at` frames in or before the window (zeros where it is not playing yet).
// The placement is found on what is heard from `skip` frames on, by when
// the music has started.
struct Laid {
  Signal under;  // as long as heard
  double correlation = 0;
};
inline Laid LayUnder(const Signal &heard, const Signal &music, size_t skip) {
  Laid out;
  out.under.assign(heard.size(), 0.0f);
  if (skip >= heard.size())
    return out;
  const Signal tail(heard.begin() + static_cast<std::ptrdiff_t>(skip), heard.end());
  const Placement p = Place(music, tail);
  out.correlation = p.correlation;
  // heard[skip + i] goes with music[p.offset + i].
  for (size_t i = 0; i < heard.size(); ++i) {
    const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(p.offset + i) - static_cast<std::ptrdiff_t>(skip);
    if (m >= 0 && static_cast<size_t>(m) < music.size())
      out.under[i] = music[static_cast<size_t>(m)];
  }
  return out;
}

// The gain at which `part`, placed at `offset` in `whole`, is heard over
// whole's frames [from, to): the least-squares fit, 1 for the sound at the
// level it was made, 0 for a sound that is not there.
inline double GainOver(const Signal &whole, const Signal &part, size_t offset, size_t from, size_t to) {
  double dot = 0, energy = 0;
  for (size_t i = std::max(from, offset); i < std::min({to, whole.size(), offset + part.size()}); ++i) {
    dot += static_cast<double>(whole[i]) * part[i - offset];
    energy += static_cast<double>(part[i - offset]) * part[i - offset];
  }
  return energy > 0 ? dot / energy : 0;
}

// `whole` without `part` placed at `offset`, fitted block by block (the
// part's gain may move, as ducked music does).
inline Signal Without(const Signal &whole, const Signal &part, size_t offset, size_t block = 2205) {
  Signal out = whole;
  for (size_t from = 0; from < whole.size(); from += block) {
    const size_t to = std::min(whole.size(), from + block);
    const double g = GainOver(whole, part, offset, from, to);
    for (size_t i = std::max(from, offset); i < std::min(to, offset + part.size()); ++i)
      out[i] -= static_cast<float>(g * part[i - offset]);
  }
  return out;
}

// Milliseconds of output as frames.
constexpr size_t Frames(u32 ms) { return static_cast<size_t>(ms) * plat::audio::kOutputRate / 1000; }

} // namespace e2e::sound
