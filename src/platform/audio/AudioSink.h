#pragma once
// Where the mixed sound goes. A sink owns the clock that drives the mixer:
//   SDL audio    the audio device's callback (real play)
//   null         a thread that consumes at wall-clock pace (nothing heard)
//   frame clock  Advance() called once per frame; records on request; the
//                mixer waits for the notified threads (deterministic runs)
//   no device    no output at all: the start-up's "no wave device" case
// The sink the program opens is chosen once: a sink installed by start-up or
// a test, else LANTERNWAKE_AUDIO (sdl, null, frameclock, none), else SDL with
// a display and null when headless.
#include <memory>
#include <string>

#include "platform/audio/AudioTypes.h"

namespace plat::audio {

class SoftMixer;

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual const char* Name() const = 0;
  // Output devices present (-1 from a backend that cannot tell counts as 1).
  virtual u32 CountOutputs() = 0;
  // Starts feeding the mixer's output somewhere.
  virtual HRESULT Start(std::shared_ptr<SoftMixer> mixer) = 0;
  virtual void Stop() = 0;
  // The primary buffer's creation and its format.
  virtual HRESULT CreatePrimary() { return hr::Ok; }
  virtual HRESULT SetFormat(const PcmFormat& format);
};

std::shared_ptr<AudioSink> MakeNullSink();
std::shared_ptr<AudioSink> MakeNoDeviceSink();
// Null when the build has no SDL.
std::shared_ptr<AudioSink> MakeSdlSink();
std::shared_ptr<AudioSink> MakeSinkByName(const std::string& name);

// The sink the sound device opens. Installing null returns to the automatic choice.
void SetConfiguredSink(std::shared_ptr<AudioSink> sink);
std::shared_ptr<AudioSink> ConfiguredSink();

}  // namespace plat::audio
