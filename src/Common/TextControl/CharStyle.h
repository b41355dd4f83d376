#pragma once
// The style of one character: colours, effect flags, glyph quality, shadow
// and outline. The same block sits in text records, attribute records, ruby
// spans and in every character image.
#include "platform/base/Types.h"

using COLORREF = u32;  // 0x00BBGGRR

namespace charstyle {
// Low 16 bits: the glyph's shape.
constexpr u32 Vertical = 0x1;  // rotate for vertical writing
constexpr u32 ShapeMask = 0xFFFF;
// High bits: the effect images.
constexpr u32 Shadow = 0x10000;
constexpr u32 Outline = 0x20000;
constexpr u32 RingOnly = 0x40000;          // with the outline: ring instead of outline, no glyph body
constexpr u32 ShadowOfOutline = 0x80000;   // with shadow and outline: the outline casts the shadow
constexpr u32 ShadowOfRing = 0x100000;     // with shadow and outline: the ring casts the shadow
constexpr u32 StyleLineHeight = 0x200000;  // the line height comes from the style
constexpr u32 kMaxQuality = 6;
}  // namespace charstyle

struct CharStyle {
  COLORREF colour = 0xFFFFFF;
  u32 flags = charstyle::Shadow | charstyle::Outline | charstyle::ShadowOfOutline;
  u8 quality = 5;
  u8 spare = 0;
  i16 shadowX = 1, shadowY = 1;
  COLORREF shadowColour = 0x202020;
  u16 shadowAlpha = 255;
  i16 outlineX = 1, outlineY = 1;
  COLORREF outlineColour = 0x202020;
  u16 outlineAlpha = 255;
  i16 lineHeight = 0;
  friend constexpr bool operator==(const CharStyle&, const CharStyle&) = default;
};

// Fills the defaults; 0x80070057 for a null style or a non-zero reserved word.
HRESULT InitCharStyle(CharStyle* style, u32 reserved);
