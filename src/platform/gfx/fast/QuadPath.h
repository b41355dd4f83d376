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

namespace plat::gfx::fast {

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
