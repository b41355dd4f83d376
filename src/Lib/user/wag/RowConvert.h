#pragma once
// Pixel row conversion: a decoded row of 8-bit samples goes into a target's
// buffer in the target's own pixel format (a width in bytes and four channel
// masks). The converters form a table of source layouts by target columns;
// a reader looks one up per target and calls it for every row.
#include "Lib/user/wag/WagCodec.h"

// Source layouts (table rows).
enum RowLayout : u32 {
  kRowGray = 0,            // 1 sample
  kRowGrayAlpha = 1,       // 2 samples
  kRowRgb = 2,             // 3 samples
  kRowRgba = 3,            // 4 samples
  kRowPaletteIndex = 4,    // 1 index into a palette of RGB triples
  kRowPaletteEntries = 5,  // the palette itself, one pixel per entry
};
constexpr u32 kRowLayoutCount = 6;
constexpr u32 kRowColumnCount = 6;

// (target, samples, row index, pixel count, palette or null) -> codec error.
// A palette-index row needs a palette of 256 entries (the readers pad short
// palettes), so every index byte stays inside it.
using RowConverter = u32 (*)(const ImageTarget* target, const u8* row, u32 y, u32 count, const u8* palette);

// The converter of a cell; null for a row or column out of range.
RowConverter GetRowConverter(u32 layout, u32 column);
