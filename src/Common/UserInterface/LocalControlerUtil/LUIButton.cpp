/*
 * Folds a container's enable and pointer states into one look number and keeps its geometry in
 * step with a toolkit item. The position, size, scale and pivot setters store into the shared
 * geometry and then call the virtual UpdateItemRect, which places the item through PlaceItem. Draw
 * uses the same geometry and the look's picture, so the image and the item's rectangle cover the
 * same place.
 */
#include "Common/UserInterface/LocalControlerUtil/LUIButton.h"

#include <cmath>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/UserInterface/UIFControl.h"

using namespace GsUIF;

// Held and pointed at give 1 + 3 * 1 = 4, which the inverse maps split again into 4 / 3 = 1 and 4
// % 3 = 1. Disabled ignores the pointer state, so it has the single look 6.
u32 LUILookOf(u32 enable, u32 pointer) { return enable == luistate::Disabled ? 6 : pointer + 3 * enable; }

i32 LUIEnableOfLook(u32 look) {
  if (look > 6) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  return look == 6 ? static_cast<i32>(luistate::Disabled) : static_cast<i32>(look / 3);
}

i32 LUIPointerOfLook(u32 look) {
  if (look > 6) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  return look == 6 ? static_cast<i32>(luistate::Idle) : static_cast<i32>(look % 3);
}

HRESULT LUIRefused(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return hr::InvalidArg;
}

HRESULT LUINoItem(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return static_cast<HRESULT>(0x8000000Au);
}

namespace {

// `which` is 0 up, 1 down, 2 left and 3 right, as the four SetNav callers below pass it.
HRESULT SetNav(CItem* item, u32 which, u32 word) {
  if (!item) return LUINoItem(LW_HERE);
  switch (which) {
    case 0:
      item->SetLayoutParam0(word);
      break;
    case 1:
      item->SetLayoutParam1(word);
      break;
    case 2:
      item->SetLayoutParam2(word);
      break;
    default:
      item->SetLayoutParam3(word);
      break;
  }
  return hr::Ok;
}

}  // namespace

// ---- what both containers share ----

u16 CLUIContainerBody::GetId() const { return item ? item->GetId() : 0xFFFF; }

HRESULT CLUIContainerBody::Update(i32) { return hr::Ok; }

HRESULT CLUIContainerBody::SetTexture(CVTexture* t) {
  texture = t;
  return hr::Ok;
}

HRESULT CLUIContainerBody::SetPointerState(u32 state) {
  if (!item) return LUINoItem(LW_HERE);
  if (state > luistate::Pressed) return LUIRefused(LW_HERE);
  // Not a failure code: a disabled container simply keeps the idle state that SetEnableState gave
  // it.
  if (g.enable == luistate::Disabled) return hr::False;
  g.pointer = state;
  return hr::Ok;
}

HRESULT CLUIContainerBody::SetEnableState(u32 state) {
  if (!item) return LUINoItem(LW_HERE);
  if (state > luistate::Disabled) return LUIRefused(LW_HERE);
  // Reset here because SetPointerState refuses changes while disabled; once enabled again, the
  // container starts out idle.
  if (state == luistate::Disabled) g.pointer = luistate::Idle;
  g.enable = state;
  item->Enable(state != luistate::Disabled);
  return hr::Ok;
}

HRESULT CLUIContainerBody::SetNavLeft(u32 word) { return SetNav(item, 2, word); }
HRESULT CLUIContainerBody::SetNavRight(u32 word) { return SetNav(item, 3, word); }
HRESULT CLUIContainerBody::SetNavUp(u32 word) { return SetNav(item, 0, word); }
HRESULT CLUIContainerBody::SetNavDown(u32 word) { return SetNav(item, 1, word); }

HRESULT CLUIContainerBody::SetPosition(i32 x, i32 y) {
  if (!item) return LUINoItem(LW_HERE);
  g.x = x, g.y = y;
  return UpdateItemRect();
}

HRESULT CLUIContainerBody::SetSize(i32 width, i32 height) {
  if (!item) return LUINoItem(LW_HERE);
  g.width = width, g.height = height;
  return UpdateItemRect();
}

HRESULT CLUIContainerBody::SetScale(float x, float y) {
  if (!item) return LUINoItem(LW_HERE);
  // The sign is dropped, so a negative factor cannot give the item a negative width or height.
  g.scaleX = std::fabs(x), g.scaleY = std::fabs(y);
  return UpdateItemRect();
}

HRESULT CLUIContainerBody::SetPivot(float x, float y) {
  if (!item) return LUINoItem(LW_HERE);
  g.pivotX = x, g.pivotY = y;
  return UpdateItemRect();
}

HRESULT CLUIContainerBody::GetScale(float* x, float* y) const {
  // The outputs are filled even without an item, with neutral values, so a caller that ignores the
  // result still reads something usable.
  if (x) *x = item ? g.scaleX : 1.0f;
  if (y) *y = item ? g.scaleY : 1.0f;
  return item ? hr::Ok : LUINoItem(LW_HERE);
}

HRESULT CLUIContainerBody::GetPosition(i32* x, i32* y) const {
  if (x) *x = item ? g.x : 0;
  if (y) *y = item ? g.y : 0;
  return item ? hr::Ok : LUINoItem(LW_HERE);
}

HRESULT CLUIContainerBody::GetSize(i32* width, i32* height) const {
  if (width) *width = item ? g.width : 1;
  if (height) *height = item ? g.height : 1;
  return item ? hr::Ok : LUINoItem(LW_HERE);
}

HRESULT CLUIContainerBody::PlaceItem(i32 width, i32 height) {
  if (!item) return LUINoItem(LW_HERE);
  // Keeps the pivot point fixed while the rectangle scales around it. With x 100, pivotX 40 and
  // scaleX 1.5 the left edge is 100 + 40 - 60 = 80; a width of 80 grows to 120, and the point 140
  // stays the centre.
  const float left = static_cast<float>(g.x) + g.pivotX - g.pivotX * g.scaleX;
  const float top = static_cast<float>(g.y) + g.pivotY - g.pivotY * g.scaleY;
  item->SetPosition(static_cast<i32>(left), static_cast<i32>(top));
  item->SetSize(width, height);
  return hr::Ok;
}

// ---- the button ----

HRESULT CLUIButton::Draw(u32 alpha) {
  if (!item || g.enable == luistate::Disabled || !g.visible || !texture) return hr::False;
  // The state setters keep the look within 0..6, the bounds of the array.
  const LUIImagePart& p = images[GetLook()];
  const Rect src{p.srcX, p.srcY, p.srcX + p.width, p.srcY + p.height};
  return DrawTextureSpriteF(&TheGraphics(), nullptr, static_cast<float>(g.x) + g.pivotX,
                            static_cast<float>(g.y) + g.pivotY, texture, &src, g.pivotX, g.pivotY, g.scaleX, g.scaleY,
                            0.0f, g.colour, static_cast<u16>(alpha > 255 ? 255 : alpha), static_cast<u32>(p.slot),
                            0.0f);
}

HRESULT CLUIButton::SetImage(u32 look, const LUIImagePart* image) {
  if (look >= kLUILookCount || !image) return LUIRefused(LW_HERE);
  images[look] = *image;
  return hr::Ok;
}

HRESULT CLUIButton::UpdateItemRect() {
  return PlaceItem(static_cast<i32>(static_cast<float>(g.width) * g.scaleX),
                   static_cast<i32>(static_cast<float>(g.height) * g.scaleY));
}
