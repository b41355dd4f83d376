#pragma once
// A sound buffer of the software device: PCM bytes with a play cursor,
// volume, pan, frequency and notification positions.
//
// The contract callers rely on:
//   - Play plays from the current cursor; on a playing buffer it only changes
//     the loop flag.
//   - A non-looping buffer that reaches its end stops, its cursor returns to
//     0 and its stop notifications fire; the next Play plays it all again.
//   - Stop keeps the cursor, fires the stop notifications, and is
//     synchronous: once it returns the mixer no longer reads the buffer.
//   - Duplicates share the PCM bytes and keep their own cursor and state.
//   - Notification positions cannot change while the buffer plays.
//   - PCM bytes are not locked against the mixer: a writer fills a part the
//     cursor is not in.
// The primary buffer carries only the output format.
#include <memory>
#include <vector>

#include "platform/audio/SoftMixer.h"

namespace plat::audio {

class AudioSink;

class VoiceBuffer {
 public:
  ~VoiceBuffer();
  VoiceBuffer(const VoiceBuffer&) = delete;
  VoiceBuffer& operator=(const VoiceBuffer&) = delete;

  bool IsPrimary() const { return primary_; }
  u32 Size() const { return primary_ ? 0 : static_cast<u32>(voice_.pcm->size()); }
  const PcmFormat& Format() const { return voice_.format; }

  // Pointers to `bytes` bytes from `offset`; the second part is set when the
  // range wraps past the end. The whole buffer: offset 0, bytes = Size().
  HRESULT Lock(u32 offset, u32 bytes, void** p1, u32* n1, void** p2, u32* n2);
  HRESULT Unlock(void* p1, u32 n1, void* p2, u32 n2);

  HRESULT Play(u32 flags);  // kPlayLooping
  HRESULT Stop();
  HRESULT GetStatus(u32* status);
  // Play cursor and write cursor in bytes (write = play: the mixer reads as it goes).
  HRESULT GetCurrentPosition(u32* play, u32* write);
  HRESULT SetCurrentPosition(u32 bytes);
  HRESULT SetVolume(i32 millibels);
  HRESULT GetVolume(i32* millibels);
  HRESULT SetPan(i32 pan);
  HRESULT GetPan(i32* pan);
  // Hz; 0 = the buffer's own rate.
  HRESULT SetFrequency(u32 hz);
  HRESULT GetFrequency(u32* hz);
  HRESULT SetNotificationPositions(u32 n, const NotifyPosition* positions);
  // Primary buffer: the output format (only 44100 Hz, stereo, 16-bit is taken).
  HRESULT SetFormat(const PcmFormat* format);

 private:
  friend class SoundDevice;
  VoiceBuffer(std::shared_ptr<SoftMixer> mixer, std::shared_ptr<AudioSink> sink, bool primary);

  std::shared_ptr<SoftMixer> mixer_;
  std::shared_ptr<AudioSink> sink_;
  bool primary_;
  u32 flags_ = 0;
  MixVoice voice_;
};

}  // namespace plat::audio
