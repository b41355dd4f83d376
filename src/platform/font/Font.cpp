/*
 * Turns a font description into a font object that measures and draws glyphs through FreeType.
 * CreateFont resolves the name to a file, opens the face and runs Init, which fixes the scale and
 * line metrics once. Each glyph query then goes through Load, which leaves the outline in the
 * face's glyph slot for RasterizeOutline. Active size and slot belong to the FT_Face, so a query
 * must finish with its outline before the next load on that face.
 */
#include "platform/font/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

#include "platform/base/LastError.h"
#include "platform/font/FontLibrary.h"
#include "platform/font/GlyphRaster.h"

namespace plat::font {
namespace {

constexpr i32 kDefaultHeight = 16;
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Rounds 16.16 to whole pixels, halves upward: 0x18000 (1.5) gives 2, and -1.5 gives -1.
i32 RoundFixed(FT_Fixed v) { return static_cast<i32>((v + 0x8000) >> 16); }

class FreeTypeFont final : public Font {
 public:
  FreeTypeFont(const FontDesc& desc, const ResolvedFace& face, FT_Face ft, bool vertical)
      : desc_(desc), source_{face, 0}, face_(ft), vertical_(vertical) {}
  ~FreeTypeFont() override {
    if (size_) FT_Done_Size(size_);
  }

  HRESULT Init() {
    // A new size is not active by itself, and FT_Set_Char_Size below acts on the active one.
    if (FT_New_Size(face_, &size_) != 0 || FT_Activate_Size(size_) != 0) return hr::Fail;
    const double upem = face_->units_per_EM ? face_->units_per_EM : 1000;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    double ascUnits, cellUnits;
    if (source_.face.cellIsEm) {
      ascUnits = os2 ? os2->sTypoAscender : face_->ascender;
      cellUnits = upem;
    } else {
      ascUnits = os2 ? os2->usWinAscent : face_->ascender;
      cellUnits = os2 ? static_cast<double>(os2->usWinAscent) + os2->usWinDescent
                      : static_cast<double>(face_->ascender) - face_->descender;
      if (cellUnits <= 0) cellUnits = upem;
    }
    i32 h = desc_.height == 0 ? kDefaultHeight : desc_.height;
    double ppem;
    // Positive heights name the cell, negative ones the em. With 1000 units per em and a 1200-unit
    // cell, 16 gives ppem 13.33 and keeps h at 16; -16 gives ppem 16 and h = 19.
    if (h > 0) {
      ppem = h * upem / cellUnits;
    } else {
      ppem = -static_cast<double>(h);
      h = static_cast<i32>(std::lround(ppem * cellUnits / upem));
    }
    if (ppem <= 0 || ppem > 4096) return hr::InvalidArg;
    source_.ppem26 = static_cast<i32>(std::lround(ppem * 64));
    // At 72 dpi a point is a pixel, so the 26.6 value sets pixels per em directly.
    if (FT_Set_Char_Size(face_, 0, source_.ppem26, 72, 72) != 0) return hr::Fail;
    metrics_.height = h;
    metrics_.ascent = static_cast<i32>(std::lround(ascUnits * ppem / upem));
    // Taken as the remainder, so that ascent and descent add up to the height despite rounding.
    metrics_.descent = h - metrics_.ascent;
    metrics_.internalLeading = h - static_cast<i32>(std::lround(ppem));
    metrics_.maxCharWidth = static_cast<i32>(std::lround(ppem));
    bold_ = desc_.weight >= kWeightSemiBold && !(face_->style_flags & FT_STYLE_FLAG_BOLD);
    return hr::Ok;
  }

  const FontDesc& Desc() const override { return desc_; }
  const std::u16string& FaceName() const override { return source_.face.faceName; }
  bool IsVertical() const override { return vertical_; }
  bool IsSyntheticBold() const override { return bold_; }
  TextMetrics Metrics() const override { return metrics_; }
  const FontSource& Source() const { return source_; }

  HRESULT GetCharAbcWidths(u32 code, AbcWidths* out) override {
    if (!out) return hr::Pointer;
    FT_Outline* outline = nullptr;
    FT_Fixed advance = 0;
    // Both failing paths of Load set a nonzero last error, so this returns a failure code.
    if (!Load(code, &outline, &advance)) return hr::FromWin32(GetLastError());
    GlyphMetrics gm;
    RasterizeOutline(outline, ggo::kMetrics, &gm, nullptr, 0);
    const i32 adv = RoundFixed(advance);
    out->a = gm.blackBoxX ? gm.origin.x : 0;
    out->b = gm.blackBoxX;
    // C takes the remainder, so the three sum to the rounded advance: 16 with a = 1 and b = 13
    // gives c = 2.
    out->c = adv - out->a - static_cast<i32>(out->b);
    return hr::Ok;
  }

  u32 GetGlyphOutline(u32 code, u32 format, const Mat2& m, GlyphMetrics* metrics, void* buffer,
                      u32 bufferSize) override {
    FT_Outline* outline = nullptr;
    FT_Fixed advance = 0;
    if (!Load(code, &outline, &advance)) return kGlyphError;
    FT_Matrix matrix{m.eM11, m.eM21, m.eM12, m.eM22};
    if (outline) FT_Outline_Transform(outline, &matrix);
    // The advance goes in as a horizontal vector, even for vertical fonts; a matrix with eM11 = 0
    // and eM12 = 1.0 moves 16 pixels from cellIncX to cellIncY.
    FT_Vector inc{advance, 0};
    FT_Vector_Transform(&inc, &matrix);
    GlyphMetrics gm;
    gm.cellIncX = static_cast<i16>(RoundFixed(inc.x));
    gm.cellIncY = static_cast<i16>(RoundFixed(inc.y));
    const u32 n = RasterizeOutline(outline, format, &gm, buffer, bufferSize);
    if (n == kGlyphError) {
      SetLastError(win32err::InvalidParameter);
      return kGlyphError;
    }
    if (metrics) *metrics = gm;
    return n;
  }

 private:
  // Loads the glyph of `code` at this font's size, emboldened when needed.
  // `outline` is null for an empty glyph; `advance` in 16.16 pixels.
  bool Load(u32 code, FT_Outline** outline, FT_Fixed* advance) {
    *outline = nullptr;
    // Another font on the same face may have activated its own size since the last call.
    if (FT_Activate_Size(size_) != 0) {
      SetLastError(win32err::InvalidHandle);
      return false;
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const FT_UInt index = surrogate ? 0 : FT_Get_Char_Index(face_, code);
    if (FT_Load_Glyph(face_, index, kLoadFlags) != 0) {
      SetLastError(win32err::InvalidData);
      return false;
    }
    FT_GlyphSlot slot = face_->glyph;
    if (vertical_)
      *advance = FT_HAS_VERTICAL(face_) ? slot->linearVertAdvance : static_cast<FT_Fixed>(metrics_.height) << 16;
    else
      *advance = slot->linearHoriAdvance;
    if (bold_) *advance += 1 << 16;
    // The missing-glyph symbol only lends its advance.
    if (index == 0 || slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0) return true;
    // 64 is one pixel in 26.6, matching the pixel added to the advance.
    if (bold_) FT_Outline_EmboldenXY(&slot->outline, 64, 0);
    *outline = &slot->outline;
    return true;
  }

  // Declared first, so it is destroyed last, after the destructor body has released size_.
  FontUse use_;
  FontDesc desc_;
  FontSource source_;
  FT_Face face_;
  FT_Size size_ = nullptr;
  bool vertical_;
  bool bold_ = false;
  TextMetrics metrics_;
};

}  // namespace

HRESULT CreateFont(const FontDesc& desc, std::unique_ptr<Font>* out) {
  if (!out) return hr::Pointer;
  out->reset();
  std::u16string_view name = desc.faceName;
  // A leading '@' asks for the vertical form and is not part of the name looked up; '@' alone is
  // refused.
  const bool vertical = !name.empty() && name.front() == u'@';
  if (vertical) name.remove_prefix(1);
  if (name.empty()) return hr::InvalidArg;
  ResolvedFace face;
  if (HRESULT h = ResolveFace(name, desc.charset, desc.pitchAndFamily & 3, &face); Failed(h)) return h;
  FT_Face ft = FontLibrary::Instance().OpenFace(face.path, face.faceIndex);
  if (!ft) return hr::Fail;
  auto font = std::make_unique<FreeTypeFont>(desc, face, ft, vertical);
  if (HRESULT h = font->Init(); Failed(h)) return h;
  *out = std::move(font);
  return hr::Ok;
}

bool GetFontSource(const Font* font, FontSource* out) {
  // A null font also ends here as false, with `out` untouched.
  auto* f = dynamic_cast<const FreeTypeFont*>(font);
  if (!f || !out) return false;
  *out = f->Source();
  return true;
}

}  // namespace plat::font
