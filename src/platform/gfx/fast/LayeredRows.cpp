// Layers of opaque texels with constant alphas, row by row: the target's
// pixels are widened to 16 bits once, every layer blended into them, and
// narrowed and stored once.
#include "platform/gfx/fast/LayeredRows.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::gfx::fast {
namespace {

inline u32 LayeredRowsRd(u32 v) { return (v + 127) / 255; }

}  // namespace

u32 LayersScalar(const u8* const* src, const u32* alpha, u32 count, u8* dst, u32 n, bool dstOpaque) {
  for (u32 i = 0; i < n; ++i, dst += 4) {
    u32 d[4] = {dst[0], dst[1], dst[2], dstOpaque ? 255u : dst[3]};
    for (u32 k = 0; k < count; ++k) {
      const u8* t = src[k] + 4 * static_cast<size_t>(i);
      const u32 a = alpha[k];
      const u32 s[4] = {t[0], t[1], t[2], a};
      for (int c = 0; c < 4; ++c) d[c] = LayeredRowsRd(s[c] * a + d[c] * (255 - a));
      // A target without alpha reads 255 again for the next layer.
      if (dstOpaque) d[3] = 255;
    }
    dst[0] = static_cast<u8>(d[0]);
    dst[1] = static_cast<u8>(d[1]);
    dst[2] = static_cast<u8>(d[2]);
    dst[3] = dstOpaque ? 0 : static_cast<u8>(d[3]);
  }
  return n;
}

#if defined(__x86_64__) || defined(__i386__)
// The vector steps: per 16-bit lane v = S a + D (255 - a) <= 65025, and
// rd(v) = ((v + 127) * 0x8081) >> 23 for v <= 65025. The alpha lane of a
// target without alpha is left to run (the colour lanes never read it) and
// stored as 0.

__attribute__((target("sse2"))) u32 LayersSse2(const u8* const* src, const u32* alpha, u32 count, u8* dst, u32 n,
                                               bool dstOpaque) {
  const __m128i zero = _mm_setzero_si128(), rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i r127 = _mm_set1_epi16(127), m = _mm_set1_epi16(static_cast<short>(0x8081));
  const __m128i keep = dstOpaque ? rgb : _mm_set1_epi32(-1);
  u32 i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i d8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    __m128i lo = _mm_unpacklo_epi8(d8, zero), hi = _mm_unpackhi_epi8(d8, zero);
    for (u32 k = 0; k < count; ++k) {
      const __m128i a = _mm_set1_epi16(static_cast<short>(alpha[k]));
      const __m128i ia = _mm_set1_epi16(static_cast<short>(255 - alpha[k]));
      const __m128i t = _mm_or_si128(
          _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + 4 * static_cast<size_t>(i))), rgb),
          _mm_set1_epi32(static_cast<int>(alpha[k] << 24)));
      const __m128i tlo = _mm_unpacklo_epi8(t, zero), thi = _mm_unpackhi_epi8(t, zero);
      lo = _mm_srli_epi16(
          _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(tlo, a), _mm_mullo_epi16(lo, ia)), r127), m), 7);
      hi = _mm_srli_epi16(
          _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(thi, a), _mm_mullo_epi16(hi, ia)), r127), m), 7);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_and_si128(_mm_packus_epi16(lo, hi), keep));
  }
  return i;
}

__attribute__((target("avx2"))) u32 LayersAvx2(const u8* const* src, const u32* alpha, u32 count, u8* dst, u32 n,
                                               bool dstOpaque) {
  const __m256i zero = _mm256_setzero_si256(), rgb = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i r127 = _mm256_set1_epi16(127), m = _mm256_set1_epi16(static_cast<short>(0x8081));
  const __m256i keep = dstOpaque ? rgb : _mm256_set1_epi32(-1);
  u32 i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i d8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i));
    __m256i lo = _mm256_unpacklo_epi8(d8, zero), hi = _mm256_unpackhi_epi8(d8, zero);
    for (u32 k = 0; k < count; ++k) {
      const __m256i a = _mm256_set1_epi16(static_cast<short>(alpha[k]));
      const __m256i ia = _mm256_set1_epi16(static_cast<short>(255 - alpha[k]));
      const __m256i t = _mm256_or_si256(
          _mm256_and_si256(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[k] + 4 * static_cast<size_t>(i))), rgb),
          _mm256_set1_epi32(static_cast<int>(alpha[k] << 24)));
      const __m256i tlo = _mm256_unpacklo_epi8(t, zero), thi = _mm256_unpackhi_epi8(t, zero);
      lo = _mm256_srli_epi16(
          _mm256_mulhi_epu16(
              _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(tlo, a), _mm256_mullo_epi16(lo, ia)), r127), m),
          7);
      hi = _mm256_srli_epi16(
          _mm256_mulhi_epu16(
              _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(thi, a), _mm256_mullo_epi16(hi, ia)), r127), m),
          7);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_and_si256(_mm256_packus_epi16(lo, hi), keep));
  }
  return i;
}

// The AVX-512 steps keep the target in the high bytes of 16-bit pairs, less
// 128: the pair (S - 128, D - 128) of a channel times the weight bytes
// (alpha, 255 - alpha) in one multiply-add is
//   v' = S alpha + D (255 - alpha) - 32640,
// within [-32640, 32385] (no saturation), and the high byte of
// v' + (v' >> 8) + 128 (an arithmetic shift) is rd(v' + 32640) - 128 (as
// (t + (t >> 8)) >> 8 with t = v + 128 is rd(v) for v <= 65025): the next
// layer's D - 128 already in its place, whose texel then fills the low
// bytes. Per layer and 16 pixels that is a masked unpack, a multiply-add,
// a shift and two adds for each half (the widened steps above take three
// multiplies), and the layers' constants are broadcast from memory.
namespace {

struct Layers512 {
  u32 weights[kMaxLayers];  // alpha | (255 - alpha) << 8, twice
  u32 flip[kMaxLayers];     // XORed into the texel's colour bytes, with its alpha byte
};

void PrepareLayers512(const u32* alpha, u32 count, Layers512* c) {
  for (u32 k = 0; k < count; ++k) {
    const u32 a = alpha[k], pair = a | (255 - a) << 8;
    c->weights[k] = pair | pair << 16;
    c->flip[k] = 0x00808080u | (a ^ 0x80u) << 24;
  }
}

constexpr __mmask64 kLowBytes = 0x5555555555555555ull;

// The pairs of 16 target pixels: high bytes D - 128 (the low bytes are
// overwritten by the first layer).
__attribute__((target(LW_AVX512), always_inline)) inline void OpenPairs(__m512i d, __m512i* lo, __m512i* hi) {
  const __m512i x = _mm512_xor_si512(d, _mm512_set1_epi8(static_cast<char>(0x80)));
  *lo = _mm512_unpacklo_epi8(x, x);
  *hi = _mm512_unpackhi_epi8(x, x);
}

// One layer over the pairs of 16 pixels whose texels are s, the weights of
// the pairs in wl and wh.
__attribute__((target(LW_AVX512), always_inline)) inline void LayerPairs(__m512i s, __m512i rgb, __m512i flip,
                                                                        __m512i wl, __m512i wh, __m512i r128,
                                                                        __m512i* lo, __m512i* hi) {
  // (S & rgb) ^ flip: 0xF0 & 0xCC ^ 0xAA.
  const __m512i t = _mm512_ternarylogic_epi32(s, rgb, flip, 0x6A);
  const __m512i pl = _mm512_mask_unpacklo_epi8(*lo, kLowBytes, t, t);
  const __m512i ph = _mm512_mask_unpackhi_epi8(*hi, kLowBytes, t, t);
  const __m512i vl = _mm512_maddubs_epi16(wl, pl), vh = _mm512_maddubs_epi16(wh, ph);
  *lo = _mm512_add_epi16(_mm512_add_epi16(vl, _mm512_srai_epi16(vl, 8)), r128);
  *hi = _mm512_add_epi16(_mm512_add_epi16(vh, _mm512_srai_epi16(vh, 8)), r128);
}

// The target bytes of the pairs: their high bytes plus 128, alpha as `keep` says.
__attribute__((target(LW_AVX512), always_inline)) inline __m512i ClosePairs(__m512i lo, __m512i hi, __m512i keep) {
  const __m512i x = _mm512_packus_epi16(_mm512_srli_epi16(lo, 8), _mm512_srli_epi16(hi, 8));
  // (x ^ 0x80) & keep: (0xF0 ^ 0xCC) & 0xAA.
  return _mm512_ternarylogic_epi32(x, _mm512_set1_epi8(static_cast<char>(0x80)), keep, 0x28);
}

}  // namespace

// Four blocks at a time: four chains of dependent steps in flight.
__attribute__((target(LW_AVX512))) u32 LayersAvx512(const u8* const* src, const u32* alpha, u32 count, u8* dst,
                                                      u32 n, bool dstOpaque) {
  Layers512 c;
  PrepareLayers512(alpha, count, &c);
  const __m512i rgb = _mm512_set1_epi32(0x00FFFFFF), r128 = _mm512_set1_epi16(128);
  const __m512i keep = dstOpaque ? rgb : _mm512_set1_epi32(-1);
  u32 i = 0;
  for (; i + 64 <= n; i += 64) {
    // Named registers, not an array: the pairs must not go through memory between layers.
    u8* d = dst + 4 * static_cast<size_t>(i);
    __m512i lo0, hi0, lo1, hi1, lo2, hi2, lo3, hi3;
    OpenPairs(_mm512_loadu_si512(d), &lo0, &hi0);
    OpenPairs(_mm512_loadu_si512(d + 64), &lo1, &hi1);
    OpenPairs(_mm512_loadu_si512(d + 128), &lo2, &hi2);
    OpenPairs(_mm512_loadu_si512(d + 192), &lo3, &hi3);
    for (u32 k = 0; k < count; ++k) {
      const __m512i w = _mm512_set1_epi32(static_cast<int>(c.weights[k]));
      const __m512i flip = _mm512_set1_epi32(static_cast<int>(c.flip[k]));
      const u8* s = src[k] + 4 * static_cast<size_t>(i);
      LayerPairs(_mm512_loadu_si512(s), rgb, flip, w, w, r128, &lo0, &hi0);
      LayerPairs(_mm512_loadu_si512(s + 64), rgb, flip, w, w, r128, &lo1, &hi1);
      LayerPairs(_mm512_loadu_si512(s + 128), rgb, flip, w, w, r128, &lo2, &hi2);
      LayerPairs(_mm512_loadu_si512(s + 192), rgb, flip, w, w, r128, &lo3, &hi3);
    }
    _mm512_storeu_si512(d, ClosePairs(lo0, hi0, keep));
    _mm512_storeu_si512(d + 64, ClosePairs(lo1, hi1, keep));
    _mm512_storeu_si512(d + 128, ClosePairs(lo2, hi2, keep));
    _mm512_storeu_si512(d + 192, ClosePairs(lo3, hi3, keep));
  }
  for (; i + 16 <= n; i += 16) {
    u8* d = dst + 4 * static_cast<size_t>(i);
    __m512i lo, hi;
    OpenPairs(_mm512_loadu_si512(d), &lo, &hi);
    for (u32 k = 0; k < count; ++k) {
      const __m512i w = _mm512_set1_epi32(static_cast<int>(c.weights[k]));
      LayerPairs(_mm512_loadu_si512(src[k] + 4 * static_cast<size_t>(i)), rgb,
                 _mm512_set1_epi32(static_cast<int>(c.flip[k])), w, w, r128, &lo, &hi);
    }
    _mm512_storeu_si512(d, ClosePairs(lo, hi, keep));
  }
  return i;
}

namespace {

// One block of n <= 16 pixels at dst, each layer covering the pixels of its
// mask (bit i: pixel i) with the texels from src[k] on (its first covered
// pixel's). A pixel a layer leaves out takes the weights (0, 255) there,
// which give D back exactly: rd(255 D) = D; a pixel no layer covers is not
// written (a target without alpha would store its alpha byte as 0).
__attribute__((target(LW_AVX512))) void LayersBlockAvx512(const u8* const* src, const u32* alpha, const u32* masks,
                                                          u32 count, u8* dst, u32 n, bool dstOpaque) {
  const __mmask16 mask = static_cast<__mmask16>((1u << n) - 1);
  const __m512i rgb = _mm512_set1_epi32(0x00FFFFFF), r128 = _mm512_set1_epi16(128);
  const __m512i keep = dstOpaque ? rgb : _mm512_set1_epi32(-1);
  const __m512i still = _mm512_set1_epi16(static_cast<short>(255 << 8));
  __m512i lo, hi;
  OpenPairs(_mm512_maskz_loadu_epi32(mask, dst), &lo, &hi);
  u32 written = 0;
  for (u32 k = 0; k < count; ++k) {
    written |= masks[k];
    const u32 a = alpha[k], pair = a | (255 - a) << 8;
    const __m512i w = _mm512_set1_epi32(static_cast<int>(pair | pair << 16));
    const __mmask16 covered = static_cast<__mmask16>(masks[k]);
    // The pixels' mask in the pairs' order, as the texels are unpacked.
    const __m512i m = _mm512_movm_epi32(covered);
    const __m512i ml = _mm512_unpacklo_epi8(m, m), mh = _mm512_unpackhi_epi8(m, m);
    // m ? w : still: 0xF0 & 0xCC | ~0xF0 & 0xAA.
    const __m512i wl = _mm512_ternarylogic_epi32(ml, w, still, 0xCA);
    const __m512i wh = _mm512_ternarylogic_epi32(mh, w, still, 0xCA);
    // The covered texels into their lanes, read from the first covered one on.
    const __m512i s = _mm512_maskz_expandloadu_epi32(covered, src[k]);
    const __m512i flip = _mm512_set1_epi32(static_cast<int>(0x00808080u | (a ^ 0x80u) << 24));
    LayerPairs(s, rgb, flip, wl, wh, r128, &lo, &hi);
  }
  _mm512_mask_storeu_epi32(dst, static_cast<__mmask16>(mask & written), ClosePairs(lo, hi, keep));
}

// The row at the AVX-512 level: where every layer covers the pixels, whole
// blocks go through LayersAvx512; the few blocks at the ends, where layers
// start or stop (a blur's copies shifted off the edges), go one block each
// with every layer masked to its pixels, instead of one stretch for every
// place a layer starts or ends.
__attribute__((target(LW_AVX512))) void BlendLayersRowAvx512(const Layer* layers, u32 count, u8* row, i64 x0,
                                                               i64 x1, bool dstOpaque) {
  Layer on[kMaxLayers];
  u32 m = 0;
  i64 fa = x0, fb = x1;
  for (u32 k = 0; k < count; ++k) {
    const Layer& l = layers[k];
    if (l.x0 >= x1 || l.x1 <= x0 || l.x0 >= l.x1) continue;
    on[m++] = l;
    fa = std::max(fa, l.x0);
    fb = std::min(fb, l.x1);
  }
  if (m == 0) return;
  // [ma, mb): whole blocks every layer covers.
  i64 ma = x1, mb = x1;
  if (fb - fa >= 16) {
    ma = x0 + (fa - x0 + 15) / 16 * 16;
    mb = ma + (fb - ma) / 16 * 16;
  }
  if (mb > ma) {
    const u8* src[kMaxLayers];
    u32 alpha[kMaxLayers];
    for (u32 k = 0; k < m; ++k) {
      src[k] = on[k].src + (ma - on[k].x0) * 4;
      alpha[k] = on[k].alpha;
    }
    LayersAvx512(src, alpha, m, row + ma * 4, static_cast<u32>(mb - ma), dstOpaque);
  } else {
    ma = mb = x1;
  }
  auto blocks = [&](i64 from, i64 to) {
    for (i64 b = from; b < to; b += 16) {
      const i64 e = std::min(b + 16, to);
      const u8* src[kMaxLayers];
      u32 alpha[kMaxLayers], masks[kMaxLayers], n = 0;
      for (u32 k = 0; k < m; ++k) {
        const i64 cb = std::max(b, on[k].x0), ce = std::min(e, on[k].x1);
        if (cb >= ce) continue;
        src[n] = on[k].src + (cb - on[k].x0) * 4;
        alpha[n] = on[k].alpha;
        masks[n++] = ((1u << (ce - b)) - 1) & ~((1u << (cb - b)) - 1);
      }
      if (n) LayersBlockAvx512(src, alpha, masks, n, row + b * 4, static_cast<u32>(e - b), dstOpaque);
    }
  };
  blocks(x0, ma);
  blocks(mb, x1);
}

}  // namespace
#endif

void BlendLayersRow(const Layer* layers, u32 count, u8* row, i64 x0, i64 x1, bool dstOpaque) {
  if (count == 0 || count > kMaxLayers || x0 >= x1) return;
  const SimdLevel level = ActiveSimdLevel();
#if defined(__x86_64__) || defined(__i386__)
  if (level == SimdLevel::Avx512) {
    BlendLayersRowAvx512(layers, count, row, x0, x1, dstOpaque);
    return;
  }
#endif
  // The row is cut where a layer starts or ends: between two cuts the same
  // layers cover every pixel.
  i64 cuts[2 * kMaxLayers + 2];
  u32 nc = 0;
  cuts[nc++] = x0;
  cuts[nc++] = x1;
  for (u32 k = 0; k < count; ++k) {
    cuts[nc++] = std::clamp(layers[k].x0, x0, x1);
    cuts[nc++] = std::clamp(layers[k].x1, x0, x1);
  }
  std::sort(cuts, cuts + nc);
  nc = static_cast<u32>(std::unique(cuts, cuts + nc) - cuts);
  const u8* src[kMaxLayers];
  u32 alpha[kMaxLayers];
  for (u32 c = 0; c + 1 < nc; ++c) {
    const i64 a = cuts[c], b = cuts[c + 1];
    u32 m = 0;
    for (u32 k = 0; k < count; ++k)
      if (layers[k].x0 <= a && layers[k].x1 >= b) {
        src[m] = layers[k].src + (a - layers[k].x0) * 4;
        alpha[m++] = layers[k].alpha;
      }
    if (m == 0) continue;
    u8* dst = row + a * 4;
    const u32 n = static_cast<u32>(b - a);
    u32 done = 0;
#if defined(__x86_64__) || defined(__i386__)
    switch (level) {
      case SimdLevel::Avx2: done = LayersAvx2(src, alpha, m, dst, n, dstOpaque); break;
      case SimdLevel::Sse2: done = LayersSse2(src, alpha, m, dst, n, dstOpaque); break;
      default: break;
    }
#else
    (void)level;
#endif
    if (done < n) {
      for (u32 k = 0; k < m; ++k) src[k] += 4 * static_cast<size_t>(done);
      LayersScalar(src, alpha, m, dst + 4 * static_cast<size_t>(done), n - done, dstOpaque);
    }
  }
}

}  // namespace plat::gfx::fast
