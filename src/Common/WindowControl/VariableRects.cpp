/*
 * Keeps a point inside bounds and cuts a picture of variable size out of a larger source as four
 * pieces whose sizes add up to the clamped size.
 */
#include "Common/WindowControl/VariableRects.h"

#include <algorithm>

#include "Lib/app/Trace.h"

void ClampPoint(i32* x, i32* y, i32 minX, i32 minY, i32 maxX, i32 maxY) {
  if (x) *x = std::min(std::max(*x, minX), maxX);
  if (y) *y = std::min(std::max(*y, minY), maxY);
}

bool SplitVariableRect(Rect* out, const Rect* s, const Rect* c, i32 width, i32 height, Size* outSize) {
  if (!out || !s || !c) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const i32 w = std::min(std::max(width, c->left + c->right), s->Width());
  const i32 h = std::min(std::max(height, c->top + c->bottom), s->Height());
  // The left pieces take what the right ones leave: for a source from 0 to 100, a right corner of
  // 20 and w 60, they cut 0 to 40 and 80 to 100.
  out[0] = Rect{s->left, s->top, s->left + w - c->right, s->top + h - c->bottom};
  out[1] = Rect{s->right - c->right, s->top, s->right, s->top + h - c->bottom};
  out[2] = Rect{s->left, s->bottom - c->bottom, s->left + w - c->right, s->bottom};
  out[3] = Rect{s->right - c->right, s->bottom - c->bottom, s->right, s->bottom};
  if (outSize) *outSize = Size{w, h};
  return true;
}
