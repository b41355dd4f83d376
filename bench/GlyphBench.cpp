// Glyph buffers of the font layer against FreeType's own rendering of the
// same glyphs: same face file, same size, no hinting, no embedded bitmaps,
// 8-bit coverage out. Ours adds the exact box, the quantisation to 65 levels
// and the 4-byte row padding the text engine reads.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <vector>

#include "platform/font/Font.h"
#include "platform/font/FontLibrary.h"

namespace {

using namespace plat::font;

const char16_t kText[] = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。";

void BM_FontLayerGray8(benchmark::State& state) {
  std::unique_ptr<Font> f;
  if (CreateFont(FontDesc{u"ＭＳ ゴシック", static_cast<i32>(state.range(0))}, &f) != hr::Ok) {
    state.SkipWithError("no font");
    return;
  }
  std::vector<u8> buf(256 * 256);
  GlyphMetrics gm;
  for (auto _ : state)
    for (char16_t c : kText)
      if (c) benchmark::DoNotOptimize(f->GetGlyphOutline(c, ggo::kGray8, Mat2{}, &gm, buf.data(), static_cast<u32>(buf.size())));
  state.SetItemsProcessed(state.iterations() * (std::size(kText) - 1));
}

void BM_FreeTypeRender(benchmark::State& state) {
  std::unique_ptr<Font> f;
  FontSource src;
  if (CreateFont(FontDesc{u"ＭＳ ゴシック", 24}, &f) != hr::Ok || !GetFontSource(f.get(), &src)) {
    state.SkipWithError("no font");
    return;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(FontLibrary::Instance().Handle(), src.face.path.c_str(), src.face.faceIndex, &face) != 0) {
    state.SkipWithError("no face");
    return;
  }
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(state.range(0)) * 64, 72, 72);
  for (auto _ : state)
    for (char16_t c : kText)
      if (c) {
        FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
      }
  state.SetItemsProcessed(state.iterations() * (std::size(kText) - 1));
  FT_Done_Face(face);
}

BENCHMARK(BM_FontLayerGray8)->Arg(24)->Arg(48);
BENCHMARK(BM_FreeTypeRender)->Arg(24)->Arg(48);

}  // namespace
