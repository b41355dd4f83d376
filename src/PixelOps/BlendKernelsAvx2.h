#pragma once
// AVX2 variants of the 3- and 4-byte blend kernels, beside the reference
// kernels of BlendKernels.cpp. Channels are widened to 16-bit lanes; with a
// weight w of 0..255 the lerp B + floor((X - B) * w / 256) is computed as
// (B * (256 - w) + X * w) >> 8, which never exceeds 65280, so every lane gives
// the reference's byte. Paths that gain nothing (the composite path's
// division, 3-byte pixels with an alpha plane, opacities outside 0..256) and
// row tails run the reference arithmetic.
#include "PixelOps/BlendKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LW_BLIT_AVX2 1
#endif

namespace pixelops {

#if LW_BLIT_AVX2

#define LW_AVX2 __attribute__((target("avx2"), always_inline)) inline

// X of a mode for sixteen 16-bit lanes holding channel values 0..255.
template <class Mode>
struct VecX;
template <>
struct VecX<ModeNormal> {
  LW_AVX2 static __m256i X(__m256i s, __m256i) { return s; }
};
template <>
struct VecX<ModeAdd> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) {
    return _mm256_min_epi16(_mm256_add_epi16(s, b), _mm256_set1_epi16(255));
  }
};
template <>
struct VecX<ModeDissolve> : VecX<ModeAdd> {};
template <>
struct VecX<ModeMultiply> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) { return _mm256_srli_epi16(_mm256_mullo_epi16(s, b), 8); }
};
LW_AVX2 __m256i ScreenShift(__m256i s, __m256i b, int shift) {
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i p = _mm256_mullo_epi16(_mm256_sub_epi16(c255, s), _mm256_sub_epi16(c255, b));
  return _mm256_sub_epi16(c255, _mm256_srl_epi16(p, _mm_cvtsi32_si128(shift)));
}
template <>
struct VecX<ModeScreen> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) { return ScreenShift(s, b, 8); }
};
template <>
struct VecX<ModeSignedAdd> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) {
    const __m256i e = _mm256_sub_epi16(_mm256_add_epi16(b, _mm256_add_epi16(s, s)), _mm256_set1_epi16(254));
    return _mm256_min_epi16(_mm256_max_epi16(e, _mm256_setzero_si256()), _mm256_set1_epi16(255));
  }
};
template <>
struct VecX<ModeSubtract> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) { return _mm256_subs_epu16(b, s); }
};
LW_AVX2 __m256i OverlaySel(__m256i s, __m256i b, __m256i low) {
  const __m256i mul = _mm256_srli_epi16(_mm256_mullo_epi16(s, b), 7);
  return _mm256_blendv_epi8(ScreenShift(s, b, 7), mul, low);
}
template <>
struct VecX<ModeOverlay> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) {
    return OverlaySel(s, b, _mm256_cmpgt_epi16(_mm256_set1_epi16(128), b));
  }
};
template <>
struct VecX<ModeHardLight> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) {
    return OverlaySel(s, b, _mm256_cmpgt_epi16(_mm256_set1_epi16(128), s));
  }
};
template <>
struct VecX<ModeDarken> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) { return _mm256_min_epi16(s, b); }
};
template <>
struct VecX<ModeLighten> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) { return _mm256_max_epi16(s, b); }
};
template <>
struct VecX<ModeDifference> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) { return _mm256_abs_epi16(_mm256_sub_epi16(b, s)); }
};
template <>
struct VecX<ModeExclusion> {
  LW_AVX2 static __m256i X(__m256i s, __m256i b) {
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i p = _mm256_mullo_epi16(_mm256_sub_epi16(c128, s), _mm256_sub_epi16(c128, b));
    const __m256i r = _mm256_abs_epi16(_mm256_sub_epi16(_mm256_srai_epi16(p, 7), _mm256_set1_epi16(127)));
    return _mm256_min_epi16(r, _mm256_set1_epi16(255));
  }
};

// The stored value of sixteen lanes: kLanes 0 is the first set, 3 and 4 the
// second (whose SignedAdd clamps after blending).
template <class Mode, int kLanes, Path P>
LW_AVX2 __m256i BlendLanes16(__m256i s, __m256i b, __m256i w) {
  if constexpr (P == Path::Full) {
    return VecX<Mode>::X(s, b);
  } else if constexpr (Mode::kKind == Kind::Dissolve) {
    return _mm256_add_epi16(b, _mm256_srli_epi16(_mm256_mullo_epi16(s, w), 8));  // packus caps at 255
  } else if constexpr (kLanes != 0 && std::is_same_v<Mode, ModeSignedAdd>) {
    const __m256i t = _mm256_mullo_epi16(_mm256_sub_epi16(s, _mm256_set1_epi16(127)), w);
    return _mm256_add_epi16(b, _mm256_srai_epi16(t, 7));  // packus clamps to 0..255
  } else {
    const __m256i x = VecX<Mode>::X(s, b);
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b, inv), _mm256_mullo_epi16(x, w)), 8);
  }
}

// 32 bytes of channels with one weight per 16-bit lane pair (lo, hi).
template <class Mode, int kLanes, Path P>
LW_AVX2 __m256i Blend32Bytes(__m256i s, __m256i b, __m256i wlo, __m256i whi) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i lo = BlendLanes16<Mode, kLanes, P>(_mm256_unpacklo_epi8(s, z), _mm256_unpacklo_epi8(b, z), wlo);
  const __m256i hi = BlendLanes16<Mode, kLanes, P>(_mm256_unpackhi_epi8(s, z), _mm256_unpackhi_epi8(b, z), whi);
  return _mm256_packus_epi16(lo, hi);
}

LW_AVX2 __m256i Load32(const u8* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
LW_AVX2 void Store32(u8* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Per-pixel weights w = (opacity * alpha) >> 8 of eight pixels, spread over
// their four lanes in the order the byte unpacking leaves them
// (pixels 0 1 4 5 | 2 3 6 7); w32 keeps one weight per 32-bit lane.
LW_AVX2 void SpreadWeights(const u8* a, __m256i opacity, __m256i* w32, __m256i* lo, __m256i* hi) {
  const __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
  *w32 = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_cvtepu8_epi32(a8), opacity), 8);
  const __m256i ww = _mm256_or_si256(*w32, _mm256_slli_epi32(*w32, 16));
  *lo = _mm256_unpacklo_epi32(ww, ww);
  *hi = _mm256_unpackhi_epi32(ww, ww);
}

// The whole groups of eight in a row of 4-byte pixels; returns how many
// pixels it did. The first set keeps each destination pixel's fourth byte.
// With kSourceAt255, a pixel whose weight reaches 255 takes the source's
// channels (the rule blits' Normal).
template <class Mode, int kLanes, Path P, bool kSourceAt255 = false>
__attribute__((target("avx2"))) i32 Groups4Avx2(u8* d, const u8* s, const u8* b, const u8* a, i32 n, const PixelCtx& c) {
  const __m256i keep4th = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i wconst = _mm256_set1_epi16(static_cast<short>(c.opacity));
  const __m256i opac = _mm256_set1_epi32(c.opacity);
  i32 x = 0;
  for (; x + 8 <= n; x += 8) {
    __m256i wlo = wconst, whi = wconst, w32 = wconst;
    if constexpr (P == Path::Alpha) SpreadWeights(a + x, opac, &w32, &wlo, &whi);
    const __m256i sv = Load32(s + 4 * x);
    __m256i out = Blend32Bytes<Mode, kLanes, P>(sv, Load32(b + 4 * x), wlo, whi);
    if constexpr (kSourceAt255) out = _mm256_blendv_epi8(out, sv, _mm256_cmpeq_epi32(w32, _mm256_set1_epi32(255)));
    if constexpr (kLanes == 0) out = _mm256_blendv_epi8(out, Load32(d + 4 * x), keep4th);
    Store32(d + 4 * x, out);
  }
  return x;
}

// One row of 4-byte pixels, its tail by the reference arithmetic.
template <class Mode, int kLanes, Path P>
__attribute__((target("avx2"))) void Row4Avx2(u8* d, const u8* s, const u8* b, const u8* a, i32 n, const PixelCtx& c) {
  for (i32 x = Groups4Avx2<Mode, kLanes, P>(d, s, b, a, n, c); x < n; ++x) {
    if constexpr (kLanes == 0)
      Pixel24<Mode, P>(d + 4 * x, s + 4 * x, b + 4 * x, P == Path::Alpha ? a[x] : 0, nullptr, 0, c);
    else
      PixelLanes<Mode, P, 4>(d + 4 * x, s + 4 * x, b + 4 * x, P == Path::Alpha ? a[x] : 0, nullptr, 0, c);
  }
}

// One row of 3-byte pixels under one weight: every byte is a channel, so the
// row is a plain byte stream, taken 32 pixels (96 bytes) at a time.
template <class Mode, int kLanes, Path P>
__attribute__((target("avx2"))) void Row3Avx2(u8* d, const u8* s, const u8* b, i32 n, const PixelCtx& c) {
  const __m256i w = _mm256_set1_epi16(static_cast<short>(c.opacity));
  i32 x = 0;
  for (; x + 32 <= n; x += 32)
    for (int k = 0; k < 96; k += 32)
      Store32(d + 3 * x + k, Blend32Bytes<Mode, kLanes, P>(Load32(s + 3 * x + k), Load32(b + 3 * x + k), w, w));
  for (; x < n; ++x) {
    if constexpr (kLanes == 0) Pixel24<Mode, P>(d + 3 * x, s + 3 * x, b + 3 * x, 0, nullptr, 0, c);
    else PixelLanes<Mode, P, 3>(d + 3 * x, s + 3 * x, b + 3 * x, 0, nullptr, 0, c);
  }
}

template <class Mode, int kLanes, Path P>
__attribute__((target("avx2"))) void WalkAvx2(const BlendBlitParams* p, i32 bpp, const PixelCtx& c) {
  const u8* s = p->source;
  const u8* b = p->base;
  const u8* a = p->sourceAlpha;
  u8* d = p->destination;
  for (i32 y = 0; y < p->height; ++y) {
    if (bpp == 4) Row4Avx2<Mode, kLanes, P>(d, s, b, a, p->width, c);
    else Row3Avx2<Mode, kLanes, P>(d, s, b, p->width, c);
    s += p->sourcePitch, b += p->basePitch, d += p->destinationPitch;
    if constexpr (P == Path::Alpha) a += p->sourceAlphaPitch;
  }
}

template <class Mode, int kLanes, BlendKernel kReference>
void BlendAvx2(const BlendBlitParams* p) {
  const i32 bpp = kLanes ? kLanes : p->bytesPerPixel;
  const Path path = ChoosePath(p->sourceAlpha, p->baseAlpha, p->destinationAlpha, p->opacity);
  const bool vector = (bpp == 4 || (bpp == 3 && path != Path::Alpha)) && path != Path::Composite &&
                      p->opacity >= 0 && p->opacity <= 256 && !(Mode::kKind == Kind::Normal && path == Path::Full);
  if (!vector) {
    kReference(p);
    return;
  }
  PixelCtx c;
  c.opacity = p->opacity;
  switch (path) {
    case Path::Full: WalkAvx2<Mode, kLanes, Path::Full>(p, bpp, c); break;
    case Path::Opacity: WalkAvx2<Mode, kLanes, Path::Opacity>(p, bpp, c); break;
    default: WalkAvx2<Mode, kLanes, Path::Alpha>(p, bpp, c); break;
  }
}

#undef LW_AVX2

template <class Mode>
concept HasVecX = requires { VecX<Mode>::X; };

// The AVX2 kernel of a mode, or null where the mode has no vector form.
template <class Mode, int kLanes, BlendKernel kReference>
constexpr BlendKernel Avx2Kernel() {
  if constexpr (HasVecX<Mode>) return &BlendAvx2<Mode, kLanes, kReference>;
  else return nullptr;
}

#else

template <class Mode, int kLanes, BlendKernel kReference>
constexpr BlendKernel Avx2Kernel() {
  return nullptr;
}

#endif

}  // namespace pixelops
