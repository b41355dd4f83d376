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

// One pixel of a span: S the source pixel's BGRA bytes (before the
// modulation and the srcOpaque fill), dst the target pixel. The scalar
// span's body, for callers that blend a pixel or two at a time, where a
// span's set-up would cost more than the pixels.
inline void SpanPixel(u32 src, u8* dst, const SpanConst& k) {
  const auto rd = [](u32 v) { return (v + 127) / 255; };
  u32 s[4] = {src & 0xFF, (src >> 8) & 0xFF, (src >> 16) & 0xFF, k.srcOpaque ? 255u : src >> 24};
  if (k.modulate)
    for (int c = 0; c < 4; ++c) s[c] = rd(s[c] * k.color[c]);
  if (k.alphaTest && s[3] < (k.alphaRef & 0xFF)) return;
  const u32 d[4] = {dst[0], dst[1], dst[2], k.dstOpaque ? 255u : dst[3]};
  u32 out[4];
  for (int c = 0; c < 4; ++c) {
    switch (k.kind) {
      case BlendKind::Normal: out[c] = rd(s[c] * s[3] + d[c] * (255 - s[3])); break;
      case BlendKind::Add: {
        const u32 v = d[c] + rd(s[c] * s[3]);
        out[c] = v > 255 ? 255 : v;
        break;
      }
      case BlendKind::Sub: {
        const u32 v = rd(s[c] * s[3]);
        out[c] = d[c] > v ? d[c] - v : 0;
        break;
      }
      case BlendKind::Multi: out[c] = rd(s[c] * d[c]); break;
      default: out[c] = s[c]; break;
    }
  }
  dst[0] = static_cast<u8>(out[0]);
  dst[1] = static_cast<u8>(out[1]);
  dst[2] = static_cast<u8>(out[2]);
  dst[3] = k.dstOpaque ? 0 : static_cast<u8>(out[3]);
}

// The Normal blend of S over D (BGRA words), rd(S S.a + D (255 - S.a)) in
// each channel as SpanPixel forms it, the four channels at once, each in 16
// bits of one word: every S c + D (255 - c) stays below 2^16, and
// rd(v) = (t + (t >> 8)) >> 8 with t = v + 128 for every such v.
inline u32 NormalBlendWord(u32 s, u32 d) {
  const auto spread = [](u32 x) {
    u64 y = x;
    y = (y | y << 16) & 0x0000FFFF0000FFFFull;
    return (y | y << 8) & 0x00FF00FF00FF00FFull;
  };
  const u32 a = s >> 24;
  const u64 t = spread(s) * a + spread(d) * (255 - a) + 0x0080008000800080ull;
  u64 y = ((t + ((t >> 8) & 0x00FF00FF00FF00FFull)) >> 8) & 0x00FF00FF00FF00FFull;
  y = (y | y >> 8) & 0x0000FFFF0000FFFFull;
  return static_cast<u32>(y | y >> 16);
}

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
