/*
 * Checks the converters that turn one decoded row into the pixel format of an image target. A test
 * describes the target by masks, pitch and kind, PrepareImageTarget derives the shifts, the keep
 * mask and the column, and GetRowConverter picks the function for that column and the row's
 * layout. The tests then compare raw destination bytes, which assumes little-endian pixels.
 */
#include "Lib/user/wag/RowConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds a prepared direct target. The check is EXPECT because a fatal ASSERT needs a function
// returning void. A channel of -1 converts all colours; other values select a single source
// channel.
ImageTarget Target(u8* bits, i32 pitch, u32 bpp, u32 r, u32 g, u32 b, u32 a, i32 channel = -1) {
  ImageTarget t;
  t.bits = bits;
  t.pitch = pitch;
  t.bytesPerPixel = bpp;
  t.mask[0] = r, t.mask[1] = g, t.mask[2] = b, t.mask[3] = a;
  t.channel = channel;
  EXPECT_EQ(PrepareImageTarget(&t), 0u);
  return t;
}

// The target must be prepared first, since its column takes part in the choice of converter. The
// row is written at bits + y * pitch for direct targets.
u32 Convert(u32 layout, const ImageTarget& t, const u8* row, u32 y, u32 count, const u8* palette = nullptr) {
  return GetRowConverter(layout, t.column)(&t, row, y, count, palette);
}

}  // namespace

TEST(RowConvert, DocumentedCells) {
  {  // colour into A8R8G8B8: alpha 255 because the layout has none
    u8 px[4] = {9, 9, 9, 9};
    const u8 rgb[3] = {0x12, 0x34, 0x56};
    EXPECT_EQ(Convert(kRowRgb, Target(px, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), rgb, 0, 1), 0u);
    EXPECT_EQ(std::vector<u8>(px, px + 4), (std::vector<u8>{0x56, 0x34, 0x12, 0xFF}));
  }
  {  // X8R8G8B8: the top byte keeps its old value
    u8 px[4] = {9, 9, 9, 0xAB};
    const u8 rgb[3] = {0x12, 0x34, 0x56};
    // With no alpha mask the top byte belongs to no field, so the keep mask carries 0xAB over.
    Convert(kRowRgb, Target(px, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0), rgb, 0, 1);
    EXPECT_EQ(std::vector<u8>(px, px + 4), (std::vector<u8>{0x56, 0x34, 0x12, 0xAB}));
  }
  {  // grey into R5G6B5
    u8 px[2] = {};
    const u8 g = 0x80;
    Convert(kRowGray, Target(px, 2, 2, 0xF800, 0x07E0, 0x001F, 0), &g, 0, 1);
    // 0x80 becomes 16 in five bits and 32 in six: 16 << 11 | 32 << 5 | 16 = 0x8410.
    EXPECT_EQ(px[0] | (px[1] << 8), 0x8410);
  }
  {  // one channel of grey into an alpha-only target keeps the colour bytes
    u8 px[4] = {1, 2, 3, 4};
    const u8 g = 0x77;
    Convert(kRowGray, Target(px, 4, 4, 0, 0, 0, 0xFF000000, 0), &g, 0, 1);
    EXPECT_EQ(std::vector<u8>(px, px + 4), (std::vector<u8>{1, 2, 3, 0x77}));
  }
  {  // selector 1 of RGBA into a one-byte red target
    u8 px[1] = {};
    const u8 rgba[4] = {1, 2, 3, 4};
    Convert(kRowRgba, Target(px, 1, 1, 0xFF, 0, 0, 0, 1), rgba, 0, 1);
    EXPECT_EQ(px[0], 2);
  }
}

TEST(RowConvert, SingleChannelSelectors) {
  // The selector wraps at the layout's channel count: 3 mod 2 = 1 picks alpha, 4 mod 3 = 1 picks
  // green, 6 mod 4 = 2 picks blue.
  const struct {
    u32 layout;
    i32 selector;
    u8 expected;
  } cases[] = {{kRowGrayAlpha, 0, 10}, {kRowGrayAlpha, 1, 20}, {kRowGrayAlpha, 3, 20}, {kRowRgb, 2, 30},
               {kRowRgb, 4, 20},       {kRowRgba, 3, 40},      {kRowRgba, 6, 30},      {kRowRgb, -2, 30}};
  // -2 taken as unsigned is 0xFFFFFFFE; mod 3 gives 2 (blue).
  const u8 ga[2] = {10, 20}, rgb[3] = {10, 20, 30}, rgba[4] = {10, 20, 30, 40};
  for (const auto& c : cases) {
    u8 px = 0;
    const u8* row = c.layout == kRowGrayAlpha ? ga : c.layout == kRowRgb ? rgb : rgba;
    Convert(c.layout, Target(&px, 1, 1, 0xFF, 0, 0, 0, c.selector), row, 0, 1);
    EXPECT_EQ(px, c.expected) << c.layout << " " << c.selector;
  }
}

TEST(RowConvert, TwentyFourBitRowsAndNegativePitch) {
  u8 buffer[12] = {};
  // Bottom-up: row 0 at the last row's place, row 1 one pitch lower in memory.
  ImageTarget t = Target(buffer + 6, -6, 3, 0xFF0000, 0xFF00, 0xFF, 0);
  const u8 row0[6] = {1, 2, 3, 4, 5, 6}, row1[6] = {7, 8, 9, 10, 11, 12};
  Convert(kRowRgb, t, row0, 0, 2);
  Convert(kRowRgb, t, row1, 1, 2);
  // Row 1 comes first in memory, and the masks put blue in the lowest byte, so source 7, 8, 9 is
  // stored as 9, 8, 7.
  EXPECT_EQ(std::vector<u8>(buffer, buffer + 12), (std::vector<u8>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

TEST(RowConvert, PaletteCells) {
  u8 palette[256 * 3] = {};
  palette[3] = 0x11, palette[4] = 0x22, palette[5] = 0x33;  // entry 1
  const u8 indices[3] = {1, 0, 1};
  u8 out[12] = {};
  // Index 1 reads the palette at byte 3. Here red has the lowest mask, so the entry keeps its byte
  // order, and alpha is filled with 255.
  Convert(kRowPaletteIndex, Target(out, 12, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), indices, 0, 3, palette);
  EXPECT_EQ(std::vector<u8>(out, out + 12), (std::vector<u8>{0x11, 0x22, 0x33, 0xFF, 0, 0, 0, 0xFF, 0x11, 0x22, 0x33, 0xFF}));

  ImageTarget idx;
  u8 copy[3] = {};
  idx.bits = copy, idx.pitch = 3, idx.kind = imgkind::Indexed, idx.bytesPerPixel = 1;
  ASSERT_EQ(PrepareImageTarget(&idx), 0u);
  EXPECT_EQ(Convert(kRowPaletteIndex, idx, indices, 0, 3, palette), 0u);
  EXPECT_EQ(std::vector<u8>(copy, copy + 3), (std::vector<u8>{1, 0, 1}));
  // Grey and colour rows have converters for an indexed target too, but these return 32, because
  // such pixels have no palette index to store.
  for (u32 layout : {kRowGray, kRowGrayAlpha, kRowRgb, kRowRgba})
    EXPECT_EQ(Convert(layout, idx, indices, 0, 1), 32u) << layout;
  EXPECT_EQ(Convert(kRowPaletteEntries, idx, indices, 0, 1), 0u);

  // Palette entries go one after another from bits, whatever the row index.
  ImageTarget pal;
  u8 entries[4] = {};
  pal.bits = entries, pal.pitch = 100, pal.kind = imgkind::Palette, pal.bytesPerPixel = 2;
  pal.mask[0] = 0xF800, pal.mask[1] = 0x07E0, pal.mask[2] = 0x001F;
  ASSERT_EQ(PrepareImageTarget(&pal), 0u);
  const u8 two[6] = {0xFF, 0xFF, 0xFF, 0, 0, 0xFF};
  // The column is given by hand, 2 for two-byte entries: preparing a palette target yields column
  // 0 (see WagCodecTest), whose converters write nothing. Row 7 with pitch 100 would land 700
  // bytes on if the row index counted. White packs to 0xFFFF and blue to 0x001F, stored low byte
  // first.
  EXPECT_EQ(GetRowConverter(kRowPaletteEntries, 2)(&pal, two, 7, 2, nullptr), 0u);
  EXPECT_EQ(std::vector<u8>(entries, entries + 4), (std::vector<u8>{0xFF, 0xFF, 0x1F, 0x00}));
}

TEST(RowConvert, ColumnZeroTouchesNothing) {
  u8 px[4] = {1, 2, 3, 4};
  const u8 rgba[4] = {9, 9, 9, 9};
  for (u32 layout = 0; layout < kRowLayoutCount; ++layout) {
    // Left unprepared on purpose: a column 0 converter has to succeed without using masks or
    // pitch.
    ImageTarget t;
    t.bits = px;
    EXPECT_EQ(GetRowConverter(layout, 0)(&t, rgba, 0, 1, rgba), 0u);
  }
  EXPECT_EQ(std::vector<u8>(px, px + 4), (std::vector<u8>{1, 2, 3, 4}));
  // Valid layouts and columns end at 5, so 6 gives null on either axis and must not be called.
  EXPECT_EQ(GetRowConverter(6, 0), nullptr);
  EXPECT_EQ(GetRowConverter(0, 6), nullptr);
}

TEST(RowConvert, WideFieldKeepsOnlyBitsInsideTheMask) {
  // A 10-bit field has both shifts 0: the 8-bit value is written unmoved.
  u8 px[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const u8 g = 0xAB;
  Convert(kRowGray, Target(px, 4, 4, 0x3FF, 0, 0, 0), &g, 0, 1);
  // Bits 8 and 9 lie inside the mask but get nothing from an 8-bit value, so they become 0. The
  // upper 22 bits are kept, giving 0xFFFFFCAB.
  EXPECT_EQ(px[0] | (px[1] << 8) | (px[2] << 16) | (px[3] << 24), static_cast<int>(0xFFFFFC00u | 0xAB));
}
