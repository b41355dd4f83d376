#pragma once
// Layers of opaque texels, each blended normally over the target with one
// constant alpha (the copies of a blur: the same picture shifted, drawn
// again and again over itself), applied row by row: every pixel of a target
// row takes every layer that covers it, in the layers' order, while the
// row is held in registers. Per layer and channel the arithmetic is the
// Normal span's with S = (T.b, T.g, T.r, alpha):
//   D = rd(S * alpha + D * (255 - alpha))
// so the bytes are those of the layers' spans run one after another. A
// target without alpha reads 255 there and stores 0.
#include "platform/gfx/fast/BlendSpans.h"

namespace plat::gfx::fast {

struct Layer {
  const u8* src = nullptr;  // the texel of target column x0 of the row
  i64 x0 = 0, x1 = 0;       // the columns covered, [x0, x1)
  u32 alpha = 0;            // 0..255
};

// The layers over target columns [x0, x1) of the row whose column 0 is at
// `row`; `layers` at most kMaxLayers. Chosen by the active level.
constexpr u32 kMaxLayers = 64;
void BlendLayersRow(const Layer* layers, u32 count, u8* row, i64 x0, i64 x1, bool dstOpaque);

// The variants over n pixels all of whose layers cover them (src of each
// at the first pixel), for tests that compare them; each returns the
// pixels it has done (the rest are the scalar's).
u32 LayersScalar(const u8* const* src, const u32* alpha, u32 count, u8* dst, u32 n, bool dstOpaque);
#if defined(__x86_64__) || defined(__i386__)
u32 LayersSse2(const u8* const* src, const u32* alpha, u32 count, u8* dst, u32 n, bool dstOpaque);
u32 LayersAvx2(const u8* const* src, const u32* alpha, u32 count, u8* dst, u32 n, bool dstOpaque);
u32 LayersAvx512(const u8* const* src, const u32* alpha, u32 count, u8* dst, u32 n, bool dstOpaque);
#endif

}  // namespace plat::gfx::fast
