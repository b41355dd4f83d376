#pragma once
// The vertical half of a bilinear fetch whose columns fall on texel centres
// (a sprite placed at a fractional row: the staff roll's strips): each
// byte of the texel row pair blended by the row weight b (0..255),
//   out = (a (256 - b) 256 + c b 256 + 32768) >> 16,
// which is the rasteriser's four-texel sum with the column weight 0, and
// equals (a (256 - b) + c b + 128) >> 8: the sum stays within 16 bits.
// Every variant gives the scalar one's bytes.
#include "platform/base/Types.h"

namespace plat::gfx::fast {

// `bytes` bytes of rows a and c into out.
using TwoRowBlendFn = void (*)(const u8* a, const u8* c, u32 b, u32 bytes, u8* out);

void BlendTwoRowsScalar(const u8* a, const u8* c, u32 b, u32 bytes, u8* out);
#if defined(__x86_64__) || defined(__i386__)
void BlendTwoRowsSse2(const u8* a, const u8* c, u32 b, u32 bytes, u8* out);
void BlendTwoRowsAvx2(const u8* a, const u8* c, u32 b, u32 bytes, u8* out);
#endif

// The variant of the active SIMD level.
TwoRowBlendFn SelectTwoRowBlend();

}  // namespace plat::gfx::fast
