#pragma once
// Blend spans: one row of source texels, modulated by a constant vertex
// colour, alpha-tested and blended into one row of a 32-bit target. The
// arithmetic is the reference rasteriser's, channel by channel:
//   S = mul(T, colour), kept when S.a >= ref (if testing), then
//   Normal  rd(S * S.a + D * (255 - S.a))
//   Add     min(255, D + rd(S * S.a))       (= rd(S * S.a + D * 255))
//   Sub     max(0, D - rd(S * S.a))         (= rd(D * 255 - S * S.a), 0 below)
//   Multi   mul(S, D)
//   Opaque  S
// with rd(v) = (v + 127) / 255 and mul(a, b) = rd(a * b). Every variant
// (scalar, SSE2, AVX2, AVX-512) must produce the same bytes.
#include <cstddef>
#include <cstdint>

#include "platform/base/Types.h"

namespace plat::gfx::fast {

enum class BlendKind : u8 { Normal, Add, Sub, Multi, Opaque };

struct SpanConst {
  u16 color[4] = {255, 255, 255, 255};  // b, g, r, a of the vertex colour
  bool modulate = false;                 // false: the colour is opaque white, S = T
  bool srcOpaque = false;                // texels without alpha: T.a reads 255
  bool dstOpaque = false;                // target without alpha: D.a reads 255, stored alpha 0
  bool alphaTest = false;                // keep S.a >= alphaRef
  u32 alphaRef = 0;
  BlendKind kind = BlendKind::Normal;
};

// src: n texels (BGRA bytes), dst: n target pixels (BGRA bytes).
using SpanFn = void (*)(const u8* src, u8* dst, u32 n, const SpanConst& k);
// The same over `rows` rows, src and dst moving by their pitches.
using SpanRowsFn = void (*)(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                            const SpanConst& k);

// Avx512 (with BW, DQ, VL and VBMI) has variants of its own in the triangle
// runs, the run shader, the layers and the Normal spans; every other
// dispatcher treats it as Avx2.
enum class SimdLevel : u8 { Scalar, Sse2, Avx2, Avx512 };
// The instruction sets of SimdLevel::Avx512, for target attributes.
#define LW_AVX512 "avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi"

// The best level this processor runs, and the level in use (tests and
// benchmarks may lower it).
SimdLevel DetectSimdLevel();
SimdLevel ActiveSimdLevel();
void SetSimdLevel(SimdLevel level);

// The span functions of a blend kind at the active level.
SpanFn SelectSpan(BlendKind kind);
SpanRowsFn SelectSpanRows(BlendKind kind);

// The spans over rows of opaque white texels (quads without texture, whose
// S is their colour), `src` holding n of them: the same bytes as
// SelectSpanRows(kind), faster where the colour's blend reduces to one
// weighting of the target.
SpanRowsFn SelectWhiteRows(BlendKind kind);

// The variants, for tests that compare them.
void SpanScalar(const u8* src, u8* dst, u32 n, const SpanConst& k);
void SpanRowsScalar(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                    const SpanConst& k);
#if defined(__x86_64__) || defined(__i386__)
void SpanSse2(const u8* src, u8* dst, u32 n, const SpanConst& k);
void SpanAvx2(const u8* src, u8* dst, u32 n, const SpanConst& k);
void SpanRowsSse2(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                  const SpanConst& k);
void SpanRowsAvx2(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                  const SpanConst& k);
// Sixteen pixels a step for Normal (SimdLevel::Avx512); other kinds and
// fades go to the AVX2 spans.
void SpanAvx512(const u8* src, u8* dst, u32 n, const SpanConst& k);
void SpanRowsAvx512(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                    const SpanConst& k);
void WhiteRowsAvx2(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                   const SpanConst& k);
#endif

}  // namespace plat::gfx::fast
