// Loading one 1280x720 picture of an image set (a colour stream and an
// alpha stream) into a texture: the whole load (read, un-scramble, decode
// both streams, convert into the texture's format, upload to video memory)
// against bare libpng decoding the same two PNG streams from memory.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/WagUtility.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/gfx/Device.h"
#include "platform/posix/File.h"

namespace {

namespace g = plat::gfx;
constexpr u32 kWidth = 1280, kHeight = 720;

// Holds the two PNG streams in memory and also packs them into a WAG file on disk, so both
// benchmarks decode identical compressed bytes.
struct Picture {
  std::vector<u8> colour, alpha;
  lwfix::TempDir dir;
  std::u16string path;
  Picture() {
    lwfix::PngParams shape;
    shape.width = kWidth;
    shape.height = kHeight;
    shape.colorType = 2;
    shape.smooth = true;
    colour = lwfix::MakeTestPng(shape);
    // Only the colour type and seed change here; the size and smoothness set for the colour stream
    // carry over, so the alpha stream matches it pixel for pixel in extent.
    shape.colorType = 0;
    shape.seed = 9;
    alpha = lwfix::MakeTestPng(shape);
    lwfix::WagSet set;
    set.images.push_back(lwfix::WagSimpleImage(colour, &alpha));
    path = dir / u"bg0000.wag";
    dir.WriteFile(u"bg0000.wag", lwfix::BuildWag(set));
  }
};

// Built on the first call and shared afterwards. Both benchmarks call it before their timed loops,
// which keeps the PNG encoding out of the measurements.
const Picture& ThePicture() {
  static const Picture p;
  return p;
}

// Creates the device once and caches the outcome, so a failed creation is not retried on later
// calls.
bool DeviceReady() {
  static const bool ready = [] {
    static g::Ref<g::System> system = g::CreateSoftSystem();
    g::PresentParams p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    p.windowed = true;
    static int window;
    return TheGraphics().CreateDevice(system.Get(), 0, g::DeviceType::Hal, &window, 0x24, &p, g::fmt::X8R8G8B8,
                                      g::fmt::X8R8G8B8, kWidth, kHeight, g::fmt::A8R8G8B8, 1, false, 0, false) == 0;
  }();
  return ready;
}

void WagEntryIntoTexture(benchmark::State& state) {
  const Picture& pic = ThePicture();
  if (!DeviceReady()) {
    state.SkipWithError("no device");
    return;
  }
  plat::File file;
  file.Open(pic.path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting);
  CSTexture system;
  CTexture::CreateSystemTexture(&system, &TheGraphics(), 2048, g::fmt::A8R8G8B8);
  CVTexture* video = nullptr;
  TheGraphics().CreateVideoTextureFor(&video, &system, 1, false, u"bench", false);
  for (auto _ : state) {
    // The file stays open across passes, so each one has to start again from offset 0.
    plat::SetFilePointer(file.Get(), 0, plat::kSeekBegin, nullptr);
    u32 size[2];
    if (LoadWagToTexture(&system, size, file.Get(), 0, false, 0, 0, 0, u"bg0000.wag", nullptr, 0) != 0)
      state.SkipWithError("load failed");
    video->UpdateFromSystemTexture(false);
  }
  TheGraphics().ReleaseVideoTexture(video);
  // Counts the 32-bit output pixels, 1280 * 720 * 4 = 3686400 bytes a pass, not the compressed
  // input. The libpng benchmark uses the same figure, so the two rates compare directly.
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

struct Source {
  const u8* data;
  size_t size;
  size_t pos;
};

// libpng expects exactly n bytes or no return at all: on a short stream png_error jumps back to
// the setjmp in DecodeRows.
void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (s->size - s->pos < n) png_error(png, "read error");
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

// Every row overwrites the last in the one buffer, which must hold a full row in the stream's own
// format, as no conversion is requested.
bool DecodeRows(const std::vector<u8>& stream, std::vector<u8>& row) {
  Source src{stream.data(), stream.size(), 0};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // Has to be set before the first read, since any libpng error from here on lands in this branch.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  png_set_read_fn(p, &src, ReadFromMemory);
  png_read_info(p, info);
  png_read_update_info(p, info);
  const u32 height = png_get_image_height(p, info);
  for (u32 y = 0; y < height; ++y) png_read_row(p, row.data(), nullptr);
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return true;
}

void BareLibpngBothStreams(benchmark::State& state) {
  const Picture& pic = ThePicture();
  // 5120 bytes, enough for the wider of the two streams: an RGB row takes 1280 * 3 = 3840.
  std::vector<u8> row(kWidth * 4);
  for (auto _ : state) {
    if (!DecodeRows(pic.colour, row) || !DecodeRows(pic.alpha, row)) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

}  // namespace

BENCHMARK(WagEntryIntoTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BareLibpngBothStreams)->Unit(benchmark::kMillisecond);
