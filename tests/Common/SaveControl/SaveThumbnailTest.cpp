#include "Common/SaveControl/SaveThumbnail.h"

#include <gtest/gtest.h>

#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Lib/app/File.h"
#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Lib/app/Mosaic.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/gfx/Image.h"

namespace {

namespace g = plat::gfx;

class SaveThumbnail : public imgtest::ImageLoadEnv {
 protected:
  void TearDown() override {
    ReleaseSaveThumbnails();
    ImageLoadEnv::TearDown();
  }
  // A fixed 1280x720 frame: red across, green down, a checker of blue.
  void MakeFrame(CSSurface* s) {
    ASSERT_EQ(CSurface::CreateSystemSurface(s, &TheGraphics(), 1280, 720, g::fmt::X8R8G8B8), hr::Ok);
    g::PixelBuffer& px = s->DeviceSurface()->WritePixels();
    for (u32 y = 0; y < 720; ++y)
      for (u32 x = 0; x < 1280; ++x) {
        const u32 v = (x * 255 / 1279) << 16 | (y * 255 / 719) << 8 | (((x / 80 + y / 80) % 2) ? 200u : 40u);
        std::memcpy(px.At(x, y), &v, 4);
      }
  }
  static g::Image Read(CSurface& s) { return g::ReadPixels(s.DeviceSurface()); }
};

TEST_F(SaveThumbnail, FixedFrameThumbnailsAsGoldens) {
  CSSurface frame, plain, circles, whole;
  MakeFrame(&frame);
  COxMosaicArea areas;
  ASSERT_EQ(areas.Create(20, 1280, 720), 0u);
  MosaicArea circle;
  circle.kind = mosaic::kEllipse;
  circle.values[0] = 640, circle.values[1] = 360, circle.values[2] = 80, circle.values[3] = 80;
  MosaicArea box;
  box.kind = mosaic::kRectangle;
  box.values[0] = 0, box.values[1] = 0, box.values[2] = 300, box.values[3] = 200;
  ASSERT_EQ(areas.AddArea(&circle), 0u);
  ASSERT_EQ(areas.AddArea(&box), 0u);
  ASSERT_EQ(CreateTumbDownscale(&plain, 160, 90, &frame, nullptr, 5, false), hr::Ok);
  ASSERT_EQ(CreateTumbDownscale(&circles, 160, 90, &frame, &areas, 5, false), hr::Ok);
  ASSERT_EQ(CreateTumbDownscale(&whole, 160, 90, &frame, nullptr, 5, true), hr::Ok);
  std::string report;
  const g::Image p = Read(plain), c = Read(circles), w = Read(whole);
  EXPECT_TRUE(g::MatchesGolden(p, "saves/thumbnail_plain.png", &report)) << report;
  EXPECT_TRUE(g::MatchesGolden(c, "saves/thumbnail_circle.png", &report)) << report;
  EXPECT_TRUE(g::MatchesGolden(w, "saves/thumbnail_whole.png", &report)) << report;
  // Outside the circle of radius 10 around (80, 45) the thumbnail is the plain
  // reduction (the rectangle area changes nothing); inside, 5x5 blocks.
  u32 changed = 0;
  for (u32 y = 0; y < 90; ++y)
    for (u32 x = 0; x < 160; ++x) {
      const i32 dx = static_cast<i32>(x) - 80, dy = static_cast<i32>(y) - 45;
      if (dx * dx + dy * dy > 11 * 11) {
        ASSERT_EQ(c.At(x, y), p.At(x, y)) << x << "," << y;
      }
      changed += c.At(x, y) != p.At(x, y);
    }
  EXPECT_GT(changed, 100u);
  for (u32 y = 0; y < 90; ++y)
    for (u32 x = 0; x < 160; ++x) ASSERT_EQ(w.At(x, y), w.At(x / 5 * 5, y / 5 * 5)) << x << "," << y;
  // The box filter by hand at one pixel: the mean of the 8x8 source block.
  u32 sum[3] = {};
  const g::Image f = Read(frame);
  for (u32 j = 0; j < 8; ++j)
    for (u32 i = 0; i < 8; ++i)
      for (u32 k = 0; k < 3; ++k) sum[k] += (f.At(8 * 33 + i, 8 * 21 + j) >> (16 - 8 * k)) & 0xFF;
  EXPECT_EQ(p.At(33, 21) & 0xFFFFFF, (sum[0] / 64) << 16 | (sum[1] / 64) << 8 | sum[2] / 64);
}

TEST_F(SaveThumbnail, OneColourAndNoCapture) {
  CSSurface frame, thumb;
  ASSERT_EQ(CSurface::CreateSystemSurface(&frame, &TheGraphics(), 1280, 720, g::fmt::X8R8G8B8), hr::Ok);
  ASSERT_EQ(frame.ColorFill(u8{0x12}, u8{0x80}, u8{0xEE}, u8{0xFF}), hr::Ok);
  ASSERT_EQ(CreateTumbDownscale(&thumb, 160, 90, &frame, nullptr, 5, false), hr::Ok);
  const g::Image t = Read(thumb);
  for (g::Argb px : t.pixels) ASSERT_EQ(px & 0xFFFFFF, 0x1280EEu);
  // Before any capture the current thumbnail is cleared to 0.
  ASSERT_EQ(MakeSaveThumbnails(nullptr, false), hr::Ok);
  const g::Image current = Read(*GetCurrentSaveThumbnail());
  EXPECT_EQ(current.width, 160u);
  for (g::Argb px : current.pixels) ASSERT_EQ(px & 0xFFFFFF, 0u);
  EXPECT_EQ(ThumbnailMosaic(&thumb, 0, 5), hr::InvalidArg);
  EXPECT_EQ(ThumbnailBoxFilter(&thumb, &frame, 0), hr::InvalidArg);
}

// A save's picture is read inside its own bytes: one stated as 0 bytes long
// is refused as empty and leaves the picture as it was, not read on into
// what follows it (here a whole picture of another colour), and one cut
// short fails the same way; the read goes on past the picture's bytes.
TEST_F(SaveThumbnail, ThePictureIsReadWithinItsOwnBytes) {
  CSSurface red, thumb;
  ASSERT_EQ(CSurface::CreateSystemSurface(&red, &TheGraphics(), 160, 90, g::fmt::X8R8G8B8), hr::Ok);
  ASSERT_EQ(red.ColorFill(u8{0xFF}, u8{0}, u8{0}, u8{0xFF}), hr::Ok);
  {
    CRWFile file;
    ASSERT_EQ(file.Open(Path(u"picture.bin").c_str(), true, true, true), hr::Ok);
    ASSERT_EQ(WriteSaveThumbnail(&file, &red, 160, 90), hr::Ok);
  }
  std::vector<u8> written;
  ASSERT_TRUE(lwfix::ReadFileBytes(plat::Utf16ToUtf8(Path(u"picture.bin")), &written));
  const std::vector<u8> png(written.begin() + 4, written.end());
  const struct {
    const char* name;
    u32 length;  // the length the block states
  } cases[] = {{"of length 0", 0}, {"cut short", static_cast<u32>(png.size() / 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> block = {static_cast<u8>(c.length), static_cast<u8>(c.length >> 8), static_cast<u8>(c.length >> 16),
                             static_cast<u8>(c.length >> 24)};
    block.insert(block.end(), png.begin(), png.begin() + c.length);
    block.insert(block.end(), png.begin(), png.end());  // what follows the block
    Put(u"save.bin", block);
    ASSERT_EQ(CSurface::CreateSystemSurface(&thumb, &TheGraphics(), 160, 90, g::fmt::X8R8G8B8), hr::Ok);
    ASSERT_EQ(thumb.ColorFill(u8{0x12}, u8{0x34}, u8{0x56}, u8{0xFF}), hr::Ok);
    CRWFile file;
    ASSERT_EQ(file.Open(Path(u"save.bin").c_str(), true, false, false), hr::Ok);
    EXPECT_EQ(ReadSaveThumbnail(&file, &thumb), hr::Ok);
    u64 at = 0;
    ASSERT_EQ(file.GetPosition64(&at), hr::Ok);
    EXPECT_EQ(at, 4u + c.length);
    for (g::Argb px : Read(thumb).pixels) ASSERT_EQ(px & 0xFFFFFF, 0x123456u);
  }
}

}  // namespace
