#pragma once
// The sound device: one software mixer behind one sink, and the buffers
// made on it. Open/Close bracket the output; buffers keep the mixer alive, so
// a buffer released after Close is harmless.
#include <memory>

#include "platform/audio/AudioSink.h"
#include "platform/audio/VoiceBuffer.h"

namespace plat::audio {

struct BufferDesc {
  u32 flags = 0;
  u32 bytes = 0;
  const PcmFormat* format = nullptr;
};

class SoundDevice {
 public:
  SoundDevice() = default;
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // The sink's output count (the "how many wave devices" question).
  static u32 CountOutputs(AudioSink* sink);
  HRESULT Open(std::shared_ptr<AudioSink> sink);
  void Close();
  bool IsOpen() const { return sink_ != nullptr; }

  // A primary buffer (flags kPrimary, no bytes, no format) or a secondary one
  // of PCM 8/16-bit, 1-2 channels, at least one frame.
  HRESULT CreateBuffer(const BufferDesc& desc, std::unique_ptr<VoiceBuffer>* out);
  // A new buffer on the same PCM bytes, stopped at cursor 0.
  HRESULT Duplicate(VoiceBuffer* source, std::unique_ptr<VoiceBuffer>* out);

  SoftMixer* Mixer() { return mixer_.get(); }
  AudioSink* Sink() { return sink_.get(); }

 private:
  std::shared_ptr<AudioSink> sink_;
  std::shared_ptr<SoftMixer> mixer_;
};

// The device the program's sound runs on while it is open (set by whoever
// opened it), for the few users that play without owning one.
void SetCurrentDevice(SoundDevice* device);
SoundDevice* CurrentDevice();

}  // namespace plat::audio
