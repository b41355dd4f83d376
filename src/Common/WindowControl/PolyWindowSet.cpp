/*
 * Draws a skinned window as a stack of layers built from a skin record. SetSkin turns each record
 * into a variable or fixed layer and binds it to a texture from the list. The setters of
 * CWindowRender only store values and raise marks; Update later hands position, size and opacities
 * to the layers, and Draw runs Update first, then draws the layers in the order they were added. A
 * layer therefore needs Setup, then Update, before its Draw has a place and an opacity to work
 * with.
 */
#include "Common/WindowControl/PolyWindowSet.h"

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/Trace.h"

namespace AdvWindow {

namespace {
// Logs at the caller's position, which is why callers pass LW_HERE, and returns the code so that a
// refusal fits in one return statement.
HRESULT PolyWindowSetRefused(const SourcePos* where, HRESULT code = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return code;
}
}  // namespace

// Codes from 2 up carry a fixed opacity: 2 gives 0, 130 gives 128 and 257 gives 255. Any larger
// code also ends at 255, so the subtraction never overflows the u8.
u8 SkinLayerOpacity(u32 code, u8 base, u8 frame) {
  if (code == 0) return base;
  if (code == 1) return frame;
  if (code <= 257) return static_cast<u8>(code - 2);
  return 255;
}

// ---- variable layer ----

HRESULT CWindowRender_VariableLayer::Setup(const SkinLayerRecord* r, CVTexture* texture) {
  if (!r) return PolyWindowSetRefused(LW_HERE);
  PolyWindowLayout layout;
  layout.leftWidth = r->leftWidth;
  layout.rightWidth = r->rightWidth;
  layout.topHeight = r->topHeight;
  layout.bottomHeight = r->bottomHeight;
  layout.centerWidth = r->centerWidth;
  layout.centerHeight = r->centerHeight;
  // Parts are copied index by index, so the record must list them in the order of the polypart
  // values.
  for (u32 i = 0; i < polypart::Count; ++i) layout.parts[i] = {r->parts[i].srcX, r->parts[i].srcY, r->parts[i].mode};
  layout.stateOffsets = r->stateOffsets;
  layout.stateCount = skinlayer::kStateCount;
  layout.minWidth = r->minWidth;
  layout.minHeight = r->minHeight;
  layout.maxWidth = r->maxWidth;
  layout.maxHeight = r->maxHeight;
  layout.texture = texture;
  if (HRESULT h = window_.Setup(&layout); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  left_ = r->marginLeft;
  top_ = r->marginTop;
  right_ = r->marginRight;
  bottom_ = r->marginBottom;
  opacity_ = r->opacity;
  blend_ = r->blend;  // kept; the framed window draws with its default slot
  return hr::Ok;
}

// Turns the four margins into screen edges and gives the framed window the rectangle between them.
// It must run again whenever the window moves, resizes or fades, as the result is stored and not
// derived in Draw.
HRESULT CWindowRender_VariableLayer::Update(const Point* position, const Size* size, u8 base, u8 frame, u8 alpha) {
  if (!position || !size) return PolyWindowSetRefused(LW_HERE);
  const i32 x0 = position->x, x1 = position->x + size->cx, y0 = position->y, y1 = position->y + size->cy;
  const i32 left = SkinAlignPosition(x0, x1, left_), right = SkinAlignPosition(x0, x1, right_);
  const i32 top = SkinAlignPosition(y0, y1, top_), bottom = SkinAlignPosition(y0, y1, bottom_);
  // Taking the smaller edge keeps the size from going negative when the margins cross: left 30 and
  // right 10 give x 10 and width 0.
  const i32 x = left < right ? left : right, y = top < bottom ? top : bottom;
  window_.SetPosition(x, y);
  window_.SetSize(right - x, bottom - y);
  // The layer's own opacity is scaled by the fade: code 130 gives 128, and with a fade of 100 the
  // result is 128 * 100 / 255 = 50.
  window_.SetAlpha(static_cast<u8>(SkinLayerOpacity(opacity_, base, frame) * alpha / 255));
  alpha_ = alpha;
  if (HRESULT h = window_.Update(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CWindowRender_VariableLayer::Draw(CGraphics* graphics, const Rect* viewport) {
  if (!graphics) return PolyWindowSetRefused(LW_HERE);
  if (HRESULT h = window_.Draw(graphics, viewport); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// Uses the fade stored by the last Update, so a mask meant to match a new fade has to be set after
// that Update.
HRESULT CWindowRender_VariableLayer::SetMask(CTexture* texture, const Rect* source) {
  return window_.SetMaskTexture(texture, source, alpha_);
}

// ---- fixed layer ----

HRESULT CWindowRender_FixedLayer::Setup(const SkinLayerRecord* r, CVTexture* texture) {
  if (!r) return PolyWindowSetRefused(LW_HERE);
  left_ = r->marginLeft;
  top_ = r->marginTop;
  opacity_ = r->opacity;
  blend_ = r->blend;
  for (u32 i = 0; i < skinlayer::kStateCount; ++i) offsets_[i] = r->stateOffsets[i];
  texture_ = texture;
  // The record holds a corner and a size, while the cell is kept as edges: cellX 10 with cellWidth
  // 32 gives a right edge of 42.
  cell_ = {r->cellX, r->cellY, r->cellX + r->cellWidth, r->cellY + r->cellHeight};
  return hr::Ok;
}

// Only the left and top margins count here, because the cell keeps its own size. The window's size
// still matters, since SkinAlignPosition is given both ends of the span.
HRESULT CWindowRender_FixedLayer::Update(const Point* position, const Size* size, u8 base, u8 frame, u8 alpha) {
  if (!position || !size) return PolyWindowSetRefused(LW_HERE);
  x_ = SkinAlignPosition(position->x, position->x + size->cx, left_);
  y_ = SkinAlignPosition(position->y, position->y + size->cy, top_);
  alpha_ = static_cast<u16>(SkinLayerOpacity(opacity_, base, frame) * alpha / 255);
  // The masked pass follows the frame opacity and the fade, not the layer's opacity code.
  maskAlpha_ = static_cast<u8>(frame * alpha / 255);
  return hr::Ok;
}

HRESULT CWindowRender_FixedLayer::Draw(CGraphics* graphics, const Rect* viewport) {
  if (!graphics) return PolyWindowSetRefused(LW_HERE);
  // The masked picture goes down first and the normal cell is drawn over it. A masked opacity of 0
  // skips the pass.
  if (mask_ && maskAlpha_ > 0) {
    graphics->RestoreDefaultStates();
    graphics->SetPointFilter(0);
    graphics->RestoreSamplerFilters(1);
    const float maskRect[4] = {static_cast<float>(maskRect_.left), static_cast<float>(maskRect_.top),
                               static_cast<float>(maskRect_.right), static_cast<float>(maskRect_.bottom)};
    DrawMaskedTextureSprite(graphics, viewport, static_cast<float>(x_), static_cast<float>(y_), texture_, &cell_, 0, 0,
                            1, 1, 0, maskAlpha_, mask_, maskRect, false, 0);
  }
  // Restored again because the masked pass may have run just before with its own states.
  graphics->RestoreDefaultStates();
  graphics->SetPointFilter(0);
  const HRESULT h =
      DrawTextureSprite(graphics, viewport, x_, y_, texture_, &cell_, 0, 0, 1, 1, 0, 0xFFFFFF, alpha_, blend_, 0);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// A null texture removes the mask and needs no source; the old rectangle then stays but goes
// unused, as Draw tests the mask first. The texture is held as a plain pointer and must outlive
// its use here.
HRESULT CWindowRender_FixedLayer::SetMask(CTexture* texture, const Rect* source) {
  if (texture && !source) return PolyWindowSetRefused(LW_HERE);
  mask_ = texture;
  if (texture && !(maskRect_ == *source)) maskRect_ = *source;
  return hr::Ok;
}

// ---- CWindowRender ----

HRESULT CWindowRender::SetSkin(const CWindowSkinInfo* skin, CSkinVTextureList* textures) {
  // These checks come before Clear, so a refused call leaves the present skin in place.
  if (!skin || !textures || textures->GetCount() == 0) return PolyWindowSetRefused(LW_HERE);
  Clear();
  // Must be set before the loop, because AddLayer looks up its textures through this member.
  textures_ = textures;
  for (u32 i = 0; i < skin->LayerCount(); ++i) {
    if (HRESULT h = AddLayer(skin->LayerAt(i)); Failed(h)) {
      // A skin is taken whole or not at all. With the list dropped too, a later AddLayer with a
      // valid record is refused as NotReady.
      Clear();
      textures_ = nullptr;
      return h;
    }
  }
  // New layers have no geometry yet, so the marks force the next Update to lay them out even if
  // the window has not moved.
  marks_ |= kMarkPosition | kMarkSize;
  lastOpacity_ = -1;
  frameOpacity_ = -1;
  return hr::Ok;
}

HRESULT CWindowRender::AddLayer(const SkinLayerRecord* record) {
  if (!record) return PolyWindowSetRefused(LW_HERE);
  if (record->kind == skinlayer::Variable) return AddVariableLayer(record);
  if (record->kind == skinlayer::Fixed) return AddFixedLayer(record);
  return PolyWindowSetRefused(LW_HERE);
}

namespace {
// Shared by both layer kinds. The layer joins the stack only after its Setup succeeds; on an
// earlier return the unique_ptr frees it and the stack is unchanged.
template <class Layer>
HRESULT AddLayerOf(std::vector<std::unique_ptr<CWindowLayerRender>>* layers, CSkinVTextureList* textures,
                   const SkinLayerRecord* record) {
  if (!record) return PolyWindowSetRefused(LW_HERE);
  if (!textures) return PolyWindowSetRefused(LW_HERE, hr::NotReady);
  CVTexture* texture = nullptr;
  if (HRESULT h = textures->GetTexture(static_cast<u32>(record->image), &texture); Failed(h)) return h;
  auto layer = std::unique_ptr<Layer>(new (std::nothrow) Layer);
  if (!layer) return PolyWindowSetRefused(LW_HERE, hr::OutOfMemory);
  if (HRESULT h = layer->Setup(record, texture); Failed(h)) return h;
  layers->push_back(std::move(layer));
  return hr::Ok;
}
}  // namespace

HRESULT CWindowRender::AddVariableLayer(const SkinLayerRecord* record) {
  return AddLayerOf<CWindowRender_VariableLayer>(&layers_, textures_, record);
}

HRESULT CWindowRender::AddFixedLayer(const SkinLayerRecord* record) {
  return AddLayerOf<CWindowRender_FixedLayer>(&layers_, textures_, record);
}

HRESULT CWindowRender::SetPositionFrom(const Point* p) {
  if (!p) return PolyWindowSetRefused(LW_HERE);
  return SetPosition(p->x, p->y);
}

HRESULT CWindowRender::SetPosition(i32 x, i32 y) {
  position_ = {x, y};
  marks_ |= kMarkPosition;
  return hr::Ok;
}

HRESULT CWindowRender::SetSizeFrom(const Size* s) {
  if (!s) return PolyWindowSetRefused(LW_HERE);
  return SetSize(s->cx, s->cy);
}

HRESULT CWindowRender::SetSize(i32 width, i32 height) {
  // Zero is accepted, only negative sizes are refused, and the old size then stays.
  if (width < 0 || height < 0) return PolyWindowSetRefused(LW_HERE);
  size_ = {width, height};
  marks_ |= kMarkSize;
  return hr::Ok;
}

HRESULT CWindowRender::SetAlpha(u32 alpha) {
  // Clamped because Update narrows the value to u8: 300 becomes 255 instead of wrapping to 44.
  alpha_ = alpha > 255 ? 255 : alpha;
  marks_ |= kMarkAlpha;
  return hr::Ok;
}

// Reaches only the layers present now. SetSkin builds new ones, so a mask has to be set again
// after it.
HRESULT CWindowRender::SetMask(CTexture* texture, const Rect* source) {
  for (auto& layer : layers_) {
    if (HRESULT h = layer->SetMask(texture, source); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CWindowRender::Update() {
  const bool dirty = marks_ != 0;
  const i32 setting = g_SystemInf.GetWindowOpacity();
  // The player's opacity can change without any setter being called, so it is compared on each
  // Update and a difference lays the layers out even with no mark raised.
  if (setting != lastOpacity_) {
    lastOpacity_ = setting;
  } else if (!dirty) {
    return hr::Ok;
  }
  for (auto& layer : layers_) {
    // frameOpacity_ is -1, which narrows to 255, so layers that follow the frame opacity are
    // reduced only by the fade.
    const HRESULT h = layer->Update(&position_, &size_, static_cast<u8>(setting), static_cast<u8>(frameOpacity_),
                                    static_cast<u8>(alpha_));
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  marks_ &= ~(kMarkPosition | kMarkSize);  // the alpha mark stays, as it always has
  return hr::Ok;
}

HRESULT CWindowRender::Draw(CGraphics* graphics, const Rect* viewport) {
  if (!graphics) return PolyWindowSetRefused(LW_HERE);
  // Updating here means a caller may set position and size and draw at once. A failed Update draws
  // nothing, and a failing layer stops those above it.
  if (HRESULT h = Update(); Failed(h)) return h;
  for (auto& layer : layers_) {
    if (HRESULT h = layer->Draw(graphics, viewport); Failed(h)) return h;
  }
  return hr::Ok;
}

}  // namespace AdvWindow
