/*
 * Pins down the codec helpers shared by the image formats, mostly with tables of inputs and
 * expected results. It covers the interface version check, the translation of Win32 errors to
 * codec errors and of these to HRESULTs, the preparation of image targets with their channel
 * shifts, and the default callbacks. The numbers matter to callers, so a changed entry here means
 * a changed interface.
 */
#include "Lib/user/wag/WagCodec.h"

#include <gtest/gtest.h>

TEST(WagCodec, VersionCheck) {
  // The major part is judged first: 0x20200 gives 3, not the 25 of a minor version that is too
  // new. Older values such as 0x100FF pass.
  const struct {
    u32 version, expected;
  } cases[] = {{0x10101, 0}, {0x100FF, 0}, {0x10000, 0}, {0x10200, 25}, {0x20000, 3}, {0x0FFFF, 3}, {0x20200, 3}};
  for (const auto& c : cases) EXPECT_EQ(CheckCodecInterfaceVersion(c.version), c.expected) << std::hex << c.version;
  EXPECT_EQ(GetCodecInterfaceVersion(), 0x10101u);
}

TEST(WagCodec, ErrorsToHresults) {
  // 0x8007xxxx carries a Win32 code in its low 16 bits. Codes without an entry, such as 43, end as
  // the general failure 0x80004005.
  const struct {
    u32 error;
    u32 hr;
  } cases[] = {{0, 0},           {2, 0x8007000E},  {4, 0x80070057},  {5, 0x8007000D},  {6, 0x8007006E},
               {7, 0x8007049C},  {9, 0x8007049C},  {10, 0x8007001E}, {11, 0x8007001D}, {17, 0x8007049C},
               {20, 0x80004004}, {21, 0x80070019}, {22, 0x8007000D}, {26, 0x8007049C}, {31, 0x8007049C},
               {34, 0x8007000D}, {38, 0x80004001}, {39, 0x80070005}, {40, 0x80070020}, {41, 0x80070002},
               {42, 0x80070003}, {43, 0x80004005}, {0xFFFFFFFF, 0x80004005}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<u32>(WagErrorToHresult(c.error)), c.hr) << c.error;
}

TEST(WagCodec, Win32ErrorsToCodecErrors) {
  // This code survives the round trip: 2 becomes 41, which WagErrorToHresult turns into
  // 0x80070002. 87 does not, as it becomes 6 and then 0x8007006E.
  EXPECT_EQ(Win32ErrorToCodecError(2), 41u);
  EXPECT_EQ(Win32ErrorToCodecError(3), 42u);
  EXPECT_EQ(Win32ErrorToCodecError(5), 39u);
  EXPECT_EQ(Win32ErrorToCodecError(32), 40u);
  EXPECT_EQ(Win32ErrorToCodecError(87), 6u);
}

TEST(WagCodec, ChannelShifts) {
  // Right is 8 minus the field's width and left is its lowest bit: 0x07E0 has six bits from bit 5,
  // hence 2 and 5. Fields wider than 8 bits, empty masks and masks outside the pixel give 0 and 0.
  const struct {
    u32 mask, bytes;
    u8 right, left;
  } cases[] = {{0x00FF0000, 4, 0, 16}, {0xF800, 2, 3, 11}, {0x07E0, 2, 2, 5},     {0x001F, 2, 3, 0},
               {0x3FF00000, 4, 0, 0},  {0, 4, 0, 0},      {0xFF000000, 2, 0, 0}, {0x8000, 2, 7, 15},
               {0xFF000000, 4, 0, 24}, {0x000F, 2, 4, 0}};
  for (const auto& c : cases) {
    // 99 is no expected shift, so an output left unwritten fails even where 0 is wanted.
    u8 right = 99, left = 99;
    ComputeChannelShifts(c.mask, c.bytes, &right, &left);
    EXPECT_EQ(right, c.right) << std::hex << c.mask;
    EXPECT_EQ(left, c.left) << std::hex << c.mask;
  }
}

TEST(WagCodec, PrepareImageTarget) {
  u8 buffer[16];
  auto make = [&](u32 kind, u32 bpp) {
    ImageTarget t;
    t.bits = buffer;
    t.pitch = 4;
    t.kind = kind;
    t.bytesPerPixel = bpp;
    return t;
  };
  ImageTarget t = make(imgkind::Direct, 2);
  t.mask[0] = 0xF800, t.mask[1] = 0x07E0, t.mask[2] = 0x001F;
  ASSERT_EQ(PrepareImageTarget(&t), 0u);
  EXPECT_EQ(t.column, 2u);
  // The three masks together fill the low 16 bits; what remains is the part a write must preserve.
  EXPECT_EQ(t.keepMask, ~0xFFFFu);
  EXPECT_EQ(t.rightShift[1], 2u);
  EXPECT_EQ(t.leftShift[0], 11u);

  ImageTarget idx = make(imgkind::Indexed, 1);
  EXPECT_EQ(PrepareImageTarget(&idx), 0u);
  EXPECT_EQ(idx.column, 5u);
  ImageTarget pal = make(imgkind::Palette, 4);
  EXPECT_EQ(PrepareImageTarget(&pal), 0u);
  EXPECT_EQ(pal.column, 0u);

  // Each row spoils an otherwise usable target. A wrong structure size has its own code, 22, while
  // the other faults share 5.
  const struct {
    u32 kind, bpp;
    bool nullBits;
    i32 pitch;
    u32 size;
    u32 expected;
  } bad[] = {
      {imgkind::Indexed, 2, false, 4, sizeof(ImageTarget), 5}, {imgkind::Direct, 0, false, 4, sizeof(ImageTarget), 5},
      {imgkind::Direct, 5, false, 4, sizeof(ImageTarget), 5},  {6, 4, false, 4, sizeof(ImageTarget), 5},
      {12, 4, false, 4, sizeof(ImageTarget), 5},               {imgkind::Direct, 4, true, 4, sizeof(ImageTarget), 5},
      {imgkind::Ignored, 4, true, 4, sizeof(ImageTarget), 5},  {imgkind::Direct, 4, false, 0, sizeof(ImageTarget), 5},
      {imgkind::Direct, 4, false, 4, 60, 22},
  };
  for (const auto& b : bad) {
    ImageTarget x = make(b.kind, b.bpp);
    if (b.nullBits) x.bits = nullptr;
    x.pitch = b.pitch;
    x.size = b.size;
    EXPECT_EQ(PrepareImageTarget(&x), b.expected) << b.kind << " " << b.bpp;
  }
}

TEST(WagCodec, DefaultCallbacks) {
  EXPECT_EQ(NeverCancel(nullptr), 0);
  EXPECT_EQ(IgnoreRow(1, 2, nullptr), 0);
  EXPECT_EQ(NoOperation(), 0);
  EXPECT_EQ(CodecCancelTest(nullptr, nullptr), 0u);
  // A nonzero answer from the callback becomes error 20, which maps to the HRESULT 0x80004004; a
  // null callback counts as not cancelled.
  EXPECT_EQ(CodecCancelTest([](void*) { return 1; }, nullptr), 20u);
}
