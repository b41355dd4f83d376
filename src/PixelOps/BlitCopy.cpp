// Plain copies and block moves beside the blend kernels.
#include <cstring>

#include "PixelOps/BlendBlit.h"

void CopyRows(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, u32 bytesPerRow, u32 rows) {
  if (rows == 0 || bytesPerRow == 0) return;
  for (u32 y = 0;;) {
    std::memcpy(dst, src, bytesPerRow);
    if (++y == rows) break;
    dst += dstPitch, src += srcPitch;
  }
}

void BlitCopy(const BlendBlitParams* p) {
  if (p->height <= 0) return;
  // memmove: a caller may copy an image onto itself.
  const size_t rowBytes = static_cast<size_t>(p->width) * static_cast<size_t>(p->bytesPerPixel);
  const u8* s = p->source;
  u8* d = p->destination;
  for (i32 y = 0;;) {
    std::memmove(d, s, rowBytes);
    if (++y == p->height) break;
    s += p->sourcePitch, d += p->destinationPitch;
  }
  if (!p->sourceAlpha || !p->destinationAlpha) return;
  const u8* sa = p->sourceAlpha;
  u8* da = p->destinationAlpha;
  for (i32 y = 0;;) {
    std::memmove(da, sa, static_cast<size_t>(p->width));
    if (++y == p->height) break;
    sa += p->sourceAlphaPitch, da += p->destinationAlphaPitch;
  }
}

void BlitNoOp(const BlendBlitParams*) {}

namespace {

// Rows bottom to top when the block moves down, so that no row is
// overwritten before it is read; within a row memmove orders the pixels.
void MoveBlock(u8* pixels, i32 pitch, u32 bpp, u32 srcX, u32 srcY, u32 dstX, u32 dstY, u32 width, u32 height) {
  if (width == 0 || height == 0) return;
  const bool up = dstY > srcY;
  const size_t rowBytes = static_cast<size_t>(width) * bpp;
  for (u32 i = 0; i < height; ++i) {
    const u32 r = up ? height - 1 - i : i;
    const u8* s = pixels + static_cast<i64>(srcY + r) * pitch + static_cast<i64>(srcX) * bpp;
    u8* d = pixels + static_cast<i64>(dstY + r) * pitch + static_cast<i64>(dstX) * bpp;
    std::memmove(d, s, rowBytes);
  }
}

}  // namespace

void MoveBlock16(u8* pixels, i32 pitch, u32 srcX, u32 srcY, u32 dstX, u32 dstY, u32 width, u32 height) {
  MoveBlock(pixels, pitch, 2, srcX, srcY, dstX, dstY, width, height);
}
void MoveBlock24(u8* pixels, i32 pitch, u32 srcX, u32 srcY, u32 dstX, u32 dstY, u32 width, u32 height) {
  MoveBlock(pixels, pitch, 3, srcX, srcY, dstX, dstY, width, height);
}
void MoveBlock32(u8* pixels, i32 pitch, u32 srcX, u32 srcY, u32 dstX, u32 dstY, u32 width, u32 height) {
  MoveBlock(pixels, pitch, 4, srcX, srcY, dstX, dstY, width, height);
}
