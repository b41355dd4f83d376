// The blend slot table, the sprite batcher and the shared sprite vertex
// buffer.
#include "Common/DirectGraphics/DrawSprite.h"

#include <cmath>
#include <new>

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

// Turns sprite requests into pre-transformed quads and sends them to the device as one triangle
// list. A batch is first given its vertex array by Create, then a texture and a blend slot, then
// sprites, and DrawOnDevice submits everything collected. Texture coordinates and vertex colours
// are worked out while a sprite is added, so texture and slot have to be chosen before the adds. A
// successful draw with autoClear_ set drops both the sprites and the texture, and the next round
// begins with SetTexture again. Beside the batcher stand the blend functor table, functor-free
// blend states by type number, and one shared vertex buffer.
const GsBlendFunc::CBlendFunc<GsBlendFunc::Normal> gNormal;
const GsBlendFunc::CBlendFunc<GsBlendFunc::Add> gAdd;
const GsBlendFunc::CBlendFunc<GsBlendFunc::Sub> gSub;
const GsBlendFunc::CBlendFunc<GsBlendFunc::Multi> gMulti;
const GsBlendFunc::CBlendFunc<GsBlendFunc::AlphaKey> gAlphaKey;
const GsBlendFunc::CBlendFunc<GsBlendFunc::MultiAlphaMask> gMultiAlphaMask;

// Indexed by the blendslot constants, so the order has to follow them. The two null entries are
// slots 4 and 5, which SetBlendMode refuses with hr::NotImpl.
const GsBlendFunc::IBlendFuncBase* const kSlotTable[kBlendSlotCount] = {
    &gNormal, &gAdd, &gSub, &gMulti, nullptr, nullptr, &gAlphaKey, &gMultiAlphaMask};

// Runs parallel to kSlotTable. Slots 4 and 5 have a name here although they have no functor.
const char16_t* const kSlotNames[kBlendSlotCount] = {u"Normal",   u"Add",      u"Sub",      u"Multi",
                                                     u"Overray",  u"Negative", u"AlphaKey", u"AlphaMask"};

// Scales below this magnitude draw nothing.
bool VanishingScale(float s) { return !(s >= 0.0001f) && !(s <= -0.0001f); }

// Rounds toward minus infinity, so -0.5 becomes -1 where a cast to integer would give 0. Sprites
// partly off the left or top edge therefore snap the same way as those on screen.
float FloorF(float v) { return static_cast<float>(std::floor(static_cast<double>(v))); }

// Null until CreateSpriteVertexBufferOnDevice succeeds and again after ReleaseSpriteVertexBuffer.
Ref<VertexBuffer> gSpriteVertexBuffer;

}  // namespace

GsBlendFunc::IBlendFuncBase* GetBlendFunctor(u32 slot) {
  if (slot >= kBlendSlotCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // The functor objects are defined const and the cast only fits the interface pointer. A functor
  // that wrote to its own members would be undefined behaviour, so they have to stay stateless.
  return const_cast<GsBlendFunc::IBlendFuncBase*>(kSlotTable[slot]);
}

// An out-of-range slot gives a printable name without a trace, unlike GetBlendFunctor.
const char16_t* SpriteBlendModeName(u32 slot) { return slot < kBlendSlotCount ? kSlotNames[slot] : u"unknown"; }

// ---- blending by type ----

namespace {

struct TypeBlend {
  u32 src, dest, op;
};
// Indexed by type. Type 0 mixes by source alpha, type 1 adds, and type 2 takes the source away
// from the screen, since RevSubtract is destination minus source. Type 3 multiplies the two. Type
// 4 yields twice the product, so a source of 0.5 leaves the screen as it was: 2 * 0.5 * dest =
// dest.
constexpr TypeBlend kTexturedTypes[6] = {{blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add},
                                         {blend::SrcAlpha, blend::One, blendop::Add},
                                         {blend::SrcAlpha, blend::One, blendop::RevSubtract},
                                         {blend::DestColor, blend::Zero, blendop::Add},
                                         {blend::DestColor, blend::SrcColor, blendop::Add},
                                         {blend::InvSrcColor, blend::Zero, blendop::Add}};
// The source factor ONE of types 0..2 expects colours multiplied by alpha.
constexpr TypeBlend kUntexturedTypes[6] = {{blend::One, blend::InvSrcAlpha, blendop::Add},
                                           {blend::One, blend::One, blendop::Add},
                                           {blend::One, blend::One, blendop::RevSubtract},
                                           {blend::InvSrcColor, blend::Zero, blendop::Add},
                                           {blend::DestColor, blend::SrcColor, blendop::Add},
                                           {blend::InvSrcColor, blend::Zero, blendop::Add}};

void SetTypeBlend(Device* d, const TypeBlend& t) {
  d->SetRenderState(RS::SrcBlend, t.src);
  d->SetRenderState(RS::DestBlend, t.dest);
  d->SetRenderState(RS::BlendOp, t.op);
  d->SetRenderState(RS::AlphaBlendEnable, 1);
}

}  // namespace

bool SetBlendStatesTextured(Device* device, u32 type) {
  if (type > 5 || !device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  SetTypeBlend(device, kTexturedTypes[type]);
  // Type 3 has no alpha in its blend factors, so the stage has to apply it. BlendTextureAlpha
  // fades from texture to diffuse as the texel's alpha falls: with a white diffuse, a texel of
  // alpha 0 comes out white and the multiplication leaves the screen unchanged. Modulate would let
  // the colour of such a texel darken it.
  const u32 colorOp = type == 3 ? top::BlendTextureAlpha : top::Modulate;
  GsBlendFunc::detail::SetStage(LW_HERE, device, 0, colorOp, ta::Texture, ta::Diffuse, top::Modulate, ta::Texture,
                                ta::Diffuse);
  return true;
}

bool SetBlendStatesUntextured(Device* device, u32 type) {
  if (type > 5 || !device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  SetTypeBlend(device, kUntexturedTypes[type]);
  GsBlendFunc::detail::SetDiffuseStage(LW_HERE, device, 0);
  return true;
}

bool SetBlendStatesByType(Device* device, u32 type, bool textured) {
  return textured ? SetBlendStatesTextured(device, type) : SetBlendStatesUntextured(device, type);
}

// ---- geometry shared by the batcher and the immediate draws ----

void WriteSpriteQuad(SpriteVertex* v, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                     u32 color, float z) {
  // With rhw 1 the coordinates are final pixels and no transform is applied. The two triangles
  // share the diagonal from top-right to bottom-left and wind the same way. Callers rely on v[0]
  // being the top-left corner, since they derive the pivot from it.
  const SpriteVertex tl{x0, y0, z, 1.0f, color, u0, v0}, tr{x1, y0, z, 1.0f, color, u1, v0};
  const SpriteVertex bl{x0, y1, z, 1.0f, color, u0, v1}, br{x1, y1, z, 1.0f, color, u1, v1};
  v[0] = tl;
  v[1] = tr;
  v[2] = bl;
  v[3] = tr;
  v[4] = br;
  v[5] = bl;
}

void ScaleRotateVertices(SpriteVertex* v, u32 n, float pivotX, float pivotY, float scaleX, float scaleY,
                         float rotation) {
  if (scaleX == 1.0f && scaleY == 1.0f && rotation == 0.0f) {
    // Unscaled and unturned (most sprites): the matrix below is the identity,
    // which for finite coordinates gives each one back as it was measured
    // from the pivot, (x - pivot) + pivot; an infinite one would turn into
    // NaN there and takes the product below.
    bool finite = std::isfinite(pivotX) && std::isfinite(pivotY);
    for (u32 i = 0; i < n && finite; ++i) finite = std::isfinite(v[i].x) && std::isfinite(v[i].y);
    if (finite) {
      // The subtraction and addition must not be cancelled out: in float they can round. With x =
      // 0.1 and a pivot of 1e8 the result is 0, the same rounding the matrix path goes through.
      for (u32 i = 0; i < n; ++i) {
        v[i].x = (v[i].x - pivotX) + pivotX;
        v[i].y = (v[i].y - pivotY) + pivotY;
      }
      return;
    }
  }
  // Each vertex is moved so that the pivot is the origin, transformed, and moved back. With pivot
  // (10, 10), scale 2 and no rotation, (14, 10) has the offset (4, 0), which becomes (8, 0) and
  // lands on (18, 10). The order of the factors matters as soon as scaleX and scaleY differ.
  const xmath::Matrix4 m = xmath::Multiply(xmath::Scaling(scaleX, scaleY, 0.0f), xmath::RotationZ(rotation));
  for (u32 i = 0; i < n; ++i) {
    const xmath::Vec3 p = xmath::TransformCoord(xmath::Vec3{v[i].x - pivotX, v[i].y - pivotY, 0.0f}, m);
    v[i].x = p.x + pivotX;
    v[i].y = p.y + pivotY;
  }
}

// ---- the batcher ----

CGsSprite::~CGsSprite() { Release(); }

// Capacity counts sprites, not vertices; each takes six. A capacity outside 1..kMaxCapacity is
// refused before anything is touched, so an existing batch survives that call.
HRESULT CGsSprite::Create(u32 capacity) {
  if (capacity == 0 || capacity > kMaxCapacity) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  BindDeviceTexture(nullptr, nullptr, 0, false);
  delete[] vertices_;
  vertices_ = nullptr;
  // Zeroed before the allocation so that a failure leaves a consistent empty batch: the adds and
  // the draw then return kHrSpriteNotMade.
  capacity_ = count_ = 0;
  vertices_ = new (std::nothrow) SpriteVertex[static_cast<size_t>(capacity) * 6];
  if (!vertices_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  capacity_ = capacity;
  count_ = 0;
  // The slot goes back to Normal, so a blend mode chosen before Create is lost.
  slot_ = 0;
  functor_ = GetBlendFunctor(0);
  autoClear_ = true;
  return hr::Ok;
}

// Leaves slot and functor alone; the null array is what makes later adds and draws fail. Calling
// it twice is harmless.
void CGsSprite::Release() {
  BindDeviceTexture(nullptr, nullptr, 0, false);
  delete[] vertices_;
  vertices_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

void CGsSprite::SetTexture(CVTexture* texture) {
  BindDeviceTexture(texture, texture ? texture->DeviceTexture() : nullptr, texture ? texture->Size() : 0, false);
  // Has to follow BindDeviceTexture, which clears videoTexture_. The pointer is not owned and is
  // used again at draw time, so the texture must live until it is drawn and unbound or replaced.
  videoTexture_ = texture;
}

// One size serves both axes, so coordinates come out right for square textures. Sprites already
// collected are not touched and keep the coordinates computed for the previous texture.
void CGsSprite::BindDeviceTexture(const void* owner, Texture* deviceTexture, u32 size, bool evicted) {
  videoTexture_ = nullptr;
  texture_ = owner;
  deviceTexture_ = deviceTexture;
  textureSize_ = owner ? size : 0;
  evicted_ = evicted;
}

// A refused slot leaves the previous one in force. The draw uses one functor for the whole batch,
// while colours already made by MakeColor stay as the former functor wrote them; changing the slot
// halfway through a batch mixes the two.
HRESULT CGsSprite::SetBlendMode(u32 slot) {
  if (slot >= kBlendSlotCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  GsBlendFunc::IBlendFuncBase* f = GetBlendFunctor(slot);
  if (!f) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotImpl;
  }
  slot_ = slot;
  functor_ = f;
  return hr::Ok;
}

// Takes the caller's source position so that the trace names the add that failed. Without a
// texture a source rectangle is required, since there is no texture size to fall back on.
HRESULT CGsSprite::CheckAdd(bool hasSource, HRESULT fullCode, const SourcePos* where) {
  if (!vertices_ || !functor_) {
    TraceLog(where, kTraceError, u"error");
    return kHrSpriteNotMade;
  }
  if (!texture_ && !hasSource) {
    TraceLog(where, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // A full batch is reported without a trace. Add passes kHrSpriteBatchFull as the code, the other
  // direct callers pass hr::Fail.
  if (count_ >= capacity_) return fullCode;
  return hr::Ok;
}

// Hands over the colour bytes from the lowest up: 0x332211 gives 0x11, 0x22, 0x33, and the top
// byte is ignored. Alpha is capped, so 300 counts as 255. Uses functor_ unchecked, so CheckAdd has
// to come first.
u32 CGsSprite::MakeColor(u32 color, u16 alpha) const {
  u32 out = 0;
  functor_->MakeVertexColor(&out, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF,
                            alpha > 255 ? u16{255} : alpha);
  return out;
}

CGsSprite::SourceCoords CGsSprite::SourceOf(const SpriteRectF* src, UvRule rule) const {
  const float size = static_cast<float>(textureSize_);
  // Starts with the whole texture in texels. For a 256 texel texture and a source from 64 to 128,
  // the division below turns u into 0.25..0.5 while l and r stay 64 and 128, which Add needs for
  // the sprite's size.
  SourceCoords c{0, 0, size, size, 0, 0, size, size};
  if (src) c = {src->left, src->top, src->right, src->bottom, src->left, src->top, src->right, src->bottom};
  if (texture_) {
    if (rule == UvRule::Divide) {
      c.u0 = c.l / size;
      c.v0 = c.t / size;
      c.u1 = c.r / size;
      c.v1 = c.b / size;
    } else {
      // For sizes that are powers of two the reciprocal is exact and both rules agree; for others
      // the last bit may differ.
      const float inv = 1.0f / size;
      c.u0 = c.l * inv;
      c.v0 = c.t * inv;
      c.u1 = c.r * inv;
      c.v1 = c.b * inv;
    }
  }
  return c;
}

CGsSprite::SourceCoords CGsSprite::SourceOf(const Rect* src) const {
  if (!src) return SourceOf(static_cast<const SpriteRectF*>(nullptr), UvRule::Reciprocal);
  const SpriteRectF f{static_cast<float>(src->left), static_cast<float>(src->top), static_cast<float>(src->right),
                      static_cast<float>(src->bottom)};
  return SourceOf(&f, UvRule::Reciprocal);
}

// The centre is a point inside the unscaled sprite that lands on (x, y) and is the pivot. With x =
// 100, centerX = 16, a source 32 wide and scale 2, the quad first spans 83.5..115.5, the pivot is
// 99.5, and the result spans 67.5..131.5.
HRESULT CGsSprite::Add(i32 x, i32 y, const Rect* src, float centerX, float centerY, float scaleX, float scaleY,
                       float rotation, u32 color, u16 alpha) {
  if (HRESULT h = CheckAdd(src != nullptr, kHrSpriteBatchFull, LW_HERE); h != hr::Ok) return h;
  // A NaN scale counts as vanishing too, as it fails both comparisons. Nothing is added and
  // hr::False is no failure. Negative scales pass and mirror the sprite, which still shows because
  // the draw turns culling off.
  if (VanishingScale(scaleX) || VanishingScale(scaleY)) return hr::False;
  const SourceCoords sc = SourceOf(src);
  const float l = sc.l, t = sc.t, r = sc.r, b = sc.b, u0 = sc.u0, v0 = sc.v0, u1 = sc.u1, v1 = sc.v1;
  const float x0 = FloorF(static_cast<float>(x) - centerX), y0 = FloorF(static_cast<float>(y) - centerY);
  const float x1 = FloorF((r - l) + x0), y1 = FloorF((b - t) + y0);
  SpriteVertex* v = NextSprite();
  // The half pixel shift lines texels up with pixel centres, which Direct3D 9 places at whole
  // coordinates.
  WriteSpriteQuad(v, x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, u0, v0, u1, v1, MakeColor(color, alpha), 0.0f);
  ScaleRotateVertices(v, 6, v[0].x + centerX, v[0].y + centerY, scaleX, scaleY, rotation);
  // NextSprite finds its place from count_, so the count may rise only after the six vertices are
  // written.
  ++count_;
  return hr::Ok;
}

// Keeps fractions: unlike Add it floors neither position nor size, so a sprite can move by less
// than a pixel. It also divides for its texture coordinates.
HRESULT CGsSprite::AddF(float x, float y, const SpriteRectF* src, float centerX, float centerY, float scaleX,
                        float scaleY, float rotation, u32 color, u16 alpha) {
  if (HRESULT h = CheckAdd(src != nullptr, hr::Fail, LW_HERE); h != hr::Ok) return h;
  if (VanishingScale(scaleX) || VanishingScale(scaleY)) return hr::False;
  const SourceCoords sc = SourceOf(src, UvRule::Divide);
  const float l = sc.l, t = sc.t, r = sc.r, b = sc.b, u0 = sc.u0, v0 = sc.v0, u1 = sc.u1, v1 = sc.v1;
  const float x0 = x - centerX, y0 = y - centerY;
  const float x1 = (r - l) + x0, y1 = (b - t) + y0;
  SpriteVertex* v = NextSprite();
  WriteSpriteQuad(v, x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, u0, v0, u1, v1, MakeColor(color, alpha), 0.0f);
  ScaleRotateVertices(v, 6, v[0].x + centerX, v[0].y + centerY, scaleX, scaleY, rotation);
  ++count_;
  return hr::Ok;
}

HRESULT CGsSprite::AddSimple(i32 x, i32 y, const Rect* src, u16 alpha) {
  const HRESULT h = Add(x, y, src, 0, 0, 1, 1, 0, 0xFFFFFF, alpha);
  // A full batch counts as a failure here and is logged, although Add itself reports it silently.
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

namespace {
// Right and bottom are exclusive edges, so their difference to left and top is the glyph's size.
Rect GlyphRect(const SpriteGlyph& g) { return Rect{g.srcX, g.srcY, g.srcX + g.width, g.srcY + g.height}; }
}  // namespace

HRESULT CGsSprite::AddGlyph(const SpriteGlyph* g, u16 alpha) {
  if (!g) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const Rect r = GlyphRect(*g);
  // The glyph's own offset serves as the screen position. Its advance plays no part in any of the
  // glyph adds; stepping along a row is up to the caller.
  const HRESULT h = Add(g->offsetX, g->offsetY, &r, 0, 0, 1, 1, 0, 0xFFFFFF, alpha);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT CGsSprite::AddGlyphAt(i32 x, i32 y, const SpriteGlyph* g, u16 alpha) {
  if (!g) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const Rect r = GlyphRect(*g);
  const HRESULT h = Add(x + g->offsetX, y + g->offsetY, &r, 0, 0, 1, 1, 0, 0xFFFFFF, alpha);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT CGsSprite::AddGlyphEx(i32 x, i32 y, const SpriteGlyph* g, float centerX, float centerY, float scaleX,
                              float scaleY, float rotation, u32 color, u16 alpha) {
  if (!g) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const Rect r = GlyphRect(*g);
  // The pivot is the caller's point plus the glyph's offset, and the offset itself is neither
  // scaled nor turned. With offsetX = 10 and scale 2 the pivot stays at x + 10, so pieces of one
  // picture do not spread apart as they grow.
  const HRESULT h = Add(x + g->offsetX, y + g->offsetY, &r, centerX, centerY, scaleX, scaleY, rotation, color, alpha);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The hr::False of a vanishing scale also ends up here, so the caller cannot tell that nothing
  // was added.
  return hr::Ok;
}

// The size comes from width and height, and the source only supplies texture coordinates. x = 10
// with width = 100 spans 9.5..109.5 whatever the source measures. A zero size is not filtered out
// and still takes a place in the batch.
HRESULT CGsSprite::AddStretched(i32 x, i32 y, i32 width, i32 height, const Rect* src, u32 color, u16 alpha) {
  if (HRESULT h = CheckAdd(src != nullptr, hr::Fail, LW_HERE); h != hr::Ok) return h;
  const SourceCoords sc = SourceOf(src);
  const float u0 = sc.u0, v0 = sc.v0, u1 = sc.u1, v1 = sc.v1;
  const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  const float x1 = FloorF(static_cast<float>(width) + static_cast<float>(x));
  const float y1 = FloorF(static_cast<float>(height) + static_cast<float>(y));
  WriteSpriteQuad(NextSprite(), x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, u0, v0, u1, v1, MakeColor(color, alpha),
                  0.0f);
  ++count_;
  return hr::Ok;
}

HRESULT CGsSprite::AddStretchedF(float x, float y, float width, float height, const SpriteRectF* src, u32 color,
                                 u16 alpha) {
  if (HRESULT h = CheckAdd(src != nullptr, hr::Fail, LW_HERE); h != hr::Ok) return h;
  // Uses the reciprocal even though the coordinates are float, unlike AddF.
  const SourceCoords sc = SourceOf(src, UvRule::Reciprocal);
  const float u0 = sc.u0, v0 = sc.v0, u1 = sc.u1, v1 = sc.v1;
  WriteSpriteQuad(NextSprite(), x - 0.5f, y - 0.5f, x + width - 0.5f, y + height - 0.5f, u0, v0, u1, v1,
                  MakeColor(color, alpha), 0.0f);
  ++count_;
  return hr::Ok;
}

HRESULT CGsSprite::AddSegmentQuad(const float* a, const float* b, const float* d, const Rect* src, u32 color,
                                  u16 alpha) {
  if (HRESULT h = CheckAdd(src != nullptr, hr::Fail, LW_HERE); h != hr::Ok) return h;
  const SourceCoords sc = SourceOf(src);
  const float u0 = sc.u0, v0 = sc.v0, u1 = sc.u1, v1 = sc.v1;
  const u32 c = MakeColor(color, alpha);
  // The top edge of the source lies at A, the bottom at B, its left edge on
  // the side of +d.
  const SpriteVertex ap{a[0] + d[0] - 0.5f, a[1] + d[1] - 0.5f, 0.0f, 1.0f, c, u0, v0};
  const SpriteVertex am{a[0] - d[0] - 0.5f, a[1] - d[1] - 0.5f, 0.0f, 1.0f, c, u1, v0};
  const SpriteVertex bp{b[0] + d[0] - 0.5f, b[1] + d[1] - 0.5f, 0.0f, 1.0f, c, u0, v1};
  const SpriteVertex bm{b[0] - d[0] - 0.5f, b[1] - d[1] - 0.5f, 0.0f, 1.0f, c, u1, v1};
  SpriteVertex* v = NextSprite();
  v[0] = ap;
  v[1] = am;
  v[2] = bp;
  v[3] = am;
  v[4] = bm;
  v[5] = bp;
  ++count_;
  return hr::Ok;
}

// Every error return leaves the sprites and the texture in place, so the same batch can be drawn
// again later.
HRESULT CGsSprite::DrawOnDevice(Device* device, const Rect* viewport) {
  if (!device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (!vertices_ || !functor_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrSpriteNotMade;
  }
  if (videoTexture_) {
    // Read afresh because the device texture may have been given up or made again since
    // SetTexture.
    evicted_ = videoTexture_->IsEvicted();
    deviceTexture_ = videoTexture_->DeviceTexture();
  }
  // A texture without its device texture (given up, or lost and not made
  // again) would draw as flat colour: refuse it and keep the sprites.
  if (texture_ && (evicted_ || !deviceTexture_)) {
    TraceLog(LW_HERE, kTraceError, u"テクスチャ 0x%08x \"%s\" は一時開放中です。",
             static_cast<u32>(reinterpret_cast<uintptr_t>(texture_)), u"");
    return kHrSpriteTextureEvicted;
  }
  // Comes after the eviction test, so an empty batch with an evicted texture still reports the
  // eviction. An empty draw also unbinds the texture when autoClear_ is set.
  if (count_ == 0) {
    if (autoClear_) BindDeviceTexture(nullptr, nullptr, 0, false);
    return hr::False;
  }
  device->SetVertexShader(nullptr);
  // The vertex format must describe SpriteVertex exactly, as the device steps through the array by
  // it.
  device->SetFVF(kSpriteFvf);
  if (texture_) {
    // Each sprite's alpha has already gone through MakeColor, so the functor gets full alpha here.
    functor_->SetRenderStates(device, 255);
    functor_->SetTextureStageStates(device, 0);
  } else {
    functor_->SetRenderStatesNoTexture(device, 255);
    functor_->SetTextureStageStatesNoTexture(device, 0);
  }
  device->SetRenderState(RS::Clipping, 1);
  device->SetRenderState(RS::Lighting, 0);
  // Without a depth test, sprites cover one another in the order they were added.
  device->SetRenderState(RS::ZEnable, 0);
  device->SetRenderState(RS::ZWriteEnable, 0);
  device->SetRenderState(RS::CullMode, cull::None);
  device->SetRenderState(RS::Wrap0, 0);
  // Pre-transformed vertices are not moved by the viewport; it only clips them. The edges are
  // converted to unsigned, so left and top must not be negative, nor right and bottom smaller than
  // them.
  if (viewport) {
    Viewport vp;
    vp.x = static_cast<u32>(viewport->left);
    vp.y = static_cast<u32>(viewport->top);
    vp.width = static_cast<u32>(viewport->right - viewport->left);
    vp.height = static_cast<u32>(viewport->bottom - viewport->top);
    vp.minZ = 0.0f;
    vp.maxZ = 1.0f;
    const HRESULT h = device->SetViewport(vp);
    if (h < 0) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  device->SetTexture(0, texture_ ? deviceTexture_ : nullptr);
  // Two triangles per sprite. The call copies what it needs from the array before it returns, so
  // the count can be reset right after.
  device->DrawPrimitiveUP(PrimitiveType::TriangleList, count_ * 2, vertices_, sizeof(SpriteVertex));
  // Makes the device let go of its reference to the texture.
  device->SetTexture(0, nullptr);
  if (autoClear_) {
    BindDeviceTexture(nullptr, nullptr, 0, false);
    count_ = 0;
  }
  return hr::Ok;
}

HRESULT CGsSprite::Draw(CGraphics* graphics, const Rect* viewport) {
  if (!graphics) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  const HRESULT h = DrawOnDevice(graphics->GetDevice(), viewport);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Turns the hr::False of an empty batch into hr::Ok.
  return hr::Ok;
}

// ---- the shared vertex buffer ----

bool CreateSpriteVertexBuffer(CGraphics* graphics) {
  if (!graphics) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return CreateSpriteVertexBufferOnDevice(graphics->GetDevice());
}

bool CreateSpriteVertexBufferOnDevice(Device* device) {
  // The old buffer goes first, so a failed call leaves none rather than a stale one from another
  // device.
  gSpriteVertexBuffer.Reset();
  if (!device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Room for the six vertices of one sprite, 168 bytes. Direct3D 9 keeps system memory resources
  // across a device reset.
  const HRESULT h =
      device->CreateVertexBuffer(sizeof(SpriteVertex) * 6, 0, kSpriteFvf, pool::SystemMem, gSpriteVertexBuffer.Out());
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  return true;
}

void ReleaseSpriteVertexBuffer() { gSpriteVertexBuffer.Reset(); }

// Lends the pointer without passing on ownership; it is good until the buffer is released or
// created anew.
VertexBuffer* SpriteVertexBuffer() { return gSpriteVertexBuffer.Get(); }
