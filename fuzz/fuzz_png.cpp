// PNG reader over arbitrary bytes: header, target decode, pixel decode.
#include <cstring>
#include <vector>

#include "Lib/user/wag/PngLoader.h"

namespace {

struct Source {
  const u8* data;
  size_t size;
  size_t pos;
};

// Reads are all or nothing: a request for more than is left returns 10 with buffer and pos
// untouched. pos therefore never passes size and the subtraction cannot wrap.
int Read(void* buffer, u32 length, int, void* user) {
  auto* s = static_cast<Source*>(user);
  if (s->size - s->pos < length) return 10;
  std::memcpy(buffer, s->data + s->pos, length);
  s->pos += length;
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
  CPngLoader loader;
  loader.Init(Read, Rewind, 0, 0, &src);
  if (loader.ReadHeader() != 0) return 0;
  const u64 w = loader.GetWidth(), h = loader.GetHeight();
  if (w * h > (1u << 20)) return 0;
  // At the limit of 1048576 pixels the colour target takes 4 MiB and the index target 1 MiB. The
  // palette has room for 256 entries of 2 bytes, laid out by the 5-6-5 masks below.
  std::vector<u8> rgba(w * h * 4), palette(256 * 2), index(w * h);
  ImageTarget t[3];
  t[0].bits = rgba.data(), t[0].pitch = static_cast<i32>(w * 4);
  t[0].mask[0] = 0xFF0000, t[0].mask[1] = 0xFF00, t[0].mask[2] = 0xFF, t[0].mask[3] = 0xFF000000;
  t[1].kind = imgkind::Palette, t[1].bits = palette.data(), t[1].pitch = 2, t[1].bytesPerPixel = 2;
  t[1].mask[0] = 0xF800, t[1].mask[1] = 0x07E0, t[1].mask[2] = 0x001F;
  t[2].kind = imgkind::Indexed, t[2].bits = index.data(), t[2].pitch = static_cast<i32>(w), t[2].bytesPerPixel = 1;
  // Colour type 3 is PNG's indexed form, the one kind that is also asked for its palette and
  // indexes; the others fill t[0] alone.
  const u32 count = (loader.GetColorType() == 3) ? 3 : 1;
  loader.Decode(t, count, nullptr, nullptr);
  loader.DecodeToPixels(Pixel, nullptr);
  return 0;
}
