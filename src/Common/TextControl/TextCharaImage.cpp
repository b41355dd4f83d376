/*
 * Rasterises characters through the font layer into 8-bit alpha and derives their effects from
 * that alpha. FetchGlyph gets the levels; RenderGlyph converts them into a caller's buffer, while
 * CTextCharaImage converts them into its own surface and adds the outline and ring. Build needs
 * the font, but ApplyStyle reworks the effects from the kept glyph surface alone. Both set
 * position and margins through PlaceGlyph, and the getters read them. Fetches share one scratch
 * buffer, so a glyph has to be converted before the next is fetched.
 */
#include "Common/TextControl/TextCharaImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Lib/app/Trace.h"
#include "PixelOps/RectOps.h"
#include "platform/base/LastError.h"

namespace ggo = plat::font::ggo;
using plat::font::Mat2;

namespace {

// Filling the table in a constructor lets the static in GlyphGammaTable build itself once, on
// first use.
struct GammaTable {
  u8 t[256];
  GammaTable() { InitGlyphGammaTable(t); }
};

// Format, scale and the shift of `(v * 255) >> shift` of a quality.
struct QualityForm {
  u32 format;
  i32 scale;
  u32 shift;
};
// A quality above kMaxQuality is treated as kMaxQuality, which keeps the index inside the table.
// The shift matches the top level of each format: level 16 of the 17-level one gives (16 * 255) >>
// 4 = 255.
QualityForm FormOf(u32 quality) {
  quality = std::min(quality, charstyle::kMaxQuality);
  static constexpr QualityForm kForms[] = {{ggo::kBitmap, 1, 0}, {ggo::kGray2, 1, 2}, {ggo::kGray4, 1, 4},
                                           {ggo::kGray8, 1, 6},  {ggo::kGray2, 2, 2}, {ggo::kGray4, 2, 4},
                                           {ggo::kGray8, 2, 6}};
  return kForms[quality];
}

Mat2 MatrixOf(u32 styleFlags, i32 scale) {
  return (styleFlags & charstyle::Vertical) ? Mat2::Vertical(scale) : Mat2::Scale(scale);
}

u8 ToAlpha(const QualityForm& f, const u8* row, u32 x) {
  // One-bit rows pack eight pixels to a byte, leftmost in the top bit: x = 10 reads bit 5 of byte
  // 1. The result is 0 or 255, so gamma has nothing to change.
  if (f.format == ggo::kBitmap) return ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
  // Level 8 of 16 becomes (8 * 255) >> 4 = 127, which the gamma table raises to 197.
  return GlyphGammaTable()[((row[x] * 255u) >> f.shift) & 0xFF];
}

}  // namespace

HRESULT InitCharStyle(CharStyle* style, u32 reserved) {
  if (!style || reserved != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  *style = CharStyle{};
  return hr::Ok;
}

void InitGlyphGammaTable(u8* table) {
  table[0] = 0;
  table[255] = 255;
  for (int i = 1; i < 255; ++i) {
    const float x = std::pow(static_cast<float>(i) / 255.0f, 0.5f) * 255.0f * 1.1f;
    // The factor 1.1 takes the product past 255 from i = 211 on; without the clamp the cast to u8
    // would wrap bright levels to dark ones. In the lower range i = 64 gives 140.
    table[i] = x > 255.0f ? 255 : static_cast<u8>(static_cast<int>(x));
  }
}

const u8* GlyphGammaTable() {
  static const GammaTable table;
  return table.t;
}

bool IsEudcRoutedChar(u32) { return false; }

bool GlyphImageTestAlwaysTrue() { return true; }

void GlyphImageBounds(Rect* out, const Rect& a, const Rect& b) {
  if (!out) return;
  RectUnion(out, &a, &b);
}

// Working in place is possible because each output byte lies at or before the bytes it is made
// from, and rows are handled from the top. Rows keep their old pitch. A 5 x 3 buffer yields 3 x 2
// levels, the extra column and row coming from the odd edges.
void DownsampleAlpha2x(u8* p, u32 w, u32 h, u32 pitch) {
  const u32 hw = w / 2, hh = h / 2;
  for (u32 y = 0; y < hh; ++y) {
    const u8* r0 = p + static_cast<size_t>(2 * y) * pitch;
    const u8* r1 = r0 + pitch;
    u8* out = p + static_cast<size_t>(y) * pitch;
    for (u32 x = 0; x < hw; ++x) out[x] = static_cast<u8>((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]) >> 2);
    if (w & 1) out[hw] = static_cast<u8>(r0[w - 1] >> 1);
  }
  if (h & 1) {
    const u8* last = p + static_cast<size_t>(h - 1) * pitch;
    u8* out = p + static_cast<size_t>(hh) * pitch;
    for (u32 x = 0; x < hw; ++x) out[x] = static_cast<u8>(last[2 * x] >> 1);
    if (w & 1) out[hw] = static_cast<u8>(last[w - 1] >> 2);
  }
}

namespace {

// One glyph as the font gave it: the metrics as reported (halved for the
// supersampled qualities) and its levels, already box-filtered down.
struct FetchedGlyph {
  QualityForm form{};
  GlyphMetrics gm;
  u32 size = 0;  // bytes the font answered; 0 for an empty glyph
  // Points into the scratch buffer or into `own`; null after a fetch that only measured.
  const u8* levels = nullptr;
  u32 pitch = 0;
  std::unique_ptr<u8[]> own;  // for glyphs larger than the scratch buffer
};

// Glyphs of the usual sizes arrive in one request into this buffer; only a
// larger one asks for its size first. Text work is main-thread only.
constexpr u32 kScratchBytes = 64 * 1024;
// Allocated on the first call and then kept for the life of the program.
u8* Scratch() {
  static std::unique_ptr<u8[]> buffer(new u8[kScratchBytes]);
  return buffer.get();
}

// Measuring passes a null buffer and size 0, so the font answers only metrics and a byte count.
// Otherwise the levels are fetched and, for the doubled qualities, filtered down before returning,
// so callers see final sizes in both cases.
bool FetchGlyph(plat::font::Font* font, u32 code, u32 quality, u32 styleFlags, bool wantLevels, FetchedGlyph* g) {
  g->form = FormOf(quality);
  const Mat2 m = MatrixOf(styleFlags, g->form.scale);
  u8* buffer = wantLevels ? Scratch() : nullptr;
  u32 n = font->GetGlyphOutline(code, g->form.format, m, &g->gm, buffer, wantLevels ? kScratchBytes : 0);
  // The error may only mean that the glyph exceeds the scratch buffer. The size is asked for, and
  // the outline fetched again into a buffer of that size; an error that remains after this is a
  // real one.
  if (n == plat::font::kGlyphError && wantLevels) {
    n = font->GetGlyphOutline(code, g->form.format, m, &g->gm, nullptr, 0);
    if (n != plat::font::kGlyphError && n > 0) {
      g->own.reset(new (std::nothrow) u8[n]);
      if (!g->own) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return false;
      }
      buffer = g->own.get();
      n = font->GetGlyphOutline(code, g->form.format, m, &g->gm, buffer, n);
    }
  }
  if (n == plat::font::kGlyphError) {
    DebugTraceSystemError(plat::GetLastError());
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  g->size = n;
  // Callers test the box size to decide whether there is anything to draw, so a glyph without
  // bytes must not keep a box.
  if (n == 0) g->gm.blackBoxX = g->gm.blackBoxY = 0;
  const u32 fullW = g->gm.blackBoxX, fullH = g->gm.blackBoxY;
  // Taken from the full-size width, before the halving below, because DownsampleAlpha2x leaves the
  // rows at their original distance.
  g->pitch = plat::font::GlyphRowBytes(g->form.format, fullW);
  g->levels = buffer;
  if (g->form.scale == 2) {
    if (wantLevels && n) DownsampleAlpha2x(buffer, fullW, fullH, g->pitch);
    // Rounds up, to match the extra column or row the filter writes for odd sizes: 13 wide becomes
    // 7. The origin rounds down instead, so -3 becomes -2.
    g->gm.blackBoxX = (fullW + 1) >> 1;
    g->gm.blackBoxY = (fullH + 1) >> 1;
    g->gm.origin.x >>= 1;
    g->gm.origin.y >>= 1;
    g->gm.cellIncX = static_cast<i16>(g->gm.cellIncX >> 1);
    g->gm.cellIncY = static_cast<i16>(g->gm.cellIncY >> 1);
  }
  return true;
}

// Converts the box part `box` of a fetched glyph into alpha.
void ConvertGlyph(const FetchedGlyph& g, const Rect& box, u8* dest, i32 pitch) {
  // The same x and y index source and destination, so `dest` has to be the place of the glyph's
  // row 0 and column 0, even when the box starts further in.
  for (i32 y = box.top; y < box.bottom; ++y) {
    const u8* row = g.levels + static_cast<size_t>(y) * g.pitch;
    u8* out = dest + static_cast<ptrdiff_t>(y) * pitch;
    for (i32 x = box.left; x < box.right; ++x) out[x] = ToAlpha(g.form, row, static_cast<u32>(x));
  }
}

}  // namespace

bool RenderGlyph(u8* dest, i32 pitch, const Rect* clip, plat::font::Font* font, u32 code, u32 quality, u32 styleFlags,
                 GlyphMetrics* metrics) {
  if (!font) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  FetchedGlyph g;
  if (!FetchGlyph(font, code, quality, styleFlags, dest != nullptr, &g)) return false;
  if (metrics) *metrics = g.gm;
  // With neither a destination nor metrics the call could give nothing back, so it counts as an
  // error.
  if (!dest) {
    if (metrics) return true;
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // A blank glyph, or one clipped away entirely, is a success with nothing written.
  if (g.size == 0) return true;
  Rect box{0, 0, static_cast<i32>(g.gm.blackBoxX), static_cast<i32>(g.gm.blackBoxY)};
  if (clip && !ClipBlitRect(nullptr, clip, &box)) return true;
  ConvertGlyph(g, box, dest, pitch);
  return true;
}

// ---- CTextCharaImage ----

void CTextCharaImage::FreeSurfaces() {
  glyph_.Free();
  outline_.Free();
  ring_.Free();
}

// The code is stored before building and stays even if that fails, so Build can be called again
// with another font or style.
bool CTextCharaImage::Create(u32 code, plat::font::Font* font, const TextMetrics* metrics, const CharStyle* style) {
  code_ = code;
  return Build(font, metrics, style);
}

// Fetches the glyph once, converts it, derives the effects, then stores the measures. The former
// surfaces are freed first, so a failed build does not bring the old picture back.
bool CTextCharaImage::Build(plat::font::Font* font, const TextMetrics* metrics, const CharStyle* style) {
  FreeSurfaces();
  // Code 0 is an empty character and succeeds even without a font or style.
  if (code_ == 0) {
    imageRect_ = Rect{};
    imageX_ = imageY_ = 0;
    abcA_ = abcB_ = abcC_ = 0;
    return true;
  }
  if (!font || !style) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const TextMetrics tm = metrics ? *metrics : font->Metrics();
  // Only the shape bits concern the font; outline and shadow are worked out afterwards from the
  // alpha.
  const u32 shape = style->flags & charstyle::ShapeMask;
  FetchedGlyph fetched;
  if (!FetchGlyph(font, code_, style->quality, shape, true, &fetched)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const GlyphMetrics& gm = fetched.gm;
  i32 mx = 0, my = 0, w = 0, h = 0;
  if (gm.blackBoxX && gm.blackBoxY) {
    if (!glyph_.Create(gm.blackBoxX, gm.blackBoxY, 4, false)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
    // Must come before BuildEffects, which reads the pixels and size of glyph_.
    ConvertGlyph(fetched, Rect{0, 0, static_cast<i32>(gm.blackBoxX), static_cast<i32>(gm.blackBoxY)},
                 glyph_.GetTopRow(), glyph_.Pitch());
    if (!BuildEffects(*style, &mx, &my, &w, &h)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  // BuildEffects stores the style too, but it is skipped for a blank glyph.
  style_ = *style;
  plat::font::AbcWidths abc;
  if (HRESULT e = font->GetCharAbcWidths(code_, &abc); Failed(e)) {
    TraceLogHr(e, LW_HERE, kTraceError, u"error");
    return false;
  }
  lineHeight_ = static_cast<i16>((style->flags & charstyle::StyleLineHeight) ? style->lineHeight : tm.height);
  abcA_ = abc.a;
  abcB_ = static_cast<i32>(abc.b);
  abcC_ = abc.c;
  advance_ = static_cast<i16>(abcA_ + abcB_ + abcC_);
  ascent_ = static_cast<i16>(tm.ascent);
  internalLeading_ = static_cast<i16>(tm.internalLeading);
  cellIncX_ = gm.cellIncX;
  cellIncY_ = gm.cellIncY;
  originX_ = static_cast<i16>(gm.origin.x);
  originY_ = static_cast<i16>(gm.origin.y);
  // Runs last because it reads the origin, ascent, leading, advance and line height stored just
  // above.
  PlaceGlyph(mx, my, w, h, *style);
  return true;
}

// Starts from glyph_ and never changes it, so it can be repeated with other styles. The new style
// is stored only on success. Margins and size go back to the caller, who hands them to PlaceGlyph.
bool CTextCharaImage::BuildEffects(const CharStyle& style, i32* mx, i32* my, i32* w, i32* h) {
  outline_.Free();
  ring_.Free();
  *mx = *my = 0;
  *w = static_cast<i32>(glyph_.Width());
  *h = static_cast<i32>(glyph_.Height());
  if (glyph_.Width() && glyph_.Height()) {
    MeasureEffects(style, mx, my, w, h);
    if ((style.flags & charstyle::Outline) && !BuildOutline(style)) return false;
  }
  style_ = style;
  return true;
}

// Joins the boxes of glyph or outline and shadow, in glyph coordinates. A 10 x 12 glyph with
// outline 2, 2 and an outline shadow at 3, 3 has boxes (-2, -2, 12, 14) and (1, 1, 15, 17);
// together they give margins of 2 and a size of 17 x 19.
void CTextCharaImage::MeasureEffects(const CharStyle& s, i32* mx, i32* my, i32* w, i32* h) const {
  const i32 gw = static_cast<i32>(glyph_.Width()), gh = static_cast<i32>(glyph_.Height());
  const Rect g{0, 0, gw, gh};
  const bool outline = s.flags & charstyle::Outline;
  const Rect o = outline ? Rect{-s.outlineX, -s.outlineY, gw + s.outlineX, gh + s.outlineY} : g;
  Rect sh = outline && (s.flags & (charstyle::ShadowOfOutline | charstyle::ShadowOfRing)) ? o : g;
  if (s.flags & charstyle::Shadow) sh = Rect{sh.left + s.shadowX, sh.top + s.shadowY, sh.right + s.shadowX, sh.bottom + s.shadowY};
  Rect u;
  RectUnion(&u, &o, &sh);
  // The glyph's corner at 0, 0 has to stay inside, which also keeps both margins from going
  // negative.
  u.left = std::min(u.left, 0);
  u.top = std::min(u.top, 0);
  *mx = -u.left;
  *my = -u.top;
  *w = u.right - u.left;
  *h = u.bottom - u.top;
}

// Makes the outline by spreading the glyph R columns and Q rows to each side, so the surface grows
// by 2R and 2Q.
bool CTextCharaImage::BuildOutline(const CharStyle& s) {
  const u32 R = static_cast<u32>(std::abs(s.outlineX)), Q = static_cast<u32>(std::abs(s.outlineY));
  const u32 gw = glyph_.Width(), gh = glyph_.Height();
  if (!outline_.Create(gw + 2 * R, gh + 2 * Q, 4, false) || !outline_.Clear()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The ring is also needed when it is not drawn itself but casts the shadow.
  const bool ring = s.flags & (charstyle::RingOnly | charstyle::ShadowOfRing);
  // Needs no clearing, since the copy of the outline below overwrites all its pixels.
  if (ring && !ring_.Create(gw + 2 * R, gh + 2 * Q, 4, false)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const u8* src = glyph_.GetTopRow();
  const i32 sp = glyph_.Pitch();
  u8* dst = outline_.GetTopRow();
  const i32 dp = outline_.Pitch();
  // Every glyph pixel adds a third of itself, clamped at 255, to the
  // (2R+1) x (2Q+1) box around it. The additions never go down, so clamping
  // each one gives what clamping the whole sum gives: a box sum, taken
  // first along the rows, then down the columns.
  const u32 ow = gw + 2 * R, oh = gh + 2 * Q;
  // A third is at most 85, so a u16 holds the sum of up to 771 overlapping pixels in a row.
  std::vector<u16> rows(static_cast<size_t>(ow) * gh, 0);
  std::vector<u16> thirds(gw);
  for (u32 y = 0; y < gh; ++y) {
    const u8* in = src + static_cast<ptrdiff_t>(y) * sp;
    u16* out = rows.data() + static_cast<size_t>(y) * ow;
    // Divides before adding, so fractions are dropped per pixel: 100 adds 33, and three full
    // pixels add 85 each to reach 255.
    for (u32 x = 0; x < gw; ++x) thirds[x] = static_cast<u16>(in[x] / 3u);
    // One shifted copy of the row at a time: plain runs the compiler widens.
    for (u32 i = 0; i <= 2 * R; ++i)
      for (u32 x = 0; x < gw; ++x) out[x + i] = static_cast<u16>(out[x + i] + thirds[x]);
  }
  // Running sums per column: each output row adds one glyph row and drops one, so the work does
  // not grow with Q.
  std::vector<u32> column(ow, 0);
  for (u32 Y = 0; Y < oh; ++Y) {
    // The window of glyph rows Y - 2Q .. Y.
    if (Y < gh) {
      const u16* add = rows.data() + static_cast<size_t>(Y) * ow;
      for (u32 X = 0; X < ow; ++X) column[X] += add[X];
    }
    // The first test keeps the unsigned subtraction from wrapping. With Q = 1 the window is three
    // rows high, and row 0 leaves it at Y = 3.
    if (Y >= 2 * Q + 1 && Y - (2 * Q + 1) < gh) {
      const u16* sub = rows.data() + static_cast<size_t>(Y - (2 * Q + 1)) * ow;
      for (u32 X = 0; X < ow; ++X) column[X] -= sub[X];
    }
    u8* out = dst + static_cast<ptrdiff_t>(Y) * dp;
    for (u32 X = 0; X < ow; ++X) out[X] = static_cast<u8>(std::min<u32>(255, column[X]));
  }
  if (ring) {
    const i32 rp = ring_.Pitch();
    for (u32 y = 0; y < outline_.Height(); ++y)
      std::memcpy(ring_.GetTopRow() + static_cast<ptrdiff_t>(y) * rp, dst + static_cast<ptrdiff_t>(y) * dp,
                  outline_.Width());
    // The glyph lies R columns and Q rows inside the outline, so it is subtracted at that offset.
    // Outline 255 over glyph 200 leaves 55; where the glyph is stronger the result stops at 0
    // instead of wrapping.
    for (u32 y = 0; y < gh; ++y) {
      const u8* row = src + static_cast<ptrdiff_t>(y) * sp;
      u8* out = ring_.GetTopRow() + static_cast<ptrdiff_t>(y + Q) * rp + R;
      for (u32 x = 0; x < gw; ++x) out[x] = static_cast<u8>(out[x] > row[x] ? out[x] - row[x] : 0);
    }
  }
  return true;
}

// Subtracting the margins moves the image corner outwards while the glyph itself stays put,
// whatever effects surround it. Horizontally, leading 3, ascent 20, originY_ 15 and margin 2 give
// imageY_ = 6.
void CTextCharaImage::PlaceGlyph(i32 mx, i32 my, i32 w, i32 h, const CharStyle& style) {
  if (style.flags & charstyle::Vertical) {
    // Vertical cells lie to the left of the character position, and line height and advance change
    // places as width and height.
    imageX_ = originX_ - internalLeading_ - ascent_ - mx - 1;
    imageY_ = -(originY_ + my);
    cellWidth_ = lineHeight_;
    cellHeight_ = advance_;
    cellOffsetX_ = static_cast<i16>(-1 - lineHeight_);
    cellOffsetY_ = 0;
  } else {
    imageX_ = originX_ - mx;
    imageY_ = internalLeading_ + ascent_ - originY_ - my;
    cellWidth_ = advance_;
    cellHeight_ = lineHeight_;
    cellOffsetX_ = cellOffsetY_ = 0;
  }
  marginX_ = static_cast<i16>(mx);
  marginY_ = static_cast<i16>(my);
  style_ = style;
  imageRect_ = Rect{0, 0, w, h};
}

bool CTextCharaImage::ApplyStyle(const CharStyle* style, bool* rebuilt) {
  if (!style) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Quality, line height and shape bits are kept from the built glyph: the first and last decide
  // its pixels, and no font is at hand here to fetch them again.
  CharStyle s = *style;
  s.quality = style_.quality;
  s.lineHeight = style_.lineHeight;
  s.flags = (s.flags & ~charstyle::ShapeMask) | (style_.flags & charstyle::ShapeMask);
  // A different outline size matters only while the outline is on. Differences outside the flags
  // and the outline size are just stored.
  const bool rebuild = s.flags != style_.flags || ((s.flags & charstyle::Outline) &&
                                                   (s.outlineX != style_.outlineX || s.outlineY != style_.outlineY));
  // Without a rebuild the present margins and size are passed on; imageRect_ starts at 0, 0, so
  // its right and bottom are the width and height.
  i32 mx = marginX_, my = marginY_, w = imageRect_.right, h = imageRect_.bottom;
  if (rebuild) {
    if (!BuildEffects(s, &mx, &my, &w, &h)) return false;
  } else {
    style_ = s;
  }
  if (rebuilt) *rebuilt = rebuild;
  PlaceGlyph(mx, my, w, h, s);
  return true;
}

bool CTextCharaImage::GetCellRect(Rect* out) const {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // For vertical text with line height 24 and margin 2, left is 2 - 25 = -23 and right is 1.
  out->left = marginX_ + cellOffsetX_;
  out->top = marginY_ + cellOffsetY_;
  out->right = out->left + cellWidth_;
  out->bottom = out->top + cellHeight_;
  return true;
}

bool CTextCharaImage::GetImageRect(Rect* out) const {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *out = Rect{imageRect_.left + imageX_, imageRect_.top + imageY_, imageRect_.right + imageX_,
              imageRect_.bottom + imageY_};
  return true;
}

bool CTextCharaImage::GetStyle(CharStyle* out) const {
  if (!out) {
    static constexpr SourcePos kWhere{"common\\textcontrol\\TextCharaImage", 0};
    TraceLog(&kWhere, kTraceError, u"error");
    return false;
  }
  *out = style_;
  return true;
}

// Describes the picture without copying pixels: pieces give positions in the strip, and several
// may name the same pixels, as a plain shadow reuses the glyph's.
bool CTextCharaImage::GetPieces(CharPieces* out) const {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *out = CharPieces{};
  for (const CAlphaSurface* s : {&glyph_, &outline_, &ring_}) {
    if (!s->Bits() || !s->Width()) continue;
    // These point to surfaces owned by this object, so they are valid only until the next build or
    // change of effects.
    out->surfaces[out->surfaceCount++] = s;
    out->stripWidth += s->Width();
    out->stripHeight = std::max(out->stripHeight, s->Height());
  }
  const u32 f = style_.flags;
  // Adding the margins back gives the corner of the glyph itself, from which shadow and outline
  // are offset.
  const i32 e = imageX_ + marginX_, b = imageY_ + marginY_;
  const i32 gw = static_cast<i32>(glyph_.Width()), gh = static_cast<i32>(glyph_.Height());
  const i32 ow = static_cast<i32>(outline_.Width()), oh = static_cast<i32>(outline_.Height());
  const i32 rw = static_cast<i32>(ring_.Width()), rh = static_cast<i32>(ring_.Height());
  const bool outline = f & charstyle::Outline;
  // With RingOnly the glyph is not drawn, but it still takes up the first gw columns of the strip.
  if (!(outline && (f & charstyle::RingOnly))) out->glyph = CharPiece{e, b, 0, 0, gw, gh};
  if (f & charstyle::Shadow) {
    const i32 sx = e + style_.shadowX, sy = b + style_.shadowY;
    if (outline && (f & charstyle::ShadowOfOutline))
      out->shadow = CharPiece{sx - style_.outlineX, sy - style_.outlineY, gw, 0, ow, oh};
    else if (outline && (f & charstyle::ShadowOfRing))
      out->shadow = CharPiece{sx - style_.outlineX, sy - style_.outlineY, gw + ow, 0, rw, rh};
    else
      out->shadow = CharPiece{sx, sy, 0, 0, gw, gh};
  }
  if (outline) {
    // A glyph 10 wide with R = 2 has its outline at strip column 10, 14 wide, and its ring at
    // column 24. The ring can rely on ow because it is built only together with the outline.
    const i32 R = std::abs(style_.outlineX), Q = std::abs(style_.outlineY);
    if (f & charstyle::RingOnly)
      out->outline = CharPiece{e - R, b - Q, gw + ow, 0, rw, rh};
    else
      out->outline = CharPiece{e - R, b - Q, gw, 0, ow, oh};
  }
  return true;
}
