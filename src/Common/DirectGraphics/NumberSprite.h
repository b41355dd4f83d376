#pragma once
// Builders that turn a number, a bar or a row of picture pieces into sprites
// of a batch. Every piece comes from the batch's texture; the caller sets the
// texture and the blend slot before and draws the batch after.
#include "Common/DirectGraphics/DrawSprite.h"

// Number glyph table: digits 0..9, then these.
constexpr u32 kNumberGlyphPlus = 10, kNumberGlyphMinus = 11, kNumberGlyphSuffix = 12, kNumberGlyphSeparator = 13;
constexpr u32 kNumberGlyphCount = 14;

namespace numflag {
constexpr u32 AlignMask = 0x3, AlignLeft = 0, AlignRight = 1, AlignCenter = 2;
constexpr u32 Plus = 0x10;          // a plus sign before a number that is not negative
constexpr u32 NoPlusForZero = 0x20;  // with Plus
constexpr u32 Suffix = 0x100;
constexpr u32 SuffixHangs = 0x200;  // with Suffix: not counted for alignment
constexpr u32 Grouping = 0x400;     // a separator between groups of three digits
}  // namespace numflag

constexpr u32 kNumberLayoutMax = 28;  // 20 digits, 6 separators, a sign and a suffix
constexpr u32 kNumberMaxDigits = 20;

struct NumberLayoutEntry {
  i32 code;  // the digit, or -1 for a sign, suffix or separator
  SpriteGlyph glyph;
  float x, y;
};

// Entries run from the rightmost piece to the leftmost.
HRESULT LayoutNumberDigits(CGsSprite* batch, const SpriteGlyph* glyphs, u32 flags, i64 value, u32 minDigits,
                           NumberLayoutEntry* entries, u32* entryCount, u32* digitCount, i32* offsetX, i32* offsetY,
                           i32* width);
HRESULT AddNumberSprites(CGsSprite* batch, i32 x, i32 y, float centerX, float centerY, float scaleX, float scaleY,
                         float rotation, u32 color, u16 alpha, const SpriteGlyph* glyphs, u32 flags, i64 value,
                         u32 minDigits);
HRESULT AddNumberSpritesF(CGsSprite* batch, float x, float y, float centerX, float centerY, float scaleX,
                          float scaleY, float rotation, u32 color, u16 alpha, const SpriteGlyph* glyphs, u32 flags,
                          i64 value, u32 minDigits);
HRESULT AddNumberSpritesSimple(CGsSprite* batch, i32 x, i32 y, u32 color, u16 alpha, const SpriteGlyph* glyphs,
                               u32 flags, i64 value, u32 minDigits);

// Three parts: first cap, middle, last cap.
HRESULT AddHBarSprites(CGsSprite* batch, i32 x, i32 y, i32 width, u32 color, u16 alpha, const SpriteGlyph* parts);
HRESULT AddVBarSprites(CGsSprite* batch, i32 x, i32 y, i32 height, u32 color, u16 alpha, const SpriteGlyph* parts);

struct StretchedGlyphItem {
  const SpriteGlyph* glyph;
  i32 width;  // negative: the glyph's own width
};
HRESULT AddStretchedGlyphRow(CGsSprite* batch, i32 x, i32 y, u16 alpha, const StretchedGlyphItem* items, u32 count);

// Parts: the cap at the start point, the middle, the cap at the end point;
// a rectangle's height runs along the segment.
HRESULT AddSegmentSprites(CGsSprite* batch, const float* a, const float* b, float scale, u32 color, u16 alpha,
                          const Rect* parts);
