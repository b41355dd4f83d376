/*
 * Draws one-pixel dotted outlines of toolkit items into a 32-bit pixel buffer, coloured by their
 * state. The whole-tree path locks a surface, wraps its bits in a canvas, walks down from the root
 * and lets items set the pen before their frame is drawn; the single-item path goes through the
 * item's procedure. Pen, background and opacity live in the canvas, so a frame takes whatever was
 * set last.
 */
#include "Common/UserInterface/UIFDebugDraw.h"

#include <vector>

#include "Common/DirectGraphics/Surface.h"
#include "Common/UserInterface/UIFControl.h"
#include "Lib/app/Trace.h"

namespace GsUIF {

namespace {
// Swaps red and blue and sets full alpha: 0x0000FF becomes 0xFFFF0000.
u32 ColorRefToArgb(u32 c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// One pixel of the dotted pen: even steps along the frame take the pen,
// odd ones the background (only when opaque).
void Dot(DebugCanvas* c, i32 x, i32 y, u32 step) {
  // Clipping is per pixel while the caller still counts the step, so a frame partly off the canvas
  // keeps its pattern.
  if (x < 0 || y < 0 || x >= c->width || y >= c->height) return;
  u32* p = c->pixels + static_cast<size_t>(y) * c->pitch + x;
  if ((step & 1) == 0) {
    *p = ColorRefToArgb(c->pen);
  } else if (c->opaque) {
    *p = ColorRefToArgb(c->background);
  }
}
}  // namespace

void DrawDottedFrame(DebugCanvas* canvas, const Rect& r) {
  if (!canvas || !canvas->pixels) return;
  // Each side stops short of the corner where the next begins: a 4 by 3 frame takes 3 + 2 + 3 + 2
  // = 10 steps, and the even total lets the dots close up.
  const i32 right = r.right - 1, bottom = r.bottom - 1;
  u32 step = 0;
  for (i32 x = r.left; x < right; ++x) Dot(canvas, x, r.top, step++);
  for (i32 y = r.top; y < bottom; ++y) Dot(canvas, right, y, step++);
  for (i32 x = right; x > r.left; --x) Dot(canvas, x, bottom, step++);
  for (i32 y = bottom; y > r.top; --y) Dot(canvas, r.left, y, step++);
}

u32 DebugItemColor(const CItem* item) {
  if (!item || item->IsDisabled()) return 0x808080;
  const u32 f = item->GetFlags();
  if (f & ItemHiddenMark) return (f & ItemHighlightMark) ? 0xFF8080 : 0x808080;
  return item->IsInFocusGroup() ? 0x0000FF : 0x808080;
}

bool CItem::DebugDraw(DebugCanvas* canvas, bool focused) {
  if (!canvas) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // An item outside the active focus groups is skipped, which counts as success.
  if (!control_ || !IsInFocusGroup()) return true;
  const u32 f = layout_.flags;
  if (!(f & ItemFocusable)) {
    canvas->pen = 0x808080, canvas->background = 0, canvas->opaque = false;
  } else if (IsDisabled()) {
    canvas->pen = 0xC8C8C8, canvas->background = 0x646464, canvas->opaque = true;
  } else if (f & ItemHiddenMark) {
    const bool hl = (f & ItemHighlightMark) != 0;
    canvas->pen = hl ? 0x96FF96 : 0xC8C8C8, canvas->background = hl ? 0x649B64 : 0x646464, canvas->opaque = true;
  } else {
    // Only the focused item gets its odd pixels filled, which makes its frame solid.
    canvas->pen = 0x0000FF, canvas->background = 0x8080FF, canvas->opaque = focused;
  }
  DrawDottedFrame(canvas, ScreenRect());
  return true;
}

bool CControl::DebugDrawItems(DebugCanvas* canvas) {
  if (!canvas) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (!root_) return true;
  // Children are pushed in reverse, so they are popped in map order, and after their parent, whose
  // outline they may overdraw.
  std::vector<CItem*> stack{root_};
  while (!stack.empty()) {
    CItem* item = stack.back();
    stack.pop_back();
    item->DebugDraw(canvas, item == focus_);
    for (auto it = item->children_.rbegin(); it != item->children_.rend(); ++it) stack.push_back(it->second);
  }
  return true;
}

namespace {
template <class Draw>
bool DrawOnSurface(CSurface* surface, Draw draw) {
  if (!surface) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  void* bits = nullptr;
  i32 pitch = 0;
  if (Failed(surface->LockRect(nullptr, 0, &bits, &pitch))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  DebugCanvas canvas;
  canvas.pixels = static_cast<u32*>(bits);
  canvas.width = static_cast<i32>(surface->Width());
  canvas.height = static_cast<i32>(surface->Height());
  // The lock gives the pitch in bytes, the canvas counts pixels: 5120 becomes 1280.
  canvas.pitch = pitch / 4;
  const bool ok = draw(&canvas);
  surface->UnlockRect();
  return ok;
}
}  // namespace

bool DebugDrawControlOnSurface(CControl* control, CSurface* surface) {
  if (!control) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return DrawOnSurface(surface, [&](DebugCanvas* c) { return control->DebugDrawItems(c); });
}

bool DebugDrawItemOnSurface(CControl* control, CItem* item, CSurface* surface) {
  if (!control || !control->IsItemOfControl(item)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Goes through the hook and the item's procedure, so the result is true only if that procedure
  // answers nonzero.
  return DrawOnSurface(surface, [&](DebugCanvas* c) { return item->SendDebugDraw(c) != 0; });
}

}  // namespace GsUIF
