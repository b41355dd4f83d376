#pragma once
// Walking one axis of an axis-aligned quad pixel by pixel. The texel
// coordinate at each pixel centre is the exact floor of the interpolation
// between the quad's edges, as the rasteriser's attribute planes give it;
// the walk keeps it exact with one division when it starts and additions
// after that, and wraps the texel index by the sampler's addressing without
// a division per pixel either.
#include <algorithm>

#include "platform/gfx/GfxTypes.h"

namespace plat::gfx::fast {

using i128 = __int128;

// floor(n / d) for d > 0.
inline i64 FloorDivPositive(i128 n, i64 d) {
  if (n == static_cast<i64>(n)) {
    // The common case, without the slower 128-bit division.
    const i64 m = static_cast<i64>(n);
    i64 q = m / d;
    if (m % d != 0 && m < 0) --q;
    return q;
  }
  i128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return static_cast<i64>(q);
}

// floor((a0 (e1 - e0) + (a1 - a0) (p - e0)) / (e1 - e0)) at p = first * 256,
// then at every following pixel centre (p += 256). The edges e0 != e1 are in
// 1/256 pixel, the values a0 and a1 in any fixed point; callers keep the
// values within 2^40 so the quotient and its steps stay in 64 bits.
struct CoordStep {
  i64 q = 0;   // the value at the current pixel
  i64 r = 0;   // remainder, 0 <= r < d
  i64 dq = 0, dr = 0, d = 1;

  __attribute__((always_inline)) void Start(i64 first, i64 e0, i64 e1, i64 a0, i64 a1) {
    if (a1 - a0 == 256 * (e1 - e0)) {
      // One texel per pixel, the common case: the quotient is exact.
      q = a0 + 256 * (first * 256 - e0);
      r = 0;
      dq = 65536;
      dr = 0;
      d = e1 > e0 ? e1 - e0 : e0 - e1;
      return;
    }
    StartScaled(first, e0, e1, a0, a1);
  }
  __attribute__((noinline)) void StartScaled(i64 first, i64 e0, i64 e1, i64 a0, i64 a1) {
    i128 n = static_cast<i128>(a0) * (e1 - e0) + static_cast<i128>(a1 - a0) * (first * 256 - e0);
    i128 step = static_cast<i128>(a1 - a0) * 256;
    i64 den = e1 - e0;
    if (den < 0) {
      n = -n;
      step = -step;
      den = -den;
    }
    d = den;
    q = FloorDivPositive(n, den);
    r = static_cast<i64>(n - static_cast<i128>(q) * den);
    dq = FloorDivPositive(step, den);
    dr = static_cast<i64>(step - static_cast<i128>(dq) * den);
  }
  void Next() {
    q += dq;
    r += dr;
    if (r >= d) {
      r -= d;
      ++q;
    }
  }
  // The same without a branch, for walks whose carry comes as often as
  // not (a slanted edge, a colour ramp): a branch would be mispredicted
  // about every other step. r + dr stays below 2d.
  void NextCarryFree() {
    const i64 sum = r + dr;
    const i64 carry = ~((sum - d) >> 63);  // -1 when sum >= d
    r = sum - (d & carry);
    q = q + dq - carry;
  }
};

// A texel index under Wrap, Mirror or Clamp addressing (Border is left to
// the rasteriser), followed as the raw index moves. Clamp needs no state;
// Wrap and Mirror keep the index modulo their period and move it by the
// raw index's change, which is small from one pixel to the next.
struct IndexWrap {
  i64 n = 1;       // texels on the axis
  i64 period = 1;  // n, or 2n when mirrored
  u32 mode = address::Wrap;
  i64 raw = 0;     // the unwrapped index
  i64 m = 0;       // raw modulo period

  static i64 Mod(i64 v, i64 p) {
    const i64 r = v % p;
    return r < 0 ? r + p : r;
  }
  __attribute__((always_inline)) void Start(i64 size, u32 addressing, i64 index) {
    n = size;
    mode = addressing;
    period = mode == address::Mirror ? 2 * n : n;
    raw = index;
    m = index >= 0 && index < period ? index : Mod(index, period);
  }
  void MoveTo(i64 index) {
    m += index - raw;
    raw = index;
    if (m >= period) {
      m -= period;
      if (m >= period) m = Mod(m, period);
    } else if (m < 0) {
      m += period;
      if (m < 0) m = Mod(m, period);
    }
  }
  i64 Map(i64 mm) const { return mode == address::Mirror && mm >= n ? period - 1 - mm : mm; }
  // The texel of the raw index, and of the one after it.
  i64 First() const { return mode == address::Clamp ? std::clamp<i64>(raw, 0, n - 1) : Map(m); }
  i64 Second() const {
    if (mode == address::Clamp) return std::clamp<i64>(raw + 1, 0, n - 1);
    return Map(m + 1 == period ? 0 : m + 1);
  }
};

// The sampler's view of one axis: at each pixel the two texels a bilinear
// fetch reads and the weight of the second (0 for point sampling, where
// only the first counts).
struct AxisWalk {
  CoordStep coord;
  IndexWrap wrap;
  bool linear = false;

  static i64 RawIndex(i64 c, bool linear, u32* weight) {
    if (!linear) {
      *weight = 0;
      return c >> 16;
    }
    // Texel centres sit at half-texel positions.
    const i64 f = (c - 32768) >> 8;
    *weight = static_cast<u32>(f & 255);
    return f >> 8;
  }
  __attribute__((always_inline)) void Start(i64 first, i64 e0, i64 e1, i64 a0, i64 a1, bool bilinear, i64 size,
                                           u32 addressing) {
    linear = bilinear;
    coord.Start(first, e0, e1, a0, a1);
    u32 w;
    wrap.Start(size, addressing, RawIndex(coord.q, linear, &w));
  }
  // The taps at the current pixel.
  void Taps(i64* i0, i64* i1, u32* weight) {
    wrap.MoveTo(RawIndex(coord.q, linear, weight));
    *i0 = wrap.First();
    *i1 = wrap.Second();
  }
  void Next() { coord.Next(); }

  // Whether `count` pixels from the current one read one texel each, in
  // order and without a weight or a wrap in between; then `first` is the
  // first of them.
  bool ExactRun(i64 count, i64* first) const {
    if (coord.dq != 65536 || coord.dr != 0) return false;
    u32 w;
    const i64 raw = RawIndex(coord.q, linear, &w);
    if (w != 0) return false;
    if (wrap.mode == address::Clamp) {
      if (raw < 0 || raw + count > wrap.n) return false;
      *first = raw;
      return true;
    }
    if (wrap.m + count > wrap.n) return false;
    *first = wrap.m;
    return true;
  }
};

}  // namespace plat::gfx::fast
