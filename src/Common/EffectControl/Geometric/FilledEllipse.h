#pragma once
// Filled circles of one byte value stamped into 8-bit alpha maps, clipped to
// the map. The save window builds its thumbnail masks with them: it clears a
// mask and stamps circles of 255.
//
//   CAlphaSurface mask;
//   mask.Create(160, 90, 4, false);
//   mask.Clear();
//   DrawFilledEllipse(&mask, nullptr, &mask, nullptr, 80, 45, 40, 255, nullptr);
//
// The shape has one radius: it is a circle whatever the name says. The filled
// area spans the rows cy - r .. cy + r - 1 (2r rows); row pairs whose half
// width is 0 are not filled, so radius 0 and 1 write nothing.
#include "Common/DirectGraphics/AlphaSurface.h"
#include "platform/base/Types.h"

constexpr i64 kMaxEllipseRadius = 1 << 20;

// Fills the circle of centre (cx, cy) (pixels from the top-left of `rect`, or
// of the map without one) and |radius| into `destination`, limited to `rect`
// intersected with the map.
// - source: an optional second map; the same object as `destination` counts
//   as none. With one, the fill is also limited to its size and written into
//   its rows (from its top-left).
// - clippedRectOut: optional, receives the effective rectangle.
// - value: the low byte is written.
// - spanBuffer: optional scratch of |radius| + 1 integers; without it the
//   table is allocated for the call.
// False when the destination is missing, the source is smaller than the
// rectangle, the radius exceeds kMaxEllipseRadius, or the span table cannot
// be allocated; true otherwise, also
// when nothing is left to fill.
bool DrawFilledEllipse(CAlphaSurface* source, Rect* clippedRectOut, CAlphaSurface* destination, const Rect* rect,
                       i32 cx, i32 cy, i32 radius, u32 value, i32* spanBuffer);

// The parts of the fill, for callers that build their own.
// The effective rectangle: `rect` (or the whole destination) within the
// destination and, when given, the source. False when it is empty.
bool ClipEllipseRect(Rect* out, const CAlphaSurface* destination, const Rect* rect, const CAlphaSurface* source);
// Half widths of the circle's rows by the midpoint rule: entry k (0..r)
// holds the half width of the row pair k rows from the centre line.
void BuildCircleSpanTable(i32* table, i32 radius);
// Writes the circle's rows into a map of `width` x `height` bytes whose row 0
// starts at `topLeft`, rows `pitch` bytes apart.
void FillCircleSpans(u8* topLeft, i32 pitch, i32 width, i32 height, i32 cx, i32 cy, i32 radius, const i32* table,
                     u8 value);
// Raises a left bound to `lo` and lowers a right bound to `hi`.
void ClampSpan(i32* left, i32* right, i32 lo, i32 hi);
// Writes `value` into rows first..first + n of one column, each only when it
// lies within 0..height - 1.
void FillByteColumn(u8* column, i32 pitch, i32 first, i32 n, i32 height, u8 value);
