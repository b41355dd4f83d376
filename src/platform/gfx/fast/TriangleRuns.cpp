// Triangle runs: texel fetch, colour and blend of one covered run.
#include "platform/gfx/fast/TriangleRuns.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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

namespace plat::gfx::fast {
namespace {

using raster::Pipeline;
using raster::RasterVertex;

bool TriangleRunsIsDiffuse(u32 a) { return a == ta::Diffuse || a == ta::Current; }
bool TriangleRunsTextureAndDiffuse(u32 a1, u32 a2) {
  return (a1 == ta::Texture && TriangleRunsIsDiffuse(a2)) || (a2 == ta::Texture && TriangleRunsIsDiffuse(a1));
}

bool TriangleRunsIs32(Format f) { return f == fmt::A8R8G8B8 || f == fmt::X8R8G8B8; }

// Per-run buffers, kept between runs so that drawing allocates nothing once
// they have grown.
struct RunBuffers {
  std::vector<i64> tu, tv;
  std::vector<u32> texels, colours, modulated, weights;
  std::vector<i32> offsets;
  std::vector<u8> blended;  // the shared-row runs' blended texels
};

std::atomic<u64> gFlatDepthRuns{0};

RunBuffers& TriangleRunsBuffers() {
  thread_local RunBuffers b;
  return b;
}

// The column tables of the thread's last flat-depth set-up, and whose.
struct FlatTables {
  std::vector<double> values;
  std::vector<i32> uTaps;
  u64 owner = 0;
};
FlatTables& TriangleRunsFlatTables() {
  thread_local FlatTables t;
  return t;
}

// n opaque white texels.
const u8* WhiteTexels(u32 n) {
  thread_local std::vector<u32> white;
  if (white.size() < n) white.assign(std::max<size_t>(n, 2048), 0xFFFFFFFFu);
  return reinterpret_cast<const u8*>(white.data());
}

// The walk's value k pixels on, without stepping there.
i64 WalkAt(const CoordStep& s, i64 k) {
  const i128 r = static_cast<i128>(s.r) + static_cast<i128>(s.dr) * k;
  return s.q + s.dq * k + FloorDivPositive(r, s.d);
}

u32 ColourByte(i64 q) { return static_cast<u32>(std::clamp<i64>((q + 32768) >> 16, 0, 255)); }

inline u32 TriangleRunsLoad32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// The four-texel bilinear sum of the rasteriser's sampler; p0 points at the
// first tap of the upper row, p1 at the same column of the lower row.
inline u32 TriangleRunsBilerp(const u8* p0, const u8* p1, u32 a, u32 b) {
#if defined(__x86_64__) || defined(__i386__)
  // Rows first: V = T0 (256 - b) + T1 b fits 16 bits; stored less 32768 so
  // that the columns can be summed as signed pairs,
  //   V0 (256 - a) + V1 a - 2^23,
  // and the offset comes back with the rounding term. The same sum
  // regrouped.
  const __m128i zero = _mm_setzero_si128();
  const __m128i t0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), zero);
  const __m128i t1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)), zero);
  const __m128i rows = _mm_add_epi16(_mm_mullo_epi16(t0, _mm_set1_epi16(static_cast<short>(256 - b))),
                                     _mm_mullo_epi16(t1, _mm_set1_epi16(static_cast<short>(b))));
  const __m128i v = _mm_xor_si128(rows, _mm_set1_epi16(static_cast<short>(0x8000)));
  const __m128i pairs = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
  const __m128i sum = _mm_madd_epi16(pairs, _mm_set1_epi32(static_cast<int>((256 - a) | a << 16)));
  const __m128i px = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32((1 << 23) + 32768)), 16);
  const __m128i packed = _mm_packs_epi32(px, px);
  return static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)));
#else
  const u32 t00 = TriangleRunsLoad32(p0), t10 = TriangleRunsLoad32(p0 + 4), t01 = TriangleRunsLoad32(p1), t11 = TriangleRunsLoad32(p1 + 4);
  u32 out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const u32 c00 = (t00 >> sh) & 0xFF, c10 = (t10 >> sh) & 0xFF, c01 = (t01 >> sh) & 0xFF, c11 = (t11 >> sh) & 0xFF;
    out |= ((c00 * (256 - a) * (256 - b) + c10 * a * (256 - b) + c01 * (256 - a) * b + c11 * a * b + 32768) >> 16) << sh;
  }
  return out;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// Two bilinear texels at once, each in one half of the register, by the
// same regrouped sum as TriangleRunsBilerp.
__attribute__((target("avx2"))) inline void Bilerp2(const u8* p, const u8* q, size_t pitch, u32 a0, u32 b0, u32 a1,
                                                    u32 b1, u32* out) {
  const __m128i top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
  const __m128i bottom = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + pitch)));
  const __m256i wb = _mm256_set_m128i(_mm_set1_epi16(static_cast<short>(b1)), _mm_set1_epi16(static_cast<short>(b0)));
  const __m256i wt = _mm256_sub_epi16(_mm256_set1_epi16(256), wb);
  const __m256i rows = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(top), wt),
                                        _mm256_mullo_epi16(_mm256_cvtepu8_epi16(bottom), wb));
  const __m256i v = _mm256_xor_si256(rows, _mm256_set1_epi16(static_cast<short>(0x8000)));
  const __m256i pairs = _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));
  const __m256i wa = _mm256_set_m128i(_mm_set1_epi32(static_cast<int>((256 - a1) | a1 << 16)),
                                      _mm_set1_epi32(static_cast<int>((256 - a0) | a0 << 16)));
  const __m256i px =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, wa), _mm256_set1_epi32((1 << 23) + 32768)), 16);
  const __m256i packed = _mm256_packs_epi32(px, px);
  const __m256i bytes = _mm256_packus_epi16(packed, packed);
  out[0] = static_cast<u32>(_mm256_cvtsi256_si32(bytes));
  out[1] = static_cast<u32>(_mm256_extract_epi32(bytes, 4));
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// A pixel's taps of both rows in one 128-bit lane: the upper row's two
// texels in the lower 8 bytes, the lower row's in the upper 8.
__attribute__((target("avx2"), always_inline)) inline __m128i PixelTaps(const u8* p, size_t pitch) {
  return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                                       reinterpret_cast<const double*>(p + pitch)));
}

// Per 128-bit lane, from PixelTaps' bytes: the upper row's (kTapsRow0) or
// the lower row's (kTapsRow1) channels as words, each channel's left and
// right texel side by side.
alignas(32) constexpr u8 kTapsRow0[32] = {0, 0x80, 4, 0x80, 1, 0x80, 5, 0x80, 2, 0x80, 6, 0x80, 3, 0x80, 7, 0x80,
                                          0, 0x80, 4, 0x80, 1, 0x80, 5, 0x80, 2, 0x80, 6, 0x80, 3, 0x80, 7, 0x80};
alignas(32) constexpr u8 kTapsRow1[32] = {8,  0x80, 12, 0x80, 9,  0x80, 13, 0x80, 10, 0x80, 14, 0x80, 11, 0x80, 15, 0x80,
                                          8,  0x80, 12, 0x80, 9,  0x80, 13, 0x80, 10, 0x80, 14, 0x80, 11, 0x80, 15, 0x80};
// Per lane and pixel j of its four: the weight byte b (byte 2 of the
// pixel's dword) in every word's lower byte.
constexpr std::array<std::array<u8, 32>, 4> TapWeightB() {
  std::array<std::array<u8, 32>, 4> t{};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 32; ++i) t[j][i] = i % 2 ? 0x80 : static_cast<u8>(4 * j + 2);
  return t;
}
alignas(32) constexpr std::array<std::array<u8, 32>, 4> kTapWeightB = TapWeightB();
// Per lane, byte 2 of each dword (a pixel's four channel sums) into the
// bytes of dword j, the others cleared.
constexpr std::array<std::array<u8, 32>, 4> TapChannelBytes() {
  std::array<std::array<u8, 32>, 4> t{};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 32; ++i) t[j][i] = i % 16 / 4 == j ? static_cast<u8>(4 * (i % 4) + 2) : 0x80;
  return t;
}
alignas(32) constexpr std::array<std::array<u8, 32>, 4> kTapChannels = TapChannelBytes();

__attribute__((target("avx2"), always_inline)) inline __m256i Load32(const u8* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight bilinear texels, by TriangleRunsBilerp's sum: upper-left taps at
// base + off[0..7], the lower row pitch bytes on, weights w8 (a | b << 16
// each). Pixels j and j + 4 share a register, one to each 128-bit lane;
// the rows are taken as T0 256 + (T1 - T0) b, which wraps in 16 bits to
// T0 (256 - b) + T1 b, less 32640 so that the columns' multiply-add by
// (256 - a, a) gives the sum with its rounding term less 2^23: byte 2 of
// each dword is the channel with its top bit flipped (as GatherTapsAvx512
// has it).
__attribute__((target("avx2"), always_inline)) inline __m256i Bilerp8(const u8* base, size_t pitch, const i32* off,
                                                                      __m256i w8) {
  const __m256i lift = _mm256_set1_epi16(-32640);
  const __m256i row0 = Load32(kTapsRow0), row1 = Load32(kTapsRow1);
  // Each pixel's column weights (256 - a) | a << 16.
  const __m256i a8 = _mm256_and_si256(w8, _mm256_set1_epi32(0xFF));
  const __m256i wa8 = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), a8), _mm256_slli_epi32(a8, 16));
  __m256i px = _mm256_setzero_si256();
  auto lanes = [&](int j, __m256i wa) __attribute__((target("avx2"), always_inline)) {
    const __m256i t = _mm256_inserti128_si256(_mm256_castsi128_si256(PixelTaps(base + off[j], pitch)),
                                              PixelTaps(base + off[j + 4], pitch), 1);
    const __m256i t0 = _mm256_shuffle_epi8(t, row0), t1 = _mm256_shuffle_epi8(t, row1);
    const __m256i wb = _mm256_shuffle_epi8(w8, Load32(kTapWeightB[j].data()));
    const __m256i v = _mm256_add_epi16(_mm256_slli_epi16(t0, 8), _mm256_mullo_epi16(_mm256_sub_epi16(t1, t0), wb));
    const __m256i sums = _mm256_madd_epi16(_mm256_add_epi16(v, lift), wa);
    px = _mm256_or_si256(px, _mm256_shuffle_epi8(sums, Load32(kTapChannels[j].data())));
  };
  lanes(0, _mm256_shuffle_epi32(wa8, 0x00));
  lanes(1, _mm256_shuffle_epi32(wa8, 0x55));
  lanes(2, _mm256_shuffle_epi32(wa8, 0xAA));
  lanes(3, _mm256_shuffle_epi32(wa8, 0xFF));
  return px;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels of ModulateRow at a time; returns the pixels done.
__attribute__((target("avx2"))) u32 ModulateAvx2(const u8* texels, const u32* colours, u32 n, u32 tFill, u32 cFill,
                                                 u32* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tf = _mm256_set1_epi32(static_cast<int>(tFill)), cf = _mm256_set1_epi32(static_cast<int>(cFill));
  const __m256i r127 = _mm256_set1_epi16(127), m = _mm256_set1_epi16(static_cast<short>(0x8081));
  u32 i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i t = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + 4 * i)), tf);
    const __m256i c = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + i)), cf);
    const __m256i lo = _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(c, zero)), r127), m), 7);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(c, zero)), r127), m), 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// A colour walk eight pixels at a time into the channel at bit `sh` of
// colours: each lane keeps its own quotient and remainder and steps eight
// pixels. Returns the pixels done and leaves the walk at the next one.
// `fresh`: the other channels are written as `base` has them rather than
// kept from `colours` (the first channel walked, over nothing written yet).
__attribute__((target("avx2"))) u32 WalkChannelAvx2(CoordStep* walk, u32 n, u32 sh, u32* colours, bool fresh,
                                                    u32 base) {
  if (n < 16) return 0;
  alignas(32) i64 q[8], r[8];
  CoordStep s = *walk;
  for (int j = 0; j < 8; ++j, s.Next()) {
    q[j] = s.q;
    r[j] = s.r;
  }
  const i128 r8 = static_cast<i128>(walk->dr) * 8;
  const i64 carry8 = static_cast<i64>(r8 / walk->d);
  const __m256i dq8 = _mm256_set1_epi64x(walk->dq * 8 + carry8);
  const __m256i dr8 = _mm256_set1_epi64x(static_cast<i64>(r8 - static_cast<i128>(carry8) * walk->d));
  const __m256i d = _mm256_set1_epi64x(walk->d), dm1 = _mm256_set1_epi64x(walk->d - 1);
  const __m256i half = _mm256_set1_epi64x(32768), top = _mm256_set1_epi64x(256 * 65536 - 1);
  const __m256i zero = _mm256_setzero_si256(), ff = _mm256_set1_epi64x(255);
  const __m256i lows = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i clear = _mm256_set1_epi32(static_cast<int>(~(0xFFu << sh)));
  const __m256i baseV = _mm256_set1_epi32(static_cast<int>(base & ~(0xFFu << sh)));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(sh));
  __m256i qa = _mm256_load_si256(reinterpret_cast<const __m256i*>(q)), qb = _mm256_load_si256(reinterpret_cast<const __m256i*>(q + 4));
  __m256i ra = _mm256_load_si256(reinterpret_cast<const __m256i*>(r)), rb = _mm256_load_si256(reinterpret_cast<const __m256i*>(r + 4));
  // ColourByte: clamp((q + 32768) >> 16, 0, 255).
  auto byteOf = [&](__m256i v) __attribute__((target("avx2"), always_inline)) {
    const __m256i t = _mm256_add_epi64(v, half);
    const __m256i b = _mm256_andnot_si256(_mm256_cmpgt_epi64(zero, t), _mm256_srli_epi64(t, 16));
    return _mm256_permutevar8x32_epi32(_mm256_blendv_epi8(b, ff, _mm256_cmpgt_epi64(t, top)), lows);
  };
  auto step = [&](__m256i* qv, __m256i* rv) __attribute__((target("avx2"), always_inline)) {
    const __m256i rr = _mm256_add_epi64(*rv, dr8);
    const __m256i over = _mm256_cmpgt_epi64(rr, dm1);
    *rv = _mm256_sub_epi64(rr, _mm256_and_si256(over, d));
    *qv = _mm256_sub_epi64(_mm256_add_epi64(*qv, dq8), over);
  };
  u32 k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i bytes = _mm256_inserti128_si256(byteOf(qa), _mm256_castsi256_si128(byteOf(qb)), 1);
    __m256i* at = reinterpret_cast<__m256i*>(colours + k);
    const __m256i others = fresh ? baseV : _mm256_and_si256(_mm256_loadu_si256(at), clear);
    _mm256_storeu_si256(at, _mm256_or_si256(others, _mm256_sll_epi32(bytes, shift)));
    step(&qa, &ra);
    step(&qb, &rb);
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(q), qa);
  _mm256_store_si256(reinterpret_cast<__m256i*>(r), ra);
  walk->q = q[0];
  walk->r = r[0];
  return k;
}
#endif

// S = mul(T, C) channel by channel, the texel's alpha read as 255 when
// srcOpaque and the colour's when alphaOne.
void ModulateRow(const u8* texels, const u32* colours, u32 n, bool srcOpaque, bool alphaOne, u32* out) {
  const u32 tFill = srcOpaque ? 0xFF000000u : 0, cFill = alphaOne ? 0xFF000000u : 0;
  u32 i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (ActiveSimdLevel() >= SimdLevel::Avx2) i = ModulateAvx2(texels, colours, n, tFill, cFill, out);
  const __m128i zero = _mm_setzero_si128();
  const __m128i tf = _mm_set1_epi32(static_cast<int>(tFill)), cf = _mm_set1_epi32(static_cast<int>(cFill));
  // rd(v) = ((v + 127) * 0x8081) >> 23 for v <= 65025.
  auto mul = [](__m128i a, __m128i b) {
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
  };
  for (; i + 4 <= n && ActiveSimdLevel() != SimdLevel::Scalar; i += 4) {
    const __m128i t = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + 4 * i)), tf);
    const __m128i c = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + i)), cf);
    const __m128i lo = mul(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i hi = mul(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    const u32 t = TriangleRunsLoad32(texels + 4 * static_cast<size_t>(i)) | tFill, c = colours[i] | cFill;
    u32 s = 0;
    for (int sh = 0; sh < 32; sh += 8) s |= raster::Mul((t >> sh) & 0xFF, (c >> sh) & 0xFF) << sh;
    out[i] = s;
  }
}

// Texel coordinates (16.16) beyond this are left to the rasteriser.
constexpr double kTriangleRunsCoordLimit = 1125899906842624.0;  // 2^50

// Whether the edge functions stay exact as doubles (below 2^52 in size) from
// the first pixel to pixel `last`. (Compared as integers: converting a
// 128-bit integer to double is a library call, and this runs once a row.)
bool EdgesStayExact(const i64 e[3], const i64 step[3], i64 last) {
  constexpr i64 kLimit = i64{1} << 52;
  for (int i = 0; i < 3; ++i) {
    const i128 end = static_cast<i128>(e[i]) + static_cast<i128>(step[i]) * last;
    if (!(e[i] > -kLimit && e[i] < kLimit && end > -kLimit && end < kLimit)) return false;
  }
  return true;
}

}  // namespace

u64 FlatDepthRunCount() { return gFlatDepthRuns.load(std::memory_order_relaxed); }

bool DiffuseOnly(const Pipeline& pl) {
  if (pl.stageCount != 1) return false;
  const raster::StageSetup& st = pl.stages[0];
  auto selects = [](u32 op, u32 a1, u32 a2) {
    return (op == top::SelectArg1 && TriangleRunsIsDiffuse(a1)) || (op == top::SelectArg2 && TriangleRunsIsDiffuse(a2));
  };
  // A disabled alpha operation passes the current alpha through: the vertex colour's on the first stage.
  return selects(st.colorOp, st.colorArg1, st.colorArg2) &&
         (st.alphaOp == top::Disable || selects(st.alphaOp, st.alphaArg1, st.alphaArg2));
}

bool ModulatesTexture(const Pipeline& pl, AlphaFrom* alpha) {
  if (pl.stageCount != 1) return false;
  const raster::StageSetup& st = pl.stages[0];
  if (st.colorOp != top::Modulate || !TriangleRunsTextureAndDiffuse(st.colorArg1, st.colorArg2)) return false;
  if (st.alphaOp == top::Modulate && TriangleRunsTextureAndDiffuse(st.alphaArg1, st.alphaArg2)) {
    *alpha = AlphaFrom::Modulated;
  } else if ((st.alphaOp == top::SelectArg1 && st.alphaArg1 == ta::Texture) ||
             (st.alphaOp == top::SelectArg2 && st.alphaArg2 == ta::Texture)) {
    *alpha = AlphaFrom::Texture;
  } else if ((st.alphaOp == top::SelectArg1 && TriangleRunsIsDiffuse(st.alphaArg1)) ||
             (st.alphaOp == top::SelectArg2 && TriangleRunsIsDiffuse(st.alphaArg2)) || st.alphaOp == top::Disable) {
    *alpha = AlphaFrom::Diffuse;  // a disabled alpha operation passes the current alpha through
  } else {
    return false;
  }
  return true;
}

bool SpanBlendKind(const Pipeline& pl, BlendKind* kind) {
  if (!pl.blendOn) {
    *kind = BlendKind::Opaque;
    return true;
  }
  const u32 s = pl.srcBlend, d = pl.destBlend, op = pl.blendOp;
  if (s == blend::SrcAlpha && d == blend::InvSrcAlpha && op == blendop::Add) *kind = BlendKind::Normal;
  else if (s == blend::SrcAlpha && d == blend::One && op == blendop::Add) *kind = BlendKind::Add;
  else if (s == blend::SrcAlpha && d == blend::One && op == blendop::RevSubtract) *kind = BlendKind::Sub;
  else if (s == blend::DestColor && d == blend::Zero && op == blendop::Add) *kind = BlendKind::Multi;
  else return false;
  return true;
}

bool TriangleRuns::Setup(const Pipeline& pl, const RasterVertex* const v[3], u32 level, bool linear, bool affine) {
  if (pl.program || (pl.depth && (pl.zTest || pl.zWrite)) || pl.writeMask != 0xF) return false;
  AlphaFrom alpha;
  BlendKind kind;
  const bool diffuseOnly = DiffuseOnly(pl);
  if (diffuseOnly) alpha = AlphaFrom::Diffuse;
  if ((!diffuseOnly && !ModulatesTexture(pl, &alpha)) || !SpanBlendKind(pl, &kind)) return false;
  if (pl.alphaTest && pl.alphaFunc != cmp::GreaterEqual && pl.alphaFunc != cmp::Always) return false;
  if (!TriangleRunsIs32(pl.target->GetFormat())) return false;
  stage_ = &pl.stages[0];
  // Without a texture the texels are white, S the vertex colour (mul(255, c) = c).
  tex_ = nullptr;
  texW_ = texH_ = 0;
  if (diffuseOnly || !stage_->texture) {
    // (The perspective runs walk texel coordinates only.)
    if (!affine) return false;
  } else {
    tex_ = &stage_->texture->Level(level)->Pixels();
    if (!TriangleRunsIs32(tex_->GetFormat())) return false;
    texW_ = tex_->Width();
    texH_ = tex_->Height();
  }
  level_ = level;
  linear_ = linear;
  const u32 tc = std::min<u32>(stage_->texCoord, raster::kMaxTexCoords - 1);

  // The colour: constant where every pixel is known to get the same bytes.
  u32 bytes[4];
  constColour_ = true;
  for (int c = 0; c < 4; ++c) {
    if (affine) {
      // The rasteriser's colour planes; equal corners give a constant plane.
      i64 a[3];
      for (int i = 0; i < 3; ++i) a[i] = std::llrint(v[i]->color[c] * 65536.0);
      varies_[c] = !(a[0] == a[1] && a[1] == a[2]);
      bytes[c] = ColourByte(a[0]);
    } else {
      // Equal corners interpolate to the corner value within a few units in
      // the last place; that rounds like the corner unless the corner sits
      // on a rounding boundary.
      const double x = v[0]->color[c];
      const double f = x + 0.5 - std::floor(x + 0.5);
      varies_[c] = !(x == v[1]->color[c] && x == v[2]->color[c] && std::fabs(x) <= 1e6 && f >= 1e-6 && f <= 1 - 1e-6);
      bytes[c] = varies_[c] ? 0 : static_cast<u32>(std::clamp(std::floor(x + 0.5), 0.0, 255.0));
      for (int i = 0; i < 3; ++i) colourD_[i][c] = v[i]->color[c];
    }
    if (varies_[c]) constColour_ = false;
  }
  varyingCount_ = 0;
  for (int c = 0; c < 4; ++c)
    if (varies_[c]) varying_[varyingCount_++] = static_cast<u8>(c);
  colour_ = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;

  if (!affine) {
    double maxCoord = 0;
    for (int i = 0; i < 3; ++i) {
      const double w = v[i]->rhw;
      // Positive, finite 1/w keeps every weighted sum finite and positive.
      if (!(w >= 1e-30 && w <= 1e30)) return false;
      persp_.rhw[i] = w;
      persp_.u[i] = v[i]->u[tc];
      persp_.v[i] = v[i]->v[tc];
      maxCoord = std::max({maxCoord, std::fabs(persp_.u[i]), std::fabs(persp_.v[i])});
    }
    persp_.scaleU = static_cast<double>(stage_->texture->Level(0)->Pixels().Width());
    persp_.scaleV = static_cast<double>(stage_->texture->Level(0)->Pixels().Height());
    if (!(maxCoord * std::max(persp_.scaleU, persp_.scaleV) * 65536.0 < kTriangleRunsCoordLimit)) return false;
    // Only the vector taps take the flat-depth estimate.
    flat_ = FlatDepth{};
    if (linear && level == 0 && ActiveSimdLevel() >= SimdLevel::Avx2) SetUpFlatDepth(persp_, v, pl.clip, &flat_);
    // Down a column of a card turned about the vertical axis v moves one
    // way, by one to two texel rows a screen row where the card is seen
    // near flat to half turned: the texel row the screen rows below read
    // first lies that way, three rows below a pixel's upper taps or two
    // above.
    rowsAhead_ = 0;
    if (flat_.along == FlatDepth::Along::Columns) {
      const double* slopeV = flat_.table + 3 * static_cast<size_t>(flat_.count);
      for (u32 j = 0; j < flat_.count && rowsAhead_ == 0; ++j)
        if (!std::isnan(slopeV[j])) rowsAhead_ = slopeV[j] >= 0 ? 3 : -2;
    }
  }

  SpanConst k;
  k.kind = kind;
  k.dstOpaque = pl.target->GetFormat() == fmt::X8R8G8B8;
  k.alphaTest = pl.alphaTest && pl.alphaFunc == cmp::GreaterEqual;
  k.alphaRef = pl.alphaRef & 0xFF;
  alphaFromTexture_ = alpha == AlphaFrom::Texture;
  // Texels without alpha read as opaque, but a border colour keeps its own
  // alpha: gathered texels (where border taps may be mixed in) have their
  // alpha filled in as they are read; texels read in place lie inside.
  fill_ = tex_ && tex_->GetFormat() == fmt::X8R8G8B8 ? 0xFF000000u : 0;
  srcOpaque_ = alpha == AlphaFrom::Diffuse;
  kModulated_ = k;
  kModulated_.modulate = false;
  kModulated_.srcOpaque = false;
  // S.a = T.a is mul(T.a, 255); S.a = diffuse alpha is mul(255, diffuse alpha).
  for (int c = 0; c < 4; ++c) k.color[c] = static_cast<u16>(bytes[c]);
  if (alphaFromTexture_) k.color[3] = 255;
  k.modulate = !(k.color[0] == 255 && k.color[1] == 255 && k.color[2] == 255 && k.color[3] == 255);
  k.srcOpaque = srcOpaque_;
  k_ = k;
  k.srcOpaque = srcOpaque_ || fill_ != 0;
  kInPlace_ = k;
  span_ = SelectSpan(kind);
  // Opaque white texels replacing the target: the texels are the pixels,
  // but for the alpha the target stores.
  direct_ = tex_ && constColour_ && (kind == BlendKind::Normal || kind == BlendKind::Opaque) && !k_.modulate &&
            (srcOpaque_ || fill_ != 0);
  storedAlpha_ = k.dstOpaque ? 0 : 0xFF000000u;
  return true;
}

// The margin around a flat-depth estimate (in 1/256 texels) inside which
// the rasteriser's value lies. With u = 2^-53 (each operation rounded once;
// the values are far from the subnormal range, which the constant term
// covers where one is near 0):
//  - the rasteriser's value before its floor, R in 1/65536 texels, of the
//    exact T = N / D (N = sum c_i r_i e_i, D = sum r_i e_i, the edge
//    functions e_i at or above 0 on a covered pixel, so that T is a
//    weighted mean of the c_i): its products and sums of terms of one sign,
//    its division and its scaling put R / 256 within 10 u s C of s T, s the
//    scale to 1/256 texels and C the largest |c_i|;
//  - the estimate start + t slope, start and slope each a sum of three
//    products (each rounded three times, the edge function's conversion
//    included) divided by a D made of two terms of one sign, then scaled,
//    and the fused product-sum rounded once, lies within 13 u s (A + |t| B)
//    / D of s T, A and B the sums of the sizes of the terms of start and
//    slope; `sizes` is A + |t| B at the largest |t| of the run.
// The margin 2^-42 s (sizes / D + C) is over 150 times their sum.
// A column's u taps where its margin holds no single floor (a value whose
// low byte no sampler step has).
constexpr i32 kFlatUnsure = 1;

static double TriangleRunsFlatMargin(double s, double sizes, double d, double largest) {
  return 0x1p-42 * s * (sizes / d + largest) + 0x1p-30;
}

void SetUpFlatDepth(const PerspectiveInputs& in, const RasterVertex* const v[3], const Rect& clip, FlatDepth* out,
                    double widen) {
  FlatDepth& f = *out;
  f = FlatDepth{};
  // The rasteriser's fixed-point corners (8 bits of fraction), within the
  // range where its edge functions are exact.
  i64 X[3], Y[3];
  constexpr i64 kBound = i64{1} << 27;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(v[i]->x) < 1e9 && std::fabs(v[i]->y) < 1e9)) return;
    X[i] = std::llrint(v[i]->x * 256.0);
    Y[i] = std::llrint(v[i]->y * 256.0);
    if (X[i] < -kBound || X[i] > kBound || Y[i] < -kBound || Y[i] > kBound) return;
  }
  const i64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area <= 0) return;
  // Edge i runs from vertex i + 1 to i + 2; its function at pixel (px, py)
  // is ex (256 py - Y) - ey (256 px - X) at the edge's first vertex.
  i64 ex[3], ey[3];
  for (int i = 0; i < 3; ++i) {
    const int a = (i + 1) % 3, b = (i + 2) % 3;
    ex[i] = X[b] - X[a];
    ey[i] = Y[b] - Y[a];
  }
  auto edgeAt = [&](int i, i64 px, i64 py) {
    const int a = (i + 1) % 3;
    return ex[i] * (py * 256 - Y[a]) - ey[i] * (px * 256 - X[a]);
  };
  int k = -1;
  for (int i = 0; i < 3; ++i) {
    const int a = (i + 1) % 3, b = (i + 2) % 3;
    if (in.rhw[a] == in.rhw[b] && in.rhw[i] != in.rhw[a] && (ex[i] == 0 || ey[i] == 0)) k = i;
  }
  if (k < 0) return;
  // D = pair (area - e_k) + single e_k, e_k the lone vertex's edge function
  // (the three sum to the area), the same along the edge's direction.
  f.lone = k;
  f.pair = in.rhw[(k + 1) % 3];
  f.single = in.rhw[k];
  if (ey[k] == 0) {
    f.along = FlatDepth::Along::Rows;
    return;
  }
  const i64 minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const i64 minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  const i64 first = std::max<i64>(clip.left, (minX + 255) >> 8), last = std::min<i64>(clip.right - 1, maxX >> 8);
  const i64 top = std::max<i64>(clip.top, (minY + 255) >> 8), bottom = std::min<i64>(clip.bottom - 1, maxY >> 8);
  if (first > last || top > bottom || last - first >= (i64{1} << 16)) return;
  const u32 count = static_cast<u32>(last - first + 1);
  // The table is the thread's from here on: an earlier set-up's no longer reads it.
  FlatTables& tables = TriangleRunsFlatTables();
  const u64 owner = ++tables.owner;
  double* table = Room(tables.values, 4 * static_cast<size_t>(count));
  const double rows = static_cast<double>(bottom - top);
  double margin[2] = {};
  for (int c = 0; c < 2; ++c) {
    const double* coord = c ? in.v : in.u;
    const double s = (c ? in.scaleV : in.scaleU) * 256.0;
    double cr[3], largest = 0;
    // N's change from one row to the next.
    double down = 0, downSizes = 0;
    for (int i = 0; i < 3; ++i) {
      cr[i] = coord[i] * in.rhw[i];
      const double t = cr[i] * static_cast<double>(ex[i] * 256);
      down += t;
      downSizes += std::fabs(t);
      largest = std::max(largest, std::fabs(coord[i]));
    }
    double* start = table + (2 * c) * count;
    double* slope = start + count;
    for (u32 j = 0; j < count; ++j) {
      const i64 px = first + j;
      const i64 lone = edgeAt(k, px, top);
      const double d = f.pair * static_cast<double>(area - lone) + f.single * static_cast<double>(lone);
      if (lone < 0 || lone > area || !(d > 0)) {
        // No pixel of this column is covered.
        start[j] = slope[j] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      double at = 0, sizes = 0;
      for (int i = 0; i < 3; ++i) {
        const double t = cr[i] * static_cast<double>(edgeAt(i, px, top));
        at += t;
        sizes += std::fabs(t);
      }
      start[j] = at / d * s;
      slope[j] = down / d * s;
      margin[c] = std::max(margin[c], TriangleRunsFlatMargin(s, sizes + rows * downSizes, d, largest));
    }
  }
  // (A margin this wide would send most pixels the long way.)
  if (!(margin[0] < 0.0625 && margin[1] < 0.0625)) return;
  // Where u is the same all down each column (its vertices along the
  // column share it, as on a card), its taps are worked out here once per
  // column: the sampler's first step 256 floor(u) - 32768 (u in 1/256
  // texels), or kFlatUnsure (low byte set) where the margin holds no single
  // floor. The doubled margin also covers the rounding of u -+ it.
  bool constU = true;
  for (u32 j = 0; j < count; ++j) constU = constU && (table[count + j] == 0 || std::isnan(table[count + j]));
  if (constU) {
    i32* taps = Room(tables.uTaps, count);
    for (u32 j = 0; j < count; ++j) {
      const double m = 2 * margin[0] + widen;
      const double u = table[j], lo = std::floor(u - m), hi = std::floor(u + m);
      taps[j] = lo == hi && std::fabs(lo) < 0x1p22 ? static_cast<i32>(lo) * 256 - 32768 : kFlatUnsure;
    }
    f.uTaps = taps;
  }
  f.first = first;
  f.top = top;
  f.rows = bottom - top;
  f.count = count;
  f.table = table;
  f.owner = owner;
  f.margin[0] = margin[0];
  f.margin[1] = margin[1];
  f.along = FlatDepth::Along::Columns;
}

void TriangleRuns::Finish(const u8* texels, u8* dst, u32 n, const u32* colours, bool inPlace) const {
  if (constColour_) {
    span_(texels, dst, n, inPlace ? kInPlace_ : k_);
    return;
  }
  u32* s = Room(TriangleRunsBuffers().modulated, n);
  ModulateRow(texels, colours, n, srcOpaque_ || (inPlace && fill_ != 0), alphaFromTexture_, s);
  span_(reinterpret_cast<const u8*>(s), dst, n, kModulated_);
}

void TriangleRuns::Gather(const i64* tu, const i64* tv, u32 n, u32* out) const {
  const PixelBuffer& t = *tex_;
  const u8* base = t.Row(0);
  const size_t pitch = static_cast<size_t>(t.Pitch());
  const u32 sh = level_;
  if (linear_) {
    if (ActiveSimdLevel() >= SimdLevel::Avx2) {
      GatherLinearAvx2(tu, tv, n, out);
      return;
    }
    for (u32 k = 0; k < n; ++k) {
      const u8* p;
      u32 a, b;
      out[k] = LinearTap(tu[k], tv[k], &p, &a, &b) ? TriangleRunsBilerp(p, p + pitch, a, b) | fill_
                                                   : raster::SampleLinear(t, tu[k] >> sh, tv[k] >> sh, *stage_);
    }
    return;
  }
  for (u32 k = 0; k < n; ++k) {
    const i64 u = tu[k] >> sh, v = tv[k] >> sh;
    const i64 ix = u >> 16, iy = v >> 16;
    if (static_cast<u64>(ix) < static_cast<u64>(texW_) && static_cast<u64>(iy) < static_cast<u64>(texH_))
      out[k] = TriangleRunsLoad32(base + static_cast<size_t>(iy) * pitch + static_cast<size_t>(ix) * 4) | fill_;
    else
      out[k] = raster::SamplePoint(t, u, v, *stage_);
  }
}

bool TriangleRuns::LinearTap(i64 tu, i64 tv, const u8** p, u32* a, u32* b) const {
  const i64 u = tu >> level_, v = tv >> level_;
  // Texel centres sit at half-texel positions.
  const i64 fx = (u - 32768) >> 8, fy = (v - 32768) >> 8;
  const i64 ix = fx >> 8, iy = fy >> 8;
  *a = static_cast<u32>(fx & 255);
  *b = static_cast<u32>(fy & 255);
  if (static_cast<u64>(ix) >= static_cast<u64>(texW_ - 1) || static_cast<u64>(iy) >= static_cast<u64>(texH_ - 1))
    return false;
  *p = tex_->Row(static_cast<u32>(iy)) + static_cast<size_t>(ix) * 4;
  return true;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void TriangleRuns::GatherLinearAvx2(const i64* tu, const i64* tv, u32 n,
                                                                    u32* out) const {
  const size_t pitch = static_cast<size_t>(tex_->Pitch());
  auto one = [&](u32 k) {
    const u8* p;
    u32 a, b;
    out[k] = LinearTap(tu[k], tv[k], &p, &a, &b) ? TriangleRunsBilerp(p, p + pitch, a, b) | fill_
                                                 : raster::SampleLinear(*tex_, tu[k] >> level_, tv[k] >> level_, *stage_);
  };
  u32 k = 0;
  for (; k + 2 <= n; k += 2) {
    const u8 *p, *q;
    u32 a0, b0, a1, b1;
    const bool in0 = LinearTap(tu[k], tv[k], &p, &a0, &b0), in1 = LinearTap(tu[k + 1], tv[k + 1], &q, &a1, &b1);
    if (in0 && in1) {
      Bilerp2(p, q, pitch, a0, b0, a1, b1, out + k);
      out[k] |= fill_;
      out[k + 1] |= fill_;
    } else {
      one(k);
      one(k + 1);
    }
  }
  if (k < n) one(k);
}
__attribute__((target("avx2"))) void TriangleRuns::GatherTapsAvx2(const LinearTaps& taps, const i64 e[3],
                                                                  const i64 step[3], u32 n, bool direct,
                                                                  u8* out) const {
  const u8* base = tex_->Row(0);
  const size_t pitch = static_cast<size_t>(taps.pitch);
  const i32* off = taps.offset;
  const u32* w = taps.weights;
  // Inside the texture every texel is opaque when drawn directly.
  const u32 keep = direct ? 0x00FFFFFFu : 0xFFFFFFFFu, set = direct ? storedAlpha_ : fill_;
  // ((px ^ 0x80808080) & keep) | set, the flip of Bilerp8 undone, as
  // (px & pass) ^ other.
  const u32 pass = keep & ~set, other = (0x80808080u & pass) | (set & ~pass);
  __m256i passV = _mm256_set1_epi32(static_cast<int>(pass)), otherV = _mm256_set1_epi32(static_cast<int>(other));
  // Hidden from the compiler, which otherwise keeps them in memory.
  asm("" : "+x"(passV), "+x"(otherV));
  auto one = [&](u32 j) {
    const u32 texel = TriangleRunsBilerp(base + off[j], base + off[j] + pitch, w[j] & 0xFF, (w[j] >> 16) & 0xFF) | fill_;
    const u32 x = (texel & keep) | set;
    std::memcpy(out + 4 * static_cast<size_t>(j), &x, 4);
  };
  // The taps are known ahead: their rows are fetched early, as a slanted
  // walk across the texture defeats the hardware's prefetching (twice as
  // far ahead as the AVX-512 gather asks, which measured a little faster
  // here); on a card turned about the vertical axis so is the texel row the
  // screen rows below read first (see GatherTapsAvx512).
  constexpr u32 kAhead = 128;
  const std::ptrdiff_t below = static_cast<std::ptrdiff_t>(pitch) * rowsAhead_;
  // The pixels left to the sampler lie in [firstOut, endOut).
  u32 firstOut = n, endOut = 0;
  u32 k = 0;
  for (; k + 8 <= n; k += 8) {
    const u8* ahead = base + off[std::min(k + kAhead, n - 1)];
    _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + pitch), _MM_HINT_T0);
    if (below != 0)
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(base + off[k]) + below), _MM_HINT_T0);
    // Pixels whose taps leave the texture read the first texels here and
    // are done by the sampler after the loop.
    const __m256i wk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + k));
    const int outside = _mm256_movemask_ps(_mm256_castsi256_ps(wk));
    __m256i texels = _mm256_xor_si256(_mm256_and_si256(Bilerp8(base, pitch, off + k, wk), passV), otherV);
    __m256i* at = reinterpret_cast<__m256i*>(out + 4 * static_cast<size_t>(k));
    if (outside != 0) {
      firstOut = std::min(firstOut, k);
      endOut = k + 8;
      // Drawn directly, those pixels keep the target's bytes until then.
      if (direct)
        texels = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(texels), _mm256_loadu_ps(reinterpret_cast<const float*>(at)),
                             _mm256_castsi256_ps(wk)));
    }
    _mm256_storeu_si256(at, texels);
  }
  for (; k < n; ++k) {
    if (!(w[k] >> 31)) {
      one(k);
    } else {
      firstOut = std::min(firstOut, k);
      endOut = k + 1;
    }
  }
  if (firstOut < endOut) SampleOutside(w, e, step, firstOut, endOut, direct, out);
}

// The bilinear sums of four pixels, one per 128-bit lane as four dwords:
// upper-left taps at base + off[0..3], each lane's weights (256 - a) | a << 16
// in wa and b | b << 16 in wb, lift -32640 in every word. A dword is the
// sum less 2^23, so that byte 2 of the sum (the channel) is its byte 2 with
// the top bit flipped.
__attribute__((target(LW_AVX512), always_inline)) inline __m512i Bilerp4Lanes(const u8* base, size_t pitch, const i32* off,
                                                                             __m512i wa, __m512i wb, __m512i order,
                                                                             __m512i lift) {
  __m512i row[2];
  for (int r = 0; r < 2; ++r) {
    const u8* p = base + (r ? pitch : 0);
    __m512i x = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + off[0])));
    x = _mm512_inserti32x4(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + off[1])), 1);
    x = _mm512_inserti32x4(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + off[2])), 2);
    x = _mm512_inserti32x4(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + off[3])), 3);
    row[r] = _mm512_shuffle_epi8(x, order);
  }
  // V = T0 (256 - b) + T1 b, below 65281; V - 32640 fits a signed word,
  // and the columns' sum of it is V0 (256 - a) + V1 a - 32640 * 256, the
  // rasteriser's sum with its rounding term 32768, less 2^23 (the sum
  // stays below 2^24).
  const __m512i v = _mm512_add_epi16(_mm512_slli_epi16(row[0], 8), _mm512_mullo_epi16(_mm512_sub_epi16(row[1], row[0]), wb));
  return _mm512_madd_epi16(_mm512_add_epi16(v, lift), wa);
}

// The constant operands of the gathers' permutes: one 512-bit register of
// entries of type T, entry i filled by f(i).
template <typename T>
struct LaneTable {
  static constexpr int kCount = 64 / sizeof(T);
  alignas(64) T at[kCount];
};
template <typename T, typename F>
constexpr LaneTable<T> MakeLaneTable(F f) {
  LaneTable<T> t{};
  for (int i = 0; i < LaneTable<T>::kCount; ++i) t.at[i] = static_cast<T>(f(i));
  return t;
}
// Per 128-bit lane i (pixel i of four, 4 bytes a pixel): the byte of a
// pixel's weights (a in byte 0, b in byte 2) in every word's lower byte.
constexpr LaneTable<u8> kWeightA = MakeLaneTable<u8>([](int i) { return 4 * (i / 16); });
constexpr LaneTable<u8> kWeightB = MakeLaneTable<u8>([](int i) { return 4 * (i / 16) + 2; });
// The same for pixels 4 to 7.
constexpr LaneTable<u8> kWeightAHigh = MakeLaneTable<u8>([](int i) { return 16 + 4 * (i / 16); });
constexpr LaneTable<u8> kWeightBHigh = MakeLaneTable<u8>([](int i) { return 16 + 4 * (i / 16) + 2; });
// The eight pixels from Bilerp4Lanes's four (the first source) and four more
// (the second): byte 2 of each channel's dword.
constexpr LaneTable<u8> kChannels = MakeLaneTable<u8>([](int i) {
  const int pixel = i / 4 % 8, channel = i % 4;
  return (pixel < 4 ? 16 * pixel : 64 + 16 * (pixel - 4)) + 4 * channel + 2;
});

// Eight pixels of GatherTapsAvx2 at a time, each in one 128-bit lane: a
// lane holds the pixel's two taps of one row (16 bytes read, the first 8
// used), the two rows in two registers; the weights are spread over the
// lanes. The sum is TriangleRunsBilerp's, with the rows taken as T0 256 + (T1 - T0) b,
// which wraps in 16 bits to the same value.
__attribute__((target(LW_AVX512))) void TriangleRuns::GatherTapsAvx512(const LinearTaps& taps, const i64 e[3],
                                                                       const i64 step[3], u32 n, bool direct,
                                                                       u8* out) const {
  const u8* base = tex_->Row(0);
  const size_t pitch = static_cast<size_t>(taps.pitch);
  const i32* off = taps.offset;
  const u32* w = taps.weights;
  // The 16-byte reads of the lower row stay inside the texture's bytes up to
  // this upper-left offset; pixels beyond go one by one.
  const i64 room = static_cast<i64>(tex_->Bytes()) - static_cast<i64>(pitch) - 16;
  const __m256i limit = _mm256_set1_epi32(static_cast<i32>(std::clamp<i64>(room, -1, INT32_MAX)));
  const u32 keep = direct ? 0x00FFFFFFu : 0xFFFFFFFFu, set = direct ? storedAlpha_ : fill_;
  // A pixel's taps as words: left and right texel of each channel side by side.
  const __m512i order = _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1));
  const __m512i weightA = _mm512_load_si512(kWeightA.at), weightB = _mm512_load_si512(kWeightB.at);
  const __m512i weightAHigh = _mm512_load_si512(kWeightAHigh.at), weightBHigh = _mm512_load_si512(kWeightBHigh.at);
  const __m512i c256 = _mm512_set1_epi16(256);
  const __m512i lift = _mm512_set1_epi16(-32640), channels = _mm512_load_si512(kChannels.at);
  // ((px ^ 0x80808080) & keep) | set, the flip of Bilerp4Lanes undone, as
  // pass ? px ^ other : other per bit.
  const u32 pass = keep & ~set, other = (0x80808080u & pass) | (set & ~pass);
  const __m256i passV = _mm256_set1_epi32(static_cast<int>(pass)), otherV = _mm256_set1_epi32(static_cast<int>(other));
  auto one = [&](u32 j) {
    const u32 texel = TriangleRunsBilerp(base + off[j], base + off[j] + pitch, w[j] & 0xFF, (w[j] >> 16) & 0xFF) | fill_;
    const u32 x = (texel & keep) | set;
    std::memcpy(out + 4 * static_cast<size_t>(j), &x, 4);
  };
  constexpr u32 kAhead = 64;
  // On a card turned about the vertical axis the screen rows below read the
  // texel rows below these (or above), each new row read by no row before:
  // asked for a row or two of the screen ahead, it is there by then.
  const std::ptrdiff_t below = static_cast<std::ptrdiff_t>(pitch) * rowsAhead_;
  // The pixels left to the sampler lie in [firstOut, endOut). A group with
  // pixels near the texture's end (far) is done one by one after the loop,
  // which then calls nothing.
  u32 firstOut = n, endOut = 0;
  bool far = false;
  u32 k = 0;
  for (; k + 8 <= n; k += 8) {
    const u8* ahead = base + off[std::min(k + kAhead, n - 1)];
    _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + pitch), _MM_HINT_T0);
    if (below != 0)
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(base + off[k]) + below), _MM_HINT_T0);
    const __m256i wk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + k));
    const __mmask8 out8 = _mm256_movepi32_mask(wk);
    if (out8) {
      firstOut = std::min(firstOut, k);
      endOut = k + 8;
    }
    if (_mm256_mask_cmpgt_epi32_mask(static_cast<__mmask8>(~out8),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(off + k)), limit)) {
      far = true;
      continue;
    }
    // Per lane (pixel) b in every word, and the words 256 - a, a, by byte
    // permutes of the weights.
    const __m512i wide = _mm512_castsi256_si512(wk);
    constexpr __mmask64 kLowBytes = 0x5555555555555555ull;
    constexpr __mmask32 kLowWords = 0x55555555u;
    const __m512i aLo = _mm512_maskz_permutexvar_epi8(kLowBytes, weightA, wide);
    const __m512i aHi = _mm512_maskz_permutexvar_epi8(kLowBytes, weightAHigh, wide);
    const __m512i waLo = _mm512_mask_sub_epi16(aLo, kLowWords, c256, aLo);
    const __m512i waHi = _mm512_mask_sub_epi16(aHi, kLowWords, c256, aHi);
    const __m512i wbLo = _mm512_maskz_permutexvar_epi8(kLowBytes, weightB, wide);
    const __m512i wbHi = _mm512_maskz_permutexvar_epi8(kLowBytes, weightBHigh, wide);
    const __m512i lo = Bilerp4Lanes(base, pitch, off + k, waLo, wbLo, order, lift);
    const __m512i hi = Bilerp4Lanes(base, pitch, off + k + 4, waHi, wbHi, order, lift);
    const __m256i px = _mm512_castsi512_si256(_mm512_permutex2var_epi8(lo, channels, hi));
    // Pixels whose taps leave the texture are left alone.
    const __m256i texels = _mm256_ternarylogic_epi32(px, passV, otherV, 0x6A);
    u8* const at = out + 4 * static_cast<size_t>(k);
    if (out8 == 0)  // a store under a mask is the slower
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), texels);
    else
      _mm256_mask_storeu_epi32(at, static_cast<__mmask8>(~out8), texels);
  }
  if (far)
    for (u32 g = 0; g < k; g += 8) {
      bool near = true;
      for (u32 j = g; j < g + 8; ++j) near = near && ((w[j] >> 31) || off[j] <= room);
      if (!near)
        for (u32 j = g; j < g + 8; ++j)
          if (!(w[j] >> 31)) one(j);
    }
  for (; k < n; ++k) {
    if (!(w[k] >> 31)) {
      one(k);
    } else {
      firstOut = std::min(firstOut, k);
      endOut = k + 1;
    }
  }
  if (firstOut < endOut) SampleOutside(w, e, step, firstOut, endOut, direct, out);
}
#else
void TriangleRuns::GatherLinearAvx2(const i64*, const i64*, u32, u32*) const {}
void TriangleRuns::GatherTapsAvx2(const LinearTaps&, const i64*, const i64*, u32, bool, u8*) const {}
void TriangleRuns::GatherTapsAvx512(const LinearTaps&, const i64*, const i64*, u32, bool, u8*) const {}
#endif

void TriangleRuns::SampleOutside(const u32* weights, const i64 e[3], const i64 step[3], u32 from, u32 to,
                                 bool direct, u8* out) const {
  for (u32 j = from; j < to; ++j) {
    if (!(weights[j] >> 31)) continue;
    // The pixel's coordinates for the sampler.
    const i64 ek[3] = {e[0] + step[0] * j, e[1] + step[1] * j, e[2] + step[2] * j};
    i64 u, v;
    PerspectiveCoordsScalar(persp_, ek, step, 1, &u, &v);
    const u32 texel = raster::SampleLinear(*tex_, u, v, *stage_);
    u8* at = out + 4 * static_cast<size_t>(j);
    if (direct)
      span_(reinterpret_cast<const u8*>(&texel), at, 1, k_);
    else
      std::memcpy(at, &texel, 4);
  }
}

void TriangleRuns::Affine(u8* dst, u32 n, const CoordStep& u, const CoordStep& v, const CoordStep colour[4]) const {
  RunBuffers& b = TriangleRunsBuffers();
  u32* colours = nullptr;
  if (!constColour_) {
    // Each varying channel walked on its own (a colour that is not
    // constant has one), the first one writing the constant channels with it.
    colours = Room(b.colours, n);
    bool fresh = true;
    for (int c = 0; c < 4; ++c) {
      if (!varies_[c]) continue;
      CoordStep walk = colour[c];
      const u32 sh = 8 * static_cast<u32>(c), clear = ~(0xFFu << sh);
      u32 k = 0;
#if defined(__x86_64__) || defined(__i386__)
      if (ActiveSimdLevel() >= SimdLevel::Avx2) k = WalkChannelAvx2(&walk, n, sh, colours, fresh, colour_);
#endif
      for (; k < n; ++k, walk.NextCarryFree())
        colours[k] = ((fresh ? colour_ : colours[k]) & clear) | ColourByte(walk.q) << sh;
      fresh = false;
    }
  }
  if (!tex_) {
    if (constColour_) {
      span_(WhiteTexels(n), dst, n, k_);
      return;
    }
    // S is the walked colour itself (its alpha 255 where the texture's would be taken).
    if (alphaFromTexture_)
      for (u32 k = 0; k < n; ++k) colours[k] |= 0xFF000000u;
    span_(reinterpret_cast<const u8*>(colours), dst, n, kModulated_);
    return;
  }
  if (!linear_ && level_ == 0) {
    // One texel per pixel along one texel row: the run reads the row in
    // place. The index floor(u / 65536) moves by whole steps of at most
    // one texel when the step of u is below two texels (each move is the
    // step's floor or ceiling), so ends n - 1 apart mean every move is one.
    // v's index is monotonic along the run: equal ends, one row.
    const i64 u0 = u.q >> 16, u1 = WalkAt(u, n - 1) >> 16;
    const i64 v0 = v.q >> 16, v1 = WalkAt(v, n - 1) >> 16;
    const bool underTwo = u.dq >= 0 && u.dq < 131072 && (u.dq > 0 || u.dr > 0);
    if (v0 == v1 && u1 - u0 == static_cast<i64>(n) - 1 && (n == 1 || underTwo) && u0 >= 0 && u1 < texW_ &&
        v0 >= 0 && v0 < texH_) {
      Finish(tex_->Row(static_cast<u32>(v0)) + static_cast<size_t>(u0) * 4, dst, n, colours, true);
      return;
    }
  }
  i64* tu = Room(b.tu, n);
  i64* tv = Room(b.tv, n);
  CoordStep wu = u, wv = v;
  for (u32 k = 0; k < n; ++k) {
    tu[k] = wu.q;
    tv[k] = wv.q;
    wu.Next();
    wv.Next();
  }
  u32* texels = Room(b.texels, n);
  Gather(tu, tv, n, texels);
  Finish(reinterpret_cast<const u8*>(texels), dst, n, colours, false);
}

void TriangleRuns::ColourRun(u8* dst, u32 n, const CoordStep colour[4]) const {
  if (n > kShortRun) {
    Affine(dst, n, CoordStep{}, CoordStep{}, colour);
    return;
  }
  // The walks' quotients and remainders (left uninitialised beyond the
  // walks: clearing a CoordStep array costs a row more than its pixels).
  i64 q[4], r[4];
  for (u32 i = 0; i < varyingCount_; ++i) {
    q[i] = colour[varying_[i]].q;
    r[i] = colour[varying_[i]].r;
  }
  const u32 fill = alphaFromTexture_ ? 0xFF000000u : 0;
  const SpanConst& k = kModulated_;
  for (u32 j = 0; j < n; ++j, dst += 4) {
    u32 s = colour_;
    for (u32 i = 0; i < varyingCount_; ++i) {
      const u32 sh = 8 * static_cast<u32>(varying_[i]);
      const u32 byte = static_cast<u32>(std::clamp<i64>((q[i] + 32768) >> 16, 0, 255));
      s = (s & ~(0xFFu << sh)) | byte << sh;
      const CoordStep& w = colour[varying_[i]];
      // CoordStep::NextCarryFree on the copies.
      const i64 sum = r[i] + w.dr;
      const i64 carry = ~((sum - w.d) >> 63);
      r[i] = sum - (w.d & carry);
      q[i] = q[i] + w.dq - carry;
    }
    s |= fill;
    if (k.kind != BlendKind::Normal) {
      SpanPixel(s, dst, k);
      continue;
    }
    if (k.alphaTest && (s >> 24) < (k.alphaRef & 0xFF)) continue;
    u32 d;
    std::memcpy(&d, dst, 4);
    if (k.dstOpaque) d |= 0xFF000000u;
    u32 out = NormalBlendWord(s, d);
    if (k.dstOpaque) out &= 0x00FFFFFFu;
    std::memcpy(dst, &out, 4);
  }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target(LW_AVX512))) bool TriangleRuns::ColourLanesAvx512(u8* target, i64 pitch, const ColourLanes& t,
                                                                        u64* written) const {
  const SpanConst& k = kModulated_;
  if (k.kind != BlendKind::Normal || t.area <= 0 || t.py0 > t.py1 || t.px0 > t.px1) return false;
  // The walk at a run's start is found from the one at px0 by a division
  // in doubles, exact while the dividend stays below 2^52.
  const i128 reach = static_cast<i128>(t.px1 - t.px0 + 2) * t.area;
  if (reach >= (i128{1} << 52)) return false;
  const u32 nv = varyingCount_;
  // The lanes' first rows: row py0 + j in lane j, each walk stepped j rows
  // on, and the steps of eight rows.
  alignas(64) i64 eq[3][8], er[3][8], ee[3][8], cq[4][8], cr[4][8];
  i64 dq8[3], dr8[3], down8[3], cdq8[4], cdr8[4];
  for (int e = 0; e < 3; ++e) {
    const ColourLanes::Edge& g = t.edge[e];
    i64 q = g.q, r = g.r, v = g.e;
    for (int j = 0; j < 8; ++j) {
      eq[e][j] = q;
      er[e][j] = r;
      ee[e][j] = v;
      const i64 sum = r + g.dr;
      const bool carry = sum >= g.d;
      r = carry ? sum - g.d : sum;
      q += g.dq + (carry ? 1 : 0);
      v += g.down;
    }
    const i128 r8 = static_cast<i128>(g.dr) * 8;
    dq8[e] = g.dq * 8 + static_cast<i64>(r8 / g.d);
    dr8[e] = static_cast<i64>(r8 % g.d);
    down8[e] = g.down * 8;
  }
  for (u32 i = 0; i < nv; ++i) {
    i64 q = t.q[i], r = t.r[i];
    for (int j = 0; j < 8; ++j) {
      cq[i][j] = q;
      cr[i][j] = r;
      const i64 sum = r + t.drY[i];
      const bool carry = sum >= t.area;
      r = carry ? sum - t.area : sum;
      q += t.dqY[i] + (carry ? 1 : 0);
    }
    const i128 r8 = static_cast<i128>(t.drY[i]) * 8;
    const i128 q8 = static_cast<i128>(t.dqY[i]) * 8 + r8 / t.area;
    if (q8 != static_cast<i64>(q8)) return false;
    cdq8[i] = static_cast<i64>(q8);
    cdr8[i] = static_cast<i64>(r8 % t.area);
  }
  __m512i Eq[3], Er[3], Ee[3], Cq[4], Cr[4];
  for (int e = 0; e < 3; ++e) {
    Eq[e] = _mm512_load_si512(eq[e]);
    Er[e] = _mm512_load_si512(er[e]);
    Ee[e] = _mm512_load_si512(ee[e]);
  }
  for (u32 i = 0; i < nv; ++i) {
    Cq[i] = _mm512_load_si512(cq[i]);
    Cr[i] = _mm512_load_si512(cr[i]);
  }
  constexpr i64 kLaneRun = 16;  // longer rows go to ColourRun's spans
  constexpr int kDown = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  const __m512i lanes = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
  const __m512i px0 = _mm512_set1_epi64(t.px0), px1 = _mm512_set1_epi64(t.px1), zero = _mm512_setzero_si512();
  const __m512i area = _mm512_set1_epi64(t.area);
  const __m512d areaD = _mm512_set1_pd(static_cast<double>(t.area));
  const __m512i one = _mm512_set1_epi64(1), half = _mm512_set1_epi64(32768), top = _mm512_set1_epi64(255);
  const __m256i fill = _mm256_set1_epi32(alphaFromTexture_ ? static_cast<int>(0xFF000000u) : 0);
  const __m256i ref = _mm256_set1_epi32(static_cast<int>(k.alphaRef & 0xFF));
  const __m256i opaqueD = _mm256_set1_epi32(k.dstOpaque ? static_cast<int>(0xFF000000u) : 0);
  const __m256i keep = _mm256_set1_epi32(k.dstOpaque ? 0x00FFFFFF : -1);
  // Each pixel's alpha word over its four channels, and the rounding.
  const __m512i w255 = _mm512_set1_epi16(255), w128 = _mm512_set1_epi16(128);
  u64 count = 0;
  for (i64 y0 = t.py0; y0 <= t.py1; y0 += 8) {
    const i64 left = t.py1 - y0 + 1;
    __mmask8 rows = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
    // The cover: each lane's run lo..hi.
    __m512i lo = px0, hi = px1;
    for (int e = 0; e < 3; ++e) {
      const ColourLanes::Edge& g = t.edge[e];
      if (g.side > 0) {
        lo = _mm512_max_epi64(lo, _mm512_sub_epi64(px0, Eq[e]));
      } else if (g.side < 0) {
        rows = _mm512_mask_cmpge_epi64_mask(rows, Eq[e], zero);
        hi = _mm512_min_epi64(hi, _mm512_add_epi64(px0, Eq[e]));
      } else {
        rows = _mm512_mask_cmpge_epi64_mask(rows, Ee[e], _mm512_set1_epi64(g.bias));
      }
    }
    rows = _mm512_mask_cmple_epi64_mask(rows, lo, hi);
    if (rows) {
      const __m512i n = _mm512_add_epi64(_mm512_sub_epi64(hi, lo), one);
      count += static_cast<u64>(_mm512_mask_reduce_add_epi64(rows, n));
      const __mmask8 shortRows = _mm512_mask_cmple_epi64_mask(rows, n, _mm512_set1_epi64(kLaneRun));
      const __mmask8 longRows = rows & static_cast<__mmask8>(~shortRows);
      // The walks at each run's start: from px0 by k = lo - px0 pixels,
      // q + k dq + floor((r + k dr) / area); the division rounded down
      // floors exactly (operands below 2^52, the integer quotient
      // representable).
      const __m512i kx = _mm512_sub_epi64(lo, px0);
      __m512i q[4], r[4];
      for (u32 i = 0; i < nv; ++i) {
        const __m512i sum = _mm512_add_epi64(Cr[i], _mm512_mullo_epi64(kx, _mm512_set1_epi64(t.drX[i])));
        const __m512i c = _mm512_cvt_roundpd_epi64(
            _mm512_div_round_pd(_mm512_cvtepi64_pd(sum), areaD, kDown), kDown);
        q[i] = _mm512_add_epi64(_mm512_add_epi64(Cq[i], _mm512_mullo_epi64(kx, _mm512_set1_epi64(t.dqX[i]))), c);
        r[i] = _mm512_sub_epi64(sum, _mm512_mullo_epi64(c, area));
      }
      // Each lane's pixel as an offset from the first row.
      __m512i at = _mm512_add_epi64(
          _mm512_mullo_epi64(_mm512_add_epi64(_mm512_set1_epi64(y0), lanes), _mm512_set1_epi64(pitch)),
          _mm512_slli_epi64(lo, 2));
      if (longRows) {
        alignas(64) i64 los[8], ns[8], qs[4][8], rs[4][8];
        _mm512_store_si512(los, lo);
        _mm512_store_si512(ns, n);
        for (u32 i = 0; i < nv; ++i) {
          _mm512_store_si512(qs[i], q[i]);
          _mm512_store_si512(rs[i], r[i]);
        }
        CoordStep colour[4];
        for (int j = 0; j < 8; ++j) {
          if (!((longRows >> j) & 1)) continue;
          for (u32 i = 0; i < nv; ++i) colour[varying_[i]] = {qs[i][j], rs[i][j], t.dqX[i], t.drX[i], t.area};
          ColourRun(target + (y0 + j) * pitch + los[j] * 4, static_cast<u32>(ns[j]), colour);
        }
      }
      const i64 most = shortRows ? _mm512_mask_reduce_max_epi64(shortRows, n) : 0;
      for (i64 j = 0; j < most; ++j) {
        __mmask8 m = _mm512_mask_cmpgt_epi64_mask(shortRows, n, _mm512_set1_epi64(j));
        __m256i s = _mm256_set1_epi32(static_cast<int>(colour_));
        for (u32 i = 0; i < nv; ++i) {
          const __m512i b = _mm512_min_epi64(_mm512_max_epi64(_mm512_srai_epi64(_mm512_add_epi64(q[i], half), 16), zero), top);
          const int sh = 8 * varying_[i];
          s = _mm256_or_si256(_mm256_andnot_si256(_mm256_set1_epi32(0xFF << sh), s),
                              _mm256_sll_epi32(_mm512_cvtepi64_epi32(b), _mm_cvtsi32_si128(sh)));
          // One pixel on.
          const __m512i sum = _mm512_add_epi64(r[i], _mm512_set1_epi64(t.drX[i]));
          const __mmask8 carry = _mm512_cmpge_epi64_mask(sum, area);
          r[i] = _mm512_mask_sub_epi64(sum, carry, sum, area);
          q[i] = _mm512_mask_add_epi64(_mm512_add_epi64(q[i], _mm512_set1_epi64(t.dqX[i])), carry,
                                       _mm512_add_epi64(q[i], _mm512_set1_epi64(t.dqX[i])), one);
        }
        s = _mm256_or_si256(s, fill);
        if (k.alphaTest) m = _mm256_mask_cmpge_epu32_mask(m, _mm256_srli_epi32(s, 24), ref);
        if (m) {
          const __m256i d =
              _mm256_or_si256(_mm512_mask_i64gather_epi32(_mm256_setzero_si256(), m, at, target, 1), opaqueD);
          // rd(S a + D (255 - a)) per channel, as NormalBlendWord.
          const __m512i sw = _mm512_cvtepu8_epi16(s), dw = _mm512_cvtepu8_epi16(d);
          const __m512i a = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(sw, 0xFF), 0xFF);
          const __m512i v = _mm512_add_epi16(
              _mm512_add_epi16(_mm512_mullo_epi16(sw, a), _mm512_mullo_epi16(dw, _mm512_sub_epi16(w255, a))), w128);
          const __m512i o = _mm512_srli_epi16(_mm512_add_epi16(v, _mm512_srli_epi16(v, 8)), 8);
          const __m256i out = _mm256_and_si256(_mm512_cvtepi16_epi8(o), keep);
          _mm512_mask_i64scatter_epi32(target, m, at, out, 1);
        }
        at = _mm512_add_epi64(at, _mm512_set1_epi64(4));
      }
    }
    // Eight rows on.
    for (int e = 0; e < 3; ++e) {
      const __m512i sum = _mm512_add_epi64(Er[e], _mm512_set1_epi64(dr8[e]));
      const __m512i d = _mm512_set1_epi64(t.edge[e].d);
      const __mmask8 carry = _mm512_cmpge_epi64_mask(sum, d);
      Er[e] = _mm512_mask_sub_epi64(sum, carry, sum, d);
      const __m512i next = _mm512_add_epi64(Eq[e], _mm512_set1_epi64(dq8[e]));
      Eq[e] = _mm512_mask_add_epi64(next, carry, next, one);
      Ee[e] = _mm512_add_epi64(Ee[e], _mm512_set1_epi64(down8[e]));
    }
    for (u32 i = 0; i < nv; ++i) {
      const __m512i sum = _mm512_add_epi64(Cr[i], _mm512_set1_epi64(cdr8[i]));
      const __mmask8 carry = _mm512_cmpge_epi64_mask(sum, area);
      Cr[i] = _mm512_mask_sub_epi64(sum, carry, sum, area);
      const __m512i next = _mm512_add_epi64(Cq[i], _mm512_set1_epi64(cdq8[i]));
      Cq[i] = _mm512_mask_add_epi64(next, carry, next, one);
    }
  }
  *written = count;
  return true;
}
#else
bool TriangleRuns::ColourLanesAvx512(u8*, i64, const ColourLanes&, u64*) const { return false; }
#endif

void TriangleRuns::Perspective(u8* dst, u32 n, i64 x, i64 y, const i64 e[3], const i64 step[3]) const {
  if (flat_.along == FlatDepth::Along::Rows && direct_ && constColour_ && n >= 8 &&
      (ActiveSimdLevel() >= SimdLevel::Avx512 ? SharedRowRunAvx512(dst, n, x, y, e, step)
                                              : SharedRowRunAvx2(dst, n, x, y, e, step))) {
    gFlatDepthRuns.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  PerspectiveRun(dst, n, x, y, e, step);
}

void TriangleRuns::PerspectiveRun(u8* dst, u32 n, i64 x, i64 y, const i64 e[3], const i64 step[3]) const {
  RunBuffers& b = TriangleRunsBuffers();
  i64* tu = Room(b.tu, n);
  i64* tv = Room(b.tv, n);
  bool done = false, tapped = false;
  LinearTaps taps;
  const bool wide = ActiveSimdLevel() >= SimdLevel::Avx512;
  // The eight-pixel gather reads 16 bytes of each row from the upper-left
  // tap, and from the first texel where the taps leave the texture.
  const bool wideGather = wide && tex_->Bytes() >= static_cast<size_t>(tex_->Pitch()) + 16;
  if (ActiveSimdLevel() >= SimdLevel::Avx2) {
    // (A texture of one row or column has every tap outside; the taps of
    // pixels outside read the first two rows.)
    if (linear_ && level_ == 0 && texW_ >= 2 && texH_ >= 2 && texW_ <= 32768 &&
        texH_ * tex_->Pitch() < (i64{1} << 31)) {
      // The taps come with the coordinates, which are then wanted only
      // where the taps leave the texture.
      taps.width = static_cast<i32>(texW_);
      taps.height = static_cast<i32>(texH_);
      taps.pitch = tex_->Pitch();
      taps.offset = Room(b.offsets, n);
      taps.weights = Room(b.weights, n);
      const bool flat = flat_.along != FlatDepth::Along::None &&
                        (wide ? PerspectiveTapsFlatAvx512(persp_, flat_, x, y, e, step, n, taps)
                              : PerspectiveTapsFlatAvx2(persp_, flat_, x, y, e, step, n, taps));
      if (flat) gFlatDepthRuns.fetch_add(1, std::memory_order_relaxed);
      done = tapped = flat || (wide ? PerspectiveCoordsAvx512(persp_, e, step, n, nullptr, nullptr, &taps)
                                    : PerspectiveCoordsAvx2(persp_, e, step, n, nullptr, nullptr, &taps));
    } else {
      done = wide ? PerspectiveCoordsAvx512(persp_, e, step, n, tu, tv) : PerspectiveCoordsAvx2(persp_, e, step, n, tu, tv);
    }
  }
  if (!done) PerspectiveCoordsScalar(persp_, e, step, n, tu, tv);
  u32* colours = nullptr;
  if (!constColour_) {
    // The rasteriser's expression per pixel.
    colours = Room(b.colours, n);
    i64 ee[3] = {e[0], e[1], e[2]};
    for (u32 k = 0; k < n; ++k) {
      double w[3], sum = 0;
      for (int i = 0; i < 3; ++i) {
        w[i] = static_cast<double>(ee[i]) * persp_.rhw[i];
        sum += w[i];
      }
      u32 x = 0;
      for (int c = 0; c < 4; ++c) {
        u32 byte = (colour_ >> (8 * c)) & 0xFF;
        if (varies_[c]) {
          double val = 0;
          for (int i = 0; i < 3; ++i) val += colourD_[i][c] * w[i];
          byte = static_cast<u32>(std::clamp<double>(std::floor(val / sum + 0.5), 0, 255));
        }
        x |= byte << (8 * c);
      }
      colours[k] = x;
      for (int i = 0; i < 3; ++i) ee[i] += step[i];
    }
  }
  if (tapped && direct_) {
    if (wideGather)
      GatherTapsAvx512(taps, e, step, n, true, dst);
    else
      GatherTapsAvx2(taps, e, step, n, true, dst);
    return;
  }
  u32* texels = Room(b.texels, n);
  if (tapped && wideGather)
    GatherTapsAvx512(taps, e, step, n, false, reinterpret_cast<u8*>(texels));
  else if (tapped)
    GatherTapsAvx2(taps, e, step, n, false, reinterpret_cast<u8*>(texels));
  else
    Gather(tu, tv, n, texels);
  Finish(reinterpret_cast<const u8*>(texels), dst, n, colours, false);
}

void PerspectiveCoordsScalar(const PerspectiveInputs& in, const i64 e[3], const i64 step[3], u32 n, i64* tu, i64* tv) {
  i64 ee[3] = {e[0], e[1], e[2]};
  for (u32 k = 0; k < n; ++k) {
    double w[3], sum = 0;
    for (int i = 0; i < 3; ++i) {
      w[i] = static_cast<double>(ee[i]) * in.rhw[i];
      sum += w[i];
    }
    double uu = 0, vv = 0;
    for (int i = 0; i < 3; ++i) {
      uu += in.u[i] * w[i];
      vv += in.v[i] * w[i];
    }
    tu[k] = static_cast<i64>(std::floor(uu / sum * in.scaleU * 65536.0));
    tv[k] = static_cast<i64>(std::floor(vv / sum * in.scaleV * 65536.0));
    for (int i = 0; i < 3; ++i) ee[i] += step[i];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels per step with the scalar expression's operations in its
// order (no fused multiply-add: this function is not compiled for it). The
// edge functions are carried as doubles, exact while they stay below 2^52;
// the floored coordinates become integers by the 1.5 * 2^52 bias, exact
// below 2^51.
__attribute__((target("avx2"))) bool PerspectiveCoordsAvx2(const PerspectiveInputs& in, const i64 e[3],
                                                            const i64 step[3], u32 n, i64* tu, i64* tv,
                                                            const LinearTaps* taps) {
  // The lanes run up to three pixels past the end.
  if (!EdgesStayExact(e, step, i64{n} + 3)) return false;
  __m256d ed[3], stride[3], rhw[3], u[3], v[3];
  const __m256d lanes = _mm256_setr_pd(0, 1, 2, 3);
  for (int i = 0; i < 3; ++i) {
    const double s = static_cast<double>(step[i]);
    ed[i] = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(e[i])), _mm256_mul_pd(lanes, _mm256_set1_pd(s)));
    stride[i] = _mm256_set1_pd(4 * s);
    rhw[i] = _mm256_set1_pd(in.rhw[i]);
    u[i] = _mm256_set1_pd(in.u[i]);
    v[i] = _mm256_set1_pd(in.v[i]);
  }
  const __m256d zero = _mm256_setzero_pd();
  const __m256d su = _mm256_set1_pd(in.scaleU), sv = _mm256_set1_pd(in.scaleV), fixed = _mm256_set1_pd(65536.0);
  const __m256d bias = _mm256_set1_pd(6755399441055744.0);  // 1.5 * 2^52
  const __m256i biasBits = _mm256_castpd_si256(bias);
  auto floor = [&](__m256d x) __attribute__((target("avx2"), always_inline)) {
    return _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  };
  // The biased double's bits hold the integer in their low 52 bits, its
  // low 32 bits as they stand (the bias has none there).
  auto biased = [&](__m256d f) __attribute__((target("avx2"), always_inline)) {
    return _mm256_castpd_si256(_mm256_add_pd(f, bias));
  };
  // The sampler's split of a coordinate c (an integer): f = (c - 32768) >> 8,
  // index f >> 8, weight f & 255. The weight depends on c's low 16 bits
  // only; the index is wanted where it lies inside the texture, which is
  // decided on c itself, and there fits 32 bits.
  const __m256d half = _mm256_set1_pd(32768.0);
  const __m256d endU = _mm256_set1_pd(taps ? (taps->width - 1) * 65536.0 + 32768.0 : 0);
  const __m256d endV = _mm256_set1_pd(taps ? (taps->height - 1) * 65536.0 + 32768.0 : 0);
  const __m256i half32 = _mm256_set1_epi32(32768), byte = _mm256_set1_epi32(255);
  const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m128i pitch = _mm_set1_epi32(taps ? taps->pitch : 0), outsideBit = _mm_set1_epi32(INT32_MIN);
  for (u32 k = 0; k < n; k += 4) {
    const __m256d w0 = _mm256_mul_pd(ed[0], rhw[0]), w1 = _mm256_mul_pd(ed[1], rhw[1]), w2 = _mm256_mul_pd(ed[2], rhw[2]);
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(zero, w0), w1), w2);
    const __m256d uu = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(u[0], w0)), _mm256_mul_pd(u[1], w1)), _mm256_mul_pd(u[2], w2));
    const __m256d vv = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(v[0], w0)), _mm256_mul_pd(v[1], w1)), _mm256_mul_pd(v[2], w2));
    const __m256d fu = floor(_mm256_mul_pd(_mm256_mul_pd(_mm256_div_pd(uu, sum), su), fixed));
    const __m256d fv = floor(_mm256_mul_pd(_mm256_mul_pd(_mm256_div_pd(vv, sum), sv), fixed));
    const __m256i bu = biased(fu), bv = biased(fv);
    __m128i offset = _mm_setzero_si128(), weights = outsideBit;
    if (taps) {
      // Low halves: u of the four pixels, then v.
      const __m256i lows = _mm256_permute4x64_epi64(
          _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(bu), _mm256_castsi256_ps(bv), _MM_SHUFFLE(2, 0, 2, 0))),
          _MM_SHUFFLE(3, 1, 2, 0));
      const __m256i f = _mm256_sub_epi32(lows, half32);
      const __m256i ab = _mm256_and_si256(_mm256_srli_epi32(f, 8), byte);
      const __m256i ixy = _mm256_srai_epi32(f, 16);
      weights = _mm_or_si128(_mm256_castsi256_si128(ab), _mm_slli_epi32(_mm256_extracti128_si256(ab, 1), 16));
      const __m128i at = _mm_add_epi32(_mm_mullo_epi32(_mm256_extracti128_si256(ixy, 1), pitch),
                                       _mm_slli_epi32(_mm256_castsi256_si128(ixy), 2));
      const __m256d in = _mm256_and_pd(
          _mm256_and_pd(_mm256_cmp_pd(fu, half, _CMP_GE_OQ), _mm256_cmp_pd(fu, endU, _CMP_LT_OQ)),
          _mm256_and_pd(_mm256_cmp_pd(fv, half, _CMP_GE_OQ), _mm256_cmp_pd(fv, endV, _CMP_LT_OQ)));
      const __m128i inside = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(in), evens));
      offset = _mm_and_si128(inside, at);
      weights = _mm_or_si128(weights, _mm_andnot_si128(inside, outsideBit));
    }
    const __m256i iu = _mm256_sub_epi64(bu, biasBits), iv = _mm256_sub_epi64(bv, biasBits);
    if (k + 4 <= n) {
      if (tu) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tu + k), iu);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tv + k), iv);
      }
      if (taps) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(taps->offset + k), offset);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(taps->weights + k), weights);
      }
    } else {
      alignas(32) i64 bu4[4], bv4[4];
      alignas(16) i32 bo[4];
      alignas(16) u32 bw[4];
      _mm256_store_si256(reinterpret_cast<__m256i*>(bu4), iu);
      _mm256_store_si256(reinterpret_cast<__m256i*>(bv4), iv);
      _mm_store_si128(reinterpret_cast<__m128i*>(bo), offset);
      _mm_store_si128(reinterpret_cast<__m128i*>(bw), weights);
      for (u32 j = 0; k + j < n; ++j) {
        if (tu) {
          tu[k + j] = bu4[j];
          tv[k + j] = bv4[j];
        }
        if (taps) {
          taps->offset[k + j] = bo[j];
          taps->weights[k + j] = bw[j];
        }
      }
    }
    for (int i = 0; i < 3; ++i) ed[i] = _mm256_add_pd(ed[i], stride[i]);
  }
  return true;
}

// Products and sums of doubles that the compiler may not contract into fused
// multiply-adds, which round once where the rasteriser's expression rounds
// twice: the AVX-512 instruction sets include FMA, and plain vector
// arithmetic would be contracted.
__attribute__((target(LW_AVX512), always_inline)) inline __m512d Mul(__m512d a, __m512d b) {
  return _mm512_mul_round_pd(a, b, _MM_FROUND_CUR_DIRECTION);
}
__attribute__((target(LW_AVX512), always_inline)) inline __m512d Add(__m512d a, __m512d b) {
  return _mm512_add_round_pd(a, b, _MM_FROUND_CUR_DIRECTION);
}

// The largest texel coordinate (16.16 of level 0) the perspective run can
// reach; false where the vector variants may not take the shortcuts of
// PerspectiveLoopAvx512 (coordinates not finite, from 2^50, or a texture
// size below 1). The run's coordinates are weighted means of the vertices'
// (the edge functions of its pixels are at or above 0).
static bool CoordinateBound(const PerspectiveInputs& in, double* bound) {
  double most = 0;
  for (int i = 0; i < 3; ++i)
    for (double c : {in.u[i], in.v[i]}) {
      if (!(std::fabs(c) < 0x1p500)) return false;
      most = std::max(most, std::fabs(c));
    }
  *bound = most * std::max(in.scaleU, in.scaleV) * 65536.0;
  return in.scaleU >= 1 && in.scaleV >= 1 && *bound < kTriangleRunsCoordLimit;
}

// Which vertices have the texel coordinate 1 (bit i for vertex i) where
// every one is 0 or 1, as on a card of the whole texture; else -1.
static int UnitVertices(const double c[3]) {
  int ones = 0;
  for (int i = 0; i < 3; ++i) {
    if (c[i] == 1) ones |= 1 << i;
    else if (c[i] != 0) return -1;
  }
  return ones;
}

// The weighted sum of unit coordinates: the weights of the vertices at 1
// added in the expression's order.
__attribute__((target(LW_AVX512), always_inline)) inline __m512d UnitSum(int ones, __m512d w0, __m512d w1, __m512d w2,
                                                                        __m512d sum) {
  switch (ones) {
    case 0: return _mm512_setzero_pd();
    case 1: return w0;
    case 2: return w1;
    case 3: return Add(w0, w1);
    case 4: return w2;
    case 5: return Add(w0, w2);
    case 6: return Add(w1, w2);
    default: return sum;
  }
}

// PerspectiveCoordsAvx2 eight pixels at a time, the last lanes of a run
// masked, with the same operations in the same order, none fused, but for
// some that give the same bits:
//  - the expression's sums start from 0, and 0 + t is t (but for the sign
//    of a zero, which no floored coordinate keeps);
//  - (q * scale) * 65536 is q * (scale * 65536): scaling by a power of two
//    commutes with rounding where the product is not subnormal, and where
//    it is (scale at least 1: q is 0 or subnormal too), either way the
//    floored value is 0 or -1 by the sign of q;
//  - where every texel coordinate is 0 or 1, the products are the weights
//    or 0.
// The floor comes with the conversion: x + (1.5 * 2^52 - 32768) rounded
// down is 1.5 * 2^52 + floor(x) - 32768 (x below 2^50), whose bits hold
// floor(x) - 32768, the sampler's first step, in their low 32 bits, and
// floor(x) as the bits less the bias's. With the taps (coordinates below
// 2^30, pitch below 32768) that step fits 32 bits, and the sampler's split
// of it, index and weight, is its bytes rearranged. (Named registers rather
// than arrays: arrays of vectors stay in memory, and the edge functions'
// steps then wait on their stores.)
template <bool kUnit>
__attribute__((target(LW_AVX512), always_inline)) inline void PerspectiveLoopAvx512(const PerspectiveInputs& in,
                                                                                 const i64 e[3], const i64 step[3],
                                                                                 u32 n, i64* tu, i64* tv,
                                                                                 const LinearTaps* taps) {
  const __m512d lanes = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
  const __m512d d0 = _mm512_set1_pd(static_cast<double>(step[0])), d1 = _mm512_set1_pd(static_cast<double>(step[1])),
                d2 = _mm512_set1_pd(static_cast<double>(step[2]));
  __m512d e0 = Add(_mm512_set1_pd(static_cast<double>(e[0])), Mul(lanes, d0));
  __m512d e1 = Add(_mm512_set1_pd(static_cast<double>(e[1])), Mul(lanes, d1));
  __m512d e2 = Add(_mm512_set1_pd(static_cast<double>(e[2])), Mul(lanes, d2));
  const __m512d eight = _mm512_set1_pd(8.0);
  const __m512d s0 = Mul(d0, eight), s1 = Mul(d1, eight), s2 = Mul(d2, eight);
  const __m512d r0 = _mm512_set1_pd(in.rhw[0]), r1 = _mm512_set1_pd(in.rhw[1]), r2 = _mm512_set1_pd(in.rhw[2]);
  const __m512d u0 = _mm512_set1_pd(in.u[0]), u1 = _mm512_set1_pd(in.u[1]), u2 = _mm512_set1_pd(in.u[2]);
  const __m512d v0 = _mm512_set1_pd(in.v[0]), v1 = _mm512_set1_pd(in.v[1]), v2 = _mm512_set1_pd(in.v[2]);
  const int uOnes = UnitVertices(in.u), vOnes = UnitVertices(in.v);
  const __m512d su = _mm512_set1_pd(in.scaleU * 65536.0), sv = _mm512_set1_pd(in.scaleV * 65536.0);
  const __m512d bias = _mm512_set1_pd(6755399441055744.0 - 32768.0);  // 1.5 * 2^52 - 32768
  const __m512i biasBits = _mm512_set1_epi64(0x4338000000000000 - 32768);
  constexpr int kDown = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  // The taps: the low halves of the biased u (f_x) of the eight pixels, then
  // of v (f_y), as 16 dwords; inside where 0 <= f < (size - 1) 65536.
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i lastIn = _mm512_inserti64x4(_mm512_set1_epi32(taps ? (taps->width - 1) * 65536 - 1 : 0),
                                            _mm256_set1_epi32(taps ? (taps->height - 1) * 65536 - 1 : 0), 1);
  // From f's bytes: the weights a | b << 16 (byte 1 of f_x, byte 1 of f_y)
  // in the lower half, the indices ix | iy << 16 (the upper words) in the
  // upper half.
  alignas(64) static constexpr u8 kSplit[64] = {
      1,  0, 33, 0, 5,  0, 37, 0, 9,  0, 41, 0, 13, 0, 45, 0, 17, 0, 49, 0, 21, 0, 53, 0, 25, 0, 57, 0, 29, 0, 61, 0,
      2,  3, 34, 35, 6,  7, 38, 39, 10, 11, 42, 43, 14, 15, 46, 47, 18, 19, 50, 51, 22, 23, 54, 55, 26, 27, 58, 59,
      30, 31, 62, 63};
  const __m512i split = _mm512_load_si512(kSplit);
  constexpr __mmask64 kSplitKeep = 0xFFFFFFFF55555555ull;
  const __m256i rowCol = _mm256_set1_epi32(taps ? 4 | taps->pitch << 16 : 0);
  const __m256i outsideBit = _mm256_set1_epi32(INT32_MIN);
  i32* const offsets = taps ? taps->offset : nullptr;
  u32* const weights = taps ? taps->weights : nullptr;
  for (u32 k = 0; k < n; k += 8) {
    const __mmask8 live = n - k >= 8 ? 0xFF : static_cast<__mmask8>((1u << (n - k)) - 1);
    const __m512d w0 = Mul(e0, r0), w1 = Mul(e1, r1), w2 = Mul(e2, r2);
    const __m512d sum = Add(Add(w0, w1), w2);
    __m512d uu, vv;
    if constexpr (kUnit) {
      uu = UnitSum(uOnes, w0, w1, w2, sum);
      vv = UnitSum(vOnes, w0, w1, w2, sum);
    } else {
      uu = Add(Add(Mul(u0, w0), Mul(u1, w1)), Mul(u2, w2));
      vv = Add(Add(Mul(v0, w0), Mul(v1, w1)), Mul(v2, w2));
    }
    const __m512d bu = _mm512_add_round_pd(Mul(_mm512_div_pd(uu, sum), su), bias, kDown);
    const __m512d bv = _mm512_add_round_pd(Mul(_mm512_div_pd(vv, sum), sv), bias, kDown);
    if (tu) {
      _mm512_mask_storeu_epi64(tu + k, live, _mm512_sub_epi64(_mm512_castpd_si512(bu), biasBits));
      _mm512_mask_storeu_epi64(tv + k, live, _mm512_sub_epi64(_mm512_castpd_si512(bv), biasBits));
    }
    if (taps) {
      const __m512i f = _mm512_permutex2var_epi32(_mm512_castpd_si512(bu), evens, _mm512_castpd_si512(bv));
      // The top bit set where f < 0 or lastIn - f < 0, for u or v.
      const __m512i beyond = _mm512_or_si512(f, _mm512_sub_epi32(lastIn, f));
      const __m256i outside = _mm256_or_si256(_mm512_castsi512_si256(beyond), _mm512_extracti64x4_epi64(beyond, 1));
      const __m512i parts = _mm512_maskz_permutexvar_epi8(kSplitKeep, split, f);
      const __m256i at = _mm256_madd_epi16(_mm512_extracti64x4_epi64(parts, 1), rowCol);
      const __m256i offset = _mm256_andnot_si256(_mm256_srai_epi32(outside, 31), at);
      // a | b << 16, and the top bit where outside.
      const __m256i weight = _mm256_ternarylogic_epi32(_mm512_castsi512_si256(parts), outside, outsideBit, 0xF8);
      if (live == 0xFF) {  // a store under a mask is the slower
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + k), offset);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(weights + k), weight);
      } else {
        _mm256_mask_storeu_epi32(offsets + k, live, offset);
        _mm256_mask_storeu_epi32(weights + k, live, weight);
      }
    }
    e0 = Add(e0, s0);
    e1 = Add(e1, s1);
    e2 = Add(e2, s2);
  }
}

// A run along a row of a card whose depth is flat along rows (the lone
// vertex's edge lies along the row, so D is the run's own): each texel
// coordinate as start + t slope in 1/256 texels, t the pixel's index in the
// run, and the margin around that estimate inside which the rasteriser's
// value lies. False where the run is not such a row or D is not positive.
// (Plain code, shared by the AVX2 and AVX-512 variants.)
static bool FlatRowEstimate(const PerspectiveInputs& in, const FlatDepth& flat, const i64 e[3], const i64 step[3],
                            u32 n, double start[2], double slope[2], double margin[2]) {
  const int k = flat.lone;
  if (step[k] != 0) return false;
  const i64 area = e[0] + e[1] + e[2];
  if (e[k] < 0 || e[k] > area) return false;
  const double d = flat.pair * static_cast<double>(area - e[k]) + flat.single * static_cast<double>(e[k]);
  if (!(d > 0)) return false;
  const double last = static_cast<double>(n - 1);
  for (int c = 0; c < 2; ++c) {
    const double* coord = c ? in.v : in.u;
    const double s = (c ? in.scaleV : in.scaleU) * 256.0;
    double at = 0, along = 0, sizes = 0, largest = 0;
    for (int i = 0; i < 3; ++i) {
      const double cr = coord[i] * in.rhw[i];
      const double a = cr * static_cast<double>(e[i]), b = cr * static_cast<double>(step[i]);
      at += a;
      along += b;
      sizes += std::fabs(a) + last * std::fabs(b);
      largest = std::max(largest, std::fabs(coord[i]));
    }
    start[c] = at / d * s;
    slope[c] = along / d * s;
    margin[c] = TriangleRunsFlatMargin(s, sizes, d, largest);
  }
  return true;
}

// A run of a flat-depth triangle as its taps' estimate reads it: each
// coordinate start + t slope in 1/256 texels with its margin, along the row
// (Along::Rows: t the pixel's index in the run) or down each column
// (Along::Columns: per column from the table, t the row's from the table's
// top). (Plain code, shared by the AVX2 and AVX-512 variants.)
struct FlatRun {
  double start[2] = {}, slope[2] = {}, margin[2] = {};
  const double* column = nullptr;  // the run's first column in the table
  const i32* uTaps = nullptr;      // and its u taps (null: none)
  u32 count = 0;                   // the table's columns
  double t0 = 0;
};
static bool FlatRunOf(const PerspectiveInputs& in, const FlatDepth& flat, i64 x, i64 y, const i64 e[3],
                      const i64 step[3], u32 n, const LinearTaps& taps, double widen, FlatRun* out) {
  if (flat.along == FlatDepth::Along::None || n == 0 || !taps.offset || !taps.weights) return false;
  // The taps' split asks for coordinates below 2^30 and a pitch below 32768.
  double bound;
  if (!CoordinateBound(in, &bound) || !(bound < 0x1p30 && taps.pitch < 32768)) return false;
  FlatRun& r = *out;
  r = FlatRun{};
  if (flat.along == FlatDepth::Along::Rows) {
    if (!FlatRowEstimate(in, flat, e, step, n, r.start, r.slope, r.margin)) return false;
  } else {
    // The run's columns in the table the thread holds for this triangle.
    if (TriangleRunsFlatTables().owner != flat.owner || x < flat.first ||
        x + static_cast<i64>(n) > flat.first + static_cast<i64>(flat.count) || y < flat.top ||
        y > flat.top + flat.rows)
      return false;
    r.column = flat.table + (x - flat.first);
    r.uTaps = flat.uTaps ? flat.uTaps + (x - flat.first) : nullptr;
    r.count = flat.count;
    r.t0 = static_cast<double>(y - flat.top);
    r.margin[0] = flat.margin[0];
    r.margin[1] = flat.margin[1];
  }
  r.margin[0] += widen;
  r.margin[1] += widen;
  return r.margin[0] < 0.5 && r.margin[1] < 0.5;
}

// The taps of the pixels of a group whose estimate left them in doubt (bit
// j of `doubt` for pixel k + j), by the rasteriser's expression: su and sv
// hold each pixel's sampler first step, f = floor(c) - 32768.
static void DoubtfulTaps(const PerspectiveInputs& in, const i64 e[3], const i64 step[3], u32 k, u32 doubt, i32* su,
                         i32* sv) {
  for (u32 j = 0; doubt >> j; ++j) {
    if (!((doubt >> j) & 1)) continue;
    const i64 at = static_cast<i64>(k + j);
    const i64 ek[3] = {e[0] + step[0] * at, e[1] + step[1] * at, e[2] + step[2] * at};
    i64 cu, cv;
    PerspectiveCoordsScalar(in, ek, step, 1, &cu, &cv);
    su[j] = static_cast<i32>(static_cast<u32>(static_cast<u64>(cu - 32768)));
    sv[j] = static_cast<i32>(static_cast<u32>(static_cast<u64>(cv - 32768)));
  }
}

__attribute__((target(LW_AVX512))) bool PerspectiveTapsFlatAvx512(const PerspectiveInputs& in,
                                                                  const FlatDepth& flat, i64 x, i64 y,
                                                                  const i64 e[3], const i64 step[3], u32 n,
                                                                  const LinearTaps& taps, double widen) {
  FlatRun run;
  if (!FlatRunOf(in, flat, x, y, e, step, n, taps, widen, &run)) return false;
  const double* const column = run.column;
  const i32* const uTaps = run.uTaps;
  const u32 count = run.count;
  const double* const start = run.start;
  const double* const slope = run.slope;
  const double* const margin = run.margin;
  const double t0 = run.t0;

  constexpr int kDown = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC, kUp = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;
  // x + 1.5 * 2^52 rounded down holds floor(x) in the low bits of its
  // mantissa (x below 2^51 in size).
  const __m512d big = _mm512_set1_pd(6755399441055744.0);
  const __m512d mu = _mm512_set1_pd(margin[0]), mv = _mm512_set1_pd(margin[1]);
  const __m512d lanes = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
  const __m512d t = _mm512_set1_pd(t0);
  const __m256i half = _mm256_set1_epi32(32768);
  const __m256i lastX = _mm256_set1_epi32((taps.width - 1) * 65536 - 1);
  const __m256i lastY = _mm256_set1_epi32((taps.height - 1) * 65536 - 1);
  const __m256i byteA = _mm256_set1_epi32(0xFF), byteB = _mm256_set1_epi32(0xFF0000);
  const __m256i topBit = _mm256_set1_epi32(INT32_MIN);
  const __m256i rowCol = _mm256_set1_epi32(4 | taps.pitch << 16);
  // The floors of estimate - margin and estimate + margin (each rounded
  // away from the estimate): where they agree, so does the rasteriser's.
  // The sampler's first step, f = floor(c) - 32768 of the coordinate c in
  // 1/65536 texels: 256 floor(c / 256) - 32768 has f's upper three bytes,
  // all the taps read.
  auto floors = [&](__m512d est, __m512d m, __mmask8 live, __m256i* f) __attribute__((target(LW_AVX512), always_inline)) {
    const __m512d lo = _mm512_add_round_pd(_mm512_sub_round_pd(est, m, kDown), big, kDown);
    const __m512d hi = _mm512_add_round_pd(_mm512_add_round_pd(est, m, kUp), big, kDown);
    *f = _mm256_sub_epi32(_mm256_slli_epi32(_mm512_cvtepi64_epi32(_mm512_castpd_si512(lo)), 8), half);
    return _mm512_mask_cmp_pd_mask(live, lo, hi, _CMP_EQ_OQ);
  };
  // Along a row whose v is the same at every pixel (its vertices along the
  // row share it, as on a card) v's taps are worked out once.
  const bool constV = !column && slope[1] == 0;
  __m256i fvRow = _mm256_setzero_si256();
  const bool sureVRow = constV && floors(_mm512_set1_pd(start[1]), mv, 0xFF, &fvRow) == 0xFF;
  for (u32 k = 0; k < n; k += 8) {
    const __mmask8 live = n - k >= 8 ? 0xFF : static_cast<__mmask8>((1u << (n - k)) - 1);
    __m256i fu, fv;
    __mmask8 sure;
    if (column) {
      const double* p = column + k;
      const __m512d ev =
          _mm512_fmadd_pd(t, _mm512_maskz_loadu_pd(live, p + 3 * count), _mm512_maskz_loadu_pd(live, p + 2 * count));
      sure = floors(ev, mv, live, &fv);
      if (uTaps) {
        fu = _mm256_maskz_loadu_epi32(live, uTaps + k);
        sure &= _mm256_mask_testn_epi32_mask(live, fu, byteA);
      } else {
        sure &= floors(_mm512_fmadd_pd(t, _mm512_maskz_loadu_pd(live, p + count), _mm512_maskz_loadu_pd(live, p)), mu,
                       live, &fu);
      }
    } else {
      const __m512d j = _mm512_add_pd(lanes, _mm512_set1_pd(static_cast<double>(k)));
      sure = floors(_mm512_fmadd_pd(j, _mm512_set1_pd(slope[0]), _mm512_set1_pd(start[0])), mu, live, &fu);
      if (constV) {
        fv = fvRow;
        if (!sureVRow) sure = 0;
      } else {
        sure &= floors(_mm512_fmadd_pd(j, _mm512_set1_pd(slope[1]), _mm512_set1_pd(start[1])), mv, live, &fv);
      }
    }
    if (sure != live) {
      // The rasteriser's expression for the others.
      alignas(32) i32 su[8], sv[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(su), fu);
      _mm256_store_si256(reinterpret_cast<__m256i*>(sv), fv);
      DoubtfulTaps(in, e, step, k, static_cast<u32>(live & ~sure), su, sv);
      fu = _mm256_load_si256(reinterpret_cast<const __m256i*>(su));
      fv = _mm256_load_si256(reinterpret_cast<const __m256i*>(sv));
    }
    // Outside where f < 0 or last - f < 0, for u or v; the weights a | b << 16
    // (byte 1 of each f) with the top bit set there, the offset of the
    // upper-left tap (upper words) elsewhere.
    const __m256i beyond = _mm256_or_si256(_mm256_or_si256(fu, _mm256_sub_epi32(lastX, fu)),
                                           _mm256_or_si256(fv, _mm256_sub_epi32(lastY, fv)));
    const __m256i outside = _mm256_srai_epi32(beyond, 31);
    const __m256i weight = _mm256_ternarylogic_epi32(
        _mm256_and_si256(_mm256_srli_epi32(fu, 8), byteA), _mm256_and_si256(_mm256_slli_epi32(fv, 8), byteB),
        _mm256_and_si256(outside, topBit), 0xFE);
    const __m256i ixy = _mm256_blend_epi16(_mm256_srli_epi32(fu, 16), fv, 0xAA);
    const __m256i offset = _mm256_andnot_si256(outside, _mm256_madd_epi16(ixy, rowCol));
    if (live == 0xFF) {  // a store under a mask is the slower
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.offset + k), offset);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.weights + k), weight);
    } else {
      _mm256_mask_storeu_epi32(taps.offset + k, live, offset);
      _mm256_mask_storeu_epi32(taps.weights + k, live, weight);
    }
  }
  return true;
}

// PerspectiveTapsFlatAvx512 four pixels to a register, with the products
// and sums rounded to nearest and none fused, where that variant rounds
// the margin's bounds outward and fuses the estimate's product and sum:
//  - the estimate's product, rounded once more, moves it by at most one
//    more unit of 2^-53 of the size of its terms, within the margin's
//    proof (its 2^-42 is still over 140 times the sum of both errors);
//  - each bound est -+ m is taken for est -+ (m + 2^-24): every value here
//    lies below 2^23, where a rounding moves it by at most 2^-30, so the
//    bound rounded to nearest lies beyond est -+ m and its floor is as far
//    out as the outward rounding's or further (a pixel in doubt more, never
//    a floor taken wrongly).
__attribute__((target("avx2"))) bool PerspectiveTapsFlatAvx2(const PerspectiveInputs& in, const FlatDepth& flat,
                                                              i64 x, i64 y, const i64 e[3], const i64 step[3], u32 n,
                                                              const LinearTaps& taps, double widen) {
  FlatRun run;
  if (!FlatRunOf(in, flat, x, y, e, step, n, taps, widen, &run)) return false;
  constexpr double kNearSlack = 0x1p-24;
  // 1.5 * 2^52 - 128: floor(x) plus it is exact and holds floor(x) - 128
  // in the low bits of its mantissa, whose 256 times is the sampler's
  // first step 256 floor(x) - 32768.
  __m256d big = _mm256_set1_pd(6755399441055744.0 - 128.0);
  const __m256d mu = _mm256_set1_pd(run.margin[0] + kNearSlack), mv = _mm256_set1_pd(run.margin[1] + kNearSlack);
  const __m256d lanes = _mm256_setr_pd(0, 1, 2, 3);
  const __m256d t = _mm256_set1_pd(run.t0);
  __m256i lastX = _mm256_set1_epi32((taps.width - 1) * 65536 - 1);
  __m256i lastY = _mm256_set1_epi32((taps.height - 1) * 65536 - 1);
  __m256i byteA = _mm256_set1_epi32(0xFF), byteB = _mm256_set1_epi32(0xFF0000);
  __m256i topBit = _mm256_set1_epi32(INT32_MIN);
  __m256i rowCol = _mm256_set1_epi32(4 | taps.pitch << 16);
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  // The floors of the bounds of two registers' estimates (pixels 0-3 and
  // 4-7 of a group): the sampler's first steps of the eight, as
  // PerspectiveTapsFlatAvx512 has them, and the bit mask of the pixels
  // whose bounds agree.
  // (The upper bound's floor is the lower one's where the bound lies below
  // the lower one's floor + 1, an exact sum.)
  __m256d one = _mm256_set1_pd(1.0);
  // Hidden from the compiler, which otherwise builds them anew at every
  // step.
  asm("" : "+x"(big), "+x"(one), "+x"(lastX), "+x"(lastY), "+x"(byteA), "+x"(byteB), "+x"(topBit), "+x"(rowCol));
  auto floors = [&](__m256d e0, __m256d e1, __m256d m, __m256i* f) __attribute__((target("avx2"), always_inline)) {
    const __m256d lo0 = _mm256_round_pd(_mm256_sub_pd(e0, m), kFloor), lo1 = _mm256_round_pd(_mm256_sub_pd(e1, m), kFloor);
    const __m256d in0 = _mm256_cmp_pd(_mm256_add_pd(e0, m), _mm256_add_pd(lo0, one), _CMP_LT_OQ);
    const __m256d in1 = _mm256_cmp_pd(_mm256_add_pd(e1, m), _mm256_add_pd(lo1, one), _CMP_LT_OQ);
    const __m256 pair = _mm256_shuffle_ps(_mm256_castpd_ps(_mm256_add_pd(lo0, big)), _mm256_castpd_ps(_mm256_add_pd(lo1, big)),
                                          _MM_SHUFFLE(2, 0, 2, 0));
    const __m256i low = _mm256_permute4x64_epi64(_mm256_castps_si256(pair), _MM_SHUFFLE(3, 1, 2, 0));
    *f = _mm256_slli_epi32(low, 8);
    return static_cast<u32>(_mm256_movemask_pd(in0) | _mm256_movemask_pd(in1) << 4);
  };
  // start + t slope, unfused.
  auto line = [&](__m256d at, __m256d along, __m256d by) __attribute__((target("avx2"), always_inline)) {
    return _mm256_add_pd(_mm256_mul_pd(by, along), at);
  };
  const bool constV = !run.column && run.slope[1] == 0;
  __m256i fvRow = _mm256_setzero_si256();
  const bool sureVRow = constV && floors(_mm256_set1_pd(run.start[1]), _mm256_set1_pd(run.start[1]), mv, &fvRow) == 0xFF;
  // The lanes of the last group's pixels, for loads that stop at the run's
  // end.
  const __m256i in32 = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n % 8)), laneIndex);
  const __m256i in0 = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(in32));
  const __m256i in1 = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(in32, 1));
  for (u32 k = 0; k < n; k += 8) {
    const u32 left = n - k;
    const u32 live = left >= 8 ? 0xFFu : (1u << left) - 1;
    __m256i fu, fv;
    u32 sure;
    if (run.column) {
      const double* p = run.column + k;
      const u32 count = run.count;
      // (A load under a mask is the slower.)
      auto at = [&](const double* q, __m256i m) __attribute__((target("avx2"), always_inline)) {
        return live == 0xFF ? _mm256_loadu_pd(q) : _mm256_maskload_pd(q, m);
      };
      sure = floors(line(at(p + 2 * count, in0), at(p + 3 * count, in0), t),
                    line(at(p + 2 * count + 4, in1), at(p + 3 * count + 4, in1), t), mv, &fv);
      if (run.uTaps) {
        fu = live == 0xFF ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.uTaps + k))
                          : _mm256_maskload_epi32(run.uTaps + k, in32);
        // A tap in doubt has its low byte set.
        sure &= static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_cmpeq_epi32(_mm256_and_si256(fu, byteA), _mm256_setzero_si256()))));
      } else {
        sure &= floors(line(at(p, in0), at(p + count, in0), t), line(at(p + 4, in1), at(p + count + 4, in1), t), mu, &fu);
      }
    } else {
      const __m256d j0 = _mm256_add_pd(lanes, _mm256_set1_pd(static_cast<double>(k)));
      const __m256d j1 = _mm256_add_pd(j0, _mm256_set1_pd(4.0));
      const __m256d s0 = _mm256_set1_pd(run.start[0]), d0 = _mm256_set1_pd(run.slope[0]);
      sure = floors(line(s0, d0, j0), line(s0, d0, j1), mu, &fu);
      if (constV) {
        fv = fvRow;
        if (!sureVRow) sure = 0;
      } else {
        const __m256d s1 = _mm256_set1_pd(run.start[1]), d1 = _mm256_set1_pd(run.slope[1]);
        sure &= floors(line(s1, d1, j0), line(s1, d1, j1), mv, &fv);
      }
    }
    sure &= live;
    if (sure != live) {
      // The rasteriser's expression for the others.
      alignas(32) i32 su[8], sv[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(su), fu);
      _mm256_store_si256(reinterpret_cast<__m256i*>(sv), fv);
      DoubtfulTaps(in, e, step, k, live & ~sure, su, sv);
      fu = _mm256_load_si256(reinterpret_cast<const __m256i*>(su));
      fv = _mm256_load_si256(reinterpret_cast<const __m256i*>(sv));
    }
    // As PerspectiveTapsFlatAvx512: outside where f < 0 or last - f < 0,
    // for u or v; the weights a | b << 16 with the top bit set there, the
    // offset of the upper-left tap elsewhere.
    const __m256i beyond = _mm256_or_si256(_mm256_or_si256(fu, _mm256_sub_epi32(lastX, fu)),
                                           _mm256_or_si256(fv, _mm256_sub_epi32(lastY, fv)));
    const __m256i outside = _mm256_srai_epi32(beyond, 31);
    const __m256i weight =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(fu, 8), byteA),
                                        _mm256_and_si256(_mm256_slli_epi32(fv, 8), byteB)),
                        _mm256_and_si256(outside, topBit));
    const __m256i ixy = _mm256_blend_epi16(_mm256_srli_epi32(fu, 16), fv, 0xAA);
    const __m256i offset = _mm256_andnot_si256(outside, _mm256_madd_epi16(ixy, rowCol));
    if (live == 0xFF) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.offset + k), offset);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.weights + k), weight);
    } else {
      _mm256_maskstore_epi32(taps.offset + k, in32, offset);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(taps.weights + k), in32, weight);
    }
  }
  return true;
}

// Per 128-bit lane p (pixel p, or p + 4) of SharedRowRunAvx512's pairs:
// the word holding the pixel's first texel's word index (the low word of
// its dword), and the pair's pattern over it: the channels of the first
// texel and the next one side by side, as GatherTapsAvx512's `order`.
constexpr LaneTable<u16> kPairWordLo = MakeLaneTable<u16>([](int i) { return 2 * (i / 8); });
constexpr LaneTable<u16> kPairWordHi = MakeLaneTable<u16>([](int i) { return 2 * (i / 8 + 4); });
constexpr LaneTable<u16> kPairPattern = MakeLaneTable<u16>([](int i) { return (i % 2) * 4 + (i % 8) / 2; });
// Per 128-bit lane p: the dword of pixel p (or p + 4) in all four dwords.
constexpr LaneTable<u16> kLaneDwordLo = MakeLaneTable<u16>([](int i) { return i % 2 == 0 ? i / 8 : 0; });
constexpr LaneTable<u16> kLaneDwordHi = MakeLaneTable<u16>([](int i) { return i % 2 == 0 ? i / 8 + 4 : 0; });

// The plan of a shared-row run (see TriangleRuns::SharedRowRunAvx512):
// the two texel rows every tap reads (iy and the one below, at weight b),
// u in 1/256 texels in fixed point with 32 bits below (u0 + k du at pixel
// k, within `grow` of the estimate's line wherever the rasteriser's value
// may lie), and the texels the run reads blended once: `count` + 1 of them
// from `first`. (Plain code, shared by the AVX2 and AVX-512 variants.)
struct SharedRow {
  i64 iy = 0;
  u32 b = 0;
  i64 u0 = 0, du = 0, grow = 0;
  i64 first = 0;
  u32 count = 0;
};
bool TriangleRuns::SharedRowOf(u32 n, const i64 e[3], const i64 step[3], SharedRow* out) const {
  if (!linear_ || level_ != 0 || texW_ < 2 || texH_ < 2 || texW_ > 32768 || texH_ * tex_->Pitch() >= (i64{1} << 31) ||
      n >= (1u << 16))
    return false;
  const PerspectiveInputs& in = persp_;
  double bound;
  if (!CoordinateBound(in, &bound) || !(bound < 0x1p30 && tex_->Pitch() < 32768)) return false;
  // The run's estimate and margins, as the flat-depth taps make them along
  // a row.
  double start[2], slope[2], margin[2];
  if (!FlatRowEstimate(in, flat_, e, step, n, start, slope, margin)) return false;
  if (!(margin[0] < 0.5 && margin[1] < 0.5) || slope[1] != 0) return false;
  // v the same all along: its taps, where its margin holds one floor. The
  // bounds rounded to nearest are taken 2^-24 further out (v, in 1/256
  // texels, lies below 2^22, where a rounding moves it by at most 2^-31):
  // the lower one's floor is then at or below that of v - margin, and an
  // upper bound below that floor + 1 puts v + margin below it too.
  constexpr double kNearSlack = 0x1p-24;
  const double m = margin[1] + kNearSlack, vLo = std::floor(start[1] - m);
  if (!(start[1] + m < vLo + 1.0)) return false;
  const i32 fv = static_cast<i32>(vLo) * 256 - 32768;
  if (fv < 0 || fv > static_cast<i32>((texH_ - 1) * 65536 - 1)) return false;
  SharedRow& r = *out;
  r.iy = fv >> 16;
  r.b = static_cast<u32>(fv >> 8) & 0xFF;
  // u in 1/256 texels, in fixed point with 32 bits below: the walk start +
  // k slope, each rounded once, lies within (n + 1) / 2 of 2^-32 of the
  // estimate's line (under 2^-16), and the estimate (below 2^23) within
  // 2^-29 of it: the margin grown by 2^-14 holds all three.
  if (!(std::fabs(start[0]) + static_cast<double>(n - 1) * std::fabs(slope[0]) < 0x1p23)) return false;
  constexpr double kFixed = 0x1p32;
  r.u0 = std::llrint(start[0] * kFixed);
  r.du = std::llrint(slope[0] * kFixed);
  r.grow = static_cast<i64>(std::ceil((margin[0] + 0x1p-14) * kFixed));
  // The texels the run reads (a little more): `first` to `first + count`.
  auto texelAt = [&](i64 k) { return (((r.u0 + k * r.du) >> 32) - 128) >> 8; };
  const i64 ends[2] = {texelAt(0), texelAt(n - 1)};
  r.first = std::max<i64>(0, std::min(ends[0], ends[1]) - 1);
  const i64 lastTexel = std::min<i64>(texW_ - 2, std::max(ends[0], ends[1]) + 1);
  if (r.first > lastTexel) return false;
  r.count = static_cast<u32>(lastTexel - r.first + 1);
  return true;
}

__attribute__((target(LW_AVX512))) bool TriangleRuns::SharedRowRunAvx512(u8* dst, u32 n, i64 x, i64 y,
                                                                         const i64 e[3], const i64 step[3]) const {
  SharedRow plan;
  if (ActiveSimdLevel() < SimdLevel::Avx512 || !SharedRowOf(n, e, step, &plan)) return false;
  const i64 iy = plan.iy, u0 = plan.u0, du = plan.du, grow = plan.grow, first = plan.first;
  const u32 b = plan.b, count = plan.count;
  // V = (T0 << 8) + (T1 - T0) b less 32640, four words a texel, as
  // Bilerp4Lanes makes a pixel's; room for a window read past the last.
  u8* blended = Room(TriangleRunsBuffers().blended, 8 * (static_cast<size_t>(count) + 32));
  {
    const u8* r0 = tex_->Row(static_cast<u32>(iy)) + 4 * first;
    const u8* r1 = tex_->Row(static_cast<u32>(iy + 1)) + 4 * first;
    // (The row after the two, while there is one.)
    const size_t pitchBytes = iy + 2 < texH_ ? static_cast<size_t>(tex_->Pitch()) : 0;
    const __m512i wb = _mm512_set1_epi16(static_cast<i16>(b)), lift = _mm512_set1_epi16(-32640);
    const u32 texels = count + 1;
    // The rows are asked for ahead, and so is the row after them, which the
    // next screen row reads: a run starts on rows no run read before, and
    // the hardware's prefetching would find them a line at a time.
    for (u32 j = 0; j < texels; j += 8) {
      if (j % 16 == 0) {
        _mm_prefetch(reinterpret_cast<const char*>(r0 + 4 * static_cast<size_t>(j) + 512), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(r1 + 4 * static_cast<size_t>(j) + 512), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(r1 + 4 * static_cast<size_t>(j) + pitchBytes), _MM_HINT_T0);
      }
      __m256i l0, l1;
      if (j + 8 <= texels) {
        l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 4 * static_cast<size_t>(j)));
        l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 4 * static_cast<size_t>(j)));
      } else {
        const __mmask8 m = static_cast<__mmask8>((1u << (texels - j)) - 1);
        l0 = _mm256_maskz_loadu_epi32(m, r0 + 4 * static_cast<size_t>(j));
        l1 = _mm256_maskz_loadu_epi32(m, r1 + 4 * static_cast<size_t>(j));
      }
      const __m512i t0 = _mm512_cvtepu8_epi16(l0), t1 = _mm512_cvtepu8_epi16(l1);
      const __m512i v = _mm512_add_epi16(_mm512_slli_epi16(t0, 8), _mm512_mullo_epi16(_mm512_sub_epi16(t1, t0), wb));
      _mm512_storeu_si512(blended + 8 * static_cast<size_t>(j), _mm512_add_epi16(v, lift));
    }
  }
  const u32 keep = 0x00FFFFFFu, set = storedAlpha_;
  const u32 pass = keep & ~set, other = (0x80808080u & pass) | (set & ~pass);
  const __m256i passV = _mm256_set1_epi32(static_cast<int>(pass)), otherV = _mm256_set1_epi32(static_cast<int>(other));
  const __m512i channels = _mm512_load_si512(kChannels.at);
  const __m512i wordLo = _mm512_load_si512(kPairWordLo.at), wordHi = _mm512_load_si512(kPairWordHi.at);
  const __m512i pattern = _mm512_load_si512(kPairPattern.at);
  const __m512i laneLo = _mm512_load_si512(kLaneDwordLo.at), laneHi = _mm512_load_si512(kLaneDwordHi.at);
  const __m512i growV = _mm512_set1_epi64(grow), stepV = _mm512_set1_epi64(8 * du);
  __m512i uv = _mm512_add_epi64(_mm512_set1_epi64(u0), _mm512_mullo_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7),
                                                                         _mm512_set1_epi64(du)));
  const __m256i half = _mm256_set1_epi32(128), firstV = _mm256_set1_epi32(static_cast<i32>(first));
  const __m256i span = _mm256_set1_epi32(static_cast<i32>(count - 1)), fourteen = _mm256_set1_epi32(14);
  const __m256i byteA = _mm256_set1_epi32(0xFF), c256 = _mm256_set1_epi32(256);
  const __m256i rev = _mm256_setr_epi32(7, 7, 7, 7, 7, 7, 7, 7), zero8 = _mm256_setzero_si256();
  u32 k = 0;
  for (; k + 8 <= n; k += 8, uv = _mm512_add_epi64(uv, stepV)) {
    // The floor of u less and more its margin: where they agree, so does
    // the rasteriser's.
    const __m512i lo = _mm512_srai_epi64(_mm512_sub_epi64(uv, growV), 32);
    const __m512i hi = _mm512_srai_epi64(_mm512_add_epi64(uv, growV), 32);
    const __mmask8 sure = _mm512_cmpeq_epi64_mask(lo, hi);
    // The sampler's first step less its low byte, over 256: texel and weight.
    const __m256i f = _mm256_sub_epi32(_mm512_cvtepi64_epi32(lo), half);
    const __m256i texel = _mm256_sub_epi32(_mm256_srai_epi32(f, 8), firstV);
    // Every texel and the next one inside the blended ones, and all within
    // a window of 16 from the least.
    const __m256i least = _mm256_min_epi32(_mm256_permutexvar_epi32(zero8, texel), _mm256_permutexvar_epi32(rev, texel));
    const __m256i dd = _mm256_sub_epi32(texel, least);
    const __mmask8 fits = _mm256_cmple_epu32_mask(texel, span) & _mm256_cmple_epu32_mask(dd, fourteen);
    if ((sure & fits) != 0xFF) {
      const i64 ek[3] = {e[0] + step[0] * k, e[1] + step[1] * k, e[2] + step[2] * k};
      PerspectiveRun(dst + 4 * static_cast<size_t>(k), 8, x + k, y, ek, step);
      continue;
    }
    const u8* window = blended + 8 * static_cast<size_t>(static_cast<u32>(_mm256_cvtsi256_si32(least)));
    const __m512i w0 = _mm512_loadu_si512(window), w1 = _mm512_loadu_si512(window + 64);
    const __m512i dq = _mm512_castsi256_si512(_mm256_slli_epi32(dd, 2));
    const __m512i pairsLo =
        _mm512_permutex2var_epi16(w0, _mm512_add_epi16(_mm512_permutexvar_epi16(wordLo, dq), pattern), w1);
    const __m512i pairsHi =
        _mm512_permutex2var_epi16(w0, _mm512_add_epi16(_mm512_permutexvar_epi16(wordHi, dq), pattern), w1);
    // Each pixel's weights (256 - a) | a << 16 in its lane's dwords.
    const __m256i a = _mm256_and_si256(f, byteA);
    const __m512i wa = _mm512_castsi256_si512(_mm256_or_si256(_mm256_sub_epi32(c256, a), _mm256_slli_epi32(a, 16)));
    const __m512i sumLo = _mm512_madd_epi16(pairsLo, _mm512_permutexvar_epi32(laneLo, wa));
    const __m512i sumHi = _mm512_madd_epi16(pairsHi, _mm512_permutexvar_epi32(laneHi, wa));
    const __m256i px = _mm512_castsi512_si256(_mm512_permutex2var_epi8(sumLo, channels, sumHi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * static_cast<size_t>(k)),
                        _mm256_ternarylogic_epi32(px, passV, otherV, 0x6A));
  }
  if (k < n) {
    const i64 ek[3] = {e[0] + step[0] * k, e[1] + step[1] * k, e[2] + step[2] * k};
    PerspectiveRun(dst + 4 * static_cast<size_t>(k), n - k, x + static_cast<i64>(k), y, ek, step);
  }
  return true;
}

// Per 128-bit lane, from a pixel's 16 bytes of blended texels (the texel
// its taps start on, then the next): each channel's two words side by side.
alignas(32) constexpr u8 kBlendedPairs[32] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                              0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};

__attribute__((target("avx2"))) bool TriangleRuns::SharedRowRunAvx2(u8* dst, u32 n, i64 x, i64 y, const i64 e[3],
                                                                    const i64 step[3]) const {
  SharedRow plan;
  if (ActiveSimdLevel() < SimdLevel::Avx2 || !SharedRowOf(n, e, step, &plan)) return false;
  // (The u walk below takes a margin's grow below 2^31.)
  if (plan.grow >= (i64{1} << 31) - 1) return false;
  const u32 count = plan.count;
  // V = (T0 << 8) + (T1 - T0) b less 32640, four words a texel, as Bilerp8
  // makes a pixel's; room for the last group's four past the end.
  u8* blended = Room(TriangleRunsBuffers().blended, 8 * (static_cast<size_t>(count) + 8));
  {
    const u8* r0 = tex_->Row(static_cast<u32>(plan.iy)) + 4 * plan.first;
    const u8* r1 = tex_->Row(static_cast<u32>(plan.iy + 1)) + 4 * plan.first;
    // (The row after the two, while there is one.)
    const size_t pitchBytes = plan.iy + 2 < texH_ ? static_cast<size_t>(tex_->Pitch()) : 0;
    const __m256i wb = _mm256_set1_epi16(static_cast<i16>(plan.b)), lift = _mm256_set1_epi16(-32640);
    const u32 texels = count + 1;
    // The rows and the one after them asked for ahead, as the AVX-512
    // variant does.
    for (u32 j = 0; j < texels; j += 4) {
      if (j % 16 == 0) {
        _mm_prefetch(reinterpret_cast<const char*>(r0 + 4 * static_cast<size_t>(j) + 512), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(r1 + 4 * static_cast<size_t>(j) + 512), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(r1 + 4 * static_cast<size_t>(j) + pitchBytes), _MM_HINT_T0);
      }
      __m128i l0, l1;
      if (j + 4 <= texels) {
        l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 4 * static_cast<size_t>(j)));
        l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 4 * static_cast<size_t>(j)));
      } else {
        const __m128i m = _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(texels - j)), _mm_setr_epi32(0, 1, 2, 3));
        l0 = _mm_maskload_epi32(reinterpret_cast<const int*>(r0 + 4 * static_cast<size_t>(j)), m);
        l1 = _mm_maskload_epi32(reinterpret_cast<const int*>(r1 + 4 * static_cast<size_t>(j)), m);
      }
      const __m256i t0 = _mm256_cvtepu8_epi16(l0), t1 = _mm256_cvtepu8_epi16(l1);
      const __m256i v = _mm256_add_epi16(_mm256_slli_epi16(t0, 8), _mm256_mullo_epi16(_mm256_sub_epi16(t1, t0), wb));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(blended + 8 * static_cast<size_t>(j)), _mm256_add_epi16(v, lift));
    }
  }
  // ((px ^ 0x80808080) & keep) | set, the flip undone, as
  // (px & pass) ^ other (set holds no bit of pass).
  const u32 keep = 0x00FFFFFFu, set = storedAlpha_;
  const u32 pass = keep & ~set, other = (0x80808080u & pass) | set;
  __m256i passV = _mm256_set1_epi32(static_cast<int>(pass)), otherV = _mm256_set1_epi32(static_cast<int>(other));
  const __m256i pairs = Load32(kBlendedPairs);
  // u's whole part and fraction in 32-bit lanes, a pixel to each: the
  // whole part as the sampler's first step less its low byte over 256
  // (floor(u) - 128) less 256 times the first texel blended, so that its
  // upper bytes are the texel and its low byte the weight; the fraction
  // with its top bit flipped, so that a signed compare finds the carry of
  // a step and the pixels whose floor u less and more its margin share
  // (those whose fraction f has grow <= f < 2^32 - grow): where they agree,
  // so does the rasteriser's.
  alignas(32) i32 whole[8], fraction[8];
  for (int j = 0; j < 8; ++j) {
    const i64 u = plan.u0 + j * plan.du;
    whole[j] = static_cast<i32>((u >> 32) - 128 - 256 * plan.first);
    fraction[j] = static_cast<i32>(static_cast<u32>(u) ^ 0x80000000u);
  }
  __m256i uWhole = _mm256_load_si256(reinterpret_cast<const __m256i*>(whole));
  __m256i uFraction = _mm256_load_si256(reinterpret_cast<const __m256i*>(fraction));
  const i64 step8 = 8 * plan.du;
  __m256i wholeStep = _mm256_set1_epi32(static_cast<i32>(step8 >> 32));
  __m256i fractionStep = _mm256_set1_epi32(static_cast<i32>(static_cast<u32>(step8)));
  __m256i grow = _mm256_set1_epi32(static_cast<i32>(plan.grow));
  __m256i sureBelow = _mm256_set1_epi32(static_cast<i32>((i64{1} << 31) - 2 * plan.grow));
  __m256i span = _mm256_set1_epi32(static_cast<i32>(count - 1)), byteA = _mm256_set1_epi32(0xFF);
  __m256i c256 = _mm256_set1_epi32(256);
  // Hidden from the compiler, which otherwise builds them anew at every
  // step.
  asm("" : "+x"(passV), "+x"(otherV), "+x"(span), "+x"(byteA), "+x"(c256));
  asm("" : "+x"(wholeStep), "+x"(fractionStep), "+x"(grow), "+x"(sureBelow));
  u32 k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i f = uWhole;
    const int sure = _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(sureBelow, _mm256_sub_epi32(uFraction, grow))));
    const __m256i texel = _mm256_srai_epi32(f, 8);
    // The next group's u.
    const __m256i nextFraction = _mm256_add_epi32(uFraction, fractionStep);
    uWhole = _mm256_sub_epi32(_mm256_add_epi32(uWhole, wholeStep), _mm256_cmpgt_epi32(uFraction, nextFraction));
    uFraction = nextFraction;
    // Every texel and the next one among those blended (0 <= texel <= span).
    const __m256i fits = _mm256_cmpeq_epi32(_mm256_max_epu32(texel, span), span);
    if (sure != 0xFF || _mm256_movemask_ps(_mm256_castsi256_ps(fits)) != 0xFF) {
      const i64 ek[3] = {e[0] + step[0] * k, e[1] + step[1] * k, e[2] + step[2] * k};
      PerspectiveRun(dst + 4 * static_cast<size_t>(k), 8, x + k, y, ek, step);
      continue;
    }
    // The offsets go through memory: taken out of the register one by one
    // they cost twice the instructions.
    alignas(32) i32 at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_slli_epi32(texel, 3));
    asm("" : "+m"(at));
    // Each pixel's weights (256 - a) | a << 16.
    const __m256i a = _mm256_and_si256(f, byteA);
    const __m256i wa = _mm256_or_si256(_mm256_sub_epi32(c256, a), _mm256_slli_epi32(a, 16));
    auto lanes = [&](int j, __m256i weights) __attribute__((target("avx2"), always_inline)) {
      const __m256i t = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + at[j]))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + at[j + 4])), 1);
      const __m256i sums = _mm256_madd_epi16(_mm256_shuffle_epi8(t, pairs), weights);
      return _mm256_shuffle_epi8(sums, Load32(kTapChannels[j].data()));
    };
    const __m256i px = _mm256_or_si256(
        _mm256_or_si256(lanes(0, _mm256_shuffle_epi32(wa, 0x00)), lanes(1, _mm256_shuffle_epi32(wa, 0x55))),
        _mm256_or_si256(lanes(2, _mm256_shuffle_epi32(wa, 0xAA)), lanes(3, _mm256_shuffle_epi32(wa, 0xFF))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * static_cast<size_t>(k)),
                        _mm256_xor_si256(_mm256_and_si256(px, passV), otherV));
  }
  if (k < n) {
    const i64 ek[3] = {e[0] + step[0] * k, e[1] + step[1] * k, e[2] + step[2] * k};
    PerspectiveRun(dst + 4 * static_cast<size_t>(k), n - k, x + static_cast<i64>(k), y, ek, step);
  }
  return true;
}

__attribute__((target(LW_AVX512))) bool PerspectiveCoordsAvx512(const PerspectiveInputs& in, const i64 e[3],
                                                                const i64 step[3], u32 n, i64* tu, i64* tv,
                                                                const LinearTaps* taps) {
  // The lanes run up to seven pixels past the end.
  double bound;
  if (!EdgesStayExact(e, step, i64{n} + 7) || !CoordinateBound(in, &bound)) return false;
  // The taps' split here asks for coordinates below 2^30 and a pitch below
  // 32768; the four-pixel variant does the others.
  if (taps && !(bound < 0x1p30 && taps->pitch < 32768)) return PerspectiveCoordsAvx2(in, e, step, n, tu, tv, taps);
  if (UnitVertices(in.u) >= 0 && UnitVertices(in.v) >= 0)
    PerspectiveLoopAvx512<true>(in, e, step, n, tu, tv, taps);
  else
    PerspectiveLoopAvx512<false>(in, e, step, n, tu, tv, taps);
  return true;
}
#else
bool PerspectiveCoordsAvx2(const PerspectiveInputs&, const i64*, const i64*, u32, i64*, i64*, const LinearTaps*) {
  return false;
}
bool PerspectiveCoordsAvx512(const PerspectiveInputs&, const i64*, const i64*, u32, i64*, i64*, const LinearTaps*) {
  return false;
}
bool PerspectiveTapsFlatAvx512(const PerspectiveInputs&, const FlatDepth&, i64, i64, const i64*, const i64*, u32,
                               const LinearTaps&, double) {
  return false;
}
bool PerspectiveTapsFlatAvx2(const PerspectiveInputs&, const FlatDepth&, i64, i64, const i64*, const i64*, u32,
                             const LinearTaps&, double) {
  return false;
}
bool TriangleRuns::SharedRowRunAvx512(u8*, u32, i64, i64, const i64*, const i64*) const { return false; }
bool TriangleRuns::SharedRowRunAvx2(u8*, u32, i64, i64, const i64*, const i64*) const { return false; }
#endif

}  // namespace plat::gfx::fast
