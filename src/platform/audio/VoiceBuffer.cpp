/*
 * Controls one voice of the mixer: callers change its play state, cursor, gains and rate here, and
 * the mixer reads them while rendering. Both sides meet in voice_, so changes to its playback
 * state are made under the mixer's lock, after the arguments have been checked. A primary buffer
 * has no attached voice; it refuses the playback calls and passes its format on to the sink.
 */
#include "platform/audio/VoiceBuffer.h"

#include "platform/audio/AudioSink.h"

namespace plat::audio {

VoiceBuffer::VoiceBuffer(std::shared_ptr<SoftMixer> mixer, std::shared_ptr<AudioSink> sink, bool primary)
    : mixer_(std::move(mixer)), sink_(std::move(sink)), primary_(primary) {
  // Made for a primary buffer too, so the pointer is not null before SoundDevice fills or replaces
  // the vector.
  voice_.pcm = std::make_shared<std::vector<u8>>();
}

VoiceBuffer::~VoiceBuffer() {
  // CreateBuffer returns before Attach for a primary buffer, so there is nothing to detach. The
  // shared mixer_ is still there even if the device was closed first.
  if (!primary_) mixer_->Detach(&voice_);
}

HRESULT VoiceBuffer::Lock(u32 offset, u32 bytes, void** p1, u32* n1, void** p2, u32* n2) {
  if (primary_ || !p1 || !n1) return audiohr::InvalidCall;
  const u32 size = Size();
  if (offset >= size || bytes == 0 || bytes > size) return hr::InvalidArg;
  u8* base = voice_.pcm->data();
  // Compared with size - offset because offset + bytes could overflow. With a size of 1000, offset
  // 900 and 300 bytes, the first part is 100 bytes and the second is 200 from the start of the
  // buffer.
  const u32 first = bytes <= size - offset ? bytes : size - offset;
  *p1 = base + offset;
  *n1 = first;
  if (p2) *p2 = first < bytes ? base : nullptr;
  if (n2) *n2 = bytes - first;
  if (!p2 && first < bytes) return hr::InvalidArg;
  return hr::Ok;
}

HRESULT VoiceBuffer::Unlock(void* p1, u32, void*, u32) {
  if (primary_ || !p1) return audiohr::InvalidCall;
  return hr::Ok;
}

HRESULT VoiceBuffer::Play(u32 flags) {
  if (primary_) return audiohr::InvalidCall;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  voice_.looping = (flags & kPlayLooping) != 0;
  voice_.playing = true;
  return hr::Ok;
}

HRESULT VoiceBuffer::Stop() {
  if (primary_) return audiohr::InvalidCall;
  std::vector<FiredEvent> fired;
  {
    std::lock_guard<std::mutex> lock(mixer_->Lock());
    // Stopping a buffer that is already stopped fires nothing, so a natural end is not announced a
    // second time.
    if (voice_.playing) {
      voice_.playing = false;
      SoftMixer::CollectStopNotes(voice_, &fired);
    }
  }
  // Signalled outside the lock, so a woken thread can call back into the buffer without waiting
  // for this one.
  SoftMixer::SignalAll(fired);
  return hr::Ok;
}

HRESULT VoiceBuffer::GetStatus(u32* status) {
  if (!status) return hr::InvalidArg;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  *status = voice_.playing ? (kStatusPlaying | (voice_.looping ? kStatusLooping : 0)) : 0;
  return hr::Ok;
}

HRESULT VoiceBuffer::GetCurrentPosition(u32* play, u32* write) {
  if (primary_) return audiohr::InvalidCall;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  // The upper 32 bits are the whole frame and the fraction is dropped: at frame 10.5 with 4-byte
  // frames the answer is 40.
  const u32 at = static_cast<u32>(voice_.pos >> 32) * voice_.frameSize;
  if (play) *play = at;
  if (write) *write = at;
  return hr::Ok;
}

HRESULT VoiceBuffer::SetCurrentPosition(u32 bytes) {
  if (primary_) return audiohr::InvalidCall;
  if (bytes >= Size()) return hr::InvalidArg;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  // Rounds down to a frame start and clears the fraction: byte 10 with 4-byte frames puts the
  // cursor at byte 8.
  voice_.pos = static_cast<u64>(bytes / voice_.frameSize) << 32;
  return hr::Ok;
}

HRESULT VoiceBuffer::SetVolume(i32 millibels) {
  if (primary_ || !(flags_ & bufflag::kCtrlVolume)) return audiohr::ControlUnavailable;
  if (millibels < kVolumeMin || millibels > kVolumeMax) return hr::InvalidArg;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  voice_.volume = millibels;
  // Each gain depends on both volume and pan, so SetVolume and SetPan both recompute the pair from
  // the stored values.
  SoftMixer::ComputeGains(voice_.volume, voice_.pan, &voice_.gainL, &voice_.gainR);
  return hr::Ok;
}

HRESULT VoiceBuffer::GetVolume(i32* millibels) {
  if (!millibels) return hr::InvalidArg;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  *millibels = voice_.volume;
  return hr::Ok;
}

HRESULT VoiceBuffer::SetPan(i32 pan) {
  if (primary_ || !(flags_ & bufflag::kCtrlPan)) return audiohr::ControlUnavailable;
  if (pan < kPanLeft || pan > kPanRight) return hr::InvalidArg;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  voice_.pan = pan;
  SoftMixer::ComputeGains(voice_.volume, voice_.pan, &voice_.gainL, &voice_.gainR);
  return hr::Ok;
}

HRESULT VoiceBuffer::GetPan(i32* pan) {
  if (!pan) return hr::InvalidArg;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  *pan = voice_.pan;
  return hr::Ok;
}

HRESULT VoiceBuffer::SetFrequency(u32 hz) {
  if (primary_ || !(flags_ & bufflag::kCtrlFrequency)) return audiohr::ControlUnavailable;
  if (hz != 0 && (hz < 100 || hz > 200000)) return hr::InvalidArg;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  voice_.frequency = hz;
  // Zero is stored as it is, and both the step here and GetFrequency then fall back to the
  // format's rate.
  voice_.step = SoftMixer::StepFor(hz != 0 ? hz : voice_.format.samplesPerSec);
  return hr::Ok;
}

HRESULT VoiceBuffer::GetFrequency(u32* hz) {
  if (!hz) return hr::InvalidArg;
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  *hz = voice_.frequency != 0 ? voice_.frequency : voice_.format.samplesPerSec;
  return hr::Ok;
}

HRESULT VoiceBuffer::SetNotificationPositions(u32 n, const NotifyPosition* positions) {
  if (primary_ || !(flags_ & bufflag::kCtrlPositionNotify)) return audiohr::ControlUnavailable;
  if (n > 0 && !positions) return hr::InvalidArg;
  const u32 size = Size();
  // Every entry is checked before anything is stored, so one bad offset or missing event set
  // leaves the old list in place.
  for (u32 i = 0; i < n; ++i) {
    if (!positions[i].events || (positions[i].offset != kOffsetStop && positions[i].offset >= size)) {
      return hr::InvalidArg;
    }
  }
  std::lock_guard<std::mutex> lock(mixer_->Lock());
  // Tested under the same lock that Play takes, so playback cannot start between this test and the
  // assignment. With n = 0 the list is emptied.
  if (voice_.playing) return audiohr::InvalidCall;
  voice_.notes.assign(positions, positions + n);
  return hr::Ok;
}

HRESULT VoiceBuffer::SetFormat(const PcmFormat* format) {
  if (!primary_) return audiohr::InvalidCall;
  if (!format) return hr::InvalidArg;
  return sink_->SetFormat(*format);
}

}  // namespace plat::audio
