#pragma once
// Records of the font layer: what a font is asked for, the metrics it answers
// and the glyph buffer formats. The layouts and numbers are the classic ones
// the text engine's rasteriser was written against (gray levels 0..4, 0..16,
// 0..64; rows padded to 4 bytes), so that code works on them unchanged.
#include <string>

#include "platform/base/Types.h"

namespace plat::font {

// Glyph buffer formats (the numbers are the classic format codes).
namespace ggo {
constexpr u32 kMetrics = 0;  // metrics only, no buffer
constexpr u32 kBitmap = 1;   // 1 bit per pixel, most significant bit first, rows padded to 4 bytes
constexpr u32 kGray2 = 4;    // one byte per pixel, 0..4, rows padded to 4 bytes
constexpr u32 kGray4 = 5;    // 0..16
constexpr u32 kGray8 = 6;    // 0..64
}  // namespace ggo

// The answer of a failed glyph request.
constexpr u32 kGlyphError = 0xFFFFFFFFu;

// Font weights.
constexpr i32 kWeightDontCare = 0;
constexpr i32 kWeightNormal = 400;
constexpr i32 kWeightSemiBold = 600;  // from here on a face without a bold style is emboldened
constexpr i32 kWeightBold = 700;

// Character sets and pitches of a font request.
constexpr u8 kCharsetShiftJis = 128;
constexpr u8 kPitchDefault = 0, kPitchFixed = 1, kPitchVariable = 2;

// Face names are at most this many units, the terminator included.
constexpr u32 kFaceNameMax = 32;

// 16.16 fixed point.
using Fixed = i32;
constexpr Fixed kFixedOne = 0x10000;

// A 2x2 transformation applied to the glyph: x' = x*eM11 + y*eM21,
// y' = x*eM12 + y*eM22 (y up).
struct Mat2 {
  Fixed eM11 = kFixedOne, eM12 = 0, eM21 = 0, eM22 = kFixedOne;
  static constexpr Mat2 Scale(i32 s) { return {s * kFixedOne, 0, 0, s * kFixedOne}; }
  // The quarter turn of vertical text, scaled by s.
  static constexpr Mat2 Vertical(i32 s) { return {0, -s * kFixedOne, s * kFixedOne, 0}; }
};

// A font as requested. `height` > 0 is the cell height in pixels (ascent plus
// descent), < 0 the em height, 0 a default of 16. A face name starting with
// '@' asks for the vertical form of that face.
struct FontDesc {
  std::u16string faceName;
  i32 height = 0;
  i32 weight = kWeightDontCare;
  u8 charset = kCharsetShiftJis;
  u8 pitchAndFamily = kPitchDefault;  // low two bits: the pitch
};

struct TextMetrics {
  i32 height = 0;  // cell height: ascent + descent
  i32 ascent = 0;
  i32 descent = 0;
  i32 internalLeading = 0;  // height - em
  i32 maxCharWidth = 0;     // the em, rounded
};

// A glyph's box. The origin is the top-left corner of the black box relative
// to the pen position, with y counted upwards; the cell increment is the pen
// step after the glyph.
struct GlyphMetrics {
  u32 blackBoxX = 0, blackBoxY = 0;
  Point origin;
  i16 cellIncX = 0, cellIncY = 0;
  friend constexpr bool operator==(const GlyphMetrics&, const GlyphMetrics&) = default;
};

// A + B + C is the advance; B is the black box's width.
struct AbcWidths {
  i32 a = 0;
  u32 b = 0;
  i32 c = 0;
  friend constexpr bool operator==(const AbcWidths&, const AbcWidths&) = default;
};

// Bytes of one buffer row of a format (0 for an unknown format).
constexpr u32 GlyphRowBytes(u32 format, u32 width) {
  switch (format) {
    case ggo::kBitmap:
      return (width + 31) / 32 * 4;
    case ggo::kGray2:
    case ggo::kGray4:
    case ggo::kGray8:
      return (width + 3) / 4 * 4;
    default:
      return 0;
  }
}

// The highest level of a gray format (1 for the bitmap format, 0 otherwise).
constexpr u32 GlyphMaxLevel(u32 format) {
  return format == ggo::kGray2 ? 4 : format == ggo::kGray4 ? 16 : format == ggo::kGray8 ? 64 : format == ggo::kBitmap ? 1 : 0;
}

}  // namespace plat::font
