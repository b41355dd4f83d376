// SSE2 and AVX2 blend spans for the alpha-blending kinds (Normal, Add, Sub).
// Texels are widened to 16-bit channels; rd(v) for v <= 65025 is computed
// as ((v + 127) * 0x8081) >> 23 (the high half of the product, shifted by
// 7), which equals (v + 127) / 255 over that whole range, so the results
// are the scalar span's bytes.
//
// Texels of alpha 0 give S.a = 0, and with S.a = 0 every one of these kinds
// leaves the destination's colour and alpha as they are. An alpha test with
// a reference of at most 1 therefore only matters for targets without
// alpha, whose stored alpha byte the spans write as 0.
#include "platform/gfx/fast/BlendSpans.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <array>
#include <cstring>
#include <utility>

namespace plat::gfx::fast {
namespace {

// The span's constants, read once: stores through the target may alias the
// caller's record.
struct Flags {
  bool modulate, srcOpaque, dstOpaque;
  bool skipClear;  // groups of alpha-0 texels leave the target as it is
  bool keepTest;   // the alpha test has to pick between result and target
  u32 ref;
};

inline Flags ReadFlags(BlendKind kind, const SpanConst& k) {
  Flags f;
  f.modulate = k.modulate;
  f.srcOpaque = k.srcOpaque;
  f.dstOpaque = k.dstOpaque;
  f.ref = k.alphaTest ? (k.alphaRef & 0xFF) : 0;
  f.skipClear = k.alphaTest && f.ref >= 1;
  const bool blends = kind == BlendKind::Normal || kind == BlendKind::Add || kind == BlendKind::Sub;
  f.keepTest = k.alphaTest && (f.ref > 1 || f.dstOpaque || !blends);
  return f;
}

// The same with the four switches fixed at compile time (bit 0 modulate,
// 1 srcOpaque, 2 dstOpaque, 3 keepTest), for the widest variant.
template <u32 kBits>
struct FixedFlags {
  static constexpr bool modulate = (kBits & 1) != 0, srcOpaque = (kBits & 2) != 0, dstOpaque = (kBits & 4) != 0,
                        keepTest = (kBits & 8) != 0;
  bool skipClear;
  u32 ref;
};

inline u32 FlagBits(const Flags& f) {
  return (f.modulate ? 1u : 0u) | (f.srcOpaque ? 2u : 0u) | (f.dstOpaque ? 4u : 0u) | (f.keepTest ? 8u : 0u);
}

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

__attribute__((target("avx2"))) inline __m256i Rd16x(__m256i v) {
  return _mm256_srli_epi16(
      _mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(127)), _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

__attribute__((target("avx2"))) inline __m256i Mul16x(__m256i a, __m256i b) {
  return Rd16x(_mm256_mullo_epi16(a, b));
}

// Eight pixels: false when they leave the target as it is. The target is
// read only when the result depends on it, so transparent parts of a
// picture cost no traffic on the target.
template <BlendKind kKind, typename F, typename LoadTarget>
__attribute__((target("avx2"), always_inline)) inline bool BlendAvx2(__m256i t, LoadTarget loadTarget, const F& f,
                                                                     __m256i col, __m256i* result) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i colorBytes = _mm256_set1_epi32(0x00FFFFFF);
  if (f.srcOpaque) t = _mm256_or_si256(t, alphaBytes);
  // Whole groups of transparent or opaque texels need no arithmetic.
  if (kKind == BlendKind::Normal && !f.modulate && _mm256_testc_si256(t, alphaBytes)) {
    *result = f.dstOpaque ? _mm256_and_si256(t, colorBytes) : t;
    return true;
  }
  if (f.skipClear && _mm256_testz_si256(t, alphaBytes)) return false;
  const __m256i d0 = loadTarget();
  const __m256i d = f.dstOpaque ? _mm256_or_si256(d0, alphaBytes) : d0;
  __m256i tl = _mm256_unpacklo_epi8(t, zero), th = _mm256_unpackhi_epi8(t, zero);
  if (f.modulate) {
    tl = Mul16x(tl, col);
    th = Mul16x(th, col);
  }
  // The alpha of each pixel into its four channels.
  const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7,
                                          14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i sal = _mm256_shuffle_epi8(tl, spread), sah = _mm256_shuffle_epi8(th, spread);
  __m256i out;
  if constexpr (kKind == BlendKind::Normal) {
    const __m256i c255 = _mm256_set1_epi16(255);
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
  if (f.dstOpaque) out = _mm256_and_si256(out, colorBytes);
  if (f.keepTest) {
    const __m256i refm1 = _mm256_set1_epi16(static_cast<short>(static_cast<int>(f.ref) - 1));
    const __m256i keep = _mm256_packs_epi16(_mm256_cmpgt_epi16(sal, refm1), _mm256_cmpgt_epi16(sah, refm1));
    out = _mm256_blendv_epi8(d0, out, keep);
  }
  *result = out;
  return true;
}

// The lanes of the last n % 8 pixels of a row.
__attribute__((target("avx2"))) inline __m256i TailMask(u32 count) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), lanes);
}

template <BlendKind kKind, u32 kBits>
__attribute__((target("avx2"))) void SpanAvx2Kind(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch,
                                                  u32 n, u32 rows, const SpanConst& k) {
  const Flags read = ReadFlags(kKind, k);
  const FixedFlags<kBits> f{read.skipClear, read.ref};
  const short b = static_cast<short>(k.color[0]), g = static_cast<short>(k.color[1]),
              r = static_cast<short>(k.color[2]), a = static_cast<short>(k.color[3]);
  const __m256i col = _mm256_setr_epi16(b, g, r, a, b, g, r, a, b, g, r, a, b, g, r, a);
  const u32 whole = n & ~7u, rest = n & 7u;
  // The last pixels through the same step with masked loads and stores
  // (texels past the end read as alpha 0 and are not written).
  const __m256i tail = TailMask(rest);
  for (u32 row = 0; row < rows; ++row, src += srcPitch, dst += dstPitch) {
    const u8* s = src;
    u8* d = dst;
    for (u32 i = 0; i < whole; i += 8, s += 32, d += 32) {
      __m256i out;
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
      auto target = [d]() __attribute__((target("avx2"), always_inline)) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
      };
      if (BlendAvx2<kKind>(t, target, f, col, &out)) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
    }
    if (rest == 0) continue;
    __m256i out;
    const __m256i t = _mm256_maskload_epi32(reinterpret_cast<const int*>(s), tail);
    auto target = [d, tail]() __attribute__((target("avx2"), always_inline)) {
      return _mm256_maskload_epi32(reinterpret_cast<const int*>(d), tail);
    };
    if (BlendAvx2<kKind>(t, target, f, col, &out)) _mm256_maskstore_epi32(reinterpret_cast<int*>(d), tail, out);
  }
}

using RowsFn = void (*)(const u8*, std::ptrdiff_t, u8*, std::ptrdiff_t, u32, u32, const SpanConst&);

template <BlendKind kKind, u32... kBits>
constexpr std::array<RowsFn, sizeof...(kBits)> Avx2Table(std::integer_sequence<u32, kBits...>) {
  return {&SpanAvx2Kind<kKind, kBits>...};
}

template <BlendKind kKind>
void SpanAvx2Rows(const u8* src, std::ptrdiff_t srcPitch, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                  const SpanConst& k) {
  static constexpr std::array<RowsFn, 16> kTable = Avx2Table<kKind>(std::make_integer_sequence<u32, 16>{});
  kTable[FlagBits(ReadFlags(kKind, k))](src, srcPitch, dst, dstPitch, n, rows, k);
}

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
  switch (k.kind) {
    case BlendKind::Normal: SpanAvx2Rows<BlendKind::Normal>(src, srcPitch, dst, dstPitch, n, rows, k); break;
    case BlendKind::Add: SpanAvx2Rows<BlendKind::Add>(src, srcPitch, dst, dstPitch, n, rows, k); break;
    case BlendKind::Sub: SpanAvx2Rows<BlendKind::Sub>(src, srcPitch, dst, dstPitch, n, rows, k); break;
    default: SpanRowsScalar(src, srcPitch, dst, dstPitch, n, rows, k); break;
  }
}

}  // namespace plat::gfx::fast
#endif
