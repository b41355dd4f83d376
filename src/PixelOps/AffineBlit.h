#pragma once
// Affine blits: a source image turned by an angle and scaled by two factors
// about its centre, drawn at a 16.16 position into a destination with one of
// the blend modes 0..20, sampling the source at the nearest pixel. Beside
// them, the small 16.16 matrix operations they are built from.
//
// Angles: 65536 is one full turn; a positive angle turns the x axis toward
// the positive y axis (clockwise on a screen whose y axis points down).
#include "PixelOps/BlendBlit.h"
#include "PixelOps/RectOps.h"

// A 2x2 16.16 matrix in row order. A row vector (x, y) becomes
// (x*m00 + y*m10, x*m01 + y*m11).
struct FixedMatrix {
  i32 m00 = 0, m01 = 0, m10 = 0, m11 = 0;
  friend constexpr bool operator==(const FixedMatrix&, const FixedMatrix&) = default;
};

// The blend blit descriptor with the placement fields between bytes per
// pixel and the source. The base is addressed with the destination's pitch
// and pixel size; base alpha and destination alpha are not read.
struct AffineBlitParams {
  i32 width = 0, height = 0;  // the destination: {0, 0, width, height} may be drawn
  i32 bytesPerPixel = 0;      // 1..4, the same for source, base and destination
  i32 xScale = 65536, yScale = 65536;  // 16.16; negative mirrors; |scale| < 10 draws nothing
  i32 angle = 0;
  i32 sourceWidth = 0, sourceHeight = 0;
  i32 x = 0, y = 0;  // 16.16 destination position of the source's centre pixel
  const u8* source = nullptr;
  i32 sourcePitch = 0;
  const u8* sourceAlpha = nullptr;
  i32 sourceAlphaPitch = 0;
  const u8* base = nullptr;
  i32 basePitch = 0;
  const u8* baseAlpha = nullptr;
  i32 baseAlphaPitch = 0;
  u8* destination = nullptr;
  i32 destinationPitch = 0;
  u8* destinationAlpha = nullptr;
  i32 destinationAlphaPitch = 0;
  i32 opacity = 256;  // 0 or less draws nothing
  u32 mask1 = 0, mask2 = 0, mask3 = 0;
};

// The current affine table set: the first at start; the second blends
// Normal, Add and SignedAdd in four 16-bit lanes (all four bytes of a 4-byte
// pixel).
void SelectAffineTableSet(bool second);

// Draws p with a blend mode. out (optional) receives the clipped destination
// rectangle; with boundsOnly nothing is drawn and the mode and opacity are
// not looked at.
void AffineBlit(const AffineBlitParams* p, u32 mode, RECT* out, bool boundsOnly);

bool RotationMatrix(FixedMatrix* m, i32 angle);
bool RotationMatrixRad(FixedMatrix* m, double radians);
// {2^32 / xs, 0, 0, 2^32 / ys}; factors must not be 0.
bool InverseScaleMatrix(FixedMatrix* m, i32 xs, i32 ys);
// out = a x b; out may be a or b.
bool MatrixMultiply(FixedMatrix* out, const FixedMatrix* a, const FixedMatrix* b);
// The zero matrix when m is singular; out may be m.
bool MatrixInverse(FixedMatrix* out, const FixedMatrix* m);
// out must not be v.
void TransformVector(VectorI* out, const FixedMatrix* m, const VectorI* v);
// The axis-aligned box of r scaled and turned about its centre.
bool RotatedScaledBounds(RECT* out, const RECT* r, i32 xs, i32 ys, i32 angle);
// The box of r mapped by the inverse of m about r's centre.
bool InverseTransformedBounds(RECT* out, const RECT* r, const FixedMatrix* m);
