#pragma once
// Software blend blits: a source image blended over a backdrop (the base)
// into a destination, in system memory, in one of twenty blend modes, for
// pixels of 2, 3 or 4 bytes. Kernels are picked from dispatch tables by blend
// mode (row) and bytes per pixel (slot); the caller fills the descriptor and
// clips beforehand (ClipBlitRect), the kernels check nothing.
//
// Opacities run 0..256 (256 is full strength). Every kernel keeps no state,
// allocates nothing and reports nothing.
#include <array>

#include "platform/base/Types.h"

enum class BlendMode : u32 {
  Normal = 0,
  Add = 1,
  Multiply = 2,
  Screen = 3,
  SignedAdd = 4,
  Copy = 5,
  Dissolve = 6,
  Subtract = 7,
  Overlay = 8,
  HardLight = 9,
  SoftLight = 10,
  VividLight = 11,
  LinearLight = 12,
  PinLight = 13,
  ColorDodge = 14,
  ColorBurn = 15,
  Darken = 16,
  Lighten = 17,
  Difference = 18,
  Exclusion = 19,
};

// Rows of a dispatch table: modes 0..19 and a 21st row (20) that blends as
// Normal. Slots: bytes per pixel 0..4.
constexpr u32 kBlendRows = 21;
constexpr u32 kBlendSlots = 5;

// The constant UTF-16 name of a mode; "unknown" for 20 and above.
const char16_t* BlendModeName(u32 mode);

// The descriptor of an image blit, filled by the caller and only read by the
// kernels. Pointers and pitches are in bytes; a pitch may be negative. The
// three images and the three alpha planes (one byte per pixel) are walked in
// step. The destination may be the base itself.
struct BlendBlitParams {
  i32 width = 0;   // at least 1
  i32 height = 0;  // at least 1
  i32 bytesPerPixel = 0;
  const u8* source = nullptr;
  i32 sourcePitch = 0;
  const u8* sourceAlpha = nullptr;  // may be null
  i32 sourceAlphaPitch = 0;
  const u8* base = nullptr;
  i32 basePitch = 0;
  const u8* baseAlpha = nullptr;  // may be null
  i32 baseAlphaPitch = 0;
  u8* destination = nullptr;
  i32 destinationPitch = 0;
  u8* destinationAlpha = nullptr;  // may be null
  i32 destinationAlphaPitch = 0;
  i32 opacity = 256;
  // Channel masks of a 2-byte pixel (low 16 bits used), e.g. 0xF800, 0x07E0, 0x001F.
  u32 mask1 = 0, mask2 = 0, mask3 = 0;
};

// The descriptor of the colour-fill table: one constant colour blended
// through an optional coverage plane (used where an image blit uses the
// source alpha).
struct BlendFillParams {
  i32 width = 0, height = 0, bytesPerPixel = 0;
  u8* destination = nullptr;
  i32 destinationPitch = 0;
  u8* destinationAlpha = nullptr;
  i32 destinationAlphaPitch = 0;
  const u8* base = nullptr;
  i32 basePitch = 0;
  const u8* baseAlpha = nullptr;
  i32 baseAlphaPitch = 0;
  u32 color = 0;  // low 16 bits for 2-byte pixels, low three bytes otherwise
  const u8* coverage = nullptr;
  i32 coveragePitch = 0;
  i32 opacity = 256;
  u32 mask1 = 0, mask2 = 0, mask3 = 0;
};

using BlendKernel = void (*)(const BlendBlitParams*);
using BlendFillKernel = void (*)(const BlendFillParams*);
using BlendTable = std::array<std::array<BlendKernel, kBlendSlots>, kBlendRows>;
using BlendFillTable = std::array<std::array<BlendFillKernel, kBlendSlots>, kBlendRows>;

// The current image table set: the first set at start; the second does
// Normal, Add and SignedAdd in four 16-bit lanes and blends the fourth byte of
// 4-byte pixels like a channel.
void SelectBlendTableSet(bool second);
const BlendTable& CurrentBlendTable();
// The colour-fill table.
const BlendFillTable& BlendFillKernels();

// The Copy kernel, and the Normal kernels' shortcut at full strength: copies
// the pixel rows whole, and the alpha rows when both alpha planes are given.
void BlitCopy(const BlendBlitParams* p);
// The kernel of unsupported pixel sizes.
void BlitNoOp(const BlendBlitParams* p);

// Copies `rows` rows of `bytesPerRow` bytes, forward (not for overlapping
// memory).
void CopyRows(u8* dst, i32 dstPitch, const u8* src, i32 srcPitch, u32 bytesPerRow, u32 rows);

// Move a width x height block of 2-, 3- or 4-byte pixels to another place in
// the same image; correct for overlapping blocks. Width and height at least 1.
void MoveBlock16(u8* pixels, i32 pitch, u32 srcX, u32 srcY, u32 dstX, u32 dstY, u32 width, u32 height);
void MoveBlock24(u8* pixels, i32 pitch, u32 srcX, u32 srcY, u32 dstX, u32 dstY, u32 width, u32 height);
void MoveBlock32(u8* pixels, i32 pitch, u32 srcX, u32 srcY, u32 dstX, u32 dstY, u32 width, u32 height);
