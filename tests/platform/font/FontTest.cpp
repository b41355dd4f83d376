// Fonts of the stand-in faces: names, metrics, advances, empty glyphs, bold,
// vertical form, substitution and private fonts.
#include "platform/font/Font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/font/FontLibrary.h"
#include "platform/font/PrivateFontSet.h"
#include "platform/posix/File.h"
#include "lwfixture/lib/TempDir.h"

namespace {

using namespace plat::font;

std::unique_ptr<Font> Make(std::u16string face, i32 height, i32 weight = kWeightDontCare, u8 pitch = kPitchDefault) {
  FontDesc d;
  d.faceName = std::move(face);
  d.height = height;
  d.weight = weight;
  d.pitchAndFamily = pitch;
  std::unique_ptr<Font> f;
  EXPECT_EQ(CreateFont(d, &f), hr::Ok);
  return f;
}

i32 Advance(Font& f, u32 code) {
  AbcWidths abc;
  EXPECT_EQ(f.GetCharAbcWidths(code, &abc), hr::Ok);
  return abc.a + static_cast<i32>(abc.b) + abc.c;
}

// The four standard faces at a cell of 24 pixels: the stand-ins read back
// under their own names (so callers see the substitution), the em is the
// cell, and full-width characters are one em wide.
TEST(Font, StandInFacesMetricsTable) {
  struct Row {
    std::u16string request;
    std::u16string readBack;
    u8 pitch;
    i32 halfWidthA;  // advance of 'A'; 0: proportional, only checked to be narrower than the em
    i32 kana;        // advance of 'あ'
  };
  const Row rows[] = {
      {u"ＭＳ ゴシック", u"IPAゴシック", kPitchFixed, 12, 24},
      {u"ＭＳ Ｐゴシック", u"IPA Pゴシック", kPitchVariable, 0, 22},
      {u"ＭＳ 明朝", u"IPA明朝", kPitchFixed, 12, 24},
      {u"ＭＳ Ｐ明朝", u"IPA P明朝", kPitchVariable, 0, 22},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.request));
    auto f = Make(r.request, 24, kWeightDontCare, r.pitch);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FaceName(), r.readBack);
    FontSource src;
    ASSERT_TRUE(GetFontSource(f.get(), &src));
    EXPECT_EQ(src.face.origin, FaceOrigin::StandIn);
    EXPECT_EQ(src.ppem26, 24 * 64);
    const TextMetrics m = f->Metrics();
    EXPECT_EQ(m.height, 24);
    EXPECT_EQ(m.ascent, 21);
    EXPECT_EQ(m.descent, 3);
    EXPECT_EQ(m.internalLeading, 0);
    EXPECT_EQ(Advance(*f, u'あ'), r.kana);
    EXPECT_EQ(Advance(*f, u'漢'), 24);
    EXPECT_EQ(Advance(*f, u'　'), 24);
    if (r.halfWidthA) {
      EXPECT_EQ(Advance(*f, u'A'), r.halfWidthA);
      EXPECT_EQ(Advance(*f, u'ｱ'), 12);
    } else {
      EXPECT_GT(Advance(*f, u'A'), 0);
      EXPECT_LT(Advance(*f, u'A'), 24);
    }
    // The glyph box of 'あ' lies within the cell: above the descent, inside the advance.
    GlyphMetrics gm;
    const u32 n = f->GetGlyphOutline(u'あ', ggo::kGray8, Mat2{}, &gm, nullptr, 0);
    EXPECT_EQ(n, GlyphRowBytes(ggo::kGray8, gm.blackBoxX) * gm.blackBoxY);
    EXPECT_GT(gm.blackBoxX, 16u);
    EXPECT_LE(gm.origin.y, 21);
    EXPECT_GE(gm.origin.y - static_cast<i32>(gm.blackBoxY), -3);
    EXPECT_EQ(gm.cellIncX, r.kana);
    EXPECT_EQ(gm.cellIncY, 0);
  }
}

TEST(Font, CellHeightScalesTheMetrics) {
  struct Row {
    i32 height, ascent, descent, fullWidth, halfWidth;
  };
  for (const Row& r : {Row{16, 14, 2, 16, 8}, Row{20, 18, 2, 20, 10}, Row{32, 28, 4, 32, 16}, Row{48, 42, 6, 48, 24}}) {
    auto f = Make(u"ＭＳ ゴシック", r.height, kWeightDontCare, kPitchFixed);
    SCOPED_TRACE(r.height);
    EXPECT_EQ(f->Metrics().height, r.height);
    EXPECT_EQ(f->Metrics().ascent, r.ascent);
    EXPECT_EQ(f->Metrics().descent, r.descent);
    EXPECT_EQ(Advance(*f, u'あ'), r.fullWidth);
    EXPECT_EQ(Advance(*f, u'1'), r.halfWidth);
  }
  // 0 takes the default height; a negative height is the em.
  EXPECT_EQ(Make(u"ＭＳ ゴシック", 0)->Metrics().height, 16);
  EXPECT_EQ(Make(u"ＭＳ ゴシック", -24)->Metrics().ascent, 21);
}

// Codes without a glyph: an empty box with the missing symbol's advance, and
// no bytes to draw.
TEST(Font, CodesWithoutGlyphAreEmpty) {
  auto f = Make(u"ＭＳ ゴシック", 24);
  for (u32 code : {0x0001u, 0x001Fu, 0xD800u, 0xDFFFu, 0xE000u, 0x10FFFDu}) {
    SCOPED_TRACE(code);
    GlyphMetrics gm;
    u8 buf[16];
    EXPECT_EQ(f->GetGlyphOutline(code, ggo::kGray8, Mat2{}, &gm, nullptr, 0), 0u);
    EXPECT_EQ(f->GetGlyphOutline(code, ggo::kGray4, Mat2{}, &gm, buf, sizeof buf), 0u);
    EXPECT_EQ(gm.blackBoxX, 0u);
    EXPECT_EQ(gm.blackBoxY, 0u);
    EXPECT_EQ(gm.cellIncX, 24);
    AbcWidths abc;
    ASSERT_EQ(f->GetCharAbcWidths(code, &abc), hr::Ok);
    EXPECT_EQ(abc, (AbcWidths{0, 0, 24}));
  }
  // A space has a glyph but no contours.
  GlyphMetrics gm;
  EXPECT_EQ(f->GetGlyphOutline(u' ', ggo::kGray8, Mat2{}, &gm, nullptr, 0), 0u);
  EXPECT_EQ(gm.cellIncX, 12);
}

TEST(Font, AbcWidthsMatchTheUntransformedGlyph) {
  auto f = Make(u"ＭＳ 明朝", 24);
  for (u32 code : {u'あ', u'A', u'。', u'i'}) {
    GlyphMetrics gm;
    f->GetGlyphOutline(code, ggo::kMetrics, Mat2{}, &gm, nullptr, 0);
    AbcWidths abc;
    ASSERT_EQ(f->GetCharAbcWidths(code, &abc), hr::Ok);
    EXPECT_EQ(abc.a, gm.origin.x);
    EXPECT_EQ(abc.b, gm.blackBoxX);
    EXPECT_EQ(abc.a + static_cast<i32>(abc.b) + abc.c, gm.cellIncX);
  }
  // The matrix does not change the ABC widths.
  GlyphMetrics big;
  f->GetGlyphOutline(u'A', ggo::kMetrics, Mat2::Scale(2), &big, nullptr, 0);
  EXPECT_EQ(big.cellIncX, 24);
  EXPECT_EQ(Advance(*f, u'A'), 12);
}

TEST(Font, HeavyWeightsAreEmboldenedByOnePixel) {
  auto regular = Make(u"ＭＳ ゴシック", 24, kWeightNormal);
  auto semi = Make(u"ＭＳ ゴシック", 24, kWeightSemiBold);
  EXPECT_FALSE(regular->IsSyntheticBold());
  EXPECT_TRUE(semi->IsSyntheticBold());
  EXPECT_EQ(Advance(*semi, u'あ'), 25);
  EXPECT_EQ(Advance(*semi, u'A'), 13);
  GlyphMetrics r, b;
  regular->GetGlyphOutline(u'漢', ggo::kGray8, Mat2{}, &r, nullptr, 0);
  semi->GetGlyphOutline(u'漢', ggo::kGray8, Mat2{}, &b, nullptr, 0);
  EXPECT_GE(b.blackBoxX, r.blackBoxX);
  EXPECT_LE(b.blackBoxX, r.blackBoxX + 3) << "sharp corners reach a little further";
  EXPECT_EQ(b.blackBoxY, r.blackBoxY) << "only widened";
  // More ink.
  auto ink = [](Font& f, u32 code) {
    GlyphMetrics gm;
    const u32 n = f.GetGlyphOutline(code, ggo::kGray8, Mat2{}, &gm, nullptr, 0);
    std::vector<u8> buf(n);
    f.GetGlyphOutline(code, ggo::kGray8, Mat2{}, &gm, buf.data(), n);
    u32 sum = 0;
    for (u8 v : buf) sum += v;
    return sum;
  };
  EXPECT_GT(ink(*semi, u'漢'), ink(*regular, u'漢') * 11 / 10);
}

TEST(Font, VerticalFormAndQuarterTurn) {
  auto v = Make(u"@ＭＳ ゴシック", 24);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->IsVertical());
  EXPECT_EQ(v->FaceName(), u"IPAゴシック");
  GlyphMetrics up, turned;
  v->GetGlyphOutline(u'漢', ggo::kGray8, Mat2{}, &up, nullptr, 0);
  v->GetGlyphOutline(u'漢', ggo::kGray8, Mat2::Vertical(1), &turned, nullptr, 0);
  EXPECT_EQ(up.cellIncX, 24);
  EXPECT_EQ(turned.cellIncX, 0);
  EXPECT_EQ(turned.cellIncY, -24);
  EXPECT_EQ(turned.blackBoxX, up.blackBoxY);
  EXPECT_EQ(turned.blackBoxY, up.blackBoxX);
  // Twice the scale: twice the box (within the rounding) and twice the increment.
  GlyphMetrics twice;
  v->GetGlyphOutline(u'漢', ggo::kGray8, Mat2::Scale(2), &twice, nullptr, 0);
  EXPECT_EQ(twice.cellIncX, 48);
  EXPECT_NEAR(static_cast<double>(twice.blackBoxX), 2.0 * up.blackBoxX, 2.0);
}

TEST(Font, OtherNamesAreFoundOrSubstituted) {
  // An installed family by its own name is not a substitute, Japanese name or English.
  auto en = Make(u"IPAGothic", 24);
  FontSource src;
  ASSERT_TRUE(GetFontSource(en.get(), &src));
  EXPECT_EQ(src.face.origin, FaceOrigin::System);
  EXPECT_EQ(en->FaceName(), u"IPAゴシック");
  // Installed faces take the cell as ascent + descent of the face's Windows
  // metrics: 24 * 2048 / (1802 + 401) pixels to the em.
  EXPECT_EQ(src.ppem26, 1428);
  EXPECT_EQ(en->Metrics().height, 24);
  EXPECT_EQ(en->Metrics().ascent, 20);
  EXPECT_EQ(en->Metrics().internalLeading, 2);
  // A name nobody has reads back as another name.
  auto missing = Make(u"No Such Face 1234", 24);
  ASSERT_TRUE(GetFontSource(missing.get(), &src));
  EXPECT_EQ(src.face.origin, FaceOrigin::Substitute);
  EXPECT_NE(missing->FaceName(), u"No Such Face 1234");
  EXPECT_FALSE(missing->FaceName().empty());

  std::unique_ptr<Font> none;
  EXPECT_EQ(CreateFont(FontDesc{u"", 24}, &none), hr::InvalidArg);
  EXPECT_EQ(CreateFont(FontDesc{u"@", 24}, &none), hr::InvalidArg);
  EXPECT_FALSE(none);
}

std::string InstalledFile(const char16_t* face) {
  auto f = Make(face, 24);
  FontSource src;
  EXPECT_TRUE(GetFontSource(f.get(), &src));
  return src.face.path;
}

TEST(Font, PrivateFontsAreFoundByEveryFamilyName) {
  PrivateFontSet& set = PrivateFontSet::Instance();
  lwfix::TempDir tmp;
  const std::filesystem::path dir = plat::NativePath(tmp.Path());
  const std::u16string copy = plat::Utf8ToUtf16((dir / "private.ttf").string());
  const std::u16string junk = plat::Utf8ToUtf16((dir / "junk.ttf").string());
  std::filesystem::copy_file(InstalledFile(u"ＭＳ Ｐ明朝"), dir / "private.ttf");
  std::ofstream(dir / "junk.ttf") << "not a font";

  EXPECT_EQ(set.Add(junk), 0u);
  EXPECT_EQ(set.Add(plat::Utf8ToUtf16((dir / "missing.ttf").string())), 0u);
  EXPECT_EQ(plat::GetLastError(), win32err::FileNotFound);
  ASSERT_EQ(set.Add(copy), 1u);
  for (const char16_t* name : {u"IPA P明朝", u"IPAPMincho"}) {
    ResolvedFace face;
    ASSERT_EQ(ResolveFace(name, kCharsetShiftJis, kPitchDefault, &face), hr::Ok);
    EXPECT_EQ(face.origin, FaceOrigin::Private);
    EXPECT_EQ(face.path, (dir / "private.ttf").string());
    EXPECT_EQ(face.faceName, u"IPA P明朝");
  }
  // A font made from it outlives the removal.
  auto f = Make(u"IPA P明朝", 24);
  EXPECT_TRUE(set.Remove(copy));
  EXPECT_FALSE(set.Remove(copy));
  EXPECT_EQ(Advance(*f, u'漢'), 22) << "the em of an external face is smaller than its cell";
  ResolvedFace face;
  ASSERT_EQ(ResolveFace(u"IPA P明朝", kCharsetShiftJis, kPitchDefault, &face), hr::Ok);
  EXPECT_EQ(face.origin, FaceOrigin::System);
}

TEST(Font, LibraryStaysOpenWhileFontsLive) {
  auto f = Make(u"ＭＳ ゴシック", 24);
  EXPECT_FALSE(FontLibrary::Instance().Shutdown());
  EXPECT_TRUE(FontLibrary::Instance().IsReady());
  f.reset();
  EXPECT_TRUE(FontLibrary::Instance().Shutdown());
  EXPECT_FALSE(FontLibrary::Instance().IsReady());
  EXPECT_EQ(FontLibrary::Instance().Version().major, 2);  // opens it again on use
  // fontconfig, ended with the library, starts again for the next face.
  ResolvedFace face;
  ASSERT_EQ(ResolveFace(u"ＭＳ ゴシック", kCharsetShiftJis, kPitchDefault, &face), hr::Ok);
  EXPECT_EQ(face.origin, FaceOrigin::StandIn);
  EXPECT_TRUE(Make(u"ＭＳ ゴシック", 24));
  EXPECT_TRUE(FontLibrary::Instance().Shutdown());
}

}  // namespace
