// Filled circles in alpha maps.
#include "Common/EffectControl/Geometric/FilledEllipse.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "Lib/app/Trace.h"
#include "PixelOps/RectOps.h"

namespace {

// Stamps a filled circle of one byte value into an alpha map. DrawFilledEllipse cuts the requested
// rectangle down to the maps, moves the centre into the coordinates of what is left and picks the
// rows to write; a table of half widths is then built and turned into row fills. Building and
// filling share that table, so it needs |radius| + 1 entries and must be built for the same radius
// before the fill reads it.
Rect WholeOf(const CAlphaSurface* s) {
  return Rect{0, 0, static_cast<i32>(s->Width()), static_cast<i32>(s->Height())};
}

}  // namespace

bool ClipEllipseRect(Rect* out, const CAlphaSurface* destination, const Rect* rect, const CAlphaSurface* source) {
  Rect r = rect ? *rect : WholeOf(destination);
  const Rect bounds = WholeOf(destination);
  bool inside = ClipBlitRect(nullptr, &bounds, &r);
  if (inside && source) {
    const Rect own = WholeOf(source);
    inside = ClipBlitRect(nullptr, &own, &r);
  }
  *out = r;
  return inside;
}

// Walks one eighth of the circle and mirrors each point, so a step fills entry x with y and entry
// y with x. Radius 3 gives the points (0,3), (1,3), (2,2) and the table {3, 3, 2, 1}.
void BuildCircleSpanTable(i32* table, i32 radius) {
  const i32 r = radius < 0 ? -radius : radius;
  std::fill(table, table + r + 1, 0);
  i64 d = 3 - 2 * static_cast<i64>(r);
  for (i32 x = 0, y = r; x <= y; ++x) {
    table[x] = std::max(table[x], y);
    // y can stay the same over several steps, so an entry may be hit again; the maximum keeps the
    // widest value. With radius 3, entry 3 gets 0 first and then 1.
    table[y] = std::max(table[y], x);
    if (d < 0) {
      d += 4 * static_cast<i64>(x) + 6;
    } else {
      d += 4 * (static_cast<i64>(x) - y) + 10;
      --y;
    }
  }
}

// A span wholly outside comes back with left above right: 5..8 held to 10..20 gives 10..8. Callers
// must test for that before writing.
void ClampSpan(i32* left, i32* right, i32 lo, i32 hi) {
  *left = std::max(*left, lo);
  *right = std::min(*right, hi);
}

void FillByteColumn(u8* column, i32 pitch, i32 first, i32 n, i32 height, u8 value) {
  for (i32 row = first; row <= first + n; ++row)
    if (row >= 0 && row < height) column[static_cast<ptrdiff_t>(row) * pitch] = value;
}

void FillCircleSpans(u8* topLeft, i32 pitch, i32 width, i32 height, i32 cx, i32 cy, i32 radius, const i32* table,
                     u8 value) {
  const i32 r = radius < 0 ? -radius : radius;
  for (i32 k = 1; k <= r; ++k) {
    const i64 h = table[k];
    // Wide arithmetic: a centre far outside must not wrap into the map.
    const i64 left = std::max<i64>(0, cx - h), right = std::min<i64>(width - 1, cx + h);
    if (left >= right) continue;
    const i64 rows[2] = {static_cast<i64>(cy) + k - 1, static_cast<i64>(cy) - k};
    for (i64 row : rows) {
      if (row < 0 || row >= height) continue;
      u8* line = topLeft + static_cast<ptrdiff_t>(row) * pitch;
      std::fill(line + left, line + right + 1, value);
    }
  }
}

bool DrawFilledEllipse(CAlphaSurface* source, Rect* clippedRectOut, CAlphaSurface* destination, const Rect* rect,
                       i32 cx, i32 cy, i32 radius, u32 value, i32* spanBuffer) {
  if (!destination) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (source == destination) source = nullptr;
  Rect area;
  const bool inside = ClipEllipseRect(&area, destination, rect, source);
  if (clippedRectOut) *clippedRectOut = area;
  if (!inside) return true;
  // The centre is given from the requested rectangle's corner; keep it there
  // when clipping moved the corner.
  if (rect) {
    // With a rectangle starting at -10 that was clipped to 0, a centre of 30 becomes 20.
    cx += rect->left - area.left;
    cy += rect->top - area.top;
  }
  const i32 width = area.Width(), height = area.Height();

  u8* topLeft = nullptr;
  i32 pitch = 0;
  if (source) {
    if (static_cast<i32>(source->Width()) < width || static_cast<i32>(source->Height()) < height) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
    topLeft = source->GetTopRow();
    pitch = source->Pitch();
  } else {
    pitch = destination->Pitch();
    topLeft = destination->GetTopRow();
    if (topLeft) topLeft += static_cast<ptrdiff_t>(area.top) * pitch + area.left;
  }
  if (!topLeft) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }

  // Taken in 64 bits because the magnitude of the smallest i32 does not fit an i32.
  const i64 r64 = std::llabs(static_cast<i64>(radius));
  if (r64 == 0) return true;
  // The span table grows with the radius; radii far beyond any map are refused
  // rather than allocated.
  if (r64 > kMaxEllipseRadius) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const i32 r = static_cast<i32>(r64);
  std::unique_ptr<i32[]> owned;
  i32* table = spanBuffer;
  if (!table) {
    owned.reset(new (std::nothrow) i32[static_cast<size_t>(r) + 1]);
    if (!owned) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
    table = owned.get();
  }
  BuildCircleSpanTable(table, r);
  FillCircleSpans(topLeft, pitch, width, height, cx, cy, r, table, static_cast<u8>(value));
  return true;
}
