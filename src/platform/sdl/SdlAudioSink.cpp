// The SDL audio sink: the audio device's callback pulls the mix. SDL converts
// when the device wants another format, so the mixer always makes 44100 Hz
// stereo signed 16-bit.
#include <SDL2/SDL.h>

#include <atomic>
#include <thread>

#include "platform/audio/AudioSink.h"
#include "platform/base/CaughtFailure.h"
#include "platform/base/LastError.h"
#include "platform/posix/Thread.h"
#include "platform/audio/SoftMixer.h"
#include "platform/sdl/SdlInit.h"

namespace plat::audio {
namespace {

class SdlAudioSink : public AudioSink {
 public:
  ~SdlAudioSink() override {
    Stop();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  const char* Name() const override { return "sdl"; }

  u32 CountOutputs() override {
    if (!Init()) return 0;
    const int n = SDL_GetNumAudioDevices(0);
    return n < 0 ? 1u : static_cast<u32>(n);
  }

  HRESULT Start(std::shared_ptr<SoftMixer> mixer) override {
    if (!Init()) return audiohr::NoDriver;
    Stop();
    mixer_ = std::move(mixer);
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = 1024;
    want.callback = &SdlAudioSink::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      mixer_.reset();
      // The device plays on a thread SDL makes, and SDL says only that it
      // failed: one of ours tells whether the system refuses threads now
      // (and is counted as refused with its cause).
      std::thread probe;
      if (!StartThread(&probe, [] {})) return HResultFromLastError();
      probe.join();
      return audiohr::NoDriver;
    }
    SDL_PauseAudioDevice(device_, 0);
    return hr::Ok;
  }

  void Stop() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);
      device_ = 0;
    }
    mixer_.reset();
  }

 private:
  bool Init() {
    if (!subsystem_) subsystem_ = sdl::InitSubsystems(SDL_INIT_AUDIO);
    return subsystem_;
  }
  static void Callback(void* self, Uint8* stream, int len) {
    auto* sink = static_cast<SdlAudioSink*>(self);
    try {
      sink->mixer_->Render(reinterpret_cast<i16*>(stream), static_cast<u32>(len) / 4);
    } catch (...) {
      // SDL's thread must not end the program: silence, and the program
      // hears of it once.
      SDL_memset(stream, 0, static_cast<size_t>(len));
      if (!sink->failed_.exchange(true)) PLAT_REPORT_CAUGHT();
    }
  }

  std::shared_ptr<SoftMixer> mixer_;
  std::atomic<bool> failed_{false};
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
};

}  // namespace

std::shared_ptr<AudioSink> MakeSdlSink() { return std::make_shared<SdlAudioSink>(); }

}  // namespace plat::audio
