// Axis-aligned sprite quads, row by row.
#include "platform/gfx/fast/QuadPath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/fast/BlendSpans.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::gfx::fast {
namespace {

using raster::Pipeline;
using raster::RasterVertex;
using i128 = __int128;

std::atomic<u64> gFastQuads{0};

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

i64 FloorDiv(i128 n, i128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  i128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return static_cast<i64>(q);
}

i64 WrapIndex(i64 i, i64 n, u32 mode) {
  switch (mode) {
    case address::Clamp: return std::clamp<i64>(i, 0, n - 1);
    case address::Mirror: {
      i64 m = i % (2 * n);
      if (m < 0) m += 2 * n;
      return m < n ? m : 2 * n - 1 - m;
    }
    default: {
      i64 m = i % n;
      return m < 0 ? m + n : m;
    }
  }
}

bool IsLinear(u32 f) { return f == filter::Linear || f == filter::Anisotropic; }

// Per column (or row) of the quad: the texel indices and the bilinear
// weight, as the rasteriser's sampler derives them from the 16.16 texel
// coordinate.
struct Axis {
  std::vector<i32> i0, i1;
  std::vector<u16> w;
  bool exact = true;       // every weight 0: a plain texel fetch
  bool contiguous = true;  // i0 runs up by one (exact only)
};

// Texel coordinate (16.16) at pixel centre p (1/256 units) of a quad edge
// from e0 (value a0) to e1 (value a1): floor of the exact interpolation.
i64 CoordAt(i64 p, i64 e0, i64 e1, i64 a0, i64 a1) {
  return FloorDiv(static_cast<i128>(a0) * (e1 - e0) + static_cast<i128>(a1 - a0) * (p - e0), e1 - e0);
}

void BuildAxis(Axis& ax, i64 first, i64 count, i64 e0, i64 e1, i64 a0, i64 a1, bool linear, i64 size, u32 mode) {
  ax.i0.resize(static_cast<size_t>(count));
  ax.i1.resize(static_cast<size_t>(count));
  ax.w.resize(static_cast<size_t>(count));
  ax.exact = true;
  ax.contiguous = true;
  for (i64 k = 0; k < count; ++k) {
    const i64 c = CoordAt((first + k) * 256, e0, e1, a0, a1);
    i64 i, wgt;
    if (linear) {
      const i64 f = (c - 32768) >> 8;
      i = f >> 8;
      wgt = f & 255;
    } else {
      i = c >> 16;
      wgt = 0;
    }
    ax.i0[static_cast<size_t>(k)] = static_cast<i32>(WrapIndex(i, size, mode));
    ax.i1[static_cast<size_t>(k)] = static_cast<i32>(WrapIndex(i + 1, size, mode));
    ax.w[static_cast<size_t>(k)] = static_cast<u16>(wgt);
    if (wgt != 0) ax.exact = false;
    if (k > 0 && ax.i0[static_cast<size_t>(k)] != ax.i0[static_cast<size_t>(k - 1)] + 1) ax.contiguous = false;
  }
  if (!ax.exact) ax.contiguous = false;
}

inline u32 Load32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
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

#if defined(__x86_64__) || defined(__i386__)
// The same sums with one pixel's four channels in 32-bit lanes.
__attribute__((target("avx2"))) void BilerpRowAvx2(const u8* row0, const u8* row1, const Axis& cols, u32 b, u32 n,
                                                   u8* out) {
  const __m128i round = _mm_set1_epi32(32768);
  for (u32 c = 0; c < n; ++c) {
    const u32 a = cols.w[c];
    const size_t x0 = static_cast<size_t>(cols.i0[c]) * 4, x1 = static_cast<size_t>(cols.i1[c]) * 4;
    const __m128i t00 = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(row0 + x0))));
    const __m128i t10 = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(row0 + x1))));
    const __m128i t01 = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(row1 + x0))));
    const __m128i t11 = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(row1 + x1))));
    const __m128i w00 = _mm_set1_epi32(static_cast<int>((256 - a) * (256 - b)));
    const __m128i w10 = _mm_set1_epi32(static_cast<int>(a * (256 - b)));
    const __m128i w01 = _mm_set1_epi32(static_cast<int>((256 - a) * b));
    const __m128i w11 = _mm_set1_epi32(static_cast<int>(a * b));
    __m128i sum = _mm_add_epi32(_mm_mullo_epi32(t00, w00), _mm_mullo_epi32(t10, w10));
    sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_mullo_epi32(t01, w01), _mm_mullo_epi32(t11, w11)));
    sum = _mm_srli_epi32(_mm_add_epi32(sum, round), 16);
    const __m128i packed = _mm_packus_epi16(_mm_packus_epi32(sum, sum), _mm_setzero_si128());
    const u32 v = static_cast<u32>(_mm_cvtsi128_si32(packed));
    std::memcpy(out + static_cast<size_t>(c) * 4, &v, 4);
  }
}
#endif

bool Is32(Format f) { return f == fmt::A8R8G8B8 || f == fmt::X8R8G8B8; }

// A row of white texels for untextured quads.
const u8* WhiteRow(u32 n) {
  thread_local std::vector<u8> white;
  if (white.size() < static_cast<size_t>(n) * 4) white.assign(static_cast<size_t>(std::max<u32>(n, 2048)) * 4, 0xFF);
  return white.data();
}

// Which stage-0 setting the spans cover: S = mul(T, diffuse) for colour and
// alpha (T white without a texture), or S = diffuse.
enum class StageUse { Unsupported, ModulateTexture, DiffuseOnly };

bool IsPair(u32 a1, u32 a2, u32 x, u32 y) { return (a1 == x && a2 == y) || (a1 == y && a2 == x); }

StageUse ClassifyStage(const Pipeline& pl) {
  if (pl.stageCount != 1) return StageUse::Unsupported;
  const raster::StageSetup& s = pl.stages[0];
  if (s.colorOp == top::Modulate && s.alphaOp == top::Modulate && IsPair(s.colorArg1, s.colorArg2, ta::Texture, ta::Diffuse) &&
      IsPair(s.alphaArg1, s.alphaArg2, ta::Texture, ta::Diffuse))
    return StageUse::ModulateTexture;
  if (s.colorOp == top::SelectArg1 && s.alphaOp == top::SelectArg1 && s.colorArg1 == ta::Diffuse &&
      s.alphaArg1 == ta::Diffuse)
    return StageUse::DiffuseOnly;
  return StageUse::Unsupported;
}

bool ClassifyBlend(const Pipeline& pl, BlendKind* out) {
  if (!pl.blendOn) {
    *out = BlendKind::Opaque;
    return true;
  }
  const u32 s = pl.srcBlend, d = pl.destBlend, op = pl.blendOp;
  if (s == blend::SrcAlpha && d == blend::InvSrcAlpha && op == blendop::Add) *out = BlendKind::Normal;
  else if (s == blend::SrcAlpha && d == blend::One && op == blendop::Add) *out = BlendKind::Add;
  else if (s == blend::SrcAlpha && d == blend::One && op == blendop::RevSubtract) *out = BlendKind::Sub;
  else if (s == blend::DestColor && d == blend::Zero && op == blendop::Add) *out = BlendKind::Multi;
  else return false;
  return true;
}

}  // namespace

bool TryDrawSpriteQuad(const Pipeline& pl, const RasterVertex v[6], u64* pixels) {
  // The sprite pattern, axis-aligned, one colour, no perspective, no depth.
  if (!SameVertex(v[1], v[3]) || !SameVertex(v[2], v[5])) return false;
  const RasterVertex &tl = v[0], &tr = v[1], &bl = v[2], &br = v[4];
  if (pl.program || pl.depth || pl.cullMode != cull::None || pl.writeMask != 0xF) return false;
  for (const RasterVertex* p : {&tl, &tr, &bl, &br}) {
    if (!(std::fabs(p->x) <= kGuard) || !(std::fabs(p->y) <= kGuard)) return false;
    if (p->rhw != tl.rhw) return false;
    for (int c = 0; c < 4; ++c)
      if (p->color[c] != tl.color[c]) return false;
  }
  const i64 X0 = std::llrint(tl.x * 256.0), X1 = std::llrint(tr.x * 256.0);
  const i64 Y0 = std::llrint(tl.y * 256.0), Y1 = std::llrint(bl.y * 256.0);
  if (std::llrint(bl.x * 256.0) != X0 || std::llrint(tr.y * 256.0) != Y0 || std::llrint(br.x * 256.0) != X1 ||
      std::llrint(br.y * 256.0) != Y1)
    return false;

  const StageUse use = ClassifyStage(pl);
  BlendKind kind;
  if (use == StageUse::Unsupported || !ClassifyBlend(pl, &kind)) return false;
  if (pl.alphaTest && pl.alphaFunc != cmp::GreaterEqual && pl.alphaFunc != cmp::Always) return false;
  if (!Is32(pl.target->GetFormat())) return false;
  const raster::StageSetup& st = pl.stages[0];
  const Texture* tex = use == StageUse::ModulateTexture ? st.texture : nullptr;
  const PixelBuffer* level = nullptr;
  u32 tc = 0;
  if (tex) {
    if (tex->StoredLevels() != 1 && st.mipFilter != filter::None) return false;
    if (IsLinear(st.magFilter) != IsLinear(st.minFilter)) return false;
    if (st.addressU == address::Border || st.addressV == address::Border) return false;
    level = &tex->Level(0)->Pixels();
    if (!Is32(level->GetFormat())) return false;
    tc = std::min<u32>(st.texCoord, raster::kMaxTexCoords - 1);
    // u must follow x alone and v y alone.
    if (tl.u[tc] != bl.u[tc] || tr.u[tc] != br.u[tc] || tl.v[tc] != tr.v[tc] || bl.v[tc] != br.v[tc]) return false;
  }

  // Covered pixels: centres in [min, max) on both axes, inside the clip.
  const i64 xl = std::min(X0, X1), xr = std::max(X0, X1), yt = std::min(Y0, Y1), yb = std::max(Y0, Y1);
  auto ceilDiv = [](i64 a) { return (a + 255) >> 8; };
  const i64 px0 = std::max<i64>(pl.clip.left, ceilDiv(xl)), px1 = std::min<i64>(pl.clip.right, ceilDiv(xr));
  const i64 py0 = std::max<i64>(pl.clip.top, ceilDiv(yt)), py1 = std::min<i64>(pl.clip.bottom, ceilDiv(yb));
  *pixels = 0;
  gFastQuads.fetch_add(1, std::memory_order_relaxed);
  if (xl == xr || yt == yb || px0 >= px1 || py0 >= py1) return true;
  const i64 w = px1 - px0, h = py1 - py0;

  SpanConst k;
  k.kind = kind;
  k.dstOpaque = pl.target->GetFormat() == fmt::X8R8G8B8;
  k.alphaTest = pl.alphaTest && pl.alphaFunc == cmp::GreaterEqual;
  k.alphaRef = pl.alphaRef & 0xFF;
  // The rasteriser rounds the interpolated colour; a constant colour is exact.
  const u32 col[4] = {static_cast<u32>(std::llrint(tl.color[0] * 65536.0)), static_cast<u32>(std::llrint(tl.color[1] * 65536.0)),
                      static_cast<u32>(std::llrint(tl.color[2] * 65536.0)), static_cast<u32>(std::llrint(tl.color[3] * 65536.0))};
  for (int c = 0; c < 4; ++c) {
    const i64 q = (static_cast<i64>(col[c]) + 32768) >> 16;
    k.color[c] = static_cast<u16>(std::clamp<i64>(q, 0, 255));
  }
  if (use == StageUse::DiffuseOnly || !tex) {
    // S = diffuse: white texels modulated by the colour.
    k.modulate = true;
    k.srcOpaque = false;
  } else {
    k.modulate = !(k.color[0] == 255 && k.color[1] == 255 && k.color[2] == 255 && k.color[3] == 255);
    k.srcOpaque = level->GetFormat() == fmt::X8R8G8B8;
  }
  const SpanFn span = SelectSpan(kind);

  if (!level) {
    const u8* white = WhiteRow(static_cast<u32>(w));
    for (i64 y = py0; y < py1; ++y)
      span(white, pl.target->At(static_cast<u32>(px0), static_cast<u32>(y)), static_cast<u32>(w), k);
    *pixels = static_cast<u64>(w * h);
    return true;
  }

  const bool linear = IsLinear(st.magFilter);
  const i64 W = level->Width(), H = level->Height();
  Axis cols, rows;
  BuildAxis(cols, px0, w, X0, X1, std::llrint(tl.u[tc] * static_cast<double>(W) * 65536.0),
            std::llrint(tr.u[tc] * static_cast<double>(W) * 65536.0), linear, W, st.addressU);
  BuildAxis(rows, py0, h, Y0, Y1, std::llrint(tl.v[tc] * static_cast<double>(H) * 65536.0),
            std::llrint(bl.v[tc] * static_cast<double>(H) * 65536.0), linear, H, st.addressV);
  thread_local std::vector<u8> gathered;
  gathered.resize(static_cast<size_t>(w) * 4);
  for (i64 r = 0; r < h; ++r) {
    u8* dst = pl.target->At(static_cast<u32>(px0), static_cast<u32>(py0 + r));
    const u8* row0 = level->Row(static_cast<u32>(rows.i0[static_cast<size_t>(r)]));
    const u32 b = rows.w[static_cast<size_t>(r)];
    if (b == 0 && cols.exact && cols.contiguous) {
      span(row0 + static_cast<size_t>(cols.i0[0]) * 4, dst, static_cast<u32>(w), k);
      continue;
    }
    u8* g = gathered.data();
    if (b == 0 && cols.exact) {
      for (i64 c = 0; c < w; ++c) std::memcpy(g + c * 4, row0 + static_cast<size_t>(cols.i0[static_cast<size_t>(c)]) * 4, 4);
    } else {
      const u8* row1 = level->Row(static_cast<u32>(rows.i1[static_cast<size_t>(r)]));
#if defined(__x86_64__) || defined(__i386__)
      if (ActiveSimdLevel() == SimdLevel::Avx2) {
        BilerpRowAvx2(row0, row1, cols, b, static_cast<u32>(w), g);
        span(g, dst, static_cast<u32>(w), k);
        continue;
      }
#endif
      for (i64 c = 0; c < w; ++c) {
        const size_t x0 = static_cast<size_t>(cols.i0[static_cast<size_t>(c)]) * 4;
        const size_t x1 = static_cast<size_t>(cols.i1[static_cast<size_t>(c)]) * 4;
        const u32 t = Bilerp(Load32(row0 + x0), Load32(row0 + x1), Load32(row1 + x0), Load32(row1 + x1),
                             cols.w[static_cast<size_t>(c)], b);
        std::memcpy(g + c * 4, &t, 4);
      }
    }
    span(g, dst, static_cast<u32>(w), k);
  }
  *pixels = static_cast<u64>(w * h);
  return true;
}

u64 FastQuadCount() { return gFastQuads.load(std::memory_order_relaxed); }

}  // namespace plat::gfx::fast
