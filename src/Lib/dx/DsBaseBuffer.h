#pragma once
// A voice of the sound device that plays PCM a derived class supplies.
//
// Static voice (voices >= 1): the whole sound is written once; with N > 1 it
// is duplicated into N voices that `Play` takes round robin, so one sound
// can overlap itself. Streaming voice (voices = 0): a two-second ring in four
// quarters, refilled by the voice's notification thread after each quarter
// has been played; without loop the thread stops the voice at the sound's
// length.
//
// Every voice object owns one notification thread and one lock. `Free` joins
// the thread, so it must never run on that thread. The playing flags are
// written by the main thread and the notification thread alike, hence atomic.
#include <atomic>
#include <memory>
#include <vector>

#include "Lib/dx/DS2.h"
#include "platform/audio/EventSet.h"
#include "platform/posix/Sync.h"
#include "platform/posix/Thread.h"

class CDsBaseBufferList;

// Called once after the buffer exists and before any data is written: byte
// size = the buffer size of a static sound, 0 for a stream.
using DsCreateCallback = HRESULT (*)(const plat::audio::PcmFormat* format, u32 bytes, void* context);

// Answered for operations that do not apply to a voice set, and for a sound
// with loop points asked for more than one voice.
constexpr HRESULT kDsNotForVoiceSet = static_cast<HRESULT>(0x80070307u);
constexpr HRESULT kDsNoBuffer = static_cast<HRESULT>(0x8000000Au);  // E_PENDING

// Events of a voice, in the order its thread waits for them.
constexpr u32 kDsEventStopThread = 0;
constexpr u32 kDsEventQuarter0 = 1;  // .. 4: quarter 0..3 has been played
constexpr u32 kDsEventEnd = 5;
constexpr u32 kDsEventCount = 6;
constexpr u32 kDsQuarterCount = 4;

class CDsBaseBuffer : public CDS2 {
 public:
  CDsBaseBuffer();
  virtual ~CDsBaseBuffer();
  CDsBaseBuffer(const CDsBaseBuffer&) = delete;
  CDsBaseBuffer& operator=(const CDsBaseBuffer&) = delete;

  // voices: 0 stream, 1 one static voice, N > 1 N static voices.
  HRESULT Create(const plat::audio::PcmFormat* format, u32 voices, u32 length, DsCreateCallback callback,
                 void* context);
  void Free();

  HRESULT Play(bool loop);
  void Stop(bool wait);
  bool IsPlaying() const;
  bool IsPlayingByStatus();

  HRESULT SetPlayPosition(u32 frame);
  HRESULT SetPlayPositionMs(u32 ms);
  HRESULT SetPlayPositionSec(double seconds);
  HRESULT GetPlayPosition(u32* frame);
  HRESULT GetPlayPositionMs(u32* ms);
  HRESULT GetPlayPositionSec(double* seconds);
  HRESULT GetLength(u32* frames);
  HRESULT GetLengthMs(u32* ms);
  HRESULT GetLengthSec(double* seconds);

  HRESULT SetVolume(i32 millibels);
  HRESULT SetPan(i32 pan);
  HRESULT GetVolume(i32* millibels);
  HRESULT GetPan(i32* pan);
  // Whether the voice sits in a hardware mixer: never here.
  bool IsHardwareVoice() const { return false; }

  // Plays regardless of its list's switch (static voices, the keep-alive sound).
  void SetAlwaysAudible(bool on) { alwaysAudible_ = on; }
  bool IsAlwaysAudible() const { return alwaysAudible_; }
  CDsBaseBufferList* OwnerList() const { return owner_; }
  // Re-applies the play state after the list's switch changed.
  void ApplyPlayState();

  bool IsStreaming() const { return streaming_; }
  u32 VoiceCount() const { return voiceCount_; }
  // The voice the next Play takes.
  u32 RoundRobinIndex() const { return roundRobin_; }

 protected:
  // Writes exactly `bytes` of PCM for ring offset `ringOffset`. Base: silence.
  virtual HRESULT Fill(u8* destination, u32 ringOffset, u32 bytes, bool loop);
  // Moves the source so the next Fill starts at `frame`. Base: nothing.
  virtual HRESULT Seek(u32 frame);
  // The frame the next Fill starts from. Base: 0.
  virtual HRESULT Tell(u32* frame);

  plat::audio::VoiceBuffer* MainBuffer() const { return buffer_.get(); }
  u32 FrameSize() const { return frameSize_; }
  u32 BufferSize() const { return bufferSize_; }
  u32 SampleRate() const { return rate_; }
  u32 BitsPerSample() const { return bits_; }
  plat::CriticalSection& VoiceLock() { return lock_; }
  // Silence in the format of this voice.
  void FillSilence(u8* destination, u32 bytes) const;

 private:
  friend class CDsBaseBufferList;
  struct VoiceState {
    std::atomic<u8> playing{0};
    u8 loop = 0;
  };

  HRESULT CreateStatic(const plat::audio::PcmFormat* format, u32 voices, DsCreateCallback callback, void* context);
  HRESULT CreateStream(const plat::audio::PcmFormat* format, DsCreateCallback callback, void* context);
  HRESULT FillQuarter(u32 q);
  HRESULT SetStreamNotifications();
  bool RingFilledForOtherLoop() const;
  HRESULT StartThread();
  void StreamThread();
  void StaticThread();
  void StopVoices();
  void ApplyOne(plat::audio::VoiceBuffer* b, bool playing, bool loop, bool allowed);

  CDsBaseBufferList* owner_ = nullptr;
  bool alwaysAudible_ = false;
  plat::CriticalSection lock_;
  plat::Thread thread_;
  std::atomic<u32> threadId_{0xFFFFFFFFu};
  std::unique_ptr<plat::audio::VoiceBuffer> buffer_;
  std::shared_ptr<plat::audio::EventSet> events_;
  plat::ManualResetEvent started_;
  std::vector<std::unique_ptr<plat::audio::VoiceBuffer>> voices_;
  u32 voiceCount_ = 0;
  u32 roundRobin_ = 0;
  bool streaming_ = false;
  u32 length_ = 0;
  u32 rate_ = 0;
  u32 bits_ = 0;
  u32 frameSize_ = 0;
  u32 bufferSize_ = 0;
  u32 quarterStart_[kDsQuarterCount] = {};
  u32 quarterSize_[kDsQuarterCount] = {};
  u32 endCountdown_ = 0;
  std::atomic<u8> ended_{0};
  std::atomic<u8> loopRequest_{0};
  std::atomic<u32> currentQuarter_{0};
  std::atomic<u32> quarterFrame_[kDsQuarterCount] = {};
  u8 filledLoop_[kDsQuarterCount] = {};  // the loop request each quarter was decoded with
  std::atomic<u8> playing_{0};
  u8 loop_ = 0;
  std::unique_ptr<VoiceState[]> voiceStates_;
  i32 volume_ = 0;
  i32 pan_ = 0;
};
