#include "platform/gfx/Raster.h"

#include "platform/gfx/fast/AxisStep.h"
#include "platform/gfx/fast/RunShader.h"
#include "platform/gfx/fast/TriangleRuns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plat::gfx::raster {
namespace {

using i128 = __int128;

// floor(n / d), in full.
i128 FloorDivWide(i128 n, i128 d) {
  if (n == static_cast<i64>(n) && d == static_cast<i64>(d) && d != -1) {
    // The common case, without the slower 128-bit division.
    const i64 a = static_cast<i64>(n), b = static_cast<i64>(d);
    i64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
  }
  i128 q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return q;
}

i64 FloorDiv(i128 n, i128 d) { return static_cast<i64>(FloorDivWide(n, d)); }

i64 WrapIndex(i64 i, i64 n, u32 mode, bool* border) {
  switch (mode) {
    case address::Clamp: return std::clamp<i64>(i, 0, n - 1);
    case address::Mirror: {
      i64 m = i % (2 * n);
      if (m < 0) m += 2 * n;
      return m < n ? m : 2 * n - 1 - m;
    }
    case address::Border:
      if (i < 0 || i >= n) *border = true;
      return std::clamp<i64>(i, 0, n - 1);
    default: {
      i64 m = i % n;
      return m < 0 ? m + n : m;
    }
  }
}

// floor(N / area) kept exact while stepping along a row.
struct Stepper {
  i64 q = 0;
  i128 r = 0;
  i64 dq = 0;
  i128 dr = 0;
  i128 area = 1;
  void Init(i128 n, i128 a, i128 step) {
    area = a;
    q = FloorDiv(n, a);
    r = n - static_cast<i128>(q) * a;
    dq = FloorDiv(step, a);
    dr = step - static_cast<i128>(dq) * a;
  }
  void Step() {
    q += dq;
    r += dr;
    if (r >= area) {
      r -= area;
      ++q;
    }
  }
};

// A plane over the three weights: N = sum A_i * b_i.
struct Plane {
  i64 a[3] = {};
  i128 At(const i64 b[3]) const {
    return static_cast<i128>(a[0]) * b[0] + static_cast<i128>(a[1]) * b[1] + static_cast<i128>(a[2]) * b[2];
  }
};

}  // namespace

Argb SamplePoint(const PixelBuffer& p, i64 u, i64 v, const StageSetup& s) {
  bool border = false;
  const i64 x = WrapIndex(u >> 16, p.Width(), s.addressU, &border);
  const i64 y = WrapIndex(v >> 16, p.Height(), s.addressV, &border);
  if (border) return s.border;
  return p.Read(static_cast<u32>(x), static_cast<u32>(y));
}

Argb SampleLinear(const PixelBuffer& p, i64 u, i64 v, const StageSetup& s) {
  // Texel centres sit at half-texel positions: tx = u * W - 0.5.
  const i64 fx = (u - 32768) >> 8, fy = (v - 32768) >> 8;
  const i64 ix = fx >> 8, iy = fy >> 8;
  const u32 a = static_cast<u32>(fx & 255), b = static_cast<u32>(fy & 255);
  bool border = false;
  const i64 x0 = WrapIndex(ix, p.Width(), s.addressU, &border);
  bool b1 = false;
  const i64 x1 = WrapIndex(ix + 1, p.Width(), s.addressU, &b1);
  bool b2 = false;
  const i64 y0 = WrapIndex(iy, p.Height(), s.addressV, &b2);
  bool b3 = false;
  const i64 y1 = WrapIndex(iy + 1, p.Height(), s.addressV, &b3);
  auto texel = [&](i64 x, i64 y, bool outside) -> Argb {
    return outside ? s.border : p.Read(static_cast<u32>(x), static_cast<u32>(y));
  };
  const Argb t00 = texel(x0, y0, border || b2), t10 = texel(x1, y0, b1 || b2);
  const Argb t01 = texel(x0, y1, border || b3), t11 = texel(x1, y1, b1 || b3);
  Argb out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const u32 c00 = (t00 >> sh) & 0xFF, c10 = (t10 >> sh) & 0xFF, c01 = (t01 >> sh) & 0xFF, c11 = (t11 >> sh) & 0xFF;
    const u32 val = (c00 * (256 - a) * (256 - b) + c10 * a * (256 - b) + c01 * (256 - a) * b + c11 * a * b + 32768) >> 16;
    out |= val << sh;
  }
  return out;
}

namespace {

void Split(Argb c, u32 out[4]) {
  out[0] = c & 0xFF;
  out[1] = (c >> 8) & 0xFF;
  out[2] = (c >> 16) & 0xFF;
  out[3] = c >> 24;
}

void FetchArg(u32 sel, const u32 diffuse[4], const u32 cur[4], const u32 tex[4], const u32 tfactor[4], u32 out[4]) {
  const u32* src;
  static constexpr u32 kZero[4] = {0, 0, 0, 0};
  switch (sel & ta::SelectMask) {
    case ta::Diffuse: src = diffuse; break;
    case ta::Current: src = cur; break;
    case ta::Texture: src = tex; break;
    case ta::TFactor: src = tfactor; break;
    default: src = kZero; break;
  }
  for (int i = 0; i < 4; ++i) out[i] = src[i];
  if (sel & ta::AlphaReplicate) out[0] = out[1] = out[2] = out[3];
  if (sel & ta::Complement)
    for (int i = 0; i < 4; ++i) out[i] = 255 - out[i];
}

u32 Combine(u32 op, u32 a1, u32 a2, u32 diffuseA, u32 texA, u32 curA, u32 factorA) {
  switch (op) {
    case top::SelectArg1: return a1;
    case top::SelectArg2: return a2;
    case top::Modulate: return Mul(a1, a2);
    case top::Modulate2x: return std::min(255u, 2 * Mul(a1, a2));
    case top::Modulate4x: return std::min(255u, 4 * Mul(a1, a2));
    case top::Add: return std::min(255u, a1 + a2);
    case top::AddSigned: return static_cast<u32>(std::clamp<i32>(static_cast<i32>(a1 + a2) - 128, 0, 255));
    case top::Subtract: return a1 > a2 ? a1 - a2 : 0;
    case top::BlendDiffuseAlpha: return Rd(a1 * diffuseA + a2 * (255 - diffuseA));
    case top::BlendTextureAlpha: return Rd(a1 * texA + a2 * (255 - texA));
    case top::BlendFactorAlpha: return Rd(a1 * factorA + a2 * (255 - factorA));
    case top::BlendCurrentAlpha: return Rd(a1 * curA + a2 * (255 - curA));
    default: return a1;
  }
}

bool Compare(u32 func, u32 a, u32 b) {
  switch (func) {
    case cmp::Never: return false;
    case cmp::Less: return a < b;
    case cmp::Equal: return a == b;
    case cmp::LessEqual: return a <= b;
    case cmp::Greater: return a > b;
    case cmp::NotEqual: return a != b;
    case cmp::GreaterEqual: return a >= b;
    default: return true;
  }
}

u32 Factor(u32 kind, int c, const u32 s[4], const u32 d[4]) {
  switch (kind) {
    case blend::Zero: return 0;
    case blend::One: return 255;
    case blend::SrcColor: return s[c];
    case blend::InvSrcColor: return 255 - s[c];
    case blend::SrcAlpha: return s[3];
    case blend::InvSrcAlpha: return 255 - s[3];
    case blend::DestAlpha: return d[3];
    case blend::InvDestAlpha: return 255 - d[3];
    case blend::DestColor: return d[c];
    case blend::InvDestColor: return 255 - d[c];
    default: return 0;
  }
}

// The blend stage on one pixel: source s and destination d (b, g, r, a).
void BlendChannels(const Pipeline& pl, const u32 cur[4], const u32 d[4], u32 out[4]) {
  if (!pl.blendOn) {
    for (int c = 0; c < 4; ++c) out[c] = cur[c];
  } else {
    for (int c = 0; c < 4; ++c) {
      const u32 fs = Factor(pl.srcBlend, c, cur, d), fd = Factor(pl.destBlend, c, cur, d);
      const i64 sv = static_cast<i64>(cur[c]) * fs, dv = static_cast<i64>(d[c]) * fd;
      i64 v;
      switch (pl.blendOp) {
        case blendop::Subtract: v = sv - dv; break;
        case blendop::RevSubtract: v = dv - sv; break;
        case blendop::Min: v = std::min<i64>(cur[c], d[c]) * 255; break;
        case blendop::Max: v = std::max<i64>(cur[c], d[c]) * 255; break;
        default: v = sv + dv; break;
      }
      out[c] = v <= 0 ? 0 : std::min<u32>(255, Rd(static_cast<u32>(v)));
    }
  }
}

// The commonest stage setting written out: one stage that modulates a
// texture (or none: white) with the vertex colour, no depth and all channels
// written. The same arithmetic as ShadePixel, without its general dispatch.
struct DirectShader {
  enum AlphaMode { kModulate, kTexture, kDiffuse } alphaMode = kModulate;
  const FormatInfo* tf = nullptr;
  bool direct = false;       // 32-bit target, read and written in place
  bool targetAlpha = false;
  bool normal = false;       // the "Normal" blend slot

  bool Setup(const Pipeline& pl) {
    if (pl.program) return false;
    if (pl.depth && (pl.zTest || pl.zWrite)) return false;
    if (pl.writeMask != 0xF) return false;
    fast::AlphaFrom from;
    if (!fast::ModulatesTexture(pl, &from)) return false;
    alphaMode = from == fast::AlphaFrom::Modulated ? kModulate : from == fast::AlphaFrom::Texture ? kTexture : kDiffuse;
    tf = &pl.target->Info();
    direct = tf->bytes == 4 && tf->r.mask == 0x00FF0000u;
    targetAlpha = tf->a.mask != 0;
    normal = pl.blendOn && pl.srcBlend == blend::SrcAlpha && pl.destBlend == blend::InvSrcAlpha &&
             pl.blendOp == blendop::Add;
    return true;
  }

  // One pixel from its texel (white without a texture) and vertex colour.
  void Pixel(const Pipeline& pl, u32 tex, const u32 diffuse[4], u8* dst) const {
    u32 src[4];
    for (int c = 0; c < 3; ++c) src[c] = Mul((tex >> (8 * c)) & 0xFF, diffuse[c]);
    const u32 ta = tex >> 24;
    src[3] = alphaMode == kModulate ? Mul(ta, diffuse[3]) : alphaMode == kTexture ? ta : diffuse[3];
    if (pl.alphaTest && !Compare(pl.alphaFunc, src[3], pl.alphaRef & 0xFF)) return;
    u32 dv;
    if (direct) {
      std::memcpy(&dv, dst, 4);
    } else {
      dv = DecodePixel(LoadPixel(dst, tf->bytes), *tf);
    }
    const u32 d[4] = {dv & 0xFF, (dv >> 8) & 0xFF, (dv >> 16) & 0xFF, targetAlpha ? dv >> 24 : 255u};
    u32 out[4];
    if (normal) {
      // The "Normal" slot written out: the same sums BlendChannels forms.
      const u32 sa = src[3], ia = 255 - sa;
      for (int c = 0; c < 3; ++c) out[c] = Rd(src[c] * sa + d[c] * ia);
      out[3] = Rd(sa * sa + d[3] * ia);
    } else {
      BlendChannels(pl, src, d, out);
    }
    u32 v = out[3] << 24 | out[2] << 16 | out[1] << 8 | out[0];
    if (direct) {
      if (!targetAlpha) v &= 0x00FFFFFFu;
      std::memcpy(dst, &v, 4);
    } else {
      StorePixel(dst, tf->bytes, EncodePixel(v, *tf));
    }
  }
};

i64 CeilDivPositive(i64 n, i64 d) { return n <= 0 ? -((-n) / d) : (n + d - 1) / d; }

// A triangle in the rasteriser's fixed point: vertices in 1/256 pixel,
// turned clockwise, the pixel range it may cover within the clip, its edge
// functions and its attribute planes.
struct Triangle {
  const RasterVertex* vert[3] = {};
  i64 X[3] = {}, Y[3] = {};
  i64 area = 0;  // twice the area, > 0
  i64 px0 = 0, px1 = 0, py0 = 0, py1 = 0;
  // Edge i is opposite vertex i: from vert[i+1] to vert[i+2].
  i64 ex[3] = {}, ey[3] = {}, bias[3] = {};
  i64 stepX[3] = {};  // the change of each edge function from one pixel to the next
  bool affine = true;
  // Every vertex within 2^19 pixels of the origin: the edge functions are
  // exact in 64 bits and at every pixel sum to the area, and the area stays
  // below 2^57; the rows can then be stepped from one to the next (below).
  bool bounded = false;
  Plane color[4], zPlane, uPlane[kMaxStages], vPlane[kMaxStages];
  double texW[kMaxStages] = {}, texH[kMaxStages] = {};

  i64 EdgeAt(int i, i64 px, i64 py) const {
    const int a = (i + 1) % 3;
    return ex[i] * (py * 256 - Y[a]) - ey[i] * (px * 256 - X[a]);
  }
};

// The fixed-point triangle of three vertices; false when it covers nothing
// (no area, culled, or outside the clip).
bool SetUpTriangle(const Pipeline& pl, const RasterVertex& va, const RasterVertex& vb, const RasterVertex& vc,
                   Triangle* t) {
  const RasterVertex** v = t->vert;
  v[0] = &va;
  v[1] = &vb;
  v[2] = &vc;
  i64* X = t->X;
  i64* Y = t->Y;
  for (int i = 0; i < 3; ++i) {
    X[i] = std::llrint(v[i]->x * 256.0);
    Y[i] = std::llrint(v[i]->y * 256.0);
  }
  i64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return false;
  // Positive area is clockwise on a screen whose y axis points down.
  if ((pl.cullMode == cull::Ccw && area < 0) || (pl.cullMode == cull::Cw && area > 0)) return false;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  t->area = area;
  // Pixel range: centres at integer positions, inside the clip rectangle.
  const i64 minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const i64 minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  t->px0 = std::max<i64>(pl.clip.left, (minX + 255) >> 8);
  t->px1 = std::min<i64>(pl.clip.right - 1, maxX >> 8);
  t->py0 = std::max<i64>(pl.clip.top, (minY + 255) >> 8);
  t->py1 = std::min<i64>(pl.clip.bottom - 1, maxY >> 8);
  if (t->px0 > t->px1 || t->py0 > t->py1) return false;

  constexpr i64 kBound = i64{1} << 27;
  t->bounded = true;
  for (int i = 0; i < 3; ++i) {
    const int a = (i + 1) % 3, b = (i + 2) % 3;
    t->ex[i] = X[b] - X[a];
    t->ey[i] = Y[b] - Y[a];
    const bool topLeft = (t->ey[i] == 0 && t->ex[i] > 0) || t->ey[i] < 0;
    t->bias[i] = topLeft ? 0 : 1;
    t->stepX[i] = -t->ey[i] * 256;
    if (X[i] < -kBound || X[i] > kBound || Y[i] < -kBound || Y[i] > kBound) t->bounded = false;
  }

  // Attribute planes.
  t->affine = v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 3; ++i) t->color[c].a[i] = std::llrint(v[i]->color[c] * 65536.0);
  for (int i = 0; i < 3; ++i) t->zPlane.a[i] = std::llrint(std::clamp(v[i]->z, 0.0, 1.0) * 65535.0 * 65536.0);
  for (u32 s = 0; s < pl.stageCount; ++s) {
    const StageSetup& st = pl.stages[s];
    if (!st.texture) continue;
    const PixelBuffer& l0 = st.texture->Level(0)->Pixels();
    t->texW[s] = l0.Width();
    t->texH[s] = l0.Height();
    const u32 tc = std::min<u32>(st.texCoord, kMaxTexCoords - 1);
    for (int i = 0; i < 3; ++i) {
      t->uPlane[s].a[i] = std::llrint(v[i]->u[tc] * t->texW[s] * 65536.0);
      t->vPlane[s].a[i] = std::llrint(v[i]->v[tc] * t->texH[s] * 65536.0);
    }
  }
  return true;
}

// The covered run of each row (rows asked in order from py0, each once).
// Edge i admits the pixels px of a row where e0 + (px - px0) * stepX >= bias,
// e0 its value at px0: from px0 - floor((e0 - bias) / stepX) on when the
// step is positive, up to px0 + floor((e0 - bias) / -stepX) when it is
// negative. e0 grows by ex * 256 from one row to the next, so a bounded
// triangle steps each quotient with its remainder instead of dividing per
// row; `direct` (and a triangle that is not bounded) divides per row.
class RowCover {
 public:
  void Start(const Triangle& t, bool direct) {
    t_ = &t;
    step_ = !direct && t.bounded;
    if (!step_) return;
    for (int i = 0; i < 3; ++i) {
      e0_[i] = t.EdgeAt(i, t.px0, t.py0);
      if (t.stepX[i] == 0) continue;
      fast::CoordStep& w = walk_[i];
      w.d = t.stepX[i] > 0 ? t.stepX[i] : -t.stepX[i];
      const i64 m = e0_[i] - t.bias[i];
      w.q = FloorDiv(m, w.d);
      w.r = m - w.q * w.d;
      w.dq = FloorDiv(t.ex[i] * 256, w.d);
      w.dr = t.ex[i] * 256 - w.dq * w.d;
    }
  }

  // The run lo..hi of row py and the edge functions at lo; false when the
  // row covers nothing.
  bool Row(i64 py, i64* lo, i64* hi, i64 e[3]) {
    const Triangle& t = *t_;
    i64 l = t.px0, h = t.px1;
    bool empty = false;
    for (int i = 0; i < 3; ++i) {
      // Stepped rows carry the edge functions at px0 down from the row
      // before (exact in a bounded triangle).
      i64 e0;
      if (step_) {
        e0 = e0_[i];
        e0_[i] += t.ex[i] * 256;
      } else {
        e0 = t.EdgeAt(i, t.px0, py);
      }
      const i64 s = t.stepX[i];
      e[i] = e0;
      if (s == 0) {
        if (e0 < t.bias[i]) empty = true;
      } else if (step_) {
        const i64 q = walk_[i].q;
        walk_[i].NextCarryFree();
        if (s > 0) {
          l = std::max(l, t.px0 - q);
        } else if (q < 0) {
          empty = true;
        } else {
          h = std::min(h, t.px0 + q);
        }
      } else if (s > 0) {
        l = std::max(l, t.px0 + CeilDivPositive(t.bias[i] - e0, s));
      } else if (e0 < t.bias[i]) {
        empty = true;
      } else {
        h = std::min(h, t.px0 + (e0 - t.bias[i]) / -s);
      }
    }
    if (empty || l > h) return false;
    for (int i = 0; i < 3; ++i) e[i] += (l - t.px0) * t.stepX[i];
    *lo = l;
    *hi = h;
    return true;
  }

 private:
  const Triangle* t_ = nullptr;
  bool step_ = false;
  fast::CoordStep walk_[3];  // floor((e0 - bias) / |stepX|) per edge
  i64 e0_[3] = {};           // the edge functions at px0 of the next row
};

// The attribute walks of a triangle's rows: floor(N / area) for each plane
// added, started at the first pixel of each row's run. The first row
// divides. After that a bounded triangle moves every walk from the row
// before when the run starts at most kShift pixels from the last one: N
// changes by k * (step along a row) + (step down a row) for a shift of k
// pixels, whose quotient and remainder are worked out the first time the
// shift occurs. Other rows (and every row when `direct`) divide. The moves
// are exact: at every covered pixel N / area lies between the plane's
// vertex values (the edge functions are non-negative and sum to the area),
// so the quotient fits 64 bits, and a move whose quotient fits 64 bits takes
// it there exactly.
class RowWalks {
 public:
  static constexpr u32 kMax = RowStart::kWalks;

  void Start(const Triangle& t, bool direct) {
    t_ = &t;
    area_ = t.area;
    step_ = !direct && t.bounded;
    n_ = 0;
    known_ = failed_ = 0;
    started_ = haveY_ = false;
  }
  // Adds a plane (before the first row); returns its walk's index.
  u32 Add(const Plane& p) {
    planes_[n_] = &p;
    return n_++;
  }

  // Moves every walk to (x, y), the first pixel of a row, whose edge
  // functions are e.
  void Row(i64 x, i64 y, const i64 e[3]) {
    const u64 slot = static_cast<u64>(x - x_ + kShift);
    if (y == y_ + 1 && slot <= 2 * kShift && (known_ >> slot & 1)) {
      Move(slot);
    } else {
      Slow(x, y, e);
    }
    x_ = x;
    y_ = y;
  }

  u32 Count() const { return n_; }
  fast::CoordStep Walk(u32 i) const { return {q_[i], r_[i], dq_[i], dr_[i], area_}; }
  fast::ExactStep Exact(u32 i) const { return {q_[i], r_[i], dq_[i], dr_[i], area_}; }

 private:
  static constexpr i64 kShift = 4;

  void Move(u64 slot) {
    const i64 area = area_;
    const i64* mq = mq_[slot];
    const i64* mr = mr_[slot];
    for (u32 i = 0; i < n_; ++i) {
      // Without a branch: the carry is as likely as not. Remainders stay
      // below 2 * area < 2^58.
      const i64 r = r_[i] + mr[i];
      const i64 below = (r - area) >> 63;  // -1 when r < area
      r_[i] = r - (area & ~below);
      q_[i] = static_cast<i64>(static_cast<u64>(q_[i]) + static_cast<u64>(mq[i]) + 1 + static_cast<u64>(below));
    }
  }

  [[gnu::noinline]] void Slow(i64 x, i64 y, const i64 e[3]) {
    const i64 area = area_;
    if (!started_) {
      started_ = true;
      for (u32 i = 0; i < n_; ++i) {
        const Plane& p = *planes_[i];
        i128 step = 0;
        for (int j = 0; j < 3; ++j) step += static_cast<i128>(p.a[j]) * t_->stepX[j];
        stepX_[i] = step;
        dq_[i] = FloorDiv(step, area);
        dr_[i] = static_cast<i64>(step - static_cast<i128>(dq_[i]) * area);
      }
    } else if (step_ && y == y_ + 1 && x - x_ <= kShift && x_ - x <= kShift) {
      const u64 slot = static_cast<u64>(x - x_ + kShift);
      if (!(failed_ >> slot & 1) && Learn(slot, x - x_)) {
        Move(slot);
        return;
      }
    }
    for (u32 i = 0; i < n_; ++i) {
      const i128 n = planes_[i]->At(e);
      q_[i] = FloorDiv(n, area);
      r_[i] = static_cast<i64>(n - static_cast<i128>(q_[i]) * area);
    }
  }

  // The move of every walk for a shift of k pixels; false (and never tried
  // again) when a quotient does not fit 64 bits.
  bool Learn(u64 slot, i64 k) {
    const i64 area = area_;
    if (!haveY_) {
      haveY_ = true;
      for (u32 i = 0; i < n_; ++i) {
        i128 step = 0;
        for (int j = 0; j < 3; ++j) step += static_cast<i128>(planes_[i]->a[j]) * (t_->ex[j] * 256);
        stepY_[i] = step;
      }
    }
    for (u32 i = 0; i < n_; ++i) {
      // The steps are below 2^99 in a bounded triangle: the sum stays far
      // within 128 bits.
      const i128 step = k * stepX_[i] + stepY_[i];
      const i128 dq = FloorDivWide(step, area);
      if (dq != static_cast<i64>(dq)) {
        failed_ |= u32{1} << slot;
        return false;
      }
      mq_[slot][i] = static_cast<i64>(dq);
      mr_[slot][i] = static_cast<i64>(step - dq * area);
    }
    known_ |= u32{1} << slot;
    return true;
  }

  const Triangle* t_ = nullptr;
  i64 area_ = 1;
  bool step_ = false, started_ = false, haveY_ = false;
  u32 n_ = 0;
  const Plane* planes_[kMax] = {};
  i64 x_ = 0, y_ = 0;
  // The walks at (x_, y_): quotient, remainder, and the step along the row.
  i64 q_[kMax], r_[kMax], dq_[kMax], dr_[kMax];
  i128 stepX_[kMax], stepY_[kMax];  // N's change along a row and down a row
  u32 known_ = 0, failed_ = 0;                // shifts whose moves are (cannot be) in mq_, mr_
  i64 mq_[2 * kShift + 1][kMax], mr_[2 * kShift + 1][kMax];
};

// The colour walks of an untextured triangle's rows, moved from one row's
// first pixel to the next's as RowWalks moves its walks, but with the moves
// kept for the last few shifts seen rather than for a window of small ones:
// the runs of a thin slanted triangle (a focus line) start a steady number
// of pixels on from row to row (one of two along each edge), however many.
// A triangle that is not bounded, and a move whose quotient does not fit 64
// bits, divide instead.
class ShiftWalks {
 public:
  static constexpr u32 kMax = 4;

  void Start(const Triangle& t, const Plane* const planes[], u32 n) {
    area_ = t.area;
    step_ = t.bounded;
    n_ = n;
    started_ = false;
    for (u32 i = 0; i < n; ++i) {
      planes_[i] = planes[i];
      i128 sx = 0, sy = 0;
      for (int j = 0; j < 3; ++j) {
        sx += static_cast<i128>(planes[i]->a[j]) * t.stepX[j];
        sy += static_cast<i128>(planes[i]->a[j]) * (t.ex[j] * 256);
      }
      stepX_[i] = sx;
      stepY_[i] = sy;
      dq_[i] = FloorDiv(sx, area_);
      dr_[i] = static_cast<i64>(sx - static_cast<i128>(dq_[i]) * area_);
    }
    for (Move& m : moves_) m.known = false;
  }

  // Moves every walk to (x, y), the first pixel of a row, whose edge
  // functions are e.
  void Row(i64 x, i64 y, const i64 e[3]) {
    const Move* m = nullptr;
    if (started_ && step_ && y == y_ + 1) {
      const i64 k = x - x_;
      for (const Move& c : moves_)
        if (c.known && c.shift == k) m = &c;
      if (!m) m = Learn(k);
    }
    if (m && m->fits) {
      for (u32 i = 0; i < n_; ++i) {
        // Without a branch, as RowWalks: remainders stay below 2 * area.
        const i64 r = r_[i] + m->r[i];
        const i64 below = (r - area_) >> 63;
        r_[i] = r - (area_ & ~below);
        q_[i] = static_cast<i64>(static_cast<u64>(q_[i]) + static_cast<u64>(m->q[i]) + 1 + static_cast<u64>(below));
      }
    } else {
      for (u32 i = 0; i < n_; ++i) {
        const i128 v = planes_[i]->At(e);
        q_[i] = FloorDiv(v, area_);
        r_[i] = static_cast<i64>(v - static_cast<i128>(q_[i]) * area_);
      }
    }
    started_ = true;
    x_ = x;
    y_ = y;
  }

  fast::CoordStep Walk(u32 i) const { return {q_[i], r_[i], dq_[i], dr_[i], area_}; }

 private:
  struct Move {
    bool known = false, fits = false;
    i64 shift = 0;
    i64 q[kMax], r[kMax];
  };

  // The move of every walk for a shift of k pixels and one row, in place of
  // the oldest one kept.
  const Move* Learn(i64 k) {
    Move& m = moves_[next_];
    next_ = (next_ + 1) % kSlots;
    m.known = true;
    m.fits = true;
    m.shift = k;
    for (u32 i = 0; i < n_; ++i) {
      // The steps are below 2^99 in a bounded triangle and k below 2^21:
      // the sum stays far within 128 bits.
      const i128 step = k * stepX_[i] + stepY_[i];
      const i128 dq = FloorDivWide(step, area_);
      if (dq != static_cast<i64>(dq)) {
        m.fits = false;
        break;
      }
      m.q[i] = static_cast<i64>(dq);
      m.r[i] = static_cast<i64>(step - dq * area_);
    }
    return &m;
  }

  static constexpr u32 kSlots = 4;
  i64 area_ = 1;
  bool step_ = false, started_ = false;
  u32 n_ = 0, next_ = 0;
  const Plane* planes_[kMax] = {};
  i64 x_ = 0, y_ = 0;
  i64 q_[kMax] = {}, r_[kMax] = {}, dq_[kMax] = {}, dr_[kMax] = {};
  i128 stepX_[kMax] = {}, stepY_[kMax] = {};
  Move moves_[kSlots];
};

// The rows of an untextured affine triangle whose states the runs take:
// the cover and the colour walks stepped from row to row and each run handed
// over with nothing else set up (a focus line's rows are a few pixels each,
// so what a row costs beside its pixels is what counts).
// The rows eight at a time where the processor allows (see
// TriangleRuns::ColourLanesAvx512); false where the lanes do not take them.
bool ColourLanes(const Pipeline& pl, const Triangle& t, const fast::TriangleRuns& runs, u64* written) {
  fast::ColourLanes l;
  l.px0 = t.px0;
  l.px1 = t.px1;
  l.py0 = t.py0;
  l.py1 = t.py1;
  l.area = t.area;
  i64 e[3];
  for (int i = 0; i < 3; ++i) {
    // The cover's edges as RowCover starts them.
    e[i] = t.EdgeAt(i, t.px0, t.py0);
    fast::ColourLanes::Edge& g = l.edge[i];
    const i64 s = t.stepX[i];
    g.bias = t.bias[i];
    g.e = e[i];
    g.down = t.ex[i] * 256;
    if (s == 0) continue;
    g.side = s > 0 ? 1 : -1;
    g.d = s > 0 ? s : -s;
    const i64 m = e[i] - t.bias[i];
    g.q = FloorDiv(m, g.d);
    g.r = m - g.q * g.d;
    g.dq = FloorDiv(g.down, g.d);
    g.dr = g.down - g.dq * g.d;
  }
  u32 n = 0;
  for (int c = 0; c < 4; ++c) {
    if (!runs.ColourVaries(c)) continue;
    const Plane& p = t.color[c];
    i128 sx = 0, sy = 0;
    for (int j = 0; j < 3; ++j) {
      sx += static_cast<i128>(p.a[j]) * t.stepX[j];
      sy += static_cast<i128>(p.a[j]) * (t.ex[j] * 256);
    }
    const i128 v = p.At(e);
    const i128 q = FloorDivWide(v, t.area), dqX = FloorDivWide(sx, t.area), dqY = FloorDivWide(sy, t.area);
    if (q != static_cast<i64>(q) || dqX != static_cast<i64>(dqX) || dqY != static_cast<i64>(dqY)) return false;
    l.q[n] = static_cast<i64>(q);
    l.r[n] = static_cast<i64>(v - q * t.area);
    l.dqX[n] = static_cast<i64>(dqX);
    l.drX[n] = static_cast<i64>(sx - dqX * t.area);
    l.dqY[n] = static_cast<i64>(dqY);
    l.drY[n] = static_cast<i64>(sy - dqY * t.area);
    ++n;
  }
  return runs.ColourLanesAvx512(pl.target->Row(0), pl.target->Pitch(), l, written);
}

u64 ColourRows(const Pipeline& pl, const Triangle& t, const fast::TriangleRuns& runs) {
  u64 laneWritten = 0;
  if (fast::ActiveSimdLevel() >= fast::SimdLevel::Avx512 && ColourLanes(pl, t, runs, &laneWritten))
    return laneWritten;
  RowCover cover;
  cover.Start(t, false);
  const Plane* planes[ShiftWalks::kMax];
  int channel[ShiftWalks::kMax];
  u32 n = 0;
  for (int c = 0; c < 4; ++c)
    if (runs.ColourVaries(c)) {
      channel[n] = c;
      planes[n++] = &t.color[c];
    }
  ShiftWalks walks;
  walks.Start(t, planes, n);
  fast::CoordStep sc[4];
  u64 written = 0;
  i64 lastLo = t.px0;
  for (i64 py = t.py0; py <= t.py1; ++py) {
    i64 lo, hi, e[3];
    if (!cover.Row(py, &lo, &hi, e)) continue;
    if (n) walks.Row(lo, py, e);
    // The rows lie a pitch apart, beyond the processor's own prefetching:
    // the target pixels of the run a few rows on are asked for now, as
    // RasteriseTriangle does.
    constexpr i64 kAhead = 3;
    if (py + kAhead <= t.py1) {
      const i64 at = std::clamp<i64>(lo + kAhead * (lo - lastLo), t.px0, t.px1);
      const i64 end = std::min<i64>(at + (hi - lo), t.px1);
      const u32 row = static_cast<u32>(py + kAhead);
      __builtin_prefetch(pl.target->At(static_cast<u32>(at), row), 1);
      __builtin_prefetch(pl.target->At(static_cast<u32>(end), row), 1);
    }
    lastLo = lo;
    for (u32 i = 0; i < n; ++i) sc[channel[i]] = walks.Walk(i);
    const u32 count = static_cast<u32>(hi - lo + 1);
    runs.ColourRun(pl.target->At(static_cast<u32>(lo), static_cast<u32>(py)), count, sc);
    written += count;
  }
  return written;
}

}  // namespace

void ShadePixel(const Pipeline& pl, const PixelInput& in, u32 x, u32 y) {
  u32 cur[4] = {in.diffuse[0], in.diffuse[1], in.diffuse[2], in.diffuse[3]};
  u32 tfactor[4];
  Split(pl.textureFactor, tfactor);
  if (pl.program) pl.program->Shade(pl, in, cur);
  for (u32 s = 0; s < (pl.program ? 0 : pl.stageCount); ++s) {
    const StageSetup& st = pl.stages[s];
    u32 tex[4] = {255, 255, 255, 255};
    if (st.texture) {
      const PixelBuffer& level = st.texture->Level(in.level[s])->Pixels();
      const i64 u = in.u[s] >> in.level[s], v = in.v[s] >> in.level[s];
      Split(in.linear[s] ? SampleLinear(level, u, v, st) : SamplePoint(level, u, v, st), tex);
    }
    u32 c1[4], c2[4], a1[4], a2[4];
    FetchArg(st.colorArg1, in.diffuse, cur, tex, tfactor, c1);
    FetchArg(st.colorArg2, in.diffuse, cur, tex, tfactor, c2);
    u32 next[4];
    for (int c = 0; c < 3; ++c)
      next[c] = Combine(st.colorOp, c1[c], c2[c], in.diffuse[3], tex[3], cur[3], tfactor[3]);
    if (st.alphaOp == top::Disable) {
      // Undefined on the original platform; we pass the alpha through.
      next[3] = cur[3];
    } else {
      FetchArg(st.alphaArg1, in.diffuse, cur, tex, tfactor, a1);
      FetchArg(st.alphaArg2, in.diffuse, cur, tex, tfactor, a2);
      next[3] = Combine(st.alphaOp, a1[3], a2[3], in.diffuse[3], tex[3], cur[3], tfactor[3]);
    }
    for (int c = 0; c < 4; ++c) cur[c] = next[c];
  }
  if (pl.alphaTest && !Compare(pl.alphaFunc, cur[3], pl.alphaRef & 0xFF)) return;
  if (pl.depth && pl.zTest) {
    if (!Compare(pl.zFunc, in.z16, pl.depth->ReadDepth(x, y))) return;
    if (pl.zWrite) pl.depth->WriteDepth(x, y, static_cast<u16>(in.z16));
  } else if (pl.depth && pl.zWrite) {
    pl.depth->WriteDepth(x, y, static_cast<u16>(in.z16));
  }
  u32 d[4];
  const Argb dest = pl.target->Read(x, y);
  Split(dest, d);
  u32 out[4];
  BlendChannels(pl, cur, d, out);
  // Channel write mask bits: red 1, green 2, blue 4, alpha 8.
  if (pl.writeMask != 0xF) {
    if (!(pl.writeMask & 1)) out[2] = d[2];
    if (!(pl.writeMask & 2)) out[1] = d[1];
    if (!(pl.writeMask & 4)) out[0] = d[0];
    if (!(pl.writeMask & 8)) out[3] = d[3];
  }
  pl.target->Write(x, y, out[3] << 24 | out[2] << 16 | out[1] << 8 | out[0]);
}

u64 RasteriseTriangle(const Pipeline& pl, const RasterVertex& va, const RasterVertex& vb, const RasterVertex& vc,
                      bool referenceShading) {
  Triangle t;
  if (!SetUpTriangle(pl, va, vb, vc, &t)) return 0;
  const RasterVertex* const* v = t.vert;
  const i64 area = t.area, px0 = t.px0, px1 = t.px1, py0 = t.py0, py1 = t.py1;
  const i64* stepX = t.stepX;
  const bool affine = t.affine;
  const Plane* color = t.color;
  const Plane* uPlane = t.uPlane;
  const Plane* vPlane = t.vPlane;
  const double* texW = t.texW;
  const double* texH = t.texH;
  u32 level[kMaxStages] = {};
  bool linear[kMaxStages] = {};
  for (u32 s = 0; s < pl.stageCount; ++s) {
    const StageSetup& st = pl.stages[s];
    if (!st.texture) continue;
    // Level of detail once per triangle from the texel footprint of a pixel.
    auto deriv = [&](const Plane& p, int axis) {
      double sum = 0;
      for (int i = 0; i < 3; ++i)
        sum += static_cast<double>(p.a[i]) * static_cast<double>(axis == 0 ? -t.ey[i] : t.ex[i]);
      return sum * 256.0 / static_cast<double>(area) / 65536.0;
    };
    const double dudx = deriv(uPlane[s], 0), dvdx = deriv(vPlane[s], 0);
    const double dudy = deriv(uPlane[s], 1), dvdy = deriv(vPlane[s], 1);
    const double rho = std::max(std::sqrt(dudx * dudx + dvdx * dvdx), std::sqrt(dudy * dudy + dvdy * dvdy));
    const double lambda = (rho > 0 ? std::log2(rho) : -100.0) + st.lodBias;
    u32 f = st.magFilter;
    if (lambda > 0) {
      f = st.minFilter;
      const u32 levels = st.texture->StoredLevels();
      if (st.mipFilter != filter::None && levels > 1) {
        const double d = st.mipFilter == filter::Point ? std::floor(lambda + 0.5) : std::floor(lambda);
        level[s] = static_cast<u32>(std::clamp<double>(d, 0, levels - 1));
      }
    }
    linear[s] = f == filter::Linear || f == filter::Anisotropic;
  }

  // Each row covers one run of pixels: every edge function is linear in x,
  // so the run's ends follow from each edge's bound and only covered pixels
  // are visited. Remainders then fit 64 bits.
  // Whole runs for the states the run shading covers, else pixel by pixel.
  fast::TriangleRuns triRuns;
  const bool useTriRuns =
      !referenceShading && area < (i64{1} << 60) && triRuns.Setup(pl, v, level[0], linear[0], affine);
  if (useTriRuns && affine && t.bounded && triRuns.Untextured()) return ColourRows(pl, t, triRuns);
  u64 written = 0;
  PixelInput in{};
  for (u32 s = 0; s < pl.stageCount; ++s) {
    in.level[s] = level[s];
    in.linear[s] = linear[s];
  }
  if (area < (i64{1} << 60)) {
    DirectShader direct;
    const bool useDirect = !referenceShading && !useTriRuns && direct.Setup(pl);
    const PixelBuffer* tex0 = useDirect && pl.stages[0].texture ? &pl.stages[0].texture->Level(level[0])->Pixels() : nullptr;
    fast::RunShader runs;
    const bool useRuns = !referenceShading && !useTriRuns && !useDirect && affine && runs.Setup(pl, in, px0, px1);
    // The reference shading also forms every row by division, so that the
    // comparisons with it cover the stepped rows as well.
    const bool directRows = referenceShading;
    RowCover cover;
    cover.Start(t, directRows);
    // The walks each row needs (kNone: not walked; stages without a texture
    // keep the zero walk).
    constexpr u32 kNone = ~0u;
    RowWalks walks;
    walks.Start(t, directRows);
    u32 ic[4] = {kNone, kNone, kNone, kNone}, iz = kNone, iu[kMaxStages], iv[kMaxStages];
    std::fill_n(iu, kMaxStages, kNone);
    std::fill_n(iv, kMaxStages, kNone);
    if (useTriRuns) {
      if (affine) {
        iu[0] = walks.Add(uPlane[0]);
        iv[0] = walks.Add(vPlane[0]);
        for (int c = 0; c < 4; ++c)
          if (triRuns.ColourVaries(c)) ic[c] = walks.Add(color[c]);
      }
    } else {
      for (int c = 0; c < 4; ++c) ic[c] = walks.Add(color[c]);
      iz = walks.Add(t.zPlane);
      if (affine)
        for (u32 s = 0; s < pl.stageCount; ++s)
          if (pl.stages[s].texture) {
            iu[s] = walks.Add(uPlane[s]);
            iv[s] = walks.Add(vPlane[s]);
          }
    }
    // Walks of the pixel path, kept across rows.
    fast::CoordStep sc[4], sz, su[kMaxStages], sv[kMaxStages];
    fast::RunInput run;
    i64 lastLo = px0;
    for (i64 py = py0; py <= py1; ++py) {
      i64 lo, hi, e[3];
      if (!cover.Row(py, &lo, &hi, e)) continue;
      if (walks.Count()) walks.Row(lo, py, e);
      if (useTriRuns) {
        u8* dst = pl.target->At(static_cast<u32>(lo), static_cast<u32>(py));
        const u32 n = static_cast<u32>(hi - lo + 1);
        // The rows of a thin triangle (a focus line) lie a pitch apart,
        // beyond the processor's own prefetching, and each waited on its
        // target pixels: those of the run a few rows on, where this row's
        // run moves, are asked for now.
        constexpr i64 kAhead = 3;
        if (py + kAhead <= py1) {
          const i64 at = std::clamp<i64>(lo + kAhead * (lo - lastLo), px0, px1);
          const i64 end = std::min<i64>(at + (hi - lo), px1);
          const u32 row = static_cast<u32>(py + kAhead);
          __builtin_prefetch(pl.target->At(static_cast<u32>(at), row), 1);
          __builtin_prefetch(pl.target->At(static_cast<u32>(end), row), 1);
        }
        lastLo = lo;
        if (affine) {
          for (int c = 0; c < 4; ++c)
            if (ic[c] != kNone) sc[c] = walks.Walk(ic[c]);
          triRuns.Affine(dst, n, walks.Walk(iu[0]), walks.Walk(iv[0]), sc);
        } else {
          triRuns.Perspective(dst, n, lo, py, e, stepX);
        }
        written += n;
        continue;
      }
      if (useRuns) {
        run.x = lo;
        run.y = py;
        run.count = static_cast<u32>(hi - lo + 1);
        for (int c = 0; c < 4; ++c) run.color[c] = walks.Exact(ic[c]);
        run.z = walks.Exact(iz);
        for (u32 s = 0; s < pl.stageCount; ++s)
          if (iu[s] != kNone) {
            run.u[s] = walks.Exact(iu[s]);
            run.v[s] = walks.Exact(iv[s]);
          }
        if (runs.Run(run)) {
          written += run.count;
          continue;
        }
      }
      for (int c = 0; c < 4; ++c) sc[c] = walks.Walk(ic[c]);
      sz = walks.Walk(iz);
      for (u32 s = 0; s < pl.stageCount; ++s)
        if (iu[s] != kNone) {
          su[s] = walks.Walk(iu[s]);
          sv[s] = walks.Walk(iv[s]);
        }
      u8* dst = useDirect ? pl.target->At(static_cast<u32>(lo), static_cast<u32>(py)) : nullptr;
      for (i64 px = lo; px <= hi; ++px) {
        if (affine) {
          for (int c = 0; c < 4; ++c) in.diffuse[c] = static_cast<u32>(std::clamp<i64>((sc[c].q + 32768) >> 16, 0, 255));
          for (u32 s = 0; s < pl.stageCount; ++s) {
            in.u[s] = su[s].q;
            in.v[s] = sv[s].q;
          }
        } else {
          double w[3], sum = 0;
          for (int i = 0; i < 3; ++i) {
            w[i] = static_cast<double>(e[i]) * v[i]->rhw;
            sum += w[i];
          }
          for (int c = 0; c < 4; ++c) {
            double val = 0;
            for (int i = 0; i < 3; ++i) val += v[i]->color[c] * w[i];
            in.diffuse[c] = static_cast<u32>(std::clamp<double>(std::floor(val / sum + 0.5), 0, 255));
          }
          for (u32 s = 0; s < pl.stageCount; ++s) {
            if (!pl.stages[s].texture) continue;
            const u32 tc = std::min<u32>(pl.stages[s].texCoord, kMaxTexCoords - 1);
            double uu = 0, vv = 0;
            for (int i = 0; i < 3; ++i) {
              uu += v[i]->u[tc] * w[i];
              vv += v[i]->v[tc] * w[i];
            }
            in.u[s] = static_cast<i64>(std::floor(uu / sum * texW[s] * 65536.0));
            in.v[s] = static_cast<i64>(std::floor(vv / sum * texH[s] * 65536.0));
          }
        }
        if (useDirect) {
          u32 texel = 0xFFFFFFFFu;
          if (tex0) {
            const i64 u = in.u[0] >> level[0], vv = in.v[0] >> level[0];
            texel = linear[0] ? SampleLinear(*tex0, u, vv, pl.stages[0]) : SamplePoint(*tex0, u, vv, pl.stages[0]);
          }
          direct.Pixel(pl, texel, in.diffuse, dst);
          dst += direct.tf->bytes;
        } else {
          in.z16 = static_cast<u32>(std::clamp<i64>((sz.q + 32768) >> 16, 0, 65535));
          ShadePixel(pl, in, static_cast<u32>(px), static_cast<u32>(py));
        }
        ++written;
        for (int i = 0; i < 3; ++i) e[i] += stepX[i];
        for (int c = 0; c < 4; ++c) sc[c].Next();
        sz.Next();
        if (affine)
          for (u32 s = 0; s < pl.stageCount; ++s)
            if (pl.stages[s].texture) {
              su[s].Next();
              sv[s].Next();
            }
      }
    }
    return written;
  }
  const i64* bias = t.bias;
  for (i64 py = py0; py <= py1; ++py) {
    i64 e[3] = {t.EdgeAt(0, px0, py), t.EdgeAt(1, px0, py), t.EdgeAt(2, px0, py)};
    Stepper sc[4], sz, su[kMaxStages], sv[kMaxStages];
    auto initRow = [&](Stepper& st, const Plane& p) {
      i128 step = 0;
      for (int i = 0; i < 3; ++i) step += static_cast<i128>(p.a[i]) * stepX[i];
      st.Init(p.At(e), area, step);
    };
    for (int c = 0; c < 4; ++c) initRow(sc[c], color[c]);
    initRow(sz, t.zPlane);
    if (affine)
      for (u32 s = 0; s < pl.stageCount; ++s)
        if (pl.stages[s].texture) {
          initRow(su[s], uPlane[s]);
          initRow(sv[s], vPlane[s]);
        }
    for (i64 px = px0; px <= px1; ++px) {
      if (e[0] >= bias[0] && e[1] >= bias[1] && e[2] >= bias[2]) {
        if (affine) {
          for (int c = 0; c < 4; ++c) in.diffuse[c] = static_cast<u32>(std::clamp<i64>((sc[c].q + 32768) >> 16, 0, 255));
          for (u32 s = 0; s < pl.stageCount; ++s) {
            in.u[s] = su[s].q;
            in.v[s] = sv[s].q;
          }
        } else {
          // Perspective-correct: weights scaled by 1/w.
          double w[3], sum = 0;
          for (int i = 0; i < 3; ++i) {
            w[i] = static_cast<double>(e[i]) * v[i]->rhw;
            sum += w[i];
          }
          for (int c = 0; c < 4; ++c) {
            double val = 0;
            for (int i = 0; i < 3; ++i) val += v[i]->color[c] * w[i];
            in.diffuse[c] = static_cast<u32>(std::clamp<double>(std::floor(val / sum + 0.5), 0, 255));
          }
          for (u32 s = 0; s < pl.stageCount; ++s) {
            if (!pl.stages[s].texture) continue;
            const u32 tc = std::min<u32>(pl.stages[s].texCoord, kMaxTexCoords - 1);
            double uu = 0, vv = 0;
            for (int i = 0; i < 3; ++i) {
              uu += v[i]->u[tc] * w[i];
              vv += v[i]->v[tc] * w[i];
            }
            in.u[s] = static_cast<i64>(std::floor(uu / sum * texW[s] * 65536.0));
            in.v[s] = static_cast<i64>(std::floor(vv / sum * texH[s] * 65536.0));
          }
        }
        in.z16 = static_cast<u32>(std::clamp<i64>((sz.q + 32768) >> 16, 0, 65535));
        ShadePixel(pl, in, static_cast<u32>(px), static_cast<u32>(py));
        ++written;
      }
      for (int i = 0; i < 3; ++i) e[i] += stepX[i];
      for (int c = 0; c < 4; ++c) sc[c].Step();
      sz.Step();
      if (affine)
        for (u32 s = 0; s < pl.stageCount; ++s)
          if (pl.stages[s].texture) {
            su[s].Step();
            sv[s].Step();
          }
    }
  }
  return written;
}

std::vector<RowStart> TriangleRows(const Pipeline& pl, const RasterVertex& a, const RasterVertex& b,
                                   const RasterVertex& c, bool direct) {
  std::vector<RowStart> rows;
  Triangle t;
  if (!SetUpTriangle(pl, a, b, c, &t) || t.area >= (i64{1} << 60)) return rows;
  rows.reserve(static_cast<size_t>(t.py1 - t.py0 + 1));
  RowCover cover;
  cover.Start(t, direct);
  RowWalks walks;
  walks.Start(t, direct);
  constexpr u32 kNone = ~0u;
  u32 index[RowStart::kWalks];
  std::fill_n(index, RowStart::kWalks, kNone);
  for (int c = 0; c < 4; ++c) index[c] = walks.Add(t.color[c]);
  index[4] = walks.Add(t.zPlane);
  for (u32 s = 0; s < pl.stageCount; ++s)
    if (pl.stages[s].texture) {
      index[5 + 2 * s] = walks.Add(t.uPlane[s]);
      index[6 + 2 * s] = walks.Add(t.vPlane[s]);
    }
  for (i64 py = t.py0; py <= t.py1; ++py) {
    RowStart r;
    if (!cover.Row(py, &r.lo, &r.hi, r.e)) continue;
    r.y = py;
    walks.Row(r.lo, py, r.e);
    for (u32 i = 0; i < RowStart::kWalks; ++i)
      if (index[i] != kNone) r.walk[i] = walks.Walk(index[i]);
    rows.push_back(r);
  }
  return rows;
}

u64 RasteriseLine(const Pipeline& pl, const RasterVertex& a, const RasterVertex& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const double len = xMajor ? dx : dy;
  if (len == 0) return 0;
  // Pixels whose centre lies on the major axis in [start, end): the last
  // pixel is left for the next segment.
  const double s0 = xMajor ? a.x : a.y, s1 = xMajor ? b.x : b.y;
  i64 i0 = static_cast<i64>(std::floor(std::min(s0, s1) + 0.5));
  i64 i1 = static_cast<i64>(std::floor(std::max(s0, s1) + 0.5));
  if (s0 > s1) ++i0; else --i1;
  u64 written = 0;
  PixelInput in{};
  for (i64 i = i0; i <= i1; ++i) {
    const double t = (static_cast<double>(i) - s0) / len;
    const double minor = xMajor ? a.y + t * dy : a.x + t * dx;
    const i64 j = static_cast<i64>(std::floor(minor + 0.5));
    const i64 px = xMajor ? i : j, py = xMajor ? j : i;
    if (px < pl.clip.left || px >= pl.clip.right || py < pl.clip.top || py >= pl.clip.bottom) continue;
    for (int c = 0; c < 4; ++c)
      in.diffuse[c] = static_cast<u32>(std::clamp<double>(std::floor(a.color[c] + t * (b.color[c] - a.color[c]) + 0.5), 0, 255));
    for (u32 s = 0; s < pl.stageCount; ++s) {
      in.level[s] = 0;
      in.linear[s] = pl.stages[s].magFilter == filter::Linear;
      if (!pl.stages[s].texture) continue;
      const PixelBuffer& l0 = pl.stages[s].texture->Level(0)->Pixels();
      const u32 tc = std::min<u32>(pl.stages[s].texCoord, kMaxTexCoords - 1);
      in.u[s] = static_cast<i64>(std::floor((a.u[tc] + t * (b.u[tc] - a.u[tc])) * l0.Width() * 65536.0));
      in.v[s] = static_cast<i64>(std::floor((a.v[tc] + t * (b.v[tc] - a.v[tc])) * l0.Height() * 65536.0));
    }
    const double z = std::clamp(a.z + t * (b.z - a.z), 0.0, 1.0);
    in.z16 = static_cast<u32>(std::llrint(z * 65535.0));
    ShadePixel(pl, in, static_cast<u32>(px), static_cast<u32>(py));
    ++written;
  }
  return written;
}

namespace {

bool SameVertex(const RasterVertex& a, const RasterVertex& b) {
  if (a.x != b.x || a.y != b.y || a.z != b.z || a.rhw != b.rhw) return false;
  for (int c = 0; c < 4; ++c)
    if (a.color[c] != b.color[c]) return false;
  for (u32 i = 0; i < kMaxTexCoords; ++i)
    if (a.u[i] != b.u[i] || a.v[i] != b.v[i]) return false;
  return true;
}

bool IsLinear(u32 f) { return f == filter::Linear || f == filter::Anisotropic; }

// Per-quad buffers, kept between quads so that drawing allocates nothing
// once they have grown.
struct AxisBuffers {
  std::vector<i64> us[kMaxStages], vs[kMaxStages];
  std::vector<u32> xi;
  std::vector<const u8*> rows;
};

AxisBuffers& Buffers() {
  thread_local AxisBuffers b;
  return b;
}

using fast::Room;

// A specialised loop for the commonest case: one stage that modulates a
// texture (or none: white) with the vertex colour, texels hit exactly (point
// sampling, or linear right on texel centres), no depth and all channels
// written. 32-bit textures and targets are accessed directly. Same arithmetic as ShadePixel; false when the
// draw is not of this kind.
bool Span32(const Pipeline& pl, const PixelInput& in, const i64* us, const i64* vs, i64 px0, i64 py0, size_t w,
            size_t h) {
  DirectShader shader;
  if (!shader.Setup(pl)) return false;
  const StageSetup& st = pl.stages[0];
  const PixelBuffer* tp = st.texture ? &st.texture->Level(0)->Pixels() : nullptr;
  AxisBuffers& buf = Buffers();
  u32* xi = nullptr;
  const u8** rows = nullptr;
  u32 texFill = 0;
  if (tp) {
    if (st.addressU == address::Border || st.addressV == address::Border) return false;
    texFill = tp->Info().a.mask ? 0 : 0xFF000000u;
    auto index = [&](i64 c, bool* ok) {
      if (!in.linear[0]) return c >> 16;
      if (((c - 32768) >> 8) & 255) *ok = false;
      return (c - 32768) >> 16;
    };
    bool ok = true;
    xi = Room(buf.xi, w);
    rows = Room(buf.rows, h);
    fast::IndexWrap wrap;
    wrap.Start(tp->Width(), st.addressU, index(us[0], &ok));
    for (size_t i = 0; i < w; ++i) {
      wrap.MoveTo(index(us[i], &ok));
      xi[i] = static_cast<u32>(wrap.First());
    }
    wrap.Start(tp->Height(), st.addressV, index(vs[0], &ok));
    for (size_t j = 0; j < h; ++j) {
      wrap.MoveTo(index(vs[j], &ok));
      rows[j] = tp->Row(static_cast<u32>(wrap.First()));
    }
    if (!ok) return false;
  }
  const u32 bytes = pl.target->Info().bytes;
  for (size_t j = 0; j < h; ++j) {
    u8* dst = pl.target->At(static_cast<u32>(px0), static_cast<u32>(py0 + static_cast<i64>(j)));
    for (size_t i = 0; i < w; ++i, dst += bytes) {
      u32 tex = 0xFFFFFFFFu;
      if (tp) {
        const FormatInfo& fi = tp->Info();
        if (fi.bytes == 4 && fi.r.mask == 0x00FF0000u) {
          std::memcpy(&tex, rows[j] + 4 * static_cast<size_t>(xi[i]), 4);
          tex |= texFill;
        } else {
          tex = DecodePixel(LoadPixel(rows[j] + fi.bytes * static_cast<size_t>(xi[i]), fi.bytes), fi);
        }
      }
      shader.Pixel(pl, tex, in.diffuse, dst);
    }
  }
  return true;
}
}  // namespace

bool RasteriseAxisQuad(const Pipeline& pl, const RasterVertex v[6], u64* written, bool referenceShading,
                       bool* usedSpan) {
  if (usedSpan) *usedSpan = false;
  if (!SameVertex(v[1], v[3]) || !SameVertex(v[2], v[5])) return false;
  if (pl.cullMode != cull::None) return false;
  const RasterVertex &tl = v[0], &tr = v[1], &bl = v[2], &br = v[4];
  const i64 x0 = std::llrint(tl.x * 256.0), x1 = std::llrint(tr.x * 256.0);
  const i64 y0 = std::llrint(tl.y * 256.0), y1 = std::llrint(bl.y * 256.0);
  if (std::llrint(tr.y * 256.0) != y0 || std::llrint(bl.x * 256.0) != x0 || std::llrint(br.x * 256.0) != x1 ||
      std::llrint(br.y * 256.0) != y1)
    return false;
  if (x0 == x1 || y0 == y1) {
    *written = 0;
    return true;  // no area: the triangles draw nothing either
  }
  for (const RasterVertex* p : {&tr, &bl, &br}) {
    if (p->rhw != tl.rhw || p->z != tl.z) return false;
    for (int c = 0; c < 4; ++c)
      if (p->color[c] != tl.color[c]) return false;
  }
  for (u32 s = 0; s < pl.stageCount; ++s) {
    const StageSetup& st = pl.stages[s];
    if (!st.texture) continue;
    const u32 tc = std::min<u32>(st.texCoord, kMaxTexCoords - 1);
    if (tl.u[tc] != bl.u[tc] || tr.u[tc] != br.u[tc] || tl.v[tc] != tr.v[tc] || bl.v[tc] != br.v[tc]) return false;
    if (IsLinear(st.magFilter) != IsLinear(st.minFilter)) return false;
    if (st.mipFilter != filter::None && st.texture->StoredLevels() > 1) return false;
  }
  // Left and top edges inclusive, right and bottom exclusive.
  const i64 xa = std::min(x0, x1), xb = std::max(x0, x1), ya = std::min(y0, y1), yb = std::max(y0, y1);
  const i64 px0 = std::max<i64>(pl.clip.left, (xa + 255) >> 8), px1 = std::min<i64>(pl.clip.right - 1, (xb - 1) >> 8);
  const i64 py0 = std::max<i64>(pl.clip.top, (ya + 255) >> 8), py1 = std::min<i64>(pl.clip.bottom - 1, (yb - 1) >> 8);
  *written = 0;
  if (px0 > px1 || py0 > py1) return true;

  PixelInput in{};
  for (int c = 0; c < 4; ++c)
    in.diffuse[c] = static_cast<u32>(std::clamp<i64>((std::llrint(tl.color[c] * 65536.0) + 32768) >> 16, 0, 255));
  in.z16 = static_cast<u32>(
      std::clamp<i64>((std::llrint(std::clamp(tl.z, 0.0, 1.0) * 65535.0 * 65536.0) + 32768) >> 16, 0, 65535));
  AxisBuffers& buf = Buffers();
  i64* us[kMaxStages] = {};
  i64* vs[kMaxStages] = {};
  const size_t w = static_cast<size_t>(px1 - px0 + 1), h = static_cast<size_t>(py1 - py0 + 1);
  for (u32 s = 0; s < pl.stageCount; ++s) {
    in.level[s] = 0;
    in.linear[s] = IsLinear(pl.stages[s].magFilter);
    const Texture* t = pl.stages[s].texture;
    if (!t) continue;
    const PixelBuffer& l0 = t->Level(0)->Pixels();
    const u32 tc = std::min<u32>(pl.stages[s].texCoord, kMaxTexCoords - 1);
    const double uw = l0.Width() * 65536.0, vh = l0.Height() * 65536.0;
    const double ua = tl.u[tc] * uw, ub = tr.u[tc] * uw, va = tl.v[tc] * vh, vb = bl.v[tc] * vh;
    // Far-out coordinates are left to the triangles, so the steps stay in 64 bits.
    constexpr double kLimit = 1099511627776.0;  // 2^40
    if (!(std::fabs(ua) < kLimit && std::fabs(ub) < kLimit && std::fabs(va) < kLimit && std::fabs(vb) < kLimit))
      return false;
    us[s] = Room(buf.us[s], w);
    vs[s] = Room(buf.vs[s], h);
    fast::CoordStep step;
    step.Start(px0, x0, x1, std::llrint(ua), std::llrint(ub));
    for (size_t i = 0; i < w; ++i, step.Next()) us[s][i] = step.q;
    step.Start(py0, y0, y1, std::llrint(va), std::llrint(vb));
    for (size_t j = 0; j < h; ++j, step.Next()) vs[s][j] = step.q;
  }
  if (!referenceShading && Span32(pl, in, us[0], vs[0], px0, py0, w, h)) {
    *written = static_cast<u64>(w) * h;
    if (usedSpan) *usedSpan = true;
    return true;
  }
  for (size_t j = 0; j < h; ++j) {
    for (u32 s = 0; s < pl.stageCount; ++s)
      if (vs[s]) in.v[s] = vs[s][j];
    for (size_t i = 0; i < w; ++i) {
      for (u32 s = 0; s < pl.stageCount; ++s)
        if (us[s]) in.u[s] = us[s][i];
      ShadePixel(pl, in, static_cast<u32>(px0 + static_cast<i64>(i)), static_cast<u32>(py0 + static_cast<i64>(j)));
    }
  }
  *written = static_cast<u64>(w) * h;
  return true;
}

}  // namespace plat::gfx::raster
