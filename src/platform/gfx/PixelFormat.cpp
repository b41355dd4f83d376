#include "platform/gfx/PixelFormat.h"

#include <cstring>
#include <type_traits>

namespace plat::gfx {
namespace {

ChannelCode Code(u32 mask) {
  ChannelCode c;
  c.mask = mask;
  if (mask == 0) return c;
  while (((mask >> c.low) & 1u) == 0) ++c.low;
  u32 m = mask >> c.low;
  c.max = m;
  while (m) {
    ++c.width;
    m >>= 1;
  }
  return c;
}

FormatInfo Make(Format f, u32 bytes, u32 r, u32 g, u32 b, u32 a, bool depth = false) {
  FormatInfo fi;
  fi.format = f;
  fi.bytes = bytes;
  fi.depth = depth;
  fi.r = Code(r);
  fi.g = Code(g);
  fi.b = Code(b);
  fi.a = Code(a);
  return fi;
}

}  // namespace

bool DescribeFormat(Format f, FormatInfo* out) {
  switch (f) {
    case fmt::A8R8G8B8: *out = Make(f, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000); return true;
    case fmt::X8R8G8B8: *out = Make(f, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0); return true;
    case fmt::R5G6B5: *out = Make(f, 2, 0xF800, 0x07E0, 0x001F, 0); return true;
    case fmt::X1R5G5B5: *out = Make(f, 2, 0x7C00, 0x03E0, 0x001F, 0); return true;
    case fmt::A4R4G4B4: *out = Make(f, 2, 0x0F00, 0x00F0, 0x000F, 0xF000); return true;
    case fmt::X4R4G4B4: *out = Make(f, 2, 0x0F00, 0x00F0, 0x000F, 0); return true;
    case fmt::D16: *out = Make(f, 2, 0, 0, 0, 0, true); return true;
    default: return false;
  }
}

bool IsColorFormat(Format f) {
  FormatInfo fi;
  return DescribeFormat(f, &fi) && !fi.depth;
}

Argb DecodePixel(u32 p, const FormatInfo& fi) {
  if (fi.bytes == 4 && fi.r.mask == 0x00FF0000u) return fi.a.mask ? p : (p | 0xFF000000u);
  return static_cast<Argb>(DecodeChannel(p, fi.a, 255)) << 24 | static_cast<Argb>(DecodeChannel(p, fi.r, 0)) << 16 |
         static_cast<Argb>(DecodeChannel(p, fi.g, 0)) << 8 | DecodeChannel(p, fi.b, 0);
}

u32 EncodePixel(Argb c, const FormatInfo& fi) {
  if (fi.bytes == 4 && fi.r.mask == 0x00FF0000u) return fi.a.mask ? c : (c & 0x00FFFFFFu);
  return EncodeChannel(c >> 24, fi.a) | EncodeChannel(c >> 16, fi.r) | EncodeChannel(c >> 8, fi.g) |
         EncodeChannel(c, fi.b);
}

bool PixelBuffer::Allocate(u32 width, u32 height, Format format) {
  FormatInfo fi;
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return false;
  if (!DescribeFormat(format, &fi)) return false;
  info_ = fi;
  width_ = width;
  height_ = height;
  pitch_ = static_cast<i32>((width * fi.bytes + 15u) & ~15u);
  data_.assign(static_cast<size_t>(pitch_) * height, 0);
  return true;
}

void PixelBuffer::Free() {
  width_ = height_ = 0;
  pitch_ = 0;
  info_ = FormatInfo{};
  data_.clear();
  data_.shrink_to_fit();
}

void PixelBuffer::FillRect(const Rect& r, Argb c) {
  const u32 v = EncodePixel(c, info_);
  u8 pattern[4];
  StorePixel(pattern, 4, v);
  // A copy of a fixed size is one store; the pixel sizes are spelled out so
  // that a fill does not call the library once per pixel.
  auto fill = [&](auto bytes) {
    constexpr u32 n = decltype(bytes)::value;
    for (i32 y = r.top; y < r.bottom; ++y) {
      u8* p = At(static_cast<u32>(r.left), static_cast<u32>(y));
      for (i32 x = r.left; x < r.right; ++x, p += n) std::memcpy(p, pattern, n);
    }
  };
  switch (info_.bytes) {
    case 1: fill(std::integral_constant<u32, 1>{}); break;
    case 2: fill(std::integral_constant<u32, 2>{}); break;
    case 3: fill(std::integral_constant<u32, 3>{}); break;
    case 4: fill(std::integral_constant<u32, 4>{}); break;
    default:
      for (i32 y = r.top; y < r.bottom; ++y) {
        u8* p = At(static_cast<u32>(r.left), static_cast<u32>(y));
        for (i32 x = r.left; x < r.right; ++x, p += info_.bytes) std::memcpy(p, pattern, info_.bytes);
      }
      break;
  }
}

void PixelBuffer::FillDepth(const Rect& r, u16 z) {
  for (i32 y = r.top; y < r.bottom; ++y)
    for (i32 x = r.left; x < r.right; ++x) WriteDepth(static_cast<u32>(x), static_cast<u32>(y), z);
}

}  // namespace plat::gfx
