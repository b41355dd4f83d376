// A 400-character page of mixed Japanese and Latin text with ruby, laid out
// and drawn into a 1280x720 target by a text field, at the default glyph
// quality (twice the size, box-filtered down, with outline and shadow):
//  - cold: an empty atlas, so every glyph is rasterised, packed and uploaded;
//    beside FreeType alone rendering the same glyphs the same way (twice the
//    size, the same 2x2 box filter and gamma table, the same outline image);
//  - warm: every glyph in the atlas, the page only drawn; beside pixman
//    compositing the same glyph images (shadow, outline and glyph pieces in
//    their colours) OVER the same 1280x720 frame.
// Before the timing each pair compares: the glyph and outline images of
// every character with FreeType's, and the two drawn frames.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchStage.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "GlyphMasks.h"
#include "PeerPages.h"
#include "platform/font/Font.h"
#include "platform/font/FontLibrary.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Thread.h"

namespace {

namespace g = plat::gfx;

constexpr u16 kSize = 24;
constexpr u16 kRubySize = 12;

struct Page {
  g::Ref<g::System> system;
  CGraphics graphics;
  CTextFieldCharTextureBuffer atlas;
  CTextField field;
  std::u16string text = bench::PageText(400);
  bool ok = false;

  Page() {
    if (!bench::CreateScreenDevice(graphics, &system, 1280, 720)) return;
    if (RegisterFontTable(u"") < 0) return;
    const u32 sizes[] = {1024, 1024};
    if (atlas.Create(&graphics, 2, sizes) < 0 || field.Initialize(&graphics, nullptr, nullptr, 0) < 0) return;
    atlas.Attach(&field);
    field.SetSize(1240, 680);
    field.SetPosition(20, 20);
    field.SetLineSpacing(10);
    ok = true;
  }
  // Text and ruby: every 20th character gets a two-character reading.
  bool Fill() { return bench::SetPage(field, text, kSize, kRubySize); }
};

Page& ThePage() {
  static Page page;
  return page;
}

void BM_TextFieldColdPage(benchmark::State& state) {
  Page& p = ThePage();
  if (!p.ok) return state.SkipWithError("no device or fonts");
  for (auto _ : state) {
    p.graphics.BeginScene();
    const bool drawn = p.Fill() && p.field.Draw(255) >= 0;
    p.graphics.EndScene();
    if (!drawn) return state.SkipWithError("draw failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.text.size()));
}

void BM_TextFieldWarmPage(benchmark::State& state) {
  Page& p = ThePage();
  if (!p.ok || !p.Fill()) return state.SkipWithError("no page");
  p.graphics.BeginScene();
  for (auto _ : state) {
    if (p.field.Draw(255) < 0) return state.SkipWithError("draw failed");
  }
  p.graphics.EndScene();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.text.size()));
}

// ---- FreeType alone: the same glyphs at twice the size, box-filtered down,
// through the same gamma table, with the same outline image ----

struct Alpha {
  u32 w = 0, h = 0;
  std::vector<u8> a;
};

// The outline image of a w x h glyph: each texel's third spread over its
// 3 x 3 neighbourhood, saturating.
void OutlineOf(const u8* glyph, i32 pitch, u32 w, u32 h, Alpha* outline) {
  outline->w = w + 2;
  outline->h = h + 2;
  outline->a.assign(static_cast<size_t>(outline->w) * outline->h, 0);
  for (u32 y = 0; y < h; ++y)
    for (u32 j = 0; j < 3; ++j)
      for (u32 x = 0; x < w; ++x) {
        const u32 g3 = glyph[static_cast<i64>(y) * pitch + x] / 3u;
        if (!g3) continue;
        u8* o = &outline->a[(y + j) * outline->w + x];
        for (u32 i = 0; i < 3; ++i) o[i] = static_cast<u8>(std::min(255u, o[i] + g3));
      }
}

// FreeType's coverage at twice the size, in the 17 levels of quality 5,
// box-filtered down 2 x 2 (an odd last column from its top texel halved, an
// odd last row's texels halved, an odd corner quartered, as the text engine
// does), then through the gamma table.
void RenderLikeQuality5(FT_Face face, char16_t code, const u8* gamma, Alpha* glyph, Alpha* outline) {
  FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
  const FT_Bitmap& b = face->glyph->bitmap;
  auto level = [&](u32 x, u32 y) { return (16u * b.buffer[static_cast<i64>(y) * b.pitch + x] + 127) / 255; };
  glyph->w = (b.width + 1) / 2;
  glyph->h = (b.rows + 1) / 2;
  glyph->a.assign(static_cast<size_t>(glyph->w) * glyph->h, 0);
  for (u32 y = 0; y < glyph->h; ++y)
    for (u32 x = 0; x < glyph->w; ++x) {
      const u32 sx = 2 * x, sy = 2 * y;
      const bool fullX = sx + 1 < b.width, fullY = sy + 1 < b.rows;
      u32 v;
      if (fullX && fullY)
        v = (level(sx, sy) + level(sx + 1, sy) + level(sx, sy + 1) + level(sx + 1, sy + 1)) >> 2;
      else if (fullY)
        v = level(sx, sy) >> 1;
      else if (fullX)
        v = level(sx, sy) >> 1;
      else
        v = level(sx, sy) >> 2;
      glyph->a[y * glyph->w + x] = gamma[(v * 255u >> 4) & 0xFF];
    }
  OutlineOf(glyph->a.data(), static_cast<i32>(glyph->w), glyph->w, glyph->h, outline);
}

struct FtFaces {
  FT_Face base = nullptr, ruby = nullptr;
  bool ok = false;
  FtFaces() {
    std::unique_ptr<plat::font::Font> f;
    plat::font::FontSource src;
    if (plat::font::CreateFont({u"ＭＳ ゴシック", kSize}, &f) != hr::Ok || !plat::font::GetFontSource(f.get(), &src))
      return;
    FT_Library lib = plat::font::FontLibrary::Instance().Handle();
    if (FT_New_Face(lib, src.face.path.c_str(), src.face.faceIndex, &base) ||
        FT_New_Face(lib, src.face.path.c_str(), src.face.faceIndex, &ruby))
      return;
    // At the text's size, the outline doubled by a transform, as the font
    // layer renders the supersampled qualities.
    FT_Set_Char_Size(base, 0, kSize * 64, 72, 72);
    FT_Set_Char_Size(ruby, 0, kRubySize * 64, 72, 72);
    FT_Matrix twice{2 << 16, 0, 0, 2 << 16};
    FT_Set_Transform(base, &twice, nullptr);
    FT_Set_Transform(ruby, &twice, nullptr);
    ok = true;
  }
};

// The nonzero part of an alpha map: its box and its bytes.
struct Inked {
  u32 w = 0, h = 0;
  std::vector<u8> a;
};
Inked InkOf(const u8* top, i32 pitch, u32 w, u32 h) {
  u32 x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x)
      if (top[static_cast<i64>(y) * pitch + x]) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
      }
  Inked out;
  if (x1 <= x0) return out;
  out.w = x1 - x0, out.h = y1 - y0;
  for (u32 y = y0; y < y1; ++y)
    for (u32 x = x0; x < x1; ++x) out.a.push_back(top[static_cast<i64>(y) * pitch + x]);
  return out;
}
bool SameInk(const Inked& a, const Inked& b) {
  if (a.w != b.w || a.h != b.h) return false;
  for (size_t i = 0; i < a.a.size(); ++i)
    if (std::abs(static_cast<int>(a.a[i]) - static_cast<int>(b.a[i])) > 2) return false;
  return true;
}
// Whether the field's glyph images are the ones FreeType renders the same
// way and its outline images the ones the same outline step makes of them
// (their inked parts, within 2).
bool GlyphsAgree(Page& p, FtFaces& faces) {
  if (!p.Fill() || p.field.UpdateTextures(false) < 0) return false;
  const u8* gamma = GlyphGammaTable();
  Alpha glyph, outline, ourOutline;
  u32 bad = 0, checked = 0;
  auto check = [&](const CTextCharaImage& img, FT_Face face) {
    RenderLikeQuality5(face, static_cast<char16_t>(img.Code()), gamma, &glyph, &outline);
    const CAlphaSurface &g = img.Glyph(), &o = img.OutlineImage();
    ++checked;
    bool same = SameInk(InkOf(g.GetTopRow(), g.Pitch(), g.Width(), g.Height()),
                        InkOf(glyph.a.data(), static_cast<i32>(glyph.w), glyph.w, glyph.h));
    if (same && o.GetTopRow()) {
      OutlineOf(g.GetTopRow(), g.Pitch(), g.Width(), g.Height(), &ourOutline);
      same = SameInk(InkOf(o.GetTopRow(), o.Pitch(), o.Width(), o.Height()),
                     InkOf(ourOutline.a.data(), static_cast<i32>(ourOutline.w), ourOutline.w, ourOutline.h));
    }
    if (!same && bad++ == 0) std::fprintf(stderr, "glyph images: U+%04X differs from FreeType's\n", img.Code());
  };
  for (u32 i = 0; i < p.field.CharCount(); ++i) check(*p.field.CharAt(i), faces.base);
  for (u32 i = 0; i < p.field.RubyCount(); ++i) check(*p.field.RubyAt(i), faces.ruby);
  if (bad) std::fprintf(stderr, "glyph images: %u of %u differ\n", bad, checked);
  return bad == 0 && checked > 0;
}

void BM_FreeTypeColdPage(benchmark::State& state) {
  static FtFaces faces;
  if (!faces.ok) return state.SkipWithError("no face");
  static bool agreed = false;
  if (!agreed && !(agreed = GlyphsAgree(ThePage(), faces))) return state.SkipWithError("the glyph images differ");
  const std::u16string text = bench::PageText(400);
  const u8* gamma = GlyphGammaTable();
  Alpha glyph, outline;
  for (auto _ : state) {
    for (char16_t c : text) {
      RenderLikeQuality5(faces.base, c, gamma, &glyph, &outline);
      benchmark::DoNotOptimize(outline.a.data());
    }
    for (size_t col = 0; col + 2 < text.size(); col += 20)
      for (char16_t c : std::u16string(u"るび")) {
        RenderLikeQuality5(faces.ruby, c, gamma, &glyph, &outline);
        benchmark::DoNotOptimize(outline.a.data());
      }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// ---- pixman: the same glyph images composited OVER the frame ----

constexpr u32 kBackground = 0xFF203040u;

// One page of each over the same opaque frame.
bool PagesAgree(Page& p, const GlyphMasks& pieces) {
  PeerPixels<u32> frame(1280 * 720, kBackground);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 720, frame.data(), 1280 * 4);
  pieces.Composite(dst);
  pixman_image_unref(dst);
  p.graphics.GetDevice()->Clear(0, nullptr, g::clearflag::Target, kBackground, 1.0f, 0);
  p.graphics.BeginScene();
  const bool drawn = p.field.Draw(255) >= 0;
  p.graphics.EndScene();
  const std::vector<u32> ours = bench::TargetPixels(p.graphics.GetDevice());
  return drawn && ours.size() == frame.size() &&
         bench::SameFrame("text page", ours.data(), 1280, frame.data(), 1280, 1280, 720);
}

void BM_PixmanWarmPage(benchmark::State& state) {
  Page& p = ThePage();
  if (!p.ok || !p.Fill() || p.field.UpdateTextures(false) < 0) return state.SkipWithError("no page");
  const GlyphMasks pieces(p.field);
  static bool agreed = false;
  if (!agreed && !(agreed = PagesAgree(p, pieces))) return state.SkipWithError("the two pages differ");
  // The page's frame is opaque: pixman gets it without alpha.
  PeerPixels<u32> frame(1280 * 720, kBackground);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 720, frame.data(), 1280 * 4);
  for (auto _ : state) {
    pieces.Composite(dst);
    benchmark::DoNotOptimize(frame.data());
  }
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.text.size()));
}

BENCHMARK(BM_TextFieldColdPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeColdPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextFieldWarmPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanWarmPage)->Unit(benchmark::kMicrosecond);

}  // namespace
