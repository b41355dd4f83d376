/*
 * Saves surfaces as PNG and BMP files and reads them back, and checks the alpha maps, their hit
 * test, the loading of a PNG into an alpha surface and the reading of a PNG's header. Surfaces are
 * filled with repeatable pseudo-random pixels, so each expected value is worked out from the raw
 * pixel and not from a stored picture. Saved PNG files are decoded again by the PNG reader, while
 * BMP files are checked byte by byte. Areas are given as left, top, right and bottom, with right
 * and bottom excluded, and are clipped to the surface.
 */
#include "Common/Utilitys/ThumbnailUtility.h"

#include <gtest/gtest.h>

#include "Common/DirectGraphics/AlphaSurface.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/WagAlphaMap.h"
#include "ImageLoadTestUtil.h"
#include "Lib/user/wag/PngLoader.h"
#include "Lib/user/wag/WagTestSupport.h"
#include "lwfixture/lib/wag/TestPictures.h"

using namespace imgtest;

namespace {

class ThumbnailUtilityTest : public ImageLoadEnv {
 protected:
  // A surface whose pixel (x, y) is a seeded value in its own coding.
  void MakeSurface(CSSurface* s, u32 w, u32 h, g::Format f) {
    ASSERT_EQ(CSurface::CreateSystemSurface(s, &TheGraphics(), w, h, f), hr::Ok);
    PixelFormatDesc d;
    ASSERT_TRUE(PixelFormatMasks(f, &d));
    u32 seed = 12345;
    g::PixelBuffer& px = s->DeviceSurface()->WritePixels();
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) {
        // A linear congruential step with a fixed start, so each run gets the same pixels. Its
        // lowest bits repeat after a few steps, which is why the value is shifted by 3 before use.
        seed = seed * 1103515245u + 12345u;
        const u32 v = seed >> 3;
        std::memcpy(px.At(x, y), &v, d.bytesPerPixel);
      }
  }
  // Reads a pixel in its own coding. The value starts at 0, so a 2-byte pixel leaves the upper
  // half clear.
  u32 Raw(const CSSurface& s, u32 x, u32 y, u32 bytes) {
    u32 v = 0;
    std::memcpy(&v, Pixels(s).At(x, y), bytes);
    return v;
  }
  // A PNG file decoded back to R G B A.
  std::vector<u8> DecodeFile(const std::u16string& path, u32* w, u32* h) {
    plat::File f;
    EXPECT_TRUE(f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
    PngHandleAt at{f.Get(), 0};
    CPngLoader reader;
    reader.Init(PngReadHandleAt, PngRewindHandleAt, 0, 0, &at);
    // The header has to be read first, because the output buffer is sized from the width and
    // height it gives.
    EXPECT_EQ(reader.ReadHeader(), 0u);
    EXPECT_EQ(reader.GetColorType(), 6);
    *w = reader.GetWidth(), *h = reader.GetHeight();
    std::vector<u8> rgba(static_cast<size_t>(*w) * *h * 4);
    ImageTarget t = wagtest::RgbaTarget(rgba, *w);
    EXPECT_EQ(reader.Decode(&t, 1, nullptr, nullptr), 0u);
    return rgba;
  }
};

// A 16-bit R5G6B5 thumbnail widens each channel by shifting, alpha 255.
TEST_F(ThumbnailUtilityTest, PngOfA16BitSurface) {
  CSSurface s;
  MakeSurface(&s, 16, 16, g::fmt::R5G6B5);
  // Reaches past all four sides and must be clipped to the whole 16 x 16 surface.
  const Rect all{-10, -10, 20, 20};
  ASSERT_EQ(SaveSurfaceAsPngFile(Path(u"t.png").c_str(), &s, &all), hr::Ok);
  u32 w, h;
  const std::vector<u8> png = DecodeFile(Path(u"t.png"), &w, &h);
  ASSERT_EQ(w, 16u);
  ASSERT_EQ(h, 16u);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) {
      const u32 v = Raw(s, x, y, 2);
      const u8* p = &png[(y * 16 + x) * 4];
      // Shifting leaves the low bits at 0, so a full red of 31 becomes 248 and not 255. The mask
      // drops what the shift moves above the byte.
      ASSERT_EQ(p[0], ((v >> 11) << 3) & 0xFF);
      ASSERT_EQ(p[1], (((v >> 5) & 0x3F) << 2) & 0xFF);
      ASSERT_EQ(p[2], ((v & 0x1F) << 3) & 0xFF);
      ASSERT_EQ(p[3], 255);
    }
  // Column 16 is the first one outside a 16 wide surface, so nothing is left after clipping and
  // the save fails with the invalid data code.
  const Rect outside{16, 0, 20, 8};
  EXPECT_EQ(SaveSurfaceAsPngFile(Path(u"u.png").c_str(), &s, &outside), static_cast<HRESULT>(0x8007000Du));
  EXPECT_EQ(SaveSurfaceAsPng(plat::kInvalidFile, &s, nullptr), hr::InvalidArg);
  // A part of a 32-bit surface.
  CSSurface big;
  MakeSurface(&big, 9, 7, g::fmt::X8R8G8B8);
  // Columns 2 to 7 and rows 3 and 4, which makes 6 x 2.
  const Rect part{2, 3, 8, 5};
  ASSERT_EQ(SaveSurfaceAsPngFile(Path(u"p.png").c_str(), &big, &part), hr::Ok);
  const std::vector<u8> p2 = DecodeFile(Path(u"p.png"), &w, &h);
  ASSERT_EQ(w, 6u);
  ASSERT_EQ(h, 2u);
  // The last pixel of the part, (5, 1), is pixel (7, 4) of the surface. Its offset in the decoded
  // picture is (1 * 6 + 5) * 4 = 44.
  const u32 v = Raw(big, 2 + 5, 3 + 1, 4);
  EXPECT_EQ(p2[(1 * 6 + 5) * 4 + 0], (v >> 16) & 0xFF);
  EXPECT_EQ(p2[(1 * 6 + 5) * 4 + 2], v & 0xFF);
}

// A copy of the pixels coded elsewhere (the worker) is the PNG the surface
// itself writes, and a copy of other pixels compares unequal.
TEST_F(ThumbnailUtilityTest, PngOfACopyIsThePngOfTheSurface) {
  const struct {
    g::Format format;
    u32 w, h;
    Rect area;
  } rows[] = {{g::fmt::R5G6B5, 16, 16, {0, 0, 16, 16}},
              {g::fmt::X8R8G8B8, 160, 90, {0, 0, 160, 90}},
              {g::fmt::A8R8G8B8, 9, 7, {2, 3, 8, 5}},
              {g::fmt::X8R8G8B8, 9, 7, {-4, -4, 40, 3}}};
  // The last row's area starts at -4 and ends at column 40, so it is clipped to 9 x 3; the copy
  // and the direct save must clip alike to give equal files.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.w);
    CSSurface s;
    MakeSurface(&s, r.w, r.h, r.format);
    ASSERT_EQ(SaveSurfaceAsPngFile(Path(u"direct.png").c_str(), &s, &r.area), hr::Ok);
    SurfacePixels copy;
    ASSERT_EQ(CopySurfacePixels(&s, &r.area, &copy), hr::Ok);
    std::vector<u8> png;
    ASSERT_EQ(EncodeSurfacePixelsAsPng(copy, &png), hr::Ok);
    EXPECT_EQ(png, lwfix::ReadWholeFile(Path(u"direct.png")));
    plat::File f;
    ASSERT_TRUE(f.Open(Path(u"copied.png"), plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::CreateAlways));
    ASSERT_EQ(WritePngBytes(f.Get(), png), hr::Ok);
    // Closes the file before it is read back by name.
    f.Reset();
    EXPECT_EQ(lwfix::ReadWholeFile(Path(u"copied.png")), png);
    SurfacePixels again;
    ASSERT_EQ(CopySurfacePixels(&s, &r.area, &again), hr::Ok);
    EXPECT_EQ(again, copy);
    // Changes one byte of the area's first pixel. A negative left or top is raised to 0, since the
    // area is clipped there and the changed pixel must lie inside the copied part.
    std::memset(s.DeviceSurface()->WritePixels().At(static_cast<u32>(std::max(r.area.left, 0)),
                                                     static_cast<u32>(std::max(r.area.top, 0))),
                0x5A, 1);
    ASSERT_EQ(CopySurfacePixels(&s, &r.area, &again), hr::Ok);
    EXPECT_FALSE(again == copy);
  }
  // A copy that was never filled has no pixels to encode and gives the same invalid data code as
  // an empty area.
  SurfacePixels none;
  std::vector<u8> png;
  EXPECT_EQ(EncodeSurfacePixelsAsPng(none, &png), static_cast<HRESULT>(0x8007000Du));
  EXPECT_EQ(WritePngBytes(plat::kInvalidFile, png), hr::InvalidArg);
}

TEST_F(ThumbnailUtilityTest, BmpLayout) {
  CSSurface s;
  MakeSurface(&s, 8, 4, g::fmt::A8R8G8B8);
  const Rect area{1, 1, 6, 3};  // 5 x 2
  ASSERT_EQ(SaveSurfaceAsBmpFile(Path(u"t.bmp").c_str(), &s, &area), hr::Ok);
  const std::vector<u8> bmp = lwfix::ReadWholeFile(Path(u"t.bmp"));
  // 54 bytes of headers and two rows of 16: 5 pixels of 3 bytes are 15, padded to a multiple of 4.
  ASSERT_EQ(bmp.size(), 86u);
  // BMP header fields are stored with the low byte first.
  auto u32At = [&](size_t o) { return static_cast<u32>(bmp[o] | bmp[o + 1] << 8 | bmp[o + 2] << 16 | bmp[o + 3] << 24); };
  EXPECT_EQ(bmp[0], 'B');
  // The fields checked are the file size at 2, the start of the pixels at 10, width at 18, height
  // at 22, the size of the pixel data at 34 and the horizontal pixels per metre at 38, where 3780
  // is about 96 dpi. A positive height means the rows are stored from the bottom up.
  EXPECT_EQ(u32At(2), 86u);
  EXPECT_EQ(u32At(10), 54u);
  EXPECT_EQ(u32At(18), 5u);
  EXPECT_EQ(u32At(22), 2u);
  EXPECT_EQ(u32At(34), 32u);
  EXPECT_EQ(u32At(38), 3780u);
  // The first stored row is the area's bottom row: B G R per pixel, 16 bytes with padding.
  const u32 v = Raw(s, 1, 2, 4);
  EXPECT_EQ(bmp[54], v & 0xFF);
  EXPECT_EQ(bmp[55], (v >> 8) & 0xFF);
  EXPECT_EQ(bmp[56], (v >> 16) & 0xFF);
  EXPECT_EQ(bmp[54 + 15], 0);
  const u32 top = Raw(s, 1, 1, 4);
  // The second stored row begins at 54 + 16 = 70 and is the area's top row.
  EXPECT_EQ(bmp[70], top & 0xFF);
}

// Alpha maps read the alpha stream (or the colour stream's alpha) of an image.
TEST_F(ThumbnailUtilityTest, AlphaMapsAndHitTests) {
  const lwfix::WagTestSet set = MakeFormsSet();
  Put(u"forms.wag", lwfix::BuildWag(set.set));
  for (u32 i : {1u, 3u, 0u}) {  // alpha stream; grey with alpha; no alpha at all
    // Bottom-up turns only the order of the rows, so row y is looked up at h - 1 - y; the columns
    // stay as they are.
    for (bool bottomUp : {false, true}) {
      u8* map = nullptr;
      u32 w = 0, h = 0;
      ASSERT_TRUE(LoadWagAlphaMap(&map, Path(u"forms.wag").c_str(), i, nullptr, 0, bottomUp, &w, &h));
      ASSERT_EQ(w, set.colour[i].width);
      const std::vector<u8> want = lwfix::ExpectedWagPixels(set, i);
      for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
          ASSERT_EQ(map[(bottomUp ? h - 1 - y : y) * w + x], want[(y * w + x) * 4 + 3]) << i << " " << x << "," << y;
      // Each successful load hands over a map that the caller has to free, here once per round.
      FreeWagAlphaMap(map);
    }
  }
  u8* map = nullptr;
  // A failed load leaves the map pointer null, so there is nothing to free. The size pointers may
  // be null too.
  EXPECT_FALSE(LoadWagAlphaMap(&map, Path(u"forms.wag").c_str(), 9, nullptr, 0, false, nullptr, nullptr));
  EXPECT_EQ(map, nullptr);
  plat::File f;
  ASSERT_TRUE(f.Open(Path(u"forms.wag"), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  u32 w = 0;
  ASSERT_TRUE(LoadWagAlphaMapFromHandle(&map, f.Get(), 4, nullptr, 0, false, &w, nullptr));
  FreeWagAlphaMap(map);

  const u8 grid[3 * 4] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
  // The rectangle limits which points can hit but does not shift the map: (1, 0) reads grid[1] =
  // 10 and (3, 2) reads grid[2 * 4 + 3] = 110. Column 4 and row 3 are outside.
  const Rect r{1, 0, 4, 3};
  const struct {
    i32 x, y;
    u8 low, high;
    // Both limits count as hits. Point (2, 1) holds 60, so 0 to 60 hits and 61 to 255 does not.
    bool hit;
  } cases[] = {{1, 0, 10, 10, true},  {0, 0, 0, 255, false}, {4, 0, 0, 255, false}, {3, 2, 100, 110, true},
               {3, 3, 0, 255, false}, {2, 1, 61, 255, false}, {2, 1, 0, 60, true},   {-1, 0, 0, 255, false}};
  for (const auto& c : cases)
    EXPECT_EQ(AlphaMapHitTest(grid, 4, r, c.x, c.y, c.low, c.high), c.hit) << c.x << "," << c.y;
}

TEST_F(ThumbnailUtilityTest, PngIntoAlphaSurfaceAndInfo) {
  lwfix::PngParams grey;
  // Colour type 0 is greyscale without alpha; the grey value itself becomes the surface's alpha.
  grey.width = 11, grey.height = 5, grey.colorType = 0;
  Put(u"grey.png", lwfix::MakeTestPng(grey));
  CAlphaSurface a;
  ASSERT_TRUE(LoadPngToAlphaSurfaceFile(&a, Path(u"grey.png").c_str()));
  EXPECT_EQ(a.Width(), 11u);
  // A row of 11 one-byte pixels is padded to 12, so rows must be stepped by the pitch and not by
  // the width.
  EXPECT_EQ(a.Pitch(), 12);
  const std::vector<u8> want = lwfix::ExpectedRgba(grey);
  for (u32 y = 0; y < 5; ++y)
    for (u32 x = 0; x < 11; ++x) ASSERT_EQ(a.GetAt(x, y), want[(y * 11 + x) * 4]);
  PngInfo info;
  lwfix::PngParams rgba;
  // 16 bits per channel, so the header's bit depth differs from the usual 8.
  rgba.width = 7, rgba.height = 3, rgba.colorType = 6, rgba.bitDepth = 16;
  Put(u"rgba.png", lwfix::MakeTestPng(rgba));
  ASSERT_TRUE(ReadPngInfoFile(Path(u"rgba.png").c_str(), &info));
  EXPECT_EQ(info.width, 7u);
  EXPECT_EQ(info.height, 3u);
  EXPECT_EQ(info.bitDepth, 16u);
  EXPECT_EQ(info.colorType, 6u);
  EXPECT_EQ(info.interlace, 0u);
  EXPECT_FALSE(ReadPngInfoFile(Path(u"none.png").c_str(), &info));
  Put(u"junk.png", lwfix::Bytes("not a png at all"));
  EXPECT_FALSE(LoadPngToAlphaSurfaceFile(&a, Path(u"junk.png").c_str()));
}

}  // namespace
