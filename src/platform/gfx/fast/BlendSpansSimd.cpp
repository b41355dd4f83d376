// SSE2 and AVX2 blend spans for the alpha-blending kinds (Normal, Add, Sub);
// the arithmetic and its exactness are described with the AVX2 step.
#include "platform/gfx/fast/BlendSpansAvx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace plat::gfx::fast {
namespace {

using spans::Flags;
using spans::ReadFlags;

// ---- SSE2: four pixels per step ----

__attribute__((target("sse2"))) inline __m128i Rd16(__m128i v) {
  return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(v, _mm_set1_epi16(127)), _mm_set1_epi16(static_cast<short>(0x8081))),
                        7);
}

__attribute__((target("sse2"))) inline __m128i Mul16(__m128i a, __m128i b) { return Rd16(_mm_mullo_epi16(a, b)); }

__attribute__((target("sse2"))) inline __m128i AlphaOf(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
}

template <BlendKind kKind>
__attribute__((target("sse2"))) void SpanSse2Kind(const u8* src, u8* dst, u32 n, const SpanConst& k) {
  const Flags f = ReadFlags(kKind, k);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i colorBytes = _mm_set1_epi32(0x00FFFFFF);
  const __m128i col = _mm_setr_epi16(static_cast<short>(k.color[0]), static_cast<short>(k.color[1]),
                                     static_cast<short>(k.color[2]), static_cast<short>(k.color[3]),
                                     static_cast<short>(k.color[0]), static_cast<short>(k.color[1]),
                                     static_cast<short>(k.color[2]), static_cast<short>(k.color[3]));
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i refm1 = _mm_set1_epi16(static_cast<short>(static_cast<int>(f.ref) - 1));
  u32 i = 0;
  for (; i + 4 <= n; i += 4, src += 16, dst += 16) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    if (f.srcOpaque) t = _mm_or_si128(t, alphaBytes);
    // Whole groups of transparent or opaque texels need no arithmetic.
    const u32 ta = static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(t, alphaBytes), alphaBytes)));
    if (kKind == BlendKind::Normal && !f.modulate && (ta & 0x8888u) == 0x8888u) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), f.dstOpaque ? _mm_and_si128(t, colorBytes) : t);
      continue;
    }
    if (f.skipClear &&
        (static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(t, alphaBytes), zero))) & 0x8888u) == 0x8888u)
      continue;
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i d = f.dstOpaque ? _mm_or_si128(d0, alphaBytes) : d0;
    __m128i tl = _mm_unpacklo_epi8(t, zero), th = _mm_unpackhi_epi8(t, zero);
    if (f.modulate) {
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
    if (f.dstOpaque) out = _mm_and_si128(out, colorBytes);
    if (f.keepTest) {
      const __m128i keep = _mm_packs_epi16(_mm_cmpgt_epi16(sal, refm1), _mm_cmpgt_epi16(sah, refm1));
      out = _mm_or_si128(_mm_and_si128(keep, out), _mm_andnot_si128(keep, d0));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
  }
  if (i < n) SpanScalar(src, dst, n - i, k);
}

// ---- AVX2: eight pixels per step ----

// Texels read from memory, row after row.
struct MemoryTexels {
  const u8* row;
  std::ptrdiff_t pitch;
  __attribute__((target("avx2"), always_inline)) __m256i Eight(u32 i) const {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * static_cast<size_t>(i)));
  }
  __attribute__((target("avx2"), always_inline)) __m256i Tail(u32 i, __m256i mask) const {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(row + 4 * static_cast<size_t>(i)), mask);
  }
  // The same column of the next row: about a row of the stream ahead.
  // Prefetches do not fault, so the one past the last row is harmless.
  __attribute__((target("avx2"), always_inline)) void Ahead(u32 i) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(row) + static_cast<uintptr_t>(pitch) + 4 * uintptr_t{i};
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
  }
  void NextRow() { row += pitch; }
};

template <BlendKind kKind>
void SpanSse2Rows(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                  const SpanConst& k) {
  for (u32 row = 0; row < rows; ++row, src += srcPitch, dst += dstPitch) SpanSse2Kind<kKind>(src, dst, n, k);
}

}  // namespace

void SpanSse2(const u8* src, u8* dst, u32 n, const SpanConst& k) { SpanRowsSse2(src, 0, dst, 0, n, 1, k); }

void SpanAvx2(const u8* src, u8* dst, u32 n, const SpanConst& k) { SpanRowsAvx2(src, 0, dst, 0, n, 1, k); }

void SpanRowsSse2(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                  const SpanConst& k) {
  switch (k.kind) {
    case BlendKind::Normal: SpanSse2Rows<BlendKind::Normal>(src, srcPitch, dst, dstPitch, n, rows, k); break;
    case BlendKind::Add: SpanSse2Rows<BlendKind::Add>(src, srcPitch, dst, dstPitch, n, rows, k); break;
    case BlendKind::Sub: SpanSse2Rows<BlendKind::Sub>(src, srcPitch, dst, dstPitch, n, rows, k); break;
    default: SpanRowsScalar(src, srcPitch, dst, dstPitch, n, rows, k); break;
  }
}

void SpanRowsAvx2(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                  const SpanConst& k) {
  MemoryTexels texels{src, srcPitch};
  if (!spans::BlendRowsAvx2(texels, dst, dstPitch, n, rows, k)) SpanRowsScalar(src, srcPitch, dst, dstPitch, n, rows, k);
}

__attribute__((target("avx2"))) void WhiteRowsAvx2(const u8* src, std::ptrdiff_t srcPitch, u8* dst,
                                                   std::ptrdiff_t dstPitch, u32 n, u32 rows, const SpanConst& k) {
  if (k.kind != BlendKind::Normal) {
    SpanRowsAvx2(src, srcPitch, dst, dstPitch, n, rows, k);
    return;
  }
  // S = mul(white, colour) = the colour, rd(255 c) being c; its alpha is one
  // for all pixels, so the blend is the fade's, of a constant texel.
  const u32 c0 = k.modulate ? k.color[0] : 255, c1 = k.modulate ? k.color[1] : 255, c2 = k.modulate ? k.color[2] : 255;
  const u32 alpha = k.modulate ? k.color[3] : 255;
  if (k.alphaTest && alpha < (k.alphaRef & 0xFF)) return;  // no pixel passes
  spans::ConstantTexels texels{_mm256_set1_epi32(static_cast<int>(c0 | c1 << 8 | c2 << 16 | alpha << 24))};
  if (k.dstOpaque) spans::FadeSpanAvx2<true>(texels, dst, dstPitch, n, rows, alpha);
  else spans::FadeSpanAvx2<false>(texels, dst, dstPitch, n, rows, alpha);
}

}  // namespace plat::gfx::fast
#endif
