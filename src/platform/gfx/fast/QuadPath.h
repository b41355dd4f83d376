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

// Where the caller's pre-transformed vertices hold what a one-stage quad
// reads: x, y, z and rhw as the first four floats, then the colour (when
// there is one) and the coordinate set stage 0 reads (when they carry it).
struct QuadVertexBytes {
  bool hasDiffuse = false;
  u32 diffuseOffset = 0;
  bool coords = false;  // false: the coordinates read as 0
  u32 coordOffset = 0;  // u, then v
};
// A one-stage quad straight from the bytes of its corners (vertices 0, 1, 2
// and 4 of the six, the caller having found 3 and 5 repeating 1 and 2):
// drawn with the bytes of TryDrawSpriteQuad, or false without drawing when
// the corners leave the guard band, differ in colour or rhw, or the quad or
// the states are not ones this way covers.
// The caller counts the quads drawn so (CountFastQuads), once per draw.
bool TryDrawQuadBytes(const raster::Pipeline& pl, const QuadStates& s, const QuadVertexBytes& layout,
                      const u8* const corner[4], u64* pixels);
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
