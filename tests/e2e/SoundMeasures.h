#pragma once
// What a whole-game run heard, measured against the demo's own sounds. The
// mixer plays a sound at a gain of its own, so a sound is found in the
// recording by where it lines up best (normalised correlation) and how loud
// it is there (the least-squares gain); other sounds playing at the same
// time do not correlate with it and so hardly move either figure. Sounds are
// taken mono, at the mixer's 44100 Hz.
#include <algorithm>
#include <cmath>
#include <functional>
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
  // Looped, nothing past the loop's end is ever played (the staff roll's
  // music goes on there for four minutes): it is not encoded either.
  std::vector<i16> played = made.pcm;
  if (made.loopEnd > made.loopStart && made.loopEnd < played.size())
    played.resize(made.loopEnd);
  const lwfix::DecodedPcm pcm =
      lwfix::DecodeVorbis(lwfix::EncodeVorbis(played, lwfix::demo::kSoundRate, 1, options));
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

// `x` in blocks of n frames: each block's mean, or with `loudness` its root
// mean square.
inline Signal Blocks(const Signal &x, size_t n, bool loudness = false) {
  Signal out(x.size() / n);
  for (size_t i = 0; i < out.size(); ++i) {
    double sum = 0;
    for (size_t k = 0; k < n; ++k)
      sum += loudness ? static_cast<double>(x[i * n + k]) * x[i * n + k] : x[i * n + k];
    out[i] = static_cast<float>(loudness ? std::sqrt(sum / static_cast<double>(n)) : sum / static_cast<double>(n));
  }
  return out;
}

// The correlation of `part` at each offset of [from, to) in `whole`
// (fewer when `part` does not fit that far).
inline std::vector<double> Correlations(const Signal &whole, const Signal &part, size_t from, size_t to) {
  double partEnergy = 0;
  for (float v : part)
    partEnergy += static_cast<double>(v) * v;
  if (part.empty() || whole.size() < part.size() || partEnergy == 0)
    return {};
  to = std::min(to, whole.size() - part.size() + 1);
  if (from >= to)
    return {};
  std::vector<double> out;
  out.reserve(to - from);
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
    out.push_back(stretch > 0 ? dot / std::sqrt(stretch * partEnergy) : 0);
  }
  return out;
}

// The best offset of `part` in `whole` among [from, to), by correlation.
inline Placement Best(const Signal &whole, const Signal &part, size_t from, size_t to) {
  const std::vector<double> c = Correlations(whole, part, from, to);
  if (c.empty())
    return {};
  const size_t i = static_cast<size_t>(std::max_element(c.begin(), c.end()) - c.begin());
  return {from + i, c[i]};
}

} // namespace detail

// Searched coarsely on 32-frame averages (the sounds' low end, which every
// demo sound has) and on 32-frame loudness (the shape of a sound whose low
// end is weak, a chime), then on 4-frame averages within `near` coarse
// steps of either coarse place, then frame by frame around the best peaks
// of those. The `count` best are kept, best first: a sound with a strong
// pitch correlates almost as well a period away from its place, and a
// sound over it can tip the balance.
inline constexpr size_t kCoarse = 32, kMiddle = 4;
inline std::vector<Placement> PlaceAmong(const Signal &whole, const Signal &part, size_t near, size_t count) {
  if (part.size() < kCoarse * 4 || whole.size() < part.size())
    return {detail::Best(whole, part, 0, whole.size())};
  const auto around = [](size_t centre, size_t radius) {
    return std::pair{centre > radius ? centre - radius : 0, centre + radius + 1};
  };
  const size_t coarse[] = {
      detail::Best(detail::Blocks(whole, kCoarse), detail::Blocks(part, kCoarse), 0, whole.size()).offset,
      detail::Best(detail::Blocks(whole, kCoarse, true), detail::Blocks(part, kCoarse, true), 0, whole.size()).offset,
  };
  const Signal wholeMiddle = detail::Blocks(whole, kMiddle), partMiddle = detail::Blocks(part, kMiddle);
  std::vector<std::pair<double, size_t>> peaks; // correlation, middle offset
  for (size_t c : coarse) {
    const auto [from, to] = around(c * kCoarse / kMiddle, near * kCoarse / kMiddle);
    const std::vector<double> middle = detail::Correlations(wholeMiddle, partMiddle, from, to);
    for (size_t i = 0; i < middle.size(); ++i)
      if ((i == 0 || middle[i] >= middle[i - 1]) && (i + 1 == middle.size() || middle[i] > middle[i + 1]))
        peaks.push_back({middle[i], from + i});
  }
  std::sort(peaks.begin(), peaks.end(), std::greater<>());
  peaks.erase(std::unique(peaks.begin(), peaks.end()), peaks.end());
  peaks.resize(std::min(peaks.size(), count));
  std::vector<Placement> out;
  for (const auto &peak : peaks) {
    const auto [fineFrom, fineTo] = around(peak.second * kMiddle, 2 * kMiddle);
    out.push_back(detail::Best(whole, part, fineFrom, fineTo));
  }
  std::sort(out.begin(), out.end(), [](const Placement &a, const Placement &b) { return a.correlation > b.correlation; });
  return out;
}

inline Placement Place(const Signal &whole, const Signal &part, size_t near = 2) {
  const std::vector<Placement> best = PlaceAmong(whole, part, near, 1);
  return best.empty() ? Placement{} : best[0];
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

namespace detail {

// The least-squares gains of `parts` placed at `offsets` in `whole`,
// fitted together, and how much of whole's energy they explain.
struct Fit {
  std::vector<double> gains;
  double explained = 0;
};
inline Fit FitTogether(const Signal &whole, const std::vector<const Signal *> &parts,
                       const std::vector<size_t> &offsets) {
  const size_t n = parts.size();
  const auto span = [&](size_t i) {
    return std::pair{offsets[i], std::min(whole.size(), offsets[i] + parts[i]->size())};
  };
  std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0.0));
  for (size_t i = 0; i < n; ++i) {
    const auto [from, to] = span(i);
    for (size_t t = from; t < to; ++t)
      m[i][n] += static_cast<double>(whole[t]) * (*parts[i])[t - offsets[i]];
    for (size_t j = 0; j < n; ++j) {
      const auto [fromJ, toJ] = span(j);
      for (size_t t = std::max(from, fromJ); t < std::min(to, toJ); ++t)
        m[i][j] += static_cast<double>((*parts[i])[t - offsets[i]]) * (*parts[j])[t - offsets[j]];
    }
  }
  std::vector<double> heard(n);
  for (size_t i = 0; i < n; ++i)
    heard[i] = m[i][n];
  // Gauss-Jordan with the largest pivot; a part without energy (or the
  // same as another at the same place) keeps gain 0.
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c]))
        p = r;
    std::swap(m[c], m[p]);
    if (std::fabs(m[c][c]) < 1e-9)
      continue;
    for (size_t r = 0; r < n; ++r) {
      if (r == c || m[r][c] == 0)
        continue;
      const double f = m[r][c] / m[c][c];
      for (size_t k = c; k <= n; ++k)
        m[r][k] -= f * m[c][k];
    }
  }
  Fit fit;
  fit.gains.assign(n, 0.0);
  for (size_t c = 0; c < n; ++c) {
    fit.gains[c] = std::fabs(m[c][c]) < 1e-9 ? 0.0 : m[c][n] / m[c][c];
    fit.explained += fit.gains[c] * heard[c];
  }
  return fit;
}

// `whole` less the parts fitted at their places and gains, all but `keep`.
inline Signal LessOthers(const Signal &whole, const std::vector<const Signal *> &parts,
                         const std::vector<size_t> &offsets, const std::vector<double> &gains, size_t keep) {
  Signal out = whole;
  for (size_t j = 0; j < parts.size(); ++j) {
    if (j == keep)
      continue;
    for (size_t t = offsets[j]; t < std::min(whole.size(), offsets[j] + parts[j]->size()); ++t)
      out[t] -= static_cast<float>(gains[j] * (*parts[j])[t - offsets[j]]);
  }
  return out;
}

inline double CorrelationAt(const Signal &whole, const Signal &part, size_t offset) {
  double dot = 0, a = 0, b = 0;
  for (size_t i = 0; i < part.size() && offset + i < whole.size(); ++i) {
    dot += static_cast<double>(whole[offset + i]) * part[i];
    a += static_cast<double>(whole[offset + i]) * whole[offset + i];
    b += static_cast<double>(part[i]) * part[i];
  }
  return a > 0 && b > 0 ? dot / std::sqrt(a * b) : 0;
}

} // namespace detail

// Sounds that may overlap in what is heard (two voices spoken together, an
// effect started in the frame of a voice), each found with the others taken
// away: a loud sound over a quiet one hides the quiet one's shape from a
// search on its own, but once the loud one is fitted and removed, what is
// left is the quiet one. The parts are placed one at a time, the one that
// explains most of what is heard first, then each placed again in `whole`
// without all the others until no place changes; a place is chosen among
// the best peaks of its search by how much the parts then explain together.
struct Found {
  size_t offset = 0;
  double gain = 0;         // fitted together with the others
  double correlation = 0;  // with `whole` less the others, over the part's span
};

inline std::vector<Found> FindTogether(const Signal &whole, const std::vector<Signal> &parts) {
  constexpr size_t kNear = 32, kPeaks = 8;
  const size_t n = parts.size();
  std::vector<const Signal *> placed;
  std::vector<size_t> which, offsets;
  detail::Fit fit;
  while (placed.size() < n) {
    const Signal left = detail::LessOthers(whole, placed, offsets, fit.gains, n);
    size_t pick = n, at = 0;
    detail::Fit best;
    best.explained = -1;
    placed.push_back(nullptr);
    offsets.push_back(0);
    for (size_t i = 0; i < n; ++i) {
      if (std::find(which.begin(), which.end(), i) != which.end())
        continue;
      placed.back() = &parts[i];
      for (const Placement &p : PlaceAmong(left, parts[i], kNear, kPeaks)) {
        offsets.back() = p.offset;
        const detail::Fit f = detail::FitTogether(whole, placed, offsets);
        if (f.explained > best.explained)
          best = f, pick = i, at = p.offset;
      }
    }
    placed.back() = &parts[pick];
    offsets.back() = at;
    which.push_back(pick);
    fit = best;
  }
  for (int round = 0; round < 4; ++round) {
    bool moved = false;
    for (size_t k = 0; k < n; ++k) {
      const Signal left = detail::LessOthers(whole, placed, offsets, fit.gains, k);
      const size_t was = offsets[k];
      for (const Placement &p : PlaceAmong(left, *placed[k], kNear, kPeaks)) {
        const size_t keep = offsets[k];
        offsets[k] = p.offset;
        const detail::Fit f = detail::FitTogether(whole, placed, offsets);
        if (f.explained > fit.explained)
          fit = f;
        else
          offsets[k] = keep;
      }
      moved |= offsets[k] != was;
    }
    if (!moved)
      break;
  }
  std::vector<Found> found(n);
  for (size_t k = 0; k < n; ++k) {
    const Signal left = detail::LessOthers(whole, placed, offsets, fit.gains, k);
    found[which[k]] = {offsets[k], fit.gains[k], detail::CorrelationAt(left, *placed[k], offsets[k])};
  }
  return found;
}

// Milliseconds of output as frames.
constexpr size_t Frames(u32 ms) { return static_cast<size_t>(ms) * plat::audio::kOutputRate / 1000; }

} // namespace e2e::sound
