#pragma once
// Untextured lines, a cross marker, line strips and triangle lists, and a
// textured triangle list, each one draw call with the "Normal" blend states.
// The screen forms draw in pixels; the 3D forms go through the device's
// world, view and projection transforms of the program's graphics object.
#include "platform/base/Types.h"

class CGraphics;
class CTexture;

struct PolyPoint3 {
  float x, y, z;
};
struct PolyWeightedPoint {
  float x, y, z, alphaFactor;  // 0.0..1.0 fades the vertex
};
struct PolyTexturedPoint {
  float x, y, z, u, v;  // u, v in texels
};

HRESULT DrawScreenLine(CGraphics* graphics, i32 x0, i32 y0, i32 x1, i32 y1, u32 color, u8 alpha);
HRESULT DrawScreenCross(CGraphics* graphics, i32 x, i32 y, i32 radius, u32 color, u8 alpha);
HRESULT DrawLine3D(const PolyPoint3* a, const PolyPoint3* b, u32 color, u8 alpha, bool depth);
HRESULT DrawLineStrip3D(const PolyPoint3* points, u32 count, u32 color, u8 alpha, bool depth);
HRESULT DrawTriangles3D(const PolyPoint3* points, u32 count, u32 color, u8 alpha, bool depth);
HRESULT DrawWeightedTriangles3D(const PolyWeightedPoint* points, u32 count, u32 color, u8 alpha, bool depth);
HRESULT DrawTexturedTriangles3D(const PolyTexturedPoint* points, u32 count, u32 color, u8 alpha, bool depth,
                                CTexture* texture);
