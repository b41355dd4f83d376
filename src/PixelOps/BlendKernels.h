#pragma once
// Inside the blend blits: the walk that every reference kernel shares, and
// the vector variants that sit beside the reference kernels.
#include "PixelOps/BlendPixel.h"
#include "PixelOps/BlitSimd.h"

namespace pixelops {

// One blit, as every kernel sees it: the image blit's descriptor or the
// colour fill's, with the source stepping 0 bytes for a constant colour.
struct BlendJob {
  i32 width = 0, height = 0;
  i32 step = 0;  // bytes per pixel of base and destination
  const u8* src = nullptr;
  i32 srcPitch = 0, srcStep = 0;
  const u8* srcAlpha = nullptr;
  i32 srcAlphaPitch = 0;
  const u8* base = nullptr;
  i32 basePitch = 0;
  const u8* baseAlpha = nullptr;
  i32 baseAlphaPitch = 0;
  u8* dst = nullptr;
  i32 dstPitch = 0;
  u8* dstAlpha = nullptr;
  i32 dstAlphaPitch = 0;
  PixelCtx ctx;
};

// The path of a call, from which planes are present and the opacity.
inline Path ChoosePath(const void* srcAlpha, const void* baseAlpha, const void* dstAlpha, i32 opacity) {
  if (!srcAlpha) return opacity == 256 ? Path::Full : Path::Opacity;
  return baseAlpha && dstAlpha ? Path::Composite : Path::Alpha;
}

// Pixel operator of a family: Pixel16, Pixel24 or PixelLanes<N>.
template <template <class, Path> class Op, class Mode, Path P>
void WalkBlend(const BlendJob& j) {
  const u8* s = j.src;
  const u8* sa = j.srcAlpha;
  const u8* b = j.base;
  const u8* ba = j.baseAlpha;
  u8* d = j.dst;
  u8* da = j.dstAlpha;
  for (i32 y = 0;;) {
    const u8* sx = s;
    const u8* bx = b;
    u8* dx = d;
    for (i32 x = 0;;) {
      const u32 a = P == Path::Alpha || P == Path::Composite ? sa[x] : 0;
      if constexpr (P == Path::Composite) Op<Mode, P>::Run(dx, sx, bx, a, da + x, ba[x], j.ctx);
      else Op<Mode, P>::Run(dx, sx, bx, a, nullptr, 0, j.ctx);
      if (++x >= j.width) break;
      sx += j.srcStep, bx += j.step, dx += j.step;
    }
    if (++y >= j.height) break;
    s += j.srcPitch, b += j.basePitch, d += j.dstPitch;
    if constexpr (P == Path::Alpha || P == Path::Composite) sa += j.srcAlphaPitch;
    if constexpr (P == Path::Composite) ba += j.baseAlphaPitch, da += j.dstAlphaPitch;
  }
}

template <class Mode, Path P>
struct Op16 {
  static void Run(u8* d, const u8* s, const u8* b, u32 a, u8* da, u32 ba, const PixelCtx& c) {
    Pixel16<Mode, P>(d, s, b, a, da, ba, c);
  }
};
template <class Mode, Path P>
struct Op24 {
  static void Run(u8* d, const u8* s, const u8* b, u32 a, u8* da, u32 ba, const PixelCtx& c) {
    Pixel24<Mode, P>(d, s, b, a, da, ba, c);
  }
};
template <int N>
struct OpLanes {
  template <class Mode, Path P>
  struct Op {
    static void Run(u8* d, const u8* s, const u8* b, u32 a, u8* da, u32 ba, const PixelCtx& c) {
      PixelLanes<Mode, P, N>(d, s, b, a, da, ba, c);
    }
  };
};

template <template <class, Path> class Op, class Mode>
void RunBlendJob(const BlendJob& j, Path path) {
  switch (path) {
    case Path::Full: WalkBlend<Op, Mode, Path::Full>(j); break;
    case Path::Opacity: WalkBlend<Op, Mode, Path::Opacity>(j); break;
    case Path::Alpha: WalkBlend<Op, Mode, Path::Alpha>(j); break;
    case Path::Composite: WalkBlend<Op, Mode, Path::Composite>(j); break;
  }
}

BlendJob MakeBlendJob(const BlendBlitParams* p, i32 step);

}  // namespace pixelops
