#pragma once
// Debug outlines of the item toolkit. There is no GDI here: the drawing
// context is a plain 32-bit pixel canvas (a locked surface or any buffer),
// pens and backgrounds are COLORREF words (0x00BBGGRR) as the outline
// colours are specified, and a dotted pen is one pixel on, one pixel off.
#include "platform/base/Types.h"

class CSurface;

namespace GsUIF {

class CControl;
class CItem;

struct DebugCanvas {
  u32* pixels = nullptr;  // X8R8G8B8 / A8R8G8B8 rows
  i32 width = 0, height = 0;
  i32 pitch = 0;  // in pixels
  // Pen and background of the next frame drawn.
  u32 pen = 0, background = 0;
  bool opaque = false;
};

// The one-pixel dotted frame through (left, top), (right - 1, top),
// (right - 1, bottom - 1), (left, bottom - 1) with the canvas's pen.
void DrawDottedFrame(DebugCanvas* canvas, const Rect& r);
// An item's outline colour.
u32 DebugItemColor(const CItem* item);
// The outlines drawn on a system surface (locked for the drawing).
bool DebugDrawControlOnSurface(CControl* control, CSurface* surface);
bool DebugDrawItemOnSurface(CControl* control, CItem* item, CSurface* surface);

}  // namespace GsUIF
