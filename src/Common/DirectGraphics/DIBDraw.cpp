// Outlines on DIB surfaces.
#include "Common/DirectGraphics/DIBDraw.h"

#include <cmath>
#include <cstdlib>

#include "Lib/app/Trace.h"
#include "platform/gfx/PixelFormat.h"

namespace {
constexpr u32 kRed = 0x0000FF;  // COLORREF
constexpr i32 kCrossArm = 4;    // pixels on each side of the centre

// All clipping happens here, per pixel, so the outline functions may pass any coordinates. `pixel`
// is already converted from a COLORREF, and d.bits must not be null.
void Plot(const DibDescription& d, i32 x, i32 y, u32 pixel) {
  if (x < 0 || y < 0 || x >= d.width || y >= d.height) return;
  plat::gfx::StorePixel(d.bits + static_cast<size_t>(y) * d.widthBytes + static_cast<size_t>(x) * 4, 4, pixel);
}

bool Usable(const CDIBSurface* dib) { return dib && dib->Description().bits; }
}  // namespace

// A point outside the surface still counts as success; false means there is no surface.
bool SetDIBPixel(CDIBSurface* dib, i32 x, i32 y, u32 colorRef) {
  if (!Usable(dib)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  Plot(dib->Description(), x, y, dib->ColorRefToPixel(colorRef));
  return true;
}

namespace {
// Bresenham from the start point up to, not including, the end point; with
// dotted, only the pixels at even steps are set.
bool Line(CDIBSurface* dib, i32 x0, i32 y0, i32 x1, i32 y1, u32 colorRef, bool dotted) {
  if (!Usable(dib)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const DibDescription& d = dib->Description();
  const u32 pixel = dib->ColorRefToPixel(colorRef);
  // 64 bits, because the difference of two i32 values may not fit in 32. dy is kept negative, as
  // the error term below expects.
  const i64 dx = std::llabs(i64{x1} - x0), dy = -std::llabs(i64{y1} - y0);
  const i32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  i64 err = dx + dy;
  i32 x = x0, y = y0;
  // From (0,0) to (3,1) this sets (0,0), (1,0) and (2,1); dotted, only (0,0) and (2,1). Equal end
  // points set nothing. Steps outside the surface are walked as well.
  for (u64 step = 0; x != x1 || y != y1; ++step) {
    if (!dotted || step % 2 == 0) Plot(d, x, y, pixel);
    // Taken before either update, since both tests must see the same error value.
    const i64 e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return true;
}
}  // namespace

bool DrawDIBLine(CDIBSurface* dib, i32 x0, i32 y0, i32 x1, i32 y1, u32 colorRef) {
  return Line(dib, x0, y0, x1, y1, colorRef, false);
}

bool DrawDIBDottedLine(CDIBSurface* dib, i32 x0, i32 y0, i32 x1, i32 y1, u32 colorRef) {
  return Line(dib, x0, y0, x1, y1, colorRef, true);
}

bool DrawDIBEllipse(CDIBSurface* dib, const Rect& b, u32 colorRef) {
  if (!Usable(dib)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (b.right - b.left < 1 || b.bottom - b.top < 1) return true;
  const DibDescription& d = dib->Description();
  const u32 pixel = dib->ColorRefToPixel(colorRef);
  // Centre and radii are measured between pixel centres: bounds 0 to 5 give centre 2 and radius 2,
  // so the outline touches pixels 0 and 4.
  const double cx = (static_cast<double>(b.left) + b.right - 1) / 2, cy = (static_cast<double>(b.top) + b.bottom - 1) / 2;
  const double rx = (static_cast<double>(b.right) - b.left - 1) / 2, ry = (static_cast<double>(b.bottom) - b.top - 1) / 2;
  // Distance of the outline from the centre line at `along`. A one-pixel side has radius 0 and
  // would divide by zero; q >= 1 is cut off to keep the root real.
  auto offset = [](double along, double radius, double other) {
    if (radius <= 0) return 0.0;
    const double q = along / radius;
    return q >= 1 ? 0.0 : other * std::sqrt(1 - q * q);
  };
  // One pass per axis, so steep and flat parts of the outline both stay connected.
  for (i32 x = b.left; x < b.right; ++x) {
    const double h = offset(x - cx, rx, ry);
    Plot(d, x, static_cast<i32>(std::lround(cy - h)), pixel);
    Plot(d, x, static_cast<i32>(std::lround(cy + h)), pixel);
  }
  for (i32 y = b.top; y < b.bottom; ++y) {
    const double w = offset(y - cy, ry, rx);
    Plot(d, static_cast<i32>(std::lround(cx - w)), y, pixel);
    Plot(d, static_cast<i32>(std::lround(cx + w)), y, pixel);
  }
  return true;
}

bool DrawMosaicAreas(const COxMosaicArea* areas, CDIBSurface* dib) {
  if (!areas || !Usable(dib)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // An empty list draws nothing and still succeeds. Areas that reach past the surface are clipped
  // by Plot.
  for (const COxMosaicArea::Node* n = areas->First(); n; n = areas->NextOf(n)) {
    const Rect b = MosaicBounds(n->area);
    DrawDIBEllipse(dib, b, kRed);
    const i32 x = static_cast<i32>((i64{b.left} + b.right) / 2), y = static_cast<i32>((i64{b.top} + b.bottom) / 2);
    // The + 1 makes up for the end point a line leaves out: x - 4 to x + 4 is nine pixels.
    DrawDIBLine(dib, x - kCrossArm, y, x + kCrossArm + 1, y, kRed);
    DrawDIBLine(dib, x, y - kCrossArm, x, y + kCrossArm + 1, kRed);
  }
  return true;
}
