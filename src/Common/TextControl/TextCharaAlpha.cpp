// One glyph alone in an alpha map, and whole strings rendered into one.
#include <algorithm>

#include "Common/TextControl/TextCharaImage.h"
#include "Lib/app/Trace.h"

// Measures with a null destination first, so that the surface gets exactly the size of the black
// box, then renders into it. The measures are stored last; as Clear has zeroed them, a failure
// leaves them zero. A blank glyph gets no surface but still gets its widths.
bool CTextCharaAlpha::Render(u32 code, plat::font::Font* font, u32 quality, u32 styleFlags) {
  Clear();
  if (!font) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  GlyphMetrics gm;
  plat::font::AbcWidths abc;
  if (!RenderGlyph(nullptr, 0, nullptr, font, code, quality, styleFlags, &gm) || Failed(font->GetCharAbcWidths(code, &abc))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (gm.blackBoxX && gm.blackBoxY) {
    if (!Create(gm.blackBoxX, gm.blackBoxY, 4, false) ||
        !RenderGlyph(GetTopRow(), Pitch(), nullptr, font, code, quality, styleFlags, &gm)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  const TextMetrics tm = font->Metrics();
  code_ = code;
  a_ = abc.a;
  b_ = static_cast<i32>(abc.b);
  c_ = abc.c;
  cellIncX_ = gm.cellIncX;
  cellIncY_ = gm.cellIncY;
  ascent_ = tm.ascent;
  // origin.y is the height of the box top above the baseline: ascent 20 and origin.y 15 put the
  // top 5 rows down.
  top_ = tm.ascent - gm.origin.y;
  return true;
}

void CTextCharaAlpha::Clear() {
  Free();
  code_ = 0;
  a_ = b_ = c_ = 0;
  cellIncX_ = cellIncY_ = 0;
  ascent_ = top_ = 0;
}

// Unlike Clear, keeps the measures.
void CTextCharaAlpha::ClearBits() { CAlphaSurface::Clear(); }

void CTextCharaAlpha::Fill(u8 value) { CAlphaSurface::Fill(value); }

void DrawTextToAlpha(u8* dest, i32 pitch, i32 width, i32 height, plat::font::Font* font, const char16_t* text,
                     u32 count, u32 quality, Rect* outRect, i32 fixedPitch, u32 flags) {
  i32 right = 0, bottom = 0;
  if (!dest || !font || !text) {
    TraceLog(LW_HERE, kTraceError, u"error");
    if (outRect) *outRect = Rect{};
    return;
  }
  const bool vertical = flags & textalpha::Vertical;
  const u32 shape = vertical ? charstyle::Vertical : 0;
  const TextMetrics tm = font->Metrics();
  // Vertical text starts at the right edge and runs down, horizontal text at the left edge.
  i32 penX = vertical ? width : 0, penY = 0;
  for (u32 i = 0; i < count; ++i) {
    GlyphMetrics gm;
    plat::font::AbcWidths abc;
    if (!RenderGlyph(nullptr, 0, nullptr, font, text[i], quality, shape, &gm)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      // Leaves the loop, not the function, so the bounds of the glyphs already drawn are still
      // reported.
      break;
    }
    if (Failed(font->GetCharAbcWidths(text[i], &abc))) {
      TraceLog(LW_HERE, kTraceError, u"error");
      break;
    }
    // Width 32, origin.x 2, internal leading 4 and ascent 20 give a vertical glyph x = 10.
    const i32 x = vertical ? penX + gm.origin.x - tm.internalLeading - tm.ascent : penX + gm.origin.x;
    const i32 y = vertical ? penY - gm.origin.y : penY + tm.ascent - gm.origin.y;
    // The glyph box is clipped to the buffer: the clip is given in box
    // coordinates, and the destination is the box's row 0.
    const Rect clip{-x, -y, width - x, height - y};
    if (gm.blackBoxX && gm.blackBoxY) {
      // With x = -3 this points before the row, but clip.left is then 3, so the first column
      // written is column 0.
      u8* at = dest + static_cast<ptrdiff_t>(y) * pitch + x;
      if (!RenderGlyph(at, pitch, &clip, font, text[i], quality, shape, nullptr)) {
        TraceLog(LW_HERE, kTraceError, u"error");
        break;
      }
    }
    const i32 step = (flags & textalpha::FixedPitch) ? fixedPitch : abc.a + static_cast<i32>(abc.b) + abc.c;
    // Bounds grow only: a trailing space or a narrow glyph must not shrink
    // what earlier glyphs covered.
    right = std::max(right, x + static_cast<i32>(gm.blackBoxX));
    if (vertical) {
      bottom = std::max(bottom, penY + gm.origin.y + static_cast<i32>(gm.blackBoxY));
      penY += step;
    } else {
      bottom = std::max(bottom, y + static_cast<i32>(gm.blackBoxY));
      penX += step;
    }
  }
  if (outRect) *outRect = Rect{0, 0, right, bottom};
}
