#pragma once
// Interpolation, angle and percentage helpers of the title and the extras
// screens. Interpolation clamps its parameter to 0..1; angles are degrees.
#include "platform/base/Types.h"

// Truncates (1 - t) x a + t x b, computed in float.
i32 LerpInt(i32 a, i32 b, float t);
float LerpFloat(float a, float b, float t);
Point LerpPoint(const Point& p, const Point& q, float t);
// out[i] = lerp of p[i] and q[i] for the three components.
void LerpVector(float* out, const float* p, const float* q, float t);

float DegSin(float degrees);
float DegCos(float degrees);
float DegTan(float degrees);
float ASinDeg(float x);
float ACosDeg(float x);
float ATan2Deg(float y, float x);
float DegToRad(float degrees);
float RadToDeg(float radians);

// a x 100 / b; 0 when either is 0.
u32 Percent(u32 a, u32 b);
// a x p / 100.
u32 PercentOf(u32 a, u32 p);
// a - b when b < a, else 0.
u32 SubtractFloor(u32 a, u32 b);
