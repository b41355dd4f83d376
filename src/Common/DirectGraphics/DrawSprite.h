#pragma once
// Sprites: the blend slot table, the sprite batcher and the immediate sprite
// drawing. Sprites are pre-transformed rectangles in pixels of the back
// buffer; every draw sets all the states it depends on (except the viewport,
// which a draw with a viewport rectangle leaves set).
#include "Common/DirectGraphics/Functor/GsBlendFunc.h"
#include "platform/base/Types.h"
#include "platform/gfx/Device.h"

class CGraphics;
class CTexture;
class CVTexture;

// Blend slots 0..7.
constexpr u32 kBlendSlotCount = 8;
namespace blendslot {
constexpr u32 Normal = 0, Add = 1, Sub = 2, Multi = 3, Overray = 4, Negative = 5, AlphaKey = 6, AlphaMask = 7;
}

// Codes of the sprite drawing.
constexpr HRESULT kHrSpriteNotMade = hr::NotReady;                           // no array or no functor
constexpr HRESULT kHrSpriteBatchFull = hr::FromWin32(259);                   // no more items
constexpr HRESULT kHrSpriteTextureEvicted = static_cast<HRESULT>(0x80040202u);  // texture given up for now

// The functor of a slot; null for the slots without one (4, 5) and, with a
// trace, for slots of 8 or more.
GsBlendFunc::IBlendFuncBase* GetBlendFunctor(u32 slot);
const char16_t* SpriteBlendModeName(u32 slot);

// Blending by a type number 0..5 without a functor; false (nothing set) for
// other types.
bool SetBlendStatesByType(plat::gfx::Device* device, u32 type, bool textured);
bool SetBlendStatesTextured(plat::gfx::Device* device, u32 type);
bool SetBlendStatesUntextured(plat::gfx::Device* device, u32 type);

// One piece of a picture: where it is drawn relative to the caller's point,
// its rectangle in the texture, and the step to the next piece in a row.
struct SpriteGlyph {
  i32 offsetX, offsetY;
  i32 srcX, srcY;
  i32 width, height;
  i32 advance;
};

struct SpriteRectF {
  float left, top, right, bottom;
};

// Vertex layouts of the sprite draws.
struct SpriteVertex {
  float x, y, z, rhw;
  u32 diffuse;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);
struct MaskedSpriteVertex {
  float x, y, z, rhw;
  u32 diffuse;
  float u0, v0, u1, v1;
};
static_assert(sizeof(MaskedSpriteVertex) == 36);
struct RectVertex {
  float x, y, z, rhw;
  u32 diffuse;
};
static_assert(sizeof(RectVertex) == 20);
constexpr u32 kSpriteFvf = 0x144;        // position with rhw, diffuse, one coordinate set
constexpr u32 kMaskedSpriteFvf = 0x244;  // two coordinate sets
constexpr u32 kRectFvf = 0x44;           // position with rhw, diffuse

// Collects sprites that share one texture and one blend slot and draws them
// with one draw call.
class CGsSprite {
 public:
  static constexpr u32 kMaxCapacity = 1000;

  CGsSprite() = default;
  CGsSprite(const CGsSprite&) = delete;
  CGsSprite& operator=(const CGsSprite&) = delete;
  virtual ~CGsSprite();

  HRESULT Create(u32 capacity);
  void Release();
  void SetTexture(CVTexture* texture);
  HRESULT SetBlendMode(u32 slot);

  HRESULT Add(i32 x, i32 y, const Rect* src, float centerX, float centerY, float scaleX, float scaleY, float rotation,
              u32 color, u16 alpha);
  HRESULT AddF(float x, float y, const SpriteRectF* src, float centerX, float centerY, float scaleX, float scaleY,
               float rotation, u32 color, u16 alpha);
  HRESULT AddSimple(i32 x, i32 y, const Rect* src, u16 alpha);
  HRESULT AddGlyph(const SpriteGlyph* glyph, u16 alpha);
  HRESULT AddGlyphAt(i32 x, i32 y, const SpriteGlyph* glyph, u16 alpha);
  HRESULT AddGlyphEx(i32 x, i32 y, const SpriteGlyph* glyph, float centerX, float centerY, float scaleX,
                     float scaleY, float rotation, u32 color, u16 alpha);
  HRESULT AddStretched(i32 x, i32 y, i32 width, i32 height, const Rect* src, u32 color, u16 alpha);
  HRESULT AddStretchedF(float x, float y, float width, float height, const SpriteRectF* src, u32 color, u16 alpha);
  // A quad from A to B, d being the half-width vector (each two floats).
  HRESULT AddSegmentQuad(const float* a, const float* b, const float* d, const Rect* src, u32 color, u16 alpha);

  u32 GetCount() const { return count_; }
  u32 GetCapacity() const { return capacity_; }
  void Clear() { count_ = 0; }
  u32 GetBlendMode() const { return slot_; }
  const SpriteVertex* Vertices() const { return vertices_; }

  HRESULT Draw(CGraphics* graphics, const Rect* viewport);
  HRESULT DrawOnDevice(plat::gfx::Device* device, const Rect* viewport);

 protected:
  // The device side of the texture: tests and the texture classes bind it
  // through SetTexture; a texture whose device texture is missing cannot draw.
  void BindDeviceTexture(const void* owner, plat::gfx::Texture* deviceTexture, u32 size, bool evicted);

 private:
  // Checks shared by every add; `fullCode` is what a full batch returns.
  HRESULT CheckAdd(bool hasSource, HRESULT fullCode, const SourcePos* where);
  u32 MakeColor(u32 color, u16 alpha) const;
  // The source rectangle in texels (the whole texture when none is given) and
  // its texture coordinates: texels over the texture's size when a texture is
  // bound, the texels themselves otherwise. The float adds divide; the others
  // multiply by the reciprocal, and the two round differently.
  struct SourceCoords {
    float l, t, r, b, u0, v0, u1, v1;
  };
  enum class UvRule { Reciprocal, Divide };
  SourceCoords SourceOf(const SpriteRectF* src, UvRule rule) const;
  SourceCoords SourceOf(const Rect* src) const;
  SpriteVertex* NextSprite() { return vertices_ + static_cast<size_t>(count_) * 6; }

  SpriteVertex* vertices_ = nullptr;
  u32 capacity_ = 0;
  u32 count_ = 0;
  u32 slot_ = 0;
  GsBlendFunc::IBlendFuncBase* functor_ = nullptr;
  const void* texture_ = nullptr;  // what was set; null: untextured
  CVTexture* videoTexture_ = nullptr;  // its device texture is read at each draw
  plat::gfx::Texture* deviceTexture_ = nullptr;
  bool evicted_ = false;
  u32 textureSize_ = 0;
  bool autoClear_ = true;
};

// The shared one-sprite vertex buffer of the program.
bool CreateSpriteVertexBuffer(CGraphics* graphics);
bool CreateSpriteVertexBufferOnDevice(plat::gfx::Device* device);
void ReleaseSpriteVertexBuffer();
plat::gfx::VertexBuffer* SpriteVertexBuffer();

// ---- immediate drawing ----
HRESULT DrawTextureSpriteEx(plat::gfx::Device* device, const Rect* viewport, i32 x, i32 y,
                            plat::gfx::Texture* texture, const Rect* src, u32 textureSize, float centerX,
                            float centerY, float scaleX, float scaleY, float rotation, u32 color, u16 alpha, u32 slot,
                            float z);
HRESULT DrawTextureSpriteFEx(plat::gfx::Device* device, const Rect* viewport, float x, float y,
                             plat::gfx::Texture* texture, const Rect* src, u32 textureSize, float centerX,
                             float centerY, float scaleX, float scaleY, float rotation, u32 color, u16 alpha, u32 slot,
                             float z);
HRESULT DrawTextureSprite(CGraphics* graphics, const Rect* viewport, i32 x, i32 y, CVTexture* texture, const Rect* src,
                          float centerX, float centerY, float scaleX, float scaleY, float rotation, u32 color,
                          u16 alpha, u32 slot, float z);
HRESULT DrawTextureSpriteF(CGraphics* graphics, const Rect* viewport, float x, float y, CVTexture* texture,
                           const Rect* src, float centerX, float centerY, float scaleX, float scaleY, float rotation,
                           u32 color, u16 alpha, u32 slot, float z);
// The mask rectangle is four floats (left, top, right, bottom) in texels of
// the mask texture, which holds the whole screen scaled into it.
HRESULT DrawMaskedTextureSpriteEx(plat::gfx::Device* device, const Rect* viewport, float x, float y,
                                  plat::gfx::Texture* texture, const Rect* src, u32 textureSize, float centerX,
                                  float centerY, float scaleX, float scaleY, float rotation, u16 alpha,
                                  plat::gfx::Texture* mask, const float* maskRect, u32 maskSize, bool rounding,
                                  float z);
HRESULT DrawMaskedTextureSprite(CGraphics* graphics, const Rect* viewport, float x, float y, CVTexture* texture,
                                const Rect* src, float centerX, float centerY, float scaleX, float scaleY,
                                float rotation, u16 alpha, CTexture* mask, const float* maskRect, bool rounding,
                                float z);
HRESULT SetMaskStageStates(plat::gfx::Device* device);
// The render states of every flat screen-space draw: clipping on, no lighting,
// no depth test or writes, no culling, no texture wrapping.
void SetFlatRenderStates(plat::gfx::Device* device);
HRESULT DrawRect(plat::gfx::Device* device, const Rect* rect, i32 centerX, i32 centerY, float scaleX, float scaleY,
                 float rotation, u32 color, u16 alpha, u32 slot);
HRESULT DrawRectSprite(CGraphics* graphics, const Rect* rect, i32 centerX, i32 centerY, float scaleX, float scaleY,
                       float rotation, u32 color, u16 alpha, u32 slot);
HRESULT CaptureScreenHalfSize(CTexture* texture, Rect* out);
HRESULT DrawTextureOverRect(CGsSprite* batch, CVTexture* texture, const Rect* capture, const float* dest, u16 opacity);
HRESULT DrawHalfSizeScreenCopy(CGsSprite* batch, const float* dest, u16 opacity);
// The shared screen texture (a 2048x2048 render-target video texture made at
// start-up) that the half-size screen copies go through.
void SetSharedScreenTexture(CVTexture* texture);
CVTexture* SharedScreenTexture();

// The texture a dialog's band copies the screen under it into: the shared
// screen texture for the first dialog that draws, and a texture of its own
// (half the side, which the half-size copy fits) for a dialog drawn while
// another holds the shared one, such as the quit question over a question.
// Two bands copying into one texture each frame would leave neither copy
// in place for the next frame, and the frame would be drawn whole again
// every frame although nothing moves. Without a texture of its own (it
// could not be made) the dialog copies into the shared one.
class DialogScreenCopy {
 public:
  DialogScreenCopy() = default;
  DialogScreenCopy(const DialogScreenCopy&) = delete;
  DialogScreenCopy& operator=(const DialogScreenCopy&) = delete;
  ~DialogScreenCopy();
  CVTexture* Texture();

 private:
  bool holdsShared_ = false;
  bool ownFailed_ = false;
  CVTexture* own_ = nullptr;
};

// Helpers shared by the sprite builders: the six corners of a sprite in the
// order top-left, top-right, bottom-left, top-right, bottom-right,
// bottom-left, and the scale and rotation about a pivot.
void WriteSpriteQuad(SpriteVertex* v, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                     u32 color, float z);
void ScaleRotateVertices(SpriteVertex* v, u32 n, float pivotX, float pivotY, float scaleX, float scaleY,
                         float rotation);
