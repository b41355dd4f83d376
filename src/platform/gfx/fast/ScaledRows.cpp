// AVX2 rows of scaled sprites; each gives the bytes of the plain loops in
// the quad path.
#include "platform/gfx/fast/ScaledRows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

namespace plat::gfx::fast {
namespace {

inline u32 Load32(const u8* p) {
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
    const u32 t = Load32(row + static_cast<size_t>(i0[k]) * 4);
    std::memcpy(out + 4 * k, &t, 4);
  }
}

__attribute__((target("avx2"))) void FilterColumnsAvx2(const u8* row, const i32* i0, const i32* i1, const u32* weights,
                                                       u32 n, i16* out) {
  const int* base = reinterpret_cast<const int*>(row);
  // Each pixel's weight a (the high half of its weight word) into its four channels.
  const __m256i pairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i pairsHigh = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  const __m256i spread = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6, 7, 6, 7,
                                          10, 11, 10, 11, 14, 15, 14, 15);
  const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
  u32 k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i t0 = _mm256_i32gather_epi32(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + k)), 4);
    const __m256i t1 = _mm256_i32gather_epi32(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i1 + k)), 4);
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + k));
    const __m256i aLow = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(w, pairs), spread);
    const __m256i aHigh = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(w, pairsHigh), spread);
    // T0 * 256 + (T1 - T0) * a, exact modulo 2^16 and below it.
    const __m256i lo0 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(t0));
    const __m256i lo1 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(t1));
    const __m256i hi0 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(t0, 1));
    const __m256i hi1 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(t1, 1));
    const __m256i hLow = _mm256_add_epi16(_mm256_slli_epi16(lo0, 8), _mm256_mullo_epi16(_mm256_sub_epi16(lo1, lo0), aLow));
    const __m256i hHigh =
        _mm256_add_epi16(_mm256_slli_epi16(hi0, 8), _mm256_mullo_epi16(_mm256_sub_epi16(hi1, hi0), aHigh));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), _mm256_xor_si256(hLow, flip));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k + 16), _mm256_xor_si256(hHigh, flip));
  }
  for (; k < n; ++k) {
    const u8* p0 = row + static_cast<size_t>(i0[k]) * 4;
    const u8* p1 = row + static_cast<size_t>(i1[k]) * 4;
    const u32 a = weights[k] >> 16;
    for (u32 c = 0; c < 4; ++c) out[4 * k + c] = static_cast<i16>((p0[c] * (256 - a) + p1[c] * a) ^ 0x8000u);
  }
}

__attribute__((target("avx2"))) void BlendFilteredRowsAvx2(const i16* h0, const i16* h1, u32 b, u32 n, u8* out) {
  const __m256i w = _mm256_set1_epi32(static_cast<int>((256 - b) | b << 16));
  // The stored offsets come back as 2^23 (the weights add up to 256).
  const __m256i bias = _mm256_set1_epi32((1 << 23) + 32768);
  auto sixteen = [&](u32 at) __attribute__((target("avx2"), always_inline)) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + at));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + at));
    const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, c), w), bias), 16);
    const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, c), w), bias), 16);
    return _mm256_packs_epi32(lo, hi);  // the sixteen channels in order
  };
  const u32 channels = 4 * n;
  u32 i = 0;
  for (; i + 32 <= channels; i += 32) {
    const __m256i bytes = _mm256_packus_epi16(sixteen(i), sixteen(i + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(bytes, 0xD8));
  }
  for (; i < channels; ++i) {
    const i32 s = (h0[i] * static_cast<i32>(256 - b) + h1[i] * static_cast<i32>(b) + (1 << 23) + 32768) >> 16;
    out[i] = static_cast<u8>(s);
  }
}

}  // namespace plat::gfx::fast
#endif
