// Number, bar, glyph-row and segment builders on the sprite batcher.
#include "Common/DirectGraphics/NumberSprite.h"

#include <cmath>
#include <cstring>

#include "Lib/app/Trace.h"
#include "platform/gfx/XMath.h"

namespace {

Rect NumberSpriteGlyphRect(const SpriteGlyph& g) { return Rect{g.srcX, g.srcY, g.srcX + g.width, g.srcY + g.height}; }

// A full table drops the piece without an error. The worst case just fits kNumberLayoutMax: a
// suffix, 20 digits, 6 separators and a sign make 28. A new kind of piece needs a larger table.
void Append(NumberLayoutEntry* entries, u32* n, const SpriteGlyph& g, i32 code) {
  if (*n >= kNumberLayoutMax) return;
  entries[*n].code = code;
  entries[*n].glyph = g;
  entries[*n].x = 0;
  entries[*n].y = 0;
  ++*n;
}

}  // namespace

// Appends the pieces from right to left, as the digits fall out of repeated division by ten, then
// runs over them backwards to give each its x. The batch is only checked for null here; nothing is
// drawn. The four results after the table and the width may each be null.
HRESULT LayoutNumberDigits(CGsSprite* batch, const SpriteGlyph* glyphs, u32 flags, i64 value, u32 minDigits,
                           NumberLayoutEntry* entries, u32* entryCount, u32* digitCount, i32* offsetX, i32* offsetY,
                           i32* width) {
  if (!batch || !glyphs || !entries) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the lowest i64 valid: its magnitude, 2^63, does not fit
  // in an i64.
  u64 magnitude = negative ? u64{0} - static_cast<u64>(value) : static_cast<u64>(value);
  i32 hang = 0;
  u32 n = 0, digits = 0;
  if (flags & numflag::Suffix) {
    Append(entries, &n, glyphs[kNumberGlyphSuffix], -1);
    if (flags & numflag::SuffixHangs) hang = glyphs[kNumberGlyphSuffix].advance;
  }
  const bool grouping = (flags & numflag::Grouping) != 0;
  if (minDigits > kNumberMaxDigits) minDigits = kNumberMaxDigits;
  // The test stands at the end so that a value of 0 still yields one digit.
  do {
    const u32 digit = static_cast<u32>(magnitude % 10);
    magnitude /= 10;
    Append(entries, &n, glyphs[digit], static_cast<i32>(digit));
    ++digits;
    if (grouping && digits % 3 == 0) {
      // Stops a separator from leading the number: 123 ends here after its third digit. With
      // minDigits 5 the separator is still needed, because the zeros appended below make it
      // 00,123.
      if (magnitude == 0 && digits >= minDigits) break;
      Append(entries, &n, glyphs[kNumberGlyphSeparator], -1);
    }
  } while (magnitude != 0);
  while (digits < minDigits) {
    Append(entries, &n, glyphs[0], 0);
    ++digits;
    // The last test keeps a separator from following the final zero: 123 with minDigits 6 becomes
    // 000,123.
    if (grouping && digits % 3 == 0 && digits < minDigits) Append(entries, &n, glyphs[kNumberGlyphSeparator], -1);
  }
  if (negative)
    Append(entries, &n, glyphs[kNumberGlyphMinus], -1);
  else if ((flags & numflag::Plus) && (!(flags & numflag::NoPlusForZero) || value != 0))
    Append(entries, &n, glyphs[kNumberGlyphPlus], -1);
  // Running x from the leftmost piece (the last appended).
  i32 run = 0;
  // With digits that advance 10 and a separator that advances 4, 1,234 gets x = 0 for the 1, 10
  // for the separator, then 14, 24 and 34, and run ends at 44.
  for (u32 i = n; i-- > 0;) {
    entries[i].x = static_cast<float>(run);
    run += entries[i].glyph.advance;
  }
  // A hanging suffix is the rightmost piece, so taking its advance off the width aligns the number
  // as if the suffix were absent and leaves it sticking out to the right.
  const i32 w = run - hang;
  i32 ox = 0;
  switch (flags & numflag::AlignMask) {
    // For a width of 44 this gives -43, so the number covers -43 to 0 and its last column lies on
    // the anchor itself.
    case numflag::AlignRight: ox = 1 - w; break;
    case numflag::AlignCenter: ox = -(w >> 1); break;
    default: ox = 0; break;
  }
  if (entryCount) *entryCount = n;
  if (digitCount) *digitCount = digits;
  if (offsetX) *offsetX = ox;
  if (offsetY) *offsetY = 0;
  if (width) *width = w;
  return hr::Ok;
}

namespace {

// Shared body of the integer and float builders: lays the number out, then hands each glyph with
// its own centre to add, which knows the batch call to make. The caller passes its source position
// so that errors are logged under the public function.
template <class AddPiece>
HRESULT AddNumberPieces(CGsSprite* batch, const SpriteGlyph* glyphs, u32 flags, i64 value, u32 minDigits,
                        float centerX, float centerY, const SourcePos* where, AddPiece add) {
  if (!batch || !glyphs) {
    TraceLog(where, kTraceError, u"error");
    return hr::InvalidArg;
  }
  NumberLayoutEntry entries[kNumberLayoutMax];
  std::memset(entries, 0, sizeof(entries));
  u32 n = 0;
  i32 ox = 0, oy = 0;
  // The result needs no check: the layout fails only on null arguments, and those are ruled out
  // above.
  LayoutNumberDigits(batch, glyphs, flags, value, minDigits, entries, &n, nullptr, &ox, &oy, nullptr);
  // Every piece is placed at the anchor and only its centre moves, so all
  // pieces scale and rotate about the same point.
  for (u32 i = n; i-- > 0;) {
    const NumberLayoutEntry& e = entries[i];
    // Raising the centre moves a piece left, so the layout position is subtracted. A piece at x =
    // 14 in a right-aligned number with ox = -43 gets a centre of 29 and lands 29 left of the
    // anchor.
    const float cx = centerX - e.x - static_cast<float>(ox) - static_cast<float>(e.glyph.offsetX);
    const float cy = centerY - e.y - static_cast<float>(oy) - static_cast<float>(e.glyph.offsetY);
    const HRESULT h = add(e.glyph, cx, cy);
    // The first failure ends the number; pieces added before it stay in the batch.
    if (h < 0) {
      LogHResultError(where, h);
      return h;
    }
  }
  return hr::Ok;
}

}  // namespace

HRESULT AddNumberSprites(CGsSprite* batch, i32 x, i32 y, float centerX, float centerY, float scaleX, float scaleY,
                         float rotation, u32 color, u16 alpha, const SpriteGlyph* glyphs, u32 flags, i64 value,
                         u32 minDigits) {
  return AddNumberPieces(batch, glyphs, flags, value, minDigits, centerX, centerY, LW_HERE,
                         [&](const SpriteGlyph& g, float cx, float cy) {
                           const Rect r = NumberSpriteGlyphRect(g);
                           return batch->Add(x, y, &r, cx, cy, scaleX, scaleY, rotation, color, alpha);
                         });
}

HRESULT AddNumberSpritesF(CGsSprite* batch, float x, float y, float centerX, float centerY, float scaleX,
                          float scaleY, float rotation, u32 color, u16 alpha, const SpriteGlyph* glyphs, u32 flags,
                          i64 value, u32 minDigits) {
  return AddNumberPieces(batch, glyphs, flags, value, minDigits, centerX, centerY, LW_HERE,
                         [&](const SpriteGlyph& g, float cx, float cy) {
                           // The source rectangle is turned to floats because AddF takes one of
                           // that type; the anchor keeps its fraction.
                           const SpriteRectF r{static_cast<float>(g.srcX), static_cast<float>(g.srcY),
                                               static_cast<float>(g.srcX + g.width),
                                               static_cast<float>(g.srcY + g.height)};
                           return batch->AddF(x, y, &r, cx, cy, scaleX, scaleY, rotation, color, alpha);
                         });
}

HRESULT AddNumberSpritesSimple(CGsSprite* batch, i32 x, i32 y, u32 color, u16 alpha, const SpriteGlyph* glyphs,
                               u32 flags, i64 value, u32 minDigits) {
  return AddNumberSprites(batch, x, y, 0, 0, 1, 1, 0, color, alpha, glyphs, flags, value, minDigits);
}

HRESULT AddHBarSprites(CGsSprite* batch, i32 x, i32 y, i32 width, u32 color, u16 alpha, const SpriteGlyph* parts) {
  const Rect first = NumberSpriteGlyphRect(parts[0]), middle = NumberSpriteGlyphRect(parts[1]), last = NumberSpriteGlyphRect(parts[2]);
  const i32 w0 = first.Width(), w2 = last.Width(), h1 = middle.bottom - middle.top;
  batch->Add(x, y, &first, 0, 0, 1, 1, 0, color, alpha);
  // Only the middle stretches, and only along the bar. At width 100 with caps of 8 it is 84 wide
  // from x + 8, and the last cap starts at x + 92.
  batch->AddStretched(x + w0, y, width - w0 - w2, h1, &middle, color, alpha);
  batch->Add(x + width - w2, y, &last, 0, 0, 1, 1, 0, color, alpha);
  return hr::Ok;
}

HRESULT AddVBarSprites(CGsSprite* batch, i32 x, i32 y, i32 height, u32 color, u16 alpha, const SpriteGlyph* parts) {
  const Rect first = NumberSpriteGlyphRect(parts[0]), middle = NumberSpriteGlyphRect(parts[1]), last = NumberSpriteGlyphRect(parts[2]);
  const i32 h0 = first.bottom - first.top, h2 = last.bottom - last.top, w1 = middle.Width();
  if (height >= 0) {
    batch->Add(x, y, &first, 0, 0, 1, 1, 0, color, alpha);
    batch->AddStretched(x, y + h0, w1, height - h2 - h0, &middle, color, alpha);
    batch->Add(x, y + height - h2, &last, 0, 0, 1, 1, 0, color, alpha);
  } else {
    batch->Add(x, y + height - h0, &first, 0, 0, 1, 1, 0, color, alpha);
    batch->AddStretched(x, y + h0, w1, height - h2, &middle, color, alpha);
    batch->Add(x, y + h2, &last, 0, 0, 1, 1, 0, color, alpha);
  }
  return hr::Ok;
}

HRESULT AddStretchedGlyphRow(CGsSprite* batch, i32 x, i32 y, u16 alpha, const StretchedGlyphItem* items, u32 count) {
  if (!batch || !items) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  for (u32 i = 0; i < count; ++i) {
    const SpriteGlyph& g = *items[i].glyph;
    // Zero is a real width; only a negative one selects the glyph's own.
    const i32 w = items[i].width < 0 ? g.width : items[i].width;
    const Rect r = NumberSpriteGlyphRect(g);
    batch->AddStretched(x + g.offsetX, y + g.offsetY, w, g.height, &r, 0xFFFFFF, alpha);
    // The row moves on by the drawn width, not by the glyph's advance, and the offsets shift just
    // their own piece. Widths of -1 on a 12-wide glyph and then 30 put the third item at x + 42.
    x += w;
  }
  return hr::Ok;
}

HRESULT AddSegmentSprites(CGsSprite* batch, const float* a, const float* b, float scale, u32 color, u16 alpha,
                          const Rect* parts) {
  if (!batch || !a || !b || !parts) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  namespace xm = plat::gfx::xmath;
  const Rect& first = parts[0];
  const Rect& middle = parts[1];
  const Rect& last = parts[2];
  // Points from b to a, so adding t leads outward past a and subtracting it leads outward past b.
  const xm::Vec2 d{a[0] - b[0], a[1] - b[1]};
  const float h = static_cast<float>(middle.right - middle.left) * 0.5f;
  xm::Vec2 t, s;
  // A segment without length has no direction to normalise. It gets a fixed one, t along negative
  // y, and no middle, so the two caps alone form a dot.
  if (std::fabs(d.x) < 1e-7f && std::fabs(d.y) < 1e-7f) {
    t = xm::Vec2{0.0f, -scale};
    s = xm::Vec2{-h * scale, 0.0f};
  } else {
    const xm::Vec2 n = xm::Normalize(d);
    // A quarter turn gives the direction across the segment; s is half the middle part's width
    // along it, scaled.
    const xm::Vec2 side = xm::TransformCoord(n, xm::RotationZ(-1.5707964f));
    t = xm::Vec2{n.x * scale, n.y * scale};
    s = xm::Vec2{side.x * h * scale, side.y * h * scale};
    const float sv[2] = {s.x, s.y};
    batch->AddSegmentQuad(a, b, sv, &middle, color, alpha);
  }
  const float sv[2] = {s.x, s.y};
  const float capFirst = static_cast<float>(first.bottom - first.top);
  // The caps lie outside the segment. For a = (0, 0), b = (0, 100), scale 2 and caps 8 high, the
  // first runs from (0, -16) to a and the last from b to (0, 116).
  const float p[2] = {a[0] + t.x * capFirst, a[1] + t.y * capFirst};
  batch->AddSegmentQuad(p, a, sv, &first, color, alpha);
  const float capLast = static_cast<float>(last.bottom - last.top);
  const float q[2] = {b[0] - t.x * capLast, b[1] - t.y * capLast};
  batch->AddSegmentQuad(b, q, sv, &last, color, alpha);
  return hr::Ok;
}
