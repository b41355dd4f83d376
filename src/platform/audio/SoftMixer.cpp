/*
 * Mixes the attached voices into interleaved 16-bit stereo and signals their position and stop
 * events between blocks. Render cuts its output into blocks that end no later than the next event
 * of a playing voice. MixVoiceInto adds each voice through the MixRun variant for its sample
 * format, moves the cursor and collects the events it crossed. lock_ is held while mixing and
 * given up while events are signalled and waited for.
 */
#include "platform/audio/SoftMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::audio {
namespace {

constexpr u32 kBlockFrames = 1024;
// Cursors and steps are 32.32 fixed point: the frame index is in the upper half and the fraction
// in the lower, so this is one whole frame.
constexpr u64 kOne = 1ull << 32;

inline i32 Sample16(const u8* p) { return static_cast<i16>(static_cast<u16>(p[0] | (p[1] << 8))); }
// 8-bit samples are unsigned around 128 and are scaled to the 16-bit range: 0 gives -32768, 128
// gives 0 and 255 gives 32512.
inline i32 Sample8(const u8* p) { return (static_cast<i32>(p[0]) - 128) * 256; }

template <u32 Bits>
inline i32 SampleAt(const u8* p) {
  if constexpr (Bits == 16) {
    return Sample16(p);
  } else {
    return Sample8(p);
  }
}

inline u64 CeilDiv(u64 a, u64 b) { return (a + b - 1) / b; }

// Mixes n output frames of one voice whose cursor does not reach the end of
// a non-looping buffer within them. Answers the cursor after them (unwrapped).
template <u32 Bits, u32 Channels>
u64 MixRun(const MixVoice& v, i32* acc, u32 n) {
  const u8* data = v.pcm->data();
  const u32 fs = v.frameSize;
  const u32 frames = v.frames;
  const i32 gl = v.gainL;
  const i32 gr = v.gainR;
  u64 pos = v.pos;
  const u64 wrap = static_cast<u64>(frames) << 32;
  constexpr u32 kBytes = Bits / 8;
  if (v.step == kOne && (pos & 0xFFFFFFFFu) == 0) {
    // Same rate: whole frames, no interpolation.
    u32 i = static_cast<u32>(pos >> 32);
    u32 left = n;
    while (left > 0) {
      const u32 run = std::min(left, frames - i);
      const u8* p = data + static_cast<size_t>(i) * fs;
      for (u32 k = 0; k < run; ++k, p += fs, acc += 2) {
        const i32 l = SampleAt<Bits>(p);
        const i32 r = Channels == 2 ? SampleAt<Bits>(p + kBytes) : l;
        // Gains are scaled so that 32768 is full volume, which the shift by 15 divides out again.
        acc[0] += (l * gl) >> 15;
        acc[1] += (r * gr) >> 15;
      }
      left -= run;
      i += run;
      if (i >= frames) i = 0;  // only a looping voice gets here with frames left
    }
    return pos + static_cast<u64>(n) * kOne;
  }
  for (u32 k = 0; k < n; ++k, acc += 2) {
    const u32 i = static_cast<u32>(pos >> 32);
    const i32 frac = static_cast<i32>((pos >> 16) & 0xFFFF);
    u32 j = i + 1;
    // The last frame has no successor: a looping voice blends towards frame 0, any other holds the
    // last sample.
    if (j >= frames) j = v.looping ? 0 : i;
    const u8* a = data + static_cast<size_t>(i) * fs;
    const u8* b = data + static_cast<size_t>(j) * fs;
    const i32 al = SampleAt<Bits>(a);
    const i32 bl = SampleAt<Bits>(b);
    const i32 l = al + (((bl - al) * frac) >> 16);
    i32 r = l;
    if constexpr (Channels == 2) {
      const i32 ar = SampleAt<Bits>(a + kBytes);
      const i32 br = SampleAt<Bits>(b + kBytes);
      r = ar + (((br - ar) * frac) >> 16);
    }
    acc[0] += (l * gl) >> 15;
    acc[1] += (r * gr) >> 15;
    pos += v.step;
    if (pos >= wrap && v.looping) pos -= wrap;
  }
  // Report the unwrapped cursor so the caller can see crossings.
  return v.pos + static_cast<u64>(n) * v.step;
}

}  // namespace

void SoftMixer::SetAcknowledgeMode(bool on, u32 timeoutMs) {
  std::lock_guard<std::mutex> lock(lock_);
  ack_ = on;
  ackTimeoutMs_ = timeoutMs;
}

u64 SoftMixer::FramesRendered() {
  std::lock_guard<std::mutex> lock(lock_);
  return rendered_;
}

void SoftMixer::Attach(MixVoice* v) {
  std::lock_guard<std::mutex> lock(lock_);
  voices_.push_back(v);
}

void SoftMixer::Detach(MixVoice* v) {
  std::lock_guard<std::mutex> lock(lock_);
  // Mixing happens under the same lock, so once this returns Render no longer touches the voice.
  voices_.erase(std::remove(voices_.begin(), voices_.end(), v), voices_.end());
}

void SoftMixer::ComputeGains(i32 volume, i32 pan, i32* left, i32* right) {
  if (volume <= kVolumeMin) {
    *left = *right = 0;
    return;
  }
  // Volume and pan are in hundredths of a decibel: -600 gives a factor of about 0.501, a gain of
  // 16423. Values above 0 are cut to 0, so a voice is never amplified. Pan leaves the near side
  // alone and lowers the far one.
  const double g = std::pow(10.0, std::min(volume, 0) / 2000.0);
  double l = g, r = g;
  if (pan > 0) l *= std::pow(10.0, -std::min(pan, kPanRight) / 2000.0);
  if (pan < 0) r *= std::pow(10.0, std::max(pan, kPanLeft) / 2000.0);
  *left = static_cast<i32>(std::lround(l * 32768.0));
  *right = static_cast<i32>(std::lround(r * 32768.0));
}

// Source frames per output frame: a source at half the output rate gives 0x80000000, half a frame.
u64 SoftMixer::StepFor(u32 sourceRate) { return (static_cast<u64>(sourceRate) << 32) / kOutputRate; }

void SoftMixer::CollectStopNotes(const MixVoice& v, std::vector<FiredEvent>* out) {
  for (const NotifyPosition& n : v.notes) {
    if (n.offset == kOffsetStop && n.events) out->push_back({n.events, n.index});
  }
}

void SoftMixer::SignalAll(const std::vector<FiredEvent>& fired) {
  for (const FiredEvent& f : fired) f.events->Signal(f.index);
}

// Output frames until the next notification of `v` fires or a non-looping
// buffer ends, at most `limit`.
u32 SoftMixer::FramesToNextEvent(const MixVoice& v, u32 limit) const {
  if (v.step == 0 || v.frames == 0) return limit;
  u64 best = limit;
  const u64 cur = v.pos >> 32;
  for (const NotifyPosition& n : v.notes) {
    if (n.offset == kOffsetStop) continue;
    const u64 f = n.offset / v.frameSize;
    if (f >= v.frames) continue;
    u64 target;
    if (cur <= f) {
      // An event fires once its frame has been passed, hence the + 1. With 200 looping frames, the
      // cursor at 150 and a note on frame 99, the target is 300, which is 150 output frames away
      // at equal rates.
      target = f + 1;
    } else if (v.looping) {
      target = f + 1 + v.frames;
    } else {
      continue;
    }
    // Rounded up, because a block one step shorter would end before the target and the event would
    // not count as crossed.
    best = std::min(best, CeilDiv((target << 32) - v.pos, v.step));
  }
  if (!v.looping) best = std::min(best, CeilDiv((static_cast<u64>(v.frames) << 32) - v.pos, v.step));
  // At least one frame, so that Render always moves on.
  return static_cast<u32>(std::max<u64>(best, 1));
}

void SoftMixer::MixVoiceInto(MixVoice& v, i32* acc, u32 n, std::vector<FiredEvent>* fired) {
  u64 after;
  const u32 bits = v.format.bitsPerSample;
  const u32 ch = v.format.channels;
  if (bits == 16) {
    after = ch == 2 ? MixRun<16, 2>(v, acc, n) : MixRun<16, 1>(v, acc, n);
  } else {
    after = ch == 2 ? MixRun<8, 2>(v, acc, n) : MixRun<8, 1>(v, acc, n);
  }
  const u64 before = v.pos >> 32;
  const u64 reached = after >> 32;
  for (const NotifyPosition& note : v.notes) {
    if (note.offset == kOffsetStop || !note.events) continue;
    const u64 f = note.offset / v.frameSize;
    // The cursor after the run is not wrapped yet, so the second test finds notes behind the loop
    // point: with 200 frames, a run from 190 to 210 crosses frame 5 as 205.
    const bool crossed = (before <= f && f < reached) || (before <= f + v.frames && f + v.frames < reached);
    if (crossed) fired->push_back({note.events, note.index});
  }
  const u64 wrap = static_cast<u64>(v.frames) << 32;
  if (after >= wrap) {
    if (v.looping) {
      // The remainder keeps the overshoot and its fraction, so a loop does not shift in time.
      v.pos = after % wrap;
    } else {
      // Natural end: stopped, cursor back to the start.
      v.playing = false;
      v.pos = 0;
      CollectStopNotes(v, fired);
    }
  } else {
    v.pos = after;
  }
}

void SoftMixer::Render(i16* out, u32 frames) {
  std::unique_lock<std::mutex> lock(lock_);
  while (frames > 0) {
    u32 n = std::min(frames, kBlockFrames);
    for (const MixVoice* v : voices_) {
      // Ending the block at the earliest event lets a voice's thread react before later frames are
      // mixed.
      if (v->playing) n = std::min(n, FramesToNextEvent(*v, n));
    }
    acc_.assign(static_cast<size_t>(n) * 2, 0);
    for (MixVoice* v : voices_) {
      if (v->playing && v->frames > 0 && v->step > 0) MixVoiceInto(*v, acc_.data(), n, &fired_);
    }
    // Voices are summed in 32 bits and limited only here, so loud voices can still cancel each
    // other out.
    for (u32 k = 0; k < n * 2; ++k) out[k] = static_cast<i16>(std::clamp(acc_[k], -32768, 32767));
    out += static_cast<size_t>(n) * 2;
    frames -= n;
    rendered_ += n;
    if (!fired_.empty()) {
      std::vector<FiredEvent> fired;
      fired.swap(fired_);
      const bool ack = ack_;
      const u32 timeout = ackTimeoutMs_;
      // Threads woken by these events may need lock_, for example to attach or detach a voice;
      // waiting for them with it held would stall both sides until the time-out. The voice list
      // can change meanwhile, so each block walks it afresh.
      lock.unlock();
      SignalAll(fired);
      if (ack) {
        // Waits only after everything has been signalled. The result is ignored, so a thread that
        // misses the time-out delays rendering but does not end it.
        for (const FiredEvent& f : fired) f.events->WaitHandled(timeout);
      }
      lock.lock();
    }
  }
}

}  // namespace plat::audio
