// Decoding the same 1280x720 PNG pictures through our reader (into a 32-bit
// device format), through bare libpng (rows only) and through libspng.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <vector>

#ifdef LW_HAVE_SPNG
#include <spng.h>
#endif

#include "Lib/user/wag/PngLoader.h"
#include "lwfixture/lib/wag/TestPictures.h"

namespace {

// Times up to three decoders on the same in-memory PNG per colour type. Picture builds the input
// on first use, ahead of the timed loop, and keeps it. A Source is a read position over those
// bytes: the loader draws on it through Read and Rewind, libpng through LibpngReadFromMemory,
// while libspng takes the whole buffer directly. The arguments 2 and 6 are the PNG colour types
// for RGB and RGBA.
constexpr u32 kWidth = 1280, kHeight = 720;

// Anything but 6 shares the rgb slot, and the first call fills it for good: asking for 0 and then
// 2 would return the picture built for 0.
const std::vector<u8>& Picture(int colorType) {
  static std::vector<u8> rgb, rgba;
  std::vector<u8>& p = colorType == 6 ? rgba : rgb;
  if (p.empty()) {
    lwfix::PngParams shape;
    shape.width = kWidth;
    shape.height = kHeight;
    shape.colorType = colorType;
    shape.smooth = true;
    p = lwfix::MakeTestPng(shape);
  }
  return p;
}

struct Source {
  const u8* data;
  size_t size;
  size_t pos;
};

int Read(void* buffer, u32 length, int, void* user) {
  auto* s = static_cast<Source*>(user);
  // pos never passes size, so the subtraction cannot wrap; a read that does not fit copies nothing
  // and returns nonzero.
  if (s->size - s->pos < length) return 10;
  std::memcpy(buffer, s->data + s->pos, length);
  s->pos += length;
  return 0;
}
int Rewind(void* user) {
  static_cast<Source*>(user)->pos = 0;
  return 0;
}

void OursIntoA8R8G8B8(benchmark::State& state) {
  const std::vector<u8>& png = Picture(static_cast<int>(state.range(0)));
  std::vector<u8> surface(kWidth * kHeight * 4);
  Source src{png.data(), png.size(), 0};
  CPngLoader loader;
  // One Source serves all iterations, so its position has to go back to 0 through Rewind before
  // the next decode.
  loader.Init(Read, Rewind, 0, 0, &src);
  for (auto _ : state) {
    ImageTarget t;
    t.bits = surface.data();
    t.pitch = kWidth * 4;
    t.mask[0] = 0xFF0000, t.mask[1] = 0xFF00, t.mask[2] = 0xFF, t.mask[3] = 0xFF000000;
    if (loader.Decode(&t, 1, nullptr, nullptr) != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(surface.data());
  }
  // 1280 * 720 * 4 = 3686400 bytes per iteration, the same figure in each benchmark, so the rates
  // compare per picture.
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void LibpngReadFromMemory(png_structp png, png_bytep out, size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  // png_error does not return; it jumps to the setjmp in BareLibpngRows, so the copy below is not
  // reached.
  if (s->size - s->pos < n) png_error(png, "read error");
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

void BareLibpngRows(benchmark::State& state) {
  const std::vector<u8>& png = Picture(static_cast<int>(state.range(0)));
  std::vector<u8> row(kWidth * 4);
  for (auto _ : state) {
    Source src{png.data(), png.size(), 0};
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p))) {
      png_destroy_read_struct(&p, &info, nullptr);
      state.SkipWithError("libpng failed");
      break;
    }
    png_set_read_fn(p, &src, LibpngReadFromMemory);
    png_read_info(p, info);
    png_set_strip_16(p);
    // Brings the row layout in line with the transformation requested above, so it must come
    // before the first row is read.
    png_read_update_info(p, info);
    for (u32 y = 0; y < kHeight; ++y) png_read_row(p, row.data(), nullptr);
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

#ifdef LW_HAVE_SPNG
void Libspng(benchmark::State& state) {
  const std::vector<u8>& png = Picture(static_cast<int>(state.range(0)));
  const int fmt = state.range(0) == 6 ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  // Sized for RGBA8; RGB8 fills only 1280 * 720 * 3 = 2764800 of its 3686400 bytes.
  std::vector<u8> out(kWidth * kHeight * 4);
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    size_t size = 0;
    spng_decoded_image_size(ctx, fmt, &size);
    if (spng_decode_image(ctx, out.data(), size, fmt, 0) != 0) state.SkipWithError("spng failed");
    spng_ctx_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(Libspng)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(OursIntoA8R8G8B8)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BareLibpngRows)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
