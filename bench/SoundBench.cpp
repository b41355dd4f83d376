// Sound hot paths beside what a user would otherwise pick:
//   - mixing 32 playing 44100 Hz stereo streams for one second of output:
//     our mixer against SDL_MixAudioFormat on the same voices (SDL cannot
//     resample, so a half-rate variant of ours runs alone);
//   - decoding one minute of Ogg Vorbis through the sound player's refills
//     (entry file, nibble exchange, loop logic, lip sync) against plain
//     vorbisfile on the same stream as an .ogg file, both 16-bit into 4096-byte
//     pieces.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Lib/dx/DS2.h"
#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/sound/SoundWriter.h"
#include "platform/audio/FrameClockSink.h"
#include "platform/base/Text.h"

namespace {

constexpr u32 kVoices = 32;
constexpr u32 kSecond = 44100;
constexpr u32 kBlock = 1024;  // a typical device period

struct MixRig {
  std::shared_ptr<plat::audio::FrameClockSink> sink;
  plat::audio::SoundDevice device;
  std::vector<std::unique_ptr<plat::audio::VoiceBuffer>> voices;
  std::vector<std::vector<i16>> pcm;  // the same samples for SDL

  explicit MixRig(bool halfRate) {
    plat::audio::FrameClockSink::Knobs k;
    k.acknowledge = false;
    sink = std::make_shared<plat::audio::FrameClockSink>(k);
    device.Open(sink);
    for (u32 v = 0; v < kVoices; ++v) {
      const u32 rate = halfRate && v % 2 ? 22050 : 44100;
      lwfix::PcmParams params;
      params.rate = rate;
      params.frames = rate * 2;
      params.hz = 200 + 37 * v;
      params.amplitude = 900;
      pcm.push_back(lwfix::MakeTestPcm(params));
      const auto f = plat::audio::MakePcmFormat(rate, 2, 16);
      std::unique_ptr<plat::audio::VoiceBuffer> b;
      device.CreateBuffer({0x81E8, params.frames * 4, &f}, &b);
      void* p = nullptr;
      u32 n = 0;
      b->Lock(0, b->Size(), &p, &n, nullptr, nullptr);
      std::memcpy(p, pcm.back().data(), n);
      b->SetVolume(-600);
      b->SetPan(static_cast<i32>(v * 300) - 4800);
      b->Play(plat::audio::kPlayLooping);
      voices.push_back(std::move(b));
    }
  }
};

void BM_MixOurs(benchmark::State& state) {
  MixRig rig(state.range(0) != 0);
  std::vector<i16> out(kBlock * 2);
  for (auto _ : state) {
    for (u32 done = 0; done < kSecond; done += kBlock) {
      rig.device.Mixer()->Render(out.data(), std::min(kBlock, kSecond - done));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(state.range(0) ? "32 streams, half at 22050 Hz" : "32 streams at 44100 Hz");
}
BENCHMARK(BM_MixOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MixSdl(benchmark::State& state) {
  MixRig rig(false);
  const int volume = static_cast<int>(SDL_MIX_MAXVOLUME * 0.5);  // about -600 mB
  std::vector<i16> out(kBlock * 2);
  for (auto _ : state) {
    u32 at = 0;
    for (u32 done = 0; done < kSecond; done += kBlock) {
      const u32 n = std::min(kBlock, kSecond - done);
      std::memset(out.data(), 0, n * 4);
      for (u32 v = 0; v < kVoices; ++v) {
        const auto& src = rig.pcm[v];
        const u32 frames = static_cast<u32>(src.size() / 2);
        u32 pos = at % frames;
        u32 left = n;
        u8* dst = reinterpret_cast<u8*>(out.data());
        while (left > 0) {
          const u32 run = std::min(left, frames - pos);
          SDL_MixAudioFormat(dst, reinterpret_cast<const u8*>(src.data() + pos * 2), AUDIO_S16SYS, run * 4, volume);
          dst += run * 4;
          left -= run;
          pos = 0;
        }
      }
      at += n;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("32 streams at 44100 Hz");
}
BENCHMARK(BM_MixSdl)->Unit(benchmark::kMillisecond);

// One minute of stereo music-like sound, as a sound entry and as a plain .ogg.
struct Minute {
  lwfix::TempDir dir;
  std::u16string entry, ogg;
  Minute() {
    lwfix::PcmParams params;
    params.frames = kSecond * 60;
    params.wave = lwfix::TestWave::Noise;
    params.amplitude = 6000;
    lwfix::VorbisOptions o;
    o.quality = 0.5f;
    const auto bytes = lwfix::EncodeVorbis(lwfix::MakeTestPcm(params), 44100, 2, o);
    lwfix::SoundEntryParams e;
    e.ogg = bytes;
    e.length = params.frames;
    entry = dir / u"m.bin";
    ogg = dir / u"m.ogg";
    dir.WriteFile(u"m.bin", lwfix::BuildSoundEntry(e));
    dir.WriteFile(u"m.ogg", bytes);
  }
};

Minute& TheMinute() {
  static Minute m;
  return m;
}

class OpenPlayer : public CLumoraAudioPlayer {
 public:
  using CLumoraAudioPlayer::Fill;
  using CLumoraAudioPlayer::Seek;
};

void BM_DecodeMinutePlayer(benchmark::State& state) {
  Minute& m = TheMinute();
  plat::audio::FrameClockSink::Knobs k;
  k.acknowledge = false;
  plat::audio::SetConfiguredSink(std::make_shared<plat::audio::FrameClockSink>(k));
  CDS2::Initialize(nullptr);
  OpenPlayer p;
  if (Failed(p.OpenFile(m.entry.c_str(), 0))) state.SkipWithError("open failed");
  // Quarter-ring refills (half a second each), as the voice thread makes them.
  const u32 quarter = kSecond / 2 * 4;
  std::vector<u8> out(quarter);
  for (auto _ : state) {
    p.Seek(0);
    for (u32 q = 0; q < 120; ++q) p.Fill(out.data(), (q % 4) * quarter, quarter, false);
    benchmark::DoNotOptimize(out.data());
  }
  p.Free();
  CDS2::Terminate();
  plat::audio::SetConfiguredSink(nullptr);
}
BENCHMARK(BM_DecodeMinutePlayer)->Unit(benchmark::kMillisecond);

void BM_DecodeMinuteVorbisfile(benchmark::State& state) {
  Minute& m = TheMinute();
  const std::string path = plat::Utf16ToUtf8(m.ogg);
  std::vector<char> out(4096);
  for (auto _ : state) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) < 0) {
      state.SkipWithError("open failed");
      break;
    }
    int section = 0;
    long total = 0;
    for (;;) {
      const long r = ov_read(&vf, out.data(), 4096, 0, 2, 1, &section);
      if (r <= 0) break;
      total += r;
    }
    benchmark::DoNotOptimize(total);
    ov_clear(&vf);
  }
}
BENCHMARK(BM_DecodeMinuteVorbisfile)->Unit(benchmark::kMillisecond);

}  // namespace
