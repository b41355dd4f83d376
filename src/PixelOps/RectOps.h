#pragma once
// Rectangle clipping and combination, channel-mask shifts and vector
// rotation: small free functions over caller-owned values. They keep no
// state, allocate nothing and report no errors.
//
// Rectangles have exclusive right and bottom edges; a rectangle is empty when
// its width or height is 0 or less.
#include "Lib/app/ChannelMask.h"
#include "platform/base/Types.h"

using RECT = Rect;

// A vector in pixels or in 16.16 fixed point, as the caller works.
struct VectorI {
  i32 x = 0, y = 0;
  friend constexpr bool operator==(const VectorI&, const VectorI&) = default;
};
// Two 16.16 fixed-point factors (65536 = 1.0).
struct ScaleFixed {
  i32 x = 65536, y = 65536;
};
struct ScaleF {
  float x = 1.0f, y = 1.0f;
};

// Bounding rectangle of a and b; out may be a or b. Empty inputs still widen
// the result.
void RectUnion(RECT* out, const RECT* a, const RECT* b);

// Clips r in place against bounds. Insets (left/top >= 0, right/bottom <= 0)
// tell how far each edge moved, so that adding them to a paired rectangle
// moves it alike. Edges only ever move inward. True when r is not empty.
bool ClipBlitRect(RECT* insets, const RECT* bounds, RECT* r);

// a minus b as at most four rectangles (top band, bottom band, left part,
// right part); returns how many were written. out must not alias a or b.
int RectSubtract(RECT out[4], const RECT* a, const RECT* b);

// GetMaskShiftWidth (the shift rule of a channel mask) lives in Lib/app/ChannelMask.h:
// the image codecs below this layer need the same rule.

// Scales v component-wise, then turns it by angle (65536 = one full turn; a
// positive angle turns x toward +y). out may be v. Always true.
bool RotateVectorFixed(VectorI* out, const VectorI* v, const ScaleFixed* scale, i32 angle);
// The same in floating point; f = 1.0 is one full turn. Results are
// truncated toward zero. out may be v. Always true.
bool RotateVectorF(VectorI* out, const VectorI* v, const ScaleF* scale, float f);
