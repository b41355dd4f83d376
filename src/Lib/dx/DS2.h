#pragma once
// The one sound device of the program and the primary buffer.
//
// CDS2 is the base of every voice; it owns no voice data. Initialize opens
// the device on the configured sink (plat::audio::ConfiguredSink); buffers are
// created under the module lock; Terminate closes the device after every
// voice has been freed and the primary buffer released.
#include <memory>

#include "platform/audio/SoundDevice.h"
#include "platform/base/Types.h"

// Buffer flags the program creates its voices with.
constexpr u32 kDsVoiceFlags = plat::audio::bufflag::kGlobalFocus | plat::audio::bufflag::kCtrlPositionNotify |
                              plat::audio::bufflag::kCtrlVolume | plat::audio::bufflag::kCtrlPan |
                              plat::audio::bufflag::kCtrlFrequency | plat::audio::bufflag::kLocSoftware;
static_assert(kDsVoiceFlags == 0x81E8);

class CDS2 {
 public:
  // True at once when the device exists; `window` is the main window (the
  // sound keeps playing while it is inactive).
  static bool Initialize(void* window);
  // Secondary buffers also get kGlobalFocus | kLocSoftware.
  static bool CreateBuffer(std::unique_ptr<plat::audio::VoiceBuffer>* out, u32 bytes,
                           const plat::audio::PcmFormat* format, u32 flags);
  static HRESULT DuplicateBuffer(plat::audio::VoiceBuffer* source, std::unique_ptr<plat::audio::VoiceBuffer>* out);
  static void Terminate();
  static HRESULT CheckResult(HRESULT hr);
  static bool IsInitialized();
  // The open device, or null.
  static plat::audio::SoundDevice* Device();
};

// The primary buffer, created and released by the sound start-up and shutdown.
extern std::unique_ptr<plat::audio::VoiceBuffer> DsPrimaryBuffer;

// The output format on the primary buffer: PCM, 2 channels, 44100 Hz, 16 bits.
bool SetPrimaryBufferFormat();
