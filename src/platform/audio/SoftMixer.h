#pragma once
// The software mixer: every playing buffer of a device is mixed into one
// 44100 Hz stereo signed 16-bit stream.
//
//   - Rate conversion steps through the source in 32.32 fixed point with
//     linear interpolation between neighbouring frames; a 44100 Hz source
//     passes through untouched.
//   - Volume (hundredths of a dB, -10000 = silent) and pan become one Q15
//     gain per output channel; sums are kept in 32 bits and saturated.
//   - Notifications: an offset X fires once the frame holding byte X has been
//     played; the stop offset fires at a natural end and on Stop. A render
//     step is split at every notification, so cursors and ends are exact to
//     the frame. Events are signalled after the device lock is released, and
//     the mixer never waits while it holds that lock.
//   - Acknowledge mode (frame-clocked runs): after signalling, the mixer waits
//     until the notified threads have handled the events, so refills and ends
//     happen on time however fast a test renders.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/EventSet.h"

namespace plat::audio {

struct NotifyPosition {
  u32 offset = 0;  // byte offset in the buffer, or kOffsetStop
  std::shared_ptr<EventSet> events;
  u32 index = 0;
};

// State of one buffer as the mixer sees it; guarded by the mixer's lock.
struct MixVoice {
  std::shared_ptr<std::vector<u8>> pcm;
  PcmFormat format;
  u32 frameSize = 0;
  u32 frames = 0;  // whole frames in the buffer
  u64 pos = 0;     // cursor in source frames, 32.32
  u64 step = 0;    // source frames per output frame, 32.32
  bool playing = false;
  bool looping = false;
  i32 volume = 0;
  i32 pan = 0;
  i32 gainL = 32768;  // Q15
  i32 gainR = 32768;
  u32 frequency = 0;  // 0 = the format's rate
  std::vector<NotifyPosition> notes;
};

// One event to signal once the lock is released.
struct FiredEvent {
  std::shared_ptr<EventSet> events;
  u32 index;
};

class SoftMixer {
 public:
  SoftMixer() = default;
  SoftMixer(const SoftMixer&) = delete;
  SoftMixer& operator=(const SoftMixer&) = delete;

  // Renders `frames` frames of interleaved stereo into `out`.
  void Render(i16* out, u32 frames);
  void SetAcknowledgeMode(bool on, u32 timeoutMs = 5000);
  bool AcknowledgeMode() const { return ack_; }
  u64 FramesRendered();

  // The device lock, for the buffers' own operations.
  std::mutex& Lock() { return lock_; }
  void Attach(MixVoice* v);
  void Detach(MixVoice* v);

  // Gains of a volume and pan, Q15 per channel.
  static void ComputeGains(i32 volume, i32 pan, i32* left, i32* right);
  static u64 StepFor(u32 sourceRate);
  // Fires the stop notifications of `v` into `out` (lock held by the caller).
  static void CollectStopNotes(const MixVoice& v, std::vector<FiredEvent>* out);
  static void SignalAll(const std::vector<FiredEvent>& fired);

 private:
  u32 FramesToNextEvent(const MixVoice& v, u32 limit) const;
  void MixVoiceInto(MixVoice& v, i32* acc, u32 n, std::vector<FiredEvent>* fired);

  std::mutex lock_;
  std::vector<MixVoice*> voices_;
  std::vector<i32> acc_;
  std::vector<FiredEvent> fired_;
  u64 rendered_ = 0;
  bool ack_ = false;
  u32 ackTimeoutMs_ = 5000;
};

}  // namespace plat::audio
