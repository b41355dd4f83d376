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

// Quads drawn by this path since the program started (all threads).
u64 FastQuadCount();

}  // namespace plat::gfx::fast
