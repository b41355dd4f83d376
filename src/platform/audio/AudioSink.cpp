/*
 * Chooses where mixed sound goes and supplies the two sinks that need no audio device.
 * ConfiguredSink settles on one sink and keeps it under g_sinkLock until SetConfiguredSink
 * replaces it. The null sink then pulls frames from the mixer on its own thread at real-time pace,
 * while the no-device sink refuses to start.
 */
#include "platform/audio/AudioSink.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/FrameClockSink.h"
#include "platform/audio/SoftMixer.h"
#include "platform/base/LastError.h"
#include "platform/posix/Thread.h"

namespace plat::audio {

HRESULT AudioSink::SetFormat(const PcmFormat& f) {
  // Only the four fields tested here decide; blockAlign and avgBytesPerSec are not looked at.
  const bool ours = f.formatTag == kFormatPcm && f.channels == kOutputChannels && f.samplesPerSec == kOutputRate &&
                    f.bitsPerSample == kOutputBits;
  return ours ? hr::Ok : audiohr::BadFormat;
}

namespace {

// Consumes the mix at wall-clock pace on a thread of its own; what it mixes
// is thrown away. Notifications run free, as with a real device.
class NullSink : public AudioSink {
 public:
  // The thread uses this object's members, and destroying a joinable std::thread ends the program,
  // so it has to be joined first.
  ~NullSink() override { Stop(); }
  const char* Name() const override { return "null"; }
  u32 CountOutputs() override { return 1; }
  HRESULT Start(std::shared_ptr<SoftMixer> mixer) override {
    Stop();
    // Must be cleared before the thread starts, or Run could see the old true and return at once.
    // The lambda's copy of mixer keeps it alive while Run works.
    stop_ = false;
    if (!StartThread(&thread_, [this, mixer] { Run(mixer); })) return HResultFromLastError();
    return hr::Ok;
  }
  void Stop() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run(const std::shared_ptr<SoftMixer>& mixer) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    u64 mixed = 0;
    std::vector<i16> scratch;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start).count();
      // Counted from the start, not per sleep, so late wake-ups don't add up to drift: 10 ms makes
      // 441 frames due.
      const u64 due = static_cast<u64>(us) * kOutputRate / 1000000;
      if (due <= mixed) continue;
      // After a long stall one Render is held to a second of sound; later rounds catch up on the
      // rest.
      const u32 n = static_cast<u32>(std::min<u64>(due - mixed, kOutputRate));
      scratch.resize(static_cast<size_t>(n) * 2);
      mixer->Render(scratch.data(), n);
      mixed += n;
    }
  }

  std::thread thread_;
  std::atomic<bool> stop_{true};
};

// No output device at all.
class NoDeviceSink : public AudioSink {
 public:
  const char* Name() const override { return "none"; }
  u32 CountOutputs() override { return 0; }
  HRESULT Start(std::shared_ptr<SoftMixer>) override { return audiohr::NoDriver; }
  void Stop() override {}
};

std::mutex g_sinkLock;
std::shared_ptr<AudioSink> g_configured;

bool Headless() {
  const char* h = std::getenv("LANTERNWAKE_HEADLESS");
  // An empty value or "0" doesn't force a display; the check below still decides.
  if (h && *h && std::string(h) != "0") return true;
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return !(d && *d) && !(w && *w);
}

}  // namespace

std::shared_ptr<AudioSink> MakeNullSink() { return std::make_shared<NullSink>(); }
std::shared_ptr<AudioSink> MakeNoDeviceSink() { return std::make_shared<NoDeviceSink>(); }

std::shared_ptr<AudioSink> MakeSinkByName(const std::string& name) {
  if (name == "null") return MakeNullSink();
  if (name == "none") return MakeNoDeviceSink();
  if (name == "frameclock") return std::make_shared<FrameClockSink>();
  if (name == "sdl") return MakeSdlSink();
  return nullptr;
}

void SetConfiguredSink(std::shared_ptr<AudioSink> sink) {
  std::lock_guard<std::mutex> lock(g_sinkLock);
  g_configured = std::move(sink);
}

std::shared_ptr<AudioSink> ConfiguredSink() {
  // Held through the whole choice, so threads racing on the first call get the same sink.
  std::lock_guard<std::mutex> lock(g_sinkLock);
  if (g_configured) return g_configured;
  const char* env = std::getenv("LANTERNWAKE_AUDIO");
  std::shared_ptr<AudioSink> sink;
  if (env && *env) sink = MakeSinkByName(env);
  // Also reached when the named sink is unknown or unavailable, so a mistyped name falls back to
  // the automatic choice.
  if (!sink && !Headless()) sink = MakeSdlSink();
  if (!sink) sink = MakeNullSink();
  g_configured = sink;
  return sink;
}

}  // namespace plat::audio

#ifndef LW_HAVE_SDL2
namespace plat::audio {
std::shared_ptr<AudioSink> MakeSdlSink() { return nullptr; }
}  // namespace plat::audio
#endif
