#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/gfx/GfxTestUtil.h"
#include "platform/gfx/effect/Effect.h"
#include "platform/gfx/fast/BlendSpans.h"
#include "platform/gfx/fast/TargetAndLevel.h"
#include "platform/gfx/fast/RunShader.h"

namespace {

using namespace gfxtest;
using plat::gfx::fast::SimdLevel;

// The screen plane's vertex: clip-space position, colour, two coordinate sets.
struct PlaneVertex {
  float x, y, z;
  u32 color;
  float u0, v0, u1, v1;
};

// One screen-plane draw with its states, all drawn from one seed.
struct PlaneDraw {
  bool maskFade = true;
  float fade = 0;
  u32 pictureSize = 16, ruleSize = 16;
  Format pictureFormat = fmt::A8R8G8B8;
  std::vector<u32> picture, rule;
  Viewport viewport;
  PlaneVertex corners[4];  // top-left, top-right, bottom-left, bottom-right
  bool zEnable = true, zWrite = true;
  u32 zFunc = cmp::LessEqual;
  float clearZ = 1;
  bool occluder = false;  // a quad of depth 0.2 over part of the plane first
  bool blendOn = true, alphaTest = true;
  u32 alphaRef = 1;
  bool linear = true;
  u32 addressU = address::Wrap, addressV = address::Wrap;
  u32 alphaOp = top::Modulate;
};

PlaneDraw RandomDraw(std::mt19937& rng) {
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto pick = [&](std::initializer_list<u32> v) { return *(v.begin() + rng() % v.size()); };
  PlaneDraw p;
  p.maskFade = rng() % 3 != 0;
  const float fades[] = {-1.0f, 1.0f, 0.0f, -0.5f};
  p.fade = rng() % 2 ? fades[rng() % 4] : uni(-1.2f, 1.2f);
  p.pictureSize = pick({8, 16, 37, 64, 128});
  p.ruleSize = pick({8, 16, 23, 64});
  p.pictureFormat = rng() % 2 ? fmt::A8R8G8B8 : fmt::X8R8G8B8;
  // Grey texels in the rows above `greyTo`, coloured ones from it on.
  auto texels = [&](u32 size, u32 greyTo) {
    std::vector<u32> t(size * size);
    for (u32 i = 0; i < t.size(); ++i) {
      const u32 a = rng() % 3 == 0 ? 255 : (rng() % 3 == 0 ? 0 : rng() % 256);
      const u32 g = rng() % 256;
      t[i] = a << 24 | (i / size < greyTo ? g * 0x010101u : rng() & 0xFFFFFFu);
    }
    return t;
  };
  p.picture = texels(p.pictureSize, 0);
  // Rules are grey, or not, or grey only in their upper rows (so a plane
  // meets coloured rows part way down).
  const u32 greyRows[] = {0, 0, p.ruleSize, p.ruleSize / 2};
  p.rule = texels(p.ruleSize, greyRows[rng() % 4]);
  // Odd sizes and offsets inside the 1280x720 target.
  p.viewport = Viewport{static_cast<u32>(rng() % 40), static_cast<u32>(rng() % 40), 1 + static_cast<u32>(rng() % 257),
                        1 + static_cast<u32>(rng() % 97), 0, 1};
  // Mostly axis-aligned, sometimes mirrored, now and then turned.
  float l = uni(-1.3f, -0.1f), r = uni(0.1f, 1.3f), t = uni(0.1f, 1.3f), b = uni(-1.3f, -0.1f);
  if (rng() % 5 == 0) std::swap(l, r);
  if (rng() % 5 == 0) std::swap(t, b);
  const float z = pick({0, 1, 2}) * 0.25f;
  const u32 white = 0xFFFFFFu, colour = rng() % 3 == 0 ? white : rng() & 0xFFFFFFu;
  const u32 alpha = pick({255, 0, 128, 1, static_cast<u32>(rng() % 256)});
  const u32 c = alpha << 24 | colour;
  float su0 = uni(-1, 1), sv0 = uni(-1, 1), su1 = su0 + uni(-2, 3), sv1 = sv0 + uni(-2, 3);
  float ru0 = uni(-1, 1), rv0 = uni(-1, 1), ru1 = ru0 + uni(-2, 3), rv1 = rv0 + uni(-2, 3);
  if (rng() % 4 == 0) {
    // Texel-exact and near-exact maps, as the screen plane draws them.
    su0 = 0.5f / p.pictureSize;
    su1 = su0 + static_cast<float>(p.viewport.width) / p.pictureSize + (rng() % 2 ? 0.00005f : 0.0f);
    l = -1, r = 1;
    if (rng() % 2 == 0) {
      // Down too: each pixel on a texel of its own.
      sv0 = 0.5f / p.pictureSize;
      sv1 = sv0 + static_cast<float>(p.viewport.height) / p.pictureSize;
      t = 1, b = -1;
    }
  }
  p.corners[0] = {l, t, z, c, su0, sv0, ru0, rv0};
  p.corners[1] = {r, t, z, c, su1, sv0, ru1, rv0};
  p.corners[2] = {l, b, z, c, su0, sv1, ru0, rv1};
  p.corners[3] = {r, b, z, c, su1, sv1, ru1, rv1};
  if (rng() % 6 == 0) {
    const float a = uni(-0.3f, 0.3f), cs = std::cos(a), sn = std::sin(a);
    for (PlaneVertex& v : p.corners) {
      const float x = v.x, y = v.y;
      v.x = x * cs - y * sn;
      v.y = x * sn + y * cs;
    }
  }
  p.zEnable = rng() % 4 != 0;
  p.zWrite = rng() % 4 != 0;
  p.zFunc = pick({cmp::LessEqual, cmp::LessEqual, cmp::Less, cmp::Greater, cmp::Always, cmp::Equal, cmp::NotEqual});
  p.clearZ = pick({0, 1, 2, 4}) * 0.25f;
  p.occluder = rng() % 4 == 0;
  p.blendOn = rng() % 5 != 0;
  p.alphaTest = rng() % 4 != 0;
  p.alphaRef = pick({0, 1, 2, 128, 255});
  p.linear = rng() % 4 != 0;
  p.addressU = pick({address::Wrap, address::Wrap, address::Clamp, address::Mirror});
  p.addressV = pick({address::Wrap, address::Clamp, address::Mirror});
  p.alphaOp = pick({top::Modulate, top::SelectArg1, top::Disable});
  return p;
}

// The textures a draw uses: its own, made from the draw's texels, or ones
// kept from draw to draw (not null).
struct PlaneTextures {
  Texture* picture = nullptr;
  Texture* rule = nullptr;
};

void Draw(Device* d, const PlaneDraw& p, u32 seed, PlaneTextures kept = {}) {
  // The same target and depth bytes on both devices before the draw.
  PixelBuffer& target = d->BackBufferRaw()->WritePixels();
  std::mt19937 fill(seed);
  for (u32 y = 0; y < 160; ++y) {
    u8* row = target.Row(y);
    for (u32 i = 0; i < 4 * 320; ++i) row[i] = static_cast<u8>(fill());
  }
  ASSERT_EQ(d->Clear(0, nullptr, clearflag::ZBuffer, 0, p.clearZ, 0), hr::Ok);
  ASSERT_EQ(d->BeginScene(), hr::Ok);
  d->SetViewport(p.viewport);
  d->SetRenderState(RS::CullMode, cull::None);
  d->SetRenderState(RS::Lighting, 0);
  if (p.occluder) {
    // Depth 0.2 over a corner of the plane, no colour.
    d->SetRenderState(RS::ZEnable, zb::True);
    d->SetRenderState(RS::ZWriteEnable, 1);
    d->SetRenderState(RS::ZFunc, cmp::Always);
    d->SetRenderState(RS::ColorWriteEnable, 0);
    const PlaneVertex o[6] = {{-1, 1, 0.2f, 0, 0, 0, 0, 0},    {0.1f, 1, 0.2f, 0, 0, 0, 0, 0},
                              {-1, 0.3f, 0.2f, 0, 0, 0, 0, 0}, {0.1f, 1, 0.2f, 0, 0, 0, 0, 0},
                              {0.1f, 0.3f, 0.2f, 0, 0, 0, 0, 0}, {-1, 0.3f, 0.2f, 0, 0, 0, 0, 0}};
    d->SetFVF(fvf::Xyz | fvf::Diffuse | fvf::Tex2);
    ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, o, sizeof(PlaneVertex)), hr::Ok);
    d->SetRenderState(RS::ColorWriteEnable, 0xF);
  }
  d->SetRenderState(RS::ZEnable, p.zEnable ? zb::True : 0);
  d->SetRenderState(RS::ZWriteEnable, p.zWrite ? 1 : 0);
  d->SetRenderState(RS::ZFunc, p.zFunc);
  Blend(d, blend::SrcAlpha, blend::InvSrcAlpha, blendop::Add, p.alphaRef, p.blendOn);
  d->SetRenderState(RS::AlphaTestEnable, p.alphaTest ? 1 : 0);
  const Ref<Texture> picture =
      kept.picture ? Ref<Texture>::Share(kept.picture) : MakeTexture(d, p.pictureSize, p.pictureFormat, p.picture);
  const Ref<Texture> rule = kept.rule ? Ref<Texture>::Share(kept.rule) : MakeTexture(d, p.ruleSize, fmt::A8R8G8B8, p.rule);
  const PlaneVertex tris[6] = {p.corners[0], p.corners[1], p.corners[2], p.corners[1], p.corners[3], p.corners[2]};
  d->SetFVF(fvf::Xyz | fvf::Diffuse | fvf::Tex2);
  if (p.maskFade) {
    Effect* e = nullptr;
    ASSERT_EQ(CreateEffectFromResource(d, kEffectMaskFade, &e), hr::Ok);
    ASSERT_EQ(e->SetTechnique(e->GetTechniqueByName("TShader01")), hr::Ok);
    ASSERT_EQ(e->SetTexture(e->GetParameter(nullptr, 1), picture.Get()), hr::Ok);
    ASSERT_EQ(e->SetTexture(e->GetParameter(nullptr, 2), rule.Get()), hr::Ok);
    ASSERT_EQ(e->SetFloat(e->GetParameter(nullptr, 3), p.fade), hr::Ok);
    u32 passes = 0;
    ASSERT_EQ(e->Begin(&passes, 0), hr::Ok);
    ASSERT_EQ(e->BeginPass(0), hr::Ok);
    ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, tris, sizeof(PlaneVertex)), hr::Ok);
    e->EndPass();
    e->End();
    e->Release();
  } else {
    SpriteStates(d);
    d->SetRenderState(RS::ZEnable, p.zEnable ? zb::True : 0);
    d->SetTextureStageState(0, TSS::AlphaOp, p.alphaOp);
    d->SetTexture(0, picture.Get());
    const u32 f = p.linear ? filter::Linear : filter::Point;
    d->SetSamplerState(0, SS::MagFilter, f);
    d->SetSamplerState(0, SS::MinFilter, f);
    d->SetSamplerState(0, SS::AddressU, p.addressU);
    d->SetSamplerState(0, SS::AddressV, p.addressV);
    ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, tris, sizeof(PlaneVertex)), hr::Ok);
    d->SetTexture(0, nullptr);
  }
  d->EndScene();
}

// Draws a plane on both devices, run by run and pixel by pixel, and
// compares their targets and depth buffers byte for byte.
void ExpectSameBytes(Device* fastDev, Device* refDev, const PlaneDraw& p, u32 round, PlaneTextures fastKept = {},
                     PlaneTextures refKept = {}) {
  plat::gfx::fast::SetRunShadersEnabled(true);
  Draw(fastDev, p, round, fastKept);
  plat::gfx::fast::SetRunShadersEnabled(false);
  Draw(refDev, p, round, refKept);
  plat::gfx::fast::SetRunShadersEnabled(true);
  const PixelBuffer& a = fastDev->BackBufferRaw()->Pixels();
  const PixelBuffer& b = refDev->BackBufferRaw()->Pixels();
  size_t diff = 0, first = 0;
  for (size_t i = 0; i < a.Bytes(); ++i)
    if (a.Row(0)[i] != b.Row(0)[i] && diff++ == 0) first = i;
  ASSERT_EQ(diff, 0u) << "round " << round << (p.maskFade ? " mask fade" : " plain") << ": first byte at ("
                      << first % a.Pitch() / 4 << ", " << first / a.Pitch() << ")";
  Ref<Surface> da, db;
  ASSERT_EQ(fastDev->GetDepthStencilSurface(da.Out()), hr::Ok);
  ASSERT_EQ(refDev->GetDepthStencilSurface(db.Out()), hr::Ok);
  ASSERT_EQ(0, std::memcmp(da->Pixels().Row(0), db->Pixels().Row(0), da->Pixels().Bytes())) << "round " << round;
}

class RunShaderEquivalence : public ::testing::TestWithParam<std::tuple<Format, SimdLevel>> {
 protected:
  void SetUp() override {
    if (plat::gfx::fast::DetectSimdLevel() < std::get<1>(GetParam())) GTEST_SKIP() << "the processor lacks this level";
    plat::gfx::fast::SetSimdLevel(std::get<1>(GetParam()));
    fastDev_ = MakeDevice(std::get<0>(GetParam()));
    refDev_ = MakeDevice(std::get<0>(GetParam()));
    ASSERT_TRUE(fastDev_ && refDev_);
  }
  void TearDown() override { plat::gfx::fast::SetSimdLevel(plat::gfx::fast::DetectSimdLevel()); }
  Ref<Device> fastDev_, refDev_;
};

// Seeded screen-plane draws (mask fade and plain stage; fades, alphas,
// alpha references, depth functions, odd viewports, mirrored, wrapped and
// turned maps) give the same target and depth bytes run by run as pixel by
// pixel.
TEST_P(RunShaderEquivalence, PlanesGiveThePixelPathsBytes) {
  std::mt19937 rng(2024);
  const u64 runsBefore = plat::gfx::fast::ShadedRunCount();
  for (u32 round = 0; round < 60; ++round) {
    const PlaneDraw p = RandomDraw(rng);
    ExpectSameBytes(fastDev_.Get(), refDev_.Get(), p, round);
    if (HasFatalFailure()) return;
  }
  // Most rows of most planes went by runs.
  EXPECT_GT(plat::gfx::fast::ShadedRunCount() - runsBefore, 1000u);
}

// Planes where each pixel reads the texel after the one the pixel before
// read, as the screen plane draws a picture of the screen's size: on the
// texel centres (the runs then read the texels where they lie), a quarter
// texel off, and drifting off by a fifth of a texel over the row (the
// mask fade's picture then filtered in the rule's pass, or on its own where
// the rule is minified). Both forms, texels with and without alpha, the
// picture's columns from its start or part way in.
TEST_P(RunShaderEquivalence, OneTexelPerPixelPlanesGiveThePixelPathsBytes) {
  std::mt19937 rng(77);
  const u64 runsBefore = plat::gfx::fast::ShadedRunCount();
  u32 round = 0;
  for (const bool maskFade : {true, false})
    for (const Format f : {fmt::A8R8G8B8, fmt::X8R8G8B8})
      for (const u32 offset : {0u, 5u})
        for (const float off : {0.0f, 0.25f, 0.2f}) {
          PlaneDraw p = RandomDraw(rng);
          p.maskFade = maskFade;
          p.fade = 0.25f;
          p.pictureFormat = f;
          p.pictureSize = 64;
          p.picture.resize(64 * 64);
          for (u32& px : p.picture) px = static_cast<u32>(rng());
          const u32 w = 64 - offset, h = 40;
          p.viewport = Viewport{3, 7, w, h, 0, 1};
          const bool drift = off == 0.2f;
          const float u0 = (0.5f + offset + (drift ? 0 : off)) / 64, v0 = (0.5f + (drift ? 0 : off)) / 64;
          const float u1 = u0 + (w + (drift ? off : 0)) / 64.0f, v1 = v0 + (h + (drift ? off : 0)) / 64.0f;
          // The rule magnified, as the mask fade stretches it, or minified.
          const float r0 = 0.1f, r1 = round % 4 == 3 ? 3.0f : 0.6f;
          p.corners[0] = {-1, 1, 0.5f, 0xFFFFFFFFu, u0, v0, r0, r0};
          p.corners[1] = {1, 1, 0.5f, 0xFFFFFFFFu, u1, v0, r1, r0};
          p.corners[2] = {-1, -1, 0.5f, 0xFFFFFFFFu, u0, v1, r0, r1};
          p.corners[3] = {1, -1, 0.5f, 0xFFFFFFFFu, u1, v1, r1, r1};
          p.zEnable = p.zWrite = true;
          p.zFunc = cmp::LessEqual;
          p.clearZ = 1;
          p.occluder = false;
          p.blendOn = p.alphaTest = true;
          p.alphaRef = 1;
          p.linear = !(off == 0 && round % 2 == 1);
          p.addressU = p.addressV = address::Wrap;
          p.alphaOp = top::Modulate;
          ExpectSameBytes(fastDev_.Get(), refDev_.Get(), p, round++);
          if (HasFatalFailure()) return;
        }
  // Nearly every row of both triangles went by runs.
  EXPECT_GT(plat::gfx::fast::ShadedRunCount() - runsBefore, round * 2 * 40 * 9 / 10);
}

// A mask fade drawn frame after frame with the same two textures, as a
// transition draws it, against the pixel path each frame: the fade moving
// over a changing target, the rule's map moved, a narrower viewport, a
// tinted and a translucent vertex colour, blending off, the picture
// rewritten, a rule texel no longer grey and grey again.
TEST_P(RunShaderEquivalence, RepeatedMaskFadesGiveThePixelPathsBytes) {
  std::mt19937 rng(4242);
  PlaneDraw p = RandomDraw(rng);
  p.maskFade = true;
  p.pictureFormat = fmt::A8R8G8B8;
  p.pictureSize = 64;
  p.picture.resize(64 * 64);
  for (u32& px : p.picture) px = static_cast<u32>(rng());
  p.ruleSize = 16;
  p.rule.resize(16 * 16);
  for (u32& px : p.rule) px = (static_cast<u32>(rng()) & 0xFF000000u) | (rng() % 256) * 0x010101u;
  p.viewport = Viewport{3, 7, 61, 40, 0, 1};
  const float u0 = 0.75f / 64, v0 = 0.75f / 64, u1 = u0 + 61.0f / 64, v1 = v0 + 40.0f / 64;
  p.corners[0] = {-1, 1, 0.5f, 0xFFFFFFFFu, u0, v0, 0.1f, 0.1f};
  p.corners[1] = {1, 1, 0.5f, 0xFFFFFFFFu, u1, v0, 0.6f, 0.1f};
  p.corners[2] = {-1, -1, 0.5f, 0xFFFFFFFFu, u0, v1, 0.1f, 0.6f};
  p.corners[3] = {1, -1, 0.5f, 0xFFFFFFFFu, u1, v1, 0.6f, 0.6f};
  p.zEnable = p.zWrite = true;
  p.zFunc = cmp::LessEqual;
  p.clearZ = 1;
  p.occluder = false;
  p.blendOn = p.alphaTest = true;
  p.alphaRef = 1;
  Ref<Texture> pictures[2], rules[2];
  Device* devices[2] = {fastDev_.Get(), refDev_.Get()};
  for (int i = 0; i < 2; ++i) {
    pictures[i] = MakeTexture(devices[i], 64, p.pictureFormat, p.picture);
    rules[i] = MakeTexture(devices[i], 16, fmt::A8R8G8B8, p.rule);
  }
  // A texel written on both devices' copies of a texture.
  auto write = [&](Ref<Texture>* t, u32 x, u32 y, u32 v) {
    for (int i = 0; i < 2; ++i) t[i]->Level(0)->WritePixels().Write(x, y, v);
  };
  u32 round = 0;
  auto frame = [&](float fade) {
    p.fade = fade;
    ExpectSameBytes(devices[0], devices[1], p, round++, {pictures[0].Get(), rules[0].Get()},
                    {pictures[1].Get(), rules[1].Get()});
  };
  const u64 keptBefore = plat::gfx::fast::KeptFadeRunCount();
  for (const float fade : {-1.0f, -0.6f, -0.25f, 0.0f, 0.1f, 0.5f, 1.0f, 0.3f}) {
    frame(fade);
    if (HasFatalFailure()) return;
  }
  // At every level each of the frames' 40 rows was drawn from the pixels
  // the transition's first frame filtered and kept.
  EXPECT_GE(plat::gfx::fast::KeptFadeRunCount() - keptBefore, 8u * 40u);
  for (PlaneVertex& c : p.corners) c.u1 += 0.013f;
  frame(0.2f);
  p.viewport = Viewport{10, 9, 30, 20, 0, 1};
  frame(0.2f);
  frame(-0.2f);
  for (PlaneVertex& c : p.corners) c.color = 0x80C0FF40u;
  frame(0.1f);
  p.blendOn = false;
  frame(0.1f);
  p.blendOn = true;
  if (HasFatalFailure()) return;
  for (u32 i = 0; i < 64; ++i) write(pictures, (i * 7) % 64, i % 40, static_cast<u32>(rng()));
  frame(0.1f);
  write(rules, 3, 2, 0xFF2080E0u);
  frame(0.1f);
  frame(-0.3f);
  write(rules, 3, 2, 0xFF808080u);
  frame(-0.3f);
  frame(0.4f);
}

INSTANTIATE_TEST_SUITE_P(TargetsAndLevels, RunShaderEquivalence,
                         ::testing::Values(std::make_tuple(fmt::X8R8G8B8, SimdLevel::Scalar),
                                           std::make_tuple(fmt::X8R8G8B8, SimdLevel::Avx2),
                                           std::make_tuple(fmt::A8R8G8B8, SimdLevel::Sse2),
                                           std::make_tuple(fmt::A8R8G8B8, SimdLevel::Avx2),
                                           std::make_tuple(fmt::X8R8G8B8, SimdLevel::Avx512),
                                           std::make_tuple(fmt::A8R8G8B8, SimdLevel::Avx512)),
                         TargetAndLevelName);

}  // namespace
