#pragma once
// Pixel formats as the device stores them: bytes per pixel, channel masks,
// and the channel coding used for every conversion (decode
// ((p & m) >> l) * 255 / (m >> l), truncating; encode (v >> (8 - width)) << l;
// a missing alpha channel reads as 255). Pixels are little-endian integers of
// the format's size.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/posix/LargePages.h"

namespace plat::gfx {

struct ChannelCode {
  u32 mask = 0;
  u8 low = 0;    // lowest bit
  u8 width = 0;  // bits
  u32 max = 0;   // mask >> low
};

struct FormatInfo {
  Format format = fmt::Unknown;
  u32 bytes = 0;
  bool depth = false;
  ChannelCode r, g, b, a;
};

// The formats the device can hold; false for the others (A1R5G5B5 and
// R8G8B8 included).
bool DescribeFormat(Format f, FormatInfo* out);
bool IsColorFormat(Format f);

// A colour as 0xAARRGGBB.
using Argb = u32;

inline u8 DecodeChannel(u32 p, const ChannelCode& c, u8 missing) {
  if (c.mask == 0) return missing;
  return static_cast<u8>(((p & c.mask) >> c.low) * 255u / c.max);
}
inline u32 EncodeChannel(u32 v, const ChannelCode& c) {
  if (c.mask == 0) return 0;
  return ((v & 0xFFu) >> (8 - c.width)) << c.low;
}
Argb DecodePixel(u32 p, const FormatInfo& fi);
u32 EncodePixel(Argb c, const FormatInfo& fi);

// Copies `n` bytes from `s` to `d` in runs that end on the page boundaries
// of both, writing only the runs whose bytes differ: a page of `d` that
// already holds them (a fresh, still untouched zero page for a zero run) is
// only read and stays unbacked.
void CopyChangedPages(u8* d, const u8* s, size_t n);

inline u32 LoadPixel(const u8* at, u32 bytes) {
  switch (bytes) {
    case 4: return static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8 | static_cast<u32>(at[2]) << 16 | static_cast<u32>(at[3]) << 24;
    case 2: return static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8;
    case 1: return at[0];
    default: {
      u32 v = 0;
      for (u32 i = 0; i < bytes && i < 4; ++i) v |= static_cast<u32>(at[i]) << (8 * i);
      return v;
    }
  }
}
inline void StorePixel(u8* at, u32 bytes, u32 v) {
  for (u32 i = 0; i < bytes && i < 4; ++i) at[i] = static_cast<u8>(v >> (8 * i));
}

// The pixels of one surface or texture level in their declared format. Rows
// are padded to 16 bytes; a new buffer is zero so that results do not depend
// on what memory held before. Large buffers are zero because they come fresh
// from the kernel, which backs a page only when it is first touched: the
// unused part of a texture larger than its picture costs no memory.
class PixelBuffer {
 public:
  // The bytes of the block a buffer of this size and format allocates (0
  // for a size or format it refuses).
  static size_t BlockBytes(u32 width, u32 height, Format format);
  // Has the calling thread back `count` kept blocks of that size ahead of
  // the buffers that will take them (plat::BackKeptBlocks).
  static void BackBlocks(u32 width, u32 height, Format format, size_t count);
  PixelBuffer() = default;
  ~PixelBuffer() { Release(); }
  // A copy holds the same pixels (std::bad_alloc when memory runs out).
  PixelBuffer(const PixelBuffer& other);
  PixelBuffer& operator=(const PixelBuffer& other);
  bool Allocate(u32 width, u32 height, Format format);
  void Free();
  u32 Width() const { return width_; }
  u32 Height() const { return height_; }
  Format GetFormat() const { return info_.format; }
  const FormatInfo& Info() const { return info_; }
  i32 Pitch() const { return pitch_; }
  size_t Bytes() const { return bytes_; }
  u8* Row(u32 y) { return data_ + static_cast<size_t>(y) * static_cast<size_t>(pitch_); }
  const u8* Row(u32 y) const { return data_ + static_cast<size_t>(y) * static_cast<size_t>(pitch_); }
  u8* At(u32 x, u32 y) { return Row(y) + static_cast<size_t>(x) * info_.bytes; }
  const u8* At(u32 x, u32 y) const { return Row(y) + static_cast<size_t>(x) * info_.bytes; }
  Argb Read(u32 x, u32 y) const { return DecodePixel(LoadPixel(At(x, y), info_.bytes), info_); }
  void Write(u32 x, u32 y, Argb c) { StorePixel(At(x, y), info_.bytes, EncodePixel(c, info_)); }
  u16 ReadDepth(u32 x, u32 y) const { return static_cast<u16>(LoadPixel(At(x, y), 2)); }
  void WriteDepth(u32 x, u32 y, u16 z) { StorePixel(At(x, y), 2, z); }
  // Fills a rectangle (already inside the buffer) with an encoded colour.
  void FillRect(const Rect& r, Argb c);
  void FillDepth(const Rect& r, u16 z);

  // Holds `other`'s block of pixels as well, without copying it; the two
  // must have the same size and format. An upload of a whole picture into
  // a texture does this, so that a picture kept in system memory for
  // lost-device restores and read-backs costs its memory once.
  void ShareBlock(const PixelBuffer& other);
  // Whether another buffer holds this buffer's block too.
  bool IsShared() const { return block_.use_count() > 1; }
  bool SharesBlockWith(const PixelBuffer& other) const { return data_ != nullptr && data_ == other.data_; }
  // Gives this buffer a block of its own with the same bytes when it shares
  // one, so that writing it leaves the other holders as they are; false when
  // memory runs out (the block is still shared then).
  bool Unshare();
  // Takes a fresh block of the same size in place of the one held, every
  // byte zero, for pixels that no one reads again before they are written:
  // the old block goes back (to its other holders, or freed) and the kernel
  // backs the fresh one only where it is written next. False when memory
  // runs out; the pixels are then as they were.
  bool Renew();
  // The first byte of the block, which identifies it.
  const void* Block() const { return data_; }
  // Says where the first write into a new block ends: the rows above `row`
  // from the left edge. When they fill a large page or more, the large page
  // they end inside is backed by small pages, so that a picture loaded into
  // the top of a larger texture costs the rows it fills and not the rest of
  // that page. Nothing happens after the first call or once the block has
  // taken another's pixels.
  void NoteFirstWriteEnds(u32 row);

 private:
  // Stores the first n bytes of `pattern` at every pixel of the rectangle.
  void FillPixels(const Rect& r, const u8* pattern, u32 n);
  void Release();

  u32 width_ = 0, height_ = 0;
  i32 pitch_ = 0;
  FormatInfo info_;
  // The block, freed with its last holder; data_ is its first byte.
  std::shared_ptr<u8> block_;
  u8* data_ = nullptr;
  size_t bytes_ = 0;
  bool firstWriteNoted_ = true;
};

// Rows, columns and bytes limits: sizes beyond this are refused.
constexpr u32 kMaxSurfaceSide = 8192;

}  // namespace plat::gfx
