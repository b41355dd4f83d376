// Affine blits: the placement (AffineBlit), the row kernels that walk the
// covered rectangle with 16.16 steps and sample the nearest source pixel,
// and the two affine table sets.
#include <atomic>

#include "PixelOps/AffineBlit.h"
#include "PixelOps/BlendKernelsAvx2.h"

namespace pixelops {
namespace {

using AffineKernel = void (*)(const AffineBlitParams* p, const RECT* box, i64 su, i64 sv, const FixedMatrix* m);

// The copy samplers as pixel operators: bytes 0..N-1 of the source pixel.
template <int N>
struct OpCopy {
  template <class Mode, Path P>
  struct Op {
    static void Run(u8* d, const u8* s, const u8*, u32, u8*, u32, const PixelCtx&) { std::memcpy(d, s, N); }
  };
};
// Bytes 0..2 of a 4-byte pixel as one word, the destination's fourth byte kept.
template <class Mode, Path P>
struct OpCopy3Of4 {
  static void Run(u8* d, const u8* s, const u8*, u32, u8*, u32, const PixelCtx&) {
    u32 sv, dv;
    std::memcpy(&sv, s, 4);
    std::memcpy(&dv, d, 4);
    dv = (dv & 0xFF000000u) | (sv & 0x00FFFFFFu);
    std::memcpy(d, &dv, 4);
  }
};

inline i32 Low32(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }

// Floor and ceiling of a / b for b != 0.
inline i64 FloorDiv(i64 a, i64 b) {
  const i64 q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline i64 CeilDiv(i64 a, i64 b) { return -FloorDiv(-a, b); }

// The steps i in [lo, hi] for which 0 <= start + i * step < limit.
inline void Inside(i64 start, i64 step, i64 limit, i64* lo, i64* hi) {
  if (step == 0) {
    if (start < 0 || start >= limit) *lo = 1, *hi = 0;
    return;
  }
  if (step > 0) {
    *lo = std::max(*lo, CeilDiv(-start, step));
    *hi = std::min(*hi, FloorDiv(limit - 1 - start, step));
  } else {
    *lo = std::max(*lo, CeilDiv(limit - 1 - start, step));
    *hi = std::min(*hi, FloorDiv(-start, step));
  }
}

#if LW_BLIT_AVX2
// Source offsets of a 4-byte source fit the gather's signed 32-bit indices,
// and in-span coordinates (below size << 16) fit 32-bit lanes.
bool GatherFits(const AffineBlitParams* p) {
  return p->sourceWidth < 32768 && p->sourceHeight < 32768 &&
         static_cast<i64>(p->sourceHeight) * std::abs(static_cast<i64>(p->sourcePitch)) + 4 * i64{p->sourceWidth} <
             (i64{1} << 31);
}

// Copies bytes 0..2 of eight 4-byte source pixels at a time along a span
// known to lie inside the source; returns how many it copied. Lane values
// wrap like the 64-bit coordinates' low 32 bits, which inside the span are
// the coordinates themselves.
__attribute__((target("avx2"))) i64 CopySpan4Avx2(u8* d, const u8* src, i32 pitch, i64 u, i64 v, i64 du, i64 dv,
                                                  i64 count) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const auto low = [](i64 x) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(x))); };
  __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(low(u)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(low(du))));
  __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(low(v)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(low(dv))));
  const __m256i du8 = _mm256_set1_epi32(low(du * 8)), dv8 = _mm256_set1_epi32(low(dv * 8));
  const __m256i pitchv = _mm256_set1_epi32(pitch);
  const __m256i keep4th = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  i64 i = 0;
  for (; i + 8 <= count; i += 8, d += 32) {
    const __m256i col = _mm256_srli_epi32(uu, 16), row = _mm256_srli_epi32(vv, 16);
    const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(row, pitchv), _mm256_slli_epi32(col, 2));
    const __m256i px = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), off, 1);
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_blendv_epi8(px, old, keep4th));
    uu = _mm256_add_epi32(uu, du8), vv = _mm256_add_epi32(vv, dv8);
  }
  return i;
}

// Gathered source pixels blended over the base under one weight, as the
// blend kernels' vector rows do; returns how many pixels it did.
template <class Mode, int kLanes, Path P>
__attribute__((target("avx2"))) i64 BlendSpan4Avx2(u8* d, const u8* b, const u8* src, i32 pitch, i64 u, i64 v, i64 du,
                                                   i64 dv, i64 count, const PixelCtx& c) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const auto low = [](i64 x) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(x))); };
  __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(low(u)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(low(du))));
  __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(low(v)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(low(dv))));
  const __m256i du8 = _mm256_set1_epi32(low(du * 8)), dv8 = _mm256_set1_epi32(low(dv * 8));
  const __m256i pitchv = _mm256_set1_epi32(pitch);
  const __m256i keep4th = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i w = _mm256_set1_epi16(static_cast<short>(c.opacity));
  i64 i = 0;
  for (; i + 8 <= count; i += 8, d += 32, b += 32) {
    const __m256i col = _mm256_srli_epi32(uu, 16), row = _mm256_srli_epi32(vv, 16);
    const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(row, pitchv), _mm256_slli_epi32(col, 2));
    const __m256i px = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), off, 1);
    __m256i out = Blend32Bytes<Mode, kLanes, P>(px, Load32(b), w, w);
    if constexpr (kLanes == 0) out = _mm256_blendv_epi8(out, Load32(d), keep4th);
    Store32(d, out);
    uu = _mm256_add_epi32(uu, du8), vv = _mm256_add_epi32(vv, dv8);
  }
  return i;
}

// The lane kind of a 4-byte pixel operator that has a gathered span: 0 the
// first set, 4 the second; -1 none (alpha planes, modes without a vector
// form).
template <template <class, Path> class Op, class Mode, Path P>
constexpr int BlendSpanKind() {
  if constexpr (P == Path::Alpha || !HasVecX<Mode>) return -1;
  else if constexpr (std::is_same_v<Op<Mode, P>, Op24<Mode, P>>) return 0;
  else if constexpr (std::is_same_v<Op<Mode, P>, OpLanes<4>::Op<Mode, P>>) return 4;
  else return -1;
}
template <template <class, Path> class Op, class Mode, Path P>
constexpr int kBlendSpan = BlendSpanKind<Op, Mode, P>();
#endif

// Where the coordinates stay this small, the column is u >> 16 without
// wrapping, and a row's covered span can be solved for instead of tested.
constexpr i64 kSolvable = i64{1} << 46;

template <template <class, Path> class Op, class Mode, Path P, int kWalk, int kBpp>
void WalkAffine(const AffineBlitParams* p, const RECT& box, i64 su, i64 sv, const FixedMatrix& m, const PixelCtx& c) {
  constexpr i64 bpp = kBpp;
  const i64 du = m.m00, dv = m.m10;
  const i64 limitU = static_cast<i64>(p->sourceWidth) << 16, limitV = static_cast<i64>(p->sourceHeight) << 16;
  const i32 n = box.right - box.left;
  i64 ru = su, rv = sv;
  for (i32 y = box.top; y < box.bottom; ++y, ru += m.m01, rv += m.m11) {
    u8* drow = p->destination + static_cast<i64>(y) * p->destinationPitch;
    // The copy samplers do not read the base; it may be absent for them.
    const u8* brow = p->base ? p->base + static_cast<i64>(y) * p->destinationPitch : nullptr;
    auto pixel = [&](i32 i, i64 u, i64 v) {
      const i32 col = Low32(u >> 16), row = Low32(v >> 16);
      const i64 x = static_cast<i64>(box.left) + i;
      const u32 a = P == Path::Alpha ? p->sourceAlpha[static_cast<i64>(row) * p->sourceAlphaPitch + col] : 0;
      Op<Mode, P>::Run(drow + x * bpp, p->source + static_cast<i64>(row) * p->sourcePitch + col * bpp,
                       brow ? brow + x * bpp : nullptr, a, nullptr, 0, c);
    };
    const i64 uEnd = ru + (n - 1) * du, vEnd = rv + (n - 1) * dv;
    if (kWalk > 0 && std::max({std::abs(ru), std::abs(rv), std::abs(uEnd), std::abs(vEnd)}) < kSolvable) {
      i64 lo = 0, hi = n - 1;
      Inside(ru, du, limitU, &lo, &hi);
      Inside(rv, dv, limitV, &lo, &hi);
      i64 i = lo;
#if LW_BLIT_AVX2
      if constexpr (kWalk == 2 && kBpp == 4) {
        if (hi >= lo && GatherFits(p)) {
          const i64 x0 = (box.left + lo) * 4;
          if constexpr (std::is_same_v<Op<Mode, P>, OpCopy3Of4<Mode, P>>)
            i += CopySpan4Avx2(drow + x0, p->source, p->sourcePitch, ru + lo * du, rv + lo * dv, du, dv, hi - lo + 1);
          else if constexpr (kBlendSpan<Op, Mode, P> >= 0)
            if (c.opacity >= 0 && c.opacity <= 256)
              i += BlendSpan4Avx2<Mode, kBlendSpan<Op, Mode, P>, P>(drow + x0, brow + x0, p->source, p->sourcePitch,
                                                                    ru + lo * du, rv + lo * dv, du, dv, hi - lo + 1, c);
        }
      }
#endif
      i64 u = ru + i * du, v = rv + i * dv;
      for (; i <= hi; ++i, u += du, v += dv) pixel(static_cast<i32>(i), u, v);
      continue;
    }
    i64 u = ru, v = rv;
    for (i32 i = 0; i < n; ++i, u += du, v += dv) {
      const i32 col = Low32(u >> 16), row = Low32(v >> 16);
      if (col >= 0 && col < p->sourceWidth && row >= 0 && row < p->sourceHeight) pixel(i, u, v);
    }
  }
}

template <template <class, Path> class Op, class Mode, int kWalk, int kBpp>
void WalkPaths(const AffineBlitParams* p, const RECT& box, i64 su, i64 sv, const FixedMatrix& m, const PixelCtx& c,
               Path path) {
  switch (path) {
    case Path::Alpha: WalkAffine<Op, Mode, Path::Alpha, kWalk, kBpp>(p, box, su, sv, m, c); break;
    case Path::Full: WalkAffine<Op, Mode, Path::Full, kWalk, kBpp>(p, box, su, sv, m, c); break;
    default: WalkAffine<Op, Mode, Path::Opacity, kWalk, kBpp>(p, box, su, sv, m, c); break;
  }
}

// A kernel of a pixel family (kStep 0: the descriptor's 3 or 4 bytes per pixel).
template <template <class, Path> class Op, class Mode, int kStep, int kWalk>
void Affine(const AffineBlitParams* p, const RECT* box, i64 su, i64 sv, const FixedMatrix* m) {
  PixelCtx c;
  c.opacity = p->opacity;
  if (kStep == 2) c.masks = MakeMasks16(p->mask1, p->mask2, p->mask3);
  // Never the composite path: the base and destination alpha are not read.
  const Path path = p->sourceAlpha ? Path::Alpha : p->opacity == 256 ? Path::Full : Path::Opacity;
  if (kStep == 0 && p->bytesPerPixel == 4) WalkPaths<Op, Mode, kWalk, 4>(p, *box, su, sv, *m, c, path);
  else WalkPaths<Op, Mode, kWalk, kStep ? kStep : 3>(p, *box, su, sv, *m, c, path);
}

// Copy samplers: 8-bit, 16-bit, and bytes 0..2 of 3- and 4-byte pixels.
template <int N, int kWalk>
void AffineCopy(const AffineBlitParams* p, const RECT* box, i64 su, i64 sv, const FixedMatrix* m) {
  PixelCtx c;
  if (N == 3 && p->bytesPerPixel == 4)
    WalkAffine<OpCopy3Of4, ModeNormal, Path::Full, kWalk, 4>(p, *box, su, sv, *m, c);
  else
    WalkAffine<OpCopy<N>::template Op, ModeNormal, Path::Full, kWalk, N>(p, *box, su, sv, *m, c);
}

// Normal's entries copy when there is nothing to blend.
template <template <class, Path> class Op, int kStep, int kCopy, int kWalk>
void AffineNormal(const AffineBlitParams* p, const RECT* box, i64 su, i64 sv, const FixedMatrix* m) {
  if (!p->sourceAlpha && p->opacity == 256) AffineCopy<kCopy, kWalk>(p, box, su, sv, m);
  else Affine<Op, ModeNormal, kStep, kWalk>(p, box, su, sv, m);
}

void AffineNoOp(const AffineBlitParams*, const RECT*, i64, i64, const FixedMatrix*) {}

using AffineRow = std::array<AffineKernel, kBlendSlots>;
using AffineTable = std::array<AffineRow, kBlendRows>;

template <int kWalk>
struct AffineTables {
  template <class Mode, class Mode16 = Mode>
  static constexpr AffineRow First() {
    return {&AffineNoOp, &AffineNoOp, &Affine<Op16, Mode16, 2, kWalk>, &Affine<Op24, Mode, 0, kWalk>,
            &Affine<Op24, Mode, 0, kWalk>};
  }
  template <class Mode>
  static constexpr AffineRow Lanes() {
    return {&AffineNoOp, &AffineNoOp, &Affine<Op16, Mode, 2, kWalk>, &Affine<OpLanes<3>::Op, Mode, 3, kWalk>,
            &Affine<OpLanes<4>::Op, Mode, 4, kWalk>};
  }
  static constexpr AffineRow kNormal = {&AffineNoOp, &AffineNoOp, &AffineNormal<Op16, 2, 2, kWalk>,
                                        &AffineNormal<Op24, 0, 3, kWalk>, &AffineNormal<Op24, 0, 3, kWalk>};
  static constexpr AffineRow kCopy = {&AffineNoOp, &AffineCopy<1, kWalk>, &AffineCopy<2, kWalk>,
                                      &AffineCopy<3, kWalk>, &AffineCopy<3, kWalk>};

  static constexpr AffineTable kFirst = {{
      /*  0 Normal      */ kNormal,
      /*  1 Add         */ First<ModeAdd>(),
      /*  2 Multiply    */ First<ModeMultiply>(),
      /*  3 Screen      */ First<ModeScreen>(),
      /*  4 SignedAdd   */ First<ModeSignedAdd>(),
      /*  5 Copy        */ kCopy,
      /*  6 dissolve    */ First<ModeDissolve>(),
      /*  7 Subtract    */ First<ModeSubtract>(),
      /*  8 Overlay     */ First<ModeOverlay>(),
      /*  9 HardLight   */ First<ModeHardLight>(),
      /* 10 SoftLight   */ kNormal,
      /* 11 VividLight  */ First<ModeVividLight, ModeLighten>(),
      /* 12 LinearLight */ kNormal,
      /* 13 PinLight    */ kNormal,
      /* 14 ColorDodge  */ kNormal,
      /* 15 ColorBurn   */ kNormal,
      /* 16 Darken      */ First<ModeDarken>(),
      /* 17 Lighten     */ First<ModeLighten>(),
      /* 18 Difference  */ First<ModeDifference>(),
      /* 19 Exclusion   */ First<ModeExclusion>(),
      /* 20             */ kNormal,
  }};

  // The second set differs in Normal, Add and SignedAdd only.
  static constexpr AffineTable Second() {
    AffineTable t = kFirst;
    t[0] = {&AffineNoOp, &AffineNoOp, &AffineNormal<Op16, 2, 2, kWalk>, &AffineNormal<OpLanes<3>::Op, 3, 3, kWalk>,
            &AffineNormal<OpLanes<4>::Op, 4, 3, kWalk>};
    t[1] = Lanes<ModeAdd>();
    t[4] = Lanes<ModeSignedAdd>();
    return t;
  }
  static constexpr AffineTable kSecond = Second();
};

std::atomic<bool> gSecondAffineSet{false};

}  // namespace

// The reference walks test every pixel; the faster walks solve each row for
// the span that falls inside the source, and with AVX2 gather 4-byte copies.
const std::array<AffineRow, kBlendRows>& AffineTableFor(bool second, SimdLevel level) {
  switch (level) {
    case SimdLevel::Scalar: return second ? AffineTables<0>::kSecond : AffineTables<0>::kFirst;
    case SimdLevel::Sse2: return second ? AffineTables<1>::kSecond : AffineTables<1>::kFirst;
    default: return second ? AffineTables<2>::kSecond : AffineTables<2>::kFirst;
  }
}

}  // namespace pixelops

void SelectAffineTableSet(bool second) { pixelops::gSecondAffineSet.store(second, std::memory_order_relaxed); }

void AffineBlit(const AffineBlitParams* p, u32 mode, RECT* out, bool boundsOnly) {
  using pixelops::Low32;
  if (std::abs(p->xScale) < 10 || std::abs(p->yScale) < 10) return;
  if (!boundsOnly && (mode >= kBlendRows || p->opacity <= 0)) return;
  FixedMatrix r, inv, step;
  RotationMatrix(&r, p->angle);
  InverseScaleMatrix(&inv, p->xScale, p->yScale);
  MatrixMultiply(&step, &inv, &r);
  const i64 cx = static_cast<i64>(p->sourceWidth >> 1) << 16, cy = static_cast<i64>(p->sourceHeight >> 1) << 16;
  const RECT src{0, 0, p->sourceWidth, p->sourceHeight};
  RECT box;
  RotatedScaledBounds(&box, &src, p->xScale, p->yScale, p->angle);
  const i32 ox = Low32((p->x - cx) >> 16), oy = Low32((p->y - cy) >> 16);
  box.left += ox, box.right += ox, box.top += oy, box.bottom += oy;
  const RECT bounds{0, 0, p->width, p->height};
  if (!ClipBlitRect(nullptr, &bounds, &box)) {
    if (!boundsOnly) return;
    box = RECT{0, 0, 0, 0};
  }
  if (out) *out = box;
  if (boundsOnly) return;
  FixedMatrix ri;
  MatrixInverse(&ri, &r);
  // The 16.16 offset of the first pixel's corner from the position.
  const i64 dx = Low32(static_cast<i64>(static_cast<u32>(box.left) << 16) - p->x);
  const i64 dy = Low32(static_cast<i64>(static_cast<u32>(box.top) << 16) - p->y);
  const auto f = [](i64 q) { return q & ~i64{0xFFFF}; };
  // The half-pixel offset of the first pixel's centre through the inverse
  // rotation, less a quarter pixel.
  const auto half = [](i32 a, i32 b) {
    return static_cast<i64>((static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b) - 32768u)) >> 1) * 65536;
  };
  const i64 xs = p->xScale, ys = p->yScale;
  const i64 su = (f(ri.m00 * dx) + f(ri.m10 * dy)) / xs + half(ri.m00, ri.m10) / xs + cx;
  const i64 sv = (f(ri.m01 * dx) + f(ri.m11 * dy)) / ys + half(ri.m01, ri.m11) / ys + cy;
  const auto& table =
      pixelops::AffineTableFor(pixelops::gSecondAffineSet.load(std::memory_order_relaxed), pixelops::BlitSimdLevel());
  const u32 slot = static_cast<u32>(p->bytesPerPixel);
  if (slot < kBlendSlots) table[mode][slot](p, &box, su, sv, &step);
}
