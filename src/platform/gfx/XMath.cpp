/*
 * Builds 4x4 float matrices and applies them to points held as row vectors. A point stands on the
 * left of the matrix, so translation sits in row 3 and Multiply(a, b) applies a first, then b.
 * World, view and projection are therefore multiplied in that order, and TransformCoord does the
 * final division by w. Builders that do not start from Identity count on a new Matrix4 being all
 * zero. Nothing is shared between calls.
 */
#include "platform/gfx/XMath.h"

#include <cmath>
#include <cstring>

namespace plat::gfx::xmath {

Matrix4 Matrix4::Identity() {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

// Order matters: scaling by 2 and then moving by 10 takes x = 1 to 12, while the reverse gives 22.
// The result is built in a local, so it may be assigned back to either operand.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

Matrix4 Translation(float x, float y, float z) {
  Matrix4 r = Matrix4::Identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix4 Scaling(float x, float y, float z) {
  Matrix4 r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  r.m[3][3] = 1.0f;
  return r;
}

// Angles are in radians. A positive quarter turn takes +y to +z here, +z to +x in RotationY and +x
// to +y in RotationZ, which is why the minus sign sits on the other side in RotationY.
Matrix4 RotationX(float a) {
  Matrix4 r = Matrix4::Identity();
  const float c = std::cos(a), s = std::sin(a);
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

Matrix4 RotationY(float a) {
  Matrix4 r = Matrix4::Identity();
  const float c = std::cos(a), s = std::sin(a);
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

Matrix4 RotationZ(float a) {
  Matrix4 r = Matrix4::Identity();
  const float c = std::cos(a), s = std::sin(a);
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

Vec3 Subtract(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Normalize(Vec3 v) {
  const float len = std::sqrt(Dot(v, v));
  // A zero vector comes back unchanged instead of being divided by zero.
  if (len == 0.0f) return v;
  return {v.x / len, v.y / len, v.z / len};
}

Vec2 Normalize(Vec2 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  if (len == 0.0f) return v;
  return {v.x / len, v.y / len};
}

// The camera axes fill the columns, so transforming a point takes its dot product with each axis,
// and row 3 moves the eye to the origin. y needs no normalising because z and x are already
// perpendicular unit vectors. up must not be parallel to the view direction, or x and y become
// zero.
Matrix4 LookAtLH(Vec3 eye, Vec3 at, Vec3 up) {
  const Vec3 z = Normalize(Subtract(at, eye));
  const Vec3 x = Normalize(Cross(up, z));
  const Vec3 y = Cross(z, x);
  Matrix4 r = Matrix4::Identity();
  r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x;
  r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y;
  r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z;
  r.m[3][0] = -Dot(x, eye);
  r.m[3][1] = -Dot(y, eye);
  r.m[3][2] = -Dot(z, eye);
  return r;
}

Matrix4 PerspectiveFovLH(float fovy, float aspect, float zn, float zf) {
  const float ys = 1.0f / std::tan(fovy / 2.0f);
  const float xs = ys / aspect;
  Matrix4 r;
  r.m[0][0] = xs;
  r.m[1][1] = ys;
  // Together with row 3 this maps depth zn to 0 and zf to 1 after the division by w, which is the
  // view z. With zn = 1 and zf = 2 the terms are 2 and -2: z = 1 gives 0 / 1, and z = 2 gives 2 /
  // 2. The planes must differ.
  r.m[2][2] = zf / (zf - zn);
  r.m[2][3] = 1.0f;
  r.m[3][2] = -zn * zf / (zf - zn);
  return r;
}

// w and h measure the view at the near plane: x = w / 2 at z = zn becomes zn, and divided by w =
// zn it lands on 1. Depth is mapped as in PerspectiveFovLH.
Matrix4 PerspectiveLH(float w, float h, float zn, float zf) {
  Matrix4 r;
  r.m[0][0] = 2.0f * zn / w;
  r.m[1][1] = 2.0f * zn / h;
  r.m[2][2] = zf / (zf - zn);
  r.m[2][3] = 1.0f;
  r.m[3][2] = zn * zf / (zn - zf);
  return r;
}

// The right half starts as the identity and ends as the inverse. out is written only after
// success, so it keeps its value when false is returned, and it may be the source itself.
bool Inverse(Matrix4* out, const Matrix4& src) {
  // Gauss-Jordan elimination with partial pivoting, in double.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = src.m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int p = c;
    // Taking the largest entry left in the column avoids dividing by zero or by a needlessly small
    // number. If even that is exactly 0, the matrix has no inverse.
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (a[p][c] == 0.0) return false;
    if (p != c)
      for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
    // Copied first, because the loop overwrites a[c][c] while the rest of the row still needs the
    // old value. f below is copied for the same reason.
    const double d = a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(a[i][j + 4]);
  return true;
}

Vec4 Transform(Vec4 v, const Matrix4& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
          v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

Vec3 TransformCoord(Vec3 v, const Matrix4& m) {
  const Vec4 r = Transform({v.x, v.y, v.z, 1.0f}, m);
  // With w = 0 there is nothing to divide by, so the undivided coordinates are returned. The Vec2
  // form does the same.
  if (r.w == 0.0f) return {r.x, r.y, r.z};
  return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vec2 TransformCoord(Vec2 v, const Matrix4& m) {
  const Vec4 r = Transform({v.x, v.y, 0.0f, 1.0f}, m);
  if (r.w == 0.0f) return {r.x, r.y};
  return {r.x / r.w, r.y / r.w};
}

// Strides are in bytes, so the points may sit inside larger vertices. memcpy lets them lie at any
// alignment, and each point is read in full before its result is written, so working in place with
// equal strides is fine.
void TransformCoordArray(Vec3* out, size_t outStride, const Vec3* in, size_t inStride, const Matrix4& m, size_t n) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  auto* i = reinterpret_cast<const unsigned char*>(in);
  for (size_t k = 0; k < n; ++k) {
    Vec3 v;
    std::memcpy(&v, i + k * inStride, sizeof v);
    const Vec3 r = TransformCoord(v, m);
    std::memcpy(o + k * outStride, &r, sizeof r);
  }
}

}  // namespace plat::gfx::xmath
