#pragma once
// Turns a glyph outline into a glyph buffer of one of the classic formats:
// the black box is the outline's exact bounds rounded outwards to whole
// pixels; coverage comes from FreeType's anti-aliasing rasteriser (256
// levels) quantised to the format's levels, v = (levels * c + 127) / 255, or
// from its monochrome rasteriser for the 1-bit format. Everything after the
// coverage is integer, so a given FreeType gives the same bytes everywhere.
//
// Outlines in 26.6 pixel units, y up, already transformed. Kept apart from
// the fonts so that synthetic outlines can be tested without any font file.
#include "platform/base/Types.h"
#include "platform/font/FontTypes.h"

typedef struct FT_Outline_ FT_Outline;

namespace plat::font {

// Fills the black box and origin of `metrics` (the cell increments are left
// alone) and, when `buffer` is given, the glyph's rows. Answers the buffer
// size the glyph needs (0 for an empty glyph: no contours or no area, box
// 0 x 0), or kGlyphError for an unknown format, a buffer that is too small or
// a box too large to render. A null buffer or a size of 0 asks for the size
// only; the metrics format answers 0.
u32 RasterizeOutline(FT_Outline* outline, u32 format, GlyphMetrics* metrics, void* buffer, u32 bufferSize);

}  // namespace plat::font
