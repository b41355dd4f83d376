// Axis-aligned sprite quads, row by row.
#include "platform/gfx/fast/QuadPath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gfx/fast/AxisStep.h"
#include "platform/gfx/fast/BlendSpans.h"
#include "platform/gfx/fast/LayeredRows.h"
#include "platform/gfx/fast/ScaledRows.h"
#include "platform/gfx/fast/TriangleRuns.h"
#include "platform/gfx/fast/TwoRowBlend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::gfx::fast {
namespace {

using raster::Pipeline;
using raster::RasterVertex;

std::atomic<u64> gOverlappingDraws{0};

// The quads this path drew, counted per thread: a locked add on every draw
// would cost more than drawing a small quad. The program's count is the
// threads' counts added up (with those of threads that have ended).
struct QuadCounts;
struct CountRegistry {
  std::mutex lock;
  std::vector<QuadCounts*> live;
  u64 ended = 0;
};
CountRegistry& Counts() {
  static CountRegistry* registry = new CountRegistry;  // outlives every thread's count
  return *registry;
}
struct QuadCounts {
  std::atomic<u64> quads{0};  // written by its thread only, read by any
  QuadCounts() {
    std::lock_guard<std::mutex> l(Counts().lock);
    Counts().live.push_back(this);
  }
  ~QuadCounts() {
    CountRegistry& r = Counts();
    std::lock_guard<std::mutex> l(r.lock);
    r.ended += quads.load(std::memory_order_relaxed);
    r.live.erase(std::find(r.live.begin(), r.live.end(), this));
  }
};
void AddFastQuads(u64 n) {
  thread_local QuadCounts counts;
  counts.quads.store(counts.quads.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Beyond this the rasteriser clips geometrically; leave such quads to it.
constexpr double kGuard = 65536.0;

bool SameVertex(const RasterVertex& a, const RasterVertex& b) {
  if (a.x != b.x || a.y != b.y || a.z != b.z || a.rhw != b.rhw) return false;
  for (int c = 0; c < 4; ++c)
    if (a.color[c] != b.color[c]) return false;
  for (u32 i = 0; i < raster::kMaxTexCoords; ++i)
    if (a.u[i] != b.u[i] || a.v[i] != b.v[i]) return false;
  return true;
}

bool IsLinear(u32 f) { return f == filter::Linear || f == filter::Anisotropic; }

// Texel coordinates beyond this are left to the rasteriser, so that the
// axis walks stay within 64 bits.
constexpr double kCoordLimit = 1099511627776.0;  // 2^40

// Per column of the quad: the two texels a bilinear fetch reads and the
// weight of the second; kept between quads so that drawing allocates
// nothing once the buffers have grown.
struct Columns {
  std::vector<i32> i0, i1;
  std::vector<u32> weights;  // (256 - a) | a << 16, for the bilinear rows
  std::vector<i16> vertical;  // one row of vertically blended texels
  i64 lo = 0, hi = 0;         // the texels the columns read
  bool exact = true;          // every weight 0: a plain texel fetch
  bool contiguous = false;    // exact, and the texels run i0[0], i0[0] + 1, ...
  i64 first = 0;              // the first texel when contiguous
};

Columns& ColumnBuffers() {
  thread_local Columns cols;
  return cols;
}

#if defined(__x86_64__) || defined(__i386__)
// Column-filtered texel rows of the quad being drawn: two slots, each
// holding the texel row it was made from.
struct FilteredRows {
  std::vector<i16> rows[2];
  i64 of[2] = {-1, -1};
  u32 n = 0;

  void Reset(u32 count) {
    n = count;
    for (int i = 0; i < 2; ++i) {
      if (rows[i].size() < static_cast<size_t>(count) * 4) rows[i].resize(static_cast<size_t>(count) * 4);
      of[i] = -1;
    }
  }
  // The filtered texel row r, made in the slot not holding `keep` if it is
  // not there yet.
  const i16* Row(i64 r, const PixelBuffer& level, const Columns& cols, i64 keep = -1) {
    for (int i = 0; i < 2; ++i)
      if (of[i] == r) return rows[i].data();
    const int slot = of[0] == keep ? 1 : 0;
    FilterColumnsAvx2(level.Row(static_cast<u32>(r)), cols.i0.data(), cols.i1.data(), cols.weights.data(), n,
                      rows[slot].data());
    of[slot] = r;
    return rows[slot].data();
  }
};
#else
struct FilteredRows {
  void Reset(u32) {}
};
#endif

FilteredRows& FilteredRowBuffers() {
  thread_local FilteredRows rows;
  return rows;
}

// Fills the column taps of `count` pixels. A texel-exact walk (one texel per
// pixel, no weight) that does not wrap inside the quad needs no table.
void BuildColumns(Columns& cols, AxisWalk& walk, i64 count) {
  i64 first;
  if (walk.ExactRun(count, &first)) {
    cols.exact = true;
    cols.contiguous = true;
    cols.first = first;
    cols.lo = first;
    cols.hi = first + count - 1;
    return;
  }
  const size_t n = static_cast<size_t>(count);
  if (cols.i0.size() < n) {
    cols.i0.resize(n);
    cols.i1.resize(n);
    cols.weights.resize(n);
  }
  bool exact = true;
  i64 lo = INT64_MAX, hi = INT64_MIN;
  for (size_t k = 0; k < n; ++k, walk.Next()) {
    i64 a, b;
    u32 w;
    walk.Taps(&a, &b, &w);
    cols.i0[k] = static_cast<i32>(a);
    cols.i1[k] = static_cast<i32>(b);
    cols.weights[k] = (256 - w) | w << 16;
    exact = exact && w == 0;
    lo = std::min({lo, a, b});
    hi = std::max({hi, a, b});
  }
  cols.exact = exact;
  cols.contiguous = false;
  cols.lo = lo;
  cols.hi = hi;
}

u32 Bilerp(u32 t00, u32 t10, u32 t01, u32 t11, u32 a, u32 b) {
  u32 out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const u32 c00 = (t00 >> sh) & 0xFF, c10 = (t10 >> sh) & 0xFF, c01 = (t01 >> sh) & 0xFF, c11 = (t11 >> sh) & 0xFF;
    const u32 val = (c00 * (256 - a) * (256 - b) + c10 * a * (256 - b) + c01 * (256 - a) * b + c11 * a * b + 32768) >> 16;
    out |= val << sh;
  }
  return out;
}

inline u32 Load32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// One bilinear row, texel by texel.
void BilerpRowScalar(const u8* row0, const u8* row1, const Columns& cols, u32 b, u32 n, u8* out) {
  for (u32 c = 0; c < n; ++c) {
    const size_t x0 = static_cast<size_t>(cols.i0[c]) * 4, x1 = static_cast<size_t>(cols.i1[c]) * 4;
    const u32 t = Bilerp(Load32(row0 + x0), Load32(row0 + x1), Load32(row1 + x0), Load32(row1 + x1),
                         cols.weights[c] >> 16, b);
    std::memcpy(out + static_cast<size_t>(c) * 4, &t, 4);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The bilinear sum split in two exact passes: first the rows,
//   V = T0 (256 - b) + T1 b          (at most 65280: 16 bits),
// over the texels the columns read, then the columns,
//   (V0 (256 - a) + V1 a + 32768) >> 16,
// which is the four-texel sum regrouped. V is stored less 32768 so that
// the column pass can multiply signed pairs; the weights add up to 256, so
// the offset comes back as 2^23.
void VerticalPassSse2(const u8* row0, const u8* row1, u32 b, u32 n, i16* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wb = _mm_set1_epi16(static_cast<short>(b)), wt = _mm_set1_epi16(static_cast<short>(256 - b));
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  u32 i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 4 * i));
    const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 4 * i));
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t0, zero), wt),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(t1, zero), wb));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t0, zero), wt),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(t1, zero), wb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_xor_si128(lo, flip));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 8), _mm_xor_si128(hi, flip));
  }
  for (; i < n; ++i)
    for (u32 c = 0; c < 4; ++c)
      out[4 * i + c] = static_cast<i16>((row0[4 * i + c] * (256 - b) + row1[4 * i + c] * b) ^ 0x8000u);
}

inline __m128i ColumnPixel(const i16* v, const Columns& cols, i64 lo, u32 k) {
  const __m128i v0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 4 * (cols.i0[k] - lo)));
  const __m128i v1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 4 * (cols.i1[k] - lo)));
  const __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(v0, v1), _mm_set1_epi32(static_cast<int>(cols.weights[k])));
  return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32((1 << 23) + 32768)), 16);
}

void ColumnPassSse2(const i16* v, const Columns& cols, u32 n, u8* out) {
  const i64 lo = cols.lo;
  u32 k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128i p01 = _mm_packs_epi32(ColumnPixel(v, cols, lo, k), ColumnPixel(v, cols, lo, k + 1));
    const __m128i p23 = _mm_packs_epi32(ColumnPixel(v, cols, lo, k + 2), ColumnPixel(v, cols, lo, k + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), _mm_packus_epi16(p01, p23));
  }
  for (; k < n; ++k) {
    const __m128i p = ColumnPixel(v, cols, lo, k);
    const u32 t = static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(p, p), p)));
    std::memcpy(out + 4 * k, &t, 4);
  }
}
#endif

// One row of bilinear texels between texel rows row0 and row1 (weight b).
void BilerpRow(const u8* row0, const u8* row1, Columns& cols, u32 b, u32 n, u8* out) {
#if defined(__x86_64__) || defined(__i386__)
  const i64 span = cols.hi - cols.lo + 1;
  // Columns that wrap across a wide texture read few of the texels between
  // their ends: those stay texel by texel.
  if (ActiveSimdLevel() != SimdLevel::Scalar && span <= 2 * static_cast<i64>(n) + 64) {
    if (cols.vertical.size() < static_cast<size_t>(span) * 4 + 8) cols.vertical.resize(static_cast<size_t>(span) * 4 + 8);
    VerticalPassSse2(row0 + cols.lo * 4, row1 + cols.lo * 4, b, static_cast<u32>(span), cols.vertical.data());
    ColumnPassSse2(cols.vertical.data(), cols, n, out);
    return;
  }
#endif
  BilerpRowScalar(row0, row1, cols, b, n, out);
}

bool Is32(Format f) { return f == fmt::A8R8G8B8 || f == fmt::X8R8G8B8; }

// A row of white texels for untextured quads.
const u8* WhiteRow(u32 n) {
  thread_local std::vector<u8> white;
  if (white.size() < static_cast<size_t>(n) * 4) white.assign(static_cast<size_t>(std::max<u32>(n, 2048)) * 4, 0xFF);
  return white.data();
}

// Which stage-0 setting the spans cover: S.rgb = mul(T, diffuse) (T white
// without a texture), or S = diffuse; and where S.a comes from.
enum class StageUse { Unsupported, ModulateTexture, DiffuseOnly };
StageUse ClassifyStage(const Pipeline& pl, AlphaFrom* alpha) {
  if (pl.stageCount != 1) return StageUse::Unsupported;
  const raster::StageSetup& s = pl.stages[0];
  *alpha = AlphaFrom::Modulated;
  if (s.colorOp == top::SelectArg1 && s.alphaOp == top::SelectArg1 && s.colorArg1 == ta::Diffuse &&
      s.alphaArg1 == ta::Diffuse)
    return StageUse::DiffuseOnly;
  return ModulatesTexture(pl, alpha) ? StageUse::ModulateTexture : StageUse::Unsupported;
}

// ---- quads of several texture stages ----

// What the stages make of one channel group (colour or alpha) as far as
// this path follows them: a product of factors, each the texels of one
// stage's texture or the vertex colour, taken in the order ShadePixel
// folds them: mul(mul(f0, f1), f2)... White (a stage without texture) is
// mul(x, 255) = x and drops out. Only "current" carries more than one
// factor into a product, so a product appends the single factor to it
// (mul is commutative); the square of a product is left to the rasteriser.
struct Term {
  static constexpr int kDiffuse = -2;
  static constexpr u32 kMax = 4;
  int factor[kMax] = {};  // a stage index, or kDiffuse
  u32 count = 0;
};

bool ArgTerm(u32 sel, u32 stage, bool textured, const Term& current, Term* out) {
  if (sel & ~ta::SelectMask) return false;  // complement and alpha replicate
  switch (sel) {
    case ta::Diffuse: *out = Term{{Term::kDiffuse}, 1}; return true;
    case ta::Current: *out = current; return true;
    case ta::Texture: *out = textured ? Term{{static_cast<int>(stage)}, 1} : Term{}; return true;
    default: return false;
  }
}

bool OpTerm(u32 op, const Term& a1, const Term& a2, Term* out) {
  switch (op) {
    case top::SelectArg1: *out = a1; return true;
    case top::SelectArg2: *out = a2; return true;
    case top::Modulate: {
      const Term& many = a1.count >= a2.count ? a1 : a2;
      const Term& one = a1.count >= a2.count ? a2 : a1;
      if (one.count > 1 || many.count + one.count > Term::kMax) return false;
      *out = many;
      if (one.count == 1) out->factor[out->count++] = one.factor[0];
      return true;
    }
    default: return false;
  }
}

// The colour and alpha terms after every stage, as ShadePixel combines them.
bool FollowStages(const Pipeline& pl, Term* colour, Term* alpha) {
  Term c{{Term::kDiffuse}, 1}, a{{Term::kDiffuse}, 1};  // "current" starts as the vertex colour
  for (u32 s = 0; s < pl.stageCount; ++s) {
    const raster::StageSetup& st = pl.stages[s];
    const bool textured = st.texture != nullptr;
    Term c1, c2, nc = c, na = a;
    if (!ArgTerm(st.colorArg1, s, textured, c, &c1) || !ArgTerm(st.colorArg2, s, textured, c, &c2) ||
        !OpTerm(st.colorOp, c1, c2, &nc))
      return false;
    // A disabled alpha operation passes the current alpha through.
    if (st.alphaOp != top::Disable) {
      Term x1, x2;
      if (!ArgTerm(st.alphaArg1, s, textured, a, &x1) || !ArgTerm(st.alphaArg2, s, textured, a, &x2) ||
          !OpTerm(st.alphaOp, x1, x2, &na))
        return false;
    }
    c = nc;
    a = na;
  }
  *colour = c;
  *alpha = a;
  return true;
}

// A term in the form the spans take: the product of at most two textures'
// texels (in the order they are folded), times the vertex colour last or
// not at all. A vertex colour of 255 is mul(x, 255) = x and drops out; two
// factors may swap; the colour anywhere else is left to the rasteriser.
struct SpanTerm {
  int texture[2] = {-1, -1};
  u32 textures = 0;
  bool diffuse = false;
};

bool ToSpanTerm(Term t, bool diffuseIsWhite, SpanTerm* out) {
  u32 n = 0;
  for (u32 i = 0; i < t.count; ++i)
    if (!(diffuseIsWhite && t.factor[i] == Term::kDiffuse)) t.factor[n++] = t.factor[i];
  t.count = n;
  if (n == 2 && t.factor[0] == Term::kDiffuse) std::swap(t.factor[0], t.factor[1]);
  *out = SpanTerm{};
  for (u32 i = 0; i < n; ++i) {
    if (t.factor[i] == Term::kDiffuse) {
      if (i != n - 1) return false;
      out->diffuse = true;
    } else {
      if (out->textures == 2) return false;
      out->texture[out->textures++] = t.factor[i];
    }
  }
  return true;
}

// The texel rows one stage's texture gives a quad, row by row: straight
// from the texture where the texels fall one to a pixel, else gathered or
// filtered into a row buffer. Kept between quads so that drawing allocates
// nothing once the buffers have grown.
class StageRows {
 public:
  // False when the stage's sampling is one this path leaves to the rasteriser.
  bool Start(const raster::StageSetup& st, const RasterVertex& tl, const RasterVertex& tr, const RasterVertex& bl,
             const RasterVertex& br, i64 X0, i64 X1, i64 Y0, i64 Y1, i64 px0, i64 py0, u32 n) {
    const Texture* tex = st.texture;
    if (tex->StoredLevels() != 1 && st.mipFilter != filter::None) return false;
    if (IsLinear(st.magFilter) != IsLinear(st.minFilter)) return false;
    if (st.addressU == address::Border || st.addressV == address::Border) return false;
    level_ = &tex->Level(0)->Pixels();
    if (!Is32(level_->GetFormat())) return false;
    const u32 tc = std::min<u32>(st.texCoord, raster::kMaxTexCoords - 1);
    if (tl.u[tc] != bl.u[tc] || tr.u[tc] != br.u[tc] || tl.v[tc] != tr.v[tc] || bl.v[tc] != br.v[tc]) return false;
    const bool linear = IsLinear(st.magFilter);
    const i64 W = level_->Width(), H = level_->Height();
    const double uw = static_cast<double>(W) * 65536.0, vh = static_cast<double>(H) * 65536.0;
    const double ua = tl.u[tc] * uw, ub = tr.u[tc] * uw, va = tl.v[tc] * vh, vb = bl.v[tc] * vh;
    if (!(std::fabs(ua) < kCoordLimit && std::fabs(ub) < kCoordLimit && std::fabs(va) < kCoordLimit &&
          std::fabs(vb) < kCoordLimit))
      return false;
    AxisWalk colWalk;
    colWalk.Start(px0, X0, X1, std::llrint(ua), std::llrint(ub), linear, W, st.addressU);
    rowWalk_.Start(py0, Y0, Y1, std::llrint(va), std::llrint(vb), linear, H, st.addressV);
    BuildColumns(cols_, colWalk, n);
    n_ = n;
    if (gathered_.size() < static_cast<size_t>(n) * 4) gathered_.resize(static_cast<size_t>(n) * 4);
#if defined(__x86_64__) || defined(__i386__)
    avx2_ = ActiveSimdLevel() >= SimdLevel::Avx2;
    filterRows_ = avx2_ && !cols_.exact && rowWalk_.coord.dq > -65536 && rowWalk_.coord.dq < 65536;
    if (filterRows_) filtered_.Reset(n);
#endif
    lastR0_ = lastR1_ = -1;
    lastB_ = 0;
    opaque_ = level_->GetFormat() == fmt::X8R8G8B8;
    return true;
  }
  // Texels without alpha read an alpha of 255.
  bool Opaque() const { return opaque_; }
  // The texels of the current target row; moves to the next row.
  const u8* Row() {
    i64 r0, r1;
    u32 b;
    rowWalk_.Taps(&r0, &r1, &b);
    rowWalk_.Next();
    const u8* row0 = level_->Row(static_cast<u32>(r0));
    if (b == 0 && cols_.contiguous) return row0 + static_cast<size_t>(cols_.first) * 4;
    u8* g = gathered_.data();
    if (r0 == lastR0_ && r1 == lastR1_ && b == lastB_) return g;
    lastR0_ = r0;
    lastR1_ = r1;
    lastB_ = b;
    if (b == 0 && cols_.exact) {
#if defined(__x86_64__) || defined(__i386__)
      if (avx2_) {
        GatherTexelsAvx2(row0, cols_.i0.data(), n_, g);
        return g;
      }
#endif
      for (u32 c = 0; c < n_; ++c) std::memcpy(g + 4 * c, row0 + static_cast<size_t>(cols_.i0[c]) * 4, 4);
    } else if (cols_.contiguous) {
      // Texel-exact columns between two rows: the columns' weights are 0.
      const size_t first = static_cast<size_t>(cols_.first) * 4;
      SelectTwoRowBlend()(row0 + first, level_->Row(static_cast<u32>(r1)) + first, b, 4 * n_, g);
#if defined(__x86_64__) || defined(__i386__)
    } else if (filterRows_) {
      const i16* h0 = filtered_.Row(r0, *level_, cols_, b == 0 ? -1 : r1);
      const i16* h1 = b == 0 ? h0 : filtered_.Row(r1, *level_, cols_, r0);
      BlendFilteredRowsAvx2(h0, h1, b, n_, g);
#endif
    } else {
      BilerpRow(row0, level_->Row(static_cast<u32>(r1)), cols_, b, n_, g);
    }
    return g;
  }

 private:
  const PixelBuffer* level_ = nullptr;
  AxisWalk rowWalk_;
  Columns cols_;
  FilteredRows filtered_;
  std::vector<u8> gathered_;
  u32 n_ = 0;
  bool avx2_ = false, filterRows_ = false, opaque_ = false;
  i64 lastR0_ = -1, lastR1_ = -1;
  u32 lastB_ = 0;
};

StageRows& StageRowBuffers(u32 stage) {
  thread_local StageRows rows[kMaxStages];
  return rows[stage];
}

// mul(a, b) of every byte, four pixels at a time: rd(v) = ((v + 127) *
// 0x8081) >> 23 for v <= 65025.
#if defined(__x86_64__) || defined(__i386__)
inline __m128i MulBytesSse2(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128(), r127 = _mm_set1_epi16(127), m = _mm_set1_epi16(static_cast<short>(0x8081));
  const __m128i lo = _mm_srli_epi16(
      _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), r127), m), 7);
  const __m128i hi = _mm_srli_epi16(
      _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)), r127), m), 7);
  return _mm_packus_epi16(lo, hi);
}
#endif

inline u32 MulBytes(u32 a, u32 b) {
  u32 out = 0;
  for (u32 sh = 0; sh < 32; sh += 8) out |= raster::Mul((a >> sh) & 0xFF, (b >> sh) & 0xFF) << sh;
  return out;
}

// out = the colour rows' product's b, g, r with the alpha rows' product's
// a; a missing row reads white (so does the alpha of texels without
// alpha, which the caller passes as missing).
void MergeRows(const u8* c0, const u8* c1, const u8* a0, const u8* a1, u32 n, u8* out) {
  u32 i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (ActiveSimdLevel() != SimdLevel::Scalar) {
    const __m128i white = _mm_set1_epi32(-1), rgb = _mm_set1_epi32(0xFFFFFF);
    auto load = [](const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; i + 4 <= n; i += 4) {
      const size_t o = 4 * static_cast<size_t>(i);
      __m128i c = c0 ? load(c0 + o) : white;
      if (c1) c = MulBytesSse2(c, load(c1 + o));
      __m128i a = a0 ? load(a0 + o) : white;
      if (a1) a = MulBytesSse2(a, load(a1 + o));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o),
                       _mm_or_si128(_mm_and_si128(c, rgb), _mm_andnot_si128(rgb, a)));
    }
  }
#endif
  for (; i < n; ++i) {
    const size_t o = 4 * static_cast<size_t>(i);
    u32 c = c0 ? Load32(c0 + o) : 0xFFFFFFFFu;
    if (c1) c = MulBytes(c, Load32(c1 + o));
    u32 a = a0 ? Load32(a0 + o) : 0xFFFFFFFFu;
    if (a1) a = MulBytes(a, Load32(a1 + o));
    const u32 t = (c & 0xFFFFFFu) | (a & 0xFF000000u);
    std::memcpy(out + o, &t, 4);
  }
}

// Quads of more than one stage whose stages come down to the product of
// at most two textures' colour and of at most two textures' alpha, each
// modulated by the vertex colour last or not (a screen copy seen through a
// window's shape: the copy's colour with the window's alpha; a movie
// picture through its mask: the picture's colour, its alpha times the
// mask's). Each texture is sampled row by row as a one-stage quad samples
// its texture, the rows merged, and the merged row blended by the spans
// with the colour terms as the span's colour.
bool DrawStagedQuad(const Pipeline& pl, const RasterVertex& tl, const RasterVertex& tr, const RasterVertex& bl,
                    const RasterVertex& br, i64 X0, i64 X1, i64 Y0, i64 Y1, BlendKind kind, u64* pixels) {
  Term colourTerm, alphaTerm;
  if (!FollowStages(pl, &colourTerm, &alphaTerm)) return false;
  // The rasteriser rounds the interpolated colour; a constant colour is exact.
  u16 bytes[4];
  for (int c = 0; c < 4; ++c) {
    const i64 q = (std::llrint(tl.color[c] * 65536.0) + 32768) >> 16;
    bytes[c] = static_cast<u16>(std::clamp<i64>(q, 0, 255));
  }
  SpanTerm colour, alpha;
  if (!ToSpanTerm(colourTerm, bytes[0] == 255 && bytes[1] == 255 && bytes[2] == 255, &colour) ||
      !ToSpanTerm(alphaTerm, bytes[3] == 255, &alpha))
    return false;
  const i64 xl = std::min(X0, X1), xr = std::max(X0, X1), yt = std::min(Y0, Y1), yb = std::max(Y0, Y1);
  auto ceilDiv = [](i64 a) { return (a + 255) >> 8; };
  const i64 px0 = std::max<i64>(pl.clip.left, ceilDiv(xl)), px1 = std::min<i64>(pl.clip.right, ceilDiv(xr));
  const i64 py0 = std::max<i64>(pl.clip.top, ceilDiv(yt)), py1 = std::min<i64>(pl.clip.bottom, ceilDiv(yb));
  const bool empty = xl == xr || yt == yb || px0 >= px1 || py0 >= py1;
  const i64 w = empty ? 0 : px1 - px0, h = empty ? 0 : py1 - py0;
  const u32 n = static_cast<u32>(w);
  // The sampled stages, each started once however many terms read it.
  StageRows* rows[kMaxStages] = {};
  u32 sampled[4], sampledCount = 0;
  if (!empty) {
    for (const SpanTerm* t : {&colour, &alpha})
      for (u32 i = 0; i < t->textures; ++i) {
        const u32 s = static_cast<u32>(t->texture[i]);
        if (rows[s]) continue;
        rows[s] = &StageRowBuffers(s);
        if (!rows[s]->Start(pl.stages[s], tl, tr, bl, br, X0, X1, Y0, Y1, px0, py0, n)) return false;
        sampled[sampledCount++] = s;
      }
  }
  SpanConst k;
  k.kind = kind;
  k.dstOpaque = pl.target->GetFormat() == fmt::X8R8G8B8;
  k.alphaTest = pl.alphaTest && pl.alphaFunc == cmp::GreaterEqual;
  k.alphaRef = pl.alphaRef & 0xFF;
  for (int c = 0; c < 4; ++c) k.color[c] = (c < 3 ? colour.diffuse : alpha.diffuse) ? bytes[c] : 255;
  k.modulate = !(k.color[0] == 255 && k.color[1] == 255 && k.color[2] == 255 && k.color[3] == 255);
  *pixels = 0;
  AddFastQuads(1);
  if (empty) return true;
  if (sampledCount == 0) {
    k.modulate = true;
    SelectWhiteRows(kind)(WhiteRow(n), 0, pl.target->At(static_cast<u32>(px0), static_cast<u32>(py0)),
                          pl.target->Pitch(), n, static_cast<u32>(h), k);
    *pixels = static_cast<u64>(w * h);
    return true;
  }
  // Texels without alpha read an alpha of 255: such a texture drops out of
  // the alpha product.
  int alphaTex[2] = {-1, -1};
  u32 alphaCount = 0;
  for (u32 i = 0; i < alpha.textures; ++i)
    if (!rows[alpha.texture[i]]->Opaque()) alphaTex[alphaCount++] = alpha.texture[i];
  // One texture's texels as they are, colour and alpha.
  const bool asTheyAre = colour.textures == 1 && alphaCount == 1 && alphaTex[0] == colour.texture[0];
  const SpanFn span = SelectSpan(kind);
  thread_local std::vector<u8> merged;
  if (merged.size() < static_cast<size_t>(n) * 4) merged.resize(static_cast<size_t>(n) * 4);
  const u8* row[kMaxStages] = {};
  for (i64 y = py0; y < py1; ++y) {
    for (u32 i = 0; i < sampledCount; ++i) row[sampled[i]] = rows[sampled[i]]->Row();
    auto at = [&](int s) -> const u8* { return s >= 0 ? row[s] : nullptr; };
    const u8* src = merged.data();
    if (asTheyAre)
      src = row[colour.texture[0]];
    else
      MergeRows(at(colour.texture[0]), at(colour.texture[1]), at(alphaTex[0]), at(alphaTex[1]), n, merged.data());
    span(src, pl.target->At(static_cast<u32>(px0), static_cast<u32>(y)), n, k);
  }
  *pixels = static_cast<u64>(w * h);
  return true;
}

// A quad's corners in the order top-left, top-right, bottom-left,
// bottom-right: positions, the texture coordinates of the set stage 0
// reads, and the one colour of all four (b, g, r, a).
struct QuadCorners {
  double x[4], y[4], u[4], v[4];
  u16 color[4];
};

// A one-stage quad set up for drawing: its covered pixels, the spans'
// constants and, when textured, the texture and the walks of its columns
// and rows started at the first covered pixel.
struct QuadSetup {
  i64 px0 = 0, py0 = 0, w = 0, h = 0;  // w, h 0: nothing covered
  BlendKind kind = BlendKind::Normal;
  SpanConst k;
  const PixelBuffer* level = nullptr;  // null: white texels
  AxisWalk colWalk, rowWalk;
};

enum class QuadUse { Refused, Staged, OneStage };

// llrint(v) for the positions and coordinates of quads (|v| below 2^53):
// the conversion rounds by the current mode, as llrint does.
inline i64 RoundToInt(double v) {
#if defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd(v));
#else
  return std::llrint(v);
#endif
}

// Whether the corners make a quad this path covers, and how; for one stage,
// fills `q` (`level`: the texture's level 0, as the draw reads it).
__attribute__((always_inline)) inline QuadUse SetUpCorners(const Pipeline& pl, const QuadStates& s,
                                                          const PixelBuffer* level, const QuadCorners& c,
                                                          QuadSetup* q) {
  // Axis-aligned: the corners snap to one rectangle.
  const i64 X0 = RoundToInt(c.x[0] * 256.0), X1 = RoundToInt(c.x[1] * 256.0);
  const i64 Y0 = RoundToInt(c.y[0] * 256.0), Y1 = RoundToInt(c.y[2] * 256.0);
  if (RoundToInt(c.x[2] * 256.0) != X0 || RoundToInt(c.y[1] * 256.0) != Y0 || RoundToInt(c.x[3] * 256.0) != X1 ||
      RoundToInt(c.y[3] * 256.0) != Y1)
    return QuadUse::Refused;
  if (s.use == QuadStates::Use::Staged) return QuadUse::Staged;
  // u must follow x alone and v y alone.
  if (s.texture && (c.u[0] != c.u[2] || c.u[1] != c.u[3] || c.v[0] != c.v[1] || c.v[2] != c.v[3]))
    return QuadUse::Refused;
  q->kind = s.kind;
  q->w = 0;
  // Covered pixels: centres in [min, max) on both axes, inside the clip.
  const i64 xl = std::min(X0, X1), xr = std::max(X0, X1), yt = std::min(Y0, Y1), yb = std::max(Y0, Y1);
  auto ceilDiv = [](i64 a) { return (a + 255) >> 8; };
  const i64 px0 = std::max<i64>(pl.clip.left, ceilDiv(xl)), px1 = std::min<i64>(pl.clip.right, ceilDiv(xr));
  const i64 py0 = std::max<i64>(pl.clip.top, ceilDiv(yt)), py1 = std::min<i64>(pl.clip.bottom, ceilDiv(yb));
  if (xl == xr || yt == yb || px0 >= px1 || py0 >= py1) return QuadUse::OneStage;

  SpanConst& k = q->k;
  k = SpanConst{};
  k.kind = s.kind;
  k.dstOpaque = s.dstOpaque;
  k.alphaTest = s.alphaTest;
  k.alphaRef = s.alphaRef;
  // S.a = T.a is mul(T.a, 255); S.a = diffuse alpha is mul(255, diffuse alpha).
  const u16 alpha = s.alphaFromTexture ? u16{255} : c.color[3];
  for (int i = 0; i < 3; ++i) k.color[i] = c.color[i];
  k.color[3] = alpha;
  if (!s.texture) {
    // White texels modulated by the colour.
    k.modulate = true;
    k.srcOpaque = false;
  } else {
    // (From the values, not the fields just stored: reading those back at
    // another width stalls.)
    k.modulate = !(c.color[0] == 255 && c.color[1] == 255 && c.color[2] == 255 && alpha == 255);
    k.srcOpaque = s.srcOpaque;
    const i64 W = level->Width(), H = level->Height();
    const double uw = static_cast<double>(W) * 65536.0, vh = static_cast<double>(H) * 65536.0;
    const double ua = c.u[0] * uw, ub = c.u[1] * uw, va = c.v[0] * vh, vb = c.v[2] * vh;
    if (!(std::fabs(ua) < kCoordLimit && std::fabs(ub) < kCoordLimit && std::fabs(va) < kCoordLimit &&
          std::fabs(vb) < kCoordLimit))
      return QuadUse::Refused;
    q->colWalk.Start(px0, X0, X1, RoundToInt(ua), RoundToInt(ub), s.linear, W, s.addressU);
    q->rowWalk.Start(py0, Y0, Y1, RoundToInt(va), RoundToInt(vb), s.linear, H, s.addressV);
  }
  q->level = s.texture ? level : nullptr;
  q->px0 = px0;
  q->py0 = py0;
  q->w = px1 - px0;
  q->h = py1 - py0;
  return QuadUse::OneStage;
}

// The corners of six rasteriser vertices in the sprite pattern, when they
// have one colour and one rhw and lie inside the guard band; the colour as
// the rasteriser rounds it.
bool CornersOf(const QuadStates& s, const RasterVertex v[6], QuadCorners* c) {
  const RasterVertex* corner[4] = {&v[0], &v[1], &v[2], &v[4]};
  const RasterVertex& tl = v[0];
  for (int i = 0; i < 4; ++i) {
    const RasterVertex& p = *corner[i];
    if (!(std::fabs(p.x) <= kGuard) || !(std::fabs(p.y) <= kGuard)) return false;
    // Equal bits are equal values (a colour of -0 and one of 0 go to the rasteriser).
    if (p.rhw != tl.rhw || std::memcmp(p.color, tl.color, sizeof tl.color) != 0) return false;
    c->x[i] = p.x;
    c->y[i] = p.y;
    c->u[i] = p.u[s.texCoord];
    c->v[i] = p.v[s.texCoord];
  }
  // The rasteriser rounds the interpolated colour; a constant colour is exact.
  for (int i = 0; i < 4; ++i) {
    const i64 q = (static_cast<i64>(static_cast<u32>(std::llrint(tl.color[i] * 65536.0))) + 32768) >> 16;
    c->color[i] = static_cast<u16>(std::clamp<i64>(q, 0, 255));
  }
  return true;
}

inline float LoadFloat(const u8* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// The corners of a quad straight from the caller's vertex bytes (vertices
// 0, 1, 2 and 4 of six), when they lie in the guard band with one colour
// and one rhw.
__attribute__((always_inline)) inline bool CornersOfBytes(const QuadVertexBytes& l, const u8* const p[4],
                                                          QuadCorners* c) {
  const float rhw = LoadFloat(p[0] + 12);
  u32 colour = 0xFFFFFFFFu;
  if (l.hasDiffuse) std::memcpy(&colour, p[0] + l.diffuseOffset, 4);
  for (int i = 0; i < 4; ++i) {
    const double x = LoadFloat(p[i]), y = LoadFloat(p[i] + 4);
    if (!(std::fabs(x) <= kGuard) || !(std::fabs(y) <= kGuard) || LoadFloat(p[i] + 12) != rhw) return false;
    if (l.hasDiffuse && std::memcmp(&colour, p[i] + l.diffuseOffset, 4) != 0) return false;
    c->x[i] = x;
    c->y[i] = y;
    c->u[i] = l.coords ? LoadFloat(p[i] + l.coordOffset) : 0.0;
    c->v[i] = l.coords ? LoadFloat(p[i] + l.coordOffset + 4) : 0.0;
  }
  for (int i = 0; i < 4; ++i) c->color[i] = static_cast<u16>((colour >> (8 * i)) & 0xFF);
  return true;
}

void DrawSampledQuad(const Pipeline& pl, QuadSetup& q);

// Draws a one-stage quad set up by SetUpCorners; `pixels` counts the pixels
// covered. The plain cases are inline: for a small quad the calls would cost
// more than its pixels.
__attribute__((always_inline)) inline void DrawOneStageQuad(const Pipeline& pl, QuadSetup& q, u64* pixels) {
  *pixels = 0;
  if (q.w == 0) return;
  const i64 px0 = q.px0, py0 = q.py0, w = q.w, h = q.h;
  const BlendKind kind = q.kind;
  const SpanConst& k = q.k;
  const PixelBuffer* level = q.level;
  *pixels = static_cast<u64>(w * h);
  if (!level) {
    SelectWhiteRows(kind)(WhiteRow(static_cast<u32>(w)), 0, pl.target->At(static_cast<u32>(px0), static_cast<u32>(py0)),
                         pl.target->Pitch(), static_cast<u32>(w), static_cast<u32>(h), k);
    return;
  }
  i64 firstCol, firstRow;
  if (q.colWalk.ExactRun(w, &firstCol) && q.rowWalk.ExactRun(h, &firstRow)) {
    // Texel-exact both ways: one texel row per target row.
    const u8* src = level->Row(static_cast<u32>(firstRow)) + static_cast<size_t>(firstCol) * 4;
    u8* dst = pl.target->At(static_cast<u32>(px0), static_cast<u32>(py0));
    SelectSpanRows(kind)(src, level->Pitch(), dst, pl.target->Pitch(), static_cast<u32>(w), static_cast<u32>(h), k);
    return;
  }
  DrawSampledQuad(pl, q);
}

// The rest of DrawOneStageQuad: texels gathered, filtered or scaled per row.
__attribute__((noinline)) void DrawSampledQuad(const Pipeline& pl, QuadSetup& q) {
  const i64 px0 = q.px0, py0 = q.py0, w = q.w, h = q.h;
  const BlendKind kind = q.kind;
  const SpanConst& k = q.k;
  const PixelBuffer* level = q.level;
  AxisWalk& rowWalk = q.rowWalk;
  Columns& cols = ColumnBuffers();
  BuildColumns(cols, q.colWalk, w);
  const SpanFn span = SelectSpan(kind);
  const TwoRowBlendFn twoRows = SelectTwoRowBlend();
  thread_local std::vector<u8> gathered;
  if (gathered.size() < static_cast<size_t>(w) * 4) gathered.resize(static_cast<size_t>(w) * 4);
  const u32 n = static_cast<u32>(w);
#if defined(__x86_64__) || defined(__i386__)
  const bool avx2 = ActiveSimdLevel() >= SimdLevel::Avx2;
#else
  const bool avx2 = false;
#endif
  // A magnified bilinear quad reads each texel row for several target rows:
  // the column pass of a texel row is kept for all of them.
  const bool filterRows = avx2 && !cols.exact && rowWalk.coord.dq > -65536 && rowWalk.coord.dq < 65536;
  FilteredRows& filtered = FilteredRowBuffers();
  if (filterRows) filtered.Reset(n);
  // The gathered texels of the last row, which the next row may read again.
  i64 lastR0 = -1, lastR1 = -1;
  u32 lastB = 0;
  for (i64 y = py0; y < py0 + h; ++y, rowWalk.Next()) {
    i64 r0, r1;
    u32 b;
    rowWalk.Taps(&r0, &r1, &b);
    u8* dst = pl.target->At(static_cast<u32>(px0), static_cast<u32>(y));
    const u8* row0 = level->Row(static_cast<u32>(r0));
    if (b == 0 && cols.contiguous) {
      span(row0 + static_cast<size_t>(cols.first) * 4, dst, n, k);
      continue;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (filterRows) {
      // The row pass blends straight into the target.
      const i16* h0 = filtered.Row(r0, *level, cols, b == 0 ? -1 : r1);
      const i16* h1 = b == 0 ? h0 : filtered.Row(r1, *level, cols, r0);
      if (BlendFilteredRowsIntoAvx2(h0, h1, b, n, dst, k)) continue;
    }
#endif
    u8* g = gathered.data();
    if (r0 == lastR0 && r1 == lastR1 && b == lastB) {
      span(g, dst, n, k);
      continue;
    }
    lastR0 = r0;
    lastR1 = r1;
    lastB = b;
    if (b == 0 && cols.exact) {
#if defined(__x86_64__) || defined(__i386__)
      if (avx2) {
        GatherTexelsAvx2(row0, cols.i0.data(), n, g);
        span(g, dst, n, k);
        continue;
      }
#endif
      for (u32 c = 0; c < n; ++c) std::memcpy(g + 4 * c, row0 + static_cast<size_t>(cols.i0[c]) * 4, 4);
    } else if (cols.contiguous) {
      // Texel-exact columns between two rows: the columns' weights are 0.
      const size_t first = static_cast<size_t>(cols.first) * 4;
      twoRows(row0 + first, level->Row(static_cast<u32>(r1)) + first, b, 4 * n, g);
#if defined(__x86_64__) || defined(__i386__)
    } else if (filterRows) {
      const i16* h0 = filtered.Row(r0, *level, cols, b == 0 ? -1 : r1);
      const i16* h1 = b == 0 ? h0 : filtered.Row(r1, *level, cols, r0);
      BlendFilteredRowsAvx2(h0, h1, b, n, g);
#endif
    } else {
      BilerpRow(row0, level->Row(static_cast<u32>(r1)), cols, b, n, g);
    }
    span(g, dst, n, k);
  }
}

// The level a one-stage draw reads of its texture (null without one).
const PixelBuffer* LevelOf(const QuadStates& s) { return s.texture ? &s.texture->Level(0)->Pixels() : nullptr; }

}  // namespace

void PrepareQuadStates(const Pipeline& pl, QuadStates* out) {
  QuadStates& s = *out;
  s = QuadStates{};
  // No perspective, no depth, every channel written.
  if (pl.program || pl.depth || pl.cullMode != cull::None || pl.writeMask != 0xF) return;
  if (pl.alphaTest && pl.alphaFunc != cmp::GreaterEqual && pl.alphaFunc != cmp::Always) return;
  if (!Is32(pl.target->GetFormat())) return;
  if (!SpanBlendKind(pl, &s.kind)) return;
  if (pl.stageCount > 1) {
    s.use = QuadStates::Use::Staged;
    return;
  }
  AlphaFrom alphaFrom;
  const StageUse use = ClassifyStage(pl, &alphaFrom);
  if (use == StageUse::Unsupported) return;
  const raster::StageSetup& st = pl.stages[0];
  const Texture* tex = use == StageUse::ModulateTexture ? st.texture : nullptr;
  if (tex) {
    if (tex->StoredLevels() != 1 && st.mipFilter != filter::None) return;
    if (IsLinear(st.magFilter) != IsLinear(st.minFilter)) return;
    if (st.addressU == address::Border || st.addressV == address::Border) return;
    const Format f = tex->Level(0)->Pixels().GetFormat();
    if (!Is32(f)) return;
    s.texture = tex;
    s.texCoord = std::min<u32>(st.texCoord, raster::kMaxTexCoords - 1);
    s.linear = IsLinear(st.magFilter);
    s.addressU = st.addressU;
    s.addressV = st.addressV;
    s.srcOpaque = f == fmt::X8R8G8B8 || alphaFrom == AlphaFrom::Diffuse;
  }
  s.alphaFromTexture = alphaFrom == AlphaFrom::Texture;
  s.dstOpaque = pl.target->GetFormat() == fmt::X8R8G8B8;
  s.alphaTest = pl.alphaTest && pl.alphaFunc == cmp::GreaterEqual;
  s.alphaRef = pl.alphaRef & 0xFF;
  s.use = QuadStates::Use::OneStage;
}

bool TryDrawQuadBytes(const Pipeline& pl, const QuadStates& s, const QuadVertexBytes& l, const u8* const p[4],
                      u64* pixels) {
  if (s.use != QuadStates::Use::OneStage) return false;
  QuadCorners c;
  if (!CornersOfBytes(l, p, &c)) return false;
  QuadSetup q;
  if (SetUpCorners(pl, s, LevelOf(s), c, &q) != QuadUse::OneStage) return false;
  DrawOneStageQuad(pl, q, pixels);
  return true;
}

void CountFastQuads(u64 quads) { AddFastQuads(quads); }

bool TryDrawSpriteQuad(const Pipeline& pl, const RasterVertex v[6], u64* pixels, bool repeatsChecked) {
  QuadStates s;
  PrepareQuadStates(pl, &s);
  if (s.use == QuadStates::Use::Refused) return false;
  // The sprite pattern, one colour, inside the guard band.
  if (!repeatsChecked && (!SameVertex(v[1], v[3]) || !SameVertex(v[2], v[5]))) return false;
  QuadCorners c;
  if (!CornersOf(s, v, &c)) return false;
  QuadSetup q;
  switch (SetUpCorners(pl, s, LevelOf(s), c, &q)) {
    case QuadUse::Refused: return false;
    case QuadUse::Staged: {
      const RasterVertex &tl = v[0], &tr = v[1], &bl = v[2];
      return DrawStagedQuad(pl, tl, tr, bl, v[4], std::llrint(tl.x * 256.0), std::llrint(tr.x * 256.0),
                            std::llrint(tl.y * 256.0), std::llrint(bl.y * 256.0), s.kind, pixels);
    }
    case QuadUse::OneStage: break;
  }
  AddFastQuads(1);
  DrawOneStageQuad(pl, q, pixels);
  return true;
}

bool TryDrawOverlappingQuads(const Pipeline& pl, const RasterVertex* v, u32 quads, u64* pixels) {
  if (quads < 2 || quads > kMaxOverlappingQuads) return false;
  struct Run {
    const u8* src;
    std::ptrdiff_t pitch;
    i64 px0, py0, w, h;
    SpanConst k;
  };
  Run runs[kMaxOverlappingQuads];
  u32 count = 0;
  const u8* target = pl.target->Row(0);
  const size_t targetBytes = pl.target->Bytes();
  i64 top = INT64_MAX, bottom = INT64_MIN, left = INT64_MAX, right = INT64_MIN;
  u64 covered = 0;
  QuadStates states;
  PrepareQuadStates(pl, &states);
  if (states.use != QuadStates::Use::OneStage) return false;
  const PixelBuffer* level = LevelOf(states);
  for (u32 i = 0; i < quads; ++i) {
    const RasterVertex* quad = v + 6 * static_cast<size_t>(i);
    QuadCorners c;
    QuadSetup q;
    if (!SameVertex(quad[1], quad[3]) || !SameVertex(quad[2], quad[5]) || !CornersOf(states, quad, &c) ||
        SetUpCorners(pl, states, level, c, &q) != QuadUse::OneStage)
      return false;
    if (q.w == 0) continue;
    i64 firstCol, firstRow;
    if (!q.level || !q.colWalk.ExactRun(q.w, &firstCol) || !q.rowWalk.ExactRun(q.h, &firstRow)) return false;
    // The texels must not be the target's own pixels, which the quads before change.
    const u8* texels = q.level->Row(0);
    if (texels < target + targetBytes && target < texels + q.level->Bytes()) return false;
    runs[count++] = Run{q.level->Row(static_cast<u32>(firstRow)) + static_cast<size_t>(firstCol) * 4, q.level->Pitch(),
                        q.px0, q.py0, q.w, q.h, q.k};
    top = std::min(top, q.py0);
    bottom = std::max(bottom, q.py0 + q.h);
    left = std::min(left, q.px0);
    right = std::max(right, q.px0 + q.w);
    covered += static_cast<u64>(q.w * q.h);
  }
  // Worth it where the quads lie over each other, each pixel blended
  // several times: then a target row stays in the cache for all of them.
  if (count < 2 || 2 * covered < 3 * static_cast<u64>((bottom - top) * (right - left))) return false;
  // Opaque texels blended normally with one alpha each (a blur's copies):
  // the layers' kernel keeps the target row in registers across them.
  bool layered = true;
  u32 alpha[kMaxOverlappingQuads];
  bool drawn[kMaxOverlappingQuads];
  for (u32 i = 0; i < count && layered; ++i) {
    const SpanConst& k = runs[i].k;
    const bool white = !k.modulate || (k.color[0] == 255 && k.color[1] == 255 && k.color[2] == 255);
    layered = k.kind == BlendKind::Normal && k.srcOpaque && white;
    alpha[i] = k.modulate ? k.color[3] : 255;
    // An alpha the test turns away draws nothing.
    drawn[i] = !(k.alphaTest && alpha[i] < (k.alphaRef & 0xFF));
  }
  static_assert(kMaxOverlappingQuads <= kMaxLayers);
  if (layered) {
    const bool dstOpaque = pl.target->GetFormat() == fmt::X8R8G8B8;
    Layer layers[kMaxOverlappingQuads];
    for (i64 y = top; y < bottom; ++y) {
      u32 m = 0;
      for (u32 i = 0; i < count; ++i) {
        const Run& r = runs[i];
        if (y < r.py0 || y >= r.py0 + r.h || !drawn[i]) continue;
        layers[m++] = Layer{r.src + (y - r.py0) * r.pitch, r.px0, r.px0 + r.w, alpha[i]};
      }
      BlendLayersRow(layers, m, pl.target->At(0, static_cast<u32>(y)), left, right, dstOpaque);
    }
    AddFastQuads(quads);
    gOverlappingDraws.fetch_add(1, std::memory_order_relaxed);
    *pixels = covered;
    return true;
  }
  const SpanFn span = SelectSpan(runs[0].k.kind);
  for (i64 y = top; y < bottom; ++y)
    for (u32 i = 0; i < count; ++i) {
      const Run& r = runs[i];
      if (y < r.py0 || y >= r.py0 + r.h) continue;
      span(r.src + (y - r.py0) * r.pitch, pl.target->At(static_cast<u32>(r.px0), static_cast<u32>(y)),
           static_cast<u32>(r.w), r.k);
    }
  AddFastQuads(quads);
  gOverlappingDraws.fetch_add(1, std::memory_order_relaxed);
  *pixels = covered;
  return true;
}

u64 FastQuadCount() {
  CountRegistry& r = Counts();
  std::lock_guard<std::mutex> l(r.lock);
  u64 n = r.ended;
  for (const QuadCounts* c : r.live) n += c->quads.load(std::memory_order_relaxed);
  return n;
}

u64 OverlappingDrawCount() { return gOverlappingDraws.load(std::memory_order_relaxed); }

}  // namespace plat::gfx::fast
