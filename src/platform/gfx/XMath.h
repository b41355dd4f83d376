#pragma once
// Matrix and vector helpers in the convention the drawing code uses: row
// vectors (v x M), left-handed matrices, 32-bit floats; TransformCoord divides
// by w.
#include <cstddef>

namespace plat::gfx::xmath {

struct Vec2 {
  float x = 0, y = 0;
};
struct Vec3 {
  float x = 0, y = 0, z = 0;
};
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};
struct Matrix4 {
  float m[4][4] = {};
  static Matrix4 Identity();
  friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
Matrix4 Translation(float x, float y, float z);
Matrix4 Scaling(float x, float y, float z);
Matrix4 RotationX(float angle);
Matrix4 RotationY(float angle);
Matrix4 RotationZ(float angle);
Matrix4 LookAtLH(Vec3 eye, Vec3 at, Vec3 up);
Matrix4 PerspectiveFovLH(float fovy, float aspect, float zn, float zf);
Matrix4 PerspectiveLH(float w, float h, float zn, float zf);
// False (and out untouched) when m is singular.
bool Inverse(Matrix4* out, const Matrix4& m);
Vec4 Transform(Vec4 v, const Matrix4& m);
Vec3 TransformCoord(Vec3 v, const Matrix4& m);
Vec2 TransformCoord(Vec2 v, const Matrix4& m);
void TransformCoordArray(Vec3* out, size_t outStride, const Vec3* in, size_t inStride, const Matrix4& m, size_t n);
Vec3 Subtract(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
float Dot(Vec3 a, Vec3 b);
Vec3 Normalize(Vec3 v);
Vec2 Normalize(Vec2 v);

}  // namespace plat::gfx::xmath
