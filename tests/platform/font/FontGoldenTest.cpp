// Glyph goldens of the stand-in faces. They hold only for the FreeType
// version and font files they were made with, which the manifest beside them
// records: a change of either fails with a message saying so, not with pixel
// noise. UPDATE_GOLDENS=1 makes images and manifest anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "lwfixture/lib/FontGoldenManifest.h"
#include "platform/base/Text.h"
#include "platform/font/Font.h"
#include "platform/font/FontLibrary.h"
#include "platform/gfx/Image.h"

namespace {

using namespace plat::font;
using plat::gfx::Image;

struct RowParams {
  u32 format;
  i32 weight;
  Mat2 matrix;
  Point pen;  // within the 56 x 56 cell
};

constexpr i32 kCell = 56;

void DrawGlyph(Image& img, i32 cellX, i32 cellY, Font& f, u32 code, const RowParams& r) {
  GlyphMetrics gm;
  const u32 n = f.GetGlyphOutline(code, r.format, r.matrix, &gm, nullptr, 0);
  ASSERT_NE(n, kGlyphError);
  std::vector<u8> buf(n);
  if (n) {
    ASSERT_EQ(f.GetGlyphOutline(code, r.format, r.matrix, &gm, buf.data(), n), n);
  }
  const u32 pitch = GlyphRowBytes(r.format, gm.blackBoxX);
  const u32 top = GlyphMaxLevel(r.format);
  for (u32 y = 0; y < gm.blackBoxY; ++y)
    for (u32 x = 0; x < gm.blackBoxX; ++x) {
      const u32 v = r.format == ggo::kBitmap ? (buf[y * pitch + x / 8] >> (7 - x % 8)) & 1 : buf[y * pitch + x];
      const i32 px = cellX + r.pen.x + gm.origin.x + static_cast<i32>(x);
      const i32 py = cellY + r.pen.y - gm.origin.y + static_cast<i32>(y);
      ASSERT_TRUE(px >= cellX && px < cellX + kCell && py >= cellY && py < cellY + kCell) << "glyph leaves its cell";
      const u32 g = v * 255 / top;
      img.pixels[static_cast<size_t>(py) * img.width + px] = 0xFF000000u | g << 16 | g << 8 | g;
    }
  // The pen step as a mark on the cell's bottom edge.
  const i32 mx = cellX + r.pen.x + gm.cellIncX, my = cellY + kCell - 1;
  if (mx >= cellX && mx < cellX + kCell) img.pixels[static_cast<size_t>(my) * img.width + mx] = 0xFFFF0000u;
}

void DrawFace(const char16_t* face) {
  const RowParams rows[] = {
      {ggo::kBitmap, kWeightNormal, Mat2{}, {4, 36}},
      {ggo::kGray2, kWeightNormal, Mat2{}, {4, 36}},
      {ggo::kGray4, kWeightNormal, Mat2{}, {4, 36}},
      {ggo::kGray8, kWeightNormal, Mat2{}, {4, 36}},
      {ggo::kGray8, kWeightBold, Mat2{}, {4, 36}},
      {ggo::kGray8, kWeightNormal, Mat2::Vertical(1), {24, 8}},
      {ggo::kGray8, kWeightNormal, Mat2::Scale(2), {4, 46}},
  };
  const char16_t glyphs[] = {u'あ', u'漢', u'A', u'。', u'g'};
  Image img{kCell * 5, kCell * 7, std::vector<plat::gfx::Argb>(kCell * 5 * kCell * 7, 0xFF000000u)};
  for (size_t r = 0; r < std::size(rows); ++r) {
    FontDesc d{face, 24, rows[r].weight};
    std::unique_ptr<Font> f;
    ASSERT_EQ(CreateFont(d, &f), hr::Ok);
    for (size_t g = 0; g < std::size(glyphs); ++g)
      DrawGlyph(img, static_cast<i32>(g) * kCell, static_cast<i32>(r) * kCell, *f, glyphs[g], rows[r]);
  }
  const StandInFace* s = FindStandIn(face);
  ASSERT_TRUE(s);
  std::string report;
  EXPECT_TRUE(plat::gfx::MatchesGolden(img, "font/" + std::string(s->family) + "_24.png", &report)) << report;
}

// One image per stand-in face: rows of formats (1-bit, 2, 4 and 6-bit gray),
// bold, the vertical quarter turn and the doubled size; columns of glyphs.
// One test for all faces, since hashing the font files is the slow part.
TEST(FontGolden, GlyphsOfTheStandInFaces) {
  const std::string why = lwfix::FontGoldenMismatch("font/manifest.txt");
  ASSERT_TRUE(why.empty()) << why;
  for (const char16_t* face : {u"ＭＳ ゴシック", u"ＭＳ Ｐゴシック", u"ＭＳ 明朝", u"ＭＳ Ｐ明朝"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(face));
    DrawFace(face);
  }
}

}  // namespace
