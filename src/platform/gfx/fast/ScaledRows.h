#pragma once
// Rows of scaled sprites, vectorised: texels picked by column taps, and
// bilinear rows made in two exact passes, columns first,
//   H = T[i0] (256 - a) + T[i1] a              (at most 65280: 16 bits)
// once per texel row, then per target row between texel rows r0 and r1
//   (H(r0) (256 - b) + H(r1) b + 32768) >> 16,
// which is the four-texel sum regrouped. A magnified sprite reads each
// texel row for several target rows, so its column pass is shared by them.
// H is stored less 32640 so that the row pass can multiply signed pairs
// and needs no rounding term of its own.
// Only the AVX2 level has these; callers use their own loops below it.
#include "platform/base/Types.h"
#include "platform/gfx/fast/BlendSpans.h"

namespace plat::gfx::fast {

#if defined(__x86_64__) || defined(__i386__)
// out[k] = row[i0[k]] for n texels (four bytes each).
void GatherTexelsAvx2(const u8* row, const i32* i0, u32 n, u8* out);

// The column pass of one texel row: four channels per texel, n texels.
// `weights` hold (256 - a) | a << 16 per column, as the quad path keeps them.
void FilterColumnsAvx2(const u8* row, const i32* i0, const i32* i1, const u32* weights, u32 n, i16* out);

// The row pass: n texels from two column-filtered rows and the weight b of
// the second.
void BlendFilteredRowsAvx2(const i16* h0, const i16* h1, u32 b, u32 n, u8* out);

// The row pass blended straight into n target pixels by the span of
// k.kind, with no row buffer between; false, drawing nothing, for the
// kinds the vector spans do not cover.
bool BlendFilteredRowsIntoAvx2(const i16* h0, const i16* h1, u32 b, u32 n, u8* dst, const SpanConst& k);
#endif

}  // namespace plat::gfx::fast
