// The screen plane and its sine table.
#include "Common/EffectControl/Geometric/MMPlane.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Trace.h"

namespace g = plat::gfx;

namespace {

// Half the screen in pixels: clip space runs -1..1 over 1280x720.
constexpr float kHalfWidth = 640.0f, kHalfHeight = 360.0f;
// Added to the right and bottom coordinates so that the last texel is reached.
constexpr float kEdgeBias = 0.00005f;

// Corners are numbered 0 top left, 1 top right, 2 bottom left, 3 bottom right. The two triangles
// share the diagonal from 1 to 2 and run the same way round.
constexpr u16 kQuadIndices[6] = {2, 1, 0, 3, 1, 2};
// Pairs of corners, one per line: top, right, bottom, left.
constexpr u16 kOutlineIndices[8] = {0, 1, 1, 3, 3, 2, 2, 0};
// Corner 0 is the apex, 1 the bottom left and 2 the bottom right, in the order DrawTriangle writes
// them.
constexpr u16 kTriangleIndices[3] = {0, 2, 1};

// Built on the first call and kept. Entry i is the sine of i tenths of a degree; the 901st entry
// lets 90 degrees be looked up directly when the other quadrants are folded back.
const std::array<double, 901>& SineTable() {
  static const std::array<double, 901> table = [] {
    std::array<double, 901> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = std::sin(static_cast<double>(i) * 0.1 * std::numbers::pi / 180.0);
    return t;
  }();
  return table;
}

// The size a draw takes from its first texture and rectangle.
void SourceSize(const CVTexture* texture, const Rect* rect, float* w, float* h) {
  // A rectangle decides the size even without a texture. With neither, the size is 0 and the quad
  // collapses to a point.
  if (rect) {
    *w = static_cast<float>(rect->Width());
    *h = static_cast<float>(rect->Height());
  } else {
    const float side = texture ? static_cast<float>(texture->Size()) : 0.0f;
    *w = *h = side;
  }
}

struct Coords {
  float l, t, r, b;
};
// Texel centres over the side; the edge bias is added when the set is written.
Coords TexCoordsOf(const CVTexture* texture, const Rect* rect) {
  if (!rect) return {0.0f, 0.0f, 1.0f, 1.0f};
  // The texture is read only when there is a rectangle, and must not be null then; BuildTexCoords
  // checks this first. For a side of 256, a left edge of 0 gives 0.5 / 256 and a right edge of 64
  // gives 64.5 / 256.
  const float s = static_cast<float>(texture->Size());
  return {(static_cast<float>(rect->left) + 0.5f) / s, (static_cast<float>(rect->top) + 0.5f) / s,
          (static_cast<float>(rect->right) + 0.5f) / s, (static_cast<float>(rect->bottom) + 0.5f) / s};
}

}  // namespace

// Opaque white leaves the texture unchanged when the stage multiplies it by the vertex colour.
CMMPlane::CMMPlane() : colors_{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu} {}

// The draws set none of these states again, so a change made elsewhere on the device stays in
// force until the plane is bound anew. The device is stored first because SetBlendNormal works
// through device_.
void CMMPlane::BindDevice(g::Device* device) {
  device_ = device;
  if (!device) return;
  device->SetRenderState(g::RS::ShadeMode, g::shade::Gouraud);
  device->SetRenderState(g::RS::CullMode, g::cull::None);
  device->SetRenderState(g::RS::FogEnable, 0);
  device->SetRenderState(g::RS::ZWriteEnable, 1);
  device->SetRenderState(g::RS::ZEnable, g::zb::True);
  device->SetRenderState(g::RS::ZFunc, g::cmp::LessEqual);
  device->SetTextureStageState(0, g::TSS::ColorOp, g::top::Modulate);
  device->SetTextureStageState(0, g::TSS::ColorArg1, g::ta::Texture);
  device->SetTextureStageState(0, g::TSS::ColorArg2, g::ta::Diffuse);
  device->SetTextureStageState(0, g::TSS::AlphaOp, g::top::Modulate);
  device->SetTextureStageState(0, g::TSS::AlphaArg1, g::ta::Texture);
  device->SetTextureStageState(0, g::TSS::AlphaArg2, g::ta::Diffuse);
  SetBlendNormal();
}

// The alpha test drops pixels whose alpha is below alphaRef, before any blending.
HRESULT CMMPlane::SetBlend(u32 source, u32 dest, u32 alphaRef) {
  if (!device_) return hr::Ok;
  device_->SetRenderState(g::RS::SrcBlend, source);
  device_->SetRenderState(g::RS::DestBlend, dest);
  device_->SetRenderState(g::RS::AlphaBlendEnable, 1);
  device_->SetRenderState(g::RS::AlphaTestEnable, 1);
  device_->SetRenderState(g::RS::AlphaFunc, g::cmp::GreaterEqual);
  device_->SetRenderState(g::RS::AlphaRef, alphaRef);
  return hr::Ok;
}

// A reference of 1 drops just the pixels with alpha 0.
HRESULT CMMPlane::SetBlendNormal() { return SetBlend(g::blend::SrcAlpha, g::blend::InvSrcAlpha, 1); }
// Adds the source, weighted by its alpha, to what is already there; pixels with alpha below 16 are
// not drawn.
HRESULT CMMPlane::SetBlendAdd() { return SetBlend(g::blend::SrcAlpha, g::blend::One, 16); }
// The result is the old pixel times the source colour: white leaves it alone, black makes it
// black. Source alpha counts only in the test.
HRESULT CMMPlane::SetBlendMultiply() { return SetBlend(g::blend::Zero, g::blend::SrcColor, 16); }

void CMMPlane::SetColor(u32 argb) {
  for (u32& c : colors_) c = argb;
}
void CMMPlane::SetRgb(u32 rgb) {
  for (u32 i = 0; i < 4; ++i) SetVertexRgb(i, rgb);
}
void CMMPlane::SetAlpha(u32 alpha) {
  for (u32 i = 0; i < 4; ++i) SetVertexAlpha(i, alpha);
}
// Colours reach the vertices when positions are built, so set them before the draw. A corner above
// 3 is ignored.
void CMMPlane::SetVertexColor(u32 corner, u32 argb) {
  if (corner < 4) colors_[corner] = argb;
}
void CMMPlane::SetVertexRgb(u32 corner, u32 rgb) {
  if (corner < 4) colors_[corner] = (colors_[corner] & 0xFF000000u) | (rgb & 0xFFFFFFu);
}
void CMMPlane::SetVertexAlpha(u32 corner, u32 alpha) {
  // The shift drops everything above the low byte, so 0x1FF acts as 0xFF.
  if (corner < 4) colors_[corner] = (colors_[corner] & 0xFFFFFFu) | alpha << 24;
}

// Writes position, colour and default first-set coordinates of all four corners. It must run
// before BuildTexCoords, whose values it would otherwise overwrite; the second coordinate set is
// left as it was.
void CMMPlane::BuildPositions(i32 x, i32 y, float width, float height, float scaleX, float scaleY, i32 angle) {
  const bool mirrorX = scaleX < 0, mirrorY = scaleY < 0;
  const float w = width * std::fabs(scaleX), h = height * std::fabs(scaleY);
  float l = (static_cast<float>(pivotX_) - kHalfWidth) / kHalfWidth;
  float t = -(static_cast<float>(pivotY_) - kHalfHeight) / kHalfHeight;
  float r = l + w / kHalfWidth;
  float b = t - h / kHalfHeight;
  // Mirroring swaps edges instead of moving the quad. Edges of -1.0 and -0.8 become -0.8 and -1.0,
  // while the texture coordinates stay tied to the corner numbers, so the picture flips in place.
  if (mirrorX) std::swap(l, r);
  if (mirrorY) std::swap(t, b);
  const float corners[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
  const float dx = static_cast<float>(x) / 1280.0f, dy = static_cast<float>(y) / 720.0f;
  float c = 1.0f, s = 0.0f;
  if (angle != 0) {
    const i32 a = NormalizeDegrees(angle);
    // The cosine is read as the sine 90 degrees further on; TableSin wraps the sum again, so a +
    // 90 may exceed 359.
    c = static_cast<float>(TableSin(a + 90));
    s = static_cast<float>(TableSin(a));
  }
  for (u32 i = 0; i < 4; ++i) {
    MMPlaneVertex& v = vertices_[i];
    const float px = corners[i][0], py = corners[i][1];
    v.x = (angle != 0 ? px * c - py * s : px) + dx;
    v.y = (angle != 0 ? px * s + py * c : py) + dy;
    v.z = depth_;
    v.diffuse = colors_[i];
    // Bit 0 of the corner number means right and bit 1 means bottom. These whole-texture values
    // remain when no first texture is given.
    v.u0 = (i & 1) ? 1.0f : 0.0f;
    v.v0 = (i & 2) ? 1.0f : 0.0f;
  }
  // Clearing here keeps one draw's pivot from shifting the next.
  pivotX_ = pivotY_ = 0;
}

void CMMPlane::BuildTexCoords(const CVTexture* texture0, const Rect* rect0, const CVTexture* texture1,
                              const Rect* rect1) {
  // Without a first texture the second one is ignored too. Without a second texture, its
  // coordinates keep the values of an earlier draw.
  if (!texture0) return;
  const Coords a = TexCoordsOf(texture0, rect0);
  SetTexCoords(1, a.l, a.t, a.r, a.b);
  if (!texture1) return;
  const Coords b = TexCoordsOf(texture1, rect1);
  SetTexCoords2(1, b.l, b.t, b.r, b.b);
}

// The bias goes on the right and bottom edges alone: a whole texture runs from 0 to 1.00005.
void CMMPlane::SetTexCoords(int apply, float u0, float v0, float u1, float v1) {
  if (!apply) return;
  const float r = u1 + kEdgeBias, b = v1 + kEdgeBias;
  vertices_[0].u0 = u0, vertices_[0].v0 = v0;
  vertices_[1].u0 = r, vertices_[1].v0 = v0;
  vertices_[2].u0 = u0, vertices_[2].v0 = b;
  vertices_[3].u0 = r, vertices_[3].v0 = b;
}

void CMMPlane::SetTexCoords2(int apply, float u0, float v0, float u1, float v1) {
  if (!apply) return;
  const float r = u1 + kEdgeBias, b = v1 + kEdgeBias;
  vertices_[0].u1 = u0, vertices_[0].v1 = v0;
  vertices_[1].u1 = r, vertices_[1].v1 = v0;
  vertices_[2].u1 = u0, vertices_[2].v1 = b;
  vertices_[3].u1 = r, vertices_[3].v1 = b;
}

// The vertices are passed straight from vertices_, so no vertex buffer is involved. kMMPlaneFvf
// has to match the layout of MMPlaneVertex, whose size is the stride; if setting the format fails,
// nothing is drawn.
HRESULT CMMPlane::DrawList(g::PrimitiveType type, u32 vertices, u32 primitives, const u16* indices) {
  if (!device_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  HRESULT h = device_->SetFVF(kMMPlaneFvf);
  if (Succeeded(h))
    h = device_->DrawIndexedPrimitiveUP(type, 0, vertices, primitives, indices, vertices_, sizeof(MMPlaneVertex));
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CMMPlane::Draw(i32 x, i32 y, const CVTexture* texture0, const Rect* rect0, const CVTexture* texture1,
                       const Rect* rect1, float scaleX, float scaleY, i32 angle) {
  float w, h;
  SourceSize(texture0, rect0, &w, &h);
  BuildPositions(x, y, w, h, scaleX, scaleY, angle);
  BuildTexCoords(texture0, rect0, texture1, rect1);
  return DrawList(g::PrimitiveType::TriangleList, 4, 2, kQuadIndices);
}

HRESULT CMMPlane::DrawCentered(i32 x, i32 y, const CVTexture* texture0, const Rect* rect0, const CVTexture* texture1,
                               const Rect* rect1, float scaleX, float scaleY, i32 angle) {
  float w, h;
  SourceSize(texture0, rect0, &w, &h);
  // Replaces any pivot the caller set. The size is halved as an integer before scaling: width 101
  // at scale 2 gives 50 * 2 = 100.
  SetPivot(static_cast<i32>(std::fabs(scaleX) * static_cast<float>(static_cast<i32>(w) / 2)),
           static_cast<i32>(std::fabs(scaleY) * static_cast<float>(static_cast<i32>(h) / 2)));
  return Draw(x, y, texture0, rect0, texture1, rect1, scaleX, scaleY, angle);
}

HRESULT CMMPlane::DrawInRect(const Rect* dest, const CVTexture* texture0, const Rect* rect0, const CVTexture* texture1,
                             const Rect* rect1, float scaleX, float scaleY, i32 angle) {
  if (!dest) {
    TraceLog(LW_HERE, kTraceError, u"error");
    // BuildPositions is not reached on this path, so the pivot is cleared here; otherwise it would
    // leak into the next draw.
    pivotX_ = pivotY_ = 0;
    return hr::InvalidArg;
  }
  // The size comes from the destination; rect0 and rect1 only select which part of each texture is
  // shown.
  BuildPositions(dest->left, dest->top, static_cast<float>(dest->Width()), static_cast<float>(dest->Height()), scaleX,
                 scaleY, angle);
  BuildTexCoords(texture0, rect0, texture1, rect1);
  return DrawList(g::PrimitiveType::TriangleList, 4, 2, kQuadIndices);
}

HRESULT CMMPlane::DrawInRectCentered(const Rect* dest, const CVTexture* texture0, const Rect* rect0,
                                     const CVTexture* texture1, const Rect* rect1, float scaleX, float scaleY,
                                     i32 angle) {
  // A null destination is left to DrawInRect, which reports it and clears the pivot.
  if (dest)
    SetPivot(static_cast<i32>(std::fabs(scaleX) * static_cast<float>(dest->Width() / 2)),
             static_cast<i32>(std::fabs(scaleY) * static_cast<float>(dest->Height() / 2)));
  return DrawInRect(dest, texture0, rect0, texture1, rect1, scaleX, scaleY, angle);
}

HRESULT CMMPlane::DrawOutline(i32 x, i32 y, const Rect* rect, float scaleX, float scaleY, i32 angle) {
  const float w = rect ? static_cast<float>(rect->Width()) : 0.0f, h = rect ? static_cast<float>(rect->Height()) : 0.0f;
  BuildPositions(x, y, w, h, scaleX, scaleY, angle);
  // The texture is not put back afterwards, so the caller must bind its own again before the next
  // textured draw.
  if (device_) device_->SetTexture(0, nullptr);
  return DrawList(g::PrimitiveType::LineList, 4, 4, kOutlineIndices);
}

HRESULT CMMPlane::DrawOutlineCentered(i32 x, i32 y, const Rect* rect, float scaleX, float scaleY, i32 angle) {
  if (rect)
    SetPivot(static_cast<i32>(std::fabs(scaleX) * static_cast<float>(rect->Width() / 2)),
             static_cast<i32>(std::fabs(scaleY) * static_cast<float>(rect->Height() / 2)));
  return DrawOutline(x, y, rect, scaleX, scaleY, angle);
}

// The pivot is subtracted, so that point of the triangle lands on (x, y) and stays there under
// rotation. Turning happens in pixels, before the two axes are scaled differently, which keeps the
// shape undistorted. Size 100 x 50 at (640, 360) with no pivot or turn puts the apex at pixel
// (690, 360), in clip space about (0.078, 0).
HRESULT CMMPlane::DrawTriangle(i32 x, i32 y, i32 width, i32 height, float scaleX, float scaleY, i32 angle) {
  // Corners in pixels about the position, then turned, moved to it and
  // mapped into clip space like the quad's.
  const float w = static_cast<float>(width) * scaleX, h = static_cast<float>(height) * scaleY;
  const float px = static_cast<float>(pivotX_), py = static_cast<float>(pivotY_);
  const float corners[3][2] = {{w / 2 - px, -py}, {-px, h - py}, {w - px, h - py}};
  const i32 a = NormalizeDegrees(angle);
  const float c = static_cast<float>(TableSin(a + 90)), s = static_cast<float>(TableSin(a));
  for (u32 i = 0; i < 3; ++i) {
    MMPlaneVertex& v = vertices_[i];
    const float rx = corners[i][0] * c - corners[i][1] * s + static_cast<float>(x);
    const float ry = corners[i][0] * s + corners[i][1] * c + static_cast<float>(y);
    v = MMPlaneVertex{(rx - kHalfWidth) / kHalfWidth, -(ry - kHalfHeight) / kHalfHeight, depth_, colors_[i], 0, 0, 0,
                      0};
  }
  // BuildPositions is not used for triangles, so the one-shot pivot is cleared by hand.
  pivotX_ = pivotY_ = 0;
  if (device_) device_->SetTexture(0, nullptr);
  return DrawList(g::PrimitiveType::TriangleList, 3, 1, kTriangleIndices);
}

HRESULT CMMPlane::DrawTriangleCentered(i32 x, i32 y, i32 width, i32 height, float scaleX, float scaleY, i32 angle) {
  SetPivot(static_cast<i32>(std::fabs(scaleX) * static_cast<float>(width / 2)),
           static_cast<i32>(std::fabs(scaleY) * static_cast<float>(height / 2)));
  return DrawTriangle(x, y, width, height, scaleX, scaleY, angle);
}

// ---- angles ----

i32 NormalizeDegrees(i32 degrees) {
  // The remainder takes the sign of the angle: -90 stays -90 and is then lifted to 270.
  const i32 a = degrees % 360;
  return a < 0 ? a + 360 : a;
}

i32 NormalizeDeciDegrees(i32 deciDegrees) {
  const i32 a = deciDegrees % 3600;
  return a < 0 ? a + 3600 : a;
}

// Folds the angle into the first quadrant and negates the lower half of the circle. 100 degrees
// reads entry 800, the sine of 80; 350 reads entry 100 and gives minus the sine of 10.
double TableSin(i32 degrees) {
  const auto& t = SineTable();
  const i32 a = NormalizeDegrees(degrees);
  if (a < 90) return t[static_cast<size_t>(10 * a)];
  if (a < 180) return t[static_cast<size_t>(1800 - 10 * a)];
  if (a < 270) return -t[static_cast<size_t>(10 * (a - 180))];
  return -t[static_cast<size_t>(3600 - 10 * a)];
}

double TableSinF(float degrees) {
  const auto& t = SineTable();
  // NaN and infinity match no table entry and answer 0.
  if (!std::isfinite(degrees)) return 0.0;
  // Cut towards zero without interpolation: 30.57 degrees uses the entry for 30.5.
  const double tenths = std::trunc(static_cast<double>(degrees * 10.0f));
  // Wrap in double first: a huge angle must not overflow the integer.
  const i32 d = NormalizeDeciDegrees(static_cast<i32>(std::fmod(tenths, 3600.0)));
  // Same folding in tenths: -30 degrees becomes 3300 and gives minus entry 300, or -0.5.
  if (d < 900) return t[static_cast<size_t>(d)];
  if (d < 1800) return t[static_cast<size_t>(1800 - d)];
  if (d < 2700) return -t[static_cast<size_t>(d - 1800)];
  return -t[static_cast<size_t>(3600 - d)];
}

// Both directions use the same rounded factor, so a round trip returns the angle up to float
// rounding.
float DegreesToRadians(float degrees) { return degrees * 0.0174533f; }
float RadiansToDegrees(float radians) { return radians / 0.0174533f; }

// The text must be writable and end in a zero. Letters outside A-Z, accented ones included, stay
// as they are.
void AsciiToLowerW(char16_t* text) {
  if (!text) return;
  for (; *text; ++text)
    if (*text >= u'A' && *text <= u'Z') *text = static_cast<char16_t>(*text + (u'a' - u'A'));
}
