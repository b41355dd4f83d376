// A 400-character page of mixed Japanese and Latin text with ruby, laid out
// and drawn into a 1280x720 target by a text field, at the default glyph
// quality (twice the size, box-filtered down, with outline and shadow):
//  - cold: an empty atlas, so every glyph is rasterised, packed and uploaded;
//    beside FreeType alone rendering the same glyphs the same way (twice the
//    size, the same 2x2 box filter and gamma table, the same outline image);
//  - warm: every glyph in the atlas, the page only drawn; beside pixman
//    compositing the same glyph images (shadow, outline and glyph pieces in
//    their colours) OVER the same 1280x720 frame.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <pixman.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BenchStage.h"
#include "Common/DirectGraphics/Graphics.h"
#include "GlyphMasks.h"
#include "PeerPages.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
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

void RenderLikeQuality5(FT_Face face, char16_t code, const u8* gamma, Alpha* glyph, Alpha* outline) {
  FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
  const FT_Bitmap& b = face->glyph->bitmap;
  glyph->w = (b.width + 1) / 2;
  glyph->h = (b.rows + 1) / 2;
  glyph->a.assign(static_cast<size_t>(glyph->w) * glyph->h, 0);
  for (u32 y = 0; y < glyph->h; ++y)
    for (u32 x = 0; x < glyph->w; ++x) {
      u32 sum = 0;
      for (u32 dy = 0; dy < 2; ++dy)
        for (u32 dx = 0; dx < 2; ++dx) {
          const u32 sx = 2 * x + dx, sy = 2 * y + dy;
          if (sx < b.width && sy < b.rows) sum += b.buffer[sy * b.pitch + sx];
        }
      glyph->a[y * glyph->w + x] = gamma[(sum >> 2) & 0xFF];
    }
  outline->w = glyph->w + 2;
  outline->h = glyph->h + 2;
  outline->a.assign(static_cast<size_t>(outline->w) * outline->h, 0);
  for (u32 y = 0; y < glyph->h; ++y)
    for (u32 j = 0; j < 3; ++j)
      for (u32 x = 0; x < glyph->w; ++x) {
        const u32 g3 = glyph->a[y * glyph->w + x] / 3u;
        if (!g3) continue;
        u8* o = &outline->a[(y + j) * outline->w + x];
        for (u32 i = 0; i < 3; ++i) o[i] = static_cast<u8>(std::min(255u, o[i] + g3));
      }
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
    if (FT_New_Face(lib, src.face.path.c_str(), src.face.faceIndex, &base) || FT_New_Face(lib, src.face.path.c_str(), src.face.faceIndex, &ruby))
      return;
    FT_Set_Char_Size(base, 0, 2 * kSize * 64, 72, 72);
    FT_Set_Char_Size(ruby, 0, 2 * kRubySize * 64, 72, 72);
    ok = true;
  }
};

void BM_FreeTypeColdPage(benchmark::State& state) {
  static FtFaces faces;
  if (!faces.ok) return state.SkipWithError("no face");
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

void BM_PixmanWarmPage(benchmark::State& state) {
  Page& p = ThePage();
  if (!p.ok || !p.Fill() || p.field.UpdateTextures(false) < 0) return state.SkipWithError("no page");
  PeerPixels<u32> frame(1280 * 720, 0xFF203040u);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1280, 720, frame.data(), 1280 * 4);
  const GlyphMasks pieces(p.field);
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
