#pragma once
// Glyph images: every character shown is rasterised once into 8-bit alpha
// maps: the glyph, and by its style an outline and a ring (the outline
// without the glyph). The atlas copies them; the renderer colours them.
//
// Glyphs come from the font layer at one of seven qualities: 0 one bit, 1..3
// 5, 17 and 65 gray levels, 4..6 the same levels rendered at twice the size
// and box-filtered down. Coverage goes through a gamma table that thickens
// strokes. A font here is a plat::font::Font; nothing stays selected between
// calls.
#include "Common/DirectGraphics/AlphaSurface.h"
#include "Common/TextControl/CharStyle.h"
#include "platform/base/Types.h"
#include "platform/font/Font.h"

using plat::font::GlyphMetrics;
using plat::font::TextMetrics;

// The gamma table: built at start, 0 -> 0, 255 -> 255, i -> min(255,
// trunc(pow(i / 255, 0.5) * 255 * 1.1)).
void InitGlyphGammaTable(u8* table);
const u8* GlyphGammaTable();

// Renders the glyph of `code` into `dest` (row 0 of its black box, signed
// pitch), clipped to `clip` (box coordinates) when given. With a null
// destination only measures (then `metrics` must be given).
bool RenderGlyph(u8* dest, i32 pitch, const Rect* clip, plat::font::Font* font, u32 code, u32 quality, u32 styleFlags,
                 GlyphMetrics* metrics);
// Halves a w x h buffer of levels in place (2 x 2 box filter; odd edges
// halved, an odd corner quartered).
void DownsampleAlpha2x(u8* buffer, u32 width, u32 height, u32 pitch);
// Whether a code goes to an external-character font: for none in this program.
bool IsEudcRoutedChar(u32 code);
// A test of the glyph-image group that holds for every call (nothing here
// needs to ask it).
bool GlyphImageTestAlwaysTrue();
// The bounding rectangle of two image rectangles; `out` may be `a` or `b`.
// Empty rectangles still widen it, as RectUnion does.
void GlyphImageBounds(Rect* out, const Rect& a, const Rect& b);

// One piece of a character image for the atlas and the renderer: where it
// is drawn relative to the character position, and where it lies in the
// character's strip. Width 0: absent.
struct CharPiece {
  i32 x = 0, y = 0;
  i32 stripX = 0, stripY = 0;
  i32 width = 0, height = 0;
};
// The strip is the present surfaces side by side (glyph, outline, ring).
struct CharPieces {
  u32 stripWidth = 0, stripHeight = 0;
  const CAlphaSurface* surfaces[3] = {};
  u32 surfaceCount = 0;
  CharPiece glyph, shadow, outline;
};

class CTextCharaImage {
 public:
  CTextCharaImage() = default;
  CTextCharaImage(const CTextCharaImage&) = delete;
  CTextCharaImage& operator=(const CTextCharaImage&) = delete;
  virtual ~CTextCharaImage() = default;

  bool Create(u32 code, plat::font::Font* font, const TextMetrics* metrics, const CharStyle* style);
  bool Build(plat::font::Font* font, const TextMetrics* metrics, const CharStyle* style);
  bool ApplyStyle(const CharStyle* style, bool* rebuilt);
  bool GetCellRect(Rect* out) const;
  bool GetImageRect(Rect* out) const;
  bool GetPieces(CharPieces* out) const;
  bool GetStyle(CharStyle* out) const;

  u32 Code() const { return code_; }
  void SetCode(u32 code) { code_ = code; }
  const CharStyle& Style() const { return style_; }
  i16 Advance() const { return advance_; }
  i16 LineHeight() const { return lineHeight_; }
  i16 CellWidth() const { return cellWidth_; }
  i16 CellHeight() const { return cellHeight_; }
  i16 CellOffsetX() const { return cellOffsetX_; }
  i16 CellOffsetY() const { return cellOffsetY_; }
  i16 CellIncX() const { return cellIncX_; }
  i16 CellIncY() const { return cellIncY_; }
  i16 Ascent() const { return ascent_; }
  i16 InternalLeading() const { return internalLeading_; }
  i32 ImageX() const { return imageX_; }
  i32 ImageY() const { return imageY_; }
  i16 MarginX() const { return marginX_; }
  i16 MarginY() const { return marginY_; }
  i32 A() const { return abcA_; }
  i32 B() const { return abcB_; }
  i32 C() const { return abcC_; }
  const CAlphaSurface& Glyph() const { return glyph_; }
  const CAlphaSurface& OutlineImage() const { return outline_; }
  const CAlphaSurface& Ring() const { return ring_; }

 protected:
  void SetCellHeightRaw(i16 v) { cellHeight_ = v; }
  void SetCellWidthRaw(i16 v) { cellWidth_ = v; }
  void ReplaceStyle(const CharStyle& s) { style_ = s; }

 private:
  bool BuildEffects(const CharStyle& style, i32* marginX, i32* marginY, i32* width, i32* height);
  void MeasureEffects(const CharStyle& style, i32* marginX, i32* marginY, i32* width, i32* height) const;
  bool BuildOutline(const CharStyle& style);
  void PlaceGlyph(i32 marginX, i32 marginY, i32 width, i32 height, const CharStyle& style);
  void FreeSurfaces();

  i32 imageX_ = 0, imageY_ = 0;
  u32 code_ = 0;
  CAlphaSurface glyph_, outline_, ring_;
  Rect imageRect_;
  i32 abcA_ = 0, abcB_ = 0, abcC_ = 0;
  i16 lineHeight_ = 0;
  i16 advance_ = 0;
  i16 cellHeight_ = 0, cellWidth_ = 0;
  i16 ascent_ = 0, internalLeading_ = 0;
  i16 cellIncX_ = 0, cellIncY_ = 0;
  CharStyle style_;
  i16 marginX_ = 0, marginY_ = 0;
  i16 cellOffsetX_ = 0, cellOffsetY_ = 0;
  i16 originX_ = 0, originY_ = 0;
};

// A glyph alone in an alpha map, with its measures (kept for callers that
// want one glyph without a text field).
class CTextCharaAlpha : public CAlphaSurface {
 public:
  bool Render(u32 code, plat::font::Font* font, u32 quality, u32 styleFlags);
  void Clear();
  void ClearBits();
  void Fill(u8 value);

  u32 Code() const { return code_; }
  i32 A() const { return a_; }
  i32 B() const { return b_; }
  i32 C() const { return c_; }
  i16 CellIncX() const { return cellIncX_; }
  i16 CellIncY() const { return cellIncY_; }
  i32 Ascent() const { return ascent_; }
  i32 Top() const { return top_; }  // the glyph's top below the ascent

 private:
  u32 code_ = 0;
  i32 a_ = 0, b_ = 0, c_ = 0;
  i16 cellIncX_ = 0, cellIncY_ = 0;
  i32 ascent_ = 0, top_ = 0;
};

// Renders a string into one alpha buffer; flags bit 0 vertical, bit 1 every
// glyph steps by `fixedPitch`. The out rectangle is (0, 0, right, bottom) of
// what was drawn.
namespace textalpha {
constexpr u32 Vertical = 0x1, FixedPitch = 0x2;
}
void DrawTextToAlpha(u8* dest, i32 pitch, i32 width, i32 height, plat::font::Font* font, const char16_t* text,
                     u32 count, u32 quality, Rect* outRect, i32 fixedPitch, u32 flags);
