#pragma once
// Per-pixel blend operators of the blend and affine blits: what one
// destination pixel becomes for a mode, a pixel family and a path. These are
// the definition every kernel (and every vector variant) must reproduce.
//
// Rounding is this library's own: a weight w of 0..256 moves a channel by
// floor((X - B) * w / 256), unlike the graphics device's division by 255.
#include <algorithm>
#include <type_traits>
#include <cstdlib>
#include <cstring>

#include "PixelOps/BlendBlit.h"

namespace pixelops {

// How a kernel treats the call, settled once before the pixel loops:
// Full - no source alpha, opacity 256; Opacity - no source alpha;
// Composite - source, base and destination alpha planes; Alpha - otherwise.
enum class Path : u8 { Full, Opacity, Alpha, Composite };

// Channel masks of a 2-byte pixel and the shift t of each channel (one above
// its top bit when it is at most 8 bits wide, else its width).
struct Masks16 {
  u32 m[3] = {};
  u32 t[3] = {};
};
Masks16 MakeMasks16(u32 mask1, u32 mask2, u32 mask3);

// How a mode turns its result X into the stored value on the weighted paths.
enum class Kind : u8 {
  Lerp,       // lerp(B, X, w)
  Normal,     // lerp toward S, with the composite path over a backdrop alpha
  Dissolve,   // the source scaled by w and added
};

// ---- mode results X, for 8-bit channels (S, B 0..255) and masked channels ----

struct ModeNormal {
  static constexpr Kind kKind = Kind::Normal;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int) { return s; }
  static u32 Xm(u32 sm, u32, u32, u32) { return sm; }
};
struct ModeAdd {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return std::min(255, s + b); }
  static u32 Xm(u32 sm, u32 bm, u32 m, u32) { return std::min(m, sm + bm); }
};
struct ModeMultiply {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = true;
  static int X8(int s, int b) { return (s * b) >> 8; }
  static u32 Xm(u32 sm, u32 bm, u32 m, u32 t) { return ((bm * sm) >> t) & m; }
};
struct ModeScreen {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = true;
  static int X8(int s, int b) { return 255 - (((255 - s) * (255 - b)) >> 8); }
  static u32 Xm(u32 sm, u32 bm, u32 m, u32 t) { return m - ((((m - bm) * (m - sm)) >> t) & m); }
};
struct ModeSignedAdd {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return std::clamp(b + 2 * s - 254, 0, 255); }
  static u32 Xm(u32 sm, u32 bm, u32 m, u32) {
    const i64 e = static_cast<i64>(bm) + 2 * static_cast<i64>(sm) - m;
    return e > static_cast<i64>(m) ? m : e < 0 ? 0 : static_cast<u32>(e);
  }
};
struct ModeDissolve {
  static constexpr Kind kKind = Kind::Dissolve;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return std::min(255, s + b); }
  static u32 Xm(u32 sm, u32 bm, u32 m, u32) { return std::min(m, sm + bm); }
};
struct ModeSubtract {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return std::max(0, b - s); }
  static u32 Xm(u32 sm, u32 bm, u32, u32) { return bm > sm ? bm - sm : 0; }
};
inline u32 OverlayM(u32 sm, u32 bm, u32 m, u32 t, bool low) {
  return low ? ((sm * bm) >> (t - 1)) & m : m - ((((m - sm) * (m - bm)) >> (t - 1)) & m);
}
inline int Overlay8(int s, int b, bool low) {
  return low ? (s * b) >> 7 : 255 - (((255 - s) * (255 - b)) >> 7);
}
struct ModeOverlay {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return Overlay8(s, b, b < 128); }
  static u32 Xm(u32 sm, u32 bm, u32 m, u32 t) { return OverlayM(sm, bm, m, t, bm <= (m >> 1)); }
};
struct ModeHardLight {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return Overlay8(s, b, s < 128); }
  static u32 Xm(u32 sm, u32 bm, u32 m, u32 t) { return OverlayM(sm, bm, m, t, sm <= (m >> 1)); }
};
struct ModeLighten {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return std::max(s, b); }
  static u32 Xm(u32 sm, u32 bm, u32, u32) { return std::max(sm, bm); }
};
// Masked channels have no VividLight of their own: 2-byte pixels use Lighten.
struct ModeVividLight : ModeLighten {
  static int X8(int s, int b) {
    if (s >= 128) {
      const int c = 510 - 2 * s;
      return b < c ? (256 * b) / c : 255;
    }
    const int c = 255 - 2 * s;
    if (b < c || s == 0) return 0;
    return std::min(255, (128 * (b - c)) / s);
  }
};
struct ModeDarken {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return std::min(s, b); }
  static u32 Xm(u32 sm, u32 bm, u32, u32) { return std::min(sm, bm); }
};
struct ModeDifference {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return std::abs(b - s); }
  static u32 Xm(u32 sm, u32 bm, u32, u32) { return bm > sm ? bm - sm : sm - bm; }
};
struct ModeExclusion {
  static constexpr Kind kKind = Kind::Lerp;
  static constexpr bool kFullAt255 = false;
  static int X8(int s, int b) { return std::min(255, std::abs((((128 - s) * (128 - b)) >> 7) - 127)); }
  static u32 Xm(u32 sm, u32 bm, u32 m, u32 t) {
    const i64 h = (m >> 1) & m;
    const i64 r = std::llabs((((h - bm) * (h - static_cast<i64>(sm))) >> (t - 1)) - h);
    return r > static_cast<i64>(m) ? m : static_cast<u32>(r) & m;
  }
};

// ---- shared arithmetic ----

// lerp of an 8-bit channel: B + floor((X - B) * w / 256).
inline int Lerp8(int b, int x, int w) { return b + (((x - b) * w) >> 8); }

// lerp of a masked channel: the whole backdrop pixel is added, so carries
// from the lower channels reach this one.
inline u32 LerpM(u32 b, u32 bm, u32 x, u32 m, int w) {
  return static_cast<u32>(static_cast<i32>(b) + ((static_cast<i32>(x) - static_cast<i32>(bm)) * w >> 8)) & m;
}

inline u32 Load16(const u8* p) {
  u16 v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(u8* p, u32 v) {
  const u16 w = static_cast<u16>(v);
  std::memcpy(p, &w, 2);
}

// The per-pixel inputs beside the pixels themselves.
struct PixelCtx {
  i32 opacity = 256;
  Masks16 masks;
};

// Weight and "full strength" test of the weighted paths.
template <Path P>
inline i32 WeightProduct(i32 opacity, u32 alpha) {
  if constexpr (P == Path::Opacity) return opacity * 256;  // so that >> 8 gives the opacity
  else return opacity * static_cast<i32>(alpha);
}

// ---- 2-byte masked pixels ----

template <class Mode>
inline u32 FullX16(u32 s, u32 b, const Masks16& k) {
  u32 out = 0;
  for (int c = 0; c < 3; ++c) out |= Mode::Xm(s & k.m[c], b & k.m[c], k.m[c], k.t[c]);
  return out;
}

// One 2-byte pixel. d may be b. a: source alpha byte; da/ba: destination and
// base alpha bytes (composite path of Normal only).
template <class Mode, Path P>
inline void Pixel16(u8* d, const u8* sp, const u8* bp, u32 a, u8* da, u32 ba, const PixelCtx& c) {
  const Masks16& k = c.masks;
  const u32 s = Load16(sp), b = Load16(bp);
  if constexpr (P == Path::Full) {
    if constexpr (Mode::kKind == Kind::Normal) Store16(d, s);
    else Store16(d, FullX16<Mode>(s, b, k));
    return;
  } else {
    if constexpr (Mode::kKind == Kind::Normal && P == Path::Composite) {
      const i32 sa = (c.opacity * static_cast<i32>(a)) >> 8;
      const i32 f = sa + (((256 - sa) * static_cast<i32>(ba)) >> 8);
      *da = static_cast<u8>(f);
      if (f == 0) return;
      if (f == sa) {
        Store16(d, s);
        return;
      }
      u32 out = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const u32 m = k.m[ch];
        const i32 diff = static_cast<i32>(s & m) - static_cast<i32>(b & m);
        out |= static_cast<u32>(static_cast<i32>(b) + diff * sa / f) & m;
      }
      Store16(d, out);
      return;
    }
    const i32 prod = WeightProduct<P>(c.opacity, a);
    const i32 w = prod >> 8;
    const bool full = P == Path::Opacity ? c.opacity >= 255 : prod >= 65280;
    if constexpr (Mode::kKind == Kind::Normal) {
      if (P != Path::Opacity && full) {
        Store16(d, s);
        return;
      }
    }
    if constexpr (Mode::kFullAt255) {
      if (full) {
        Store16(d, FullX16<Mode>(s, b, k));
        return;
      }
    }
    u32 out = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const u32 m = k.m[ch], sm = s & m, bm = b & m;
      if constexpr (Mode::kKind == Kind::Dissolve)
        out |= std::min(m, bm + ((static_cast<u32>(static_cast<i32>(sm) * w) >> 8) & m));
      else
        out |= LerpM(b, bm, Mode::Xm(sm, bm, m, k.t[ch]), m, w);
    }
    Store16(d, out);
  }
}

// ---- 3 channel bytes of 3- or 4-byte pixels (first set, colour fill) ----

template <class Mode, Path P>
inline void Pixel24(u8* d, const u8* s, const u8* b, u32 a, u8* da, u32 ba, const PixelCtx& c) {
  const int s0 = s[0], s1 = s[1], s2 = s[2], b0 = b[0], b1 = b[1], b2 = b[2];
  int r0, r1, r2;
  if constexpr (P == Path::Full) {
    if constexpr (Mode::kKind == Kind::Normal) {
      r0 = s0, r1 = s1, r2 = s2;
    } else {
      r0 = Mode::X8(s0, b0), r1 = Mode::X8(s1, b1), r2 = Mode::X8(s2, b2);
    }
  } else if constexpr (Mode::kKind == Kind::Normal && P == Path::Composite) {
    const i32 sa = (c.opacity * static_cast<i32>(a)) >> 8;
    const i32 f = sa + (((256 - sa) * static_cast<i32>(ba)) >> 8);
    *da = static_cast<u8>(f);
    if (f == 0) return;
    r0 = b0 + (s0 - b0) * sa / f, r1 = b1 + (s1 - b1) * sa / f, r2 = b2 + (s2 - b2) * sa / f;
  } else {
    const i32 w = WeightProduct<P>(c.opacity, a) >> 8;
    if constexpr (Mode::kKind == Kind::Dissolve) {
      r0 = std::min(255, b0 + ((s0 * w) >> 8)), r1 = std::min(255, b1 + ((s1 * w) >> 8));
      r2 = std::min(255, b2 + ((s2 * w) >> 8));
    } else {
      r0 = Lerp8(b0, Mode::X8(s0, b0), w), r1 = Lerp8(b1, Mode::X8(s1, b1), w);
      r2 = Lerp8(b2, Mode::X8(s2, b2), w);
    }
  }
  d[0] = static_cast<u8>(r0), d[1] = static_cast<u8>(r1), d[2] = static_cast<u8>(r2);
}

// ---- the second set: N = 3 or 4 channels in 16-bit lanes ----
// Normal, Add and SignedAdd only. In-range weights give the first set's
// numbers for Normal and Add; SignedAdd clamps after blending; Normal's
// composite path divides through a reciprocal.

inline u8 Sat8(int v) { return static_cast<u8>(std::clamp(v, 0, 255)); }

template <class Mode, Path P, int N>
inline void PixelLanes(u8* d, const u8* s, const u8* b, u32 a, u8* da, u32 ba, const PixelCtx& c) {
  int sv[N], bv[N];
  for (int i = 0; i < N; ++i) sv[i] = s[i], bv[i] = b[i];
  if constexpr (P == Path::Full) {
    for (int i = 0; i < N; ++i) d[i] = static_cast<u8>(Mode::kKind == Kind::Normal ? sv[i] : Mode::X8(sv[i], bv[i]));
  } else if constexpr (Mode::kKind == Kind::Normal && P == Path::Composite) {
    const i32 sa = (c.opacity * static_cast<i32>(a)) >> 8;
    const i32 f = sa + (((256 - sa) * static_cast<i32>(ba)) >> 8);
    *da = static_cast<u8>(f);
    if (f == 0) return;
    if (f <= 2) {
      // The reciprocal does not fit a lane for these two alphas; divide as
      // the first set does (the source colour over a clear backdrop).
      for (int i = 0; i < N; ++i) d[i] = static_cast<u8>(bv[i] + (sv[i] - bv[i]) * sa / f);
      return;
    }
    const i32 r = 65536 / f;
    for (int i = 0; i < N; ++i) {
      const i32 t1 = ((sv[i] - bv[i]) * sa) >> 8;
      d[i] = Sat8(bv[i] + ((t1 * r) >> 8));
    }
  } else {
    const i32 w = WeightProduct<P>(c.opacity, a) >> 8;
    for (int i = 0; i < N; ++i) {
      if constexpr (std::is_same_v<Mode, ModeSignedAdd>)
        d[i] = Sat8(bv[i] + ((2 * (sv[i] - 127) * w) >> 8));
      else
        d[i] = Sat8(bv[i] + (((Mode::X8(sv[i], bv[i]) - bv[i]) * w) >> 8));
    }
  }
}

}  // namespace pixelops
