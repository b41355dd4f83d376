#pragma once
// The older voice family that the program keeps beside CDsBaseBuffer but
// never constructs: CWave2 plays PCM from WAVE files or a raw PCM pack.
// Sound longer than two seconds streams through a ring of ten chunks (a
// fifth of a second each) refilled by the voice's own thread; shorter sound
// plays from one static buffer. CWavelist plays a set of voices round robin.
#include <atomic>
#include <memory>
#include <vector>

#include "Lib/app/File.h"
#include "Lib/dx/DS2.h"
#include "platform/audio/EventSet.h"
#include "platform/posix/Sync.h"
#include "platform/posix/Thread.h"

constexpr u32 kWaveRingChunks = 10;
// Buffer flags of these voices: current position, volume, pan, frequency, notifications.
constexpr u32 kWaveVoiceFlags = 0x101E0;

class CWave2 : public CDS2 {
 public:
  CWave2();
  virtual ~CWave2();
  CWave2(const CWave2&) = delete;
  CWave2& operator=(const CWave2&) = delete;

  // Stops, ends the thread, releases the buffer and the file.
  virtual void Release();

  // A RIFF WAVE file.
  bool OpenWaveFile(const char16_t* path);
  // Entry `index` of a raw PCM pack ({data size, data offset} at 8 x index);
  // without a format the data is PCM mono 22050 Hz 16-bit.
  bool OpenRawPack(const char16_t* path, u32 index, const plat::audio::PcmFormat* format = nullptr);

  void SetLoop(bool on) { loop_ = on; }
  bool Play();
  void Stop();
  bool IsPlaying();
  // A static voice back to its first frame.
  void Rewind();
  bool IsThreadRunning() const { return thread_.Joinable() && !threadDone_; }
  // -10000..0 and -10000..10000; other values are refused (false).
  bool SetVolume(i32 millibels);
  bool SetPan(i32 pan);
  i32 GetVolume() const { return volume_; }
  // A second voice on the same sound data (static sounds only).
  bool DuplicateFrom(CWave2* source);
  u32 InstanceNumber() const { return instance_; }
  bool IsStreaming() const { return chunks_ > 0; }

 protected:
  // Prepares the voice for data of `bytes` bytes in `format`: a static buffer
  // filled at once, or the ring with all its chunks filled.
  bool Prepare(const plat::audio::PcmFormat& format, u64 bytes, bool forceStatic = false);
  // Writes up to n bytes of sound from the source; answers how many.
  virtual u32 ReadSource(u8* destination, u32 n);
  // Back to the start of the sound (for a loop).
  virtual void RewindSource();

 private:
  bool FillChunk();
  void Thread();

  u32 instance_;
  std::unique_ptr<plat::audio::VoiceBuffer> buffer_;
  std::shared_ptr<plat::audio::EventSet> events_;
  plat::Thread thread_;
  std::atomic<bool> threadDone_{false};
  plat::CriticalSection lock_;
  CPartialFile file_;
  bool loop_ = false;
  u32 bufferSize_ = 0;
  u32 chunkSize_ = 0;
  u32 chunks_ = 0;       // ring chunks; 0 for a static voice
  u64 dataChunks_ = 0;   // chunks the sound fills
  u64 dataSize_ = 0;
  u64 readPos_ = 0;
  u32 writePos_ = 0;
  u64 chunksPlayed_ = 0;
  u8 silence_ = 0;
  std::atomic<bool> stoppedByCaller_{false};
  i32 volume_ = 0;
  i32 pan_ = 0;
};

// N voices of one sound, played round robin; a voice that still sounds
// when its turn comes is stopped and rewound first.
class CWavelist {
 public:
  virtual ~CWavelist() = default;
  bool Open(const char16_t* path, u32 voices);
  bool Play(bool loop);
  void Stop();
  void Release();
  u32 Count() const { return static_cast<u32>(voices_.size()); }
  u32 NextIndex() const { return next_; }
  CWave2* Voice(u32 i) { return i < voices_.size() ? voices_[i].get() : nullptr; }

 protected:
  std::vector<std::unique_ptr<CWave2>> voices_;
  u32 next_ = 0;
};
