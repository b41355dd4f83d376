#pragma once
// The reference rasteriser: one exact integer pixel arithmetic. Every pixel
// value is computed with integers; floats appear only in vertex set-up.
// Notation: rd(v) = (v + 127) / 255, mul(a, b) = rd(a * b).
//
// A draw is turned into screen-space triangles (RasterVertex) and a Pipeline
// snapshot of the states; RasteriseTriangle covers pixels with the top-left
// rule at 1/256-pixel precision and shades each with ShadePixel. Faster span
// routines must produce the same bytes as this path.
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/fast/AxisStep.h"

namespace plat::gfx::raster {

constexpr u32 kMaxTexCoords = 4;

// A vertex in screen space: x, y in pixels (pixel centres at integers), z in
// 0..1, rhw = 1/w; colour channels 0..255 (fractional after clipping);
// texture coordinates as given.
struct RasterVertex {
  double x = 0, y = 0, z = 0, rhw = 1;
  double color[4] = {255, 255, 255, 255};  // b, g, r, a
  double u[kMaxTexCoords] = {}, v[kMaxTexCoords] = {};
};

struct StageSetup {
  u32 colorOp = top::Disable, colorArg1 = ta::Texture, colorArg2 = ta::Current;
  u32 alphaOp = top::Disable, alphaArg1 = ta::Texture, alphaArg2 = ta::Current;
  u32 texCoord = 0;
  const Texture* texture = nullptr;  // null: reads as opaque white
  u32 addressU = address::Wrap, addressV = address::Wrap;
  u32 magFilter = filter::Point, minFilter = filter::Point, mipFilter = filter::None;
  float lodBias = 0;
  Argb border = 0;
};

struct Pipeline;
struct PixelInput;

// A pixel program (the stand-in for a bound pixel shader) replaces the
// texture stages: it computes the colour of one pixel (b, g, r, a 0..255)
// from the pixel's inputs; alpha test, depth and blending follow as usual.
class PixelProgram {
 public:
  virtual void Shade(const Pipeline& pl, const PixelInput& in, u32 out[4]) const = 0;

 protected:
  ~PixelProgram() = default;
};

struct Pipeline {
  const PixelProgram* program = nullptr;  // null: the texture stages
  PixelBuffer* target = nullptr;
  PixelBuffer* depth = nullptr;  // null: no depth test
  Rect clip;                     // viewport within the target
  u32 stageCount = 0;            // stages before the first disabled one
  StageSetup stages[kMaxStages];
  Argb textureFactor = 0xFFFFFFFFu;
  bool alphaTest = false;
  u32 alphaFunc = cmp::Always;
  u32 alphaRef = 0;
  bool zTest = false, zWrite = false;
  u32 zFunc = cmp::LessEqual;
  bool blendOn = false;
  u32 srcBlend = blend::One, destBlend = blend::Zero, blendOp = blendop::Add;
  u32 writeMask = 0xF;
  u32 cullMode = cull::None;
  bool flat = false;
};

// The interpolated inputs of one pixel.
struct PixelInput {
  u32 diffuse[4];              // b, g, r, a 0..255
  i64 u[kMaxStages], v[kMaxStages];  // texel coordinates of the stage's level 0, 16.16
  u32 level[kMaxStages];       // mip level per stage
  bool linear[kMaxStages];     // filter per stage
  u32 z16;
};

inline u32 Rd(u32 v) { return (v + 127) / 255; }
inline u32 Mul(u32 a, u32 b) { return Rd(a * b); }

// Sampling of one level with the stage's addressing.
Argb SamplePoint(const PixelBuffer& p, i64 u, i64 v, const StageSetup& s);
Argb SampleLinear(const PixelBuffer& p, i64 u, i64 v, const StageSetup& s);

// The colour of one pixel after the stages, or false when the alpha test
// discards it; then the depth test, blend and write.
void ShadePixel(const Pipeline& pl, const PixelInput& in, u32 x, u32 y);

// Covers the triangle and shades its pixels; returns the pixels written.
// Common states are shaded a run at a time unless referenceShading, which
// shades every pixel by ShadePixel (the same bytes).
u64 RasteriseTriangle(const Pipeline& pl, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                      bool referenceShading = false);
u64 RasteriseLine(const Pipeline& pl, const RasterVertex& a, const RasterVertex& b);

// The start of one covered row of a triangle as RasteriseTriangle finds it:
// the run lo..hi, the edge functions at lo, and the walks of the attribute
// planes started at lo: colour b, g, r, a (16.16), depth, then u and v of
// each stage (stages without a texture keep the zero walk).
struct RowStart {
  static constexpr u32 kWalks = 5 + 2 * kMaxStages;
  i64 y = 0, lo = 0, hi = 0;
  i64 e[3] = {};
  fast::CoordStep walk[kWalks];
};
// The covered rows of a triangle whose area the runs cover (below 2^60;
// none otherwise). The rasteriser steps each row from the one before where
// that is exact; `direct` forms every row by division on its own instead,
// the formulation the stepped rows must equal.
std::vector<RowStart> TriangleRows(const Pipeline& pl, const RasterVertex& a, const RasterVertex& b,
                                   const RasterVertex& c, bool direct);

// The fast path for the commonest primitive: an axis-aligned sprite quad
// (six vertices TL, TR, BL, TR, BR, BL; one colour; texture coordinates that
// follow the axes). Coverage and attributes are computed once per row and
// column instead of per pixel, with results equal to RasteriseTriangle on
// the two triangles. False (nothing drawn) when the quad does not qualify.
// Common cases are shaded by a specialised span unless referenceShading.
bool RasteriseAxisQuad(const Pipeline& pl, const RasterVertex v[6], u64* written, bool referenceShading = false,
                       bool* usedSpan = nullptr);

}  // namespace plat::gfx::raster
