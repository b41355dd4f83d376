// Frames kept between draw passes: a frame whose clears and draws are those
// of the last one is not drawn again, and a picture that has not changed is
// not shown again.
#include "platform/gfx/FrameRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/gfx/fast/AxisStep.h"

namespace plat::gfx {
namespace {

std::atomic<u64> g_pixelClock{0};
// The device keeping a frame on this thread: other threads (the loaders,
// which fill system-memory pictures) never take part in it.
thread_local const Device* t_recording = nullptr;
// On from the start when LW_REDRAW_CHECK is set (the test runs set it).
std::atomic<bool> g_redrawCheck{std::getenv("LW_REDRAW_CHECK") != nullptr};

std::function<void(const std::string&)>& CheckFailure() {
  static std::function<void(const std::string&)> onFailure;
  return onFailure;
}

void PutBytes(std::vector<u8>& b, const void* p, size_t n) {
  const u8* q = static_cast<const u8*>(p);
  b.insert(b.end(), q, q + n);
}

template <class T>
void Put(std::vector<u8>& b, const T& v) {
  PutBytes(b, &v, sizeof v);
}

bool SameState(const DeviceState& a, const DeviceState& b) {
  if (std::memcmp(a.rs, b.rs, sizeof a.rs) != 0 || std::memcmp(a.tss, b.tss, sizeof a.tss) != 0 ||
      std::memcmp(a.ss, b.ss, sizeof a.ss) != 0 || a.fvf != b.fvf)
    return false;
  for (size_t i = 0; i < static_cast<size_t>(TS::Count); ++i)
    if (std::memcmp(a.transforms[i].m, b.transforms[i].m, sizeof a.transforms[i].m) != 0) return false;
  const Viewport &va = a.viewport, &vb = b.viewport;
  if (va.x != vb.x || va.y != vb.y || va.width != vb.width || va.height != vb.height ||
      std::memcmp(&va.minZ, &vb.minZ, 4) != 0 || std::memcmp(&va.maxZ, &vb.maxZ, 4) != 0)
    return false;
  for (u32 i = 0; i < kMaxStages; ++i)
    if (a.textures[i].Get() != b.textures[i].Get()) return false;
  return true;
}

// The mark a copy of the screen leaves in the frame's bytes, held or taken
// again in part: one writer, so that the next frame's comparison finds the
// same bytes whichever way this frame took it.
void PutCopyMark(std::vector<u8>& b, const Surface* dst, const Rect& sr, const Rect& dr, u32 filterType) {
  Put(b, u8{'S'});
  Put(b, reinterpret_cast<uintptr_t>(dst));
  Put(b, sr);
  Put(b, dr);
  Put(b, filterType);
}

void PutState(std::vector<u8>& b, const DeviceState& s) {
  Put(b, u8{'S'});
  PutBytes(b, s.rs, sizeof s.rs);
  PutBytes(b, s.tss, sizeof s.tss);
  PutBytes(b, s.ss, sizeof s.ss);
  for (size_t i = 0; i < static_cast<size_t>(TS::Count); ++i) PutBytes(b, s.transforms[i].m, sizeof s.transforms[i].m);
  Put(b, s.viewport.x);
  Put(b, s.viewport.y);
  Put(b, s.viewport.width);
  Put(b, s.viewport.height);
  Put(b, s.viewport.minZ);
  Put(b, s.viewport.maxZ);
  Put(b, s.fvf);
  // A texture is its address and the version of its pixels: another texture
  // made later at the same address has another version.
  for (u32 i = 0; i < kMaxStages; ++i) {
    const Texture* t = s.textures[i].Get();
    Put(b, reinterpret_cast<uintptr_t>(t));
    Put(b, t ? t->Version() : u64{0});
  }
}

bool Empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

Rect Union(const Rect& a, const Rect& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

Rect Intersect(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  return Empty(r) ? Rect{} : r;
}

// Whether two ranges of bytes hold the same values.
bool SameRange(const std::vector<u8>& a, size_t at, size_t length, const std::vector<u8>& b, size_t bt,
               size_t blength) {
  return length == blength && std::memcmp(a.data() + at, b.data() + bt, length) == 0;
}

// The check mode's copies of a frame, one per place that holds one while
// another may be taken (a replay inside a check checks too). They are kept
// from frame to frame: taking a few fresh megabytes a frame, zeroed and
// faulted in, cost the test runs more than the drawing they check.
struct CheckCopies {
  std::vector<u8> heldKept, heldShown, clear, frame;
};
thread_local CheckCopies t_checkCopies;

const std::vector<u8>& CopyPixels(const PixelBuffer& p, std::vector<u8>* out) {
  const size_t row = static_cast<size_t>(p.Width()) * p.Info().bytes;
  out->resize(row * p.Height());
  for (u32 y = 0; y < p.Height(); ++y) std::memcpy(out->data() + row * y, p.Row(y), row);
  return *out;
}

// The pixels a draw may touch: around its vertices when they are in screen
// coordinates already, else all of the viewport.
Rect DrawArea(const u8* vertices, u32 count, u32 stride, u32 fvfCode, const Rect& viewport) {
  if ((fvfCode & fvf::PositionMask) != fvf::XyzRhw || count == 0) return count == 0 ? Rect{} : viewport;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (u32 i = 0; i < count; ++i) {
    float x, y;
    std::memcpy(&x, vertices + static_cast<size_t>(i) * stride, 4);
    std::memcpy(&y, vertices + static_cast<size_t>(i) * stride + 4, 4);
    if (!(std::fabs(x) < 1e6f) || !(std::fabs(y) < 1e6f)) return viewport;
    if (i == 0 || x < x0) x0 = x;
    if (i == 0 || x > x1) x1 = x;
    if (i == 0 || y < y0) y0 = y;
    if (i == 0 || y > y1) y1 = y;
  }
  // A margin for the rules that decide which pixels an edge covers.
  const Rect r{static_cast<i32>(std::floor(x0)) - 2, static_cast<i32>(std::floor(y0)) - 2,
               static_cast<i32>(std::ceil(x1)) + 2, static_cast<i32>(std::ceil(y1)) + 2};
  return Intersect(r, viewport);
}

// How many bytes at the start of both are the same.
size_t SamePrefix(const std::vector<u8>& a, const std::vector<u8>& b) {
  const size_t n = std::min(a.size(), b.size());
  // Blocks first: one call a block, and the byte that differs found in it.
  constexpr size_t kBlock = 1024;
  size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One frame's values and commands, this one's or an earlier one's.
struct FrameValues {
  const std::vector<u8>& bytes;
  const std::vector<RecordedCommand>& commands;
};

// Whether a range of this frame's bytes holds what a range of the earlier
// frame's does, knowing that the first `prefix` bytes of both are the same:
// a range at the same place inside them needs no comparing.
bool SameRangeAfter(const FrameValues& now, const FrameValues& was, size_t prefix, size_t at, size_t length,
                    size_t lastAt, size_t lastLength, u64* compared) {
  if (at == lastAt && length == lastLength && at + length <= prefix) return true;
  if (length == lastLength) *compared += length;
  return SameRange(now.bytes, at, length, was.bytes, lastAt, lastLength);
}

// A state's bytes end with each stage's texture: its address and the
// version of its pixels (see PutState).
constexpr size_t kStageTextureBytes = sizeof(uintptr_t) + sizeof(u64);
constexpr size_t kStateTextureBytes = kMaxStages * kStageTextureBytes;

// Where a draw may read the texels inside `texels` of the texture bound at
// `stage`: the screen places its triangles map onto them, with margins for
// the filter's neighbours and the rules that decide which pixels an edge
// covers. All of its area when that cannot be told from its vertices alone
// (transformed or perspective vertices, coordinates the stage makes or
// transforms, addressing that wraps onto the place, more than one level).
Rect SampledArea(const std::vector<u8>& bytes, const RecordedCommand& c, const DeviceState& s, u32 stage,
                 const Texture& t, const Rect& texels) {
  VertexLayout l;
  if (c.kind != RecordedCommand::Kind::Triangles || !DescribeFvf(s.fvf, &l) || !l.pretransformed) return c.area;
  const u32 index = s.tss[stage][static_cast<size_t>(TSS::TexCoordIndex)];
  if (index >= l.texCount || s.tss[stage][static_cast<size_t>(TSS::TextureTransformFlags)] != 0 ||
      t.StoredLevels() != 1)
    return c.area;
  const double w = t.Level(0)->Pixels().Width(), h = t.Level(0)->Pixels().Height();
  const double u0 = texels.left - 2, u1 = texels.right + 2, v0 = texels.top - 2, v1 = texels.bottom + 2;
  auto clamps = [&](SS k) {
    const u32 a = s.ss[stage][static_cast<size_t>(k)];
    return a == address::Clamp || a == address::Border;
  };
  const bool clampU = clamps(SS::AddressU), clampV = clamps(SS::AddressV);
  // Wrapping filters across the texture's edges.
  if ((!clampU && (u0 <= 0 || u1 >= w)) || (!clampV && (v0 <= 0 || v1 >= h))) return c.area;
  const u8* base = bytes.data() + c.vertices;
  const u16* indices = c.indexed ? reinterpret_cast<const u16*>(bytes.data() + c.indices) : nullptr;
  Rect out{};
  for (u32 i = 0; i < c.count; ++i) {
    u32 k[3];
    switch (c.type) {
      case PrimitiveType::TriangleList: k[0] = 3 * i, k[1] = 3 * i + 1, k[2] = 3 * i + 2; break;
      case PrimitiveType::TriangleStrip: k[0] = i, k[1] = i + 1, k[2] = i + 2; break;
      case PrimitiveType::TriangleFan: k[0] = 0, k[1] = i + 1, k[2] = i + 2; break;
      default: return c.area;
    }
    double x[3], y[3], u[3], v[3];
    float rhw[3];
    for (int j = 0; j < 3; ++j) {
      const u32 n = indices ? indices[k[j]] : k[j];
      if (n >= c.vertexCount) return c.area;
      const u8* q = base + static_cast<size_t>(n) * c.stride;
      float f[2], uv[2];
      std::memcpy(f, q, 8);
      std::memcpy(&rhw[j], q + 12, 4);
      std::memcpy(uv, q + l.texOffset + 8 * index, 8);
      x[j] = f[0], y[j] = f[1], u[j] = uv[0] * w, v[j] = uv[1] * h;
      if (!(std::fabs(x[j]) < 1e6) || !(std::fabs(y[j]) < 1e6) || !(std::fabs(u[j]) < 1e9) ||
          !(std::fabs(v[j]) < 1e9))
        return c.area;
      // Coordinates beyond the edges read the texture again there.
      if ((!clampU && (u[j] < 0 || u[j] > w)) || (!clampV && (v[j] < 0 || v[j] > h))) return c.area;
    }
    // Interpolated without perspective only while every vertex has one rhw.
    if (std::memcmp(&rhw[0], &rhw[1], 4) != 0 || std::memcmp(&rhw[0], &rhw[2], 4) != 0) return c.area;
    if (std::max({u[0], u[1], u[2]}) < u0 || std::min({u[0], u[1], u[2]}) > u1 ||
        std::max({v[0], v[1], v[2]}) < v0 || std::min({v[0], v[1], v[2]}) > v1)
      continue;
    double left = std::min({x[0], x[1], x[2]}), right = std::max({x[0], x[1], x[2]});
    double top = std::min({y[0], y[1], y[2]}), bottom = std::max({y[0], y[1], y[2]});
    // The texels' place mapped back onto the screen through the triangle's
    // plane: a parallelogram, of which the box is taken.
    const double du1 = u[1] - u[0], dv1 = v[1] - v[0], du2 = u[2] - u[0], dv2 = v[2] - v[0];
    const double det = du1 * dv2 - du2 * dv1;
    if (std::fabs(det) > 1e-6) {
      double px0 = 1e300, px1 = -1e300, py0 = 1e300, py1 = -1e300;
      for (const double qu : {u0, u1})
        for (const double qv : {v0, v1}) {
          const double a = ((qu - u[0]) * dv2 - du2 * (qv - v[0])) / det;
          const double b = (du1 * (qv - v[0]) - (qu - u[0]) * dv1) / det;
          const double px = x[0] + a * (x[1] - x[0]) + b * (x[2] - x[0]);
          const double py = y[0] + a * (y[1] - y[0]) + b * (y[2] - y[0]);
          px0 = std::min(px0, px), px1 = std::max(px1, px), py0 = std::min(py0, py), py1 = std::max(py1, py);
        }
      left = std::max(left, px0), right = std::min(right, px1), top = std::max(top, py0), bottom = std::min(bottom, py1);
      if (left > right || top > bottom) continue;
    }
    const Rect piece{static_cast<i32>(std::floor(left)) - 2, static_cast<i32>(std::floor(top)) - 2,
                     static_cast<i32>(std::ceil(right)) + 2, static_cast<i32>(std::ceil(bottom)) + 2};
    out = Union(out, piece);
  }
  return Intersect(out, c.area);
}

// Whether a command's state differs from the earlier frame's only in the
// pixel versions of textures this frame took a copy into again in one
// place; `area` is then where the command may read those places.
bool OnlyRetakenDiffer(const FrameRecord& r, const FrameValues& now, const RecordedCommand& a, const FrameValues& was,
                       const RecordedCommand& b, Rect* area) {
  if (r.retaken.empty() || a.stateLength != b.stateLength || a.stateLength < kStateTextureBytes) return false;
  const size_t head = a.stateLength - kStateTextureBytes;
  if (std::memcmp(now.bytes.data() + a.stateAt, was.bytes.data() + b.stateAt, head) != 0) return false;
  Rect out{};
  for (u32 i = 0; i < kMaxStages; ++i) {
    uintptr_t pa, pb;
    u64 va, vb;
    const u8* at = now.bytes.data() + a.stateAt + head + i * kStageTextureBytes;
    const u8* bt = was.bytes.data() + b.stateAt + head + i * kStageTextureBytes;
    std::memcpy(&pa, at, sizeof pa);
    std::memcpy(&va, at + sizeof pa, sizeof va);
    std::memcpy(&pb, bt, sizeof pb);
    std::memcpy(&vb, bt + sizeof pb, sizeof vb);
    if (pa != pb) return false;
    if (va == vb) continue;
    auto e = std::find_if(r.retaken.begin(), r.retaken.end(), [&](const FrameRecord::Retaken& t) {
      return reinterpret_cast<uintptr_t>(t.texture) == pa && t.from == vb && t.to == va;
    });
    if (e == r.retaken.end()) return false;
    out = Union(out, SampledArea(now.bytes, a, r.states[a.state], i, *e->texture, e->texels));
  }
  *area = out;
  return true;
}

// A place added to places that do not touch one another: those it touches
// or overlaps are joined with it into one.
void AddPlace(std::vector<Rect>* places, Rect r) {
  if (Empty(r)) return;
  for (size_t i = 0; i < places->size();) {
    const Rect& p = (*places)[i];
    if (p.left <= r.right && r.left <= p.right && p.top <= r.bottom && r.top <= p.bottom) {
      r = Union(r, p);
      places->erase(places->begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;
    } else {
      ++i;
    }
  }
  places->push_back(r);
}

// Where this frame's picture can differ from the earlier one's: around
// every command that differs (in its states, the pixels of its textures or
// its own values) from the command at its place in the earlier frame, as
// it is now and as it was; a command that differs only in a texture copied
// into again in one place, where it reads that place. False when the
// frames do not line up command by command or their first commands (the
// clear) differ. `first` is the first command that differs (the number of
// commands when none does). The first `prefix` bytes of both frames are
// known to be the same; `compared` counts the bytes compared besides.
// `places`, when asked for, gets the places apart from one another that
// make up the area (a wait icon's cell and a blinking button across the
// screen from it).
bool ChangedArea(const FrameRecord& r, const FrameValues& now, const FrameValues& was, size_t prefix, Rect* out,
                 size_t* first, u64* compared, std::vector<Rect>* places = nullptr) {
  if (now.commands.size() != was.commands.size() || now.commands.empty()) return false;
  Rect area{};
  *first = now.commands.size();
  for (size_t i = 0; i < now.commands.size(); ++i) {
    const RecordedCommand &a = now.commands[i], &b = was.commands[i];
    const bool sameOwn =
        a.kind == b.kind && SameRangeAfter(now, was, prefix, a.ownAt, a.ownLength, b.ownAt, b.ownLength, compared);
    if (sameOwn && SameRangeAfter(now, was, prefix, a.stateAt, a.stateLength, b.stateAt, b.stateLength, compared))
      continue;
    if (i == 0) return false;
    if (*first == now.commands.size()) *first = i;
    Rect reads;
    if (!(sameOwn && OnlyRetakenDiffer(r, now, a, was, b, &reads))) reads = Union(a.area, b.area);
    area = Union(area, reads);
    if (places) AddPlace(places, reads);
  }
  *out = area;
  return true;
}

// The target's pixels inside `r` into `out`, and back.
void KeepRect(const PixelBuffer& p, const Rect& r, std::vector<u8>* out) {
  const size_t bytes = p.Info().bytes, row = static_cast<size_t>(r.right - r.left) * bytes;
  out->resize(row * static_cast<size_t>(r.bottom - r.top));
  for (i32 y = r.top; y < r.bottom; ++y)
    std::memcpy(out->data() + row * static_cast<size_t>(y - r.top), p.Row(static_cast<u32>(y)) + r.left * bytes, row);
}

void PutRectBack(PixelBuffer& p, const Rect& r, const std::vector<u8>& kept) {
  const size_t bytes = p.Info().bytes, row = static_cast<size_t>(r.right - r.left) * bytes;
  for (i32 y = r.top; y < r.bottom; ++y)
    std::memcpy(p.Row(static_cast<u32>(y)) + r.left * bytes, kept.data() + row * static_cast<size_t>(y - r.top), row);
}

void ReportMismatch(const std::string& what) {
  if (CheckFailure()) {
    CheckFailure()(what);
  } else {
    std::fprintf(stderr, "lanternwake: %s\n", what.c_str());
    std::abort();
  }
}

bool SamePixels(const PixelBuffer& a, const std::vector<u8>& kept) {
  const size_t row = static_cast<size_t>(a.Width()) * a.Info().bytes;
  if (kept.size() != row * a.Height()) return false;
  for (u32 y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), kept.data() + row * y, row) != 0) return false;
  return true;
}

// Whether every texel of `part` of level 0 (every texel of every level
// when `part` is empty) has an alpha of 255.
bool TexelsOpaque(const Texture& t, const Rect& part) {
  const bool whole = Empty(part);
  for (u32 l = 0; l < (whole ? t.StoredLevels() : 1); ++l) {
    const PixelBuffer& p = t.Level(l)->Pixels();
    const FormatInfo& f = p.Info();
    if (f.a.mask == 0) continue;  // no alpha: read as 255
    const Rect r = whole ? Rect{0, 0, static_cast<i32>(p.Width()), static_cast<i32>(p.Height())} : part;
    for (i32 y = r.top; y < r.bottom; ++y) {
      if (f.bytes == 4 && f.a.mask == 0xFF000000u) {
        const u8* row = p.Row(static_cast<u32>(y));
        for (i32 x = r.left; x < r.right; ++x)
          if (row[4 * static_cast<size_t>(x) + 3] != 0xFF) return false;
      } else {
        for (i32 x = r.left; x < r.right; ++x)
          if ((p.Read(static_cast<u32>(x), static_cast<u32>(y)) >> 24) != 0xFF) return false;
      }
    }
  }
  return true;
}

bool IsOpaqueTexture(FrameRecord& r, const Texture& t, const Rect& part) {
  if (r.opaqueTexture != &t || r.opaqueVersion != t.Version() || !(r.opaquePart == part)) {
    r.opaqueTexture = &t;
    r.opaqueVersion = t.Version();
    r.opaquePart = part;
    r.opaqueAnswer = TexelsOpaque(t, part);
  }
  return r.opaqueAnswer;
}

// The texels of its texture's level 0 that take a share in the pixels of a
// sprite quad over the whole target (corners X, Y in 1/256 pixel, vertices
// at `at(i)` in the sprite pattern), for the texture of `stage`: empty when
// the quad is not one whose coordinates follow its axes alone (u along x,
// v along y, one rhw), or the part would reach beyond the texture (where
// the addressing decides the texels read). A picture laid in the corner of
// a larger texture reads its own texels only. Each axis is walked as the
// device's quad path walks it, exactly as the rasteriser's planes give the
// coordinate at a pixel centre: point sampling reads the texel under the
// centre, bilinear sampling that left of (above) it and the next, which
// has a share only where its weight is above 0. Both move one way along
// an axis, so the end pixels bound them.
Rect TexelsRead(const DeviceState& s, u32 stage, const VertexLayout& layout, const std::function<const u8*(int)>& at,
                const i64 X[6], const i64 Y[6], i64 W, i64 H) {
  const Texture* tex = s.textures[stage].Get();
  auto tss = [&](TSS k) { return s.tss[stage][static_cast<size_t>(k)]; };
  auto ss = [&](SS k) { return s.ss[stage][static_cast<size_t>(k)]; };
  const u32 set = tss(TSS::TexCoordIndex);
  if (!tex || set >= layout.texCount || tss(TSS::TextureTransformFlags) != 0) return Rect{};
  if (tex->StoredLevels() != 1 && ss(SS::MipFilter) != filter::None) return Rect{};
  auto linearFilter = [](u32 f) { return f == filter::Linear || f == filter::Anisotropic; };
  const bool linear = linearFilter(ss(SS::MagFilter)) || linearFilter(ss(SS::MinFilter));
  const u32 offset = layout.texOffset + 8 * set;
  auto value = [&](int i, u32 k) {
    float f;
    std::memcpy(&f, at(i) + offset + 4 * k, 4);
    return static_cast<double>(f);
  };
  const int corner[4] = {0, 1, 2, 4};
  for (int i : corner) {
    float rhw0, rhw;
    std::memcpy(&rhw0, at(0) + 12, 4);
    std::memcpy(&rhw, at(i) + 12, 4);
    if (std::memcmp(&rhw0, &rhw, 4) != 0) return Rect{};
  }
  if (value(0, 0) != value(2, 0) || value(1, 0) != value(4, 0) || value(0, 1) != value(1, 1) ||
      value(2, 1) != value(4, 1))
    return Rect{};
  const PixelBuffer& level = tex->Level(0)->Pixels();
  const i64 tw = level.Width(), th = level.Height();
  // The texels an axis of `pixels` pixels reads, from edge e0 (value a0)
  // to e1 (a1); false beyond the texture.
  auto axis = [&](i64 e0, i64 e1, double c0, double c1, i64 size, i64 pixels, i32* lo, i32* hi) {
    constexpr double kLimit = 1099511627776.0;  // 2^40, as the quad path takes them
    const double a0 = c0 * static_cast<double>(size) * 65536.0, a1 = c1 * static_cast<double>(size) * 65536.0;
    if (e0 == e1 || !(std::fabs(a0) < kLimit && std::fabs(a1) < kLimit)) return false;
    fast::CoordStep walk;
    walk.Start(0, e0, e1, std::llrint(a0), std::llrint(a1));
    const i64 k = pixels - 1;
    const i64 last = walk.q + walk.dq * k +
                     fast::FloorDivPositive(static_cast<fast::i128>(walk.r) + static_cast<fast::i128>(walk.dr) * k, walk.d);
    i64 first = 0, end = 0;
    for (int j = 0; j < 2; ++j) {
      u32 weight;
      const i64 raw = fast::AxisWalk::RawIndex(j ? last : walk.q, linear, &weight);
      const i64 next = raw + (weight != 0 ? 1 : 0);
      first = j ? std::min(first, raw) : raw;
      end = j ? std::max(end, next) : next;
    }
    if (first < 0 || end >= size) return false;
    *lo = static_cast<i32>(first);
    *hi = static_cast<i32>(end + 1);
    return true;
  };
  Rect r;
  if (!axis(X[0], X[1], value(0, 0), value(1, 0), tw, W, &r.left, &r.right) ||
      !axis(Y[0], Y[2], value(0, 1), value(2, 1), th, H, &r.top, &r.bottom))
    return Rect{};
  return r;
}

// Whether the alpha the texture stages give every pixel of a draw is 255:
// each stage selects or multiplies terms that are all 255 (the vertices'
// alpha, a texture whose texels are all opaque, the texture factor).
// `parts`: the texels each stage's texture gives the draw (empty: any).
bool StagesGiveOpaqueAlpha(FrameRecord& r, const DeviceState& s, bool diffuseOpaque, const Rect parts[kMaxStages]) {
  const u32 factorAlpha = s.rs[static_cast<size_t>(RS::TextureFactor)] >> 24;
  bool current = diffuseOpaque;
  for (u32 i = 0; i < kMaxStages; ++i) {
    auto tss = [&](TSS k) { return s.tss[i][static_cast<size_t>(k)]; };
    if (tss(TSS::ColorOp) == top::Disable) break;
    const u32 op = tss(TSS::AlphaOp);
    if (op == top::Disable) continue;  // the alpha passes through
    const Texture* tex = s.textures[i].Get();
    auto arg = [&](u32 sel, bool* opaque) {
      switch (sel) {
        case ta::Diffuse: *opaque = diffuseOpaque; return true;
        case ta::Current: *opaque = current; return true;
        case ta::TFactor: *opaque = factorAlpha == 0xFF; return true;
        case ta::Texture: {
          if (!tex) {
            *opaque = true;  // white
            return true;
          }
          // A border texel has the border colour.
          const bool border = s.ss[i][static_cast<size_t>(SS::AddressU)] == address::Border ||
                              s.ss[i][static_cast<size_t>(SS::AddressV)] == address::Border;
          *opaque = (!border || s.ss[i][static_cast<size_t>(SS::BorderColor)] >> 24 == 0xFF) &&
                    IsOpaqueTexture(r, *tex, parts[i]);
          return true;
        }
        default: return false;
      }
    };
    bool a1 = false, a2 = false;
    switch (op) {
      case top::SelectArg1:
        if (!arg(tss(TSS::AlphaArg1), &a1)) return false;
        current = a1;
        break;
      case top::SelectArg2:
        if (!arg(tss(TSS::AlphaArg2), &a2)) return false;
        current = a2;
        break;
      case top::Modulate:
        // mul(255, 255) = 255
        if (!arg(tss(TSS::AlphaArg1), &a1) || !arg(tss(TSS::AlphaArg2), &a2)) return false;
        current = a1 && a2;
        break;
      default: return false;
    }
  }
  return current;
}

// Whether the frame's first draw gives every pixel of the target a value
// that does not depend on what the target held: a quad over all of it, in
// screen coordinates, that no test can leave out a pixel of, written in
// full by a blend that does not read the target, with no texture drawn from
// the target itself. The clear before it can then be left out.
bool FirstDrawCoversTarget(FrameRecord& r, const Surface* target) {
  if (r.commands.size() < 2 || !target) return false;
  const RecordedCommand &clear = r.commands[0], &c = r.commands[1];
  if (clear.kind != RecordedCommand::Kind::Clear || clear.count != 0 || !(clear.flags & clearflag::Target)) return false;
  if (c.kind != RecordedCommand::Kind::Triangles || c.type != PrimitiveType::TriangleList || c.count != 2 || c.indexed)
    return false;
  const DeviceState& s = r.states[c.state];
  auto rs = [&](RS k) { return s.rs[static_cast<size_t>(k)]; };
  const i64 W = target->Pixels().Width(), H = target->Pixels().Height();
  // The clear covered the whole target (its viewport), and so does the draw's.
  for (const DeviceState* st : {static_cast<const DeviceState*>(&r.states[clear.state]), &s}) {
    const Viewport& vp = st->viewport;
    if (vp.x != 0 || vp.y != 0 || vp.width < W || vp.height < H) return false;
  }
  if (rs(RS::ZEnable) != 0 && r.depth && rs(RS::ZFunc) != cmp::Always) return false;
  if ((rs(RS::ColorWriteEnable) & 0xF) != 0xF) return false;
  for (u32 i = 0; i < kMaxStages; ++i)
    if (const Texture* t = s.textures[i].Get())
      for (u32 l = 0; l < t->StoredLevels(); ++l)
        if (t->Level(l) == target) return false;
  VertexLayout layout;
  if (!DescribeFvf(s.fvf, &layout) || !layout.pretransformed || c.stride < layout.size) return false;
  // The sprite pattern: top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
  const u8* v = r.bytes.data() + c.vertices;
  auto at = [&](int i) { return v + static_cast<size_t>(i) * c.stride; };
  if (std::memcmp(at(1), at(3), layout.size) != 0 || std::memcmp(at(2), at(5), layout.size) != 0) return false;
  i64 X[6], Y[6];
  bool diffuseOpaque = true;
  for (int i = 0; i < 6; ++i) {
    float x, y;
    std::memcpy(&x, at(i), 4);
    std::memcpy(&y, at(i) + 4, 4);
    if (!(std::fabs(x) <= 65536.0f) || !(std::fabs(y) <= 65536.0f)) return false;
    X[i] = std::llrint(static_cast<double>(x) * 256.0);
    Y[i] = std::llrint(static_cast<double>(y) * 256.0);
    if (layout.hasDiffuse) diffuseOpaque = diffuseOpaque && at(i)[layout.diffuseOffset + 3] == 0xFF;
  }
  if (X[0] != X[2] || X[1] != X[4] || Y[0] != Y[1] || Y[2] != Y[4]) return false;
  // Neither triangle is culled (the rasteriser's rule: positive area is clockwise).
  const u32 cullMode = rs(RS::CullMode);
  for (int t = 0; t < 6; t += 3) {
    const i64 area = (X[t + 1] - X[t]) * (Y[t + 2] - Y[t]) - (Y[t + 1] - Y[t]) * (X[t + 2] - X[t]);
    if (area == 0 || (cullMode == cull::Ccw && area < 0) || (cullMode == cull::Cw && area > 0)) return false;
  }
  // Covered pixels have their centres in [min, max) on both axes.
  auto ceilDiv = [](i64 a) { return (a + 255) >> 8; };
  if (ceilDiv(std::min(X[0], X[1])) > 0 || ceilDiv(std::max(X[0], X[1])) < W || ceilDiv(std::min(Y[0], Y[2])) > 0 ||
      ceilDiv(std::max(Y[0], Y[2])) < H)
    return false;
  int opaque = -1;  // not asked yet
  auto sourceOpaque = [&] {
    if (opaque < 0) {
      Rect parts[kMaxStages];
      for (u32 i = 0; i < kMaxStages; ++i) parts[i] = TexelsRead(s, i, layout, at, X, Y, W, H);
      opaque = StagesGiveOpaqueAlpha(r, s, diffuseOpaque, parts) ? 1 : 0;
    }
    return opaque == 1;
  };
  // An alpha test passes every pixel of an alpha of 255 that it passes one of.
  if (rs(RS::AlphaTestEnable) != 0 && rs(RS::AlphaFunc) != cmp::Always) {
    const u32 ref = rs(RS::AlphaRef) & 0xFF;
    bool passes = false;
    switch (rs(RS::AlphaFunc)) {
      case cmp::Equal: passes = ref == 255; break;
      case cmp::NotEqual: passes = ref != 255; break;
      case cmp::Greater: passes = ref < 255; break;
      case cmp::GreaterEqual: passes = true; break;
      case cmp::LessEqual: passes = ref == 255; break;
      default: passes = false; break;
    }
    if (!passes || !sourceOpaque()) return false;
  }
  if (rs(RS::AlphaBlendEnable) == 0) return true;
  // A blend that reads the target only through a factor of 0.
  const u32 src = rs(RS::SrcBlend), dst = rs(RS::DestBlend);
  if (rs(RS::BlendOp) != blendop::Add || src == blend::DestAlpha || src == blend::InvDestAlpha ||
      src == blend::DestColor || src == blend::InvDestColor || src < blend::Zero || src > blend::InvDestColor)
    return false;
  if (dst == blend::Zero) return true;
  return dst == blend::InvSrcAlpha && sourceOpaque();
}

}  // namespace

u64 NextPixelVersion() {
  // Taken in blocks per thread: versions are only ever compared for
  // equality, and a locked add on every draw would cost more than drawing
  // a small quad.
  constexpr u64 kBlock = 1024;
  thread_local u64 next = 0, end = 0;
  if (next == end) {
    next = g_pixelClock.fetch_add(kBlock, std::memory_order_relaxed) + 1;
    end = next + kBlock;
  }
  return next++;
}

void Surface::Touch() {
  // A write from the device's own thread while a frame is kept: what was
  // kept is drawn first, under it.
  if (Device* d = OwnerDevice()) d->FlushFrameRecord();
  const u64 v = NextPixelVersion();
  version_.store(v, std::memory_order_relaxed);
  if (container_) container_->version_.store(v, std::memory_order_relaxed);
}

void SetRedrawCheck(bool on) { g_redrawCheck.store(on, std::memory_order_relaxed); }
bool RedrawCheck() { return g_redrawCheck.load(std::memory_order_relaxed); }
void SetRedrawCheckFailure(std::function<void(const std::string&)> onFailure) {
  CheckFailure() = std::move(onFailure);
}

bool Device::Records() const { return t_recording == this; }

void ReportRedrawMismatch(const std::string& what) { ReportMismatch(what); }

bool Device::PictureAsWhenLastAsked(const void* asker) {
  if (!record_) return false;
  FrameRecord& r = *record_;
  auto at = std::find_if(r.asked.begin(), r.asked.end(), [&](const FrameRecord::Asked& a) { return a.asker == asker; });
  // Only a frame that began by clearing everything is decided by its values
  // alone (as for a copy held already).
  if (!Records() || r.flushed || !r.startsClean || (r.usesDepth && !r.depthCleared)) {
    if (at != r.asked.end()) r.asked.erase(at);
    return false;
  }
  const bool same = at != r.asked.end() && at->before == r.bytes;
  if (!same) {
    // A handful of askers at most draw in one frame; one gone leaves its
    // place to the next.
    constexpr size_t kAskers = 4;
    if (at == r.asked.end()) {
      if (r.asked.size() >= kAskers) r.asked.erase(r.asked.begin());
      r.asked.push_back({asker, {}});
      at = r.asked.end() - 1;
    }
    at->before = r.bytes;
  }
  Put(r.bytes, u8{'Q'});
  Put(r.bytes, reinterpret_cast<uintptr_t>(asker));
  return same;
}

void Device::FlushFrameRecord() {
  if (t_recording == this) FlushRecordSlow();
}

bool Device::WholeCopyGives(Surface* src, const Rect& sr, Surface* dst, const Rect& dr, u32 filterType,
                            const std::vector<u8>& kept, const std::vector<u8>& shown, u64 srcVersion,
                            u64 dstVersion) {
  CopyNow(src, sr, dst, dr, filterType);
  const bool same = SamePixels(dst->Pixels(), kept);
  PixelBuffer& back = src->WritePixels();
  const size_t row = static_cast<size_t>(back.Width()) * back.Info().bytes;
  for (u32 y = 0; y < back.Height(); ++y) std::memcpy(back.Row(y), shown.data() + row * y, row);
  src->version_.store(srcVersion, std::memory_order_relaxed);
  dst->version_.store(dstVersion, std::memory_order_relaxed);
  return same;
}

bool Device::CopyHeldAlready(Surface* src, const Rect& sr, Surface* dst, const Rect& dr, u32 filterType) {
  if (!Records() || !record_) return false;
  FrameRecord& r = *record_;
  const size_t slot = r.copiesSeen++;
  r.copyTaking = FrameRecord::kCopySlots;
  // A frame that takes more copies than there are slots takes the rest.
  if (slot >= FrameRecord::kCopySlots) return false;
  FrameRecord::Copy& c = r.copies[slot];
  // Only a frame that began by clearing everything is decided by its bytes
  // alone: what lies under it from earlier frames plays no part.
  if (r.flushed || src != r.target.Get() || !r.startsClean) {
    c.valid = false;
    return false;
  }
  Texture* const box = dst->Container();
  const bool held = c.valid && c.src == src && c.dst == dst && c.srcRect == sr && c.dstRect == dr &&
                    c.filter == filterType && dst->Version() == c.dstVersion &&
                    (!box || box->Version() == c.dstTextureVersion) && r.bytes == c.before;
  if (!held && RetakeCopyWhereChanged(slot, src, sr, dst, dr, filterType)) return true;
  if (!held) {
    c.valid = true;
    c.before = r.bytes;
    c.commands = r.commands;
    c.src = src;
    c.dst = dst;
    c.srcRect = sr;
    c.dstRect = dr;
    c.filter = filterType;
    c.dstVersion = 0;
    r.copyTaking = slot;
    return false;
  }
  if (RedrawCheck()) {
    // Taken all the same from the frame drawn so far: it must give the
    // pixels the destination holds. The target and both versions are put
    // back, so the frame goes on as if the copy had been left out.
    const std::vector<u8>& kept = CopyPixels(dst->Pixels(), &t_checkCopies.heldKept);
    const std::vector<u8>& shown = CopyPixels(src->Pixels(), &t_checkCopies.heldShown);
    const u64 srcVersion = src->Version(), dstVersion = dst->Version();
    const u64 boxVersion = box ? box->Version() : 0;
    const std::vector<RecordedCommand> commands = r.commands;
    const std::vector<DeviceState> states = r.states;
    t_recording = nullptr;
    ReplayRecord();
    r.commands = commands;
    r.states = states;
    const bool same = WholeCopyGives(src, sr, dst, dr, filterType, kept, shown, srcVersion, dstVersion);
    if (box) box->version_.store(boxVersion, std::memory_order_relaxed);
    t_recording = this;
    if (!same) ReportMismatch("a copy of the screen left out as held already differs from the one taken");
  }
  // The frame's bytes say that the copy was taken here.
  PutCopyMark(r.bytes, dst, sr, dr, filterType);
  ++stats_.heldCopies;
  return true;
}

bool Device::RetakeCopyWhereChanged(size_t slot, Surface* src, const Rect& sr, Surface* dst, const Rect& dr,
                                    u32 filterType) {
  FrameRecord& r = *record_;
  FrameRecord::Copy& c = r.copies[slot];
  Texture* const box = dst->Container();
  Surface* const target = r.target.Get();
  // The destination holds this slot's last copy, made from the frame's
  // commands up to it then; the source is the kept frame's target, drawn
  // from a clear of everything, which nothing samples.
  if (!c.valid || c.src != src || c.dst != dst || !(c.srcRect == sr) || !(c.dstRect == dr) ||
      c.filter != filterType || c.dstVersion == 0 || dst->Version() != c.dstVersion ||
      (box && box->Version() != c.dstTextureVersion) || src->Container() || renderTarget_.Get() != target ||
      depthStencil_.Get() != r.depth.Get() || (r.usesDepth && !r.depthCleared))
    return false;
  Rect changed;
  size_t first = 0;
  u64 compared = 0;
  if (!ChangedArea(r, FrameValues{r.bytes, r.commands}, FrameValues{c.before, c.commands}, 0, &changed, &first,
                   &compared))
    return false;
  // What the frame drew before the copy must not read the destination: it
  // is drawn again at the end of the frame, after the copy changed it.
  if (box)
    for (const DeviceState& s : r.states)
      for (const Ref<Texture>& t : s.textures)
        if (t.Get() == box) return false;
  const Rect part = CopyPixelsReading(sr, dr, changed);
  const Rect from = Empty(part) ? Rect{} : CopySourceOf(sr, dr, part);
  const i64 whole = static_cast<i64>(target->Pixels().Width()) * target->Pixels().Height();
  if (static_cast<i64>(from.right - from.left) * (from.bottom - from.top) * 2 >= whole) return false;
  if (!Empty(part)) {
    // The frame so far drawn where the changed part of the copy reads it,
    // over the last frame's picture there; the frame's end draws it again.
    t_recording = nullptr;
    const u64 version = target->Version();
    r.clipOn = true;
    r.clip = from;
    ReplayRecord(true);
    r.clipOn = false;
    const u64 boxBefore = box ? box->Version() : 0;
    CopyNow(src, sr, dst, dr, filterType, &part);
    if (!r.scratchOn) r.scratchFrom = version;
    r.scratch = r.scratchOn ? Union(r.scratch, from) : from;
    r.scratchOn = true;
    r.scratchTo = target->Version();
    if (box) r.retaken.push_back({box, boxBefore, box->Version(), part});
    if (RedrawCheck()) {
      // The whole copy taken from the whole frame drawn so far must give
      // the same pixels. The target and the versions are put back.
      const std::vector<u8>& kept = CopyPixels(dst->Pixels(), &t_checkCopies.heldKept);
      const std::vector<u8>& shown = CopyPixels(src->Pixels(), &t_checkCopies.heldShown);
      const u64 srcVersion = src->Version(), dstVersion = dst->Version(), boxVersion = box ? box->Version() : 0;
      ReplayRecord(true);
      const bool same = WholeCopyGives(src, sr, dst, dr, filterType, kept, shown, srcVersion, dstVersion);
      if (box) box->version_.store(boxVersion, std::memory_order_relaxed);
      if (!same) ReportMismatch("a copy of the screen taken again where it changed differs from the whole copy");
    }
    t_recording = this;
  }
  c.before = r.bytes;
  c.commands = r.commands;
  c.dstVersion = dst->Version();
  c.dstTextureVersion = box ? box->Version() : 0;
  // The same mark as a copy held: the next frame that draws the same finds
  // this one's values.
  PutCopyMark(r.bytes, dst, sr, dr, filterType);
  ++stats_.retakenCopies;
  return true;
}

void Device::CopyTaken(const Surface* dst) {
  if (!record_ || record_->copyTaking >= FrameRecord::kCopySlots) return;
  FrameRecord::Copy& c = record_->copies[record_->copyTaking];
  record_->copyTaking = FrameRecord::kCopySlots;
  if (!c.valid || c.dst != dst || c.dstVersion != 0) return;
  c.dstVersion = dst->Version();
  c.dstTextureVersion = dst->Container() ? dst->Container()->Version() : 0;
}

void Device::BeginFrameRecord() {
  if (!record_) record_ = std::make_unique<FrameRecord>();
  FrameRecord& r = *record_;
  if (Records()) FlushRecordSlow();
  r.commands.clear();
  r.states.clear();
  r.stateBytes.clear();
  r.bytes.clear();
  r.flushed = false;
  r.clipOn = false;
  r.startsClean = false;
  r.usesDepth = false;
  r.depthCleared = false;
  r.copiesSeen = 0;
  r.copyTaking = FrameRecord::kCopySlots;
  r.retaken.clear();
  r.scratchOn = false;
  r.target = renderTarget_;
  r.depth = depthStencil_;
  if (!renderTarget_ || loss_ != LossState::Operational) {
    r.flushed = true;
    r.lastValid = false;
    return;
  }
  Put(r.bytes, reinterpret_cast<uintptr_t>(renderTarget_.Get()));
  Put(r.bytes, reinterpret_cast<uintptr_t>(depthStencil_.Get()));
  t_recording = this;
}

void Device::FlushRecordSlow() {
  t_recording = nullptr;
  if (!record_) return;
  record_->flushed = true;
  ReplayRecord();
}

void Device::ReplayRecord(bool keep) {
  FrameRecord& r = *record_;
  const size_t start = r.replayFrom, keepUnderAt = r.keepUnderAt;
  r.replayFrom = 0;
  r.keepUnderAt = ~size_t{0};
  if (r.commands.empty()) return;
  if (loss_ == LossState::Operational && renderTarget_.Get() == r.target.Get() &&
      depthStencil_.Get() == r.depth.Get()) {
    DeviceState live = state_;
    const raster::PixelProgram* program = pixelProgram_;
    pixelProgram_ = nullptr;
    u32 current = ~0u;
    auto run = [&](const RecordedCommand& c, u32 clearFlags) {
      if (c.state != current) {
        state_ = r.states[c.state];
        StateChanged();
        current = c.state;
      }
      const u8* at = r.bytes.data();
      switch (c.kind) {
        case RecordedCommand::Kind::Clear:
          if (clearFlags)
            ClearNow(c.count, c.count ? reinterpret_cast<const Rect*>(at + c.vertices) : nullptr, clearFlags, c.color,
                     c.z);
          break;
        case RecordedCommand::Kind::Triangles:
          DrawTriangles(c.type, c.count, at + c.vertices, c.stride,
                        c.indexed ? reinterpret_cast<const u16*>(at + c.indices) : nullptr);
          break;
        case RecordedCommand::Kind::Lines:
          DrawLines(c.type, c.count, at + c.vertices, c.stride,
                    c.indexed ? reinterpret_cast<const u16*>(at + c.indices) : nullptr);
          break;
      }
    };
    size_t from = start;
    // A clear that the first draw covers in full is left out; the depth
    // clear stays (it costs nothing while no draw wrote depth).
    if (from == 0 && keepUnderAt > 1 && FirstDrawCoversTarget(r, renderTarget_.Get())) {
      const RecordedCommand &clear = r.commands[0], &first = r.commands[1];
      Surface* target = renderTarget_.Get();
      run(clear, clear.flags & ~clearflag::Target);
      run(first, 0);
      if (RedrawCheck()) {
        // Drawn again over the clear, the pixels must be the same.
        const std::vector<u8>& without = CopyPixels(target->Pixels(), &t_checkCopies.clear);
        run(clear, clear.flags);
        run(first, 0);
        if (!SamePixels(target->Pixels(), without))
          ReportMismatch("a frame whose clear was left out draws another picture than with the clear");
      }
      from = 2;
    }
    for (size_t i = from; i < r.commands.size(); ++i) {
      if (i == keepUnderAt && r.clipOn) {
        KeepRect(renderTarget_->Pixels(), r.clip, &r.under.pixels);
        r.under.valid = true;
      }
      // Drawn again in one place: a command that touches nothing there
      // leaves its pixels as the target holds them.
      if (r.clipOn && Empty(Intersect(r.commands[i].area, r.clip))) continue;
      run(r.commands[i], r.commands[i].flags);
    }
    state_ = std::move(live);
    StateChanged();
    pixelProgram_ = program;
  }
  if (keep) return;
  r.commands.clear();
  r.states.clear();
}

void Device::NoteTaken() { taken_.Keep(backBuffer_.Get() != nullptr, backBuffer_ ? backBuffer_->Version() : 0); }

bool Device::ChangedSinceTaken(Rect* area) const {
  const Surface* target = backBuffer_.Get();
  const u64 version = target ? target->Version() : 0;
  if (taken_.valid && version == taken_.version) return false;
  if (area) {
    *area = taken_.ChangedOnlyIn(version) ? taken_.changedArea
                                          : Rect{0, 0, target ? static_cast<i32>(target->Pixels().Width()) : 0,
                                                 target ? static_cast<i32>(target->Pixels().Height()) : 0};
  }
  return true;
}

void Device::KeptPicture::Note(u64 before, const Rect& area, u64 after) {
  if (valid && before == version) {
    changedValid = true;
    changedArea = area;
  } else if (changedValid && before == changedVersion) {
    changedArea = Union(changedArea, area);
  } else {
    changedValid = false;
    return;
  }
  changedVersion = after;
}

void Device::NoteChangedArea(const Surface* target, u64 before, const Rect& area) {
  if (target != backBuffer_.Get()) return;
  presented_.Note(before, area, target->Version());
  taken_.Note(before, area, target->Version());
}

bool Device::EndFrameRecord() {
  if (!record_) return false;
  FrameRecord& r = *record_;
  const bool wasRecording = Records();
  if (wasRecording) t_recording = nullptr;
  Surface* target = r.target.Get();
  const bool clean = wasRecording && !r.flushed && loss_ == LossState::Operational && target &&
                     renderTarget_.Get() == target && depthStencil_.Get() == r.depth.Get() && r.startsClean &&
                     (!r.usesDepth || r.depthCleared);
  // The target still holds the last recorded frame's picture, but where
  // copies taken again drew this frame so far (see FrameRecord::scratch).
  const bool holds = clean && r.lastValid && r.lastTarget == target &&
                     (r.scratchOn ? r.scratchFrom == r.lastTargetVersion && target->Version() == r.scratchTo
                                  : target->Version() == r.lastTargetVersion);
  // The frames' bytes are compared once: the commands inside the part that
  // is the same need no comparing of their own below.
  const size_t prefix = holds ? SamePrefix(r.bytes, r.lastBytes) : 0;
  const bool same = holds && !r.scratchOn && r.bytes.size() == r.lastBytes.size() && prefix == r.bytes.size();
  if (holds) stats_.comparedBytes += std::min(prefix + 1, std::min(r.bytes.size(), r.lastBytes.size()));
  Rect changed{};
  const Rect whole = target ? Rect{0, 0, static_cast<i32>(target->Pixels().Width()),
                                   static_cast<i32>(target->Pixels().Height())}
                            : Rect{};
  // A change in one place (the wait icon's cell, a line of text) is drawn
  // again there only: the rest of the target holds it already.
  size_t first = 0;
  std::vector<Rect>& places = r.places;
  places.clear();
  bool partial = holds && !same &&
                 ChangedArea(r, FrameValues{r.bytes, r.commands}, FrameValues{r.lastBytes, r.lastCommands}, prefix,
                             &changed, &first, &stats_.comparedBytes, &places);
  if (partial && r.scratchOn) {
    changed = Union(changed, r.scratch);
    AddPlace(&places, r.scratch);
  }
  partial = partial && static_cast<i64>(changed.right - changed.left) * (changed.bottom - changed.top) * 2 <
                           static_cast<i64>(whole.right) * whole.bottom;
  FrameRecord::Under& under = r.under;
  // Changes in a few places apart (a wait icon's cell in a corner, a
  // blinking button in the middle) are drawn again in each, not in all the
  // box around them, when that box is more than twice their sum.
  i64 placesArea = 0;
  for (const Rect& p : places) placesArea += static_cast<i64>(p.right - p.left) * (p.bottom - p.top);
  constexpr size_t kMostPlaces = 4;
  const bool apart = partial && places.size() > 1 && places.size() <= kMostPlaces &&
                     placesArea * 2 < static_cast<i64>(changed.right - changed.left) * (changed.bottom - changed.top);
  // What lies under a change in the place the last frame changed in, drawn
  // by the same commands, is the picture kept then. Draws that test depth
  // would need the depth kept too: such frames draw everything in the place.
  const bool underKeepable = partial && !apart && !r.usesDepth && first < r.commands.size() && !Empty(changed);
  const bool fromUnder = underKeepable && !r.scratchOn && under.valid && under.target == target && under.clip == changed &&
                         under.from <= first && under.version == target->Version();
  // The commands as recorded, kept for the next frame's comparison (the
  // replay below empties them); the spare list's room is used again.
  std::vector<RecordedCommand>& commands = r.spareCommands;
  if (clean) commands.assign(r.commands.begin(), r.commands.end());
  bool kept = false;
  if (same && !RedrawCheck()) {
    kept = true;
    r.commands.clear();
    r.states.clear();
  } else if (same) {
    // Drawn all the same, and compared with what the target kept.
    const std::vector<u8>& before = CopyPixels(target->Pixels(), &t_checkCopies.frame);
    const u64 version = target->Version();
    ReplayRecord();
    if (!SamePixels(target->Pixels(), before)) {
      ReportMismatch("a frame left out as unchanged draws another picture than the one kept");
    } else {
      // Nothing changed: the frame counts as left out, as without the check.
      target->version_.store(version, std::memory_order_relaxed);
      kept = true;
    }
  } else if (partial) {
    std::vector<RecordedCommand> again;
    if (RedrawCheck()) again = r.commands;
    std::vector<DeviceState> states;
    if (RedrawCheck()) states = r.states;
    r.clipOn = true;
    r.clip = changed;
    const u64 before = r.scratchOn ? r.scratchFrom : target->Version();
    if (fromUnder) {
      PutRectBack(target->WritePixels(), changed, under.pixels);
      r.replayFrom = under.from;
      // Kept again under this frame's first change: the next frame that
      // changes from there on draws less.
      if (first > under.from) {
        r.keepUnderAt = first;
        under.from = first;
      }
      ReplayRecord();
    } else if (apart) {
      under.valid = false;
      for (size_t i = 0; i < places.size(); ++i) {
        r.clip = places[i];
        ReplayRecord(i + 1 < places.size());
      }
    } else {
      under.valid = false;
      if (underKeepable) {
        under.target = target;
        under.clip = changed;
        under.from = first;
      }
      if (underKeepable) r.keepUnderAt = first;
      ReplayRecord();
    }
    r.clipOn = false;
    if (RedrawCheck()) {
      // The whole frame drawn again must give the same picture.
      const std::vector<u8>& drawn = CopyPixels(target->Pixels(), &t_checkCopies.frame);
      r.commands = std::move(again);
      r.states = std::move(states);
      ReplayRecord();
      if (!SamePixels(target->Pixels(), drawn))
        ReportMismatch("a frame drawn again only where it changed differs from the whole frame drawn");
    }
    NoteChangedArea(target, before, changed);
    ++stats_.partialFrames;
  } else {
    ReplayRecord();
  }
  if (kept) {
    ++stats_.keptFrames;
  } else if (wasRecording || r.flushed) {
    ++stats_.redrawnFrames;
  }
  // A kept frame leaves the target as it was; any other draw but one in
  // the same place changes what lies under it.
  if (!kept && !partial) under.valid = false;
  if (under.valid && clean) under.version = target->Version();
  if (!clean) under.valid = false;
  r.lastValid = clean;
  if (clean) {
    if (!kept) {
      r.lastBytes.swap(r.bytes);
      r.lastCommands.swap(commands);
    }
    r.lastTarget = target;
    r.lastTargetVersion = target->Version();
  }
  r.bytes.clear();
  r.stateBytes.clear();
  r.target.Reset();
  r.depth.Reset();
  return kept;
}

HRESULT Device::RecordDraw(PrimitiveType type, u32 count, u32 vertexCount, const void* vertices, u32 stride,
                           const u16* indices, u32 indexCount) {
  u32 vertexSize = 0;
  if (const HRESULT h = CheckDraw(stride, &vertexSize); Failed(h)) return h;
  FrameRecord& r = *record_;
  const bool lines = type == PrimitiveType::LineList || type == PrimitiveType::LineStrip;
  if (!lines && count > 0 && type != PrimitiveType::TriangleList && type != PrimitiveType::TriangleStrip &&
      type != PrimitiveType::TriangleFan)
    return gerr::InvalidCall;
  if (r.states.empty() || !SameState(r.states.back(), state_)) {
    const size_t at = r.bytes.size();
    r.states.push_back(state_);
    PutState(r.bytes, state_);
    r.stateBytes.emplace_back(at, r.bytes.size() - at);
  }
  if (state_.rs[static_cast<size_t>(RS::ZEnable)] != 0 && depthStencil_) r.usesDepth = true;
  RecordedCommand c;
  c.kind = lines ? RecordedCommand::Kind::Lines : RecordedCommand::Kind::Triangles;
  c.state = static_cast<u32>(r.states.size() - 1);
  c.type = type;
  c.count = count;
  c.stride = stride;
  c.indexed = indices != nullptr;
  c.vertexCount = vertexCount;
  c.ownAt = r.bytes.size();
  Put(r.bytes, u8{'D'});
  Put(r.bytes, static_cast<u32>(type));
  Put(r.bytes, count);
  Put(r.bytes, stride);
  Put(r.bytes, c.indexed);
  const size_t bytes = vertexCount == 0 ? 0 : static_cast<size_t>(vertexCount - 1) * stride + vertexSize;
  Put(r.bytes, static_cast<u64>(bytes));
  // Kept aligned for the replay's reads of floats and indices.
  while (r.bytes.size() % 8) r.bytes.push_back(0);
  c.vertices = r.bytes.size();
  PutBytes(r.bytes, vertices, bytes);
  if (indices) {
    while (r.bytes.size() % 8) r.bytes.push_back(0);
    c.indices = r.bytes.size();
    PutBytes(r.bytes, indices, static_cast<size_t>(indexCount) * sizeof(u16));
  }
  c.ownLength = r.bytes.size() - c.ownAt;
  c.stateAt = r.stateBytes[c.state].first;
  c.stateLength = r.stateBytes[c.state].second;
  c.area = DrawArea(static_cast<const u8*>(vertices), vertexCount, stride, state_.fvf, ViewportRect());
  r.commands.push_back(c);
  return hr::Ok;
}

HRESULT Device::Clear(u32 count, const Rect* rects, u32 flags, Argb color, float z, u32) {
  if (count > 0 && !rects) return gerr::InvalidCall;
  if ((flags & clearflag::ZBuffer) && !depthStencil_) return gerr::InvalidCall;
  if (loss_ != LossState::Operational) return hr::Ok;
  if (!Records()) return ClearNow(count, rects, flags, color, z);
  FrameRecord& r = *record_;
  if (r.states.empty() || !SameState(r.states.back(), state_)) {
    const size_t at = r.bytes.size();
    r.states.push_back(state_);
    PutState(r.bytes, state_);
    r.stateBytes.emplace_back(at, r.bytes.size() - at);
  }
  if (r.commands.empty()) {
    // A first clear of the whole target leaves nothing of earlier frames.
    const Rect vp = ViewportRect();
    auto whole = [&](const Surface* s) {
      return s && vp.left <= 0 && vp.top <= 0 && vp.right >= static_cast<i32>(s->desc_.width) &&
             vp.bottom >= static_cast<i32>(s->desc_.height);
    };
    r.startsClean = count == 0 && (flags & clearflag::Target) && whole(renderTarget_.Get());
    r.depthCleared = count == 0 && (flags & clearflag::ZBuffer) && whole(depthStencil_.Get());
  }
  RecordedCommand c;
  c.kind = RecordedCommand::Kind::Clear;
  c.state = static_cast<u32>(r.states.size() - 1);
  c.count = count;
  c.flags = flags;
  c.color = color;
  c.z = z;
  c.ownAt = r.bytes.size();
  Put(r.bytes, u8{'C'});
  Put(r.bytes, count);
  Put(r.bytes, flags);
  Put(r.bytes, color);
  Put(r.bytes, z);
  while (r.bytes.size() % 8) r.bytes.push_back(0);
  c.vertices = r.bytes.size();
  if (count) PutBytes(r.bytes, rects, sizeof(Rect) * count);
  c.ownLength = r.bytes.size() - c.ownAt;
  c.stateAt = r.stateBytes[c.state].first;
  c.stateLength = r.stateBytes[c.state].second;
  const Rect vp = ViewportRect();
  if (count == 0) {
    c.area = vp;
  } else {
    c.area = Rect{};
    for (u32 i = 0; i < count; ++i) c.area = Union(c.area, Intersect(rects[i], vp));
  }
  r.commands.push_back(c);
  return hr::Ok;
}

}  // namespace plat::gfx
