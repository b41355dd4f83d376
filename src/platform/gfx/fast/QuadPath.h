#pragma once
// The fast path of the device for sprite quads: six pre-transformed vertices
// in the sprite pattern (top-left, top-right, bottom-left, top-right,
// bottom-right, bottom-left) forming an axis-aligned rectangle with one
// colour. Such a quad covers exactly the pixels of the half-open rectangle
// between its snapped corners, its texture coordinates depend on x alone
// (u) and y alone (v), and its colour is constant, so it can be drawn row by
// row with the reference arithmetic: texels are gathered per row (point or
// bilinear, as the rasteriser samples them) and blended by span functions.
// Anything else, and states the spans do not cover, is left to the
// reference rasteriser; the results are the same bytes either way.
#include "platform/gfx/Raster.h"
#include "platform/gfx/fast/BlendSpans.h"

namespace plat::gfx::fast {

// What this path makes of a draw's states, worked out once for all the
// quads of the draw (the device keeps it while the states do not change).
struct QuadStates {
  enum class Use : u8 { Refused, Staged, OneStage };
  Use use = Use::Refused;
  BlendKind kind = BlendKind::Normal;
  const Texture* texture = nullptr;  // one stage: null reads white texels
  u32 texCoord = 0;
  bool linear = false;
  u32 addressU = address::Wrap, addressV = address::Wrap;
  bool srcOpaque = false;         // texels without alpha, or alpha from the vertex colour
  bool alphaFromTexture = false;  // S.a = T.a
  bool dstOpaque = false;
  bool alphaTest = false;
  u32 alphaRef = 0;
};
void PrepareQuadStates(const raster::Pipeline& pl, QuadStates* out);

// A quad's corners in the order top-left, top-right, bottom-left,
// bottom-right: positions, the texture coordinates of the set stage 0
// reads, and the one colour of all four (b, g, r, a).
struct QuadCorners {
  double x[4], y[4], u[4], v[4];
  u16 color[4];
};
// A one-stage quad straight from its corners, which the caller has found
// inside the guard band with one colour and one rhw: drawn with the bytes
// of TryDrawSpriteQuad, or false without drawing when the quad or the
// states are not ones this way covers.
// The caller counts the quads drawn so (CountFastQuads), once per draw.
bool TryDrawQuadCorners(const raster::Pipeline& pl, const QuadStates& s, const QuadCorners& c, u64* pixels);
void CountFastQuads(u64 quads);

// Draws the quad and returns true, or returns false without drawing when
// the quad or the states are not ones this path covers. `pixels` counts the
// pixels covered. `repeatsChecked`: the caller has made sure that vertices
// 3 and 5 repeat 1 and 2.
bool TryDrawSpriteQuad(const raster::Pipeline& pl, const raster::RasterVertex v[6], u64* pixels,
                       bool repeatsChecked = false);

// `quads` sprite quads of one draw (six vertices each) that each take this
// path texel for texel from a texture other than the target, and that lie
// over each other (covering half again their box or more, as the shifted
// copies of a blur do), drawn row by row: each target row gets every quad's
// blend in the quads' order while it is in the cache (opaque texels with one
// alpha each: in registers). The bytes are those of the quads drawn one
// after another. False without drawing when a quad does not qualify or the
// quads hardly overlap.
constexpr u32 kMaxOverlappingQuads = 64;
bool TryDrawOverlappingQuads(const raster::Pipeline& pl, const raster::RasterVertex* v, u32 quads, u64* pixels);

// Quads drawn by this path since the program started (all threads), and
// draws of overlapping quads drawn row by row.
u64 FastQuadCount();
u64 OverlappingDrawCount();

}  // namespace plat::gfx::fast
