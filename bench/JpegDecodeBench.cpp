// Decoding the same 1280x720 JPEG picture through our reader into a 32-bit
// device format, and through libjpeg-turbo's own API straight into BGRA
// (the same pixels: its default, accurate transform). A second peer run at
// libjpeg-turbo's fastest settings (fast integer transform, plain chroma
// upsampling) shows the distance to pixels that are no longer the same.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Lib/user/wag/JpegLoader.h"
#include "lwfixture/lib/wag/TestPictures.h"

namespace {

constexpr u32 kWidth = 1280, kHeight = 720;

const std::vector<u8>& Picture() {
  static std::vector<u8> jpeg;
  if (jpeg.empty()) {
    lwfix::JpegParams shape;
    shape.width = kWidth;
    shape.height = kHeight;
    shape.components = 3;
    shape.quality = 90;
    jpeg = lwfix::MakeTestJpeg(shape);
  }
  return jpeg;
}

struct Source {
  const u8* data;
  size_t size;
  size_t pos;
};

int ReadSome(void* buffer, u32* length, int, void* user) {
  auto* s = static_cast<Source*>(user);
  const size_t n = std::min<size_t>(*length, s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, n);
  s->pos += n;
  *length = static_cast<u32>(n);
  return 0;
}
int Rewind(void* user) {
  static_cast<Source*>(user)->pos = 0;
  return 0;
}

// Argument: 0 A8R8G8B8 (alpha written), 1 X8R8G8B8 (the fourth byte kept).
void OursIntoDeviceFormat(benchmark::State& state) {
  const std::vector<u8>& jpeg = Picture();
  std::vector<u8> surface(kWidth * kHeight * 4);
  Source src{jpeg.data(), jpeg.size(), 0};
  CJpegLoader loader;
  loader.Init(ReadSome, Rewind, 0, 0, &src);
  for (auto _ : state) {
    ImageTarget t;
    t.bits = surface.data();
    t.pitch = kWidth * 4;
    t.mask[0] = 0xFF0000, t.mask[1] = 0xFF00, t.mask[2] = 0xFF, t.mask[3] = state.range(0) == 0 ? 0xFF000000 : 0;
    if (loader.Decode(&t, 1, nullptr, nullptr) != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(surface.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(OursIntoDeviceFormat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct ErrorJump {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Argument: 0 default settings (the same pixels as ours), 1 fastest.
void LibjpegTurboIntoBgra(benchmark::State& state) {
  const std::vector<u8>& jpeg = Picture();
  std::vector<u8> surface(kWidth * kHeight * 4);
  std::vector<JSAMPROW> rows(kHeight);
  for (u32 y = 0; y < kHeight; ++y) rows[y] = surface.data() + static_cast<size_t>(y) * kWidth * 4;
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    ErrorJump err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); };
    if (setjmp(err.jump)) {
      jpeg_destroy_decompress(&cinfo);
      state.SkipWithError("libjpeg failed");
      break;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    if (state.range(0) == 1) {
      cinfo.dct_method = JDCT_IFAST;
      cinfo.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height)
      jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline, cinfo.output_height - cinfo.output_scanline);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(surface.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(LibjpegTurboIntoBgra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
