// AVX2 rows of scaled sprites; each gives the bytes of the plain loops in
// the quad path.
#include "platform/gfx/fast/ScaledRows.h"

#include "platform/gfx/fast/BlendSpansAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace plat::gfx::fast {
namespace {

// What the column pass stores less than H: the rounding of the row pass
// then comes out of its weights (see FilteredTexels).
constexpr i32 kStoredLess = 32640;

inline u32 ScaledRowsLoad32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

__attribute__((target("avx2"))) void GatherTexelsAvx2(const u8* row, const i32* i0, u32 n, u8* out) {
  const int* base = reinterpret_cast<const int*>(row);
  u32 k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), _mm256_i32gather_epi32(base, idx, 4));
  }
  for (; k < n; ++k) {
    const u32 t = ScaledRowsLoad32(row + static_cast<size_t>(i0[k]) * 4);
    std::memcpy(out + 4 * k, &t, 4);
  }
}

// One texel's column pass, for the pixels the vector step does not take.
inline void FilterColumn(const u8* row, const i32* i0, const i32* i1, const u32* weights, u32 k, i16* out) {
  const u8* p0 = row + static_cast<size_t>(i0[k]) * 4;
  const u8* p1 = row + static_cast<size_t>(i1[k]) * 4;
  const u32 a = weights[k] >> 16;
  for (u32 c = 0; c < 4; ++c) out[4 * k + c] = static_cast<i16>(p0[c] * (256 - a) + p1[c] * a - kStoredLess);
}

// The two texels of pixels k .. k + 3, each pair read as one eight-byte load
// (texels i0 and i0 + 1): pixels k and k + 1 in the low lane, k + 2 and k + 3
// in the high one.
__attribute__((target("avx2"))) inline __m256i TexelPairs(const u8* row, const i32* i0, u32 k) {
  auto two = [&](u32 j) __attribute__((target("avx2"), always_inline)) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * static_cast<size_t>(i0[j])));
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(first), reinterpret_cast<const double*>(row + 4 * static_cast<size_t>(i0[j + 1]))));
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(two(k)), two(k + 2), 1);
}

__attribute__((target("avx2"))) void FilterColumnsAvx2(const u8* row, const i32* i0, const i32* i1, const u32* weights,
                                                       u32 n, i16* out) {
  // A pixel's eight texel bytes as (T0, T1) pairs of 16 bits per channel,
  // ready for one multiply-add by the weight word (256 - a) | a << 16.
  const __m256i firstPixel = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1, 1, -1,
                                              5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m256i secondPixel = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1, 12,
                                               -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
  // The weight words of pixels (k, k + 2), (k + 1, k + 3), (k + 4, k + 6), (k + 5, k + 7) into their lanes.
  const __m256i sel0 = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), sel1 = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  const __m256i sel2 = _mm256_setr_epi32(4, 4, 4, 4, 6, 6, 6, 6), sel3 = _mm256_setr_epi32(5, 5, 5, 5, 7, 7, 7, 7);
  const __m256i less = _mm256_set1_epi32(kStoredLess);
  const __m256i one = _mm256_set1_epi32(1);
  u32 k = 0;
  for (; k + 8 <= n; k += 8) {
    // Neighbouring taps only; a clamped or wrapped pair (at the texture's
    // edges) goes texel by texel, so no load reaches past a row.
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + k));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i1 + k));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_add_epi32(a0, one), a1)) != -1) {
      for (u32 j = k; j < k + 8; ++j) FilterColumn(row, i0, i1, weights, j, out);
      continue;
    }
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + k));
    const __m256i v0 = TexelPairs(row, i0, k), v1 = TexelPairs(row, i0, k + 4);
    // H - 32640 per channel, within 16 bits, so the packing is exact.
    auto pass = [&](__m256i v, __m256i pick, __m256i sel) __attribute__((target("avx2"), always_inline)) {
      return _mm256_sub_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, pick), _mm256_permutevar8x32_epi32(w, sel)), less);
    };
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k),
                        _mm256_packs_epi32(pass(v0, firstPixel, sel0), pass(v0, secondPixel, sel1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k + 16),
                        _mm256_packs_epi32(pass(v1, firstPixel, sel2), pass(v1, secondPixel, sel3)));
  }
  for (; k < n; ++k) FilterColumn(row, i0, i1, weights, k, out);
}

namespace {

// The row pass of one channel.
inline u8 BlendFilteredChannel(const i16* h0, const i16* h1, u32 b, u32 i) {
  return static_cast<u8>(((h0[i] * static_cast<i32>(256 - b) + h1[i] * static_cast<i32>(b)) >> 16) + 128);
}

// The row pass as a source of texels for the blend spans: eight pixels a
// step from two column-filtered rows.
struct FilteredTexels {
  const i16* h0;
  const i16* h1;
  u32 b;
  u32 end;  // channels in the row
  __m256i w;

  __attribute__((target("avx2"))) FilteredTexels(const i16* r0, const i16* r1, u32 weight, u32 pixels)
      : h0(r0), h1(r1), b(weight), end(4 * pixels) {
    w = _mm256_set1_epi32(static_cast<int>((256 - b) | b << 16));
  }
  // Sixteen channels from channel `at`, in order, less 128 each (the
  // weights add up to 256, so the stored offsets come back as
  // 256 * 32640 = 2^23 - 32768: the sum is the rounded one less 2^23, and
  // its upper half the channel less 128).
  __attribute__((target("avx2"), always_inline)) __m256i Sixteen(u32 at) const {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + at));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + at));
    const __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, c), w), 16);
    const __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, c), w), 16);
    return _mm256_packs_epi32(lo, hi);
  }
  __attribute__((target("avx2"), always_inline)) __m256i Eight(u32 i) const {
    const __m256i bytes = _mm256_packs_epi16(Sixteen(4 * i), Sixteen(4 * i + 16));
    return _mm256_xor_si256(_mm256_permute4x64_epi64(bytes, 0xD8), _mm256_set1_epi8(static_cast<char>(0x80)));
  }
  __attribute__((target("avx2"), always_inline)) __m256i Tail(u32 i, __m256i) const {
    alignas(32) u8 texels[32] = {};
    const u32 first = 4 * i, count = std::min<u32>(end - first, 32);
    for (u32 j = 0; j < count; ++j) texels[j] = BlendFilteredChannel(h0, h1, b, first + j);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(texels));
  }
  void Ahead(u32) const {}  // the filtered rows are at hand
  void NextRow() {}
};

}  // namespace

__attribute__((target("avx2"))) void BlendFilteredRowsAvx2(const i16* h0, const i16* h1, u32 b, u32 n, u8* out) {
  const FilteredTexels texels(h0, h1, b, n);
  const u32 channels = 4 * n;
  u32 i = 0;
  for (; i + 32 <= channels; i += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), texels.Eight(i / 4));
  for (; i < channels; ++i) out[i] = BlendFilteredChannel(h0, h1, b, i);
}

__attribute__((target("avx2"))) bool BlendFilteredRowsIntoAvx2(const i16* h0, const i16* h1, u32 b, u32 n, u8* dst,
                                                               const SpanConst& k) {
  FilteredTexels texels(h0, h1, b, n);
  return spans::BlendRowsAvx2(texels, dst, 0, n, 1, k);
}

}  // namespace plat::gfx::fast
#endif
