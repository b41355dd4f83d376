/*
 * Combines, clips and subtracts rectangles, and scales and turns vectors. Subtraction rests on the
 * clip: RectSubtract trims a copy of b to a, then cuts what is left of a around it. Where an
 * output may share storage with an input, the results are worked out from locals.
 */
#include "PixelOps/RectOps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void RectUnion(RECT* out, const RECT* a, const RECT* b) {
  // Read everything first: out may be a or b.
  const RECT ca = *a, cb = *b;
  out->left = std::min(ca.left, cb.left);
  out->right = std::max(ca.right, cb.right);
  out->top = std::min(ca.top, cb.top);
  out->bottom = std::max(ca.bottom, cb.bottom);
}

bool ClipBlitRect(RECT* insets, const RECT* bounds, RECT* r) {
  // Right and bottom insets are negative: r spanning 90..120 in bounds 0..100 gets right = -20.
  // When r lies outside, its edges cross: 120..130 ends as 120..100 and the result is false, with
  // r already changed.
  const i32 left = r->left < bounds->left ? bounds->left - r->left : 0;
  const i32 right = r->right > bounds->right ? bounds->right - r->right : 0;
  const i32 top = r->top < bounds->top ? bounds->top - r->top : 0;
  const i32 bottom = r->bottom > bounds->bottom ? bounds->bottom - r->bottom : 0;
  if (insets) {
    insets->left = left;
    insets->top = top;
    insets->right = right;
    insets->bottom = bottom;
  }
  r->left += left;
  r->right += right;
  r->top += top;
  r->bottom += bottom;
  return r->right - r->left > 0 && r->bottom - r->top > 0;
}

int RectSubtract(RECT out[4], const RECT* a, const RECT* b) {
  RECT c = *b;
  if (!ClipBlitRect(nullptr, a, &c)) {
    out[0] = *a;
    return 1;
  }
  int n = 0;
  // The bands take a's full width and the side parts only c's height, so the pieces never overlap.
  // With a = 0,0,10,10 and b = 2,3,5,6 the bands are 0,0,10,3 and 0,6,10,10, the sides 0,3,2,6 and
  // 5,3,10,6.
  if (a->top < c.top) out[n++] = RECT{a->left, a->top, a->right, c.top};
  if (a->bottom > c.bottom) out[n++] = RECT{a->left, c.bottom, a->right, a->bottom};
  if (c.top < c.bottom) {
    if (a->left < c.left) out[n++] = RECT{a->left, c.top, c.left, c.bottom};
    if (a->right > c.right) out[n++] = RECT{c.right, c.top, a->right, c.bottom};
  }
  return n;
}

bool RotateVectorFixed(VectorI* out, const VectorI* v, const ScaleFixed* scale, i32 angle) {
  // Arithmetic shifts of signed 64-bit values round toward minus infinity.
  const i64 p = (static_cast<i64>(v->x) * scale->x) >> 16;
  const i64 q = (static_cast<i64>(v->y) * scale->y) >> 16;
  const double r = static_cast<double>(angle) * (-1.0 / 65536.0) * std::numbers::pi * 2.0;
  // A quarter turn, angle 16384, gives s = -65536 and c = 0, so (100, 0) at scale 1.0 becomes (0,
  // 100).
  const i64 s = static_cast<i32>(std::sin(r) * 65536.0);
  const i64 c = static_cast<i32>(std::cos(r) * 65536.0);
  out->x = static_cast<i32>(static_cast<u32>(static_cast<u64>((c * p + s * q) >> 16)));
  out->y = static_cast<i32>(static_cast<u32>(static_cast<u64>((c * q - s * p) >> 16)));
  return true;
}

bool RotateVectorF(VectorI* out, const VectorI* v, const ScaleF* scale, float f) {
  const double x = static_cast<double>(v->x) * scale->x;
  const double y = static_cast<double>(v->y) * scale->y;
  const double r = -static_cast<double>(f) * std::numbers::pi * 2.0;
  const double a = std::sin(r), b = std::cos(r);
  // The cast truncates where the fixed-point version floors: -1.5 becomes -1 here and -2 there.
  out->x = static_cast<i32>(a * y + b * x);
  out->y = static_cast<i32>(b * y - a * x);
  return true;
}
