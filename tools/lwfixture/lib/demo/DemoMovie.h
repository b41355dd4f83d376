#pragma once
// The demo's movie mv/mv0001.dat: its shape, and the pan its frames show, so
// a reader can check what it decodes to.
#include "lwfixture/lib/demo/DemoPainter.h"

namespace lwfix::demo {

constexpr u32 kMovieWidth = 640, kMovieHeight = 360;
constexpr u32 kMovieFps = 15, kMovieSeconds = 4;

// Paints frame `index` as 0xAARRGGBB pixels: a window of the room's picture
// (`context`, a Canvas from PaintInterior) at two thirds of its size, moving
// from its left edge to its right edge over the movie.
void PaintMoviePan(u32 index, u32* pixels, u32 width, u32 height, void* context);

}  // namespace lwfix::demo
