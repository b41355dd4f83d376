// The movie decoder on arbitrary bytes held in memory: open, then play on a
// stepped clock, taking every picture and all the sound, until the movie
// ends or a bounded time has passed. Bit 0 of the first byte asks for a
// loop. Nothing may crash, hang or read outside the bytes.
//
// The first picture is also taken in the small 16-bit size. Only that one:
// the decoder keeps the scaler of the last size asked for, as a player asks
// for one, and two sizes at every picture would build a new scaler twice a
// picture, which is most of an input's time and none of what is fuzzed.
#include <dlfcn.h>
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/movie/MovieDecoder.h"

// The decoder closes FFmpeg's libraries after the last movie, and a few of the
// libraries they pull in allocate in their constructors (12 KB once a
// process). Unloaded, those blocks look leaked, with no module left to name
// them by, so the fuzzer holds the libraries loaded for its whole run: each
// input still has the decoder open and close them (its count, its lookups),
// only the unmapping is left out.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
#define LW_STR2(x) #x
#define LW_STR(x) LW_STR2(x)
  for (const char* name : {"libavutil.so." LW_STR(LIBAVUTIL_VERSION_MAJOR),
                           "libswresample.so." LW_STR(LIBSWRESAMPLE_VERSION_MAJOR),
                           "libavcodec.so." LW_STR(LIBAVCODEC_VERSION_MAJOR),
                           "libavformat.so." LW_STR(LIBAVFORMAT_VERSION_MAJOR),
                           "libswscale.so." LW_STR(LIBSWSCALE_VERSION_MAJOR)})
    dlopen(name, RTLD_NOW | RTLD_LOCAL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace mv = plat::movie;
  if (size < 1 || size > 1u << 20) return 0;
  mv::SetMovieStepMode(true);
  mv::DecoderOptions options;
  options.loop = data[0] & 1;
  std::unique_ptr<mv::MovieDecoder> decoder;
  if (Failed(mv::OpenMovieDecoder(mv::MakeMemorySource(data + 1, size - 1), options, &decoder, nullptr))) return 0;
  const mv::MovieInfo& info = decoder->Info();
  if (info.width == 0 || info.height == 0 || info.width > mv::kMaxMovieSide || info.height > mv::kMaxMovieSide)
    __builtin_trap();
  std::vector<u32> picture(64 * 36);
  std::vector<u16> small(16 * 9);
  std::vector<i16> sound(2 * 2000);
  u64 soundAt = 0;
  bool first = true;
  for (i64 ms = 0; ms <= 4000; ms += 40) {
    if (decoder->AdvanceVideo(ms * 1000)) {
      if (first) decoder->ConvertPicture(reinterpret_cast<u8*>(small.data()), 16 * 2, 16, 9, mv::PixelLayout::Rgb565);
      first = false;
      decoder->ConvertPicture(reinterpret_cast<u8*>(picture.data()), 64 * 4, 64, 36, mv::PixelLayout::Bgra8888);
    }
    if (info.hasAudio) {
      const u64 until = static_cast<u64>(ms) * info.sampleRate / 1000;
      while (soundAt < until) {
        const u32 n = static_cast<u32>(std::min<u64>(2000, until - soundAt));
        if (decoder->ReadAudio(soundAt, sound.data(), n) != n) __builtin_trap();
        soundAt += n;
      }
    }
    if (decoder->IsFinishedAt(ms * 1000)) break;
  }
  return 0;
}
