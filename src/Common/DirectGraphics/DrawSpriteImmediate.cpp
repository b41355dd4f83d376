// Immediate sprite drawing: one sprite, one masked sprite or one coloured
// rectangle per draw call, with every state the draw depends on.
#include <cmath>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Add.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Multi.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Normal.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Sub.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Trace.h"
#include "platform/gfx/XMath.h"

using namespace plat::gfx;

namespace {

// Rounds towards minus infinity, so a position of -0.5 becomes -1 and not 0; sprites left of or
// above the origin snap in the same direction as the others.
float DrawSpriteImmediateFloorF(float v) { return static_cast<float>(std::floor(static_cast<double>(v))); }
// True for a scale strictly between -0.0001 and 0.0001. The negated comparisons also make it true
// for NaN, because both tests fail on NaN. A negative scale such as -1 is not vanishing: it
// mirrors the sprite.
bool DrawSpriteImmediateVanishingScale(float s) { return !(s >= 0.0001f) && !(s <= -0.0001f); }
// The colour helpers keep just the low 8 bits of alpha, so an unclamped 256 would turn into 0 and
// hide the sprite; here it becomes 255.
u16 ClampAlpha(u16 a) { return a > 255 ? u16{255} : a; }

// One blend policy's share of a draw: its states and its vertex colour.
struct Variant {
  // The second argument is the alpha reference. The draws pass their alpha here, and most policies
  // ignore it in favour of a fixed reference.
  HRESULT (*renderStates)(Device*, u32);
  HRESULT (*renderStatesNoTexture)(Device*, u32);
  // The second argument is the stage number; a two-set variant is called for stage 0 and again for
  // stage 1.
  HRESULT (*stageStates)(Device*, u32);
  HRESULT (*vertexColor)(u32*, u32, u32, u32, u16);
  bool twoSets;  // the masked variant with a second coordinate set
};

// Collects the static functions of a policy into a constant table entry, so a draw picks its blend
// by pointer and needs no object. twoSets comes from the caller and not from the policy, which
// lets one policy serve both mask variants below.
template <class P>
constexpr Variant VariantOf(bool twoSets = false) {
  return Variant{&P::SetRenderStates, &P::SetRenderStatesNoTexture, &P::SetTextureStageStates, &P::MakeVertexColor,
                 twoSets};
}

constexpr Variant kNormal = VariantOf<GsBlendFunc::Normal>();
constexpr Variant kAdd = VariantOf<GsBlendFunc::Add>();
constexpr Variant kSub = VariantOf<GsBlendFunc::Sub>();
constexpr Variant kMulti = VariantOf<GsBlendFunc::Multi>();
constexpr Variant kAlphaKey = VariantOf<GsBlendFunc::AlphaKey>();
constexpr Variant kMaskTwoSets = VariantOf<GsBlendFunc::MultiAlphaMask>(true);
constexpr Variant kMaskOneSet = VariantOf<GsBlendFunc::MultiAlphaMask>(false);

// Indexed by blend slot, so the order of the entries is the slot numbering: 0 is Normal and 6 is
// AlphaKey. A null entry is a slot this kind of draw does not support, and Dispatch answers it
// with NotImpl. All three tables must keep the same order.
const Variant* const kSpriteVariants[kBlendSlotCount] = {&kNormal, &kAdd,    &kSub,      &kMulti,
                                                        nullptr,  nullptr, &kAlphaKey, &kMaskTwoSets};
// Differs from the table above in slot 7: this variant sends one coordinate set and leaves the
// states of stage 1 as the caller set them.
const Variant* const kSpriteFVariants[kBlendSlotCount] = {&kNormal, &kAdd,    &kSub,      &kMulti,
                                                         nullptr,  nullptr, &kAlphaKey, &kMaskOneSet};
// A rectangle has no texture to mask, so slot 7 is empty here too.
const Variant* const kRectVariants[kBlendSlotCount] = {&kNormal, &kAdd,    &kSub,      &kMulti,
                                                      nullptr,  nullptr, &kAlphaKey, nullptr};

// States that do not depend on the blend slot. Depth may be tested but is not written, so a sprite
// does not hide what is drawn after it. Culling is off because a negative scale reverses the
// winding of the triangles.
void SetSpriteRenderStates(Device* d, bool zEnable) {
  d->SetRenderState(RS::ZEnable, zEnable ? 1 : 0);
  d->SetRenderState(RS::Clipping, 1);
  d->SetRenderState(RS::Lighting, 0);
  d->SetRenderState(RS::ZWriteEnable, 0);
  d->SetRenderState(RS::CullMode, cull::None);
  d->SetRenderState(RS::Wrap0, 0);
}

// A null viewport keeps the one already set on the device. A given one stays in force after the
// draw, since nothing here restores the former one. The edges are cast to unsigned, so left and
// top must not be negative and right and bottom must not lie before them.
HRESULT ApplyViewport(Device* d, const Rect* viewport, const SourcePos* where) {
  if (!viewport) return hr::Ok;
  Viewport vp;
  vp.x = static_cast<u32>(viewport->left);
  vp.y = static_cast<u32>(viewport->top);
  vp.width = static_cast<u32>(viewport->right - viewport->left);
  vp.height = static_cast<u32>(viewport->bottom - viewport->top);
  vp.minZ = 0.0f;
  vp.maxZ = 1.0f;
  const HRESULT h = d->SetViewport(vp);
  if (h < 0) LogHResultError(where, h);
  return h < 0 ? h : hr::Ok;
}

// The corners of a sprite of the source's size placed so that the centre
// point lands on (x, y), before the half-pixel shift.
struct Corners {
  float x0, y0, x1, y1, u0, v0, u1, v1;
};

// A null src means the whole texture. size is the side in texels and divides both axes, so it must
// not be zero. Example: x 100, centerX 16, src from 32 to 64 and size 256 give x0 = 84 and x1 = 84
// + 32 = 116, shifted to 83.5 and 115.5, with u0 = 0.125 and u1 = 0.25.
Corners SpriteCorners(float x, float y, const Rect* src, u32 size, float centerX, float centerY, bool rounding) {
  const float s = static_cast<float>(size);
  float l = 0, t = 0, r = s, b = s;
  if (src) {
    l = static_cast<float>(src->left);
    t = static_cast<float>(src->top);
    r = static_cast<float>(src->right);
    b = static_cast<float>(src->bottom);
  }
  Corners c;
  // The far corner is built from the floored near corner and not from x, so a source of whole size
  // keeps its width: x 10.7 with width 32 gives 10 and 42.
  if (rounding) {
    c.x0 = DrawSpriteImmediateFloorF(x - centerX);
    c.y0 = DrawSpriteImmediateFloorF(y - centerY);
    c.x1 = DrawSpriteImmediateFloorF((r - l) + c.x0);
    c.y1 = DrawSpriteImmediateFloorF((b - t) + c.y0);
  } else {
    c.x0 = x - centerX;
    c.y0 = y - centerY;
    c.x1 = (r - l) + c.x0;
    c.y1 = (b - t) + c.y0;
  }
  // The half pixel comes off after the floor, which would otherwise swallow it (83.5 would become
  // 83). With pixel centres on whole coordinates, as in Direct3D 9, this lines texels up with
  // pixels at scale 1.
  c.x0 -= 0.5f;
  c.y0 -= 0.5f;
  c.x1 -= 0.5f;
  c.y1 -= 0.5f;
  c.u0 = l / s;
  c.v0 = t / s;
  c.u1 = r / s;
  c.v1 = b / s;
  return c;
}

// Common body of the two sprite draws. All geometry is computed on the CPU first; then the
// policy's states, the fixed sprite states and the viewport are set, and two triangles are sent
// from local memory. Texture 0 is unbound at the end.
HRESULT DrawSpriteVariant(const Variant& var, Device* device, const Rect* viewport, float x, float y, Texture* texture,
                          const Rect* src, u32 size, float centerX, float centerY, float scaleX, float scaleY,
                          float rotation, u32 color, u16 alpha, bool rounding, float z) {
  if (!device || !texture) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Leaves before any device state is touched. False is not an error code, so the callers' h < 0
  // tests do not log it.
  if (DrawSpriteImmediateVanishingScale(scaleX) || DrawSpriteImmediateVanishingScale(scaleY)) return hr::False;
  // DrawTextureSpriteFEx hands its alpha over unclamped, so the limit has to be applied here;
  // clamping a second time for the integer form changes nothing.
  alpha = ClampAlpha(alpha);
  u32 diffuse = 0;
  // color holds red in its lowest byte, while the vertex colour wants it in bits 16 to 23. Under
  // Normal, color 0x0000FF with alpha 128 becomes 0x80FF0000. The top byte of color is ignored.
  var.vertexColor(&diffuse, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, alpha);
  const Corners c = SpriteCorners(x, y, src, size, centerX, centerY, rounding);
  SpriteVertex v[6];
  WriteSpriteQuad(v, c.x0, c.y0, c.x1, c.y1, c.u0, c.v0, c.u1, c.v1, diffuse, z);
  // The pivot is the first vertex plus the centre, which relies on WriteSpriteQuad putting the
  // top-left corner first. Without rounding this is (x, y) less the half pixel, so the sprite
  // turns and grows around the point the caller named.
  ScaleRotateVertices(v, 6, v[0].x + centerX, v[0].y + centerY, scaleX, scaleY, rotation);
  device->SetVertexShader(nullptr);
  device->SetTexture(0, texture);
  // Alpha doubles as the alpha-test reference. Under AlphaKey it is therefore a threshold and not
  // an opacity: 128 keeps the pixels whose alpha is at least 128.
  var.renderStates(device, alpha);
  var.stageStates(device, 0);
  if (var.twoSets) var.stageStates(device, 1);
  // A z of exactly 0 means no depth test; any other value, NaN included, turns it on.
  SetSpriteRenderStates(device, z != 0.0f || std::isnan(z));
  if (HRESULT h = ApplyViewport(device, viewport, LW_HERE); h < 0) return h;
  if (var.twoSets) {
    // The second coordinate set equals the first; the caller binds the mask
    // on stage 1 around the call.
    MaskedSpriteVertex m[6];
    for (int i = 0; i < 6; ++i) m[i] = MaskedSpriteVertex{v[i].x, v[i].y, v[i].z, v[i].rhw, v[i].diffuse,
                                                          v[i].u, v[i].v, v[i].u, v[i].v};
    // The vertex format and the stride passed to the draw must describe the same struct, so both
    // change together with the two-set branch.
    device->SetFVF(kMaskedSpriteFvf);
    device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, m, sizeof(MaskedSpriteVertex));
    // Stage 1 would otherwise keep tinting every later one-stage draw.
    device->SetTextureStageState(1, TSS::ColorOp, top::Disable);
  } else {
    device->SetFVF(kSpriteFvf);
    device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, v, sizeof(SpriteVertex));
  }
  device->SetTexture(0, nullptr);
  return hr::Ok;
}

// Writes *out on success only. A slot past the table is InvalidArg and an empty entry is NotImpl.
// The caller passes its own source position, so the trace points at the draw function and not at
// this helper.
HRESULT Dispatch(const Variant* const table[], u32 slot, const Variant** out, const SourcePos* where) {
  if (slot >= kBlendSlotCount) {
    TraceLog(where, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!table[slot]) {
    TraceLog(where, kTraceError, u"error");
    return hr::NotImpl;
  }
  *out = table[slot];
  return hr::Ok;
}

}  // namespace

// Sets the same values as SetSpriteRenderStates with the depth test off. The device must not be
// null, as it is used unchecked.
void SetFlatRenderStates(Device* d) {
  d->SetRenderState(RS::Clipping, 1);
  d->SetRenderState(RS::Lighting, 0);
  d->SetRenderState(RS::ZEnable, 0);
  d->SetRenderState(RS::ZWriteEnable, 0);
  d->SetRenderState(RS::CullMode, cull::None);
  d->SetRenderState(RS::Wrap0, 0);
}

// Integer form: corners are floored to whole pixels. The slot is looked up before the device and
// texture are checked, so a bad slot is reported first. In the two-set mask slot the caller must
// already have bound the mask on stage 1.
HRESULT DrawTextureSpriteEx(Device* device, const Rect* viewport, i32 x, i32 y, Texture* texture, const Rect* src,
                            u32 textureSize, float centerX, float centerY, float scaleX, float scaleY, float rotation,
                            u32 color, u16 alpha, u32 slot, float z) {
  const Variant* var = nullptr;
  if (HRESULT h = Dispatch(kSpriteVariants, slot, &var, LW_HERE); h < 0) return h;
  const HRESULT h = DrawSpriteVariant(*var, device, viewport, static_cast<float>(x), static_cast<float>(y), texture,
                                      src, textureSize, centerX, centerY, scaleX, scaleY, rotation, color,
                                      ClampAlpha(alpha), true, z);
  // The viewport failure was already logged where it happened; logging again at each level leaves
  // a trail of the calls it passed through.
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

// Float form: no flooring, so a sprite can move by fractions of a pixel.
HRESULT DrawTextureSpriteFEx(Device* device, const Rect* viewport, float x, float y, Texture* texture, const Rect* src,
                             u32 textureSize, float centerX, float centerY, float scaleX, float scaleY, float rotation,
                             u32 color, u16 alpha, u32 slot, float z) {
  const Variant* var = nullptr;
  if (HRESULT h = Dispatch(kSpriteFVariants, slot, &var, LW_HERE); h < 0) return h;
  const HRESULT h = DrawSpriteVariant(*var, device, viewport, x, y, texture, src, textureSize, centerX, centerY,
                                      scaleX, scaleY, rotation, color, alpha, false, z);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

// Colour on stage 1 is the mask texture times the vertex colour and takes nothing from stage 0.
// The sprite drawn on stage 0 thus contributes its alpha, and the mask supplies the picture.
HRESULT SetMaskStageStates(Device* device) {
  if (!device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  device->SetTextureStageState(1, TSS::ColorOp, top::Modulate);
  device->SetTextureStageState(1, TSS::ColorArg1, ta::Texture);
  device->SetTextureStageState(1, TSS::ColorArg2, ta::Diffuse);
  // The device passes the alpha so far through a stage whose alpha is off.
  device->SetTextureStageState(1, TSS::AlphaOp, top::Disable);
  return hr::Ok;
}

// Shows the mask texture through the shape of the sprite, with Normal blending and no choice of
// slot. Unlike the slot-driven draws it binds and unbinds the mask itself. z goes into the
// vertices, but the flat render states keep the depth test off. maskRect is four floats, left,
// top, right and bottom, in mask texels.
HRESULT DrawMaskedTextureSpriteEx(Device* device, const Rect* viewport, float x, float y, Texture* texture,
                                  const Rect* src, u32 textureSize, float centerX, float centerY, float scaleX,
                                  float scaleY, float rotation, u16 alpha, Texture* mask, const float* maskRect,
                                  u32 maskSize, bool rounding, float z) {
  if (!device || !texture || !mask || !maskRect) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (DrawSpriteImmediateVanishingScale(scaleX) || DrawSpriteImmediateVanishingScale(scaleY)) return hr::False;
  alpha = ClampAlpha(alpha);
  // White leaves the mask's colours unchanged; alpha 128 gives 0x80FFFFFF.
  const u32 diffuse = static_cast<u32>(alpha) << 24 | 0xFFFFFFu;
  const Corners c = SpriteCorners(x, y, src, textureSize, centerX, centerY, rounding);
  SpriteVertex v[6];
  WriteSpriteQuad(v, c.x0, c.y0, c.x1, c.y1, c.u0, c.v0, c.u1, c.v1, diffuse, z);
  ScaleRotateVertices(v, 6, v[0].x + centerX, v[0].y + centerY, scaleX, scaleY, rotation);
  // The second set maps each final screen position into the mask rectangle.
  const float m = static_cast<float>(maskSize);
  // Dividing by the screen size turns a position into a fraction of the mask rectangle, and
  // dividing by maskSize turns texels into texture coordinates. This assumes vertex positions in a
  // 1280x720 space.
  const float mw = static_cast<float>(maskSize * 1280u), mh = static_cast<float>(maskSize * 720u);
  const float left = maskRect[0], top = maskRect[1], right = maskRect[2], bottom = maskRect[3];
  MaskedSpriteVertex mv[6];
  for (int i = 0; i < 6; ++i) {
    // The positions are those after scaling and rotation, so the mask stays fixed to the screen
    // while the sprite turns. With a rectangle from 0 to 640, x 640 lands on texel 320.25. At that
    // half scale the quarter texel cancels the half-pixel shift: x -0.5 gives -0.25 + 0.25 = 0.
    const float u1 = v[i].x * (right - left) / mw + (left + 0.25f) / m;
    const float v1 = v[i].y * (bottom - top) / mh + (top + 0.25f) / m;
    mv[i] = MaskedSpriteVertex{v[i].x, v[i].y, v[i].z, v[i].rhw, v[i].diffuse, v[i].u, v[i].v, u1, v1};
  }
  device->SetVertexShader(nullptr);
  device->SetFVF(kMaskedSpriteFvf);
  device->SetTexture(0, texture);
  device->SetTexture(1, mask);
  GsBlendFunc::Normal::SetRenderStates(device, alpha);
  GsBlendFunc::Normal::SetTextureStageStates(device, 0);
  SetMaskStageStates(device);
  SetFlatRenderStates(device);
  // This early exit must also take the mask off stage 1 and disable the stage, or the next
  // one-stage draw would still go through it.
  if (HRESULT h = ApplyViewport(device, viewport, LW_HERE); h < 0) {
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, TSS::ColorOp, top::Disable);
    return h;
  }
  device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, mv, sizeof(MaskedSpriteVertex));
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  // Stage 1 would otherwise keep tinting every later one-stage draw.
  device->SetTextureStageState(1, TSS::ColorOp, top::Disable);
  return hr::Ok;
}

// Draws into the viewport already set. The rectangle's left and top are where the centre point
// lands, so the centre moves the rectangle as well as being its pivot. A tiny scale is not turned
// away here as it is for sprites.
HRESULT DrawRect(Device* device, const Rect* rect, i32 centerX, i32 centerY, float scaleX, float scaleY, float rotation,
                 u32 color, u16 alpha, u32 slot) {
  const Variant* var = nullptr;
  if (HRESULT h = Dispatch(kRectVariants, slot, &var, LW_HERE); h < 0) return h;
  if (!device || !rect) {
    TraceLog(LW_HERE, kTraceError, u"error");
    LogHResultError(LW_HERE, hr::InvalidArg);
    return hr::InvalidArg;
  }
  alpha = ClampAlpha(alpha);
  u32 diffuse = 0;
  var->vertexColor(&diffuse, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, alpha);
  const float x0 = DrawSpriteImmediateFloorF(static_cast<float>(rect->left - centerX)) - 0.5f;
  const float y0 = DrawSpriteImmediateFloorF(static_cast<float>(rect->top - centerY)) - 0.5f;
  // Adding the half pixel back restores the whole number before the width is added and floored.
  // Left 100, centerX 10 and width 50 give x0 = 89.5 and x1 = 50 + 90 - 0.5 = 139.5, with the
  // pivot at 99.5.
  const float x1 = DrawSpriteImmediateFloorF(static_cast<float>(rect->right - rect->left) + (x0 + 0.5f)) - 0.5f;
  const float y1 = DrawSpriteImmediateFloorF(static_cast<float>(rect->bottom - rect->top) + (y0 + 0.5f)) - 0.5f;
  SpriteVertex sv[6];
  WriteSpriteQuad(sv, x0, y0, x1, y1, 0, 0, 0, 0, diffuse, 0.5f);
  ScaleRotateVertices(sv, 6, static_cast<float>(centerX) + x0, static_cast<float>(centerY) + y0, scaleX, scaleY,
                      rotation);
  // The quad was built as sprite vertices to reuse the shared helpers; positions and colour are
  // carried over, and the zero texture coordinates are dropped.
  RectVertex v[6];
  for (int i = 0; i < 6; ++i) v[i] = RectVertex{sv[i].x, sv[i].y, 0.5f, 1.0f, diffuse};
  device->SetVertexShader(nullptr);
  device->SetFVF(kRectFvf);
  device->SetTexture(0, nullptr);
  var->renderStatesNoTexture(device, alpha);
  // The textured stage setting with no texture bound: the rectangle shows its
  // vertex colour and alpha.
  var->stageStates(device, 0);
  SetFlatRenderStates(device);
  const HRESULT h = device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, v, sizeof(RectVertex));
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

// ---- forms on the graphics object and the video textures ----

HRESULT DrawTextureSprite(CGraphics* graphics, const Rect* viewport, i32 x, i32 y, CVTexture* texture, const Rect* src,
                          float centerX, float centerY, float scaleX, float scaleY, float rotation, u32 color,
                          u16 alpha, u32 slot, float z) {
  if (!graphics || !texture) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Unwraps the objects into the raw device, the device texture and its side length, which becomes
  // the divisor of the texture coordinates.
  const HRESULT h = DrawTextureSpriteEx(graphics->GetDevice(), viewport, x, y, texture->DeviceTexture(), src,
                                        texture->Size(), centerX, centerY, scaleX, scaleY, rotation, color, alpha,
                                        slot, z);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT DrawTextureSpriteF(CGraphics* graphics, const Rect* viewport, float x, float y, CVTexture* texture,
                           const Rect* src, float centerX, float centerY, float scaleX, float scaleY, float rotation,
                           u32 color, u16 alpha, u32 slot, float z) {
  if (!graphics || !texture) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const HRESULT h = DrawTextureSpriteFEx(graphics->GetDevice(), viewport, x, y, texture->DeviceTexture(), src,
                                         texture->Size(), centerX, centerY, scaleX, scaleY, rotation, color, alpha,
                                         slot, z);
  if (h < 0) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT DrawMaskedTextureSprite(CGraphics* graphics, const Rect* viewport, float x, float y, CVTexture* texture,
                                const Rect* src, float centerX, float centerY, float scaleX, float scaleY,
                                float rotation, u16 alpha, CTexture* mask, const float* maskRect, bool rounding,
                                float z) {
  if (!graphics || !texture || !mask) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Returned without another log line, since the called draw reports its own failures.
  return DrawMaskedTextureSpriteEx(graphics->GetDevice(), viewport, x, y, texture->DeviceTexture(), src,
                                   texture->Size(), centerX, centerY, scaleX, scaleY, rotation, alpha,
                                   mask->DeviceTexture(), maskRect, mask->Size(), rounding, z);
}

HRESULT DrawRectSprite(CGraphics* graphics, const Rect* rect, i32 centerX, i32 centerY, float scaleX, float scaleY,
                       float rotation, u32 color, u16 alpha, u32 slot) {
  if (!graphics) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const PresentParams& p = graphics->GetPresentParams();
  // A null rect covers the whole back buffer. Its size is read on each call, so a changed
  // resolution is followed.
  const Rect screen{0, 0, static_cast<i32>(p.backBufferWidth), static_cast<i32>(p.backBufferHeight)};
  const HRESULT h = DrawRect(graphics->GetDevice(), rect ? rect : &screen, centerX, centerY, scaleX, scaleY, rotation,
                             color, alpha, slot);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

// ---- half-size screen copies ----

namespace {
// Not owned: the setter just stores the pointer and nothing here releases it, so the texture must
// outlive its time in this variable.
CVTexture* gSharedScreenTexture = nullptr;
}

void SetSharedScreenTexture(CVTexture* texture) { gSharedScreenTexture = texture; }
CVTexture* SharedScreenTexture() { return gSharedScreenTexture; }

namespace {
// The dialog that currently has the shared texture, or null. It is compared and cleared but not
// dereferenced.
const DialogScreenCopy* gSharedScreenHolder = nullptr;
}

// Frees the shared texture for the next dialog that asks, and releases the private one if it was
// created.
DialogScreenCopy::~DialogScreenCopy() {
  if (holdsShared_ && gSharedScreenHolder == this) gSharedScreenHolder = nullptr;
  if (own_) TheGraphics().ReleaseVideoTexture(own_);
}

// The first dialog to ask gets the shared texture and later ones get their own, so a dialog opened
// over another does not overwrite its copy. If A holds the shared one and B made its own, B keeps
// that after A is gone, and the next newcomer takes the shared one. Without a shared texture the
// result is null.
CVTexture* DialogScreenCopy::Texture() {
  CVTexture* shared = SharedScreenTexture();
  if (!shared || holdsShared_) return shared;
  if (own_) return own_;
  if (!gSharedScreenHolder) {
    gSharedScreenHolder = this;
    holdsShared_ = true;
    return shared;
  }
  // Creation is tried once. After a failure the flag stops a retry on every call, and the dialog
  // falls back to the shared texture even though another holds it.
  if (!ownFailed_) {
    // The half-size copy of a 1280x720 screen fits a side of 1024.
    if (Failed(TheGraphics().CreateVideoTexture(&own_, 1024, 1, kFormatBackBuffer, true, u""))) {
      own_ = nullptr;
      ownFailed_ = true;
    }
  }
  return own_ ? own_ : shared;
}

// Copies what has been drawn so far to render target 0 into the top-left part of the texture. A
// 1280x720 target fills 640x360; odd sizes round down. The texture must be a render target, as
// StretchRect requires, and at least that large. out is optional and is written on success only.
HRESULT CaptureScreenHalfSize(CTexture* texture, Rect* out) {
  Device* device = TheGraphics().GetDevice();
  if (!device || !texture) return hr::InvalidArg;
  Ref<Surface> target, level;
  HRESULT h = device->GetRenderTarget(0, target.Out());
  if (h < 0) return h;
  SurfaceDesc desc;
  h = target->GetDesc(&desc);
  if (h < 0) return h;
  h = texture->GetSurfaceLevel(0, level.Out());
  if (h < 0) return h;
  const Rect whole{0, 0, static_cast<i32>(desc.width), static_cast<i32>(desc.height)};
  const Rect half{0, 0, static_cast<i32>(desc.width / 2), static_cast<i32>(desc.height / 2)};
  h = device->StretchRect(target.Get(), &whole, level.Get(), &half, filter::Linear);
  if (h < 0) return h;
  if (out) *out = half;
  return hr::Ok;
}

// dest is left, top, right and bottom in 1280x720 screen units, and the matching part of the
// capture is drawn there. With a capture 640 wide starting at 0, dest from 320 to 960 reads 160 to
// 480. batch, capture and dest must not be null.
HRESULT DrawTextureOverRect(CGsSprite* batch, CVTexture* texture, const Rect* capture, const float* dest,
                            u16 opacity) {
  const float cw = static_cast<float>(capture->right - capture->left);
  const float ch = static_cast<float>(capture->bottom - capture->top);
  const SpriteRectF src{dest[0] / 1280.0f * cw + static_cast<float>(capture->left),
                        dest[1] / 720.0f * ch + static_cast<float>(capture->top),
                        dest[2] / 1280.0f * cw + static_cast<float>(capture->left),
                        dest[3] / 720.0f * ch + static_cast<float>(capture->top)};
  batch->SetBlendMode(blendslot::Normal);
  batch->SetTexture(texture);
  // Opacity runs on a scale where 200 is opaque: 200 gives 255 and 100 gives 127. The cap protects
  // the cast to 16 bits, because 65535 would give 83557.
  const u32 alpha = static_cast<u32>(opacity) * 255 / 200;
  batch->AddStretchedF(dest[0], dest[1], dest[2] - dest[0], dest[3] - dest[1], &src, 0xFFFFFF,
                       static_cast<u16>(alpha > 0xFFFF ? 0xFFFF : alpha));
  // The queued quad must be drawn before the texture is taken off the batch.
  batch->Draw(&TheGraphics(), nullptr);
  batch->SetTexture(nullptr);
  return hr::Ok;
}

// Takes the copy at the moment of the call, so whatever should appear in it must be drawn before.
// With no shared texture or a failed capture it draws nothing and returns False.
HRESULT DrawHalfSizeScreenCopy(CGsSprite* batch, const float* dest, u16 opacity) {
  CVTexture* screen = gSharedScreenTexture;
  Rect captured;
  if (!screen || CaptureScreenHalfSize(screen, &captured) < 0) return hr::False;
  DrawTextureOverRect(batch, screen, &captured, dest, opacity);
  return hr::Ok;
}
