#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

#include "platform/gfx/GfxTestUtil.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/fast/BlendSpans.h"
#include "platform/gfx/fast/LayeredRows.h"
#include "platform/gfx/fast/TargetAndLevel.h"
#include "platform/gfx/fast/QuadPath.h"
#include "platform/gfx/fast/TwoRowBlend.h"

namespace {

using namespace gfxtest;
using plat::gfx::fast::BlendKind;
using plat::gfx::fast::SimdLevel;
using plat::gfx::fast::SpanConst;

// Every span variant gives the scalar span's bytes, for every kind, flag
// combination, alpha reference and lengths that leave tails and odd
// groups of eight beside the sixteen-pixel steps; white colours too, where
// texels without alpha fade by one constant alpha.
TEST(BlendSpans, VariantsMatchTheScalarSpan) {
  std::mt19937 rng(1234);
  const u32 lengths[] = {67, 75, 8, 24, 3, 16};
  const u32 rowWidths[] = {21, 29, 8, 13, 24};
  std::vector<u8> src(96 * 4), dst(96 * 4);
  for (int round = 0; round < 600; ++round) {
    const u32 n = lengths[round % std::size(lengths)];
    const u32 width = rowWidths[round % std::size(rowWidths)], pitch = (width + 1) * 4;
    for (u8& b : src) b = static_cast<u8>(rng());
    for (u8& b : dst) b = static_cast<u8>(rng());
    // Favour the edges of the alpha range.
    for (u32 i = 0; i < n; i += 5) src[i * 4 + 3] = (rng() & 1) ? 255 : static_cast<u8>(rng() & 3);
    // Whole groups of opaque texels, which add and take away as they are.
    if (rng() % 4 == 0)
      for (size_t i = 3; i < src.size(); i += 4) src[i] = 255;
    SpanConst k;
    k.kind = static_cast<BlendKind>(rng() % 5);
    k.modulate = rng() & 1;
    for (u16& c : k.color) c = static_cast<u16>(rng() % 256);
    // A white colour over texels without alpha fades them by one alpha.
    if (rng() % 3 == 0) k.color[0] = k.color[1] = k.color[2] = 255;
    if (rng() % 8 == 0) k.color[3] = rng() % 2 ? 255 : 0;
    k.srcOpaque = rng() & 1;
    k.dstOpaque = rng() & 1;
    k.alphaTest = rng() & 1;
    k.alphaRef = rng() % 300;
    std::vector<u8> expected = dst;
    plat::gfx::fast::SpanScalar(src.data(), expected.data(), n, k);
#if defined(__x86_64__) || defined(__i386__)
    for (auto fn : {&plat::gfx::fast::SpanSse2, &plat::gfx::fast::SpanAvx2, &plat::gfx::fast::SpanAvx512}) {
      if (fn == &plat::gfx::fast::SpanAvx2 && plat::gfx::fast::DetectSimdLevel() < SimdLevel::Avx2) continue;
      if (fn == &plat::gfx::fast::SpanAvx512 && plat::gfx::fast::DetectSimdLevel() < SimdLevel::Avx512) continue;
      std::vector<u8> got = dst;
      fn(src.data(), got.data(), n, k);
      ASSERT_EQ(got, expected) << "round " << round << " kind " << static_cast<int>(k.kind) << " length " << n;
    }
    // Rows: three rows with a pixel between them left untouched.
    std::vector<u8> rowsExpected = dst;
    for (u32 r = 0; r < 3; ++r)
      plat::gfx::fast::SpanScalar(src.data() + r * pitch, rowsExpected.data() + r * pitch, width, k);
    for (auto fn : {&plat::gfx::fast::SpanRowsSse2, &plat::gfx::fast::SpanRowsAvx2, &plat::gfx::fast::SpanRowsAvx512}) {
      if (fn == &plat::gfx::fast::SpanRowsAvx2 && plat::gfx::fast::DetectSimdLevel() < SimdLevel::Avx2) continue;
      if (fn == &plat::gfx::fast::SpanRowsAvx512 && plat::gfx::fast::DetectSimdLevel() < SimdLevel::Avx512) continue;
      std::vector<u8> got = dst;
      fn(src.data(), pitch, got.data(), pitch, width, 3, k);
      ASSERT_EQ(got, rowsExpected) << "round " << round << " kind " << static_cast<int>(k.kind) << " width " << width;
    }
    // Rows of opaque white texels (quads without texture) by their own spans.
    if (plat::gfx::fast::DetectSimdLevel() >= SimdLevel::Avx2) {
      const std::vector<u8> white(96 * 4, 255);
      std::vector<u8> whiteExpected = dst, got = dst;
      plat::gfx::fast::SpanRowsScalar(white.data(), 0, whiteExpected.data(), pitch, width, 3, k);
      plat::gfx::fast::WhiteRowsAvx2(white.data(), 0, got.data(), pitch, width, 3, k);
      ASSERT_EQ(got, whiteExpected) << "round " << round << " kind " << static_cast<int>(k.kind) << " width " << width;
    }
#endif
  }
}

// The Normal spans of every level give the scalar span's bytes for every
// combination of their switches (modulated, texels without alpha, target
// without alpha, alpha test) and references at the ends of the range
// (1: the sprites' test, which fails only alpha 0), over rows whose ends
// leave part of a step, glyph-narrow rows and wide ones, with targets whose
// alpha bytes are anything.
TEST(BlendSpans, NormalSpansMatchTheScalarForEverySwitch) {
#if defined(__x86_64__) || defined(__i386__)
  std::mt19937 rng(4321);
  const u32 lengths[] = {1, 15, 16, 17, 28, 45, 70};
  const u32 refs[] = {0, 1, 2, 128, 255, 256 + 7};
  const u32 width = 72, pitch = width * 4;
  std::vector<u8> src(pitch * 2), dst(pitch * 2);
  for (u32 bits = 0; bits < 16; ++bits)
    for (const u32 ref : refs)
      for (const u32 n : lengths) {
        for (u8& b : src) b = static_cast<u8>(rng());
        for (u8& b : dst) b = static_cast<u8>(rng());
        // Runs of transparent and of opaque texels beside mixed ones.
        for (u32 i = 0; i < 16; ++i) src[i * 4 + 3] = 0;
        for (u32 i = 16; i < 32; ++i) src[i * 4 + 3] = 255;
        for (u32 i = 40; i < width; i += 3) src[i * 4 + 3] = 0;
        SpanConst k;
        k.kind = BlendKind::Normal;
        k.modulate = bits & 1;
        k.srcOpaque = bits & 2;
        k.dstOpaque = bits & 4;
        k.alphaTest = bits & 8;
        k.alphaRef = ref;
        for (u16& c : k.color) c = static_cast<u16>(rng() % 256);
        std::vector<u8> expected = dst;
        plat::gfx::fast::SpanRowsScalar(src.data(), pitch, expected.data(), pitch, n, 2, k);
        for (SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512}) {
          if (plat::gfx::fast::DetectSimdLevel() < level) continue;
          const auto fn = level == SimdLevel::Sse2   ? &plat::gfx::fast::SpanRowsSse2
                          : level == SimdLevel::Avx2 ? &plat::gfx::fast::SpanRowsAvx2
                                                     : &plat::gfx::fast::SpanRowsAvx512;
          std::vector<u8> got = dst;
          fn(src.data(), pitch, got.data(), pitch, n, 2, k);
          ASSERT_EQ(got, expected) << "switches " << bits << " reference " << ref << " length " << n << " level "
                                   << static_cast<int>(level);
        }
      }
#endif
}

// Pictures with margins (a scene object's canvas painted in one corner, a
// glyph's cell) are runs of transparent and of opaque texels: every span
// variant, which skips or copies such runs a step at a time, gives the
// scalar span's bytes for runs of every length around its step (4, 8 and 16
// pixels), wherever a run starts and ends, in every kind and switch.
TEST(BlendSpans, RunsOfTransparentAndOpaqueTexelsMatchTheScalarSpan) {
  struct Layout {
    const char* name;
    u32 transparent, opaque, mixed;  // a cycle of runs of these lengths
  };
  const Layout layouts[] = {
      {"all transparent", 1, 0, 0}, {"all opaque", 0, 1, 0},   {"transparent, opaque", 16, 16, 0},
      {"runs of 15", 15, 15, 0},    {"runs of 17", 17, 17, 1}, {"runs of 7, 9", 7, 9, 2},
      {"runs of 3, 5", 3, 5, 1},    {"long margin", 33, 31, 0}, {"one of each", 1, 1, 1},
      {"runs of 8", 8, 8, 4},       {"runs of 4", 4, 4, 4},
  };
  std::mt19937 rng(777);
  const u32 width = 70, rows = 3, pitch = (width + 3) * 4;
  std::vector<u8> src(pitch * rows), dst(pitch * rows);
  for (const Layout& l : layouts)
    for (u32 shift = 0; shift < 17; shift += 4) {
      // Texels: the layout's runs, shifted along the row by `shift`.
      const u32 cycle = l.transparent + l.opaque + l.mixed;
      for (u32 r = 0; r < rows; ++r)
        for (u32 x = 0; x < width + 3; ++x) {
          u8* t = &src[r * pitch + x * 4];
          for (int c = 0; c < 3; ++c) t[c] = static_cast<u8>(rng());
          const u32 at = (x + shift + r) % cycle;
          t[3] = at < l.transparent ? 0 : at < l.transparent + l.opaque ? 255 : static_cast<u8>(rng());
          if (at < l.transparent && rng() % 2) t[0] = t[1] = t[2] = 0;  // transparent black, or colour under alpha 0
        }
      for (u32 bits = 0; bits < 64; ++bits) {
        SpanConst k;
        k.kind = static_cast<BlendKind>(bits % 3);  // Normal, Add, Sub
        k.modulate = bits & 4;
        k.srcOpaque = (bits & 8) && bits % 5 == 0;
        k.dstOpaque = bits & 16;
        k.alphaTest = bits & 32;
        const u32 refs[] = {0, 1, 2, 255};
        k.alphaRef = refs[(bits >> 3) & 3];
        for (u16& c : k.color) c = static_cast<u16>(rng() % 256);
        if (bits % 7 == 0) k.color[0] = k.color[1] = k.color[2] = k.color[3] = 255;
        if (bits % 11 == 0) k.color[3] = 255;
        for (u8& b : dst) b = static_cast<u8>(rng());
        // (Rows under 64 pixels, a glyph's, take a loop of their own at AVX2.)
        for (const u32 n : {width, 16u, 17u, 15u, 31u, 33u, 1u, 28u, 63u, 64u}) {
          std::vector<u8> expected = dst;
          plat::gfx::fast::SpanRowsScalar(src.data(), pitch, expected.data(), pitch, n, rows, k);
#if defined(__x86_64__) || defined(__i386__)
          for (SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512}) {
            if (plat::gfx::fast::DetectSimdLevel() < level) continue;
            const auto fn = level == SimdLevel::Sse2   ? &plat::gfx::fast::SpanRowsSse2
                            : level == SimdLevel::Avx2 ? &plat::gfx::fast::SpanRowsAvx2
                                                       : &plat::gfx::fast::SpanRowsAvx512;
            std::vector<u8> got = dst;
            fn(src.data(), pitch, got.data(), pitch, n, rows, k);
            ASSERT_EQ(got, expected) << l.name << " shifted " << shift << " switches " << bits << " length " << n
                                     << " level " << static_cast<int>(level);
          }
#endif
        }
      }
    }
}

// The states of the blend slots, as the sprite drawing sets them.
void SlotStates(Device* d, int slot, u32 alphaRef) {
  struct S {
    u32 on, src, dst, op;
  };
  const S table[] = {{1, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add},
                     {1, blend::SrcAlpha, blend::One, blendop::Add},
                     {1, blend::SrcAlpha, blend::One, blendop::RevSubtract},
                     {1, blend::DestColor, blend::Zero, blendop::Add},
                     {0, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add}};
  Blend(d, table[slot].src, table[slot].dst, table[slot].op, alphaRef, table[slot].on != 0);
}

struct Scene {
  std::vector<Ref<Texture>> textures;
};

// Draws a seeded sequence of sprites: plain, scaled, mirrored, fractional,
// rotated, off-screen, untextured; in every slot; with viewports, filters,
// addressing, tints and alphas. The same seed draws the same frame.
void DrawRandomSprites(Device* d, u32 seed, const Scene& scene) {
  std::mt19937 rng(seed);
  auto uni = [&](float a, float b) { return a + (b - a) * static_cast<float>(rng() % 10000) / 10000.0f; };
  d->Clear(0, nullptr, clearflag::Target, 0xFF336699u, 1, 0);
  ASSERT_EQ(d->BeginScene(), hr::Ok);
  SpriteStates(d);
  for (int i = 0; i < 80; ++i) {
    const Ref<Texture>& t = scene.textures[rng() % scene.textures.size()];
    const bool untextured = rng() % 8 == 0;
    d->SetTexture(0, untextured ? nullptr : t.Get());
    switch (rng() % 12) {
      case 0:
      case 1:
        d->SetTextureStageState(0, TSS::ColorOp, top::SelectArg1);
        d->SetTextureStageState(0, TSS::ColorArg1, ta::Diffuse);
        d->SetTextureStageState(0, TSS::AlphaOp, top::SelectArg1);
        d->SetTextureStageState(0, TSS::AlphaArg1, ta::Diffuse);
        break;
      case 2:  // alpha from the texture alone, as alpha-keyed and multiplied sprites take it
        SpriteStates(d);
        d->SetTextureStageState(0, TSS::AlphaOp, rng() % 2 ? top::SelectArg1 : top::SelectArg2);
        d->SetTextureStageState(0, TSS::AlphaArg1, ta::Texture);
        d->SetTextureStageState(0, TSS::AlphaArg2, ta::Texture);
        break;
      case 3: {  // alpha from the vertex colour alone; "current" standing for it
        SpriteStates(d);
        const u32 ops[] = {top::SelectArg1, top::SelectArg2, top::Disable};
        d->SetTextureStageState(0, TSS::AlphaOp, ops[rng() % 3]);
        d->SetTextureStageState(0, TSS::AlphaArg1, rng() % 2 ? ta::Diffuse : ta::Current);
        d->SetTextureStageState(0, TSS::AlphaArg2, ta::Diffuse);
        d->SetTextureStageState(0, TSS::ColorArg2, rng() % 2 ? ta::Diffuse : ta::Current);
        break;
      }
      default: SpriteStates(d); break;
    }
    const u32 alpha = rng() % 4 == 0 ? 255 : rng() % 256;
    SlotStates(d, static_cast<int>(rng() % 5), rng() % 3 == 0 ? 255 : alpha);
    const u32 linear = rng() % 2 ? filter::Linear : filter::Point;
    d->SetSamplerState(0, SS::MagFilter, linear);
    d->SetSamplerState(0, SS::MinFilter, rng() % 8 == 0 ? filter::Point : linear);
    const u32 modes[] = {address::Wrap, address::Clamp, address::Mirror};
    d->SetSamplerState(0, SS::AddressU, modes[rng() % 3]);
    d->SetSamplerState(0, SS::AddressV, modes[rng() % 3]);
    Viewport vp{0, 0, 1280, 720, 0, 1};
    if (rng() % 4 == 0) vp = Viewport{static_cast<u32>(rng() % 600), static_cast<u32>(rng() % 300), static_cast<u32>(1 + rng() % 600),
                     static_cast<u32>(1 + rng() % 400), 0, 1};
    d->SetViewport(vp);
    const u32 color = (rng() % 2 ? 0xFFFFFFu : rng() & 0xFFFFFFu) | alpha << 24;
    const float tsize = 64;
    float x = std::floor(uni(-100, 1300)), y = std::floor(uni(-100, 800));
    float w = std::floor(uni(1, 200)), h = std::floor(uni(1, 200));
    float u0 = std::floor(uni(0, 48)) / tsize, v0 = std::floor(uni(0, 48)) / tsize;
    float u1 = u0 + std::floor(uni(1, 64)) / tsize, v1 = v0 + std::floor(uni(1, 64)) / tsize;
    switch (rng() % 8) {
      case 0:  // texel-exact
        w = (u1 - u0) * tsize;
        h = (v1 - v0) * tsize;
        break;
      case 1:  // fractional position
        x += uni(0, 1);
        y += uni(0, 1);
        break;
      case 2:  // mirrored
        std::swap(u0, u1);
        break;
      case 3:  // half-pixel texel offsets
        u0 += 0.5f / tsize;
        v1 += 0.5f / tsize;
        break;
      case 4: {  // partly or wholly off an edge, at fractional negative positions too
        const float off = uni(-1.5f, 0.5f) * w;
        if (rng() % 2) x = rng() % 2 ? off - uni(0, 1) : 1280.0f + off + w;
        else y = rng() % 2 ? off - uni(0, 1) : 720.0f + off + h;
        break;
      }
      case 5:  // far out, up to and beyond the guard band
        x = rng() % 2 ? uni(-70000, -60000) : uni(-3000, -200);
        w = rng() % 2 ? uni(1, 140000) : std::floor(uni(100, 4000));
        break;
      default: break;
    }
    std::vector<SpriteVertex> q = Quad(x, y, x + w, y + h, color, u0, v0, u1, v1);
    if (rng() % 8 == 0) {
      // A rotated quad, left to the rasteriser.
      const float a = uni(0, 6.28f), c = std::cos(a), s = std::sin(a);
      for (SpriteVertex& v : q) {
        const float dx = v.x - x, dy = v.y - y;
        v.x = x + dx * c - dy * s;
        v.y = y + dx * s + dy * c;
      }
    }
    DrawQuads(d, q);
  }
  d->EndScene();
}

class QuadPathEquivalence : public ::testing::TestWithParam<std::tuple<Format, SimdLevel>> {};

TEST_P(QuadPathEquivalence, FastAndReferencePathsGiveTheSameBytes) {
  const auto [target, level] = GetParam();
  plat::gfx::fast::SetSimdLevel(level);
  Ref<Device> fastDev = MakeDevice(target), refDev = MakeDevice(target);
  ASSERT_TRUE(fastDev && refDev);
  refDev->Testing().SetReferenceOnly(true);
  std::mt19937 rng(99);
  auto picture = [&]() {
    std::vector<u32> p(64 * 64);
    for (u32& px : p) {
      const u32 a = rng() % 3 == 0 ? 255 : (rng() % 3 == 0 ? 0 : rng() % 256);
      px = a << 24 | (rng() & 0xFFFFFFu);
    }
    return p;
  };
  Scene fastScene, refScene;
  for (Format f : {fmt::A8R8G8B8, fmt::X8R8G8B8, fmt::A4R4G4B4}) {
    const std::vector<u32> p = picture();
    fastScene.textures.push_back(MakeTexture(fastDev.Get(), 64, f, p));
    refScene.textures.push_back(MakeTexture(refDev.Get(), 64, f, p));
  }
  const u64 fastBefore = plat::gfx::fast::FastQuadCount();
  for (u32 seed = 1; seed <= 3; ++seed) {
    DrawRandomSprites(fastDev.Get(), seed, fastScene);
    DrawRandomSprites(refDev.Get(), seed, refScene);
    const Image a = ReadBackBuffer(fastDev.Get()), b = ReadBackBuffer(refDev.Get());
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    size_t diff = 0, first = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
      if (a.pixels[i] != b.pixels[i] && diff++ == 0) first = i;
    EXPECT_EQ(diff, 0u) << "seed " << seed << ": first difference at (" << first % 1280 << ", " << first / 1280
                        << ") fast " << std::hex << a.pixels[first] << " reference " << b.pixels[first];
    // The stored bytes too (the alpha byte of formats without alpha).
    const PixelBuffer& pa = fastDev->BackBufferRaw()->Pixels();
    const PixelBuffer& pb = refDev->BackBufferRaw()->Pixels();
    EXPECT_EQ(0, std::memcmp(pa.Row(0), pb.Row(0), pa.Bytes())) << "seed " << seed;
  }
  // Most of the quads took the fast path (not the rotated ones, those beyond
  // the guard band, or any on 16-bit targets).
  if (target != fmt::R5G6B5) {
    EXPECT_GT(plat::gfx::fast::FastQuadCount() - fastBefore, 120u);
  }
  plat::gfx::fast::SetSimdLevel(plat::gfx::fast::DetectSimdLevel());
}

INSTANTIATE_TEST_SUITE_P(TargetsAndLevels, QuadPathEquivalence,
                         ::testing::Values(std::make_tuple(fmt::X8R8G8B8, SimdLevel::Scalar),
                                           std::make_tuple(fmt::X8R8G8B8, SimdLevel::Sse2),
                                           std::make_tuple(fmt::X8R8G8B8, SimdLevel::Avx2),
                                           std::make_tuple(fmt::A8R8G8B8, SimdLevel::Avx2),
                                           std::make_tuple(fmt::A8R8G8B8, SimdLevel::Sse2),
                                           std::make_tuple(fmt::R5G6B5, SimdLevel::Avx2)),
                         TargetAndLevelName);

// Alpha from the texture alone or from the vertex colour alone (with
// "current" standing for the vertex colour on the first stage): the quad
// path takes these sprites in every blend slot and gives the reference's
// bytes, on a target that keeps alpha.
TEST(QuadPathStages, AlphaFromTextureOrVertexGivesTheReferenceBytes) {
  struct Stage {
    u32 op, arg1, arg2;
  };
  const Stage stages[] = {{top::Modulate, ta::Texture, ta::Diffuse}, {top::SelectArg1, ta::Texture, ta::Diffuse},
                          {top::SelectArg2, ta::Diffuse, ta::Texture}, {top::SelectArg1, ta::Diffuse, ta::Texture},
                          {top::SelectArg1, ta::Current, ta::Texture}, {top::SelectArg2, ta::Texture, ta::Diffuse},
                          {top::Disable, ta::Texture, ta::Diffuse}};
  Ref<Device> fastDev = MakeDevice(fmt::A8R8G8B8), refDev = MakeDevice(fmt::A8R8G8B8);
  ASSERT_TRUE(fastDev && refDev);
  refDev->Testing().SetReferenceOnly(true);
  std::mt19937 rng(7);
  std::vector<u32> pic(64 * 64);
  for (u32& px : pic) px = (rng() % 4 == 0 ? 0u : static_cast<u32>(rng() % 256)) << 24 | (rng() & 0xFFFFFFu);
  const Ref<Texture> tf = MakeTexture(fastDev.Get(), 64, fmt::A8R8G8B8, pic);
  const Ref<Texture> tr = MakeTexture(refDev.Get(), 64, fmt::A8R8G8B8, pic);
  const u64 before = plat::gfx::fast::FastQuadCount();
  u64 drawn = 0;
  for (int slot = 0; slot < 5; ++slot) {
    for (Device* d : {fastDev.Get(), refDev.Get()}) {
      d->Clear(0, nullptr, clearflag::Target, 0x80336699u, 1, 0);
      ASSERT_EQ(d->BeginScene(), hr::Ok);
      d->SetTexture(0, d == fastDev.Get() ? tf.Get() : tr.Get());
      int index = 0;
      for (const Stage& s : stages) {
        const float x = static_cast<float>(index % 4) * 320.0f;
        float y = static_cast<float>(index / 4) * 200.0f;
        ++index;
        SpriteStates(d);
        d->SetTextureStageState(0, TSS::ColorArg2, s.arg1 == ta::Current ? ta::Current : ta::Diffuse);
        d->SetTextureStageState(0, TSS::AlphaOp, s.op);
        d->SetTextureStageState(0, TSS::AlphaArg1, s.arg1);
        d->SetTextureStageState(0, TSS::AlphaArg2, s.arg2);
        SlotStates(d, slot, slot == 4 ? 128 : 1);
        d->SetSamplerState(0, SS::MagFilter, filter::Linear);
        d->SetSamplerState(0, SS::MinFilter, filter::Linear);
        for (u32 color : {0xFFFFFFFFu, 0x80C0E0A0u}) {
          DrawQuads(d, Quad(x, y, x + 64, y + 64, color));                 // texel-exact
          DrawQuads(d, Quad(x + 80, y, x + 230, y + 90, color, 0.1f));  // scaled
          y += 95;
          if (d == fastDev.Get()) drawn += 2;
        }
      }
      d->EndScene();
    }
    const Image a = ReadBackBuffer(fastDev.Get()), b = ReadBackBuffer(refDev.Get());
    EXPECT_EQ(a.pixels, b.pixels) << "slot " << slot;
  }
  EXPECT_EQ(plat::gfx::fast::FastQuadCount() - before, drawn);
}

// Whole-screen sprites scaled as zooms and mosaics draw them: magnified and
// reduced, bilinear and point, mirrored, wrapping at the texture's edges,
// tinted, blended and faded (pictures without alpha under a vertex alpha). Every level's bytes are the reference rasteriser's.
TEST(QuadPathScaled, WholeScreenScaledSpritesGiveTheReferenceBytes) {
  struct Case {
    const char* name;
    bool linear;
    u32 addressU, addressV;
    float u0, v0, u1, v1;  // in texels of the 512-texel picture
    u32 color;
    int slot;  // as SlotStates: 0 normal, 1 add, 2 subtract, 4 opaque
    bool opaqueTexels;  // a picture without alpha
  };
  const Case cases[] = {
      {"zoom 2.5", true, address::Clamp, address::Clamp, 128, 72, 640, 360, 0xFFFFFFFFu, 0, false},
      {"zoom 4, fractional", true, address::Clamp, address::Clamp, 200.3f, 100.7f, 520.3f, 280.7f, 0xFFFFFFFFu, 4, false},
      {"zoom 1.3, tinted", true, address::Clamp, address::Clamp, 17.25f, 9.5f, 1002, 563, 0xC080FF40u, 0, false},
      {"magnified, wrapping", true, address::Wrap, address::Wrap, 400, 300, 900, 700, 0xFFFFFFFFu, 1, false},
      {"magnified, mirrored", true, address::Mirror, address::Mirror, -100, 700, 600, 200, 0xFFFFFFFFu, 0, false},
      {"rows only magnified", true, address::Clamp, address::Clamp, 0, 10, 1280, 300, 0xFFFFFFFFu, 4, false},
      {"reduced", true, address::Wrap, address::Clamp, 0, 0, 3000, 1700, 0x80FFFFFFu, 0, false},
      {"mosaic 12", false, address::Clamp, address::Clamp, 0, 0, 106.67f, 60, 0xFFFFFFFFu, 0, false},
      {"mosaic 100, added", false, address::Clamp, address::Clamp, 0, 0, 12.8f, 7.2f, 0xFFFFFFFFu, 1, false},
      {"point, mirrored", false, address::Wrap, address::Mirror, 300.5f, 600, 800.5f, -100, 0xA0FFFFFFu, 0, false},
      {"zoom 2, faded", true, address::Clamp, address::Clamp, 320, 180, 960, 540, 0x5BFFFFFFu, 0, true},
      {"zoom 1.7, faded, tinted", true, address::Clamp, address::Clamp, 3.5f, 2.25f, 756.5f, 425.75f, 0xC0E0FF80u, 0, true},
      {"zoom 3, subtracted", true, address::Wrap, address::Clamp, 100, 100, 526.67f, 340, 0x90FFFFFFu, 2, true},
      {"mosaic 8, faded", false, address::Clamp, address::Clamp, 0, 0, 160, 90, 0x70FFFFFFu, 0, true},
  };
  std::mt19937 rng(31);
  std::vector<u32> pic(512 * 512);
  for (u32& px : pic) px = (rng() % 4 == 0 ? 255u : static_cast<u32>(rng() % 256)) << 24 | (rng() & 0xFFFFFFu);
  Ref<Device> refDev = MakeDevice(fmt::X8R8G8B8), fastDev = MakeDevice(fmt::X8R8G8B8);
  ASSERT_TRUE(refDev && fastDev);
  refDev->Testing().SetReferenceOnly(true);
  const Ref<Texture> refTex = MakeTexture(refDev.Get(), 512, fmt::A8R8G8B8, pic);
  const Ref<Texture> fastTex = MakeTexture(fastDev.Get(), 512, fmt::A8R8G8B8, pic);
  const Ref<Texture> refOpaque = MakeTexture(refDev.Get(), 512, fmt::X8R8G8B8, pic);
  const Ref<Texture> fastOpaque = MakeTexture(fastDev.Get(), 512, fmt::X8R8G8B8, pic);
  auto draw = [](Device* d, Texture* t, const Case& c) {
    d->Clear(0, nullptr, clearflag::Target, 0xFF336699u, 1, 0);
    ASSERT_EQ(d->BeginScene(), hr::Ok);
    SpriteStates(d);
    SlotStates(d, c.slot, 1);
    d->SetTexture(0, t);
    const u32 f = c.linear ? filter::Linear : filter::Point;
    d->SetSamplerState(0, SS::MagFilter, f);
    d->SetSamplerState(0, SS::MinFilter, f);
    d->SetSamplerState(0, SS::AddressU, c.addressU);
    d->SetSamplerState(0, SS::AddressV, c.addressV);
    DrawQuads(d, Quad(0, 0, 1280, 720, c.color, c.u0 / 512, c.v0 / 512, c.u1 / 512, c.v1 / 512));
    d->EndScene();
  };
  for (const Case& c : cases) {
    draw(refDev.Get(), c.opaqueTexels ? refOpaque.Get() : refTex.Get(), c);
    const PixelBuffer& want = refDev->BackBufferRaw()->Pixels();
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2}) {
      plat::gfx::fast::SetSimdLevel(level);
      const u64 before = fastDev->Testing().Stats().spanQuads;
      draw(fastDev.Get(), c.opaqueTexels ? fastOpaque.Get() : fastTex.Get(), c);
      EXPECT_EQ(fastDev->Testing().Stats().spanQuads, before + 1) << c.name;
      const PixelBuffer& got = fastDev->BackBufferRaw()->Pixels();
      EXPECT_EQ(0, std::memcmp(got.Row(0), want.Row(0), got.Bytes()))
          << c.name << " at level " << static_cast<int>(plat::gfx::fast::ActiveSimdLevel());
    }
  }
  plat::gfx::fast::SetSimdLevel(plat::gfx::fast::DetectSimdLevel());
}

// The two-row blend of texel-exact columns: every variant gives the scalar
// bytes for every row weight, at lengths that leave tails after the 16- and
// 32-byte steps, over bytes that include both ends of the range.
TEST(TwoRowBlend, VariantsMatchTheScalarRows) {
  std::mt19937 rng(77);
  std::vector<u8> a(300), c(300);
  const u32 lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 100, 255, 300};
  for (u32 b = 0; b < 256; ++b) {
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = rng() % 4 == 0 ? (rng() % 2 ? 255 : 0) : static_cast<u8>(rng());
      c[i] = rng() % 4 == 0 ? (rng() % 2 ? 255 : 0) : static_cast<u8>(rng());
    }
    for (u32 n : lengths) {
      std::vector<u8> want(n + 1, 0xA5), got;
      plat::gfx::fast::BlendTwoRowsScalar(a.data(), c.data(), b, n, want.data());
      for (u32 i = 0; i < n; ++i)
        ASSERT_EQ(want[i], static_cast<u8>((a[i] * (256 - b) * 256 + c[i] * b * 256 + 32768) >> 16)) << "b " << b;
#if defined(__x86_64__) || defined(__i386__)
      for (auto fn : {&plat::gfx::fast::BlendTwoRowsSse2, &plat::gfx::fast::BlendTwoRowsAvx2}) {
        if (fn == &plat::gfx::fast::BlendTwoRowsAvx2 && plat::gfx::fast::DetectSimdLevel() < SimdLevel::Avx2) continue;
        got.assign(n + 1, 0xA5);
        fn(a.data(), c.data(), b, n, got.data());
        ASSERT_EQ(got, want) << "b " << b << " length " << n;  // the byte after the row untouched too
      }
#endif
    }
  }
}

// Strips placed at fractional rows with bilinear filtering, their columns
// on texel centres (the staff roll's names and headings): at every level
// and in every blend slot the quad path takes them and gives the reference
// rasteriser's bytes, strips of widths that leave vector tails included.
TEST(QuadPathScaled, StripsAtFractionalRowsGiveTheReferenceBytes) {
  std::mt19937 rng(53);
  std::vector<u32> pic(512 * 512);
  for (u32& px : pic) px = (rng() % 3 == 0 ? 255u : static_cast<u32>(rng() % 256)) << 24 | (rng() & 0xFFFFFFu);
  Ref<Device> refDev = MakeDevice(fmt::X8R8G8B8), fastDev = MakeDevice(fmt::X8R8G8B8);
  ASSERT_TRUE(refDev && fastDev);
  refDev->Testing().SetReferenceOnly(true);
  const Ref<Texture> refTex = MakeTexture(refDev.Get(), 512, fmt::A8R8G8B8, pic);
  const Ref<Texture> fastTex = MakeTexture(fastDev.Get(), 512, fmt::A8R8G8B8, pic);
  struct Strip {
    float x, y, w, h, sx, sy;
    u32 color;
  };
  std::vector<Strip> strips;
  for (int i = 0; i < 24; ++i) {
    const float w = static_cast<float>(1 + rng() % 400), h = static_cast<float>(1 + rng() % 40);
    const float frac = static_cast<float>(1 + rng() % 255) / 256.0f;
    strips.push_back({static_cast<float>(rng() % 800), static_cast<float>(rng() % 650) + frac, w, h,
                      static_cast<float>(rng() % static_cast<u32>(512 - w)), static_cast<float>(rng() % 400),
                      i % 3 == 0 ? 0xFFFFFFFFu : (static_cast<u32>(rng() % 256) << 24 | 0xFFFFFF)});
  }
  auto draw = [&](Device* d, Texture* t, int slot) {
    d->Clear(0, nullptr, clearflag::Target, 0xFF336699u, 1, 0);
    ASSERT_EQ(d->BeginScene(), hr::Ok);
    SpriteStates(d);
    SlotStates(d, slot, 1);
    d->SetTexture(0, t);
    d->SetSamplerState(0, SS::MagFilter, filter::Linear);
    d->SetSamplerState(0, SS::MinFilter, filter::Linear);
    for (const Strip& s : strips)
      DrawQuads(d, Quad(s.x, s.y, s.x + s.w, s.y + s.h, s.color, s.sx / 512, s.sy / 512, (s.sx + s.w) / 512,
                        (s.sy + s.h) / 512));
    d->EndScene();
  };
  for (int slot : {0, 1, 2, 4}) {
    draw(refDev.Get(), refTex.Get(), slot);
    const PixelBuffer& want = refDev->BackBufferRaw()->Pixels();
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2}) {
      plat::gfx::fast::SetSimdLevel(level);
      const u64 before = fastDev->Testing().Stats().spanQuads;
      draw(fastDev.Get(), fastTex.Get(), slot);
      EXPECT_EQ(fastDev->Testing().Stats().spanQuads, before + strips.size()) << "slot " << slot;
      const PixelBuffer& got = fastDev->BackBufferRaw()->Pixels();
      EXPECT_EQ(0, std::memcmp(got.Row(0), want.Row(0), got.Bytes()))
          << "slot " << slot << " at level " << static_cast<int>(plat::gfx::fast::ActiveSimdLevel());
    }
  }
  plat::gfx::fast::SetSimdLevel(plat::gfx::fast::DetectSimdLevel());
}

// One batch mixing quads the quad path takes with ones it leaves to the
// triangles (rotated, beyond the guard band): the odd ones are drawn as
// triangles and the quads after them still take the quad path, with the
// reference's bytes.
TEST(QuadPathBatch, QuadsAfterAnOddOneKeepTheQuadPath) {
  Ref<Device> fastDev = MakeDevice(), refDev = MakeDevice();
  ASSERT_TRUE(fastDev && refDev);
  refDev->Testing().SetReferenceOnly(true);
  std::vector<u32> pic(64 * 64);
  for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<u32>(i * 2654435761u) | 0x80000000u;
  std::vector<SpriteVertex> batch;
  for (int i = 0; i < 12; ++i) {
    const float x = -20.5f + 110.0f * static_cast<float>(i), y = 30.0f + 7.25f * static_cast<float>(i);
    std::vector<SpriteVertex> q = Quad(x, y, x + 64, y + 48, 0xC0FFFFFFu, 0, 0, 1, 0.75f);
    if (i == 3) {
      for (SpriteVertex& v : q) std::swap(v.x, v.y);  // a transposed quad: not axis-following
    } else if (i == 7) {
      q[1].x = q[3].x = q[4].x = 70000.0f;  // reaches beyond the guard band
    }
    batch.insert(batch.end(), q.begin(), q.end());
  }
  for (Device* d : {fastDev.Get(), refDev.Get()}) {
    Ref<Texture> t = MakeTexture(d, 64, fmt::A8R8G8B8, pic);
    d->Clear(0, nullptr, clearflag::Target, 0xFF204060u, 1, 0);
    ASSERT_EQ(d->BeginScene(), hr::Ok);
    SpriteStates(d);
    Blend(d, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add);
    d->SetTexture(0, t.Get());
    DrawQuads(d, batch);
    d->EndScene();
  }
  EXPECT_EQ(fastDev->Testing().Stats().fastQuads, 10u);
  const Image a = ReadBackBuffer(fastDev.Get()), b = ReadBackBuffer(refDev.Get());
  EXPECT_EQ(a.pixels, b.pixels);
}

}  // namespace

namespace {

// x, y, z, rhw, colour and two coordinate sets: a sprite seen through a
// second texture.
struct TwoSetVertex {
  float x, y, z, rhw;
  u32 color;
  float u0, v0, u1, v1;
};

// Two-stage quads: a window's shape (stage 0) with a screen copy (stage 1)
// seen through it as the masked windows draw them, and other stage
// settings that come down to one texture's colour and one texture's alpha;
// at both filters, magnified, reduced, mirrored, wrapped, off the edges, in
// every blend slot, with textures with and without alpha. The quad path
// takes the settings it covers and leaves the rest (two textures in one
// product) to the rasteriser; the bytes are the reference's either way.
TEST(QuadPathStages, TwoStageQuadsGiveTheReferenceBytes) {
  struct StageOps {
    u32 colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    bool covered;
  };
  const StageOps second[] = {
      {top::Modulate, ta::Texture, ta::Diffuse, top::Disable, ta::Texture, ta::Current, true},  // the masked window
      {top::SelectArg1, ta::Texture, ta::Current, top::SelectArg2, ta::Texture, ta::Current, true},
      {top::SelectArg2, ta::Texture, ta::Current, top::Modulate, ta::Texture, ta::Diffuse, false},
      {top::Modulate, ta::Current, ta::Diffuse, top::SelectArg1, ta::Texture, ta::Current, false},
      {top::SelectArg1, ta::Diffuse, ta::Current, top::SelectArg1, ta::Texture, ta::Current, true},
      {top::Modulate, ta::Texture, ta::Current, top::Disable, ta::Texture, ta::Current, false},
      {top::Add, ta::Texture, ta::Current, top::Disable, ta::Texture, ta::Current, false},
      // A movie picture through its mask: the alpha a product of both
      // textures' (covered for a white colour: the colour twice otherwise).
      {top::Modulate, ta::Current, ta::Diffuse, top::Modulate, ta::Current, ta::Texture, false},
      {top::Modulate, ta::Texture, ta::Current, top::Modulate, ta::Texture, ta::Current, false},
      {top::SelectArg2, ta::Texture, ta::Current, top::Modulate, ta::Current, ta::Texture, true},
  };
  Ref<Device> fastDev = MakeDevice(fmt::A8R8G8B8), refDev = MakeDevice(fmt::A8R8G8B8);
  ASSERT_TRUE(fastDev && refDev);
  refDev->Testing().SetReferenceOnly(true);
  std::mt19937 rng(55);
  std::vector<u32> shape(64 * 64), copy(64 * 64);
  for (u32& px : shape) px = (rng() % 3 == 0 ? 255u : rng() % 3 == 0 ? 0u : static_cast<u32>(rng() % 256)) << 24 | (rng() & 0xFFFFFFu);
  for (u32& px : copy) px = static_cast<u32>(rng());
  struct Textures {
    Ref<Texture> shape, shapeOpaque, copy, copyOpaque;
  };
  auto make = [&](Device* d) {
    return Textures{MakeTexture(d, 64, fmt::A8R8G8B8, shape), MakeTexture(d, 64, fmt::X8R8G8B8, shape),
                    MakeTexture(d, 64, fmt::A8R8G8B8, copy), MakeTexture(d, 64, fmt::X8R8G8B8, copy)};
  };
  const Textures ft = make(fastDev.Get()), rt = make(refDev.Get());
  const u64 before = plat::gfx::fast::FastQuadCount();
  u64 covered = 0;
  for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2}) {
    plat::gfx::fast::SetSimdLevel(level);
    for (u32 seed = 1; seed <= 4; ++seed) {
      for (Device* d : {fastDev.Get(), refDev.Get()}) {
        const Textures& t = d == fastDev.Get() ? ft : rt;
        std::mt19937 r(seed);
        auto uni = [&](float a, float b) { return a + (b - a) * static_cast<float>(r() % 10000) / 10000.0f; };
        d->Clear(0, nullptr, clearflag::Target, 0x80336699u, 1, 0);
        ASSERT_EQ(d->BeginScene(), hr::Ok);
        for (int i = 0; i < 60; ++i) {
          const StageOps& s = second[r() % std::size(second)];
          SpriteStates(d);
          if (r() % 4 == 0) {  // the shape's alpha alone
            d->SetTextureStageState(0, TSS::AlphaOp, top::SelectArg1);
            d->SetTextureStageState(0, TSS::AlphaArg1, ta::Texture);
          }
          d->SetTextureStageState(1, TSS::ColorOp, s.colorOp);
          d->SetTextureStageState(1, TSS::ColorArg1, s.colorArg1);
          d->SetTextureStageState(1, TSS::ColorArg2, s.colorArg2);
          d->SetTextureStageState(1, TSS::AlphaOp, s.alphaOp);
          d->SetTextureStageState(1, TSS::AlphaArg1, s.alphaArg1);
          d->SetTextureStageState(1, TSS::AlphaArg2, s.alphaArg2);
          d->SetTexture(0, r() % 3 == 0 ? t.shapeOpaque.Get() : t.shape.Get());
          d->SetTexture(1, r() % 2 ? t.copyOpaque.Get() : t.copy.Get());
          const u32 alpha = r() % 4 == 0 ? 255 : r() % 256;
          SlotStates(d, static_cast<int>(r() % 5), r() % 3 == 0 ? 255 : alpha);
          const u32 modes[] = {address::Wrap, address::Clamp, address::Mirror};
          for (u32 stage = 0; stage < 2; ++stage) {
            const u32 f = r() % 2 ? filter::Linear : filter::Point;
            d->SetSamplerState(stage, SS::MagFilter, f);
            d->SetSamplerState(stage, SS::MinFilter, f);
            d->SetSamplerState(stage, SS::AddressU, modes[r() % 3]);
            d->SetSamplerState(stage, SS::AddressV, modes[r() % 3]);
          }
          const u32 color = (r() % 2 ? 0xFFFFFFu : r() & 0xFFFFFFu) | alpha << 24;
          float x = std::floor(uni(-80, 1280)), y = std::floor(uni(-80, 720));
          const float w = std::floor(uni(1, 160)), h = std::floor(uni(1, 100));
          if (r() % 4 == 0) x += uni(0, 1), y += uni(0, 1);
          // The shape texel for texel (or mirrored); the copy at half size or reduced.
          float u0 = std::floor(uni(0, 32)) / 64, v0 = std::floor(uni(0, 32)) / 64;
          float u1 = u0 + w / 64, v1 = v0 + h / 64;
          if (r() % 4 == 0) std::swap(u0, u1);
          const float scale = r() % 3 == 0 ? 2.0f : 0.5f;
          const float m0 = uni(0, 1), n0 = uni(0, 1), m1 = m0 + w / (64 * scale), n1 = n0 + h / (64 * scale);
          const TwoSetVertex tl{x - 0.5f, y - 0.5f, 0, 1, color, u0, v0, m0, n0};
          const TwoSetVertex tr{x + w - 0.5f, y - 0.5f, 0, 1, color, u1, v0, m1, n0};
          const TwoSetVertex bl{x - 0.5f, y + h - 0.5f, 0, 1, color, u0, v1, m0, n1};
          const TwoSetVertex br{x + w - 0.5f, y + h - 0.5f, 0, 1, color, u1, v1, m1, n1};
          const TwoSetVertex q[6] = {tl, tr, bl, tr, br, bl};
          ASSERT_EQ(d->SetFVF(fvf::XyzRhw | fvf::Diffuse | fvf::Tex2), hr::Ok);
          ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, q, sizeof(TwoSetVertex)), hr::Ok);
          if (d == fastDev.Get() && s.covered) ++covered;
        }
        d->SetTexture(1, nullptr);
        d->SetTextureStageState(1, TSS::ColorOp, top::Disable);
        d->EndScene();
      }
      const PixelBuffer& pa = fastDev->BackBufferRaw()->Pixels();
      const PixelBuffer& pb = refDev->BackBufferRaw()->Pixels();
      ASSERT_EQ(0, std::memcmp(pa.Row(0), pb.Row(0), pa.Bytes()))
          << "seed " << seed << " at level " << static_cast<int>(plat::gfx::fast::ActiveSimdLevel());
    }
  }
  // The covered settings took the quad path.
  EXPECT_GE(plat::gfx::fast::FastQuadCount() - before, covered);
  plat::gfx::fast::SetSimdLevel(plat::gfx::fast::DetectSimdLevel());
}

// A movie picture through its mask as the movie task draws it: the
// picture on stage 0 modulated by an opaque white colour, the mask on
// stage 1 multiplying the alpha, blended normally with the alpha test at 1;
// drawn 1:1 at the origin, and placed, cut and scaled besides; the mask
// read through the picture's coordinates or its own; pictures with and
// without alpha. Every quad takes the quad path, at every level, with the
// reference's bytes.
TEST(QuadPathStages, MaskedMoviePicturesTakeTheQuadPathWithTheReferenceBytes) {
  Ref<Device> fastDev = MakeDevice(fmt::X8R8G8B8), refDev = MakeDevice(fmt::X8R8G8B8);
  ASSERT_TRUE(fastDev && refDev);
  refDev->Testing().SetReferenceOnly(true);
  std::mt19937 rng(70);
  std::vector<u32> picture(256 * 256), mask(256 * 256);
  for (u32& px : picture) px = static_cast<u32>(rng());
  for (u32& px : mask) px = (rng() % 3 == 0 ? 255u : rng() % 4 == 0 ? 0u : static_cast<u32>(rng() % 256)) << 24 | (rng() & 0xFFFFFFu);
  struct Textures {
    Ref<Texture> opaque, withAlpha, mask;
  };
  auto make = [&](Device* d) {
    return Textures{MakeTexture(d, 256, fmt::X8R8G8B8, picture), MakeTexture(d, 256, fmt::A8R8G8B8, picture),
                    MakeTexture(d, 256, fmt::A8R8G8B8, mask)};
  };
  const Textures ft = make(fastDev.Get()), rt = make(refDev.Get());
  std::vector<SimdLevel> levels;
  for (SimdLevel l : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512})
    if (l <= plat::gfx::fast::DetectSimdLevel()) levels.push_back(l);
  for (SimdLevel level : levels) {
    plat::gfx::fast::SetSimdLevel(level);
    for (u32 seed = 1; seed <= 3; ++seed) {
      u64 quads = 0;
      for (Device* d : {fastDev.Get(), refDev.Get()}) {
        const Textures& t = d == fastDev.Get() ? ft : rt;
        std::mt19937 r(seed);
        auto uni = [&](float a, float b) { return a + (b - a) * static_cast<float>(r() % 10000) / 10000.0f; };
        d->Clear(0, nullptr, clearflag::Target, 0xFF336699u, 1, 0);
        ASSERT_EQ(d->BeginScene(), hr::Ok);
        SpriteStates(d);
        SlotStates(d, 0, 1);
        d->SetTextureStageState(1, TSS::ColorOp, top::Modulate);
        d->SetTextureStageState(1, TSS::ColorArg1, ta::Current);
        d->SetTextureStageState(1, TSS::ColorArg2, ta::Diffuse);
        d->SetTextureStageState(1, TSS::AlphaOp, top::Modulate);
        d->SetTextureStageState(1, TSS::AlphaArg1, ta::Current);
        d->SetTextureStageState(1, TSS::AlphaArg2, ta::Texture);
        d->SetTexture(1, t.mask.Get());
        const u64 before = plat::gfx::fast::FastQuadCount();
        for (int i = 0; i < 24; ++i) {
          d->SetTexture(0, r() % 3 == 0 ? t.withAlpha.Get() : t.opaque.Get());
          const bool ownSet = r() % 2 == 0;
          d->SetTextureStageState(1, TSS::TexCoordIndex, ownSet ? 1 : 0);
          for (u32 stage = 0; stage < 2; ++stage) {
            const u32 f = r() % 2 ? filter::Linear : filter::Point;
            d->SetSamplerState(stage, SS::MagFilter, f);
            d->SetSamplerState(stage, SS::MinFilter, f);
            d->SetSamplerState(stage, SS::AddressU, address::Clamp);
            d->SetSamplerState(stage, SS::AddressV, address::Clamp);
          }
          // The first quad of each frame is the movie's own: the picture 1:1 at the origin.
          float x = 0, y = 0, w = 200, h = 150, u0 = 0, v0 = 0;
          if (i > 0) {
            x = std::floor(uni(-60, 1200));
            y = std::floor(uni(-60, 680));
            w = std::floor(uni(1, 256));
            h = std::floor(uni(1, 256));
            u0 = std::floor(uni(0, 128)) / 256;
            v0 = std::floor(uni(0, 128)) / 256;
            if (r() % 4 == 0) x += uni(0, 1), y += uni(0, 1);
          }
          float u1 = u0 + w / 256, v1 = v0 + h / 256;
          if (i > 0 && r() % 4 == 0) u1 = u0 + uni(0.1f, 0.5f), v1 = v0 + uni(0.1f, 0.5f);  // scaled
          const float m0 = ownSet ? uni(0, 0.5f) : u0, n0 = ownSet ? uni(0, 0.5f) : v0;
          const float m1 = ownSet ? m0 + (u1 - u0) : u1, n1 = ownSet ? n0 + (v1 - v0) : v1;
          const u32 colour = 0xFFFFFFFFu;
          const TwoSetVertex tl{x - 0.5f, y - 0.5f, 0, 1, colour, u0, v0, m0, n0};
          const TwoSetVertex tr{x + w - 0.5f, y - 0.5f, 0, 1, colour, u1, v0, m1, n0};
          const TwoSetVertex bl{x - 0.5f, y + h - 0.5f, 0, 1, colour, u0, v1, m0, n1};
          const TwoSetVertex br{x + w - 0.5f, y + h - 0.5f, 0, 1, colour, u1, v1, m1, n1};
          const TwoSetVertex q[6] = {tl, tr, bl, tr, br, bl};
          ASSERT_EQ(d->SetFVF(fvf::XyzRhw | fvf::Diffuse | fvf::Tex2), hr::Ok);
          ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, q, sizeof(TwoSetVertex)), hr::Ok);
        }
        if (d == fastDev.Get()) quads = plat::gfx::fast::FastQuadCount() - before;
        d->SetTexture(1, nullptr);
        d->SetTextureStageState(1, TSS::ColorOp, top::Disable);
        d->EndScene();
      }
      EXPECT_EQ(quads, 24u) << "seed " << seed;
      const PixelBuffer& pa = fastDev->BackBufferRaw()->Pixels();
      const PixelBuffer& pb = refDev->BackBufferRaw()->Pixels();
      ASSERT_EQ(0, std::memcmp(pa.Row(0), pb.Row(0), pa.Bytes()))
          << "seed " << seed << " at level " << static_cast<int>(level);
    }
  }
  plat::gfx::fast::SetSimdLevel(plat::gfx::fast::DetectSimdLevel());
}

// The layers' kernels of every level this machine runs (the scalar one is
// what they are compared with).
namespace {
using LayersFn = u32 (*)(const u8* const*, const u32*, u32, u8*, u32, bool);
std::vector<LayersFn> LayersVariants() {
  namespace fast = plat::gfx::fast;
  std::vector<LayersFn> variants;
#if defined(__x86_64__) || defined(__i386__)
  variants.push_back(&fast::LayersSse2);
  if (fast::DetectSimdLevel() >= SimdLevel::Avx2) variants.push_back(&fast::LayersAvx2);
  if (fast::DetectSimdLevel() >= SimdLevel::Avx512) variants.push_back(&fast::LayersAvx512);
#endif
  return variants;
}
}  // namespace

// The layers' kernel at every level gives the scalar's bytes: any number of
// layers, alphas at their ends and between, lengths that leave tails, targets
// with and without alpha.
TEST(LayeredRows, VariantsMatchTheScalarLayers) {
  namespace fast = plat::gfx::fast;
  std::mt19937 rng(12);
  std::vector<u8> texels(16 * 600 * 4);
  for (u8& b : texels) b = static_cast<u8>(rng());
  const std::vector<LayersFn> variants = LayersVariants();
  for (int round = 0; round < 300; ++round) {
    // Short rows, and rows long enough for the widest steps (several blocks at a time) and their rests.
    const u32 count = 1 + rng() % 16, n = rng() % (round % 2 ? 70 : 360);
    const bool dstOpaque = rng() % 2;
    const u8* src[16];
    u32 alpha[16];
    for (u32 k = 0; k < count; ++k) {
      src[k] = texels.data() + 4 * (k * 600 + rng() % 200);
      alpha[k] = rng() % 4 == 0 ? (rng() % 2 ? 0u : 255u) : static_cast<u32>(rng() % 256);
    }
    std::vector<u8> dst(4 * static_cast<size_t>(n));
    for (u8& b : dst) b = static_cast<u8>(rng());
    std::vector<u8> expected = dst;
    fast::LayersScalar(src, alpha, count, expected.data(), n, dstOpaque);
    for (LayersFn fn : variants) {
      std::vector<u8> got = dst;
      const u32 done = fn(src, alpha, count, got.data(), n, dstOpaque);
      const u8* rest[16];
      for (u32 k = 0; k < count; ++k) rest[k] = src[k] + 4 * static_cast<size_t>(done);
      fast::LayersScalar(rest, alpha, count, got.data() + 4 * static_cast<size_t>(done), n - done, dstOpaque);
      ASSERT_EQ(got, expected) << "round " << round << " count " << count << " n " << n;
    }
  }
}

// One layer of every alpha over every pair of texel and target byte, in each
// channel, gives the scalar's bytes at every level, on targets with and
// without alpha: the vector steps round as the scalar does everywhere.
TEST(LayeredRows, EveryAlphaTexelAndTargetByteMatchTheScalar) {
  namespace fast = plat::gfx::fast;
  const std::vector<LayersFn> variants = LayersVariants();
  // Byte i of the target is i / 256 and of the texels (i + shift) % 256:
  // every pair once, in a colour channel with one shift or the other (the
  // texels' alpha byte is the layer's alpha).
  constexpr u32 kPixels = 16384;
  std::vector<u8> target(4 * kPixels);
  for (u32 i = 0; i < 4 * kPixels; ++i) target[i] = static_cast<u8>(i >> 8);
  for (u32 shift : {0u, 1u}) {
    std::vector<u8> texels(4 * kPixels);
    for (u32 i = 0; i < 4 * kPixels; ++i) texels[i] = static_cast<u8>(i + shift);
    const u8* src[1] = {texels.data()};
    for (u32 a = 0; a < 256; ++a)
      for (bool dstOpaque : {false, true}) {
        std::vector<u8> expected = target;
        fast::LayersScalar(src, &a, 1, expected.data(), kPixels, dstOpaque);
        for (LayersFn fn : variants) {
          std::vector<u8> got = target;
          const u32 done = fn(src, &a, 1, got.data(), kPixels, dstOpaque);
          ASSERT_EQ(done, kPixels);
          ASSERT_EQ(got, expected) << "alpha " << a << " shift " << shift << " opaque target " << dstOpaque;
        }
      }
  }
}

// A whole row of layers at every level gives, pixel for pixel, the scalar
// layers of the layers that cover that pixel, in their order: layers that
// start and end anywhere in the row (inside a block, beyond its ends, a few
// pixels long) or copies of the row shifted a few pixels, rows of any length
// and start, targets with and without alpha.
TEST(LayeredRows, RowsOfPartlyCoveringLayersMatchThePixelByPixelLayers) {
  namespace fast = plat::gfx::fast;
  std::mt19937 rng(71);
  std::vector<u8> texels(12 * 400 * 4);
  for (u8& b : texels) b = static_cast<u8>(rng());
  std::vector<SimdLevel> levels;
  for (SimdLevel l : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512})
    if (l <= fast::DetectSimdLevel()) levels.push_back(l);
  for (int round = 0; round < 600; ++round) {
    const u32 count = 1 + rng() % 12;
    const i64 width = 1 + rng() % 300;
    const i64 x0 = rng() % width, x1 = x0 + 1 + rng() % (width - x0);
    const bool dstOpaque = rng() % 2;
    fast::Layer layers[12];
    // The last rounds: copies of a whole row shifted a few pixels either way, as a blur draws them.
    const bool copies = round >= 400;
    for (u32 k = 0; k < count; ++k) {
      // Columns [lx0, lx1) anywhere from before the row to after it, the texels of each its own.
      const i64 shift = copies ? static_cast<i64>(rng() % 11) - 5 : 0;
      const i64 lx0 = copies ? shift : static_cast<i64>(rng() % (width + 40)) - 20;
      const i64 lx1 = copies ? width + shift : lx0 + (rng() % 3 == 0 ? rng() % 6 : rng() % 340);
      const u32 alpha = rng() % 4 == 0 ? (rng() % 2 ? 0u : 255u) : static_cast<u32>(rng() % 256);
      layers[k] = fast::Layer{texels.data() + 4 * (k * 400 + 30), lx0, lx1, alpha};
    }
    std::vector<u8> dst(4 * static_cast<size_t>(width));
    for (u8& b : dst) b = static_cast<u8>(rng());
    std::vector<u8> expected = dst;
    for (i64 x = x0; x < x1; ++x) {
      const u8* src[12];
      u32 alpha[12], m = 0;
      for (u32 k = 0; k < count; ++k)
        if (layers[k].x0 <= x && x < layers[k].x1) {
          src[m] = layers[k].src + 4 * (x - layers[k].x0);
          alpha[m++] = layers[k].alpha;
        }
      if (m) fast::LayersScalar(src, alpha, m, expected.data() + 4 * x, 1, dstOpaque);
    }
    for (SimdLevel level : levels) {
      fast::SetSimdLevel(level);
      std::vector<u8> got = dst;
      fast::BlendLayersRow(layers, count, got.data(), x0, x1, dstOpaque);
      ASSERT_EQ(got, expected) << "round " << round << " level " << static_cast<int>(level) << " count " << count
                               << " row [" << x0 << ", " << x1 << ")";
    }
  }
  fast::SetSimdLevel(fast::DetectSimdLevel());
}

// Copies of one picture shifted over each other in one draw, as a blur draws
// them (each texel for texel, its own alpha, some beyond the edges, some
// turned away by the alpha test): drawn row by row, by the layers' kernel
// where the texels are opaque and the colour white, else by the spans; the
// bytes are those of the reference, at every level, on targets with and
// without alpha, in and beside a viewport.
TEST(QuadPathBatch, OverlappingCopiesGiveTheReferenceBytes) {
  std::vector<SimdLevel> levels;
  for (SimdLevel l : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512})
    if (l <= plat::gfx::fast::DetectSimdLevel()) levels.push_back(l);
  std::mt19937 rng(140);
  std::vector<u32> picture(256 * 256);
  for (u32& px : picture) px = static_cast<u32>(rng());
  for (Format target : {fmt::X8R8G8B8, fmt::A8R8G8B8}) {
    Ref<Device> fastDev = MakeDevice(target), refDev = MakeDevice(target);
    ASSERT_TRUE(fastDev && refDev);
    refDev->Testing().SetReferenceOnly(true);
    struct Textures {
      Ref<Texture> opaque, withAlpha;
    };
    auto make = [&](Device* d) {
      return Textures{MakeTexture(d, 256, fmt::X8R8G8B8, picture), MakeTexture(d, 256, fmt::A8R8G8B8, picture)};
    };
    const Textures ft = make(fastDev.Get()), rt = make(refDev.Get());
    for (SimdLevel level : levels) {
      plat::gfx::fast::SetSimdLevel(level);
      for (u32 seed = 1; seed <= 6; ++seed) {
        u64 batched = 0;
        for (Device* d : {fastDev.Get(), refDev.Get()}) {
          const Textures& t = d == fastDev.Get() ? ft : rt;
          std::mt19937 r(seed);
          d->Clear(0, nullptr, clearflag::Target, 0x80336699u, 1, 0);
          ASSERT_EQ(d->BeginScene(), hr::Ok);
          SpriteStates(d);
          SlotStates(d, 0, r() % 3 == 0 ? 0 : 1 + r() % 100);
          d->SetTexture(0, seed % 3 == 0 ? t.withAlpha.Get() : t.opaque.Get());
          const u32 f = r() % 2 ? filter::Linear : filter::Point;
          d->SetSamplerState(0, SS::MagFilter, f);
          d->SetSamplerState(0, SS::MinFilter, f);
          Viewport vp{0, 0, 1280, 720, 0, 1};
          if (seed % 2 == 0) vp = Viewport{40, 30, 400, 300, 0, 1};
          d->SetViewport(vp);
          // Level 1..10 copies on each side, shifted along x or y, as a blur draws them.
          const u32 copies = 2 * (1 + r() % 10);
          const bool alongX = r() % 2;
          const float step = static_cast<float>(1 + r() % 4);
          const float x = static_cast<float>(r() % 100), y = static_cast<float>(r() % 100);
          std::vector<SpriteVertex> q;
          for (u32 i = 0; i < copies; ++i) {
            const float shift = step * static_cast<float>(static_cast<i32>(i / 2 + 1) * (i % 2 ? -1 : 1));
            const u32 alpha = r() % 5 == 0 ? 0u : r() % 5 == 0 ? 255u : static_cast<u32>(r() % 256);
            const u32 colour = (seed % 4 == 1 ? 0xFF8040u : 0xFFFFFFu) | alpha << 24;
            const float dx = alongX ? shift : 0, dy = alongX ? 0 : shift;
            const std::vector<SpriteVertex> one = Quad(x + dx, y + dy, x + dx + 200, y + dy + 150, colour, 0, 0,
                                                       200.0f / 256, 150.0f / 256);
            q.insert(q.end(), one.begin(), one.end());
          }
          const u64 before = plat::gfx::fast::OverlappingDrawCount();
          DrawQuads(d, q);
          if (d == fastDev.Get()) batched = plat::gfx::fast::OverlappingDrawCount() - before;
          d->EndScene();
        }
        // Every pixel of the copies' box is covered several times: drawn row by row.
        EXPECT_EQ(batched, 1u) << "seed " << seed;
        const PixelBuffer& pa = fastDev->BackBufferRaw()->Pixels();
        const PixelBuffer& pb = refDev->BackBufferRaw()->Pixels();
        ASSERT_EQ(0, std::memcmp(pa.Row(0), pb.Row(0), pa.Bytes()))
            << "seed " << seed << " at level " << static_cast<int>(level) << " target " << static_cast<u32>(target);
      }
    }
  }
  plat::gfx::fast::SetSimdLevel(plat::gfx::fast::DetectSimdLevel());
}

}  // namespace
