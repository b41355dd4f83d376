/*
 * Draws a vertical scroll bar from the state of its item's form and passes value, range, page and
 * step changes on to that form. The form holds the part rectangles, the value and the box
 * position, while the container keeps the pictures, the windows, the pixel scale and the active
 * part. UpdateItemRect lays out the parts that Draw later reads back. SetupWindows must have
 * succeeded before Draw shows the track and the box.
 */
#include "Common/UserInterface/LocalControlerUtil/LUIScrollBar.h"

#include <algorithm>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/UserInterface/UIFControl.h"

using namespace GsUIF;

CScrollBarForm* CLUIScrollBar::Form() const {
  if (!item) return nullptr;
  // While the controller holds the item its user data is this container.
  const void* self = static_cast<const ILUIContainer*>(this);
  // Which pointer is the form depends on who holds the item, so the user data is compared with
  // this container first. Without the test a held item would have its container cast to a form.
  void* data = item->GetUserData() == self ? savedData : item->GetUserData();
  return FormOf<CScrollBarForm>(data);
}

u32 CLUIScrollBar::PartLook(i32 part) const {
  // A disabled item shows look 3 on every part. Otherwise only the active part takes the
  // container's look: with activePart 2 and look 1, part 2 gives 1 and the others 0.
  if (item->IsDisabled()) return 3;
  return part == activePart ? GetLook() : 0;
}

HRESULT CLUIScrollBar::Draw(u32 alpha) {
  if (!item || g.enable == luistate::Disabled || !g.visible || !texture) return hr::False;
  CScrollBarForm* form = Form();
  if (!form) return hr::False;
  CGraphics& graphics = TheGraphics();
  // Capped before it is narrowed: an alpha of 256 would become 0 in the windows' u8 and hide them.
  const u16 a = static_cast<u16>(alpha > 255 ? 255 : alpha);
  const i32 ax = item->AbsoluteX(), ay = item->AbsoluteY();
  HRESULT h = hr::Ok;
  // Only the left and top of the part rectangle are used; the size comes from the picture's own
  // source rectangle.
  const auto sprite = [&](const LUIImagePart& p, const Rect& part) {
    const Rect src{p.srcX, p.srcY, p.srcX + p.width, p.srcY + p.height};
    return DrawTextureSprite(&graphics, nullptr, ax + part.left + p.offsetX, ay + part.top + p.offsetY, texture, &src,
                             0.0f, 0.0f, 1.0f, 1.0f, 0.0f, g.colour, a, static_cast<u32>(p.slot), 0.0f);
  };
  Rect nearRect, farRect, trackRect;
  form->GetPartRect(0, &nearRect);
  form->GetPartRect(1, &farRect);
  form->GetPartRect(2, &trackRect);
  h = sprite(nearImages[PartLook(sbpart::Down)], nearRect);
  if (Succeeded(h)) h = sprite(farImages[PartLook(sbpart::Up)], farRect);
  // Until the windows are set up, the two buttons are the whole drawing and their result is
  // returned.
  if (Failed(h) || !windowsReady) return h;
  // One window covers both margins of the track, so the higher of their looks wins: 0 and 1 give
  // 1.
  const u32 margins = std::max(PartLook(sbpart::UpMargin), PartLook(sbpart::DownMargin));
  const auto window = [&](CPolyWindow& w, i32 x, i32 y, i32 width, i32 height, u32 look) {
    w.SetPosition(ax + x, ay + y);
    w.SetSize(width, height);
    w.SetAlpha(static_cast<u8>(a));
    w.SetStatus(look);
    return w.Draw(&graphics, nullptr);
  };
  h = window(track, trackRect.left, trackRect.top, trackRect.Width(), trackRect.Height(), margins);
  if (Succeeded(h)) {
    // The box offset counts from the top of the track: track top 20 and offset 30 put the box 50
    // below the item's top.
    h = window(box, trackRect.left, trackRect.top + form->GetBoxOffset(), trackRect.Width(), form->GetBoxSize(),
               PartLook(sbpart::Box));
  }
  return h;
}

HRESULT CLUIScrollBar::SetupWindows(const PolyWindowLayout* trackLayout, const PolyWindowLayout* boxLayout) {
  if (!trackLayout || !boxLayout) return LUIRefused(LW_HERE);
  HRESULT h = track.Setup(trackLayout);
  if (Succeeded(h)) h = box.Setup(boxLayout);
  // A failure of either layout leaves this false, so Draw never touches a half-prepared pair.
  windowsReady = Succeeded(h);
  return h;
}

HRESULT CLUIScrollBar::SetNearImage(u32 look, const LUIImagePart* image) {
  if (look >= kLUILookCount || !image) return LUIRefused(LW_HERE);
  nearImages[look] = *image;
  return hr::Ok;
}

HRESULT CLUIScrollBar::SetFarImage(u32 look, const LUIImagePart* image) {
  if (look >= kLUILookCount || !image) return LUIRefused(LW_HERE);
  farImages[look] = *image;
  return hr::Ok;
}

HRESULT CLUIScrollBar::CheckArgument(const void* argument) const { return argument ? hr::Ok : LUIRefused(LW_HERE); }
HRESULT CLUIScrollBar::CheckLayout(const PolyWindowLayout* layout) const {
  return layout ? hr::Ok : LUIRefused(LW_HERE);
}

i32 CLUIScrollBar::GetValue() const {
  const CScrollBarForm* f = Form();
  return f ? f->GetValue() : 0;
}

HRESULT CLUIScrollBar::SetValue(i32 value) {
  CScrollBarForm* f = Form();
  if (!f) return LUINoItem(LW_HERE);
  return f->SetValue(value) ? hr::Ok : hr::Fail;
}

i32 CLUIScrollBar::GetFormActivePart() const {
  const CScrollBarForm* f = Form();
  return f ? f->GetActivePart() : -1;
}

HRESULT CLUIScrollBar::SetActivePart(i32 part) {
  // Kept here for PartLook only. The form has its own active part, which GetFormActivePart reads.
  activePart = part;
  return hr::Ok;
}

HRESULT CLUIScrollBar::SetRange(i32 low, i32 high) {
  if (low > high) return LUIRefused(LW_HERE);
  CScrollBarForm* f = Form();
  if (!f) return LUINoItem(LW_HERE);
  // Stored before the form is updated, because the call below takes its numbers from the scale. An
  // empty range, low equal to high, is accepted.
  scale.low = low, scale.high = high;
  return ScrollBarSetRangeFromPixels(f, &scale) ? hr::Ok : hr::Fail;
}

HRESULT CLUIScrollBar::GetRange(i32* low, i32* high) const {
  if (low) *low = scale.low;
  if (high) *high = scale.high;
  return hr::Ok;
}

HRESULT CLUIScrollBar::SetPage(i32 page) {
  CScrollBarForm* f = Form();
  if (!f) return LUINoItem(LW_HERE);
  scale.page = page;
  return f->SetPageSize(page) ? hr::Ok : hr::Fail;
}

HRESULT CLUIScrollBar::SetStep(i32 step) {
  CScrollBarForm* f = Form();
  if (!f) return LUINoItem(LW_HERE);
  scale.step = step;
  // The step reaches the form by setting the range again from the scale, which now carries the new
  // step.
  return ScrollBarSetRangeFromPixels(f, &scale) ? hr::Ok : hr::Fail;
}

HRESULT CLUIScrollBar::UpdateItemRect() {
  CScrollBarForm* f = Form();
  if (!item || !f) return LUINoItem(LW_HERE);
  PlaceItem(g.width, g.height);
  const i32 w = g.width, h = g.height;
  f->SetBoxSize(w);
  // The buttons are squares as wide as the bar, and the track is what lies between them. Width 20
  // and height 200 give 0 to 20, 180 to 200 and a track from 20 to 180, so the height must be at
  // least twice the width.
  const Rect nearButton{0, 0, w, w}, farButton{0, h - w, w, h}, trackRect{0, w, w, h - w};
  f->SetPartRect(0, &nearButton);
  f->SetPartRect(1, &farButton);
  f->SetPartRect(2, &trackRect);
  f->Relayout();
  return hr::Ok;
}
