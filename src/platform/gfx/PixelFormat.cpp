#include "platform/gfx/PixelFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/posix/KeptBlocks.h"
#include "platform/posix/ProcessMemory.h"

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

namespace {

// Frees a block with the size it was allocated with.
struct BlockFree {
  size_t bytes;
  void operator()(u8* p) const { FreeLargeBlock(p, bytes); }
};

// Holds a new block, or null when memory runs out (the block is freed then).
std::shared_ptr<u8> Held(u8* p, size_t bytes) {
  if (!p) return {};
  try {
    return std::shared_ptr<u8>(p, BlockFree{bytes});
  } catch (const std::bad_alloc&) {
    return {};  // the deleter has freed the block
  }
}

constexpr uintptr_t kPage = 4096;

// Copies `s` into `d` in runs that end on the page boundaries of both, each
// run only where `needed` says so for it: a page of `d` the copy leaves alone
// is never written, and a page of `s` that `needed` looks at alone is read
// only if it asks, so the kernel backs neither for the copy.
template <class Needed>
void CopyPagesWhere(u8* d, const u8* s, size_t n, Needed needed) {
  while (n > 0) {
    const size_t run = std::min({n, kPage - reinterpret_cast<uintptr_t>(d) % kPage,
                                 kPage - reinterpret_cast<uintptr_t>(s) % kPage});
    if (needed(d, s, run)) std::memcpy(d, s, run);
    d += run;
    s += run;
    n -= run;
  }
}

}  // namespace

void CopyChangedPages(u8* d, const u8* s, size_t n) {
  CopyPagesWhere(d, s, n, [](const u8* dp, const u8* sp, size_t run) { return std::memcmp(dp, sp, run) != 0; });
}

namespace {

const u8 kZeroPage[kPage] = {};

}  // namespace

namespace {
i32 PitchOf(u32 width, const FormatInfo& fi) { return static_cast<i32>((width * fi.bytes + 15u) & ~15u); }
}  // namespace

size_t PixelBuffer::BlockBytes(u32 width, u32 height, Format format) {
  FormatInfo fi;
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return 0;
  if (!DescribeFormat(format, &fi)) return 0;
  return static_cast<size_t>(PitchOf(width, fi)) * height;
}

void PixelBuffer::BackBlocks(u32 width, u32 height, Format format, size_t count) {
  if (const size_t bytes = BlockBytes(width, height, format)) BackKeptBlocks(bytes, count);
}

bool PixelBuffer::Allocate(u32 width, u32 height, Format format) {
  FormatInfo fi;
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return false;
  if (!DescribeFormat(format, &fi)) return false;
  const i32 pitch = PitchOf(width, fi);
  const size_t bytes = static_cast<size_t>(pitch) * height;
  // A fresh block rather than clearing the old one: the kernel zeroes its
  // pages only as they are touched.
  Release();
  block_ = Held(static_cast<u8*>(AllocateZeroedBlock(bytes)), bytes);
  if (!block_) return false;
  data_ = block_.get();
  bytes_ = bytes;
  info_ = fi;
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  firstWriteNoted_ = false;
  return true;
}

void PixelBuffer::NoteFirstWriteEnds(u32 row) {
  if (firstWriteNoted_ || !data_) return;
  firstWriteNoted_ = true;
  const size_t used = static_cast<size_t>(std::min(row, height_)) * static_cast<size_t>(pitch_);
  if (used >= kLargePageBytes) KeepSmallPagesWhereUseEnds(data_, bytes_, used);
}

bool PixelBuffer::Renew() {
  if (!data_) return true;
  std::shared_ptr<u8> fresh = Held(static_cast<u8*>(AllocateZeroedBlock(bytes_)), bytes_);
  if (!fresh) return false;
  block_ = std::move(fresh);
  data_ = block_.get();
  firstWriteNoted_ = false;
  return true;
}

void PixelBuffer::Release() {
  block_.reset();
  data_ = nullptr;
  bytes_ = 0;
}

void PixelBuffer::Free() {
  width_ = height_ = 0;
  pitch_ = 0;
  info_ = FormatInfo{};
  Release();
}

PixelBuffer::PixelBuffer(const PixelBuffer& other) { *this = other; }

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
  if (this == &other) return *this;
  Free();
  if (other.bytes_ > 0) {
    block_ = Held(static_cast<u8*>(AllocateLargeBlock(other.bytes_)), other.bytes_);
    if (!block_) throw std::bad_alloc();
    data_ = block_.get();
    std::memcpy(data_, other.data_, other.bytes_);
    bytes_ = other.bytes_;
  }
  firstWriteNoted_ = true;
  info_ = other.info_;
  width_ = other.width_;
  height_ = other.height_;
  pitch_ = other.pitch_;
  return *this;
}

void PixelBuffer::ShareBlock(const PixelBuffer& other) {
  if (this == &other || SharesBlockWith(other)) return;
  block_ = other.block_;
  data_ = other.data_;
  bytes_ = other.bytes_;
  info_ = other.info_;
  width_ = other.width_;
  height_ = other.height_;
  pitch_ = other.pitch_;
  firstWriteNoted_ = true;
}

bool PixelBuffer::Unshare() {
  if (!IsShared()) return true;
  // The pages of the shared block that nothing ever touched hold zero: they
  // are not read, which would make the kernel back them (a glyph atlas is
  // mostly such pages when its first glyphs are written after its upload).
  const plat::TouchedPages touched(data_, bytes_);
  const auto holds = [&touched](const u8* sp, size_t run) {
    return touched.Any(sp, run) && std::memcmp(sp, kZeroPage, run) != 0;
  };
  std::shared_ptr<u8> own;
  if (u8* kept = static_cast<u8*>(TakeKeptBlock(bytes_))) {
    own = Held(kept, bytes_);
    if (!own) return false;
    // A kept block is backed already and holds what it was freed with:
    // every page is written, zero where the shared block holds nothing.
    CopyPagesWhere(own.get(), data_, bytes_, [&holds](u8* dp, const u8* sp, size_t run) {
      if (holds(sp, run)) return true;
      std::memset(dp, 0, run);
      return false;
    });
  } else {
    own = Held(static_cast<u8*>(AllocateZeroedBlock(bytes_)), bytes_);
    if (!own) return false;
    // The fresh block is zero: only the pages that hold something else are
    // copied, and the fresh block is not even read, so the pages nothing ever
    // wrote stay unbacked in the copy too (a kernel may back a page that is
    // only read).
    CopyPagesWhere(own.get(), data_, bytes_, [&holds](const u8*, const u8* sp, size_t run) { return holds(sp, run); });
  }
  block_ = std::move(own);
  data_ = block_.get();
  firstWriteNoted_ = true;
  return true;
}

namespace {

// Fills `count` bytes from `p` with a four-byte pattern (its first byte at
// `p`): one memset when the bytes agree, else sixteen bytes a store. The
// pattern lives in a register: a block of it built byte by byte in memory
// and copied out stalled each row's first copy on the bytes just stored.
void FillPattern(u8* p, size_t count, const u8 (&pattern)[4]) {
  if (pattern[0] == pattern[1] && pattern[0] == pattern[2] && pattern[0] == pattern[3]) {
    std::memset(p, pattern[0], count);
    return;
  }
  using Four = u32 __attribute__((vector_size(16)));
  u32 one;
  std::memcpy(&one, pattern, sizeof one);
  const Four block = {one, one, one, one};
  for (; count >= sizeof block; count -= sizeof block, p += sizeof block) std::memcpy(p, &block, sizeof block);
  std::memcpy(p, &block, count);
}

}  // namespace

void PixelBuffer::FillPixels(const Rect& r, const u8* pattern, u32 n) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  const size_t run = static_cast<size_t>(r.right - r.left) * info_.bytes;
  if (n == 1 || n == 2 || n == 4) {
    // Pixels of these sizes tile a four-byte pattern from any pixel start.
    u8 four[4];
    for (u32 i = 0; i < 4; ++i) four[i] = pattern[i % n];
    if (n == info_.bytes && run == static_cast<size_t>(pitch_)) {
      // Whole rows without padding: one run over the rectangle.
      FillPattern(At(static_cast<u32>(r.left), static_cast<u32>(r.top)), run * static_cast<size_t>(r.bottom - r.top),
                  four);
      return;
    }
    if (n == info_.bytes) {
      for (i32 y = r.top; y < r.bottom; ++y) FillPattern(At(static_cast<u32>(r.left), static_cast<u32>(y)), run, four);
      return;
    }
  }
  for (i32 y = r.top; y < r.bottom; ++y) {
    u8* p = At(static_cast<u32>(r.left), static_cast<u32>(y));
    for (i32 x = r.left; x < r.right; ++x, p += info_.bytes) std::memcpy(p, pattern, n);
  }
}

void PixelBuffer::FillRect(const Rect& r, Argb c) {
  const u32 v = EncodePixel(c, info_);
  u8 pattern[4];
  StorePixel(pattern, 4, v);
  FillPixels(r, pattern, std::min<u32>(info_.bytes, 4));
}

void PixelBuffer::FillDepth(const Rect& r, u16 z) {
  const u8 pattern[2] = {static_cast<u8>(z), static_cast<u8>(z >> 8)};
  FillPixels(r, pattern, 2);
}

}  // namespace plat::gfx
