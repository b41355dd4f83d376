// Lines and polygons.
#include "Common/DirectGraphics/DrawPolygon.h"

#include <vector>

#include "Common/DirectGraphics/Functor/GsBlendFunc_Normal.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Trace.h"

using namespace plat::gfx;

namespace {

// A vertex already in screen pixels. The fields must keep this order, as the device reads them by
// the vertex format code and steps by the size of the struct.
struct ScreenVertex {
  float x, y, z, rhw;
  u32 diffuse;
};
struct Vertex3 {
  float x, y, z;
  u32 diffuse;
};
struct TexturedVertex3 {
  float x, y, z;
  u32 diffuse;
  float u, v;
};
// Each code describes one of the three structs above; a field added or moved there needs a
// matching code here.
constexpr u32 kScreenFvf = 0x44, k3DFvf = 0x42, kTextured3DFvf = 0x142;

// Turns a COLORREF, which has red in its lowest byte, into the device's ARGB order. Colour
// 0x00332211 with alpha 0x80 becomes 0x80112233.
u32 VertexColor(u32 colorRef, u32 alpha) {
  return (alpha & 0xFF) << 24 | (colorRef & 0xFF) << 16 | ((colorRef >> 8) & 0xFF) << 8 | ((colorRef >> 16) & 0xFF);
}

enum class StageKind { Modulate, DiffuseOnly };

// The states of every draw here, in their order.
void SetStates(Device* d, u32 fvfCode, Texture* texture, bool texturedStates, StageKind stage, bool depth) {
  // With no vertex shader set, the fixed pipeline interprets the vertices by the format code.
  d->SetVertexShader(nullptr);
  d->SetFVF(fvfCode);
  d->SetTexture(0, texture);
  if (texturedStates)
    GsBlendFunc::Normal::SetRenderStates(d, 1);
  else
    GsBlendFunc::Normal::SetRenderStatesNoTexture(d, 1);
  if (stage == StageKind::Modulate)
    GsBlendFunc::Normal::SetTextureStageStates(d, 0);
  else
    GsBlendFunc::Normal::SetTextureStageStatesNoTexture(d, 0);
  // These follow the blend helpers so that they have the last word on the states both may set.
  // Depth is at most tested, never written, so shapes drawn here do not hide later ones. Nothing
  // is put back after the draw.
  d->SetRenderState(RS::Clipping, 1);
  d->SetRenderState(RS::Lighting, 0);
  d->SetRenderState(RS::ZEnable, depth ? 1 : 0);
  d->SetRenderState(RS::ZWriteEnable, 0);
  d->SetRenderState(RS::CullMode, cull::None);
  d->SetRenderState(RS::Wrap0, 0);
}

// The 3D draws use the program's own device, whereas the screen draws use that of the CGraphics
// they are given.
Device* ProgramDevice() { return TheGraphics().GetDevice(); }

// Expects two vertices for each line, and hands back the result of the draw, which the 3D
// functions do not.
HRESULT DrawScreenLines(CGraphics* graphics, const ScreenVertex* v, u32 lines) {
  Device* d = graphics->GetDevice();
  SetStates(d, kScreenFvf, nullptr, false, StageKind::Modulate, false);
  return d->DrawPrimitiveUP(PrimitiveType::LineList, lines, v, sizeof(ScreenVertex));
}

}  // namespace

HRESULT DrawScreenLine(CGraphics* graphics, i32 x0, i32 y0, i32 x1, i32 y1, u32 color, u8 alpha) {
  const u32 c = VertexColor(color, alpha);
  // The end points are used as given, without the extra pixel that DrawScreenCross adds.
  const ScreenVertex v[2] = {{static_cast<float>(x0), static_cast<float>(y0), 0.5f, 1.0f, c},
                             {static_cast<float>(x1), static_cast<float>(y1), 0.5f, 1.0f, c}};
  return DrawScreenLines(graphics, v, 1);
}

HRESULT DrawScreenCross(CGraphics* graphics, i32 x, i32 y, i32 radius, u32 color, u8 alpha) {
  const u32 c = VertexColor(color, alpha);
  // With x = 100 and radius 3 the horizontal line runs from 97 to 104 and covers 97 to 103: seven
  // pixels with the centre in the middle.
  const float fx = static_cast<float>(x), fy = static_cast<float>(y), r = static_cast<float>(radius);
  // The extra pixel makes each line cover its last pixel.
  const ScreenVertex v[4] = {{fx - r, fy, 0.5f, 1.0f, c},
                             {fx + r + 1.0f, fy, 0.5f, 1.0f, c},
                             {fx, fy - r, 0.5f, 1.0f, c},
                             {fx, fy + r + 1.0f, 0.5f, 1.0f, c}};
  return DrawScreenLines(graphics, v, 2);
}

// Both points must be valid, as they are read unchecked. The result is Ok whatever the draw
// returned.
HRESULT DrawLine3D(const PolyPoint3* a, const PolyPoint3* b, u32 color, u8 alpha, bool depth) {
  const u32 c = VertexColor(color, alpha);
  const Vertex3 v[2] = {{a->x, a->y, a->z, c}, {b->x, b->y, b->z, c}};
  Device* d = ProgramDevice();
  SetStates(d, k3DFvf, nullptr, false, StageKind::Modulate, depth);
  d->DrawPrimitiveUP(PrimitiveType::LineList, 1, v, sizeof(Vertex3));
  return hr::Ok;
}

HRESULT DrawLineStrip3D(const PolyPoint3* points, u32 count, u32 color, u8 alpha, bool depth) {
  if (!points) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // This also guards the count - 1 below, which would wrap to a huge number for zero points.
  if (count < 2) return hr::Ok;  // no line to draw
  const u32 c = VertexColor(color, alpha);
  std::vector<Vertex3> v(count);
  for (u32 i = 0; i < count; ++i) v[i] = Vertex3{points[i].x, points[i].y, points[i].z, c};
  Device* d = ProgramDevice();
  SetStates(d, k3DFvf, nullptr, false, StageKind::Modulate, depth);
  d->DrawPrimitiveUP(PrimitiveType::LineStrip, count - 1, v.data(), sizeof(Vertex3));
  return hr::Ok;
}

HRESULT DrawTriangles3D(const PolyPoint3* points, u32 count, u32 color, u8 alpha, bool depth) {
  if (!points) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (count < 3) return hr::Ok;
  const u32 c = VertexColor(color, alpha);
  std::vector<Vertex3> v(count);
  for (u32 i = 0; i < count; ++i) v[i] = Vertex3{points[i].x, points[i].y, points[i].z, c};
  Device* d = ProgramDevice();
  SetStates(d, k3DFvf, nullptr, false, StageKind::DiffuseOnly, depth);
  // Three points make a triangle and a remainder is ignored: 7 points draw two triangles. This is
  // the one draw here that uses the DiffuseOnly stage.
  d->DrawPrimitiveUP(PrimitiveType::TriangleList, count / 3, v.data(), sizeof(Vertex3));
  return hr::Ok;
}

HRESULT DrawWeightedTriangles3D(const PolyWeightedPoint* points, u32 count, u32 color, u8 alpha, bool depth) {
  if (!points) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (count < 3) return hr::Ok;
  std::vector<Vertex3> v(count);
  for (u32 i = 0; i < count; ++i) {
    // Each point scales the common alpha: a factor of 0.5 with alpha 200 gives 100. Only the low
    // byte is kept, so factors belong between 0 and 1; 1.5 would give 300, which wraps to 44.
    // Going through i64 keeps a negative product defined.
    const u32 a = static_cast<u32>(static_cast<i64>(points[i].alphaFactor * static_cast<float>(alpha))) & 0xFF;
    v[i] = Vertex3{points[i].x, points[i].y, points[i].z, VertexColor(color, a)};
  }
  Device* d = ProgramDevice();
  SetStates(d, k3DFvf, nullptr, false, StageKind::Modulate, depth);
  d->DrawPrimitiveUP(PrimitiveType::TriangleList, count / 3, v.data(), sizeof(Vertex3));
  return hr::Ok;
}

HRESULT DrawTexturedTriangles3D(const PolyTexturedPoint* points, u32 count, u32 color, u8 alpha, bool depth,
                                CTexture* texture) {
  if (!points || !texture || !texture->DeviceTexture()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (count < 3) return hr::Ok;
  const u32 c = VertexColor(color, alpha);
  // The points give u and v in texels, while the device wants fractions of the texture: 64 on a
  // texture of size 256 becomes 0.25. The one size serves both axes.
  const float inv = 1.0f / static_cast<float>(texture->Size());
  std::vector<TexturedVertex3> v(count);
  for (u32 i = 0; i < count; ++i)
    v[i] = TexturedVertex3{points[i].x, points[i].y, points[i].z, c, points[i].u * inv, points[i].v * inv};
  Device* d = ProgramDevice();
  SetStates(d, kTextured3DFvf, texture->DeviceTexture(), true, StageKind::Modulate, depth);
  d->DrawPrimitiveUP(PrimitiveType::TriangleList, count / 3, v.data(), sizeof(TexturedVertex3));
  // Unbinds the texture, so that the device does not hold on to it after the draw.
  d->SetTexture(0, nullptr);
  return hr::Ok;
}
