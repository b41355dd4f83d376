// SSE2 and AVX2 blend spans for the alpha-blending kinds (Normal, Add, Sub).
// Texels are widened to 16-bit channels; rd(v) for v <= 65025 is computed
// as ((v + 127) + 1 + ((v + 127) >> 8)) >> 8, which equals (v + 127) / 255
// over that whole range, so the results are the scalar span's bytes.
#include "platform/gfx/fast/BlendSpans.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace plat::gfx::fast {
namespace {

// ---- SSE2: four pixels per step ----

__attribute__((target("sse2"))) inline __m128i Rd16(__m128i v) {
  const __m128i y = _mm_add_epi16(v, _mm_set1_epi16(127));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(y, _mm_set1_epi16(1)), _mm_srli_epi16(y, 8)), 8);
}

__attribute__((target("sse2"))) inline __m128i Mul16(__m128i a, __m128i b) { return Rd16(_mm_mullo_epi16(a, b)); }

__attribute__((target("sse2"))) inline __m128i AlphaOf(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
}

template <BlendKind kKind>
__attribute__((target("sse2"))) void SpanSse2Kind(const u8* src, u8* dst, u32 n, const SpanConst& k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i colorBytes = _mm_set1_epi32(0x00FFFFFF);
  const __m128i col = _mm_setr_epi16(static_cast<short>(k.color[0]), static_cast<short>(k.color[1]),
                                     static_cast<short>(k.color[2]), static_cast<short>(k.color[3]),
                                     static_cast<short>(k.color[0]), static_cast<short>(k.color[1]),
                                     static_cast<short>(k.color[2]), static_cast<short>(k.color[3]));
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i refm1 = _mm_set1_epi16(static_cast<short>(static_cast<int>(k.alphaTest ? (k.alphaRef & 0xFF) : 0) - 1));
  // Texels of alpha 0 give S.a = 0, which an alpha test with a reference of
  // at least 1 drops: the pixels stay as they are.
  const bool skipClear = k.alphaTest && (k.alphaRef & 0xFF) >= 1;
  u32 i = 0;
  for (; i + 4 <= n; i += 4, src += 16, dst += 16) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    if (k.srcOpaque) t = _mm_or_si128(t, alphaBytes);
    // Whole groups of transparent or opaque texels need no arithmetic.
    const u32 ta = static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(t, alphaBytes), alphaBytes)));
    if (kKind == BlendKind::Normal && !k.modulate && (ta & 0x8888u) == 0x8888u) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), k.dstOpaque ? _mm_and_si128(t, colorBytes) : t);
      continue;
    }
    if (skipClear &&
        (static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(t, alphaBytes), zero))) & 0x8888u) == 0x8888u)
      continue;
    const __m128i d = k.dstOpaque ? _mm_or_si128(d0, alphaBytes) : d0;
    __m128i tl = _mm_unpacklo_epi8(t, zero), th = _mm_unpackhi_epi8(t, zero);
    if (k.modulate) {
      tl = Mul16(tl, col);
      th = Mul16(th, col);
    }
    const __m128i sal = AlphaOf(tl), sah = AlphaOf(th);
    __m128i out;
    if constexpr (kKind == BlendKind::Normal) {
      const __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
      const __m128i ol = Rd16(_mm_add_epi16(_mm_mullo_epi16(tl, sal), _mm_mullo_epi16(dl, _mm_sub_epi16(c255, sal))));
      const __m128i oh = Rd16(_mm_add_epi16(_mm_mullo_epi16(th, sah), _mm_mullo_epi16(dh, _mm_sub_epi16(c255, sah))));
      out = _mm_packus_epi16(ol, oh);
    } else {
      const __m128i w = _mm_packus_epi16(Mul16(tl, sal), Mul16(th, sah));
      out = kKind == BlendKind::Add ? _mm_adds_epu8(d, w) : _mm_subs_epu8(d, w);
    }
    if (k.dstOpaque) out = _mm_and_si128(out, colorBytes);
    if (k.alphaTest) {
      const __m128i keep = _mm_packs_epi16(_mm_cmpgt_epi16(sal, refm1), _mm_cmpgt_epi16(sah, refm1));
      out = _mm_or_si128(_mm_and_si128(keep, out), _mm_andnot_si128(keep, d0));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
  }
  if (i < n) SpanScalar(src, dst, n - i, k);
}

// ---- AVX2: eight pixels per step ----

__attribute__((target("avx2"))) inline __m256i Rd16x(__m256i v) {
  const __m256i y = _mm256_add_epi16(v, _mm256_set1_epi16(127));
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(y, _mm256_set1_epi16(1)), _mm256_srli_epi16(y, 8)), 8);
}

__attribute__((target("avx2"))) inline __m256i Mul16x(__m256i a, __m256i b) {
  return Rd16x(_mm256_mullo_epi16(a, b));
}

__attribute__((target("avx2"))) inline __m256i AlphaOfx(__m256i v) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
}

template <BlendKind kKind>
__attribute__((target("avx2"))) void SpanAvx2Kind(const u8* src, u8* dst, u32 n, const SpanConst& k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i colorBytes = _mm256_set1_epi32(0x00FFFFFF);
  const short b = static_cast<short>(k.color[0]), g = static_cast<short>(k.color[1]),
              r = static_cast<short>(k.color[2]), a = static_cast<short>(k.color[3]);
  const __m256i col = _mm256_setr_epi16(b, g, r, a, b, g, r, a, b, g, r, a, b, g, r, a);
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i refm1 =
      _mm256_set1_epi16(static_cast<short>(static_cast<int>(k.alphaTest ? (k.alphaRef & 0xFF) : 0) - 1));
  const bool skipClear = k.alphaTest && (k.alphaRef & 0xFF) >= 1;
  u32 i = 0;
  for (; i + 8 <= n; i += 8, src += 32, dst += 32) {
    __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    if (k.srcOpaque) t = _mm256_or_si256(t, alphaBytes);
    // Whole groups of transparent or opaque texels need no arithmetic.
    const __m256i tAlpha = _mm256_and_si256(t, alphaBytes);
    if (kKind == BlendKind::Normal && !k.modulate &&
        (static_cast<u32>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(tAlpha, alphaBytes))) & 0x88888888u) == 0x88888888u) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), k.dstOpaque ? _mm256_and_si256(t, colorBytes) : t);
      continue;
    }
    if (skipClear &&
        (static_cast<u32>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(tAlpha, zero))) & 0x88888888u) == 0x88888888u)
      continue;
    const __m256i d = k.dstOpaque ? _mm256_or_si256(d0, alphaBytes) : d0;
    __m256i tl = _mm256_unpacklo_epi8(t, zero), th = _mm256_unpackhi_epi8(t, zero);
    if (k.modulate) {
      tl = Mul16x(tl, col);
      th = Mul16x(th, col);
    }
    const __m256i sal = AlphaOfx(tl), sah = AlphaOfx(th);
    __m256i out;
    if constexpr (kKind == BlendKind::Normal) {
      const __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
      const __m256i ol =
          Rd16x(_mm256_add_epi16(_mm256_mullo_epi16(tl, sal), _mm256_mullo_epi16(dl, _mm256_sub_epi16(c255, sal))));
      const __m256i oh =
          Rd16x(_mm256_add_epi16(_mm256_mullo_epi16(th, sah), _mm256_mullo_epi16(dh, _mm256_sub_epi16(c255, sah))));
      out = _mm256_packus_epi16(ol, oh);
    } else {
      const __m256i w = _mm256_packus_epi16(Mul16x(tl, sal), Mul16x(th, sah));
      out = kKind == BlendKind::Add ? _mm256_adds_epu8(d, w) : _mm256_subs_epu8(d, w);
    }
    if (k.dstOpaque) out = _mm256_and_si256(out, colorBytes);
    if (k.alphaTest) {
      const __m256i keep = _mm256_packs_epi16(_mm256_cmpgt_epi16(sal, refm1), _mm256_cmpgt_epi16(sah, refm1));
      out = _mm256_blendv_epi8(d0, out, keep);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
  }
  if (i < n) SpanSse2(src, dst, n - i, k);
}

}  // namespace

void SpanSse2(const u8* src, u8* dst, u32 n, const SpanConst& k) {
  switch (k.kind) {
    case BlendKind::Normal: SpanSse2Kind<BlendKind::Normal>(src, dst, n, k); break;
    case BlendKind::Add: SpanSse2Kind<BlendKind::Add>(src, dst, n, k); break;
    case BlendKind::Sub: SpanSse2Kind<BlendKind::Sub>(src, dst, n, k); break;
    default: SpanScalar(src, dst, n, k); break;
  }
}

void SpanAvx2(const u8* src, u8* dst, u32 n, const SpanConst& k) {
  switch (k.kind) {
    case BlendKind::Normal: SpanAvx2Kind<BlendKind::Normal>(src, dst, n, k); break;
    case BlendKind::Add: SpanAvx2Kind<BlendKind::Add>(src, dst, n, k); break;
    case BlendKind::Sub: SpanAvx2Kind<BlendKind::Sub>(src, dst, n, k); break;
    default: SpanScalar(src, dst, n, k); break;
  }
}

}  // namespace plat::gfx::fast
#endif
