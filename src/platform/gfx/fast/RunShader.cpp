// Triangle runs shaded a row at a time.
#include "platform/gfx/fast/RunShader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/effect/MaskFadeProgram.h"
#include "platform/gfx/fast/BlendSpans.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC 12's AVX-512 intrinsics start their results from a deliberately
// undefined register, which its uninitialised-value warnings report inside
// the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)  // clang has no such group and warns of the name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
// (After the intrinsics, which it includes as well.)
#include "platform/gfx/fast/BlendSpansAvx2.h"

namespace plat::gfx::fast {
namespace {

using i128 = __int128;

std::atomic<bool> gEnabled{true};
std::atomic<u64> gRuns{0};
std::atomic<u64> gKeptRuns{0};

bool RunShaderIs32(Format f) { return f == fmt::A8R8G8B8 || f == fmt::X8R8G8B8; }

i64 Mod(i64 v, i64 p) {
  const i64 r = v % p;
  return r < 0 ? r + p : r;
}

// The texel of a raw index under the sampler's addressing (not Border).
i64 Address(i64 i, i64 n, u32 mode) {
  // Inside the texture every mode leaves the index as it is (and each run
  // asks for several rows, so the division is worth saving).
  if (i >= 0 && i < n) return i;
  switch (mode) {
    case address::Clamp: return std::clamp<i64>(i, 0, n - 1);
    case address::Mirror: {
      const i64 m = Mod(i, 2 * n);
      return m < n ? m : 2 * n - 1 - m;
    }
    default: return Mod(i, n);
  }
}

// Whether raw texels first .. first + count - 1 are texels t0, t0 + 1, ...
bool Contiguous(i64 first, i64 count, i64 n, u32 mode, i64* t0) {
  if (mode == address::Clamp) {
    *t0 = first;
    return first >= 0 && first + count <= n;
  }
  const i64 m = first >= 0 && first < n ? first : Mod(first, mode == address::Mirror ? 2 * n : n);
  *t0 = m;
  return m + count <= n;
}

// The raw texel left of a coordinate and the weight of the one after it.
i64 RawIndex(i64 c, bool linear, u32* weight) {
  if (!linear) {
    *weight = 0;
    return c >> 16;
  }
  // Texel centres sit at half-texel positions.
  const i64 f = (c - 32768) >> 8;
  *weight = static_cast<u32>(f & 255);
  return f >> 8;
}

// The attribute `k` pixels on (k may be negative).
ExactStep Advance(const ExactStep& s, i64 k) {
  i64 m, t64, kq;
  if (!__builtin_mul_overflow(k, s.dr, &m) && !__builtin_add_overflow(m, s.r, &t64) &&
      !__builtin_mul_overflow(k, s.dq, &kq)) {
    i64 fl = t64 / s.d;
    if (t64 % s.d != 0 && t64 < 0) --fl;
    ExactStep out = s;
    out.q = s.q + kq + fl;
    out.r = t64 - fl * s.d;
    return out;
  }
  const i128 t = static_cast<i128>(s.r) + static_cast<i128>(k) * s.dr;
  i128 fl = t / s.d;
  if (t % s.d != 0 && t < 0) --fl;
  ExactStep out = s;
  out.q = static_cast<i64>(s.q + static_cast<i128>(k) * s.dq + fl);
  out.r = static_cast<i64>(t - fl * s.d);
  return out;
}

bool SameStep(const ExactStep& a, const ExactStep& b) {
  return a.q == b.q && a.r == b.r && a.dq == b.dq && a.dr == b.dr && a.d == b.d;
}

// Row buffers, kept between runs so that shading allocates nothing once
// they have grown.
struct Buffers {
  std::vector<i32> raw[2];
  std::vector<u32> weight[2];
  std::vector<u16> vertical;
  std::vector<u32> gathered[2];
  std::vector<u32> texels[2];
  // Rows filtered across: two slots per stage, and the column weights laid
  // out as the filter reads them (see SpreadWeights).
  std::vector<u16> across[2][2];
  std::vector<u32> spread[2];
  // For runs one texel on per pixel: the weights of the even columns, each
  // four times, then those of the odd ones (see PictureTaps).
  std::vector<u32> parity[2];
};

Buffers& Buf() {
  thread_local Buffers b;
  return b;
}

template <typename T>
T* RunShaderRoom(std::vector<T>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

// The bilinear sum split in two exact passes: the rows first,
//   V = T0 (256 - b) + T1 b          (at most 65280),
// stored less 32768 (as the bits of V ^ 0x8000) so that the columns can
// multiply signed pairs, then the columns,
//   (V0 (256 - a) + V1 a + 32768) >> 16,
// which is the four-texel sum regrouped.
void VerticalScalar(const u8* row0, const u8* row1, u32 b, u32 texels, u16* out) {
  for (u32 i = 0; i < 4 * texels; ++i) out[i] = static_cast<u16>((row0[i] * (256 - b) + row1[i] * b) ^ 0x8000u);
}

void HorizontalScalar(const u16* v, const i32* raw, const u32* weight, i32 lo, u32 n, u8* out) {
  for (u32 k = 0; k < n; ++k) {
    const u16* p = v + 4 * static_cast<size_t>(raw[k] - lo);
    const u32 a = weight[k] >> 16;
    for (u32 c = 0; c < 4; ++c) {
      const u32 v0 = p[c] ^ 0x8000u, v1 = p[4 + c] ^ 0x8000u;
      out[4 * k + c] = static_cast<u8>((v0 * (256 - a) + v1 * a + 32768) >> 16);
    }
  }
}

// S.a of the mask fade from the rule texels' brightness, into the picture
// texels' alpha.
void RuleAlphaScalar(const MaskFadeProgram& p, const u32* rule, u32* texels, u32 n) {
  for (u32 k = 0; k < n; ++k) {
    const u32 m = rule[k];
    texels[k] = (texels[k] & 0x00FFFFFFu) | p.AlphaOf((m & 0xFF) + ((m >> 8) & 0xFF) + ((m >> 16) & 0xFF)) << 24;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// `ahead`: the texels of the row the next run will want, fetched into the
// cache meanwhile (null: none).
__attribute__((target("avx2"))) void VerticalAvx2(const u8* row0, const u8* row1, u32 b, u32 texels, u16* out,
                                                  const u8* ahead) {
  const __m256i wt = _mm256_set1_epi16(static_cast<short>(256 - b)), wb = _mm256_set1_epi16(static_cast<short>(b));
  const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
  auto four = [&](u32 i) __attribute__((target("avx2"), always_inline)) {
    const __m256i t0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 4 * i)));
    const __m256i t1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 4 * i)));
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(t0, wt), _mm256_mullo_epi16(t1, wb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_xor_si256(v, flip));
  };
  u32 i = 0;
  // One cache line of the row ahead asked for per line blended, so that the
  // requests stream out beside the arithmetic rather than queue up first.
  if (ahead)
    for (; i + 16 <= texels; i += 16) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead + 4 * i), _MM_HINT_T0);
      four(i), four(i + 4), four(i + 8), four(i + 12);
    }
  if (ahead && i < texels) _mm_prefetch(reinterpret_cast<const char*>(ahead + 4 * i), _MM_HINT_T0);
  for (; i + 4 <= texels; i += 4) four(i);
  VerticalScalar(row0 + 4 * i, row1 + 4 * i, b, texels - i, out + 4 * i);
}

// Weights a and b of eight broadcast over the low and the high lane.
__attribute__((target("avx2"), always_inline)) inline __m256i Lanes(__m256i w8, int a, int b) {
  return _mm256_permutevar8x32_epi32(w8, _mm256_setr_epi32(a, a, a, a, b, b, b, b));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Texels4(const u16* v) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
}

// A vector constant the compiler keeps for the whole loop (in a register or
// on the stack) rather than building it again from an immediate each step.
__attribute__((target("avx2"), always_inline)) inline __m256i Held(__m256i c) {
  asm("" : "+x"(c));
  return c;
}

// Eight pixels a step over a run of n: the last pixels go as the eight
// that end the run, those done already among them (the emitters give those
// the same bytes again). Returns where the scalar code takes over: n when
// all is done, else the first pixel of a run shorter than eight.
template <class Block>
__attribute__((target("avx2"), always_inline)) inline u32 EightsToTheEnd(u32 n, Block block) {
  u32 k = 0;
  for (; k + 8 <= n; k += 8) block(k);
  if (k == n) return n;
  if (n >= 8) {
    block(n - 8);
    return n;
  }
  return k;
}

// Eight pixels a step. Pixel k's two texels are the 16 bytes at its raw
// index; the pixels go into the lanes as (k, k + 4), (k + 1, k + 5), ... so
// that the two packs leave them in order.
template <typename Emit>
__attribute__((target("avx2"))) void HorizontalAvx2(const u16* v, const i32* raw, const u32* weight, i32 lo, u32 n,
                                                    u8* out, const Emit& to) {
  auto emit = to.Prepare();
  const __m256i pairs = Held(_mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                              10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
  const __m256i bias = Held(_mm256_set1_epi32((1 << 23) + 32768));
  // Texel i's vertical sums start 8 i bytes on from `base` (v holds the
  // texels from lo on): one load of the raw index and one of the texels.
  const uintptr_t base = reinterpret_cast<uintptr_t>(v) - 8 * static_cast<intptr_t>(lo);
  auto at = [base](i32 i) { return reinterpret_cast<const u16*>(base + 8 * static_cast<intptr_t>(i)); };
  auto sum = [&](__m256i t, __m256i w) __attribute__((target("avx2"), always_inline)) {
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(t, w), bias), 16);
  };
  auto pixelPair = [&](const i32* r, __m256i w8, int lane) __attribute__((target("avx2"), always_inline)) {
    const __m256i t = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(at(r[lane + 4])),
                                          reinterpret_cast<const __m128i*>(at(r[lane])));
    return sum(_mm256_shuffle_epi8(t, pairs), Lanes(w8, lane, lane + 4));
  };
  auto block = [&](u32 k) __attribute__((target("avx2"), always_inline)) {
    const i32* r = raw + k;
    const __m256i w8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + k));
    if (r[7] - r[0] == 7) {
      // One texel per pixel: the pairs are the texels from the first one
      // on, interleaved with those from the second one on. Unpacking takes
      // pixels (k, k + 2) and (k + 1, k + 3) from each half of a lane pair.
      const u16* t = at(r[0]);
      const __m256i a0 = Texels4(t), a1 = Texels4(t + 4), b0 = Texels4(t + 16), b1 = Texels4(t + 20);
      const __m256i pa = _mm256_packs_epi32(sum(_mm256_unpacklo_epi16(a0, a1), Lanes(w8, 0, 2)),
                                            sum(_mm256_unpackhi_epi16(a0, a1), Lanes(w8, 1, 3)));
      const __m256i pb = _mm256_packs_epi32(sum(_mm256_unpacklo_epi16(b0, b1), Lanes(w8, 4, 6)),
                                            sum(_mm256_unpackhi_epi16(b0, b1), Lanes(w8, 5, 7)));
      emit.Block(k, _mm256_permute4x64_epi64(_mm256_packus_epi16(pa, pb), 0xD8));
      return;
    }
    const __m256i p01 = _mm256_packs_epi32(pixelPair(r, w8, 0), pixelPair(r, w8, 1));
    const __m256i p23 = _mm256_packs_epi32(pixelPair(r, w8, 2), pixelPair(r, w8, 3));
    emit.Block(k, _mm256_packus_epi16(p01, p23));
  };
  const u32 k = EightsToTheEnd(n, block);
  if (k == n) return;
  HorizontalScalar(v, raw + k, weight + k, lo, n - k, out + 4 * k);
  to.Tail(k, n);
}
#endif


// Rows filtered across first, then down. Across: per column c and channel,
//   H = T0 (256 - a) + T1 a          (at most 65280),
// kept less 32768 (as the bits of H ^ 0x8000); down:
//   (H0 (256 - b) + H1 b + 32768) >> 16,
// the same four-texel sum regrouped the other way, so the bytes are the
// vertical-first ones. `texel` is texel raw index 0 of the row (the raw
// indices of the columns lie in one stretch of it).
void AcrossScalar(const u8* texel, const i32* raw, const u32* weight, u32 first, u32 end, u16* out) {
  for (u32 c = first; c < end; ++c) {
    const u8* p = texel + 4 * static_cast<intptr_t>(raw[c]);
    const u32 a = weight[c] >> 16;
    for (u32 ch = 0; ch < 4; ++ch)
      out[4 * c + ch] = static_cast<u16>((p[ch] * (256 - a) + p[4 + ch] * a) ^ 0x8000u);
  }
}

void DownScalar(const u16* h0, const u16* h1, u32 b, u32 n, u8* out) {
  for (u32 i = 0; i < 4 * n; ++i) {
    const u32 v0 = h0[i] ^ 0x8000u, v1 = h1[i] ^ 0x8000u;
    out[i] = static_cast<u8>((v0 * (256 - b) + v1 * b + 32768) >> 16);
  }
}

// The column weights (256 - a) | a << 16 laid out per `group` columns from
// c (4 or 8, the pixels of one across step; c a multiple of it) as the
// across filter's lanes want them: the even columns c, c + 2, ..., then the
// odd ones, each four times.
void SpreadWeights(const u32* weight, u32 count, u32 group, u32* spread) {
  for (u32 c = 0; c + group <= count; c += group) {
    u32* s = spread + 4 * c;
    for (u32 i = 0; i < group; ++i)
      for (u32 ch = 0; ch < 4; ++ch) s[4 * (i / 2 + (i % 2) * group / 2) + ch] = weight[c + i];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four texels widened to 16-bit channels.
__attribute__((target("avx2"), always_inline)) inline __m256i Widen4(const u8* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Blocks of eight columns, `from` .. `to` - 1 (the last one whole), filtered
// across. Eight columns that read eight texels on from the first one
// (magnified maps) take them from one load by permutes; eight that read
// nine in a row (1:1) from two overlapping loads; others go one by one.
// `readable`: the texels from raw index `lo` on that lie in the row.
__attribute__((target("avx2"))) void AcrossAvx2(const u8* texel, const i32* raw, const u32* spread, const u32* weight,
                                                i32 lo, i64 readable, u32 from, u32 to, u16* out, const u8* ahead) {
  const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000)), one = _mm256_set1_epi32(1);
  auto at = [texel](i32 i) { return texel + 4 * static_cast<intptr_t>(i); };
  // Four columns from c: their texel pairs widened (pixels c, c + 1 in the
  // low half of each, c + 2, c + 3 in the high one) into H.
  auto four = [&](u32 c, __m256i t0, __m256i t1) __attribute__((target("avx2"), always_inline)) {
    const __m256i* w = reinterpret_cast<const __m256i*>(spread + 4 * c);
    const __m256i lo2 = _mm256_madd_epi16(_mm256_unpacklo_epi16(t0, t1), _mm256_loadu_si256(w));
    const __m256i hi2 = _mm256_madd_epi16(_mm256_unpackhi_epi16(t0, t1), _mm256_loadu_si256(w + 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * c), _mm256_xor_si256(_mm256_packus_epi32(lo2, hi2), flip));
  };
  for (u32 j = from; j < to; ++j) {
    const u32 c = 8 * j;
    const i32 r0 = raw[c], span = raw[c + 7] - r0;
    if (ahead && (j & 1) == 0) _mm_prefetch(reinterpret_cast<const char*>(ahead + 4 * static_cast<intptr_t>(r0)), _MM_HINT_T0);
    if (span == 7) {
      const u8* p = at(r0);
      four(c, Widen4(p), Widen4(p + 4));
      four(c + 4, Widen4(p + 16), Widen4(p + 20));
    } else if (span >= 0 && span < 7 && r0 - lo + 8 <= readable) {
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at(r0)));
      const __m256i idx = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + c)),
                                           _mm256_set1_epi32(r0));
      const __m256i t0 = _mm256_permutevar8x32_epi32(t, idx);
      const __m256i t1 = _mm256_permutevar8x32_epi32(t, _mm256_add_epi32(idx, one));
      four(c, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(t0)), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(t1)));
      four(c + 4, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(t0, 1)),
           _mm256_cvtepu8_epi16(_mm256_extracti128_si256(t1, 1)));
    } else {
      AcrossScalar(texel, raw, weight, c, c + 8, out);
    }
  }
}

// Two filtered-across rows down into the run's texel bytes, eight pixels a
// step, for the emitter (as HorizontalAvx2's).
template <typename Emit>
__attribute__((target("avx2"))) void DownAvx2(const u16* h0, const u16* h1, u32 b, u32 n, u8* out, const Emit& to) {
  auto emit = to.Prepare();
  const __m256i w = Held(_mm256_set1_epi32(static_cast<int>((256 - b) | b << 16)));
  const __m256i bias = Held(_mm256_set1_epi32((1 << 23) + 32768));
  auto half = [&](u32 i) __attribute__((target("avx2"), always_inline)) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + 4 * i));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + 4 * i));
    const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, c), w), bias), 16);
    const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, c), w), bias), 16);
    return _mm256_packs_epi32(lo, hi);  // pixels i .. i + 3 in order
  };
  auto block = [&](u32 k) __attribute__((target("avx2"), always_inline)) {
    emit.Block(k, _mm256_permute4x64_epi64(_mm256_packus_epi16(half(k), half(k + 4)), 0xD8));
  };
  const u32 k = EightsToTheEnd(n, block);
  if (k == n) return;
  DownScalar(h0 + 4 * k, h1 + 4 * k, b, n - k, out + 4 * k);
  to.Tail(k, n);
}
#endif

// The mask fade's texels from the kept filtered pixels (FadeRows): the
// picture's colour, and the alpha clamp(c + shift, 0, 255) from the grey
// rule's filtered channel c in the top byte.
void KeptAlphaScalar(const u32* kept, i32 shift, u32* texels, u32 n) {
  for (u32 k = 0; k < n; ++k) {
    const i32 a = std::clamp(static_cast<i32>(kept[k] >> 24) + shift, 0, 255);
    texels[k] = (kept[k] & 0x00FFFFFFu) | static_cast<u32>(a) << 24;
  }
}

// The depth of the kept pixels whose alpha passes: clamp(c + shift) >=
// passFrom (1..255) is c >= passFrom - shift.
void DepthWhereKeptScalar(const u32* kept, i32 shift, u32 passFrom, u16 z, u16* depth, u32 n) {
  const i32 least = static_cast<i32>(passFrom) - shift;
  for (u32 k = 0; k < n; ++k)
    if (static_cast<i32>(kept[k] >> 24) >= least) depth[k] = z;
}

#if defined(__x86_64__) || defined(__i386__)
// The kept pixels as a texel source of the AVX2 blend spans: each group's
// texels are formed as the blend reads them, with no row of texels between.
struct KeptTexels {
  const u32* kept;
  uintptr_t ahead;  // the next row's kept pixels (asked for, never read)
  __m256i shift;
  __attribute__((target("avx2"), always_inline)) static __m256i Texels(__m256i p, __m256i by) {
    const __m256i a = _mm256_min_epu32(_mm256_max_epi32(_mm256_add_epi32(_mm256_srli_epi32(p, 24), by),
                                                        _mm256_setzero_si256()),
                                       _mm256_set1_epi32(255));
    return _mm256_or_si256(_mm256_and_si256(p, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(a, 24));
  }
  __attribute__((target("avx2"), always_inline)) __m256i Eight(u32 i) const {
    return Texels(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept + i)), shift);
  }
  // Lanes past the end read 0, alpha 0 with them.
  __attribute__((target("avx2"), always_inline)) __m256i Tail(u32 i, __m256i mask) const {
    return _mm256_and_si256(Texels(_mm256_maskload_epi32(reinterpret_cast<const int*>(kept + i), mask), shift), mask);
  }
  __attribute__((target("avx2"), always_inline)) void Ahead(u32 i) const {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + 4 * uintptr_t{i}), _MM_HINT_T0);
  }
  void NextRow() {}
};

// The blend of n kept pixels into dst (kept pixels of the row below at
// `ahead`); false, with nothing drawn, for a kind the spans do not cover.
__attribute__((target("avx2"))) bool BlendKeptAvx2(const u32* kept, uintptr_t ahead, i32 shift, u8* dst, u32 n,
                                                   const SpanConst& k) {
  KeptTexels source{kept, ahead, _mm256_set1_epi32(shift)};
  return spans::BlendRowsAvx2(source, dst, 0, n, 1, k);
}

__attribute__((target("avx2"))) void DepthWhereKeptAvx2(const u32* kept, i32 shift, u32 passFrom, u16 z, u16* depth,
                                                        u32 n) {
  const __m256i below = _mm256_set1_epi32(static_cast<i32>(passFrom) - shift - 1);
  const __m256i zz = _mm256_set1_epi16(static_cast<short>(z));
  u32 i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i c0 = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept + i)), 24);
    const __m256i c1 = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept + i + 8)), 24);
    // The two packs interleave the halves: put them back in order.
    const __m256i pass = _mm256_permute4x64_epi64(
        _mm256_packs_epi32(_mm256_cmpgt_epi32(c0, below), _mm256_cmpgt_epi32(c1, below)), 0xD8);
    __m256i* d = reinterpret_cast<__m256i*>(depth + i);
    if (_mm256_testc_si256(pass, _mm256_set1_epi32(-1)))
      _mm256_storeu_si256(d, zz);
    else if (!_mm256_testz_si256(pass, pass))
      _mm256_storeu_si256(d, _mm256_blendv_epi8(_mm256_loadu_si256(d), zz, pass));
  }
  DepthWhereKeptScalar(kept + i, shift, passFrom, z, depth + i, n - i);
}
#endif

// The depth of pixels whose texel alpha is at least passFrom (1..255).
void DepthWhereAlphaScalar(const u32* texels, u32 passFrom, u16 z, u16* depth, u32 n) {
  for (u32 i = 0; i < n; ++i)
    if ((texels[i] >> 24) >= passFrom) depth[i] = z;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void DepthWhereAlphaAvx2(const u32* texels, u32 passFrom, u16 z, u16* depth, u32 n) {
  const __m256i below = _mm256_set1_epi32(static_cast<int>(passFrom) - 1), zz = _mm256_set1_epi16(static_cast<short>(z));
  u32 i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i a0 = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i)), 24);
    const __m256i a1 = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i + 8)), 24);
    // The two packs interleave the halves: put them back in order.
    const __m256i pass = _mm256_permute4x64_epi64(
        _mm256_packs_epi32(_mm256_cmpgt_epi32(a0, below), _mm256_cmpgt_epi32(a1, below)), 0xD8);
    __m256i* d = reinterpret_cast<__m256i*>(depth + i);
    _mm256_storeu_si256(d, _mm256_blendv_epi8(_mm256_loadu_si256(d), zz, pass));
  }
  DepthWhereAlphaScalar(texels + i, passFrom, z, depth + i, n - i);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Where a row's texels go: stored as they are, with the lines of the next
// run's target and depth rows asked for meanwhile (null: none), so that the
// blend finds them in the cache.
struct StoreTexels {
  u8* out;
  const u8* dstAhead;
  const u16* depthAhead;
  __attribute__((target("avx2"), always_inline)) void Block(u32 k, __m256i px) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), px);
    if ((k & 15) != 0) return;
    if (dstAhead) _mm_prefetch(reinterpret_cast<const char*>(dstAhead + 4 * k), _MM_HINT_T0);
    if (depthAhead && (k & 31) == 0) _mm_prefetch(reinterpret_cast<const char*>(depthAhead + k), _MM_HINT_T0);
  }
  StoreTexels Prepare() const { return *this; }
  void Tail(u32, u32) const {}
};

// The mask fade's rule texels turned into the program's alpha over the
// picture texels as they come, with the depth written where that alpha
// passes the alpha test (depth null: none). `rule` holds the last pixels,
// which go the scalar way. The alpha is clamp((S + fade + 128) >> 8) with
//   S = floor((256 m + 1) / 3) = 85 m + floor((m + 1) / 3)  (at most 65280),
// all in the low 16 bits of each pixel's lane:
//   floor((m + 1) / 3) = ((m + 1) * 683) >> 11 = mulhi((m + 1) << 5, 683),
// and with fade + 128 = 256 h + l (0 <= l < 256), the shift is
// ((S + l) >> 8) + h, which saturating to a byte clamps (h itself clamped
// to +-256, beyond which the alpha is 0 or 255 anyway).
struct RuleToAlpha {
  u32* texels;
  const u32* rule;
  i32 fade;
  u16* depth;
  u32 passFrom;  // 1..255 where depth is written
  u16 z;
  // Where the emitter blends the picture into the target itself (the
  // AVX-512 one; null: the texels are stored for the blend spans).
  u8* dst = nullptr;
  const SpanConst* blend = nullptr;
  const u8* dstAhead = nullptr;
  const u16* depthAhead = nullptr;

  struct Ready {
    u32* texels;
    u16* depth;
    __m256i ones, one16, one, k683, k85, low, high, colour, below;
    __m128i zz;
    __attribute__((target("avx2"), always_inline)) void Block(u32 k, __m256i m) {
      const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(m, ones), one16);
      const __m256i third = _mm256_mulhi_epu16(_mm256_slli_epi32(_mm256_add_epi32(sum, one), 5), k683);
      const __m256i s = _mm256_add_epi16(_mm256_mullo_epi16(sum, k85), third);
      const __m256i a = _mm256_add_epi16(_mm256_srli_epi16(_mm256_add_epi16(s, low), 8), high);
      // Both halves of every lane are now words: the low one the alpha
      // before clamping, the high one 0. Saturating to bytes clamps it.
      const __m256i a8 = _mm256_packus_epi16(a, a);  // lane: a0 0 a1 0 a2 0 a3 0, twice
      const __m256i alpha = _mm256_slli_epi32(_mm256_unpacklo_epi16(a8, _mm256_setzero_si256()), 24);
      __m256i* t = reinterpret_cast<__m256i*>(texels + k);
      _mm256_storeu_si256(t, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(t), colour), alpha));
      if (!depth) return;
      const __m256i pass = _mm256_cmpgt_epi32(_mm256_srli_epi32(alpha, 24), below);
      const int passing = _mm256_movemask_ps(_mm256_castsi256_ps(pass));
      if (passing == 0) return;
      __m128i* d = reinterpret_cast<__m128i*>(depth + k);
      // Eight that all pass are stored without reading the old depth.
      if (passing == 0xFF) {
        _mm_storeu_si128(d, zz);
        return;
      }
      const __m128i pass16 = _mm_packs_epi32(_mm256_castsi256_si128(pass), _mm256_extracti128_si256(pass, 1));
      _mm_storeu_si128(d, _mm_blendv_epi8(_mm_loadu_si128(d), zz, pass16));
    }
  };
  __attribute__((target("avx2"), always_inline)) Ready Prepare() const {
    const i32 f = fade + 128, h = std::clamp(f >> 8, -256, 256), l = f & 255;
    Ready r;
    r.texels = texels;
    r.depth = depth;
    r.ones = Held(_mm256_set1_epi32(0x00010101));
    r.one16 = Held(_mm256_set1_epi16(1));
    r.one = Held(_mm256_set1_epi32(1));
    r.k683 = Held(_mm256_set1_epi32(683));
    r.k85 = Held(_mm256_set1_epi32(85));
    r.low = Held(_mm256_set1_epi32(l));
    r.high = Held(_mm256_set1_epi32(h & 0xFFFF));
    r.colour = Held(_mm256_set1_epi32(0x00FFFFFF));
    r.below = Held(_mm256_set1_epi32(static_cast<int>(passFrom) - 1));
    r.zz = _mm_set1_epi16(static_cast<short>(z));
    return r;
  }
  void Tail(u32 k, u32 n) const {
    MaskFadeProgram p;
    p.fade = fade;
    RuleAlphaScalar(p, rule + k, texels + k, n - k);
    if (depth) DepthWhereAlphaScalar(texels + k, passFrom, z, depth + k, n - k);
  }
};

__attribute__((target("avx2"))) void FillDepthAvx2(u16* depth, u32 n, u16 z) {
  const __m256i zz = _mm256_set1_epi16(static_cast<short>(z));
  u32 i = 0;
  for (; i + 16 <= n; i += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(depth + i), zz);
  for (; i < n; ++i) depth[i] = z;
}
#endif

// ---- AVX-512 (BW, VL): sixteen pixels a step ----

// Eight texels widened to 16-bit channels.
__attribute__((target(LW_AVX512), always_inline)) inline __m512i Widen8(const u8* p) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// As AcrossAvx2, sixteen columns a step (eight where one block is left).
// Eight columns c.. in one register pair: each 128-bit lane i holds
// columns c + 2i and c + 2i + 1, which the packs leave in order.
__attribute__((target(LW_AVX512))) void AcrossAvx512(const u8* texel, const i32* raw, const u32* spread, const u32* weight, i32 lo,
                            i64 readable, u32 from, u32 to, u16* out, const u8* ahead) {
  const __m512i flip = _mm512_set1_epi16(static_cast<short>(0x8000)), one = _mm512_set1_epi32(1);
  auto at = [texel](i32 i) { return texel + 4 * static_cast<intptr_t>(i); };
  auto eight = [&](u32 c, __m512i t0, __m512i t1) __attribute__((target(LW_AVX512), always_inline)) {
    const __m512i* w = reinterpret_cast<const __m512i*>(spread + 4 * c);
    const __m512i even = _mm512_madd_epi16(_mm512_unpacklo_epi16(t0, t1), _mm512_loadu_si512(w));
    const __m512i odd = _mm512_madd_epi16(_mm512_unpackhi_epi16(t0, t1), _mm512_loadu_si512(w + 1));
    _mm512_storeu_si512(out + 4 * c, _mm512_xor_si512(_mm512_packus_epi32(even, odd), flip));
  };
  u32 j = from;
  for (; j + 2 <= to; j += 2) {
    const u32 c = 8 * j;
    const i32 r0 = raw[c], span = raw[c + 15] - r0;
    if (ahead) _mm_prefetch(reinterpret_cast<const char*>(ahead + 4 * static_cast<intptr_t>(r0)), _MM_HINT_T0);
    if (span == 15) {
      const u8* p = at(r0);
      eight(c, Widen8(p), Widen8(p + 4));
      eight(c + 8, Widen8(p + 32), Widen8(p + 36));
    } else if (span >= 0 && span < 15 && r0 - lo + 16 <= readable) {
      const __m512i t = _mm512_loadu_si512(at(r0));
      const __m512i idx = _mm512_sub_epi32(_mm512_loadu_si512(raw + c), _mm512_set1_epi32(r0));
      const __m512i t0 = _mm512_permutexvar_epi32(idx, t);
      const __m512i t1 = _mm512_permutexvar_epi32(_mm512_add_epi32(idx, one), t);
      eight(c, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(t0)), _mm512_cvtepu8_epi16(_mm512_castsi512_si256(t1)));
      eight(c + 8, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(t0, 1)),
            _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(t1, 1)));
    } else {
      AcrossScalar(texel, raw, weight, c, c + 16, out);
    }
  }
  if (j < to) {
    const u32 c = 8 * j;
    const i32 r0 = raw[c], span = raw[c + 7] - r0;
    if (span == 7) {
      const u8* p = at(r0);
      eight(c, Widen8(p), Widen8(p + 4));
    } else if (span >= 0 && span < 7 && r0 - lo + 8 <= readable) {
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at(r0)));
      const __m256i idx = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + c)),
                                           _mm256_set1_epi32(r0));
      const __m256i t0 = _mm256_permutevar8x32_epi32(t, idx);
      const __m256i t1 = _mm256_permutevar8x32_epi32(t, _mm256_add_epi32(idx, _mm256_set1_epi32(1)));
      eight(c, _mm512_cvtepu8_epi16(t0), _mm512_cvtepu8_epi16(t1));
    } else {
      AcrossScalar(texel, raw, weight, c, c + 8, out);
    }
  }
}

// A grey rule's rows filtered across in one channel: as AcrossScalar for
// channel 0 alone, one word per column, where every texel read has its
// three colour channels equal. Returns whether they all had (when not, the
// row is of no use).
bool AcrossGreyScalar(const u8* texel, const i32* raw, const u32* weight, u32 first, u32 end, u16* out) {
  bool grey = true;
  for (u32 c = first; c < end; ++c) {
    const u8* p = texel + 4 * static_cast<intptr_t>(raw[c]);
    const u32 a = weight[c] >> 16;
    grey = grey && p[0] == p[1] && p[0] == p[2] && p[4] == p[5] && p[4] == p[6];
    out[c] = static_cast<u16>((p[0] * (256 - a) + p[4] * a) ^ 0x8000u);
  }
  return grey;
}

// As AcrossGreyScalar for blocks of eight columns `from` .. `to` - 1,
// sixteen columns a step, read as AcrossAvx512 reads them.
__attribute__((target(LW_AVX512))) bool AcrossGreyAvx512(const u8* texel, const i32* raw, const u32* weight, i32 lo,
                                                         i64 readable, u32 from, u32 to, u16* out, const u8* ahead) {
  auto at = [texel](i32 i) { return texel + 4 * static_cast<intptr_t>(i); };
  const __m512i low = _mm512_set1_epi32(0xFF), flip = _mm512_set1_epi32(0x8000), one = _mm512_set1_epi32(1);
  // Each texel's channel 0 copied over channels 1 and 2.
  const __m512i spread = _mm512_set4_epi32(0x0F0C0C0C, 0x0B080808, 0x07040404, 0x03000000);
  __mmask16 grey = 0xFFFF;
  auto columns = [&](u32 c, u32 count, __mmask16 m) __attribute__((target(LW_AVX512), always_inline)) {
    const i32 r0 = raw[c], span = raw[c + count - 1] - r0;
    if (ahead) _mm_prefetch(reinterpret_cast<const char*>(ahead + 4 * static_cast<intptr_t>(r0)), _MM_HINT_T0);
    __m512i t0, t1;
    if (span >= 0 && span < static_cast<i32>(count) - 1 && r0 - lo + static_cast<i32>(count) <= readable) {
      // Magnified: the texels read are the first span + 2 of one load.
      const __m512i t = _mm512_maskz_loadu_epi32(m, at(r0));
      const __mmask16 used = static_cast<__mmask16>((1u << (span + 2)) - 1);
      grey &= _mm512_mask_cmpeq_epi32_mask(used, _mm512_shuffle_epi8(t, spread), t) | static_cast<__mmask16>(~used);
      const __m512i idx = _mm512_sub_epi32(_mm512_maskz_loadu_epi32(m, raw + c), _mm512_set1_epi32(r0));
      t0 = _mm512_permutexvar_epi32(idx, t);
      t1 = _mm512_permutexvar_epi32(_mm512_add_epi32(idx, one), t);
    } else if (span == static_cast<i32>(count) - 1) {
      t0 = _mm512_maskz_loadu_epi32(m, at(r0));
      t1 = _mm512_maskz_loadu_epi32(m, at(r0 + 1));
      grey &= _mm512_mask_cmpeq_epi32_mask(m, _mm512_shuffle_epi8(t0, spread), t0) | static_cast<__mmask16>(~m);
      grey &= _mm512_mask_cmpeq_epi32_mask(m, _mm512_shuffle_epi8(t1, spread), t1) | static_cast<__mmask16>(~m);
    } else {
      if (!AcrossGreyScalar(texel, raw, weight, c, c + count, out)) grey = 0;
      return;
    }
    const __m512i pair = _mm512_or_si512(_mm512_and_si512(t0, low), _mm512_slli_epi32(_mm512_and_si512(t1, low), 16));
    const __m512i h = _mm512_xor_si512(_mm512_madd_epi16(pair, _mm512_maskz_loadu_epi32(m, weight + c)), flip);
    if (m == 0xFFFF)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm512_cvtepi32_epi16(h));
    else
      _mm512_mask_cvtepi32_storeu_epi16(out + c, m, h);
  };
  u32 j = from;
  for (; j + 2 <= to; j += 2) columns(8 * j, 16, 0xFFFF);
  if (j < to) columns(8 * j, 8, 0x00FF);
  return grey == 0xFFFF;
}

// Sixteen pixels from k of two filtered-across rows taken down at weights
// w (those in masks m0, m1 of the 32 words of the first and last eight).
__attribute__((target(LW_AVX512), always_inline)) inline __m512i Down16(const u16* h0, const u16* h1, __m512i w, u32 k,
                                                                       __mmask32 m0, __mmask32 m1) {
  const __m512i bias = _mm512_set1_epi32((1 << 23) + 32768);
  auto eight = [&](u32 i, __mmask32 m) __attribute__((target(LW_AVX512), always_inline)) {
    const __m512i a = _mm512_maskz_loadu_epi16(m, h0 + 4 * i), c = _mm512_maskz_loadu_epi16(m, h1 + 4 * i);
    const __m512i even = _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(a, c), w), bias), 16);
    const __m512i odd = _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(a, c), w), bias), 16);
    // Each 128-bit lane j: pixels i + 2j and i + 2j + 1, in order.
    return _mm512_packs_epi32(even, odd);
  };
  return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                  _mm512_packus_epi16(eight(k, m0), eight(k + 8, m1)));
}

// Sixteen pixels a step over a run of n, the last fewer under masks:
// step(k, m0, m1, m) for pixels k .. k + 15, m0 and m1 the masks of the 32
// words of their first and last eight (four a pixel), m that of the pixels.
template <class Step>
__attribute__((target(LW_AVX512), always_inline)) inline void SixteensToTheEnd(u32 n, Step step) {
  u32 k = 0;
  for (; k + 16 <= n; k += 16) step(k, ~0u, ~0u, static_cast<__mmask16>(0xFFFF));
  if (k == n) return;
  const u32 rest = n - k;
  step(k, rest >= 8 ? ~0u : (1u << 4 * rest) - 1, rest <= 8 ? 0u : (1u << 4 * (rest - 8)) - 1,
       static_cast<__mmask16>((1u << rest) - 1));
}

// Two filtered-across rows down, sixteen pixels a step, for the emitter
// made from `to`: a type with Block(k, px) for pixels k .. k + 15 of the
// run and Part(k, px, mask) for those of them in `mask`.
template <typename Emit, typename Params>
__attribute__((target(LW_AVX512))) void DownAvx512(const u16* h0, const u16* h1, u32 b, u32 n, const Params& to) {
  const Emit emit = Emit::From(to);
  const __m512i w = _mm512_set1_epi32(static_cast<int>((256 - b) | b << 16));
  SixteensToTheEnd(n, [&](u32 k, __mmask32 m0, __mmask32 m1, __mmask16 m) __attribute__((target(LW_AVX512),
                                                                                         always_inline)) {
    const __m512i px = Down16(h0, h1, w, k, m0, m1);
    if (m == 0xFFFF)
      emit.Block(k, px);
    else
      emit.Part(k, px, m);
  });
}

// A picture beside the rows taken down: its sixteen texels from k, those
// in the masks (m0, m1 of the first and last eight's words, m of the
// pixels), from two filtered-across rows...
struct PictureDown {
  const u16 *p0, *p1;
  u32 b;
  __attribute__((target(LW_AVX512), always_inline)) __m512i operator()(u32 k, __mmask32 m0, __mmask32 m1,
                                                                     __mmask16) const {
    return Down16(p0, p1, _mm512_set1_epi32(static_cast<int>((256 - b) | b << 16)), k, m0, m1);
  }
};

// ... or straight from a texture row (texel-exact maps filter nothing).
struct PictureRow {
  const u8* texels;
  __attribute__((target(LW_AVX512), always_inline)) __m512i operator()(u32 k, __mmask32, __mmask32, __mmask16 m) const {
    return _mm512_maskz_loadu_epi32(m, texels + 4 * k);
  }
};

// ... or from the picture texels stored already ...
struct PictureStored {
  const u32* texels;
  __attribute__((target(LW_AVX512), always_inline)) __m512i operator()(u32 k, __mmask32, __mmask32, __mmask16 m) const {
    return _mm512_maskz_loadu_epi32(m, texels + k);
  }
};

// ... or filtered from two texture rows, where each pixel reads the texel
// after the one the pixel before read: down first (V = T0 (256 - b) + T1 b
// less 32768, as VerticalAvx2), then across, the four-texel sum regrouped
// once more, so the bytes are those of the rows filtered across. Pixel k
// reads texels k and k + 1 from row0 and row1, which hold `texels` of them;
// the calls go k = 0, 16, 32, ..., each keeping the sums of the next eight
// texels for the one after (in the cursor Begin makes).
struct PictureTaps {
  const u8 *row0, *row1;
  const u8* ahead;  // the row the next run reads below these (null: none)
  // The column weights (256 - a) | a << 16, each four times, of pixels 0,
  // 2, 4, ... (even) and 1, 3, 5, ... (odd), from Buffers::parity.
  const u32 *even, *odd;
  u32 b;
  i64 texels;
  struct Cursor;
  __attribute__((target(LW_AVX512), always_inline)) Cursor Begin() const;
  __attribute__((target(LW_AVX512), always_inline)) __m512i Sums(i64 i) const {
    const i64 rest = texels - i;
    __m512i t0, t1;
    if (rest >= 8) {
      t0 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + 4 * i)));
      t1 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + 4 * i)));
    } else {
      const __mmask8 m = rest <= 0 ? 0 : static_cast<__mmask8>((1u << rest) - 1);
      t0 = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi32(m, row0 + 4 * i));
      t1 = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi32(m, row1 + 4 * i));
    }
    const __m512i v = _mm512_add_epi16(_mm512_mullo_epi16(t0, _mm512_set1_epi16(static_cast<short>(256 - b))),
                                       _mm512_mullo_epi16(t1, _mm512_set1_epi16(static_cast<short>(b))));
    return _mm512_xor_si512(v, _mm512_set1_epi16(static_cast<short>(0x8000)));
  }
};

struct PictureTaps::Cursor {
  PictureTaps p;
  __m512i next;
  __attribute__((target(LW_AVX512), always_inline)) __m512i Sums(i64 i) const { return p.Sums(i); }
  __attribute__((target(LW_AVX512), always_inline)) __m512i operator()(u32 k, __mmask32, __mmask32, __mmask16 m) {
    if (p.ahead) _mm_prefetch(reinterpret_cast<const char*>(p.ahead + 4 * k), _MM_HINT_T0);
    const __m512i v0 = next, v1 = Sums(k + 8), v2 = Sums(k + 16);
    next = v2;
    const __m512i bias = _mm512_set1_epi32((1 << 23) + 32768);
    // Each 128-bit lane j of v holds texels 2j and 2j + 1 of its eight, of
    // s the texels one on: pairs for pixels 2j (low) and 2j + 1 (high).
    auto half = [&](__m512i v, __m512i s, u32 i) __attribute__((target(LW_AVX512), always_inline)) {
      const __m512i lo = _mm512_madd_epi16(_mm512_unpacklo_epi16(v, s), _mm512_loadu_si512(p.even + 2 * i));
      const __m512i hi = _mm512_madd_epi16(_mm512_unpackhi_epi16(v, s), _mm512_loadu_si512(p.odd + 2 * i));
      return _mm512_packs_epi32(_mm512_srai_epi32(_mm512_add_epi32(lo, bias), 16),
                                _mm512_srai_epi32(_mm512_add_epi32(hi, bias), 16));
    };
    // Pixels past the run read weights of no use (the buffer goes on).
    (void)m;
    const __m512i a = half(v0, _mm512_alignr_epi64(v1, v0, 1), k);
    const __m512i c = half(v1, _mm512_alignr_epi64(v2, v1, 1), k + 8);
    return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), _mm512_packus_epi16(a, c));
  }
};

__attribute__((target(LW_AVX512), always_inline)) inline PictureTaps::Cursor PictureTaps::Begin() const {
  return Cursor{*this, Sums(0)};
}

// The mask fade's rule alpha (in the top byte) of sixteen pixels from k,
// those in the masks as for the picture, from two filtered-across rows of
// four channels...
struct RuleRows {
  const u16 *h0, *h1;
  u32 b;
  template <typename Emit>
  __attribute__((target(LW_AVX512), always_inline)) __m512i operator()(const Emit& e, u32 k, __mmask32 m0, __mmask32 m1,
                                                                     __mmask16) const {
    return e.Alpha(Down16(h0, h1, _mm512_set1_epi32(static_cast<int>((256 - b) | b << 16)), k, m0, m1));
  }
};

// ... or of one, the rule's rows being grey (AcrossGreyAvx512). Three equal
// channels c add up to m = 3c, whose S = floor((768 c + 1) / 3) = 256 c:
// the alpha is clamp(c + ((fade + 128) >> 8), 0, 255).
struct RuleGreyRows {
  const u16 *g0, *g1;
  u32 b;
  i32 fade;
  template <typename Emit>
  __attribute__((target(LW_AVX512), always_inline)) __m512i operator()(const Emit&, u32 k, __mmask32, __mmask32,
                                                                     __mmask16 m) const {
    // Words c0 of the first row and c1 of the second, paired per pixel.
    const __m512i pairs = _mm512_setr_epi32(0x00200000, 0x00210001, 0x00220002, 0x00230003, 0x00240004, 0x00250005,
                                            0x00260006, 0x00270007, 0x00280008, 0x00290009, 0x002A000A, 0x002B000B,
                                            0x002C000C, 0x002D000D, 0x002E000E, 0x002F000F);
    const __m512i w = _mm512_set1_epi32(static_cast<int>((256 - b) | b << 16));
    const __m512i bias = _mm512_set1_epi32((1 << 23) + 32768);
    const __m512i v = _mm512_permutex2var_epi16(_mm512_maskz_loadu_epi16(m, g0 + k), pairs,
                                                _mm512_maskz_loadu_epi16(m, g1 + k));
    const __m512i c = _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(v, w), bias), 16);
    const __m512i a = _mm512_add_epi32(c, _mm512_set1_epi32((fade + 128) >> 8));
    return _mm512_slli_epi32(_mm512_min_epi32(_mm512_max_epi32(a, _mm512_setzero_si512()), _mm512_set1_epi32(255)), 24);
  }
};

// ... or from the kept filtered pixels (FadeRows), whose top byte is the
// grey rule's filtered channel c: the alpha is clamp(c + shift, 0, 255).
struct RuleKept {
  const u32* kept;
  i32 shift;  // (fade + 128) >> 8, clamped to +-256
  template <typename Emit>
  __attribute__((target(LW_AVX512), always_inline)) __m512i operator()(const Emit&, u32 k, __mmask32, __mmask32,
                                                                     __mmask16 m) const {
    const __m512i c = _mm512_srli_epi32(_mm512_maskz_loadu_epi32(m, kept + k), 24);
    const __m512i a = _mm512_add_epi32(c, _mm512_set1_epi32(shift));
    return _mm512_slli_epi32(_mm512_min_epi32(_mm512_max_epi32(a, _mm512_setzero_si512()), _mm512_set1_epi32(255)), 24);
  }
};

// StoreTexels at sixteen pixels a step.
struct StoreTexels512 {
  u8* out;
  const u8* dstAhead;
  const u16* depthAhead;
  static StoreTexels512 From(const StoreTexels& s) { return {s.out, s.dstAhead, s.depthAhead}; }
  __attribute__((target(LW_AVX512), always_inline)) void Block(u32 k, __m512i px) const {
    _mm512_storeu_si512(out + 4 * k, px);
    if (dstAhead) _mm_prefetch(reinterpret_cast<const char*>(dstAhead + 4 * k), _MM_HINT_T0);
    if (depthAhead && (k & 31) == 0) _mm_prefetch(reinterpret_cast<const char*>(depthAhead + k), _MM_HINT_T0);
  }
  __attribute__((target(LW_AVX512), always_inline)) void Part(u32 k, __m512i px, __mmask16 m) const {
    _mm512_mask_storeu_epi32(out + 4 * k, m, px);
  }
};

// RuleToAlpha at sixteen pixels a step; the depth goes by a masked store.
struct RuleToAlpha512 {
  u32* texels;
  u16* depth;
  __m512i ones, one16, one, k683, k85, low, high, colour, below;
  __m256i zz;
  // The blend into the target (dst null: none), as the blend spans do it:
  // S = T (times the colour where `modulate`), out = rd(S S.a + D (255 - S.a))
  // per channel, where the alpha test passes.
  u8* dst;
  bool modulate, dstOpaque;
  __m512i col, refBelow;
  // With the picture taken down here: the next row's target and depth
  // lines to ask for meanwhile (null: none).
  const u8* dstAhead;
  const u16* depthAhead;
  static __attribute__((target(LW_AVX512), always_inline)) RuleToAlpha512 From(const RuleToAlpha& r) {
    const i32 f = r.fade + 128, h = std::clamp(f >> 8, -256, 256), l = f & 255;
    RuleToAlpha512 e;
    e.texels = r.texels;
    e.depth = r.depth;
    e.ones = _mm512_set1_epi32(0x00010101);
    e.one16 = _mm512_set1_epi16(1);
    e.one = _mm512_set1_epi32(1);
    e.k683 = _mm512_set1_epi32(683);
    e.k85 = _mm512_set1_epi32(85);
    e.low = _mm512_set1_epi32(l);
    e.high = _mm512_set1_epi32(h & 0xFFFF);
    e.colour = _mm512_set1_epi32(0x00FFFFFF);
    e.below = _mm512_set1_epi32(static_cast<int>(r.passFrom) - 1);
    e.zz = _mm256_set1_epi16(static_cast<short>(r.z));
    e.dst = r.blend ? r.dst : nullptr;
    e.dstAhead = r.dstAhead;
    e.depthAhead = r.depthAhead;
    if (e.dst) {
      const SpanConst& k = *r.blend;
      e.modulate = k.modulate;
      e.dstOpaque = k.dstOpaque;
      e.col = _mm512_set1_epi64(static_cast<long long>(u64{k.color[0]} | u64{k.color[1]} << 16 |
                                                       u64{k.color[2]} << 32 | u64{k.color[3]} << 48));
      // No test: every pixel passes.
      e.refBelow = _mm512_set1_epi32(k.alphaTest ? static_cast<int>(k.alphaRef & 0xFF) - 1 : -1);
    }
    return e;
  }
  __attribute__((target(LW_AVX512), always_inline)) __m512i Alpha(__m512i m) const {
    const __m512i sum = _mm512_madd_epi16(_mm512_maddubs_epi16(m, ones), one16);
    const __m512i third = _mm512_mulhi_epu16(_mm512_slli_epi32(_mm512_add_epi32(sum, one), 5), k683);
    const __m512i s = _mm512_add_epi16(_mm512_mullo_epi16(sum, k85), third);
    const __m512i a = _mm512_add_epi16(_mm512_srli_epi16(_mm512_add_epi16(s, low), 8), high);
    // The low word of each lane the alpha before clamping, the high one 0.
    const __m512i clamped = _mm512_min_epi16(_mm512_max_epi16(a, _mm512_setzero_si512()), _mm512_set1_epi32(255));
    return _mm512_slli_epi32(clamped, 24);
  }
  static __attribute__((target(LW_AVX512), always_inline)) __m512i Rd(__m512i v) {
    return _mm512_srli_epi16(
        _mm512_mulhi_epu16(_mm512_add_epi16(v, _mm512_set1_epi16(127)), _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
  }
  __attribute__((target(LW_AVX512), always_inline)) void Blend(u32 k, __m512i t, __mmask16 in, __mmask16 pass) const {
    u8* d = dst + 4 * k;
    const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    // All opaque: the texels themselves, without reading the target.
    if (!modulate && _mm512_mask_cmpneq_epi32_mask(pass, _mm512_and_si512(t, alphaBytes), alphaBytes) == 0) {
      _mm512_mask_storeu_epi32(d, pass, dstOpaque ? _mm512_and_si512(t, colour) : t);
      return;
    }
    const __m512i zero = _mm512_setzero_si512(), c255 = _mm512_set1_epi16(255);
    // The run's pixels read whether they pass or not, so that the load
    // need not wait for the alpha.
    const __m512i d0 = _mm512_maskz_loadu_epi32(in, d);
    const __m512i dd = dstOpaque ? _mm512_or_si512(d0, alphaBytes) : d0;
    __m512i tl = _mm512_unpacklo_epi8(t, zero), th = _mm512_unpackhi_epi8(t, zero);
    if (modulate) {
      tl = Rd(_mm512_mullo_epi16(tl, col));
      th = Rd(_mm512_mullo_epi16(th, col));
    }
    const __m512i spread = _mm512_set4_epi32(0x0F0E0F0E, 0x0F0E0F0E, 0x07060706, 0x07060706);
    const __m512i sal = _mm512_shuffle_epi8(tl, spread), sah = _mm512_shuffle_epi8(th, spread);
    const __m512i dl = _mm512_unpacklo_epi8(dd, zero), dh = _mm512_unpackhi_epi8(dd, zero);
    const __m512i ol =
        Rd(_mm512_add_epi16(_mm512_mullo_epi16(tl, sal), _mm512_mullo_epi16(dl, _mm512_sub_epi16(c255, sal))));
    const __m512i oh =
        Rd(_mm512_add_epi16(_mm512_mullo_epi16(th, sah), _mm512_mullo_epi16(dh, _mm512_sub_epi16(c255, sah))));
    const __m512i out = _mm512_packus_epi16(ol, oh);
    _mm512_mask_storeu_epi32(d, pass, dstOpaque ? _mm512_and_si512(out, colour) : out);
  }
  // Pixels k .. k + 15 (those in `in`) with their alpha (in the top byte)
  // and picture texels.
  __attribute__((target(LW_AVX512), always_inline)) void Put(u32 k, __m512i alpha, __mmask16 in,
                                                             __m512i picture) const {
    u32* t = texels + k;
    const __m512i px = _mm512_or_si512(_mm512_and_si512(picture, colour), alpha);
    if (!dst) _mm512_mask_storeu_epi32(t, in, px);
    if (dstAhead) _mm_prefetch(reinterpret_cast<const char*>(dstAhead + 4 * k), _MM_HINT_T0);
    if (depthAhead && (k & 31) == 0) _mm_prefetch(reinterpret_cast<const char*>(depthAhead + k), _MM_HINT_T0);
    if (depth) {
      const __mmask16 pass = _mm512_mask_cmpgt_epi32_mask(in, _mm512_srli_epi32(alpha, 24), below);
      _mm256_mask_storeu_epi16(depth + k, pass, zz);
    }
    if (!dst) return;
    // The alpha of every pixel into its four channels, for the shuffle
    // reads it from the 16-bit lanes; the alpha test as a store mask.
    const __mmask16 pass = _mm512_mask_cmpgt_epi32_mask(in, _mm512_srli_epi32(alpha, 24), refBelow);
    if (pass) Blend(k, px, in, pass);
  }
};

// Where a picture's texels come from along a run: the picture itself, or
// the cursor it makes, which keeps what the next step needs.
template <typename Picture>
__attribute__((target(LW_AVX512), always_inline)) inline auto Begin(const Picture& picture) {
  if constexpr (requires { picture.Begin(); })
    return picture.Begin();
  else
    return picture;
}

// The picture alone into `out`, sixteen texels a step.
template <typename Picture>
__attribute__((target(LW_AVX512))) void StorePictureAvx512(const Picture& picture, u32 n, u8* out) {
  auto at = Begin(picture);
  SixteensToTheEnd(n, [&](u32 k, __mmask32 m0, __mmask32 m1, __mmask16 m) __attribute__((target(LW_AVX512),
                                                                                         always_inline)) {
    if (m == 0xFFFF)
      _mm512_storeu_si512(out + 4 * k, at(k, m0, m1, m));
    else
      _mm512_mask_storeu_epi32(out + 4 * k, m, at(k, m0, m1, m));
  });
}

// The rule's rows taken down into the program's alpha over the picture,
// sixteen pixels a step, for RuleToAlpha512.
template <typename Rule, typename Picture>
__attribute__((target(LW_AVX512))) void RuleAvx512(u32 n, const RuleToAlpha& to, const Rule& rule,
                                                   const Picture& picture) {
  const RuleToAlpha512 emit = RuleToAlpha512::From(to);
  auto at = Begin(picture);
  SixteensToTheEnd(n, [&](u32 k, __mmask32 m0, __mmask32 m1, __mmask16 m) __attribute__((target(LW_AVX512),
                                                                                         always_inline)) {
    emit.Put(k, rule(emit, k, m0, m1, m), m, at(k, m0, m1, m));
  });
}

// As RuleAvx512 for either form of the rule's rows.
template <typename Picture>
__attribute__((target(LW_AVX512))) void RuleEitherAvx512(bool grey, const u16* h0, const u16* h1, u32 b, u32 n,
                                                         const RuleToAlpha& to, const Picture& picture) {
  if (grey)
    RuleAvx512(n, to, RuleGreyRows{h0, h1, b, to.fade}, picture);
  else
    RuleAvx512(n, to, RuleRows{h0, h1, b}, picture);
}

bool UseAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  return ActiveSimdLevel() >= SimdLevel::Avx2;
#else
  return false;
#endif
}

bool UseAvx512() {
#if defined(__x86_64__) || defined(__i386__)
  return ActiveSimdLevel() == SimdLevel::Avx512;
#else
  return false;
#endif
}

// The mask fade's filtered pixels kept between draws: the picture's texel
// (colour) and the rule's filtered grey channel (top byte) of each target
// pixel. A transition draws the same two textures through the same map
// frame after frame with only the fade moving, which moves every alpha by
// the same amount: the filtering is done once and each frame only adds the
// fade and blends. A row's pixels are kept as stretches, each with what
// decides its bytes (the column map of both textures from column 0, and
// each texture's row coordinate); the textures and their pixel versions
// hold for all. Only a rule whose texels are all grey is kept, for whose
// filtered value c the program's alpha is exactly clamp(c + shift).
struct FadeRows {
  struct Columns {
    ExactStep u[2];
  };
  struct Stretch {
    u32 from = 0, to = 0;  // columns kept (to = from: none)
    u32 columns = 0;       // into `maps`
    i64 v[2] = {};         // each stage's row coordinate
  };
  static constexpr u32 kMaps = 8;
  const Texture* texture[2] = {};
  u64 version[2] = {};
  bool grey = false;
  // The last rule looked at, and whether its texels are all grey.
  const Texture* checked = nullptr;
  u64 checkedVersion = 0;
  bool checkedGrey = false;
  u32 width = 0, height = 0;
  std::vector<u32> pixels;
  std::vector<std::array<Stretch, 2>> rows;
  std::vector<Columns> maps;

  // Drops everything kept when the textures, their pixels or the target's
  // size changed; returns whether rows can be kept for these.
  bool Use(const Texture* const t[2], u32 w, u32 h) {
    const bool same = t[0] == texture[0] && t[1] == texture[1] && w == width && h == height &&
                      (!t[0] || t[0]->Version() == version[0]) && (!t[1] || t[1]->Version() == version[1]);
    if (same) return grey;
    texture[0] = t[0];
    texture[1] = t[1];
    version[0] = t[0] ? t[0]->Version() : 0;
    version[1] = t[1] ? t[1]->Version() : 0;
    width = w;
    height = h;
    maps.clear();
    // The rule is looked at again only when it changed.
    if (t[1] && (t[1] != checked || t[1]->Version() != checkedVersion)) {
      checked = t[1];
      checkedVersion = t[1]->Version();
      checkedGrey = Grey(t[1]->Level(0)->Pixels());
    }
    grey = t[0] && t[1] && checkedGrey;
    rows.assign(grey ? h : 0, {});
    if (grey)
      pixels.resize(static_cast<size_t>(w) * h);
    else
      std::vector<u32>().swap(pixels);
    return grey;
  }
  static bool Grey(const PixelBuffer& p) {
    for (u32 y = 0; y < p.Height(); ++y) {
      const u8* r = p.Row(y);
      u32 odd = 0;
      for (u32 x = 0; x < p.Width(); ++x) odd |= (r[4 * x] ^ r[4 * x + 1]) | (r[4 * x] ^ r[4 * x + 2]);
      if (odd) return false;
    }
    return true;
  }
  // The index of a column map, added if new (kMaps: none left).
  u32 MapOf(const ExactStep u[2]) {
    for (u32 i = 0; i < maps.size(); ++i)
      if (SameStep(maps[i].u[0], u[0]) && SameStep(maps[i].u[1], u[1])) return i;
    if (maps.size() == kMaps) {
      // Rows of maps no longer drawn: start over.
      maps.clear();
      for (auto& r : rows) r = {};
    }
    maps.push_back(Columns{{u[0], u[1]}});
    return static_cast<u32>(maps.size() - 1);
  }
  // The kept pixels of columns x .. x + n - 1 of row y, or null.
  const u32* Find(u32 x, u32 n, u32 y, u32 map, const i64 v[2]) const {
    for (const Stretch& s : rows[y])
      if (s.columns == map && s.v[0] == v[0] && s.v[1] == v[1] && s.from <= x && x + n <= s.to)
        return pixels.data() + static_cast<size_t>(y) * width + x;
    return nullptr;
  }
  // Where to keep columns x .. x + n - 1 of row y: the stretches they
  // overlap are dropped first, and one of the slots records them.
  u32* Keep(u32 x, u32 n, u32 y, u32 map, const i64 v[2]) {
    auto& row = rows[y];
    for (Stretch& s : row)
      if (s.from < x + n && x < s.to) s = Stretch{};
    Stretch& slot = row[0].from == row[0].to ? row[0] : row[1].from == row[1].to ? row[1] : row[1];
    slot = Stretch{x, x + n, map, {v[0], v[1]}};
    return pixels.data() + static_cast<size_t>(y) * width + x;
  }
};

FadeRows& Faded() {
  thread_local FadeRows f;
  return f;
}

bool IsDiffuse(u32 a) { return a == ta::Diffuse || a == ta::Current; }
bool TextureAndDiffuse(u32 a1, u32 a2) {
  return (a1 == ta::Texture && IsDiffuse(a2)) || (a2 == ta::Texture && IsDiffuse(a1));
}

}  // namespace

void SetRunShadersEnabled(bool on) { gEnabled.store(on, std::memory_order_relaxed); }
u64 ShadedRunCount() { return gRuns.load(std::memory_order_relaxed); }
u64 KeptFadeRunCount() { return gKeptRuns.load(std::memory_order_relaxed); }

bool RunShader::Setup(const raster::Pipeline& pl, const raster::PixelInput& in, i64 left, i64 right) {
  if (!gEnabled.load(std::memory_order_relaxed)) return false;
  if (pl.writeMask != 0xF || !pl.target || !RunShaderIs32(pl.target->GetFormat())) return false;
  if (pl.alphaTest && pl.alphaFunc != cmp::GreaterEqual && pl.alphaFunc != cmp::Always) return false;
  if (pl.blendOn && !(pl.srcBlend == blend::SrcAlpha && pl.destBlend == blend::InvSrcAlpha &&
                      pl.blendOp == blendop::Add))
    return false;
  if (pl.depth && (pl.zTest || pl.zWrite) && pl.depth->Info().bytes != 2) return false;
  if (left > right || right - left > (i64{1} << 20)) return false;
  if (const auto* mask = dynamic_cast<const MaskFadeProgram*>(pl.program)) {
    form_ = Form::MaskFade;
    // Beyond this the alpha is 0 or 255 whatever the rule says.
    fade_ = std::clamp<i32>(mask->fade, -(1 << 20), 1 << 20);
    stages_ = std::min<u32>(pl.stageCount, 2);
    for (u32 s = 0; s < stages_; ++s) {
      linear_[s] = true;
      address_[s][0] = address_[s][1] = address::Wrap;
    }
  } else if (pl.program) {
    return false;
  } else {
    form_ = Form::Stage;
    if (pl.stageCount != 1) return false;
    const raster::StageSetup& st = pl.stages[0];
    if (!st.texture || st.colorOp != top::Modulate || !TextureAndDiffuse(st.colorArg1, st.colorArg2)) return false;
    if (st.addressU == address::Border || st.addressV == address::Border) return false;
    stages_ = 1;
    linear_[0] = in.linear[0];
    address_[0][0] = st.addressU;
    address_[0][1] = st.addressV;
  }
  for (u32 s = 0; s < stages_; ++s) {
    const Texture* t = pl.stages[s].texture;
    level_[s] = t ? &t->Level(0)->Pixels() : nullptr;
    if (t && (in.level[s] != 0 || !RunShaderIs32(level_[s]->GetFormat()))) return false;
    columns_[s].valid = false;
  }
  pl_ = &pl;
  left_ = left;
  right_ = right;
  return true;
}

// Lines of the next run's target and depth rows to ask for while sampling
// (null: none); for the mask fade's rule, the picture texels whose alpha it
// sets and the depth written where that alpha passes (null: none).
struct RunShader::Sink {
  const u8* dstAhead = nullptr;
  const u16* depthAhead = nullptr;
  bool rule = false;
  u32* texels = nullptr;
  u16* depth = nullptr;
  u32 passFrom = 256;
  u16 z = 0;
  // For the rule: the run's target and blend, where the rule's pass may
  // blend the picture itself (set true in `blended` when it did).
  u8* dst = nullptr;
  const SpanConst* blend = nullptr;
  bool* blended = nullptr;
  // For the picture: leave it filtered across for the rule's pass to take
  // down (deferred_).
  bool defer = false;
  // For the picture: where texels that lie in the texture as they are
  // needed go as a pointer rather than into `out` (null: into `out`).
  const u8** direct = nullptr;
};

bool RunShader::Sample(u32 s, const RunInput& run, u8* out, const Sink& sink) {
  const raster::Pipeline& pl = *pl_;
  const Texture* t = s < stages_ ? pl.stages[s].texture : nullptr;
  const u32 n = run.count;
  if (!t) {
    Flush();
    std::memset(out, 0xFF, static_cast<size_t>(n) * 4);
    return true;
  }
  if (!run.v[s].Flat()) return false;
  const PixelBuffer& level = *level_[s];
  const i64 W = level.Width(), H = level.Height();
  Buffers& buf = Buf();
  // The columns, once per triangle while u follows x alone.
  Columns& cols = columns_[s];
  const ExactStep at = Advance(run.u[s], left_ - run.x);
  if (!cols.valid || !SameStep(cols.at, at)) {
    cols.valid = false;
    const size_t count = static_cast<size_t>(right_ - left_ + 1);
    i32* raw = RunShaderRoom(buf.raw[s], count);
    u32* weight = RunShaderRoom(buf.weight[s], count);
    ExactStep u = at;
    constexpr i64 kLimit = i64{1} << 45;
    for (size_t k = 0; k < count; ++k) {
      if (u.q >= kLimit || u.q <= -kLimit) return false;
      u32 w;
      raw[k] = static_cast<i32>(RawIndex(u.q, linear_[s], &w));
      weight[k] = (256 - w) | w << 16;
      u.q += u.dq;
      u.r += u.dr;
      if (u.r >= u.d) {
        u.r -= u.d;
        ++u.q;
      }
    }
    cols.at = at;
    cols.valid = true;
    // Every pixel on a texel (weight 0 for the next one), one texel on
    // from the pixel before.
    cols.unit = true;
    for (size_t k = 0; k < count && cols.unit; ++k) cols.unit = raw[k] == raw[0] + static_cast<i32>(k);
    cols.identity = cols.unit;
    for (size_t k = 0; k < count && cols.identity; ++k) cols.identity = weight[k] == 256;
    if (cols.unit && form_ == Form::MaskFade && UseAvx512()) {
      // RunShaderRoom for the last run's sixteen past its end.
      const size_t half = (count + 1) / 2;
      u32* parity = RunShaderRoom(buf.parity[s], 8 * half + 64);
      for (size_t k = 0; k < count; ++k)
        for (size_t ch = 0; ch < 4; ++ch) parity[(k % 2) * 4 * half + 4 * (k / 2) + ch] = weight[k];
    }
    // At most one texel on per pixel, never back.
    cols.across = UseAvx2();
    for (size_t k = 1; k < count && cols.across; ++k) cols.across = static_cast<u32>(raw[k] - raw[k - 1]) <= 1;
    cols.spread = false;
    across_[s] = AcrossRows{};
    if (s == 1) grey_ = form_ == Form::MaskFade && cols.across && UseAvx512();
  }
  const size_t first = static_cast<size_t>(run.x - left_);
  const i32* raw = buf.raw[s].data() + first;
  const u32* weight = buf.weight[s].data() + first;

  u32 b;
  const i64 row = RawIndex(run.v[s].q, linear_[s], &b);
  // A texel-exact map filters nothing: the run's texels are a stretch of
  // one texture row, used where they lie.
  i64 t0;
  if (cols.identity && b == 0 && !sink.rule && Contiguous(raw[0], n, W, address_[s][0], &t0)) {
    const u8* texels = level.Row(static_cast<u32>(Address(row, H, address_[s][1]))) + 4 * t0;
    Flush();
    if (sink.direct) {
      *sink.direct = texels;
#if defined(__x86_64__) || defined(__i386__)
    } else if (sink.defer && UseAvx512()) {
      deferred_ = Deferred{nullptr, nullptr, texels, 0, n, out, sink.dstAhead, sink.depthAhead};
#endif
    } else {
      std::memcpy(out, texels, static_cast<size_t>(n) * 4);
    }
    return true;
  }
#if defined(__x86_64__) || defined(__i386__)
  // The mask fade's picture one texel on per pixel: its rows are filtered
  // in the rule's pass, straight from the texture.
  if (cols.unit && sink.defer && UseAvx512() && Contiguous(raw[0], i64{n} + 1, W, address_[s][0], &t0)) {
    Flush();
    Deferred d;
    d.taps0 = level.Row(static_cast<u32>(Address(row, H, address_[s][1]))) + 4 * t0;
    d.taps1 = level.Row(static_cast<u32>(Address(row + 1, H, address_[s][1]))) + 4 * t0;
    d.tapsAhead = level.Row(static_cast<u32>(Address(row + 2, H, address_[s][1]))) + 4 * t0;
    // Runs from an odd column take their even pixels' weights from the
    // odd columns and the odd ones' from the even columns.
    const size_t half = (static_cast<size_t>(right_ - left_) + 2) / 2;
    const u32* parity = buf.parity[s].data();
    d.weightEven = parity + (first % 2) * 4 * half + 4 * (first / 2);
    d.weightOdd = parity + (1 - first % 2) * 4 * half + 4 * ((first + 1) / 2);
    d.texels = i64{n} + 1;
    d.b = b;
    d.n = n;
    d.out = out;
    d.dstAhead = sink.dstAhead;
    d.depthAhead = sink.depthAhead;
    deferred_ = d;
    return true;
  }
  if (cols.across) {
    const u8* r0 = level.Row(static_cast<u32>(Address(row, H, address_[s][1])));
    const u8* r1 = level.Row(static_cast<u32>(Address(row + 1, H, address_[s][1])));
    const u8* r2 = level.Row(static_cast<u32>(Address(row + 2, H, address_[s][1])));
    // The rule's rows, while grey, keep one channel (grey_ turns false for
    // good, forgetting them, at the first row that is not).
    const bool wasGrey = s == 1 && grey_;
    const u16* h0 = AcrossRow(s, r0, W, static_cast<i64>(first), n, nullptr, r1);
    const u16* h1 = h0 ? AcrossRow(s, r1, W, static_cast<i64>(first), n, r2, r0) : nullptr;
    if (wasGrey && !grey_ && h1) {
      h0 = AcrossRow(s, r0, W, static_cast<i64>(first), n, nullptr, r1);
      h1 = h0 ? AcrossRow(s, r1, W, static_cast<i64>(first), n, r2, r0) : nullptr;
    }
    const bool grey = s == 1 && grey_;
    if (h1) {
      h0 += (grey ? 1 : 4) * first;
      h1 += (grey ? 1 : 4) * first;
      if (sink.rule) {
        RuleToAlpha emit{sink.texels, reinterpret_cast<const u32*>(out), fade_, sink.depth, sink.passFrom, sink.z};
        if (UseAvx512()) {
          if (sink.blend && sink.blend->kind == BlendKind::Normal) {
            emit.dst = sink.dst;
            emit.blend = sink.blend;
            *sink.blended = true;
          }
          const Deferred& d = deferred_;
          emit.dstAhead = d.dstAhead;
          emit.depthAhead = d.depthAhead;
          if (d.row)
            RuleEitherAvx512(grey, h0, h1, b, n, emit, PictureRow{d.row});
          else if (d.taps0)
            RuleEitherAvx512(grey, h0, h1, b, n, emit,
                             PictureTaps{d.taps0, d.taps1, d.tapsAhead, d.weightEven, d.weightOdd, d.b, d.texels});
          else if (d.h0)
            RuleEitherAvx512(grey, h0, h1, b, n, emit, PictureDown{d.h0, d.h1, d.b});
          else
            RuleEitherAvx512(grey, h0, h1, b, n, emit, PictureStored{sink.texels});
          deferred_ = Deferred{};
        } else {
          DownAvx2(h0, h1, b, n, out, emit);
        }
      } else {
        StoreTexels emit{out, sink.dstAhead, sink.depthAhead};
        if (sink.defer && UseAvx512())
          deferred_ = Deferred{h0, h1, nullptr, b, n, out, sink.dstAhead, sink.depthAhead};
        else if (UseAvx512())
          DownAvx512<StoreTexels512>(h0, h1, b, n, emit);
        else
          DownAvx2(h0, h1, b, n, out, emit);
      }
      return true;
    }
  }
#endif
  // The rule's texels go the vertical-first way: the picture's first.
  Flush();
  const i32 lo = std::min(raw[0], raw[n - 1]), hi = std::max(raw[0], raw[n - 1]);
  const u32 texels = static_cast<u32>(hi - lo + 2);
  // Minified far enough that most texels between the ends go unread.
  if (texels > 4 * n + 64) return false;

  const u8* row0 = level.Row(static_cast<u32>(Address(row, H, address_[s][1])));
  const u8* row1 = level.Row(static_cast<u32>(Address(row + 1, H, address_[s][1])));
  const u8* ahead = nullptr;
  if (Contiguous(lo, texels, W, address_[s][0], &t0)) {
    // Runs go down the rows: the next one reads the row below these.
    ahead = level.Row(static_cast<u32>(Address(row + 2, H, address_[s][1]))) + 4 * t0;
    row0 += 4 * t0;
    row1 += 4 * t0;
  } else {
    u32* g0 = RunShaderRoom(buf.gathered[0], texels);
    u32* g1 = RunShaderRoom(buf.gathered[1], texels);
    for (u32 i = 0; i < texels; ++i) {
      const size_t x = static_cast<size_t>(Address(lo + static_cast<i64>(i), W, address_[s][0])) * 4;
      std::memcpy(g0 + i, row0 + x, 4);
      std::memcpy(g1 + i, row1 + x, 4);
    }
    row0 = reinterpret_cast<const u8*>(g0);
    row1 = reinterpret_cast<const u8*>(g1);
  }
  u16* v = RunShaderRoom(buf.vertical, 4 * static_cast<size_t>(texels));
#if defined(__x86_64__) || defined(__i386__)
  if (UseAvx2()) {
    VerticalAvx2(row0, row1, b, texels, v, ahead);
    if (sink.rule) {
      RuleToAlpha emit{sink.texels, reinterpret_cast<const u32*>(out), fade_, sink.depth, sink.passFrom, sink.z};
      HorizontalAvx2(v, raw, weight, lo, n, out, emit);
    } else {
      StoreTexels emit{out, sink.dstAhead, sink.depthAhead};
      HorizontalAvx2(v, raw, weight, lo, n, out, emit);
    }
    return true;
  }
#endif
  VerticalScalar(row0, row1, b, texels, v);
  HorizontalScalar(v, raw, weight, lo, n, out);
  if (sink.rule) {
    MaskFadeProgram p;
    p.fade = fade_;
    RuleAlphaScalar(p, reinterpret_cast<const u32*>(out), sink.texels, n);
    if (sink.depth) DepthWhereAlphaScalar(sink.texels, sink.passFrom, sink.z, sink.depth, n);
  }
  return true;
}

const u16* RunShader::AcrossRow(u32 s, const u8* texels, i64 width, i64 first, i64 n, const u8* ahead,
                                const u8* keep) {
  Buffers& buf = Buf();
  const u32 count = static_cast<u32>(right_ - left_ + 1), blocks = (count + 7) / 8;
  const u32 j0 = static_cast<u32>(first / 8), j1 = std::min<u32>(blocks, static_cast<u32>((first + n + 7) / 8));
  AcrossRows& ar = across_[s];
  int slot = ar.key[0] == texels ? 0 : ar.key[1] == texels ? 1 : -1;
  // The blocks to compute: all asked for, or the ends the slot lacks.
  u32 piece[2][2] = {{j0, j1}, {j1, j1}};
  if (slot >= 0 && j0 <= ar.to[slot] && j1 >= ar.from[slot]) {
    if (j0 >= ar.from[slot] && j1 <= ar.to[slot]) return buf.across[s][slot].data();
    piece[0][1] = std::max(j0, std::min(j1, ar.from[slot]));
    piece[1][0] = std::max(j0, ar.to[slot]);
  } else if (slot < 0) {
    slot = ar.key[ar.next] == keep && keep ? static_cast<int>(ar.next ^ 1) : static_cast<int>(ar.next);
    ar.next = static_cast<u32>(slot) ^ 1;
  }
  const i32* raw = buf.raw[s].data();
  const u32* weight = buf.weight[s].data();
  // Every piece's texels one stretch of the row, or nothing done.
  i64 t0[2] = {}, lo[2] = {};
  for (int p = 0; p < 2; ++p) {
    if (piece[p][0] >= piece[p][1]) continue;
    const u32 c0 = 8 * piece[p][0], c1 = std::min(count, 8 * piece[p][1]) - 1;
    lo[p] = raw[c0];
    if (!Contiguous(lo[p], raw[c1] - lo[p] + 2, width, address_[s][0], &t0[p])) return nullptr;
  }
  u16* out = RunShaderRoom(buf.across[s][slot], 4 * static_cast<size_t>(count));
  const bool grey = s == 1 && grey_;
  for (int p = 0; p < 2; ++p) {
    if (piece[p][0] >= piece[p][1]) continue;
    const uintptr_t shift = 4 * static_cast<uintptr_t>(t0[p] - lo[p]);
    const u8* texel = reinterpret_cast<const u8*>(reinterpret_cast<uintptr_t>(texels) + shift);
    const u8* next = ahead ? reinterpret_cast<const u8*>(reinterpret_cast<uintptr_t>(ahead) + shift) : nullptr;
    const u32 whole = std::min(piece[p][1], count / 8);
    if (grey) {
#if defined(__x86_64__) || defined(__i386__)
      bool still = piece[p][0] >= whole || AcrossGreyAvx512(texel, raw, weight, static_cast<i32>(lo[p]), width - t0[p],
                                                             piece[p][0], whole, out, next);
      if (still && piece[p][1] > whole) still = AcrossGreyScalar(texel, raw, weight, 8 * whole, count, out);
      if (!still) {
        // A rule row that is not grey: every row in four channels from now
        // on, this one too.
        grey_ = false;
        across_[s] = AcrossRows{};
        return AcrossRow(s, texels, width, first, n, ahead, keep);
      }
      continue;
#endif
    }
    if (piece[p][0] < whole && !columns_[s].spread) {
      SpreadWeights(weight, count, UseAvx512() ? 8 : 4, RunShaderRoom(buf.spread[s], 4 * static_cast<size_t>(count) + 32));
      columns_[s].spread = true;
    }
    if (piece[p][0] < whole && UseAvx512())
      AcrossAvx512(texel, raw, buf.spread[s].data(), weight, static_cast<i32>(lo[p]), width - t0[p], piece[p][0], whole,
                   out, next);
    else if (piece[p][0] < whole)
      AcrossAvx2(texel, raw, buf.spread[s].data(), weight, static_cast<i32>(lo[p]), width - t0[p], piece[p][0], whole, out,
                 next);
    if (piece[p][1] > whole) AcrossScalar(texel, raw, weight, 8 * whole, count, out);
  }
  if (ar.key[slot] != texels || j0 > ar.to[slot] || j1 < ar.from[slot]) {
    ar.key[slot] = texels;
    ar.from[slot] = j0;
    ar.to[slot] = j1;
  } else {
    ar.from[slot] = std::min(ar.from[slot], j0);
    ar.to[slot] = std::max(ar.to[slot], j1);
  }
  return out;
}

const u32* RunShader::KeptFade(const RunInput& run) {
  const raster::Pipeline& pl = *pl_;
  const Texture* t[2] = {stages_ > 0 ? pl.stages[0].texture : nullptr, stages_ > 1 ? pl.stages[1].texture : nullptr};
  FadeRows& f = Faded();
  if (!f.Use(t, pl.target->Width(), pl.target->Height())) return nullptr;
  const u32 n = run.count;
  if (run.x < 0 || run.y < 0 || run.x + n > f.width || run.y >= f.height) return nullptr;
  if (!run.v[0].Flat() || !run.v[1].Flat()) return nullptr;
  const u32 x = static_cast<u32>(run.x), y = static_cast<u32>(run.y);
  const ExactStep u[2] = {Advance(run.u[0], -run.x), Advance(run.u[1], -run.x)};
  const i64 v[2] = {run.v[0].q, run.v[1].q};
  const u32 map = f.MapOf(u);
  if (const u32* p = f.Find(x, n, y, map, v)) return p;
  // Filtered once as the program would with the fade at -128, where the
  // alpha is the rule's grey channel itself; nothing of the target or the
  // depth is touched.
  Buffers& buf = Buf();
  u32* texels = RunShaderRoom(buf.texels[0], n);
  Sink picture;
  picture.defer = true;
  deferred_ = Deferred{};
  bool ok = Sample(0, run, reinterpret_cast<u8*>(texels), picture);
  if (ok) {
    Sink rule;
    rule.rule = true;
    rule.texels = texels;
    const i32 fade = fade_;
    fade_ = -128;
    ok = Sample(1, run, reinterpret_cast<u8*>(RunShaderRoom(buf.texels[1], n)), rule);
    fade_ = fade;
  }
  deferred_ = Deferred{};
  if (!ok) return nullptr;
  u32* keep = f.Keep(x, n, y, map, v);
  std::memcpy(keep, texels, static_cast<size_t>(n) * 4);
  return keep;
}

void RunShader::Flush() {
#if defined(__x86_64__) || defined(__i386__)
  if (!deferred_.h0 && !deferred_.row && !deferred_.taps0) return;
  const Deferred d = deferred_;
  deferred_ = Deferred{};
  if (d.row) {
    std::memcpy(d.out, d.row, static_cast<size_t>(d.n) * 4);
    return;
  }
  if (d.taps0) {
    StorePictureAvx512(PictureTaps{d.taps0, d.taps1, d.tapsAhead, d.weightEven, d.weightOdd, d.b, d.texels}, d.n, d.out);
    return;
  }
  DownAvx512<StoreTexels512>(d.h0, d.h1, d.b, d.n, StoreTexels{d.out, d.dstAhead, d.depthAhead});
#endif
}

bool RunShader::Run(const RunInput& run) {
  const raster::Pipeline& pl = *pl_;
  const u32 n = run.count;
  if (n == 0) return true;
  for (const ExactStep& c : run.color)
    if (!c.Flat()) return false;
  u32 diffuse[4];
  for (int c = 0; c < 4; ++c) diffuse[c] = static_cast<u32>(std::clamp<i64>((run.color[c].q + 32768) >> 16, 0, 255));

  // Depth: the run goes on only when every pixel passes or every one fails.
  const bool depthOn = pl.depth && (pl.zTest || pl.zWrite);
  u16* depth = nullptr;
  u16 z16 = 0;
  if (depthOn) {
    if (!run.z.Flat()) return false;
    z16 = static_cast<u16>(std::clamp<i64>((run.z.q + 32768) >> 16, 0, 65535));
    depth = reinterpret_cast<u16*>(pl.depth->At(static_cast<u32>(run.x), static_cast<u32>(run.y)));
    if (pl.zTest && !(pl.zFunc == cmp::Always || (pl.zFunc == cmp::LessEqual && z16 == 0) ||
                      (pl.zFunc == cmp::GreaterEqual && z16 == 65535))) {
      u16 lo = 65535, hi = 0;
      for (u32 i = 0; i < n; ++i) {
        lo = std::min(lo, depth[i]);
        hi = std::max(hi, depth[i]);
      }
      bool all = false, none = false;
      switch (pl.zFunc) {
        case cmp::Never: none = true; break;
        case cmp::Less: all = z16 < lo, none = z16 >= hi; break;
        case cmp::LessEqual: all = z16 <= lo, none = z16 > hi; break;
        case cmp::Greater: all = z16 > hi, none = z16 <= lo; break;
        case cmp::GreaterEqual: all = z16 >= hi, none = z16 < lo; break;
        case cmp::Equal: all = lo == hi && z16 == lo, none = z16 < lo || z16 > hi; break;
        case cmp::NotEqual: all = z16 < lo || z16 > hi, none = lo == hi && z16 == lo; break;
        default: all = true; break;
      }
      if (none) {
        gRuns.fetch_add(1, std::memory_order_relaxed);
        return true;  // nothing of the run is drawn
      }
      if (!all) return false;
    }
  }

  Buffers& buf = Buf();
  u32* texels = RunShaderRoom(buf.texels[0], n);
  SpanConst k;
  k.kind = pl.blendOn ? BlendKind::Normal : BlendKind::Opaque;
  k.dstOpaque = pl.target->GetFormat() == fmt::X8R8G8B8;
  k.alphaTest = pl.alphaTest && pl.alphaFunc == cmp::GreaterEqual;
  k.alphaRef = pl.alphaRef & 0xFF;
  for (int c = 0; c < 4; ++c) k.color[c] = static_cast<u16>(diffuse[c]);
  // S.a = mul(T.a, k.color[3]), T.a reading 255 for opaque texels, grows
  // with T.a: the least texel alpha that passes the alpha test (256: none).
  const raster::StageSetup& st = pl.stages[0];
  bool fromTexel = true;
  if (form_ == Form::MaskFade) {
    // The program's alpha is not modulated by the colour.
    k.color[3] = 255;
    k.srcOpaque = false;
    k.modulate = !(diffuse[0] == 255 && diffuse[1] == 255 && diffuse[2] == 255);
  } else {
    // S.a from the texel times the colour, the texel alone, or the colour
    // alone (a texel that reads 255 times the colour).
    if (st.alphaOp == top::Modulate && TextureAndDiffuse(st.alphaArg1, st.alphaArg2)) {
      k.color[3] = static_cast<u16>(diffuse[3]);
    } else if ((st.alphaOp == top::SelectArg1 && st.alphaArg1 == ta::Texture) ||
               (st.alphaOp == top::SelectArg2 && st.alphaArg2 == ta::Texture)) {
      k.color[3] = 255;
    } else if ((st.alphaOp == top::SelectArg1 && IsDiffuse(st.alphaArg1)) ||
               (st.alphaOp == top::SelectArg2 && IsDiffuse(st.alphaArg2)) || st.alphaOp == top::Disable) {
      k.color[3] = static_cast<u16>(diffuse[3]);
      fromTexel = false;
    } else {
      return false;
    }
    k.srcOpaque = !fromTexel || st.texture->Level(0)->Pixels().GetFormat() == fmt::X8R8G8B8;
    k.modulate = true;
  }
  // S.a = mul(T.a, k.color[3]), T.a reading 255 for opaque texels, grows
  // with T.a: the least texel alpha that passes the alpha test (256: none).
  u32 passFrom = 0;
  if (k.alphaTest) {
    passFrom = 256;
    for (u32 a = 0; a < 256; ++a)
      if (raster::Mul(k.srcOpaque ? 255 : a, k.color[3]) >= k.alphaRef) {
        passFrom = a;
        break;
      }
  }
  const bool depthWrite = depthOn && pl.zWrite;

  Sink picture;
  if (static_cast<u64>(run.y) + 1 < pl.target->Height()) {
    picture.dstAhead = pl.target->At(static_cast<u32>(run.x), static_cast<u32>(run.y) + 1);
    if (depthWrite && static_cast<u64>(run.y) + 1 < pl.depth->Height())
      picture.depthAhead = reinterpret_cast<const u16*>(pl.depth->At(static_cast<u32>(run.x), static_cast<u32>(run.y) + 1));
  }
  picture.defer = form_ == Form::MaskFade;
  // The program changes the texels' alpha: the mask fade keeps them apart.
  const u8* src = reinterpret_cast<const u8*>(texels);
  if (form_ == Form::Stage) picture.direct = &src;
  bool depthDone = !depthWrite || passFrom == 256;
  bool blended = false;
  // At every level the kept pixels are the faster way once a transition's
  // first frame has filtered them.
  const u32* kept = form_ == Form::MaskFade ? KeptFade(run) : nullptr;
  const i32 keptShift = std::clamp((fade_ + 128) >> 8, -256, 256);
  if (kept) gKeptRuns.fetch_add(1, std::memory_order_relaxed);
#if defined(__x86_64__) || defined(__i386__)
  if (kept && UseAvx2() && !UseAvx512()) {
    // The depth and the blend straight from the kept pixels.
    if (!depthDone && passFrom > 0) {
      DepthWhereKeptAvx2(kept, keptShift, passFrom, z16, depth, n);
      depthDone = true;
    }
    blended = BlendKeptAvx2(kept, reinterpret_cast<uintptr_t>(kept) + 4 * uintptr_t{Faded().width}, keptShift,
                            pl.target->At(static_cast<u32>(run.x), static_cast<u32>(run.y)), n, k);
  }
#endif
  // Where nothing above took them, the texels with their alpha, for the
  // depth and the blend spans below.
  if (kept && !blended && !UseAvx512()) KeptAlphaScalar(kept, keptShift, texels, n);
#if defined(__x86_64__) || defined(__i386__)
  if (kept && UseAvx512()) {
    RuleToAlpha emit{texels, nullptr, fade_, nullptr, 256, z16};
    if (!depthDone && passFrom > 0) {
      emit.depth = depth;
      emit.passFrom = passFrom;
      depthDone = true;
    }
    if (k.kind == BlendKind::Normal) {
      emit.dst = pl.target->At(static_cast<u32>(run.x), static_cast<u32>(run.y));
      emit.blend = &k;
      blended = true;
    }
    emit.dstAhead = picture.dstAhead;
    emit.depthAhead = picture.depthAhead;
    RuleAvx512(n, emit, RuleKept{kept, keptShift}, PictureStored{kept});
  }
#endif
  deferred_ = Deferred{};
  if (!kept && !Sample(0, run, reinterpret_cast<u8*>(texels), picture)) return false;
  if (!kept && form_ == Form::MaskFade) {
    Sink rule;
    rule.rule = true;
    rule.texels = texels;
    if (!depthDone && passFrom > 0) {
      rule.depth = depth;
      rule.passFrom = passFrom;
      rule.z = z16;
      depthDone = true;
    }
    rule.dst = pl.target->At(static_cast<u32>(run.x), static_cast<u32>(run.y));
    rule.blend = &k;
    rule.blended = &blended;
    const bool done = Sample(1, run, reinterpret_cast<u8*>(RunShaderRoom(buf.texels[1], n)), rule);
    deferred_ = Deferred{};
    if (!done) return false;
  }
  if (!depthDone) {
    if (passFrom == 0) {
#if defined(__x86_64__) || defined(__i386__)
      if (UseAvx2())
        FillDepthAvx2(depth, n, z16);
      else
#endif
        std::fill_n(depth, n, z16);
    } else {
#if defined(__x86_64__) || defined(__i386__)
      if (UseAvx2())
        DepthWhereAlphaAvx2(reinterpret_cast<const u32*>(src), passFrom, z16, depth, n);
      else
#endif
        DepthWhereAlphaScalar(reinterpret_cast<const u32*>(src), passFrom, z16, depth, n);
    }
  }
  u8* dst = pl.target->At(static_cast<u32>(run.x), static_cast<u32>(run.y));
  if (!blended) SelectSpan(k.kind)(src, dst, n, k);
  gRuns.fetch_add(1, std::memory_order_relaxed);
  return true;
}

}  // namespace plat::gfx::fast
