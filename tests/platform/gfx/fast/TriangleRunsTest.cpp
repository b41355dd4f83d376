#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/gfx/GfxTestUtil.h"
#include "platform/gfx/Raster.h"
#include "platform/gfx/fast/BlendSpans.h"
#include "platform/gfx/fast/TriangleRuns.h"

namespace {

using namespace gfxtest;
using plat::gfx::fast::SimdLevel;
namespace raster = plat::gfx::raster;
namespace fast = plat::gfx::fast;

// Restores the processor's best span level when a test ends.
struct SimdGuard {
  ~SimdGuard() { fast::SetSimdLevel(fast::DetectSimdLevel()); }
};

struct Slot {
  u32 src, dst, op;
  bool on;
};
// The blends the spans cover, and one they do not (drawn pixel by pixel).
const Slot kSlots[] = {{blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, true},
                       {blend::SrcAlpha, blend::One, blendop::Add, true},
                       {blend::SrcAlpha, blend::One, blendop::RevSubtract, true},
                       {blend::DestColor, blend::Zero, blendop::Add, true},
                       {blend::One, blend::Zero, blendop::Add, false},
                       {blend::One, blend::One, blendop::Add, true}};

// The triangles: the shapes the transitions draw and arbitrary ones.
enum class Shape { ScreenAligned, Rotated, Any, Perspective };

struct Case {
  std::mt19937 rng;
  u32 Below(u32 n) { return rng() % n; }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
};

// Textures of the sizes and formats the cases pick from; X8R8G8B8 texels
// carry junk in their unused byte, which the sampler ignores.
std::vector<Ref<Texture>> MakeTextures(Device* d, std::mt19937& rng) {
  struct TextureShape {
    u32 w, h, levels;
    Format f;
  };
  const TextureShape shapes[] = {{1, 1, 1, fmt::A8R8G8B8}, {3, 5, 1, fmt::X8R8G8B8}, {16, 16, 1, fmt::A8R8G8B8},
                                 {64, 32, 1, fmt::X8R8G8B8}, {128, 96, 1, fmt::A8R8G8B8}, {32, 32, 3, fmt::A8R8G8B8},
                                 {8, 8, 1, fmt::R5G6B5}, {2, 2, 1, fmt::X8R8G8B8}};
  std::vector<Ref<Texture>> out;
  for (const TextureShape& s : shapes) {
    Ref<Texture> t;
    EXPECT_EQ(d->CreateTexture(s.w, s.h, s.levels, 0, s.f, pool::SystemMem, t.Out()), hr::Ok);
    for (u32 l = 0; l < t->StoredLevels(); ++l) {
      PixelBuffer& p = t->Level(l)->WritePixels();
      for (u32 y = 0; y < p.Height(); ++y)
        for (u32 x = 0; x < p.Width(); ++x) {
          // Alpha mostly at its ends, where the spans take shortcuts.
          const u32 a = rng() % 3 == 0 ? (rng() & 1 ? 255u : 0u) : rng() & 0xFF;
          p.Write(x, y, a << 24 | (rng() & 0xFFFFFFu));
          if (s.f == fmt::X8R8G8B8) p.At(x, y)[3] = static_cast<u8>(rng());
        }
    }
    out.push_back(t);
  }
  return out;
}

// One random state set-up and triangle, drawn by the runs and pixel by pixel
// into two copies of one target; false when the bytes differ.
struct TriangleRunsScene {
  raster::Pipeline pl;
  raster::RasterVertex v[3];
};

TriangleRunsScene RandomScene(Case& g, const std::vector<Ref<Texture>>& textures, PixelBuffer* target, Shape shape) {
  TriangleRunsScene s;
  raster::Pipeline& pl = s.pl;
  pl.target = target;
  const i32 W = static_cast<i32>(target->Width()), H = static_cast<i32>(target->Height());
  pl.clip = g.Below(4) == 0 ? Rect{static_cast<i32>(g.Below(20)), static_cast<i32>(g.Below(20)), W - static_cast<i32>(g.Below(20)),
                                   H - static_cast<i32>(g.Below(20))}
                            : Rect{0, 0, W, H};
  pl.stageCount = 1;
  raster::StageSetup& st = pl.stages[0];
  st.colorOp = top::Modulate;
  st.colorArg1 = ta::Texture;
  st.colorArg2 = g.Below(2) ? ta::Diffuse : ta::Current;
  switch (g.Below(4)) {
    case 0: st.alphaOp = top::Modulate, st.alphaArg1 = ta::Texture, st.alphaArg2 = ta::Diffuse; break;
    case 1: st.alphaOp = top::SelectArg1, st.alphaArg1 = ta::Texture; break;
    case 2: st.alphaOp = top::SelectArg2, st.alphaArg2 = ta::Diffuse; break;
    default: st.alphaOp = top::Disable; break;
  }
  // The screen-sized texture for aligned shapes, any other at random.
  const bool aligned = shape == Shape::ScreenAligned || shape == Shape::Rotated;
  st.texture = textures[aligned ? 4 : g.Below(static_cast<u32>(textures.size()))].Get();
  const u32 modes[] = {address::Wrap, address::Mirror, address::Clamp, address::Border};
  st.addressU = modes[g.Below(4)];
  st.addressV = modes[g.Below(4)];
  st.border = g.rng();
  st.magFilter = st.minFilter = g.Below(2) ? filter::Linear : filter::Point;
  st.mipFilter = g.Below(2) ? filter::Point : filter::None;
  const Slot& slot = kSlots[g.Below(6)];
  pl.blendOn = slot.on;
  pl.srcBlend = slot.src;
  pl.destBlend = slot.dst;
  pl.blendOp = slot.op;
  pl.alphaTest = g.Below(3) == 0;
  pl.alphaFunc = g.Below(4) == 0 ? cmp::Always : cmp::GreaterEqual;
  pl.alphaRef = g.Below(3) == 0 ? 1 : g.Below(256);

  const double texW = st.texture->Level(0)->Pixels().Width(), texH = st.texture->Level(0)->Pixels().Height();
  const double cx = g.Real(0, W), cy = g.Real(0, H);
  const double angle = shape == Shape::ScreenAligned ? 0 : g.Real(-3.2, 3.2);
  const double size = g.Real(2, 1.5 * W);
  const u32 colourKind = g.Below(4);
  const double fixedColour[4] = {static_cast<double>(g.Below(256)), static_cast<double>(g.Below(256)), 255,
                                 g.Below(2) ? 255.0 : 127.5};
  for (int i = 0; i < 3; ++i) {
    raster::RasterVertex& p = s.v[i];
    if (shape == Shape::Any) {
      p.x = g.Real(-20, W + 20);
      p.y = g.Real(-20, H + 20);
    } else {
      const double a = angle + i * 2.1 + g.Real(-0.3, 0.3);
      p.x = cx + size * std::cos(a);
      p.y = cy + size * std::sin(a);
      // Vertex positions as the device gets them: floats.
      p.x = static_cast<float>(p.x);
      p.y = static_cast<float>(p.y);
    }
    if (aligned) {
      // Texture coordinates that follow the screen, one texel per pixel.
      p.u[0] = static_cast<float>((p.x + 0.5) / texW);
      p.v[0] = static_cast<float>((p.y + 0.5) / texH);
    } else {
      p.u[0] = g.Real(-1.5, 2.5);
      p.v[0] = g.Real(-1.5, 2.5);
    }
    p.rhw = shape == Shape::Perspective ? g.Real(0.2, 3) : 1;
    for (int c = 0; c < 4; ++c) {
      switch (colourKind) {
        case 0: p.color[c] = 255; break;
        case 1: p.color[c] = fixedColour[c]; break;       // constant, a half included
        case 2: p.color[c] = c == 3 ? 255.0 * (i == 0) : 255; break;  // the wipe's alpha ramp
        default: p.color[c] = g.Real(0, 255); break;
      }
    }
  }
  return s;
}

struct Outcome {
  size_t diffs = 0;
  std::pair<u32, u32> first;
  u64 fastWritten = 0, refWritten = 0;
};

Outcome DrawBothWays(const TriangleRunsScene& s, const PixelBuffer& start) {
  PixelBuffer ref = start, fast = start;
  raster::Pipeline a = s.pl, b = s.pl;
  a.target = &ref;
  b.target = &fast;
  Outcome o;
  o.refWritten = raster::RasteriseTriangle(a, s.v[0], s.v[1], s.v[2], true);
  o.fastWritten = raster::RasteriseTriangle(b, s.v[0], s.v[1], s.v[2]);
  // The stored bytes, the unused byte of a target without alpha included.
  for (u32 y = 0; y < ref.Height(); ++y)
    for (u32 x = 0; x < ref.Width(); ++x)
      if (std::memcmp(ref.At(x, y), fast.At(x, y), 4) != 0 && o.diffs++ == 0) o.first = {x, y};
  return o;
}

// The target the triangles are drawn over: random pixels.
bool NoisyTarget(Format f, Case& g, PixelBuffer* out) {
  if (!out->Allocate(100, 72, f)) return false;
  for (u32 y = 0; y < out->Height(); ++y)
    for (u32 x = 0; x < out->Width(); ++x) out->Write(x, y, g.rng());
  return true;
}

// The run shading and the pixel-by-pixel shading give the same bytes, over
// every state, shape, colour, target format and span level.
TEST(TriangleRuns, EqualTheReferenceShadingOnRandomTriangles) {
  SimdGuard guard;
  Ref<Device> d = MakeDevice();
  std::mt19937 texRng(99);
  const std::vector<Ref<Texture>> textures = MakeTextures(d.Get(), texRng);
  const SimdLevel levels[] = {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512};
  for (Format tf : {fmt::X8R8G8B8, fmt::A8R8G8B8}) {
    for (SimdLevel level : levels) {
      if (level > fast::DetectSimdLevel()) continue;
      fast::SetSimdLevel(level);
      Case g{std::mt19937(7 + static_cast<u32>(level))};
      PixelBuffer start;
      ASSERT_TRUE(NoisyTarget(tf, g, &start));
      u32 accepted = 0;
      for (int n = 0; n < 300; ++n) {
        const Shape shape = static_cast<Shape>(n % 4);
        const TriangleRunsScene s = RandomScene(g, textures, &start, shape);
        const raster::RasterVertex* ptrs[3] = {&s.v[0], &s.v[1], &s.v[2]};
        fast::TriangleRuns runs;
        if (runs.Setup(s.pl, ptrs, 0, s.pl.stages[0].magFilter == filter::Linear, shape != Shape::Perspective))
          ++accepted;
        const Outcome o = DrawBothWays(s, start);
        ASSERT_EQ(o.diffs, 0u) << "case " << n << " shape " << static_cast<int>(shape) << " level "
                               << static_cast<int>(level) << " target " << static_cast<u32>(tf) << ", first at ("
                               << o.first.first << ", " << o.first.second << ")";
        ASSERT_EQ(o.fastWritten, o.refWritten) << "case " << n;
      }
      // Most set-ups are ones the runs cover.
      EXPECT_GT(accepted, 150u);
    }
  }
}

// Untextured triangles (the focus lines: the vertex colour alone, its
// alpha fading to the tip and the edges; a modulating stage without a
// texture reads white) are shaded a run at a time, with the bytes of the
// pixel-by-pixel path, over every blend, colour, target format and level.
TEST(TriangleRuns, UntexturedTrianglesEqualTheReferenceShading) {
  SimdGuard guard;
  Ref<Device> d = MakeDevice();
  std::mt19937 texRng(99);
  const std::vector<Ref<Texture>> textures = MakeTextures(d.Get(), texRng);
  const SimdLevel levels[] = {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512};
  for (Format tf : {fmt::X8R8G8B8, fmt::A8R8G8B8}) {
    for (SimdLevel level : levels) {
      if (level > fast::DetectSimdLevel()) continue;
      fast::SetSimdLevel(level);
      Case g{std::mt19937(31 + static_cast<u32>(level))};
      PixelBuffer start;
      ASSERT_TRUE(NoisyTarget(tf, g, &start));
      u32 accepted = 0;
      for (int n = 0; n < 200; ++n) {
        TriangleRunsScene s = RandomScene(g, textures, &start, n % 2 ? Shape::Any : Shape::Rotated);
        raster::StageSetup& st = s.pl.stages[0];
        st.texture = nullptr;
        switch (g.Below(4)) {
          case 0:  // the focus lines' stage
            st.colorOp = top::SelectArg1, st.colorArg1 = ta::Diffuse, st.colorArg2 = ta::Current;
            st.alphaOp = top::SelectArg1, st.alphaArg1 = ta::Diffuse, st.alphaArg2 = ta::Current;
            break;
          case 1:
            st.colorOp = top::SelectArg2, st.colorArg1 = ta::Texture, st.colorArg2 = ta::Current;
            st.alphaOp = g.Below(2) ? top::Disable : top::SelectArg2, st.alphaArg2 = ta::Diffuse;
            break;
          default: break;  // modulating white texels, the alpha as RandomScene chose
        }
        // A thin line from a solid outer point fading to the tip and both edges.
        if (g.Below(2)) {
          const double ox = g.Real(0, 100), oy = g.Real(0, 72);
          s.v[0].x = ox, s.v[0].y = oy;
          s.v[1].x = static_cast<float>(ox + g.Real(-120, 120)), s.v[1].y = static_cast<float>(oy + g.Real(-90, 90));
          s.v[2].x = static_cast<float>(ox + g.Real(-3, 3)), s.v[2].y = static_cast<float>(oy + g.Real(-3, 3));
          for (int i = 0; i < 3; ++i) s.v[i].color[3] = i == 0 ? g.Real(0, 255) : 0;
        }
        const raster::RasterVertex* ptrs[3] = {&s.v[0], &s.v[1], &s.v[2]};
        fast::TriangleRuns runs;
        if (runs.Setup(s.pl, ptrs, 0, false, true)) ++accepted;
        const Outcome o = DrawBothWays(s, start);
        ASSERT_EQ(o.diffs, 0u) << "case " << n << " level " << static_cast<int>(level) << " target "
                               << static_cast<u32>(tf) << ", first at (" << o.first.first << ", " << o.first.second
                               << ")";
        ASSERT_EQ(o.fastWritten, o.refWritten) << "case " << n;
      }
      // All but the one blend the spans do not cover.
      EXPECT_GT(accepted, 120u);
    }
  }
}

// The Normal blend of one pixel's four channels at once (the thin rows of
// untextured triangles) gives the scalar span's bytes for every source
// value, alpha and target value in each channel (a target without alpha
// reads 255, one of them).
TEST(TriangleRuns, NormalBlendWordMatchesTheScalarSpanForEveryByte) {
  std::vector<u8> src(256 * 4), dst(256 * 4), expected(256 * 4);
  fast::SpanConst k;
  k.kind = fast::BlendKind::Normal;
  for (u32 a = 0; a < 256; ++a)
    for (u32 c = 0; c < 256; ++c) {
      // Pixel e of the row: source channels c (in three arrangements) and
      // alpha a over target channels e; every (c, a, e) in each channel.
      for (u32 e = 0; e < 256; ++e) {
        const u8 s[4] = {static_cast<u8>(c), static_cast<u8>(255 - c), static_cast<u8>(c ^ 0x5A), static_cast<u8>(a)};
        const u8 d[4] = {static_cast<u8>(e), static_cast<u8>(255 - e), static_cast<u8>(e ^ 0xA5), static_cast<u8>(e)};
        std::memcpy(&src[4 * e], s, 4);
        std::memcpy(&dst[4 * e], d, 4);
      }
      expected = dst;
      fast::SpanScalar(src.data(), expected.data(), 256, k);
      for (u32 e = 0; e < 256; ++e) {
        u32 sw, dw, want;
        std::memcpy(&sw, &src[4 * e], 4);
        std::memcpy(&dw, &dst[4 * e], 4);
        std::memcpy(&want, &expected[4 * e], 4);
        ASSERT_EQ(fast::NormalBlendWord(sw, dw), want) << "alpha " << a << " source " << c << " target " << e;
      }
    }
}

// Focus lines: fans of thin triangles from points around the target to a
// centre, opaque at the outer point and fading to the tip and both sides,
// drawn one over the other as the effect draws them. Their rows are a few
// pixels each and their runs start a steady number of pixels on from row to
// row, however slanted the line (near-horizontal lines by dozens), so the
// rows are stepped by learnt shifts; the bytes are the pixel-by-pixel
// path's for every blend the spans cover, alpha test, target and level.
TEST(TriangleRuns, FocusLineFansEqualTheReferenceShading) {
  SimdGuard guard;
  const SimdLevel levels[] = {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512};
  for (Format tf : {fmt::X8R8G8B8, fmt::A8R8G8B8}) {
    for (SimdLevel level : levels) {
      if (level > fast::DetectSimdLevel()) continue;
      fast::SetSimdLevel(level);
      Case g{std::mt19937(77 + static_cast<u32>(level))};
      PixelBuffer start;
      ASSERT_TRUE(start.Allocate(320, 180, tf));
      for (u32 y = 0; y < start.Height(); ++y)
        for (u32 x = 0; x < start.Width(); ++x) start.Write(x, y, g.rng());
      for (int fan = 0; fan < 8; ++fan) {
        raster::Pipeline pl;
        pl.clip = Rect{0, 0, 320, 180};
        pl.stageCount = 1;
        raster::StageSetup& st = pl.stages[0];
        st.colorOp = top::SelectArg1, st.colorArg1 = ta::Diffuse, st.colorArg2 = ta::Current;
        st.alphaOp = top::SelectArg1, st.alphaArg1 = ta::Diffuse, st.alphaArg2 = ta::Current;
        // The focus lines' own states first, then other blends and tests.
        const Slot& slot = fan == 0 ? kSlots[0] : kSlots[g.Below(6)];
        pl.blendOn = slot.on;
        pl.srcBlend = slot.src;
        pl.destBlend = slot.dst;
        pl.blendOp = slot.op;
        pl.alphaTest = fan == 0 || g.Below(2);
        pl.alphaFunc = cmp::GreaterEqual;
        pl.alphaRef = fan == 0 ? 1 : g.Below(256);
        // A colour that varies in one channel (alpha) or in several.
        const bool oneChannel = fan % 2 == 0;
        const double cx = g.Real(60, 260), cy = g.Real(40, 140);
        std::vector<raster::RasterVertex> tris;
        for (int line = 0; line < 60; ++line) {
          const double angle = g.Real(0, 6.2832), radius = g.Real(180, 220), width = g.Real(0.5, 24);
          const double ox = 160 + radius * std::sin(angle), oy = 90 + radius * std::cos(angle);
          const double len = g.Real(0.2, 1.0), tx = ox + len * (cx - ox), ty = oy + len * (cy - oy);
          const double nrm = std::hypot(tx - ox, ty - oy), sx = -(ty - oy) / nrm * width / 2,
                       sy = (tx - ox) / nrm * width / 2;
          raster::RasterVertex tip, outer, p, q;
          tip.x = tx, tip.y = ty, outer.x = ox, outer.y = oy;
          p.x = ox + sx, p.y = oy + sy, q.x = ox - sx, q.y = oy - sy;
          for (raster::RasterVertex* v : {&tip, &outer, &p, &q}) {
            v->x = static_cast<float>(v->x);
            v->y = static_cast<float>(v->y);
            for (int c = 0; c < 3; ++c) v->color[c] = oneChannel ? 40.0 * c + 20 : g.Below(256);
            v->color[3] = 0;
          }
          outer.color[3] = g.Below(256);
          for (const raster::RasterVertex& v : {tip, outer, p, tip, q, outer}) tris.push_back(v);
        }
        PixelBuffer ref = start, got = start;
        raster::Pipeline a = pl, b = pl;
        a.target = &ref;
        b.target = &got;
        u64 refWritten = 0, gotWritten = 0;
        for (size_t i = 0; i + 3 <= tris.size(); i += 3) {
          refWritten += raster::RasteriseTriangle(a, tris[i], tris[i + 1], tris[i + 2], true);
          gotWritten += raster::RasteriseTriangle(b, tris[i], tris[i + 1], tris[i + 2]);
        }
        EXPECT_EQ(gotWritten, refWritten) << "fan " << fan;
        for (u32 y = 0; y < ref.Height(); ++y)
          ASSERT_EQ(std::memcmp(ref.Row(y), got.Row(y), ref.Width() * 4), 0)
              << "fan " << fan << " row " << y << " level " << static_cast<int>(level) << " target "
              << static_cast<u32>(tf);
      }
    }
  }
}

// Opaque white texels over a plain or alpha blend are drawn straight into
// the target; the bytes stay the pixel-by-pixel path's, also where the taps
// leave the texture and the addressing mode (a border colour with its own
// alpha among them) decides.
TEST(TriangleRuns, PerspectiveOpaqueTexelsEqualTheReferenceShading) {
  SimdGuard guard;
  Ref<Device> d = MakeDevice();
  std::mt19937 texRng(41);
  const std::vector<Ref<Texture>> textures = MakeTextures(d.Get(), texRng);
  struct Kind {
    size_t texture;  // index into MakeTextures
    bool diffuseAlpha;
    Slot slot;
  };
  const Kind kinds[] = {{3, false, kSlots[0]},  // texels without alpha, alpha blend
                        {1, false, kSlots[0]},  // the same, a tiny texture: taps mostly outside
                        {3, false, kSlots[4]},  // no blend
                        {4, true, kSlots[0]},   // alpha from the vertex colour
                        {4, false, kSlots[0]}}; // texture alpha: blended, not copied
  const u32 modes[] = {address::Wrap, address::Mirror, address::Clamp, address::Border};
  for (Format tf : {fmt::X8R8G8B8, fmt::A8R8G8B8}) {
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512}) {
      if (level > fast::DetectSimdLevel()) continue;
      fast::SetSimdLevel(level);
      Case g{std::mt19937(31 + static_cast<u32>(level))};
      PixelBuffer start;
      ASSERT_TRUE(NoisyTarget(tf, g, &start));
      for (size_t ki = 0; ki < std::size(kinds); ++ki) {
        const Kind& kind = kinds[ki];
        for (int n = 0; n < 16; ++n) {
          TriangleRunsScene s = RandomScene(g, textures, &start, Shape::Perspective);
          raster::StageSetup& st = s.pl.stages[0];
          st.texture = textures[kind.texture].Get();
          st.magFilter = st.minFilter = filter::Linear;
          st.mipFilter = filter::None;
          st.addressU = modes[n % 4];
          st.addressV = modes[(n / 4) % 4];
          st.alphaOp = kind.diffuseAlpha ? top::SelectArg2 : top::Modulate;
          st.alphaArg1 = ta::Texture;
          st.alphaArg2 = ta::Diffuse;
          s.pl.blendOn = kind.slot.on;
          s.pl.srcBlend = kind.slot.src;
          s.pl.destBlend = kind.slot.dst;
          s.pl.blendOp = kind.slot.op;
          for (raster::RasterVertex& v : s.v)
            for (double& c : v.color) c = 255;
          const Outcome o = DrawBothWays(s, start);
          ASSERT_EQ(o.diffs, 0u) << "kind " << ki << " case " << n << " level " << static_cast<int>(level)
                                 << " target " << static_cast<u32>(tf) << ", first at (" << o.first.first << ", "
                                 << o.first.second << ")";
          ASSERT_EQ(o.fastWritten, o.refWritten) << "kind " << ki << " case " << n;
        }
      }
    }
  }
}

// A card's corner (x, y) turned by `angle` about the vertical axis (or the
// horizontal one) and pushed `depth` units back: its x, y and depth.
struct TurnedCorner {
  double x, y, z;
};
TurnedCorner TurnCorner(double x, double y, double angle, bool vertical, double depth) {
  if (vertical) return {x * std::cos(angle), y, x * std::sin(angle) + depth};
  return {x, y * std::cos(angle), y * std::sin(angle) + depth};
}

// A card of the whole texture turned about a vertical or horizontal axis and
// seen in perspective, as the roll-flip transition draws it, mirrored or
// not, at every span level: its runs cross texel rows and read the last
// texels of the texture, where the eight-pixel gathers go one by one, and a
// texture of 2x2 texels is smaller than their reads.
TEST(TriangleRuns, PerspectiveCardsEqualTheReferenceShading) {
  SimdGuard guard;
  Ref<Device> d = MakeDevice();
  std::mt19937 texRng(77);
  const std::vector<Ref<Texture>> textures = MakeTextures(d.Get(), texRng);
  for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512}) {
    if (level > fast::DetectSimdLevel()) continue;
    fast::SetSimdLevel(level);
    Case g{std::mt19937(3)};
    PixelBuffer start;
    ASSERT_TRUE(NoisyTarget(fmt::X8R8G8B8, g, &start));
    int drawn = 0;
    const u64 flatBefore = fast::FlatDepthRunCount();
    for (size_t ti : {size_t{3}, size_t{4}, size_t{7}}) {  // 64x32 without alpha, 128x96 with, 2x2
      for (int view = 0; view < 24; ++view) {
        const bool vertical = view % 2 == 0, mirrored = view % 4 >= 2;
        const double angle = -1.2 + 0.1 * view;
        TriangleRunsScene s = RandomScene(g, textures, &start, Shape::Perspective);
        s.pl.clip = Rect{0, 0, 100, 72};
        raster::StageSetup& st = s.pl.stages[0];
        st.texture = textures[ti].Get();
        st.magFilter = st.minFilter = filter::Linear;
        st.mipFilter = filter::None;
        st.addressU = st.addressV = view % 3 == 0 ? address::Clamp : address::Wrap;
        // Alpha from the vertex colour (texels drawn straight into the
        // target) or from the texture (blended).
        st.alphaOp = view % 5 == 0 ? top::SelectArg1 : top::SelectArg2;
        st.alphaArg1 = ta::Texture;
        st.alphaArg2 = ta::Diffuse;
        s.pl.blendOn = true;
        s.pl.srcBlend = blend::SrcAlpha;
        s.pl.destBlend = blend::InvSrcAlpha;
        s.pl.blendOp = blendop::Add;
        s.pl.alphaTest = false;
        // Corners (-1, -1) .. (1, 1) turned, pushed back 3 units, projected.
        raster::RasterVertex corner[4];
        for (int c = 0; c < 4; ++c) {
          const double x = c & 1 ? 1 : -1, y = c & 2 ? 1 : -1;
          const auto [px, py, z] = TurnCorner(x, y, angle, vertical, 3);
          raster::RasterVertex& v = corner[c];
          v.x = static_cast<float>(50 + 150 * px / z);
          v.y = static_cast<float>(36 + 108 * py / z);
          v.rhw = 1 / z;
          v.u[0] = static_cast<float>(mirrored ? 1 - (x + 1) / 2 : (x + 1) / 2);
          v.v[0] = static_cast<float>((y + 1) / 2);
          for (double& c8 : v.color) c8 = 255;
        }
        static constexpr int kTriangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
        for (const auto& tri : kTriangles) {
          for (int i = 0; i < 3; ++i) s.v[i] = corner[tri[i]];
          const Outcome o = DrawBothWays(s, start);
          ASSERT_EQ(o.diffs, 0u) << "view " << view << " texture " << ti << " level " << static_cast<int>(level)
                                 << ", first at (" << o.first.first << ", " << o.first.second << ")";
          ASSERT_EQ(o.fastWritten, o.refWritten) << "view " << view;
          drawn += o.fastWritten > 0;
        }
      }
    }
    EXPECT_GT(drawn, 120);
    // At the vector levels the cards' runs take their taps from the flat
    // depth.
    if (level >= SimdLevel::Avx2) {
      EXPECT_GT(fast::FlatDepthRunCount() - flatBefore, 1000u) << static_cast<int>(level);
    }
  }
}

// A card turned about the horizontal axis, at a size where its runs are
// long, drawn straight into the target: each run's taps share one texel row,
// which is blended once and read by eight pixels at a time from a window of
// it. Magnified and minified cards (a minified one's eight pixels reach past
// the window and go the long way), mirrored ones (u falling along the run),
// cards whose taps leave the texture under each addressing mode, and runs of
// every length left over after the groups of eight give the bytes of the
// pixel-by-pixel path.
TEST(TriangleRuns, CardsTurnedAboutTheHorizontalAxisEqualTheReferenceShading) {
  if (fast::DetectSimdLevel() < SimdLevel::Avx2) GTEST_SKIP() << "no AVX2";
  SimdGuard guard;
  Ref<Device> d = MakeDevice();
  std::mt19937 rng(91);
  // A texture without alpha (so that its texels are drawn straight), of a
  // width that is no multiple of eight.
  Ref<Texture> texture;
  ASSERT_EQ(d->CreateTexture(203, 97, 1, 0, fmt::X8R8G8B8, pool::SystemMem, texture.Out()), hr::Ok);
  {
    PixelBuffer& p = texture->Level(0)->WritePixels();
    for (u32 y = 0; y < p.Height(); ++y)
      for (u32 x = 0; x < p.Width(); ++x) p.Write(x, y, rng());
  }
  PixelBuffer start;
  ASSERT_TRUE(start.Allocate(333, 211, fmt::X8R8G8B8));
  for (u32 y = 0; y < start.Height(); ++y)
    for (u32 x = 0; x < start.Width(); ++x) start.Write(x, y, rng());
  struct CardCase {
    const char* what;
    double angle;       // the turn, radians
    double halfWidth;   // the card's half sizes at depth 0, in pixels
    double halfHeight;
    double texels;      // the part of the texture across the card, 1 = all of it
    bool mirrored;
    u32 address;
  };
  const CardCase cases[] = {
      {"magnified, turned a little", 0.15, 170, 110, 0.4, false, address::Clamp},
      {"about one texel a pixel", 0.6, 100, 60, 1.0, false, address::Clamp},
      {"turned far", 1.3, 160, 100, 1.0, false, address::Wrap},
      {"turned the other way, mirrored", -0.9, 150, 90, 1.0, true, address::Clamp},
      {"minified past the window", 0.5, 40, 30, 1.0, false, address::Clamp},
      {"minified, mirrored", -0.4, 25, 40, 1.0, true, address::Wrap},
      {"taps beyond the texture, wrapped", 0.7, 150, 100, 1.6, false, address::Wrap},
      {"taps beyond the texture, mirrored", -0.3, 160, 100, 1.4, true, address::Mirror},
      {"taps beyond the texture, a border", 0.2, 120, 80, 1.3, false, address::Border},
      {"narrower than a group", 0.4, 3, 80, 1.0, false, address::Clamp},
  };
  for (SimdLevel level : {SimdLevel::Avx2, SimdLevel::Avx512}) {
    if (level > fast::DetectSimdLevel()) continue;
    fast::SetSimdLevel(level);
    SCOPED_TRACE(level == SimdLevel::Avx2 ? "avx2" : "avx512");
    const u64 flatBefore = fast::FlatDepthRunCount();
    for (const CardCase& c : cases) {
      TriangleRunsScene s;
      s.pl.target = &start;
      s.pl.clip = Rect{0, 0, 333, 211};
      s.pl.stageCount = 1;
      raster::StageSetup& st = s.pl.stages[0];
      st.texture = texture.Get();
      st.colorOp = top::Modulate;
      st.colorArg1 = ta::Texture;
      st.colorArg2 = ta::Diffuse;
      st.alphaOp = top::SelectArg2;
      st.alphaArg1 = ta::Texture;
      st.alphaArg2 = ta::Diffuse;
      st.magFilter = st.minFilter = filter::Linear;
      st.mipFilter = filter::None;
      st.addressU = st.addressV = c.address;
      st.border = 0x80402010u;
      s.pl.blendOn = true;
      s.pl.srcBlend = blend::SrcAlpha;
      s.pl.destBlend = blend::InvSrcAlpha;
      s.pl.blendOp = blendop::Add;
      raster::RasterVertex corner[4];
      for (int k = 0; k < 4; ++k) {
        const double x = k & 1 ? c.halfWidth : -c.halfWidth, y = k & 2 ? c.halfHeight : -c.halfHeight;
        const auto [px, py, z] = TurnCorner(x, y, c.angle, false, 300);
        raster::RasterVertex& v = corner[k];
        v.x = static_cast<float>(166 + 300 * px / z - 0.5);
        v.y = static_cast<float>(105 - 300 * py / z - 0.5);
        v.rhw = static_cast<float>(1 / z);
        const double across = (c.mirrored ? c.halfWidth - x : x + c.halfWidth) / (2 * c.halfWidth);
        v.u[0] = static_cast<float>(across * c.texels);
        v.v[0] = static_cast<float>((c.halfHeight - y) / (2 * c.halfHeight) * c.texels);
        for (double& c8 : v.color) c8 = 255;
      }
      static constexpr int kTriangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
      u64 written = 0;
      for (const auto& tri : kTriangles) {
        for (int i = 0; i < 3; ++i) s.v[i] = corner[tri[i]];
        const Outcome o = DrawBothWays(s, start);
        ASSERT_EQ(o.diffs, 0u) << c.what << ", first at (" << o.first.first << ", " << o.first.second << ")";
        ASSERT_EQ(o.fastWritten, o.refWritten) << c.what;
        written += o.fastWritten;
      }
      EXPECT_GT(written, 60u) << c.what;
    }
    // Most of the cards' rows share one texel row.
    EXPECT_GT(fast::FlatDepthRunCount() - flatBefore, 1000u);
  }
}

using CoordsFn = bool (*)(const fast::PerspectiveInputs&, const i64*, const i64*, u32, i64*, i64*,
                          const fast::LinearTaps*);
// The vector variants of the perspective coordinates this processor runs.
std::vector<std::pair<const char*, CoordsFn>> CoordVariants() {
  std::vector<std::pair<const char*, CoordsFn>> out;
  if (fast::DetectSimdLevel() >= SimdLevel::Avx2) out.emplace_back("avx2", &fast::PerspectiveCoordsAvx2);
  if (fast::DetectSimdLevel() >= SimdLevel::Avx512) out.emplace_back("avx512", &fast::PerspectiveCoordsAvx512);
  return out;
}

// The four- and eight-pixel perspective coordinates are the scalar
// expression's, bit for bit, including near texel boundaries and with edge
// functions large enough to need the range check.
TEST(TriangleRuns, PerspectiveCoordinatesAgreeAcrossVariants) {
  if (fast::DetectSimdLevel() < SimdLevel::Avx2) GTEST_SKIP() << "no AVX2";
  for (const auto& [name, coords] : CoordVariants()) {
    SCOPED_TRACE(name);
    std::mt19937 rng(5);
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::vector<i64> su, sv, vu, vv;
    u32 checked = 0;
    for (int round = 0; round < 3000; ++round) {
      fast::PerspectiveInputs in;
      // Corners of the whole texture (each coordinate 0 or 1) as a card has
      // them.
      const bool unit = round % 5 == 2 || round % 5 == 3;
      for (int i = 0; i < 3; ++i) {
        in.rhw[i] = real(1e-4, 4);
        // Exact halves and thirds of texels as well as arbitrary coordinates.
        in.u[i] = unit ? rng() % 2 : round % 3 == 0 ? std::floor(real(-4, 4) * 8) / 8 : real(-3, 3);
        in.v[i] = unit ? rng() % 2 : round % 3 == 1 ? 1.0 / 3 : real(-3, 3);
      }
      in.scaleU = 1 << (rng() % 12);
      in.scaleV = 3 + rng() % 2000;
      const i64 scale = round % 7 == 0 ? (i64{1} << 53) : round % 5 == 0 ? (i64{1} << 50) : 1 << (rng() % 24);
      const u32 n = 1 + rng() % 70;
      i64 e[3], step[3];
      for (int i = 0; i < 3; ++i) {
        // Inside a triangle the edge functions stay at or above 0.
        step[i] = static_cast<i64>(real(-1, 1) * static_cast<double>(scale) / 64);
        e[i] = std::max(static_cast<i64>(real(0, 1) * static_cast<double>(scale)), -step[i] * (n - 1));
      }
      e[0] += 1;  // and their weighted sum above 0
      su.assign(n, 0);
      sv.assign(n, 0);
      vu.assign(n, -1);
      vv.assign(n, -1);
      fast::PerspectiveCoordsScalar(in, e, step, n, su.data(), sv.data());
      // With the bilinear taps of a texture of the scale's size: the
      // sampler's split of the scalar coordinates.
      fast::LinearTaps taps;
      taps.width = static_cast<i32>(in.scaleU);
      taps.height = static_cast<i32>(in.scaleV);
      taps.pitch = taps.width * 4 + 12;
      std::vector<i32> offsets(n, 7);
      std::vector<u32> weights(n, 7);
      taps.offset = offsets.data();
      taps.weights = weights.data();
      // Values beyond the exact range are refused, never computed wrongly.
      if (!coords(in, e, step, n, vu.data(), vv.data(), round % 2 ? &taps : nullptr)) continue;
      ++checked;
      ASSERT_EQ(vu, su) << "round " << round;
      ASSERT_EQ(vv, sv) << "round " << round;
      if (round % 2 == 0) continue;
      for (u32 k = 0; k < n; ++k) {
        const i64 fx = (su[k] - 32768) >> 8, fy = (sv[k] - 32768) >> 8, ix = fx >> 8, iy = fy >> 8;
        const bool inside = ix >= 0 && ix < taps.width - 1 && iy >= 0 && iy < taps.height - 1;
        ASSERT_EQ(offsets[k], inside ? static_cast<i32>(iy * taps.pitch + ix * 4) : 0)
            << "round " << round << " pixel " << k;
        ASSERT_EQ(weights[k], static_cast<u32>((fx & 255) | (fy & 255) << 16 | (inside ? 0u : 1u << 31)))
            << "round " << round << " pixel " << k;
      }
    }
    EXPECT_GT(checked, 2000u);
  }
}

// Coordinates near 2^50, where a quarter is the last place: a product and
// sum fused into one rounding, or any other change of the expression's
// roundings, moves the floored coordinate of many pixels.
TEST(TriangleRuns, PerspectiveCoordinatesRoundEveryOperation) {
  if (fast::DetectSimdLevel() < SimdLevel::Avx2) GTEST_SKIP() << "no AVX2";
  for (const auto& [name, coords] : CoordVariants()) {
    SCOPED_TRACE(name);
    std::mt19937 rng(11);
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const u32 n = 64;
    std::vector<i64> su(n), sv(n), vu(n), vv(n);
    for (int round = 0; round < 200; ++round) {
      fast::PerspectiveInputs in;
      for (int i = 0; i < 3; ++i) {
        in.rhw[i] = real(0.1, 3);
        in.u[i] = real(0.25, 0.9);
        in.v[i] = real(0.25, 0.9);
      }
      in.scaleU = in.scaleV = 1ull << 33;
      const i64 e[3] = {static_cast<i64>(real(1, 1e6)), static_cast<i64>(real(1, 1e6)), static_cast<i64>(real(1, 1e6))};
      const i64 step[3] = {static_cast<i64>(real(0, 1e4)), static_cast<i64>(real(0, 1e4)), static_cast<i64>(real(0, 1e4))};
      fast::PerspectiveCoordsScalar(in, e, step, n, su.data(), sv.data());
      ASSERT_TRUE(coords(in, e, step, n, vu.data(), vv.data(), nullptr));
      ASSERT_EQ(vu, su) << "round " << round;
      ASSERT_EQ(vv, sv) << "round " << round;
    }
  }
}

// The taps' split where a coordinate (16.16) lies on the edges of the
// texture's inside, the first and last texel centre a bilinear fetch may
// start from, and just beyond: one vertex carries all the weight, so every
// pixel gets that vertex's coordinate exactly.
TEST(TriangleRuns, PerspectiveTapsSplitExactlyAtTheTextureEdges) {
  if (fast::DetectSimdLevel() < SimdLevel::Avx2) GTEST_SKIP() << "no AVX2";
  for (const auto& [name, coords] : CoordVariants()) {
    SCOPED_TRACE(name);
    struct Size {
      i32 w, h;
    };
    // Rows of more than 32767 bytes, and coordinates whose low 32 bits
    // would lie inside, ask more of the eight-pixel split.
    for (const Size size : {Size{2, 2}, Size{64, 32}, Size{2048, 2048}, Size{16384, 4}}) {
      auto edges = [](i32 side) {
        const i64 end = i64{side - 1} * 65536 + 32768;  // past the last upper-left tap
        const i64 wrap = i64{1} << 32;
        return std::vector<i64>{-wrap + 65536, -65536,  -1,      0,           32767,           32768,
                                32769,         end - 1, end, end + 1, end + 65536, wrap + 65536};
      };
      for (i64 cu : edges(size.w))
        for (i64 cv : edges(size.h)) {
          fast::PerspectiveInputs in;
          in.scaleU = size.w;
          in.scaleV = size.h;
          for (int i = 0; i < 3; ++i) {
            in.rhw[i] = 1;
            in.u[i] = static_cast<double>(cu) / (size.w * 65536.0);
            in.v[i] = static_cast<double>(cv) / (size.h * 65536.0);
          }
          const i64 e[3] = {i64{1} << 20, 0, 0}, step[3] = {0, 0, 0};
          const u32 n = 5;
          std::vector<i64> su(n), sv(n);
          fast::PerspectiveCoordsScalar(in, e, step, n, su.data(), sv.data());
          ASSERT_EQ(su[0], cu);
          ASSERT_EQ(sv[0], cv);
          fast::LinearTaps taps;
          taps.width = size.w;
          taps.height = size.h;
          taps.pitch = size.w * 4 + 16;
          std::vector<i32> offsets(n, 7);
          std::vector<u32> weights(n, 7);
          taps.offset = offsets.data();
          taps.weights = weights.data();
          ASSERT_TRUE(coords(in, e, step, n, nullptr, nullptr, &taps));
          const i64 fx = (cu - 32768) >> 8, fy = (cv - 32768) >> 8, ix = fx >> 8, iy = fy >> 8;
          const bool inside = ix >= 0 && ix < size.w - 1 && iy >= 0 && iy < size.h - 1;
          for (u32 k = 0; k < n; ++k) {
            ASSERT_EQ(offsets[k], inside ? static_cast<i32>(iy * taps.pitch + ix * 4) : 0)
                << size.w << "x" << size.h << " at " << cu << ", " << cv;
            ASSERT_EQ(weights[k], static_cast<u32>((fx & 255) | (fy & 255) << 16 | (inside ? 0u : 1u << 31)))
                << cu << ", " << cv;
          }
        }
    }
  }
}

using FlatTapsFn = bool (*)(const fast::PerspectiveInputs&, const fast::FlatDepth&, i64, i64, const i64*,
                            const i64*, u32, const fast::LinearTaps&, double);
// The flat-depth taps this processor runs.
std::vector<std::pair<const char*, FlatTapsFn>> FlatTapVariants() {
  std::vector<std::pair<const char*, FlatTapsFn>> out;
  if (fast::DetectSimdLevel() >= SimdLevel::Avx2) out.emplace_back("avx2", &fast::PerspectiveTapsFlatAvx2);
  if (fast::DetectSimdLevel() >= SimdLevel::Avx512) out.emplace_back("avx512", &fast::PerspectiveTapsFlatAvx512);
  return out;
}

// A card turned about a screen axis, at screen sizes and in perspective as
// the roll-flip transition draws it, has each run's taps estimated from a
// table per column (turned about the vertical axis) or a line per row (the
// horizontal axis). Every pixel's taps are those of the rasteriser's own
// expression, where the estimate decides and where its margin (widened
// here, to send many pixels the long way) leaves them to that expression,
// at every vector level.
TEST(TriangleRuns, FlatDepthTapsAreTheRasterisersOnTurnedCards) {
  if (fast::DetectSimdLevel() < SimdLevel::Avx2) GTEST_SKIP() << "no AVX2";
  for (const auto& [name, flatTaps] : FlatTapVariants()) {
    SCOPED_TRACE(name);
    std::mt19937 rng(23);
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    u64 checked = 0;
    u32 flatTriangles = 0;
    for (int card = 0; card < 48; ++card) {
      const bool vertical = card % 2 == 0, mirrored = card % 4 >= 2;
      const double angle = real(-1.5, 1.5);
      // The card's half sizes at depth 0, where one unit is one pixel, its
      // texture, and the part of the screen drawn.
      const double hw = card < 8 ? 640 : real(8, 700), hh = card < 8 ? 360 : real(8, 400);
      const double texW = card % 3 == 0 ? 2048 : std::floor(real(2, 3000)), texH = card % 3 == 0 ? 2048 : std::floor(real(2, 3000));
      const Rect clip = card % 5 == 4 ? Rect{static_cast<i32>(real(0, 300)), static_cast<i32>(real(0, 200)), 1280 - static_cast<i32>(real(0, 300)), 720 - static_cast<i32>(real(0, 200))}
                                      : Rect{0, 0, 1280, 720};
      raster::RasterVertex corner[4];
      for (int c = 0; c < 4; ++c) {
        const double x = c & 1 ? hw : -hw, y = c & 2 ? hh : -hh;
        const auto [px, py, z] = TurnCorner(x, y, angle, vertical, 1000);
        raster::RasterVertex& v = corner[c];
        v.x = static_cast<float>(640 + 1000 * px / z - 0.5);
        v.y = static_cast<float>(360 - 1000 * py / z - 0.5);
        v.rhw = static_cast<float>(1 / z);
        const double us = 2 * hw / texW, vs = 2 * hh / texH;
        v.u[0] = static_cast<float>((mirrored ? hw - x : x + hw) / (2 * hw) * us);
        v.v[0] = static_cast<float>((hh - y) / (2 * hh) * vs);
      }
      static constexpr int kTriangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
      for (const auto& tri : kTriangles) {
        raster::RasterVertex v[3] = {corner[tri[0]], corner[tri[1]], corner[tri[2]]};
        // The rasteriser's order: clockwise on the screen.
        i64 X[3], Y[3];
        for (int i = 0; i < 3; ++i) {
          X[i] = std::llrint(v[i].x * 256.0);
          Y[i] = std::llrint(v[i].y * 256.0);
        }
        if ((X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]) < 0) {
          std::swap(v[1], v[2]);
          std::swap(X[1], X[2]);
          std::swap(Y[1], Y[2]);
        }
        raster::Pipeline pl;
        pl.clip = clip;
        pl.stageCount = 0;
        const std::vector<raster::RowStart> rows = raster::TriangleRows(pl, v[0], v[1], v[2], false);
        fast::PerspectiveInputs in;
        for (int i = 0; i < 3; ++i) {
          in.rhw[i] = v[i].rhw;
          in.u[i] = v[i].u[0];
          in.v[i] = v[i].v[0];
        }
        in.scaleU = texW;
        in.scaleV = texH;
        const raster::RasterVertex* ptrs[3] = {&v[0], &v[1], &v[2]};
        if (rows.empty()) continue;
        ++flatTriangles;
        i64 step[3];
        for (int i = 0; i < 3; ++i) step[i] = -(Y[(i + 2) % 3] - Y[(i + 1) % 3]) * 256;
        fast::LinearTaps taps;
        taps.width = static_cast<i32>(texW);
        taps.height = static_cast<i32>(texH);
        taps.pitch = taps.width * 4 + 16;
        if (taps.pitch >= 32768) continue;
        std::vector<i64> su, sv;
        std::vector<i32> offsets;
        std::vector<u32> weights;
        for (double widen : {0.0, 0.3}) {
          fast::FlatDepth flat;
          fast::SetUpFlatDepth(in, ptrs, clip, &flat, widen);
          ASSERT_EQ(flat.along, vertical ? fast::FlatDepth::Along::Columns : fast::FlatDepth::Along::Rows)
              << "card " << card;
          // A card's vertices along a column share u.
          if (vertical) {
            EXPECT_TRUE(flat.uTaps != nullptr) << "card " << card;
          }
          for (const raster::RowStart& row : rows) {
            const u32 n = static_cast<u32>(row.hi - row.lo + 1);
            su.assign(n, 0);
            sv.assign(n, 0);
            fast::PerspectiveCoordsScalar(in, row.e, step, n, su.data(), sv.data());
            offsets.assign(n, 7);
            weights.assign(n, 7);
            taps.offset = offsets.data();
            taps.weights = weights.data();
            ASSERT_TRUE(flatTaps(in, flat, row.lo, row.y, row.e, step, n, taps, widen))
                << "card " << card << " row " << row.y;
            for (u32 k = 0; k < n; ++k) {
              const i64 fx = (su[k] - 32768) >> 8, fy = (sv[k] - 32768) >> 8, ix = fx >> 8, iy = fy >> 8;
              const bool inside = ix >= 0 && ix < taps.width - 1 && iy >= 0 && iy < taps.height - 1;
              ASSERT_EQ(offsets[k], inside ? static_cast<i32>(iy * taps.pitch + ix * 4) : 0)
                  << "card " << card << " pixel " << row.lo + k << ", " << row.y << " widened " << widen;
              ASSERT_EQ(weights[k], static_cast<u32>((fx & 255) | (fy & 255) << 16 | (inside ? 0u : 1u << 31)))
                  << "card " << card << " pixel " << row.lo + k << ", " << row.y << " widened " << widen;
            }
            checked += n;
          }
        }
      }
    }
    EXPECT_GT(flatTriangles, 80u);
    EXPECT_GT(checked, 4000000u);
  }
}

}  // namespace
