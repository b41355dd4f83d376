// SSE2 and AVX2 blend spans for the alpha-blending kinds (Normal, Add, Sub),
// and AVX-512 ones for Normal;
// the arithmetic and its exactness are described with the AVX2 step.
#include "platform/gfx/fast/BlendSpansAvx2.h"

#include "platform/base/RowPrefetch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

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

// ---- AVX-512: sixteen pixels per step, normal blending ----
//
// The AVX2 step's arithmetic on sixteen pixels: a modulated texel is
// formed in 16-bit lanes and narrowed again (each channel a byte, as the
// scalar span's S), and S then blends by the one multiply-add of weight
// bytes (S.a, 255 - S.a) by the signed pairs (S - 128, D - 128). The alpha
// test and the row's end are store masks: a pixel that fails the test or
// lies past the end is neither read nor written. Template bits: 1
// modulate, 2 srcOpaque, 4 dstOpaque, 8 alpha test with a reference of 1
// or more (a reference of 0 passes every pixel).
template <u32 kBits>
__attribute__((target(LW_AVX512))) void SpanAvx512Normal(const u8* src, std::ptrdiff_t srcPitch, u8* dst,
                                                         std::ptrdiff_t dstPitch, u32 n, u32 rows, const SpanConst& k) {
  constexpr bool kModulate = (kBits & 1) != 0, kSrcOpaque = (kBits & 2) != 0, kDstOpaque = (kBits & 4) != 0,
                 kTest = (kBits & 8) != 0;
  // Texels of alpha 0 give S.a = 0, which fails the test, and which without
  // it leaves a target with alpha as it is; a target without alpha has its
  // stored alpha byte written as 0 even then.
  constexpr bool kSkipClear = kTest || !kDstOpaque;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  const __m512i colorBytes = _mm512_set1_epi32(0x00FFFFFF);
  const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
  const __m512i ones = _mm512_set1_epi8(-1);
  const __m512i bias = _mm512_set1_epi16(32767), magic = _mm512_set1_epi16(static_cast<short>(0x8081));
  const __m512i r127 = _mm512_set1_epi16(127);
  const __m512i col = _mm512_set1_epi64(static_cast<long long>(u64{k.color[0]} | u64{k.color[1]} << 16 |
                                                               u64{k.color[2]} << 32 | u64{k.color[3]} << 48));
  // S.a >= ref as dwords: S >= ref << 24.
  const __m512i least = _mm512_set1_epi32(static_cast<int>((k.alphaRef & 0xFF) << 24));
  // Each pixel's alpha byte into its four bytes.
  const __m512i alphaSpread = _mm512_set4_epi32(0x0F0F0F0F, 0x0B0B0B0B, 0x07070707, 0x03030303);
  // The texels and target pixels a few rows down, asked for as each step
  // reads its own: a narrow sprite (a scene object, a glyph) is rows far
  // apart in the target, a pattern the processor's prefetcher does not
  // foresee, and its texels a short stream the prefetcher picks up late;
  // each step waited on its lines. About 2 KB of rows ahead; the rows
  // before that distance are asked for at once, the target's too (the
  // first rows of a small sprite otherwise wait on every line).
  const std::ptrdiff_t ahead = plat::RowsAhead(4 * size_t{n});
  const std::ptrdiff_t texelsAhead = srcPitch * ahead, targetAhead = dstPitch * ahead;
  // (A single row, a small quad's, has nothing to wait for but itself.)
  for (std::ptrdiff_t r = 0; rows > 1 && r < ahead && r < static_cast<std::ptrdiff_t>(rows); ++r) {
    if (r > 0) plat::PrefetchRow(src + r * srcPitch, 4 * size_t{n}, false);
    plat::PrefetchRow(dst + r * dstPitch, 4 * size_t{n}, true);
  }
  for (u32 row = 0; row < rows; ++row, src += srcPitch, dst += dstPitch) {
    for (u32 i = 0; i < n; i += 16) {
      const __mmask16 in = n - i >= 16 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << (n - i)) - 1);
      const u8* s = src + 4 * static_cast<size_t>(i);
      u8* d = dst + 4 * static_cast<size_t>(i);
      _mm_prefetch(reinterpret_cast<const char*>(s + texelsAhead), _MM_HINT_T0);
      __m512i t = _mm512_maskz_loadu_epi32(in, s);
      if (kSrcOpaque) {
        t = _mm512_or_si512(t, alphaBytes);
      } else if (kSkipClear && _mm512_test_epi32_mask(t, alphaBytes) == 0) {
        // Sixteen transparent texels (most of a picture's margin): nothing
        // to modulate or blend.
        continue;
      }
      if (kModulate) {
        const __m512i tl = _mm512_mullo_epi16(_mm512_unpacklo_epi8(t, zero), col);
        const __m512i th = _mm512_mullo_epi16(_mm512_unpackhi_epi8(t, zero), col);
        const __m512i rl = _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_add_epi16(tl, r127), magic), 7);
        const __m512i rh = _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_add_epi16(th, r127), magic), 7);
        t = _mm512_packus_epi16(rl, rh);
      }
      const __mmask16 pass = kTest ? _mm512_mask_cmpge_epu32_mask(in, t, least) : in;
      if (pass == 0) continue;
      // Opaque texels replace the target.
      if (_mm512_mask_cmplt_epu32_mask(pass, t, alphaBytes) == 0) {
        _mm512_mask_storeu_epi32(d, pass, kDstOpaque ? _mm512_and_si512(t, colorBytes) : t);
        continue;
      }
      _mm_prefetch(reinterpret_cast<const char*>(d + targetAhead), _MM_HINT_T0);
      const __m512i d0 = _mm512_maskz_loadu_epi32(pass, d);
      const __m512i dd = kDstOpaque ? _mm512_or_si512(d0, alphaBytes) : d0;
      const __m512i sa = _mm512_shuffle_epi8(t, alphaSpread);
      const __m512i inv = _mm512_xor_si512(sa, ones);
      const __m512i x = _mm512_xor_si512(t, flip), y = _mm512_xor_si512(dd, flip);
      const __m512i lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(sa, inv), _mm512_unpacklo_epi8(x, y));
      const __m512i hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(sa, inv), _mm512_unpackhi_epi8(x, y));
      const __m512i rl = _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_add_epi16(lo, bias), magic), 7);
      const __m512i rh = _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_add_epi16(hi, bias), magic), 7);
      const __m512i out = _mm512_packus_epi16(rl, rh);
      _mm512_mask_storeu_epi32(d, pass, kDstOpaque ? _mm512_and_si512(out, colorBytes) : out);
    }
  }
}

using SpanRowsPtr = void (*)(const u8*, std::ptrdiff_t, u8*, std::ptrdiff_t, u32, u32, const SpanConst&);

template <u32... kBits>
constexpr std::array<SpanRowsPtr, sizeof...(kBits)> Avx512NormalTable(std::integer_sequence<u32, kBits...>) {
  return {&SpanAvx512Normal<kBits>...};
}

}  // namespace

void SpanSse2(const u8* src, u8* dst, u32 n, const SpanConst& k) { SpanRowsSse2(src, 0, dst, 0, n, 1, k); }

void SpanAvx512(const u8* src, u8* dst, u32 n, const SpanConst& k) { SpanRowsAvx512(src, 0, dst, 0, n, 1, k); }

void SpanRowsAvx512(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                    const SpanConst& k) {
  // Texels without alpha under a white colour fade by one alpha, which the
  // AVX2 fade does in one multiply-add; the other kinds are the AVX2 spans'.
  const bool white = !k.modulate || (k.color[0] == 255 && k.color[1] == 255 && k.color[2] == 255);
  if (k.kind != BlendKind::Normal || (k.srcOpaque && white)) {
    SpanRowsAvx2(src, srcPitch, dst, dstPitch, n, rows, k);
    return;
  }
  static constexpr std::array<SpanRowsPtr, 16> kTable = Avx512NormalTable(std::make_integer_sequence<u32, 16>{});
  const bool test = k.alphaTest && (k.alphaRef & 0xFF) != 0;
  const u32 bits = (k.modulate ? 1u : 0u) | (k.srcOpaque ? 2u : 0u) | (k.dstOpaque ? 4u : 0u) | (test ? 8u : 0u);
  kTable[bits](src, srcPitch, dst, dstPitch, n, rows, k);
}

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
