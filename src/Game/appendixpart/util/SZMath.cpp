/*
 * Small functions without state, each result depending only on the arguments.
 */
#include "Game/appendixpart/util/SZMath.h"

#include <algorithm>
#include <cmath>

namespace {

// The factors the screens were tuned with, kept as they are.
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

}  // namespace

i32 LerpInt(i32 a, i32 b, float t) {
  // Outside 0..1 the nearer end is returned. The cast below drops the fraction toward zero:
  // halfway from 0 to 5 gives 2, and from 0 to -5 gives -2.
  t = Clamp01(t);
  return static_cast<i32>((1.0f - t) * static_cast<float>(a) + t * static_cast<float>(b));
}

float LerpFloat(float a, float b, float t) {
  t = Clamp01(t);
  return (1.0f - t) * a + t * b;
}

Point LerpPoint(const Point& p, const Point& q, float t) { return {LerpInt(p.x, q.x, t), LerpInt(p.y, q.y, t)}; }

void LerpVector(float* out, const float* p, const float* q, float t) {
  // Each component is read before it is written, so out may be the same array as p or q.
  for (int i = 0; i < 3; ++i) out[i] = LerpFloat(p[i], q[i], t);
}

float DegSin(float degrees) { return std::sin(degrees * kDegToRad); }
float DegCos(float degrees) { return std::cos(degrees * kDegToRad); }
float DegTan(float degrees) { return std::tan(degrees * kDegToRad); }
// An argument outside -1..1 gives NaN, here and in ACosDeg.
float ASinDeg(float x) { return std::asin(x) * kRadToDeg; }
float ACosDeg(float x) { return std::acos(x) * kRadToDeg; }
float ATan2Deg(float y, float x) { return std::atan2(y, x) * kRadToDeg; }
float DegToRad(float degrees) { return degrees * kDegToRad; }
float RadToDeg(float radians) { return radians * kRadToDeg; }

// The product is taken in 32 bits, so a must not exceed 42949672. The division truncates: 1 of 3
// gives 33.
u32 Percent(u32 a, u32 b) { return a == 0 || b == 0 ? 0 : a * 100 / b; }
u32 PercentOf(u32 a, u32 p) { return a * p / 100; }
// Compared first, because an unsigned difference below zero would wrap to a huge value.
u32 SubtractFloor(u32 a, u32 b) { return b < a ? a - b : 0; }
