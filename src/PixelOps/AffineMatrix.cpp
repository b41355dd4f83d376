// 16.16 matrix operations of the affine blits. Products are formed in 64
// bits and shifted arithmetically (rounding toward minus infinity); the low
// 32 bits are stored.
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "PixelOps/AffineBlit.h"

namespace {

// Keeps the value modulo 2^32 instead of clamping it, so 2^32 + 5 becomes 5.
inline i32 AffineMatrixLow32(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }

struct SinCos {
  i64 s, c;
};
// The casts drop the fraction toward zero, so the tiny nonzero cosine that floating point gives
// for a quarter turn becomes exactly 0, and the sine 65536.
SinCos FixedSinCos(double t) {
  return {static_cast<i32>(std::sin(t) * 65536.0), static_cast<i32>(std::cos(t) * 65536.0)};
}
SinCos AngleSinCos(i32 angle) {
  return FixedSinCos(static_cast<double>(angle) * (1.0 / 65536.0) * std::numbers::pi * 2.0);
}

// Centre of a rectangle plus half a pixel, so that the final shifts round to
// nearest; w and h are its size.
void CentreOf(const RECT* r, i64* cx, i64* cy, i64* w, i64* h) {
  *w = static_cast<i64>(r->right) - r->left;
  *h = static_cast<i64>(r->bottom) - r->top;
  *cx = static_cast<i64>(AffineMatrixLow32(static_cast<i64>(static_cast<u32>(r->left) << 16))) + *w * 32768 + 32768;
  *cy = static_cast<i64>(AffineMatrixLow32(static_cast<i64>(static_cast<u32>(r->top) << 16))) + *h * 32768 + 32768;
}

// Centre and half extents are 16.16, the edges whole pixels. CentreOf has already added the
// rounding half, so the shifts here need no further bias.
void BoxAbout(RECT* out, i64 cx, i64 cy, i64 hx, i64 hy) {
  *out = RECT{AffineMatrixLow32((cx - hx) >> 16), AffineMatrixLow32((cy - hy) >> 16), AffineMatrixLow32((cx + hx) >> 16), AffineMatrixLow32((cy + hy) >> 16)};
}

}  // namespace

// Under the row-vector convention (1, 0) maps to (cos, sin): angle 16384 gives {0, 65536, -65536,
// 0}, which sends +x to +y.
bool RotationMatrix(FixedMatrix* m, i32 angle) {
  if (!m) return false;
  const SinCos sc = AngleSinCos(angle);
  *m = FixedMatrix{static_cast<i32>(sc.c), static_cast<i32>(sc.s), static_cast<i32>(-sc.s), static_cast<i32>(sc.c)};
  return true;
}

bool RotationMatrixRad(FixedMatrix* m, double radians) {
  const SinCos sc = FixedSinCos(radians);
  *m = FixedMatrix{static_cast<i32>(sc.c), static_cast<i32>(sc.s), static_cast<i32>(-sc.s), static_cast<i32>(sc.c)};
  return true;
}

// Factor 131072 (2.0) gives 32768 (0.5). A factor of 1 would give 2^32, which wraps to 0;
// AffineBlit returns before this call for magnitudes below 10.
bool InverseScaleMatrix(FixedMatrix* m, i32 xs, i32 ys) {
  if (!m) return false;
  constexpr i64 kOne = i64{1} << 32;
  *m = FixedMatrix{xs ? AffineMatrixLow32(kOne / xs) : 0, 0, 0, ys ? AffineMatrixLow32(kOne / ys) : 0};
  return true;
}

bool MatrixMultiply(FixedMatrix* out, const FixedMatrix* a, const FixedMatrix* b) {
  // All entries are read before the store, which is what lets out alias a or b.
  const i64 a00 = a->m00, a01 = a->m01, a10 = a->m10, a11 = a->m11;
  const i64 b00 = b->m00, b01 = b->m01, b10 = b->m10, b11 = b->m11;
  *out = FixedMatrix{AffineMatrixLow32((a00 * b00 + a01 * b10) >> 16), AffineMatrixLow32((a00 * b01 + a01 * b11) >> 16),
                     AffineMatrixLow32((a10 * b00 + a11 * b10) >> 16), AffineMatrixLow32((a10 * b01 + a11 * b11) >> 16)};
  return true;
}

bool MatrixInverse(FixedMatrix* out, const FixedMatrix* m) {
  const i64 m00 = m->m00, m01 = m->m01, m10 = m->m10, m11 = m->m11;
  // Each product is shifted on its own, so very small matrices also reach 0: a diagonal of 128 and
  // 128 gives 16384 >> 16 = 0.
  const i64 det = ((m00 * m11) >> 16) - ((m01 * m10) >> 16);
  if (det == 0) {
    *out = FixedMatrix{};
    // Still true, so a caller can recognise this case only by the zero matrix.
    return true;
  }
  // The 16.16 reciprocal of det. For a diagonal of 131072, det is 262144, k is 16384 and the
  // inverse diagonal is 32768.
  const i64 k = (i64{1} << 32) / det;
  *out = FixedMatrix{AffineMatrixLow32((m11 * k) >> 16), AffineMatrixLow32((-m01 * k) >> 16), AffineMatrixLow32((-m10 * k) >> 16), AffineMatrixLow32((m00 * k) >> 16)};
  return true;
}

void TransformVector(VectorI* out, const FixedMatrix* m, const VectorI* v) {
  // Each product is kept to 32 bits before the 64-bit sum.
  const i64 px = AffineMatrixLow32(static_cast<i64>(m->m00) * v->x), py = AffineMatrixLow32(static_cast<i64>(m->m10) * v->y);
  // Stored before v->x is read again for qx, hence the ban on out being v.
  out->x = AffineMatrixLow32((px + py) >> 16);
  const i64 qx = AffineMatrixLow32(static_cast<i64>(m->m01) * v->x), qy = AffineMatrixLow32(static_cast<i64>(m->m11) * v->y);
  out->y = AffineMatrixLow32((qx + qy) >> 16);
}

bool RotatedScaledBounds(RECT* out, const RECT* r, i32 xs, i32 ys, i32 angle) {
  i64 cx, cy, w, h;
  CentreOf(r, &cx, &cy, &w, &h);
  const SinCos sc = AngleSinCos(angle);
  // Scaled size in whole pixels, negative when mirrored; the absolute values below remove the
  // sign.
  const i64 W = AffineMatrixLow32((w * xs) >> 16), H = AffineMatrixLow32((h * ys) >> 16);
  // For 100x50 at scale 1 and a quarter turn, hx is 25 pixels and hy 50, giving the box {25, -25,
  // 75, 75}.
  const i64 hx = (std::llabs(sc.c * W) + std::llabs(sc.s * H)) >> 1;
  const i64 hy = (std::llabs(sc.s * W) + std::llabs(sc.c * H)) >> 1;
  BoxAbout(out, cx, cy, hx, hy);
  return true;
}

bool InverseTransformedBounds(RECT* out, const RECT* r, const FixedMatrix* m) {
  FixedMatrix mi;
  MatrixInverse(&mi, m);
  i64 cx, cy, w, h;
  CentreOf(r, &cx, &cy, &w, &h);
  // Sizes are whole pixels and entries 16.16, so the products need no shift. A singular m yields
  // zero extents and an empty box at the centre.
  const i64 hx = (std::llabs(static_cast<i64>(mi.m10) * h) + std::llabs(static_cast<i64>(mi.m00) * w)) >> 1;
  const i64 hy = (std::llabs(static_cast<i64>(mi.m11) * h) + std::llabs(static_cast<i64>(mi.m01) * w)) >> 1;
  BoxAbout(out, cx, cy, hx, hy);
  return true;
}
