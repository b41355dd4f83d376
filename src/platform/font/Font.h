#pragma once
// A font: a face at one size and weight, upright or in its vertical form.
// It answers what the text engine asks of a font: the face name it actually
// got, the cell metrics, ABC widths and glyph buffers.
//
//   std::unique_ptr<plat::font::Font> f;
//   HRESULT h = plat::font::CreateFont({u"ＭＳ ゴシック", 24}, &f);
//   f->FaceName();                      // u"IPAゴシック": a stand-in was used
//   u32 n = f->GetGlyphOutline(u'あ', ggo::kGray8, Mat2{}, &gm, nullptr, 0);
//   std::vector<u8> rows(n);
//   f->GetGlyphOutline(u'あ', ggo::kGray8, Mat2{}, &gm, rows.data(), n);
//
// Sizes: a positive height is the cell (ascent + descent). For the
// stand-ins of the standard faces the em equals the cell, so their glyphs are
// as large as those of the faces they replace; other faces divide the cell
// by their Windows ascent + descent. Ascent = round(ascender * em / units per
// em), descent = cell - ascent, internal leading = cell - round(em).
//
// Glyphs: no hinting, no embedded bitmaps. A code the face has no glyph for
// (control characters, surrogate halves, missing characters) is an empty
// glyph (0 x 0) with the advance of the face's missing-glyph symbol. A weight
// of 600 or more on a face without a bold style is emboldened by one pixel,
// and its advance grows by one pixel. Cell increments are the advance
// transformed by the matrix, rounded to pixels.
//
// Vertical form ('@' before the face name): same face; the advance is the
// face's vertical advance where it has vertical metrics, else the cell
// height. Rotating the glyphs is the caller's matrix; there is no vertical
// glyph substitution.
//
// Main thread only. Fonts must be gone before FontLibrary::Shutdown.
#include <memory>
#include <string>

#include "platform/base/Types.h"
#include "platform/font/FaceCatalog.h"
#include "platform/font/FontTypes.h"

namespace plat::font {

class Font {
 public:
  virtual ~Font() = default;
  // The request the font was made from.
  virtual const FontDesc& Desc() const = 0;
  // The face's family name as selected (at most kFaceNameMax - 1 units are
  // meaningful to callers that copy it into a fixed buffer).
  virtual const std::u16string& FaceName() const = 0;
  virtual bool IsVertical() const = 0;
  virtual bool IsSyntheticBold() const = 0;
  virtual TextMetrics Metrics() const = 0;
  // The untransformed glyph's A, B and C; an empty glyph gives 0, 0, advance.
  virtual HRESULT GetCharAbcWidths(u32 code, AbcWidths* out) = 0;
  // The glyph of `code` transformed by `matrix`, in `format` (see
  // GlyphRaster.h for the layout and the answers). Sets the last error and
  // answers kGlyphError on failure.
  virtual u32 GetGlyphOutline(u32 code, u32 format, const Mat2& matrix, GlyphMetrics* metrics, void* buffer,
                              u32 bufferSize) = 0;
};

// Makes a font from the face catalogue. Fails with E_INVALIDARG for an empty
// face name, with 0x80070002 when no font at all is installed, E_FAIL when
// FreeType cannot size the face.
HRESULT CreateFont(const FontDesc& desc, std::unique_ptr<Font>* out);

// Where a font came from (for the goldens' record of font files).
struct FontSource {
  ResolvedFace face;
  i32 ppem26 = 0;  // em size in 26.6 pixels
};
// The source of a font made by CreateFont; false for other fonts.
bool GetFontSource(const Font* font, FontSource* out);

}  // namespace plat::font
