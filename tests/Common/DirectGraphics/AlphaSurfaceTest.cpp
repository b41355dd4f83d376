/*
 * Exercises the 8-bit alpha surface and the routines that paint, blend and copy pixels into a DIB.
 * The surface test writes raw bytes through Bits() and reads them back through GetAt(), which ties
 * memory order to picture order. The DIB tests start from known pixels, run one operation, and
 * compare whole pixels or single channels read through a probe.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Common/DirectGraphics/AlphaSurface.h"
#include "Common/DirectGraphics/Graphics.h"
#include "SpriteTestUtil.h"

namespace {

using namespace spritetest;

TEST(AlphaSurface, BottomUpRowsAlignmentAndBounds) {
  TraceRecorder traces;
  CAlphaSurface s;
  ASSERT_TRUE(s.Create(10, 4, 8, true));
  // Ten pixels rounded up to a multiple of 8 give 16 bytes a row, negative because the rows run
  // bottom-up. Four such rows are the 64 bytes filled next.
  EXPECT_EQ(s.Pitch(), -16);
  std::memset(s.Bits(), 0xAB, 64);
  s.Bits()[3 * 16] = 7;  // first byte of the last row in memory = row 0
  EXPECT_EQ(s.GetAt(0, 0), 7);
  EXPECT_EQ(s.GetTopRow(), s.Bits() + 48);
  // Outside the picture the result is -1, which no stored byte (0 to 255) can equal.
  EXPECT_EQ(s.GetAt(10, 0), -1);
  EXPECT_EQ(s.GetAt(0, 4), -1);
  // Fill sets the pixels and leaves the padding alone.
  ASSERT_TRUE(s.Fill(0xFF));
  for (u32 r = 0; r < 4; ++r) {
    for (u32 c = 0; c < 10; ++c) EXPECT_EQ(s.Bits()[r * 16 + c], 0xFF);
    for (u32 c = 10; c < 16; ++c) EXPECT_EQ(s.Bits()[r * 16 + c], 0xAB);
  }
  // A bad alignment or size keeps the old map.
  EXPECT_FALSE(s.Create(10, 4, 12, false));
  EXPECT_FALSE(s.Create(0, 4, 0, false));
  // The product, 10,000,000,000, does not fit in 32 bits.
  EXPECT_FALSE(s.Create(100000, 100000, 0, false));
  EXPECT_EQ(s.Width(), 10u);
  // One trace for each refused Create; the GetAt calls outside the picture added none.
  EXPECT_EQ(traces.Count(), 3u);
  ASSERT_TRUE(s.Create(10, 4, 0, false));
  EXPECT_EQ(s.Pitch(), 10);
  ASSERT_TRUE(s.Clear());
  EXPECT_EQ(s.GetAt(9, 3), 0);
  s.Free();
  EXPECT_EQ(s.GetAt(0, 0), -1);
  EXPECT_FALSE(s.Clear());
  EXPECT_FALSE(s.Fill(1));
}

TEST(DibSurface, NamesColoursAndChecker) {
  EXPECT_EQ(std::u16string(ChannelMaskName(2)), u"RedChannnelOnly");
  EXPECT_EQ(std::u16string(ChannelMaskName(6)), u"unknown");
  EXPECT_EQ(std::u16string(ChannelMaskName(-1)), u"unknown");
  CDIBSurface dib;
  ASSERT_TRUE(dib.Create(32, 32));
  // The argument holds red in its low byte and the pixel holds it in bits 16 to 23, so 0x99 and
  // 0x33 change places.
  EXPECT_EQ(dib.ColorRefToPixel(0x336699u), 0x00996633u);
  // A cell has the first colour, red, when x / 8 + y / 8 is even: (31, 31) gives 3 + 3, (24, 0)
  // gives 3 + 0.
  ASSERT_TRUE(FillDIBChecker(&dib, 8, 0x0000FFu, 0xFF0000u));
  DibPixelProbe p{};
  for (auto [x, y, red] : {std::tuple{0, 0, 0xFF}, {31, 31, 0xFF}, {8, 0, 0}, {0, 8, 0}, {8, 8, 0xFF}, {24, 0, 0}}) {
    p.x = x;
    p.y = y;
    ReadDIBPixelRGB(&p, &dib);
    EXPECT_EQ(p.red, red) << x << "," << y;
  }
}

TEST(DibSurface, BlendModesOverTheDib) {
  // One source pixel of alpha 0x80 and one of alpha 0, over a blue DIB.
  const u32 src[2] = {0x80FF4020u, 0x0012FF34u};
  struct Case {
    i32 mode;
    u32 first, second;
  };
  const Case cases[] = {
      {channelmode::AlphaChannelOnly, 0x00808080u, 0x00000000u},  // alpha as grey, opaque
      {channelmode::AllChannels, 0x0080208Fu, 0x000000FFu},       // blended; alpha 0 leaves it
      {channelmode::NoAlphaChannel, 0x00FF4020u, 0x0012FF34u},
      {channelmode::RedChannelOnly, 0x00FFFFFFu, 0x00121212u},
  };
  // In the blended case alpha 0x80 weighs source and DIB 128 to 127 out of 255: blue is 0x20 * 128
  // / 255 = 16 plus 127 from the DIB, 143 or 0x8F.
  for (const Case& c : cases) {
    u32 dst[2] = {0x000000FFu, 0x000000FFu};
    ASSERT_TRUE(BlendPixelsToDIB(reinterpret_cast<u8*>(dst), 8, 0xFF0000, 0xFF00, 0xFF, 4,
                                 reinterpret_cast<const u8*>(src), 8, plat::gfx::fmt::A8R8G8B8, 2, 1, c.mode));
    EXPECT_EQ(dst[0], c.first) << c.mode;
    EXPECT_EQ(dst[1], c.second) << c.mode;
  }
  TraceRecorder traces;
  u32 dst = 0;
  EXPECT_FALSE(BlendPixelsToDIB(reinterpret_cast<u8*>(&dst), 4, 0xFF0000, 0xFF00, 0xFF, 4,
                                reinterpret_cast<const u8*>(src), 4, plat::gfx::fmt::R8G8B8, 1, 1, 0));
}

// Every format of the mask table composites: 32-bit and 16-bit colour
// formats through their masks, the depth format as opaque black.
TEST(DibSurface, CompositeAcceptsEveryFormatOfTheMaskTable) {
  namespace fmt = plat::gfx::fmt;
  struct Case {
    plat::gfx::Format format;
    u32 pixel;     // one source pixel as stored
    u32 expected;  // over a blue DIB pixel, mode 0
  };
  // Narrow channels widen to the full range, so five set bits of red become 0xFF. Formats without
  // alpha count as opaque.
  const Case cases[] = {
      {fmt::A8R8G8B8, 0xFFFF0000u, 0x00FF0000u},
      {fmt::X8R8G8B8, 0x0000FF00u, 0x0000FF00u},
      {fmt::R5G6B5, 0xF800u, 0x00FF0000u},
      {fmt::X1R5G5B5, 0x03E0u, 0x0000FF00u},
      {fmt::A4R4G4B4, 0x0F00u, 0x000000FFu},   // alpha 0: the DIB stays
      {fmt::A4R4G4B4, 0xFF00u, 0x00FF0000u},
      {fmt::X4R4G4B4, 0x000Fu, 0x000000FFu},
      {fmt::D16, 0x1234u, 0x00000000u},
  };
  for (const Case& c : cases) {
    PixelFormatDesc pf;
    ASSERT_TRUE(PixelFormatMasks(c.format, &pf)) << c.format;
    u8 src[4];
    plat::gfx::StorePixel(src, pf.bytesPerPixel, c.pixel);
    u32 dst = 0x000000FFu;
    ASSERT_TRUE(BlendPixelsToDIB(reinterpret_cast<u8*>(&dst), 4, 0xFF0000, 0xFF00, 0xFF, 4, src, 4, c.format, 1, 1,
                                 channelmode::AllChannels))
        << c.format;
    EXPECT_EQ(dst, c.expected) << c.format;
  }
}

TEST(DibSurface, CopiesASurfaceAndRefusesWhatDoesNotFit) {
  Ref<Device> d = gfxtest::MakeDevice();
  Ref<Surface> s;
  ASSERT_EQ(d->CreateOffscreenPlainSurface(4, 4, fmt::A8R8G8B8, pool::SystemMem, s.Out()), hr::Ok);
  s->WritePixels().Write(1, 1, 0xFF102030u);
  CDIBSurface dib;
  ASSERT_TRUE(dib.Create(8, 8));
  // Right and bottom are exclusive, so this is 2x2 pixels and the marked pixel (1, 1) lands
  // exactly on the destination corner (5, 6).
  const Rect r{1, 1, 3, 3};
  ASSERT_EQ(CopySurfaceToDIB(&dib, 5, 6, s.Get(), &r, channelmode::AllChannels), hr::Ok);
  DibPixelProbe p{};
  p.x = 5;
  p.y = 6;
  ReadDIBPixelRGB(&p, &dib);
  EXPECT_EQ(p.red, 0x10);
  EXPECT_EQ(p.blue, 0x30);
  ASSERT_EQ(CopySurfaceToDIBStaged(&dib, 0, 0, s.Get(), nullptr, channelmode::AllChannels), hr::Ok);
  TraceRecorder traces;
  // Columns 7 and 8 would be needed but the DIB ends at 7; the copy is refused, not clipped.
  EXPECT_EQ(CopySurfaceToDIB(&dib, 7, 6, s.Get(), &r, 0), hr::InvalidArg);
  EXPECT_EQ(CopySurfaceToDIB(nullptr, 0, 0, s.Get(), &r, 0), hr::InvalidArg);
}

}  // namespace
