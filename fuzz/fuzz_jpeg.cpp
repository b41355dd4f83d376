// JPEG reader over arbitrary bytes: header, target decode, pixel decode.
#include <cstring>
#include <vector>

#include "Lib/user/wag/JpegLoader.h"

namespace {

struct Source {
  const u8* data;
  size_t size;
  size_t pos;
};

// length is both the request and the answer: near the end the copy is cut to what is left and the
// shorter count is written back, with 0 still returned. With 3 bytes left, a request for 8 gives 3
// and the next one gives 0.
int Read(void* buffer, u32* length, int, void* user) {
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

int Pixel(const PngPixel*, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  Source src{data, size, 0};
  CJpegLoader loader;
  loader.Init(Read, Rewind, 0, 0, &src);
  if (loader.ReadHeader() != 0) return 0;
  const u64 w = loader.GetWidth(), h = loader.GetHeight();
  // Progressive streams keep whole-image coefficient buffers: keep them small.
  if (w * h > (1u << 18)) return 0;
  // Three bytes a pixel to match the pitch of w * 3; at the limit of 262144 pixels that is 786432
  // bytes.
  std::vector<u8> rgb(w * h * 3);
  ImageTarget t;
  t.bits = rgb.data(), t.pitch = static_cast<i32>(w * 3), t.bytesPerPixel = 3;
  t.mask[0] = 0xFF0000, t.mask[1] = 0xFF00, t.mask[2] = 0xFF;
  loader.Decode(&t, 1, nullptr, nullptr);
  loader.DecodeToPixels(Pixel, nullptr);
  return 0;
}
