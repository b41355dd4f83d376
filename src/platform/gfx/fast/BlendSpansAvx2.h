#pragma once
// The AVX2 blend step of the spans, eight pixels at a time, for any source
// of texels: a row in memory (the spans themselves) or a row made in
// registers (the scaled rows, which so write their texels straight into the
// target instead of through a row buffer). Only for translation units that
// choose the level at run time; every function here has the avx2 target.
//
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
#include <utility>

namespace plat::gfx::fast::spans {

// The span's constants, read once: stores through the target may alias the
// caller's record.
struct Flags {
  bool modulate, srcOpaque, dstOpaque;
  bool skipClear;  // groups of alpha-0 texels leave the target as it is
  bool keepTest;   // the alpha test has to pick between result and target
  // Normal blending of unmodulated texels with alpha into a target without
  // alpha under a test that fails only alpha 0 (a reference of 1, as
  // sprites draw): the blend of such a texel gives the target's colour by
  // itself, so the test only has to keep the target's alpha byte.
  bool keepAlphaOnly;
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
  f.keepAlphaOnly = kind == BlendKind::Normal && !f.modulate && !f.srcOpaque && f.dstOpaque && f.keepTest && f.ref == 1;
  return f;
}

// The same with the switches fixed at compile time (bit 0 modulate,
// 1 srcOpaque, 2 dstOpaque, 3 keepTest, 4 keepAlphaOnly), for the widest
// variant.
template <u32 kBits>
struct FixedFlags {
  static constexpr bool modulate = (kBits & 1) != 0, srcOpaque = (kBits & 2) != 0, dstOpaque = (kBits & 4) != 0,
                        keepTest = (kBits & 8) != 0, keepAlphaOnly = (kBits & 16) != 0;
  bool skipClear;
  u32 ref;
  __m256i bias, magic;  // the rounding's constants, kept in registers
};

inline u32 FlagBits(const Flags& f) {
  return (f.modulate ? 1u : 0u) | (f.srcOpaque ? 2u : 0u) | (f.dstOpaque ? 4u : 0u) | (f.keepTest ? 8u : 0u) |
         (f.keepAlphaOnly ? 16u : 0u);
}
// The switches of every variant: keepAlphaOnly comes with one combination
// of the others.
constexpr u32 kFlagCombinations = 17;
constexpr u32 FlagBitsOf(u32 index) { return index < 16 ? index : 16u | 8u | 4u; }
inline u32 FlagIndex(const Flags& f) { return f.keepAlphaOnly ? 16u : FlagBits(f); }

__attribute__((target("avx2"), always_inline)) inline __m256i Rd16x(__m256i v) {
  return _mm256_srli_epi16(
      _mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(127)), _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Mul16x(__m256i a, __m256i b) {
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
  // (Transparent ones tested first: a little faster over glyphs and
  // margins, where most groups are.)
  if (f.skipClear && _mm256_testz_si256(t, alphaBytes)) return false;
  if (kKind == BlendKind::Normal && !f.modulate && _mm256_testc_si256(t, alphaBytes)) {
    *result = f.dstOpaque ? _mm256_and_si256(t, colorBytes) : t;
    return true;
  }
  // Opaque texels unmodulated add or take away themselves: rd(S 255) is S,
  // and the alpha saturates (to 255 added, 0 taken away), as the arithmetic
  // below gives it. Every texel passes any alpha test.
  if ((kKind == BlendKind::Add || kKind == BlendKind::Sub) && !f.modulate && _mm256_testc_si256(t, alphaBytes)) {
    const __m256i d = loadTarget();
    const __m256i out = kKind == BlendKind::Add ? _mm256_adds_epu8(d, t) : _mm256_subs_epu8(d, t);
    *result = f.dstOpaque ? _mm256_and_si256(out, colorBytes) : out;
    return true;
  }
  const __m256i d0 = loadTarget();
  const __m256i d = f.dstOpaque ? _mm256_or_si256(d0, alphaBytes) : d0;
  if (kKind == BlendKind::Normal && !f.modulate) {
    // rd(T Ta + D (255 - Ta)) = rd(Ta (T - 128) + (255 - Ta) (D - 128) + 32640):
    // one multiply-add of the weight bytes (Ta, 255 - Ta) by the signed
    // pairs (T - 128, D - 128), as the fade below does with one alpha for
    // all. The sum lies in [-32640, 32385] and cannot saturate. (Modulated
    // texels are widened anyway: they take the multiplies below.)
    if constexpr (F::keepAlphaOnly) {
      // As below, with the alpha channel weighted (0, 255): it comes out as
      // the target's alpha byte, which is kept where S.a is 0 and cleared
      // elsewhere (a target without alpha stores 0).
      const __m256i spreadColour = _mm256_setr_epi8(3, 3, 3, -128, 7, 7, 7, -128, 11, 11, 11, -128, 15, 15, 15, -128, 3,
                                                    3, 3, -128, 7, 7, 7, -128, 11, 11, 11, -128, 15, 15, 15, -128);
      const __m256i sa = _mm256_shuffle_epi8(t, spreadColour);
      const __m256i inv = _mm256_xor_si256(sa, _mm256_set1_epi8(-1));
      const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
      const __m256i x = _mm256_xor_si256(t, flip), y = _mm256_xor_si256(d0, flip);
      const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(sa, inv), _mm256_unpacklo_epi8(x, y));
      const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(sa, inv), _mm256_unpackhi_epi8(x, y));
      const __m256i rl = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(lo, f.bias), f.magic), 7);
      const __m256i rh = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(hi, f.bias), f.magic), 7);
      // Colour bytes all ones, the alpha byte too where S.a is 0.
      const __m256i keep = _mm256_cmpeq_epi8(_mm256_and_si256(t, alphaBytes), zero);
      *result = _mm256_and_si256(_mm256_packus_epi16(rl, rh), keep);
      return true;
    }
    const __m256i s = t;
    const __m256i alphaSpread = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7,
                                                 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i sa = _mm256_shuffle_epi8(s, alphaSpread);
    const __m256i inv = _mm256_xor_si256(sa, _mm256_set1_epi8(-1));
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i x = _mm256_xor_si256(s, flip), y = _mm256_xor_si256(d, flip);
    const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(sa, inv), _mm256_unpacklo_epi8(x, y));
    const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(sa, inv), _mm256_unpackhi_epi8(x, y));
    const __m256i rl = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(lo, f.bias), f.magic), 7);
    const __m256i rh = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(hi, f.bias), f.magic), 7);
    __m256i out = _mm256_packus_epi16(rl, rh);
    if (f.dstOpaque) out = _mm256_and_si256(out, colorBytes);
    if (f.keepTest) {
      // Sa >= ref, byte by byte.
      const __m256i ref = _mm256_set1_epi8(static_cast<char>(f.ref));
      out = _mm256_blendv_epi8(d0, out, _mm256_cmpeq_epi8(_mm256_max_epu8(sa, ref), sa));
    }
    *result = out;
    return true;
  }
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

// Normal blending of texels whose alpha is one constant a for the whole
// span (texels without alpha under a white vertex colour: a fade), as
//   rd(T a + D (255 - a)) = rd(a (T - 128) + (255 - a) (D - 128) + 32640),
// one multiply-add of unsigned weight bytes (a, 255 - a) by signed byte
// pairs (T - 128, D - 128). The sum lies in [-32640, 32385], so the
// multiply-add cannot saturate, and rd(v) = rd'(sum + 32767) in 16 bits.
// `weights` holds the bytes a, 255 - a; `sAlpha` the bytes a << 24.
template <bool kDstOpaque>
__attribute__((target("avx2"), always_inline)) inline __m256i FadeAvx2(__m256i t, __m256i d, __m256i weights,
                                                                       __m256i sAlpha) {
  const __m256i colorBytes = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i bias = _mm256_set1_epi16(32767);
  const __m256i magic = _mm256_set1_epi16(static_cast<short>(0x8081));
  // S.a is a; a target without alpha stores alpha 0 whatever it was.
  if (!kDstOpaque) t = _mm256_or_si256(_mm256_and_si256(t, colorBytes), sAlpha);
  const __m256i x = _mm256_xor_si256(t, flip), y = _mm256_xor_si256(d, flip);
  const __m256i lo = _mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(x, y));
  const __m256i hi = _mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(x, y));
  const __m256i rl = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(lo, bias), magic), 7);
  const __m256i rh = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(hi, bias), magic), 7);
  const __m256i out = _mm256_packus_epi16(rl, rh);
  return kDstOpaque ? _mm256_and_si256(out, colorBytes) : out;
}

// The lanes of the last n % 8 pixels of a row.
__attribute__((target("avx2"), always_inline)) inline __m256i TailMask(u32 count) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), lanes);
}

// A source of texels is a type with
//   __m256i Eight(u32 i)              the texels of pixels i .. i + 7
//   __m256i Tail(u32 i, __m256i mask) the last texels from pixel i, the
//                                     lanes outside `mask` reading 0
//   void Ahead(u32 i)                 asks the memory for the texels a
//                                     stretch ahead of pixel i, once per
//                                     cache line of texels
//   void NextRow()
// Texels past the end read as alpha 0 and are not written. The spans copy
// the source and walk the copy, so that its fields stay in registers
// however the stores through the target might alias them.
//
// Full-screen sprites stream their texels from memory: a texture row is
// wider than the picture, so each row of the picture starts a new stream
// that the processor's prefetcher only picks up after a few misses, and
// the span waits on them. Asking for the texels well ahead keeps the loads
// flowing (about twice the speed of a plain loop on a 1280-pixel row of a
// 2048-texel texture).

// The eight-pixel steps of one row, sixteen pixels (a cache line of
// texels) at a time, asking for the texels ahead once per line.
template <class Source, class Step>
__attribute__((target("avx2"), always_inline)) inline void RowSteps(Source& src, u32 whole, Step step) {
  u32 i = 0;
  for (; i + 16 <= whole; i += 16) {
    src.Ahead(i);
    step(i);
    step(i + 8);
  }
  if (i < whole) step(i);
}

// The rows of the spans, each a pass of eight-pixel steps and its tail.
// kStream: the texels of a wide row are asked for ahead (RowSteps);
// otherwise one plain loop of steps, which on rows of a few steps (a
// glyph's) takes about an eighth less time than RowSteps' pairs.
template <BlendKind kKind, u32 kBits, bool kStream, class Source>
__attribute__((target("avx2"), always_inline)) inline void SpanAvx2Pass(Source& source, u8* dst, std::ptrdiff_t dstPitch,
                                                                      u32 n, u32 rows, const SpanConst& k) {
  const Flags read = ReadFlags(kKind, k);
  // (keepAlphaOnly comes with a reference of 1, which skips alpha 0.)
  FixedFlags<kBits> f{FixedFlags<kBits>::keepAlphaOnly || read.skipClear, read.ref, _mm256_set1_epi16(32767),
                      _mm256_set1_epi16(static_cast<short>(0x8081))};
  // Hidden from the compiler, which otherwise builds them anew at every
  // step (a move, a transfer and a broadcast each, a tenth of a step).
  asm("" : "+x"(f.bias), "+x"(f.magic));
  const short b = static_cast<short>(k.color[0]), g = static_cast<short>(k.color[1]),
              r = static_cast<short>(k.color[2]), a = static_cast<short>(k.color[3]);
  const __m256i col = _mm256_setr_epi16(b, g, r, a, b, g, r, a, b, g, r, a, b, g, r, a);
  const u32 whole = n & ~7u, rest = n & 7u;
  const __m256i tail = TailMask(rest);
  Source src = source;
  for (u32 row = 0; row < rows; ++row, src.NextRow(), dst += dstPitch) {
    u8* const line = dst;
    auto step = [&](u32 i) __attribute__((target("avx2"), always_inline)) {
      u8* d = line + 4 * static_cast<size_t>(i);
      __m256i out;
      const __m256i t = src.Eight(i);
      auto target = [d]() __attribute__((target("avx2"), always_inline)) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
      };
      if (BlendAvx2<kKind>(t, target, f, col, &out)) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
    };
    if constexpr (kStream) {
      RowSteps(src, whole, step);
    } else {
      src.Ahead(0);
      for (u32 i = 0; i < whole; i += 8) step(i);
    }
    if (rest == 0) continue;
    u8* d = line + 4 * static_cast<size_t>(whole);
    __m256i out;
    const __m256i t = src.Tail(whole, tail);
    auto target = [d, tail]() __attribute__((target("avx2"), always_inline)) {
      return _mm256_maskload_epi32(reinterpret_cast<const int*>(d), tail);
    };
    if (BlendAvx2<kKind>(t, target, f, col, &out)) _mm256_maskstore_epi32(reinterpret_cast<int*>(d), tail, out);
  }
}

// Rows narrower than this many pixels take the plain loop.
constexpr u32 kStreamRow = 64;

template <BlendKind kKind, u32 kBits, class Source>
__attribute__((target("avx2"))) void SpanAvx2Kind(Source& source, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                                                  const SpanConst& k) {
  if (n < kStreamRow) SpanAvx2Pass<kKind, kBits, false>(source, dst, dstPitch, n, rows, k);
  else SpanAvx2Pass<kKind, kBits, true>(source, dst, dstPitch, n, rows, k);
}

template <bool kDstOpaque, class Source>
__attribute__((target("avx2"))) void FadeSpanAvx2(Source& source, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows,
                                                  u32 alpha) {
  const __m256i weights = _mm256_set1_epi16(static_cast<short>(alpha | (255 - alpha) << 8));
  const __m256i sAlpha = _mm256_set1_epi32(static_cast<int>(alpha << 24));
  const u32 whole = n & ~7u, rest = n & 7u;
  const __m256i tail = TailMask(rest);
  Source src = source;
  for (u32 row = 0; row < rows; ++row, src.NextRow(), dst += dstPitch) {
    u8* const line = dst;
    RowSteps(src, whole, [&](u32 i) __attribute__((target("avx2"), always_inline)) {
      u8* d = line + 4 * static_cast<size_t>(i);
      const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), FadeAvx2<kDstOpaque>(src.Eight(i), target, weights, sAlpha));
    });
    if (rest == 0) continue;
    u8* d = line + 4 * static_cast<size_t>(whole);
    const __m256i target = _mm256_maskload_epi32(reinterpret_cast<const int*>(d), tail);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(d), tail,
                           FadeAvx2<kDstOpaque>(src.Tail(whole, tail), target, weights, sAlpha));
  }
}

// One colour for every pixel, as the fade's texels: quads without texture,
// whose texels are opaque white.
struct ConstantTexels {
  __m256i t;
  __attribute__((target("avx2"), always_inline)) __m256i Eight(u32) const { return t; }
  __attribute__((target("avx2"), always_inline)) __m256i Tail(u32, __m256i) const { return t; }
  void Ahead(u32) const {}
  void NextRow() {}
};

template <class Source>
using SourceRowsFn = void (*)(Source&, u8*, std::ptrdiff_t, u32, u32, const SpanConst&);

template <BlendKind kKind, class Source, u32... kIndex>
constexpr std::array<SourceRowsFn<Source>, sizeof...(kIndex)> Avx2Table(std::integer_sequence<u32, kIndex...>) {
  return {&SpanAvx2Kind<kKind, FlagBitsOf(kIndex), Source>...};
}

template <BlendKind kKind, class Source>
__attribute__((always_inline)) inline void SpanAvx2Rows(Source& src, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows, const SpanConst& k) {
  static constexpr std::array<SourceRowsFn<Source>, kFlagCombinations> kTable =
      Avx2Table<kKind, Source>(std::make_integer_sequence<u32, kFlagCombinations>{});
  kTable[FlagIndex(ReadFlags(kKind, k))](src, dst, dstPitch, n, rows, k);
}

// The spans of k.kind over the texels of `src`, `rows` rows of n pixels;
// false (nothing drawn) for the kinds without a vector variant.
// (Inline: a small quad's span costs about as much as the calls to it.)
template <class Source>
__attribute__((always_inline)) inline bool BlendRowsAvx2(Source& src, u8* dst, std::ptrdiff_t dstPitch, u32 n, u32 rows, const SpanConst& k) {
  switch (k.kind) {
    case BlendKind::Normal: {
      // Texels without alpha under a white colour: one alpha for all.
      if (k.srcOpaque && (!k.modulate || (k.color[0] == 255 && k.color[1] == 255 && k.color[2] == 255))) {
        const u32 alpha = k.modulate ? k.color[3] : 255;
        if (k.alphaTest && alpha < (k.alphaRef & 0xFF)) return true;  // no pixel passes
        SpanConst plain = k;
        plain.alphaTest = false;  // every pixel passes
        if (alpha == 255) {
          plain.modulate = false;  // mul(T, 255) is T: a copy
          SpanAvx2Rows<BlendKind::Normal>(src, dst, dstPitch, n, rows, plain);
        } else if (k.dstOpaque) {
          FadeSpanAvx2<true>(src, dst, dstPitch, n, rows, alpha);
        } else {
          FadeSpanAvx2<false>(src, dst, dstPitch, n, rows, alpha);
        }
        return true;
      }
      SpanAvx2Rows<BlendKind::Normal>(src, dst, dstPitch, n, rows, k);
      return true;
    }
    case BlendKind::Add: SpanAvx2Rows<BlendKind::Add>(src, dst, dstPitch, n, rows, k); return true;
    case BlendKind::Sub: SpanAvx2Rows<BlendKind::Sub>(src, dst, dstPitch, n, rows, k); return true;
    default: return false;
  }
}

}  // namespace plat::gfx::fast::spans
#endif
