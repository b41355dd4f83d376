#pragma once
// Two small rectangle helpers for pictures of variable size: a point kept
// inside bounds, and the four corner pieces that cut a picture of a wanted
// size out of a larger source picture.
#include "platform/base/Types.h"

// Each coordinate below its minimum becomes the minimum, above its maximum the maximum.
void ClampPoint(i32* x, i32* y, i32 minX, i32 minY, i32 maxX, i32 maxY);

// The size is the wanted size clamped to at least the two corners and at
// most the source; the four rectangles (top-left, top-right, bottom-left,
// bottom-right) cut a picture of that size from the source. `corners` holds
// the corner sizes {left, top, right, bottom}. False ("error") for a null
// out, source or corner record.
bool SplitVariableRect(Rect* out, const Rect* source, const Rect* corners, i32 width, i32 height, Size* outSize);
