// Two texel rows blended by one row weight, byte by byte.
#include "platform/gfx/fast/TwoRowBlend.h"

#include "platform/gfx/fast/BlendSpans.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::gfx::fast {

// Blends two byte rows by one weight in three variants that give the same bytes, and picks one by
// the active SIMD level. The wide variants work in whole blocks and pass what is left to the next
// narrower one, ending in this scalar loop. No state is kept between calls. With a = 10, c = 20
// and b = 64 the weighted sum is 3200, or 12.5 in 256ths, and the rounding term makes it 13.
void BlendTwoRowsScalar(const u8* a, const u8* c, u32 b, u32 bytes, u8* out) {
  for (u32 i = 0; i < bytes; ++i) out[i] = static_cast<u8>((a[i] * (256 - b) * 256 + c[i] * b * 256 + 32768) >> 16);
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen bits per byte: a (256 - b) + c b is at most 255 * 256 = 65280, and
// with the rounding 128 at most 65408, so the unsigned lanes never carry.
__attribute__((target("sse2"))) void BlendTwoRowsSse2(const u8* a, const u8* c, u32 b, u32 bytes, u8* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - b)), wc = _mm_set1_epi16(static_cast<short>(b));
  const __m128i round = _mm_set1_epi16(128);
  auto half = [&](__m128i x, __m128i y) __attribute__((target("sse2"), always_inline)) {
    // The low half of each product is the whole product here. The shift must be the logical one: a
    // sum above 32767 has its top bit set, and an arithmetic shift would drag that bit down as a
    // sign.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, wa), _mm_mullo_epi16(y, wc)), round), 8);
  };
  u32 i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    const __m128i lo = half(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    // Both halves hold at most 255 after the shift, so the saturating pack changes no value.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  // The last 0 to 15 bytes; a full vector here would run past the rows.
  BlendTwoRowsScalar(a + i, c + i, b, bytes - i, out + i);
}

__attribute__((target("avx2"))) void BlendTwoRowsAvx2(const u8* a, const u8* c, u32 b, u32 bytes, u8* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - b)), wc = _mm256_set1_epi16(static_cast<short>(b));
  const __m256i round = _mm256_set1_epi16(128);
  auto half = [&](__m256i x, __m256i y) __attribute__((target("avx2"), always_inline)) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, wa), _mm256_mullo_epi16(y, wc)), round), 8);
  };
  u32 i = 0;
  // The unpacks and the pack work within each 128-bit lane alike, so the
  // bytes come back in their places.
  for (; i + 32 <= bytes; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
    const __m256i lo = half(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero));
    const __m256i hi = half(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  // Fewer than 32 bytes remain: 55 bytes go as 32 here, 16 in the SSE2 loop and 7 in the scalar
  // one.
  BlendTwoRowsSse2(a + i, c + i, b, bytes - i, out + i);
}
#endif

TwoRowBlendFn SelectTwoRowBlend() {
#if defined(__x86_64__) || defined(__i386__)
  switch (ActiveSimdLevel()) {
    case SimdLevel::Avx512:
    // AVX-512 has no variant of its own and shares this one.
    case SimdLevel::Avx2: return &BlendTwoRowsAvx2;
    case SimdLevel::Sse2: return &BlendTwoRowsSse2;
    default: break;
  }
#endif
  return &BlendTwoRowsScalar;
}

}  // namespace plat::gfx::fast
