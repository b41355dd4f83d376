/*
 * Builds triangles for a field's characters in system memory and hands them to the device in one
 * draw call per run. Create allocates the vertex and run arrays, Begin empties the queue, Add
 * appends one character as up to three quads, and Flush sets the render states and draws. Vertices
 * and runs are filled in step: a run records which stretch of the vertex array uses which texture.
 * Flush leaves the queue as it is, so the same vertices can be drawn again until Begin.
 */
#include "Common/TextControl/TextFieldCharRender.h"

#include <cmath>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Functor/GsBlendFunc_Normal.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Lib/app/Trace.h"

namespace g = plat::gfx;

namespace {
HRESULT Traced(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}
}  // namespace

HRESULT CTextFieldCharRender::Create(u32 charCapacity, u32 runCapacity) {
  // The arguments are checked before Release, so a rejected call leaves the present arrays and
  // queue untouched.
  if (charCapacity < 1 || charCapacity > kMaxChars || runCapacity < 1) return Traced(LW_HERE, hr::InvalidArg);
  Release();
  const u32 vertices = charCapacity * kVerticesPerChar;
  // A character adds at most one run, so more runs than characters could not be used.
  const u32 runs = std::min(runCapacity, charCapacity);
  vertex_.reset(new (std::nothrow) Vertex[vertices]);
  run_.reset(new (std::nothrow) Run[runs]);
  if (!vertex_ || !run_) {
    Release();
    return Traced(LW_HERE, hr::OutOfMemory);
  }
  charCapacity_ = charCapacity;
  vertexCapacity_ = vertices;
  runCapacity_ = runs;
  Begin();
  return hr::Ok;
}

void CTextFieldCharRender::Release() {
  vertex_.reset();
  run_.reset();
  charCapacity_ = vertexCapacity_ = runCapacity_ = 0;
  Begin();
}

// Only the counters go back to zero; the arrays stay allocated and their old contents are
// overwritten by later calls to Add.
void CTextFieldCharRender::Begin() { chars_ = vertices_ = runs_ = 0; }

HRESULT CTextFieldCharRender::UseTexture(CVTexture* texture) {
  // Only the last run is compared, which keeps the drawing order: textures A, B, A give three
  // runs, not two.
  if (runs_ > 0 && run_[runs_ - 1].texture == texture) return hr::Ok;
  if (runs_ >= runCapacity_) return Traced(LW_HERE, hr::Fail);
  // The new run is empty, first equal to end, until AddPiece moves its end.
  run_[runs_++] = Run{static_cast<u16>(vertices_), static_cast<u16>(vertices_), texture};
  return hr::Ok;
}

// Appends one quad to the current run, so UseTexture must have succeeded first. The room for it is
// not tested here: Add limits the characters, and three quads of six vertices fit the 18 reserved
// for one.
void CTextFieldCharRender::AddPiece(const CharPiece& p, i32 x, i32 y, u32 atlasX, u32 atlasY, float side,
                                    COLORREF colour, u32 pieceAlpha, u32 alpha, float cx, float cy, float scaleX,
                                    float scaleY, float rotation) {
  if (p.width <= 0) return;
  const float u0 = static_cast<float>(atlasX + p.stripX) / side;
  const float u1 = static_cast<float>(atlasX + p.stripX + p.width) / side;
  const float v0 = static_cast<float>(atlasY + p.stripY) / side;
  const float v1 = static_cast<float>(atlasY + p.stripY + p.height) / side;
  const i32 X0 = x + p.x, Y0 = y + p.y;
  // Half a pixel is taken off because Direct3D 9 puts pixel centres at whole coordinates; without
  // it texels would fall between pixels and the text would blur.
  const float x0 = static_cast<float>(X0) - 0.5f, y0 = static_cast<float>(Y0) - 0.5f;
  const float x1 = static_cast<float>(X0 + p.width) - 0.5f, y1 = static_cast<float>(Y0 + p.height) - 0.5f;
  // The two opacities multiply on a 0 to 255 scale: 128 and 128 give 16384 / 255 = 64.
  const u32 a = std::min<u32>(pieceAlpha, 255) * std::min<u32>(alpha, 255) / 255;
  // COLORREF holds red in its low byte, the vertex colour holds blue there, so the two swap:
  // 0x332211 at full opacity becomes 0xFF112233.
  const u32 c = a << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  Vertex* v = vertex_.get() + vertices_;
  const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                               {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
  const bool transformed = scaleX != 1.0f || scaleY != 1.0f || rotation != 0.0f;
  // Most text is neither scaled nor turned: no sine for it.
  const float cs = transformed ? std::cos(rotation) : 1.0f, sn = transformed ? std::sin(rotation) : 0.0f;
  for (int k = 0; k < 6; ++k) {
    float px = corners[k][0], py = corners[k][1];
    if (transformed) {
      // Scale, then turn, about the centre.
      const float dx = (px - cx) * scaleX, dy = (py - cy) * scaleY;
      px = cx + dx * cs - dy * sn;
      py = cy + dx * sn + dy * cs;
    }
    v[k] = Vertex{px, py, 0.0f, 1.0f, c, corners[k][2], corners[k][3]};
  }
  vertices_ += 6;
  run_[runs_ - 1].end = static_cast<u16>(vertices_);
}

HRESULT CTextFieldCharRender::Add(i32 x, i32 y, float centerX, float centerY, float scaleX, float scaleY,
                                  float rotation, const CTextCharaImage* image, const CharTextureSlot* slot,
                                  CVTexture* texture, u32 atlasX, u32 atlasY, u32 alpha) {
  if (!image || !slot || !texture) return Traced(LW_HERE, hr::InvalidArg);
  if (chars_ >= charCapacity_) return Traced(LW_HERE, hr::Fail);
  ++chars_;
  if (HRESULT h = UseTexture(texture); Failed(h)) return Traced(LW_HERE, h);
  const CharStyle& s = image->Style();
  const float side = static_cast<float>(texture->Size());
  // The centre gets the same half pixel shift as the corners, so turning and scaling stay about
  // the true centre.
  const float cx = static_cast<float>(x) + centerX - 0.5f, cy = static_cast<float>(y) + centerY - 0.5f;
  // Shadows under outlines, outlines under glyphs.
  AddPiece(slot->pieces.shadow, x, y, atlasX, atlasY, side, s.shadowColour, s.shadowAlpha, alpha, cx, cy, scaleX,
           scaleY, rotation);
  AddPiece(slot->pieces.outline, x, y, atlasX, atlasY, side, s.outlineColour, s.outlineAlpha, alpha, cx, cy, scaleX,
           scaleY, rotation);
  AddPiece(slot->pieces.glyph, x, y, atlasX, atlasY, side, s.colour, 255, alpha, cx, cy, scaleX, scaleY, rotation);
  return hr::Ok;
}

HRESULT CTextFieldCharRender::Flush(CGraphics* target, const Rect* viewport) {
  if (!target) return Traced(LW_HERE, hr::InvalidArg);
  g::Device* d = target->GetDevice();
  if (!d) return Traced(LW_HERE, hr::Fail);
  d->SetVertexShader(nullptr);
  d->SetFVF(kSpriteFvf);
  GsBlendFunc::Normal::SetRenderStates(d, 1);
  GsBlendFunc::Normal::SetTextureStageStates(d, 0);
  d->SetRenderState(g::RS::Clipping, 1);
  d->SetRenderState(g::RS::Lighting, 0);
  // Without a depth test the order of the vertices alone decides what lies on top.
  d->SetRenderState(g::RS::ZEnable, 0);
  d->SetRenderState(g::RS::ZWriteEnable, 0);
  d->SetRenderState(g::RS::CullMode, g::cull::None);
  d->SetRenderState(g::RS::Wrap0, 0);
  if (viewport) {
    g::Viewport vp;
    vp.x = static_cast<u32>(viewport->left);
    vp.y = static_cast<u32>(viewport->top);
    vp.width = static_cast<u32>(viewport->Width());
    vp.height = static_cast<u32>(viewport->Height());
    vp.minZ = 0.0f;
    vp.maxZ = 1.0f;
    if (HRESULT h = d->SetViewport(vp); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  for (u32 i = 0; i < runs_; ++i) {
    const Run& r = run_[i];
    // Blank characters can leave a run without vertices, and a texture may have no device texture
    // at the moment; such runs are skipped and the rest still drawn.
    if (r.end <= r.first || !r.texture || !r.texture->DeviceTexture()) continue;
    d->SetTexture(0, r.texture->DeviceTexture());
    const HRESULT h =
        d->DrawPrimitiveUP(g::PrimitiveType::TriangleList, (r.end - r.first) / 3u, vertex_.get() + r.first, sizeof(Vertex));
    // Unbound before the result is tested, so a failed draw does not leave the atlas bound either.
    d->SetTexture(0, nullptr);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  return hr::Ok;
}
